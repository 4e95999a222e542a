#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace zelvo {

/// The result of an organize or partition run under review: proposed groups and the files left unsorted. The
/// organize subsystem extends it; the coordinator only holds it.
struct OrganizeProposal
{
    struct Group
    {
        QString name;
        QStringList fileRefIds;
        std::optional<QString> parentId;
        std::optional<QString> summary;
        friend bool operator==(const Group &, const Group &) = default;
    };
    enum class Origin { Model, Fallback };

    QList<Group> groups;
    QStringList unsorted;
    Origin origin = Origin::Model;
    /// The provider error that made the run fall back; none when the model answered.
    std::optional<QString> fallbackError;

    friend bool operator==(const OrganizeProposal &, const OrganizeProposal &) = default;
};

} // namespace zelvo
