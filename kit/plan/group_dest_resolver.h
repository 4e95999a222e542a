#pragma once

#include "kit/base/canonical_language.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zelvo {

struct CardRecord;
struct GroupRecord;

/// Derives the folders that groups' files would move to when a group has no destination of its own, and what moving
/// a flow block (or one of its stages) to the stages' destination folders means for each card. Pure: the disk is
/// never consulted.
class GroupDestResolver final
{
public:
    GroupDestResolver() = delete;

    struct FlowMoveResolution
    {
        /// Cards of one column that stay where they are because the column has no destination.
        struct SkippedColumn
        {
            /// Nothing for cards in no known stage.
            std::optional<QString> stageId;
            std::optional<QString> name;
            /// Distinct file references left out in the column.
            int fileCount = 0;

            /// "stage:<id>", or "unsorted" for cards in no stage.
            QString id() const;

            friend bool operator==(const SkippedColumn &, const SkippedColumn &) = default;
        };

        QString blockId;
        QString blockName;
        /// The requested stage's name; nothing when the whole block moves.
        std::optional<QString> stageName;
        QHash<QString, QString> directoriesByCardId;
        QHash<QString, QString> groupDirectories;
        /// Stage name, then the names of the groups between the block and the card, outermost first.
        QHash<QString, QStringList> contextByRefId;
        QList<SkippedColumn> skippedColumns;

        int skippedFileCount() const;

        friend bool operator==(const FlowMoveResolution &, const FlowMoveResolution &) = default;
    };

    /// Group id → folder. A top-level group's parent folder is its entry in `rootDirectories`, else `baseDir`; groups
    /// that get no folder have no entry. Folder names derived from group names are unique within one call (case
    /// ignored), by appending " 2", " 3", ….
    static QHash<QString, QString> resolve(const std::vector<GroupRecord> &groups,
                                           const std::optional<QString> &baseDir, CanonicalLanguage anchor,
                                           const QHash<QString, QString> &rootDirectories = {});

    /// A group name made usable as one folder name: trimmed, separators and other reserved characters replaced by
    /// "_", control characters removed, at most 255 bytes of UTF-8; the anchor's untitled name when nothing is left.
    static QString sanitize(const QString &name, CanonicalLanguage anchor);

    /// Nothing when `blockId` is not a flow block with a configuration, or `stageId` is not one of its stages.
    static std::optional<FlowMoveResolution> resolveFlowMove(const QString &blockId,
                                                             const std::optional<QString> &stageId,
                                                             const std::vector<GroupRecord> &groups,
                                                             const std::vector<CardRecord> &cards,
                                                             CanonicalLanguage anchor);
};

} // namespace zelvo
