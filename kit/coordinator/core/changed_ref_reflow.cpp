/*
 * Reflows the affected groups optimistically, without holding a transaction while the layout is
 * computed. An attempt reads a database stamp, reads the rows, checks the stamp again, lays the
 * groups out in memory and writes only if the stamp still matches. A mismatch at either check ends
 * the attempt as raced, and the loop in `run` starts over from a fresh read.
 */
#include "kit/coordinator/core/changed_ref_reflow.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"

namespace zelvo::ChangedRefReflow {

namespace {

/// The groups holding cards of the changed references, in the order the cards were read.
QStringList changedRefReflowGroups(const GroupReflow &rows, const QSet<QString> &changedRefIds)
{
    QStringList groupIds;
    for (const CardRecord &card : rows.cards()) {
        // Loose cards have no group to fit, and the last test keeps a group with several changed
        // cards from being listed twice.
        if (card.groupId && changedRefIds.contains(card.fileRefId) && !groupIds.contains(*card.groupId))
            groupIds.append(*card.groupId);
    }
    return groupIds;
}

Outcome changedRefReflowOnce(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                             const CanvasSnapshot &snapshot, const QSet<QString> &changedRefIds)
{
    const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*db);
    if (!stamp)
        return Outcome::Failed;
    GroupReflow rows = GroupReflow::read(*db, sessionId, snapshot);
    // A failed second read gives no stamp, which also differs from the first, so it counts as a
    // race and is tried again.
    if (DatabaseStamp::read(*db) != stamp)
        return Outcome::Raced;
    const QStringList groupIds = changedRefReflowGroups(rows, changedRefIds);
    if (groupIds.isEmpty())
        return Outcome::NothingToReflow;
    QStringList parentIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (groupIds.contains(group.id) && group.parentId && !parentIds.contains(*group.parentId))
            parentIds.append(*group.parentId);
    }
    for (const QString &groupId : groupIds)
        rows.reflow(groupId, true);
    // The parents are fitted around their children as these now stand.
    for (const QString &parentId : parentIds) {
        // The parent ids come from the snapshot, so a parent may be missing from the rows just
        // read.
        if (rows.group(parentId))
            rows.reflow(parentId, true);
    }
    // Comparing the stamp inside the write's callback also catches a write made while the layout
    // was being computed.
    const bool written = rows.writeIf(db, sessionId, [&stamp](Database &database) {
        return DatabaseStamp::of(database) == stamp;
    });
    return written ? Outcome::Written : Outcome::Raced;
}

} // namespace

Outcome run(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const CanvasSnapshot &snapshot,
            const QSet<QString> &changedRefIds, int attempts)
{
    Q_ASSERT(db);
    Q_ASSERT(attempts > 0);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            const Outcome outcome = changedRefReflowOnce(db, sessionId, snapshot, changedRefIds);
            if (outcome != Outcome::Raced)
                return outcome;
        } catch (...) {
            logCaught();
            return Outcome::Failed;
        }
    }
    return Outcome::Raced;
}

} // namespace zelvo::ChangedRefReflow
