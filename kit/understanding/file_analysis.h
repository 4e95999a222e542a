#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The outcome of one text analysis of a file. It succeeded exactly when `purpose` is present (possibly empty); a
/// failed one carries no summary, topic or entities and, unless no text model was configured, an `error`.
struct FileAnalysis
{
    /// One sentence on the content.
    std::optional<QString> summary;
    /// Use or scene label (contract, invoice, tutorial, …).
    std::optional<QString> purpose;
    /// Subject or domain.
    std::optional<QString> topic;
    /// Key proper nouns.
    QStringList entities;
    /// The stored error text of a failed analysis.
    std::optional<QString> error;

    bool succeeded() const { return purpose.has_value(); }

    static FileAnalysis failure(QString errorText)
    {
        FileAnalysis analysis;
        analysis.error = std::move(errorText);
        return analysis;
    }

    friend bool operator==(const FileAnalysis &, const FileAnalysis &) = default;
};

} // namespace zelvo
