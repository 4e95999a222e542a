/*
 * Compares the frames a canvas snapshot shows with the frames their contents call for, and turns
 * the differences into writes. The stored rows and the snapshot go into one GroupReflow, which
 * carries out the heals on its working rows and collects them; `plan` then reads the result out as
 * a Plan. `healUnchanged` is the whole path for a worker: it reads the rows between two stamp
 * checks, plans, and hands over to `writeUnchanged`, which makes the stamp the condition of the
 * write itself. `write` stores a plan without any stamp check.
 */
#include "kit/coordinator/core/group_frame_healer.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/store/session_store.h"

#include <cmath>
#include <optional>

namespace zelvo::GroupFrameHealer {

namespace {

// Each of the four values is judged alone: a stored x of 100 fits an expected 100.5 but is stale
// against 100.6.
bool isStale(const GroupRecord &record, const QRectF &expected)
{
    return std::abs(record.x - expected.x()) > 0.5 || std::abs(record.y - expected.y()) > 0.5
        || std::abs(record.w - expected.width()) > 0.5 || std::abs(record.h - expected.height()) > 0.5;
}

/// One pass over `candidates` (snapshot records): reflows each stale one. Answers whether any was reflowed.
bool healPass(GroupReflow &state, const QList<GroupRecord> &candidates)
{
    bool reflowed = false;
    for (const GroupRecord &record : candidates) {
        const std::optional<QRectF> expected = state.expectedFrame(record.id);
        if (!expected || !isStale(record, *expected))
            continue;
        // With `false` the members of a plain group stay where they are: a heal fits the frame to
        // them and does not arrange them.
        state.reflow(record.id, false);
        // Set even when the stored row already had the expected frame and `reflow` planned no
        // write: the snapshot's record was off, so the remaining groups must be projected anew.
        reflowed = true;
    }
    return reflowed;
}

} // namespace

Plan plan(const QList<GroupRecord> &groups, const QList<CardRecord> &cards, const CanvasSnapshot &snapshot)
{
    QSet<QString> shown;
    for (const GroupRecord &group : snapshot.groups)
        shown.insert(group.id);
    GroupReflow state(groups, cards, snapshot.refsById, shown);

    QList<GroupRecord> children;
    QSet<QString> childIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId) {
            children.append(group);
            childIds.insert(group.id);
        }
    }
    const bool healedChildren = healPass(state, children);

    // The others are judged on the records as a reload after the children's heal would show them.
    QList<GroupRecord> current;
    // Keeps the snapshot's order and drops a group that has no stored row.
    for (const GroupRecord &group : snapshot.groups) {
        if (const GroupRecord *now = state.group(group.id))
            current.append(*now);
    }
    QSet<QString> visibleCardIds;
    for (const CardRecord &card : snapshot.cards)
        visibleCardIds.insert(card.id);
    QList<CardRecord> visibleCards;
    for (const CardRecord &card : state.cards()) {
        if (visibleCardIds.contains(card.id))
            visibleCards.append(card);
    }
    // With no child healed the snapshot's own records still hold, and the projection is skipped.
    const QList<GroupRecord> projected =
        !healedChildren ? snapshot.groups
                        : CalendarBlockProjection::project(current, visibleCards, snapshot.refsById).groups;
    QList<GroupRecord> others;
    for (const GroupRecord &group : projected) {
        if (!childIds.contains(group.id))
            others.append(group);
    }
    healPass(state, others);

    Plan result;
    for (const auto &[groupId, frame] : state.plan().frames)
        result.frames.append({groupId, frame});
    // A card write carries a z-order as well as a position. The re-layout changes positions only,
    // so the row's own z-order is handed back unchanged.
    QHash<QString, qint64> zOrders;
    for (const CardRecord &card : state.cards())
        zOrders.insert(card.id, card.zOrder);
    for (const auto &[cardId, position] : state.plan().cardPositions)
        result.cards.append({cardId, position, zOrders.value(cardId)});
    return result;
}

Plan plan(DatabaseQueue &db, const QString &sessionId, const CanvasSnapshot &snapshot)
{
    // `rows` only holds what was read; the other `plan` builds a second GroupReflow over these
    // lists and heals that one.
    const GroupReflow rows = GroupReflow::read(db, sessionId, snapshot);
    return plan(rows.groups(), rows.cards(), snapshot);
}

namespace {

std::vector<SessionStore::CanvasGroupFrame> healerFrameWrites(const Plan &plan)
{
    std::vector<SessionStore::CanvasGroupFrame> frames;
    for (const FrameWrite &frame : plan.frames)
        frames.push_back({frame.groupId, frame.frame.x(), frame.frame.y(), frame.frame.width(),
                          frame.frame.height()});
    return frames;
}

std::vector<CardMove> healerCardMoves(const Plan &plan)
{
    std::vector<CardMove> moves;
    for (const CardWrite &card : plan.cards)
        moves.push_back({card.cardId, card.position.x(), card.position.y(), card.zOrder});
    return moves;
}

} // namespace

void write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const Plan &plan)
{
    SessionStore(db).applyCanvasGroupMutation(healerFrameWrites(plan), healerCardMoves(plan), {}, {}, {}, sessionId);
}

Outcome healUnchanged(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                      const CanvasSnapshot &snapshot, const DatabaseStamp &stamp,
                      const std::function<void()> &beforeWrite)
{
    Q_ASSERT(db);
    // The rows count only when they are what the snapshot was read from: the stamp on both sides of their read.
    if (DatabaseStamp::read(*db) != stamp)
        return Outcome::Raced;
    const GroupReflow rows = GroupReflow::read(*db, sessionId, snapshot);
    // Catches a write that landed after the first check, up to the end of the row read: the rows
    // would then be newer than the snapshot they are compared with.
    if (DatabaseStamp::read(*db) != stamp)
        return Outcome::Raced;
    const Plan healing = plan(rows.groups(), rows.cards(), snapshot);
    // The check just above vouches for the rows, so an empty plan needs no further look at the
    // stamp here.
    if (healing.isEmpty())
        return Outcome::NothingStale;
    return writeUnchanged(db, sessionId, healing, stamp, beforeWrite);
}

Outcome writeUnchanged(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const Plan &healing,
                       const DatabaseStamp &stamp, const std::function<void()> &beforeWrite)
{
    Q_ASSERT(db);
    // An empty plan says nothing of rows written since it was made: it counts only while they are unchanged.
    if (healing.isEmpty())
        return DatabaseStamp::read(*db) == stamp ? Outcome::NothingStale : Outcome::Raced;
    // This runs before the condition of the write is checked, so it may have run although the
    // answer is Raced. If it throws, the write is not reached.
    if (beforeWrite)
        beforeWrite();
    // An edit may have been written since the plan was made: then the plan is older than the rows, and nothing of
    // it is written.
    const bool written = SessionStore(db).applyCanvasGroupMutationIf(
        [&stamp](Database &database) { return DatabaseStamp::of(database) == stamp; }, healerFrameWrites(healing),
        healerCardMoves(healing), sessionId);
    return written ? Outcome::Written : Outcome::Raced;
}

} // namespace zelvo::GroupFrameHealer
