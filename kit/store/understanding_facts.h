#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The understanding of one file as file predicates and agent tools see it. AI-derived fields are absent while the
/// file's content is newer than its analysis; the user's tags and note always count.
struct UnderstandingFacts
{
    std::optional<QString> purpose;
    /// Empty when there is none.
    QString topic;
    QStringList entities;
    std::optional<QString> summary;
    QStringList tags;
    std::optional<QString> note;

    friend bool operator==(const UnderstandingFacts &, const UnderstandingFacts &) = default;
};

} // namespace zelvo
