#pragma once

#include "kit/agent/file_facts.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/store/understanding_facts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

struct CardRecord;

/// One group or block of the space as the agent's read tools show it.
struct GroupProjection
{
    /// A stage column of a flow block, or an occupied day of a calendar block.
    struct StageProjection
    {
        /// The flow stage's id, or the day "yyyy-MM-dd".
        QString id;
        /// The stage's name, or the day's display title ("yMMMd").
        QString name;
        /// Cards and child groups of the block whose slot is `id`.
        qint64 memberCount = 0;

        friend bool operator==(const StageProjection &, const StageProjection &) = default;
    };

    QString id;
    QString name;
    /// The user's note, shown to the model as the user's intent.
    std::optional<QString> note;
    /// The AI-written summary.
    std::optional<QString> summary;
    std::optional<QString> parentId;
    /// Cards whose group is this one.
    qint64 directCardCount = 0;
    /// File ids of the cards of this group and of its direct child groups; unique, in code-point order.
    QStringList memberRefIds;
    GroupRecord::Kind kind = GroupRecord::Kind::Plain;
    /// Empty for a plain group.
    QList<StageProjection> stages;
    /// Members of a block (cards and child groups) without a slot; 0 for a plain group.
    qint64 unsortedCount = 0;

    friend bool operator==(const GroupProjection &, const GroupProjection &) = default;
};

/// The space frozen for one agent run: the read tools answer from it alone, so the run sees one consistent picture
/// however the space changes meanwhile. An immutable value once made; any thread may read it.
struct ReadContext
{
    /// The files of the space's canvas, each once, in the caller's order.
    QList<FileRefRecord> records;
    /// By file id, for the files that have one.
    QHash<QString, UnderstandingFacts> understandings;
    /// One per group, in the caller's order (by name, then id).
    QList<GroupProjection> groups;
    /// Files of the cards outside any group; unique, in code-point order.
    QStringList ungroupedRefIds;
    /// Nanoseconds since 1970 (UTC) when the context was made.
    qint64 now = 0;
    /// By file id: every card of the file that lies directly in a block, in card order.
    QHash<QString, QList<SlotFacts>> placements;
    /// By file id: the one block placement of a file that has exactly one card, which lies in a block.
    QHash<QString, SlotFacts> slots;

    /// Pure and total. One pass over the cards and one over the groups with hash tallies, so it fits a GUI-thread turn
    /// for thousands of groups and cards. Card ids must be unique.
    static ReadContext make(const QList<FileRefRecord> &records,
                            const QHash<QString, UnderstandingFacts> &understandings,
                            const QList<GroupRecord> &groups, const QList<CardRecord> &cards, qint64 now);

    friend bool operator==(const ReadContext &, const ReadContext &) = default;
};

} // namespace zelvo
