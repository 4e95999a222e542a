// Card moves: cards dragged to new places, into and out of groups, into block lanes and onto calendar days, as one
// recorded step each.

#include "kit/base/clock.h"
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_model/card_collection_predicates.h"
#include "kit/canvas_model/canvas_z_island_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/settled_canvas_read.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_edit_move_plan.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <set>

namespace zelvo {

namespace {

// Walks the list from the back, so the last change of a card wins, and prepends what it keeps, so
// the result follows the order of those last changes. For example, [a into G, b into H, a to none]
// becomes [b into H, a to none].
QList<CardGroupChange> effectiveChanges(const QList<CardGroupChange> &changes)
{
    QList<CardGroupChange> kept;
    QSet<QString> seen;
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (!seen.contains(it->cardId)) {
            seen.insert(it->cardId);
            kept.prepend(*it);
        }
    }
    return kept;
}

/// Cards arriving in a group go just above that group's island, keeping their visual order among themselves.
void computeZOrderOverrides(CardMovePlan &plan, const QString &sessionId)
{
    // The cards that need a new z-order. With a raise, a placed card that ends in a group counts
    // even if it was in that group before; otherwise it takes a change of group.
    QSet<QString> fresh;
    if (plan.asksRaise) {
        for (const CardMove &placement : std::as_const(plan.placements)) {
            if (plan.finalGroupId(placement.cardId))
                fresh.insert(placement.cardId);
        }
    }
    // A stored card that already sits in the target is not arriving and keeps its z-order. A card
    // without a stored row counts as arriving.
    for (const CardGroupChange &change : std::as_const(plan.changes)) {
        const CardRecord *stored = plan.card(change.cardId);
        if (change.targetGroupId && (!stored || stored->groupId != change.targetGroupId))
            fresh.insert(change.cardId);
    }
    if (fresh.isEmpty())
        return;
    // Only the arriving cards' islands are needed, not the layout of the whole space.
    QHash<QString, CanvasZIslandLayout::IslandOrder> islands;
    const auto groupById = [&plan](const QString &id) { return plan.group(id); };
    for (const QString &cardId : std::as_const(fresh)) {
        if (const CardRecord *stored = plan.card(cardId))
            islands.insert(cardId, CanvasZIslandLayout::islandOrderOf(*stored, groupById));
    }
    // One bucket for each top-level group, because z-orders are handed out per family of nested
    // groups. A card whose final group leads to no root gets no override. The set gives the ids in
    // no fixed order; the sort further down settles it.
    std::map<QString, QStringList> buckets;
    for (const QString &cardId : std::as_const(fresh)) {
        if (const auto root = plan.rootGroupId(plan.finalGroupId(cardId)))
            buckets[*root].append(cardId);
    }
    // Orders by island, then stored z-order, then id. The id breaks ties, so equal z-orders give
    // the same result on each run, whatever order the set yielded the cards in.
    const auto before = [&](const QString &a, const QString &b) {
        // A card not stored yet has no island and comes after every island.
        const auto islandA = islands.constFind(a), islandB = islands.constFind(b);
        const bool hasA = islandA != islands.cend(), hasB = islandB != islands.cend();
        if (hasA != hasB)
            return hasA;
        if (hasA && !(*islandA == *islandB))
            return *islandA < *islandB;
        const CardRecord *storedA = plan.card(a);
        const CardRecord *storedB = plan.card(b);
        if (storedA && storedB)
            return storedA->zOrder != storedB->zOrder ? storedA->zOrder < storedB->zOrder : a < b;
        if (storedB)
            return storedB->zOrder > 0;
        if (storedA)
            return storedA->zOrder < 0;
        return a < b;
    };
    // The highest z-order each family keeps: from the cards of the families' groups when the rows filed the cards by
    // group, otherwise in one pass over the cards however many families the cards enter.
    QHash<QString, qint64> bases;
    // Arriving cards are left out, as they are about to be renumbered: counting their old z-order
    // would push the base up for no reason. Loose cards belong to no family.
    const auto keep = [&](const CardRecord &stored) {
        if (fresh.contains(stored.id) || !stored.groupId)
            return;
        // The default of -1 means a family with no remaining cards starts its numbering at 0.
        if (const std::optional<QString> root = plan.rootGroupId(stored.groupId); root && buckets.count(*root) > 0)
            bases[*root] = std::max(bases.value(*root, -1), stored.zOrder);
    };
    // Both branches give the same bases. The first looks up just the cards filed under the groups
    // of the families entered, which spares a pass over the whole space for a small move.
    if (plan.cardsByGroup) {
        for (const GroupRecord &group : std::as_const(plan.groups)) {
            if (const std::optional<QString> root = plan.rootGroupId(group.id); !root || buckets.count(*root) == 0)
                continue;
            for (const qsizetype index : plan.cardsByGroup->value(group.id))
                keep(plan.cards.at(index));
        }
    } else {
        for (const CardRecord &stored : std::as_const(plan.cards))
            keep(stored);
    }
    // Numbers a bucket upwards from the family's highest kept z-order: with a base of 7, three
    // arriving cards get 8, 9 and 10.
    for (auto &[root, bucket] : buckets) {
        const qint64 base = bases.value(root, -1);
        // Checked by subtraction before anything is added, so the test itself cannot overflow. The
        // exception is thrown while the move is still being planned, and both planners catch it
        // before a row is written.
        if (base > std::numeric_limits<qint64>::max() - bucket.size())
            throw SessionStore::StoreError::zOrderExhausted(sessionId);
        std::stable_sort(bucket.begin(), bucket.end(), before);
        for (qsizetype i = 0; i < bucket.size(); ++i)
            plan.overrides.insert(bucket[i], base + i + 1);
    }
}

// Tells whether writing the plan would alter a row, so that a drop in the same place leaves no
// step in the history. Coordinates are compared exactly, and a card without a stored row counts as
// a change. It needs the z-order overrides and must run after they are computed.
bool changesAnything(const CardMovePlan &plan)
{
    // A raise request counts as a change without comparing rows: whether it alters anything is not
    // worked out here.
    if (plan.asksRaise)
        return true;
    for (const CardMove &placement : plan.placements) {
        const CardRecord *stored = plan.card(placement.cardId);
        if (!stored || stored->x != placement.x || stored->y != placement.y
            || stored->zOrder != plan.persistedZOrder(placement))
            return true;
    }
    for (const CardGroupChange &change : plan.changes) {
        const CardRecord *stored = plan.card(change.cardId);
        if (!stored || stored->groupId != change.targetGroupId)
            return true;
    }
    return false;
}

// Picks the most telling label that is true of the whole move: the lane if one lane took every
// placed card, then the group changes, then the plain number of placed cards. The name lookup is
// called just when a single target group has to be named.
QString defaultMoveLabel(const CardMovePlan &plan, const std::function<QString(const QString &)> &groupName)
{
    if (plan.lanePlans.size() == 1) {
        QSet<QString> placed;
        for (const CardMove &placement : plan.placements)
            placed.insert(placement.cardId);
        const FlowDropPlan &lane = plan.lanePlans.first();
        // A lane's ids are drawn from the placements, so equal counts mean that the two sets are
        // the same. If three cards were placed and the lane took two, the label would be wrong for
        // the third, and the group labels below are used.
        if (placed.size() == lane.cardIds.size()) {
            if (lane.isReorder)
                return TimelineLocalization::reorderInStage();
            // The unsorted lane has no stage name and falls through to the labels for group
            // changes.
            if (lane.stageName)
                return TimelineLocalization::moveToStage(*lane.stageName);
        }
    }
    if (!plan.changes.isEmpty()) {
        const std::optional<QString> target = plan.changes.first().targetGroupId;
        // An absent target equals another absent one, so cards that were all taken out of their
        // groups share a target too. Cards going to different groups, or some in and some out, get
        // the label with the bare count.
        const bool common = std::all_of(plan.changes.begin(), plan.changes.end(),
                                        [&](const CardGroupChange &c) { return c.targetGroupId == target; });
        if (!common)
            return TimelineLocalization::moveCards(plan.changes.size());
        return target ? TimelineLocalization::moveCardsInto(plan.changes.size(), groupName(*target))
                      : TimelineLocalization::moveCardsOut(plan.changes.size());
    }
    return TimelineLocalization::moveCards(plan.placements.size());
}

/// Switches automatic arrangement off inside the card mutation's own transaction, so that a failed mutation leaves
/// no half of it behind.
SessionStore::ExtraWrites autoArrangeOff(const QSet<QString> &groupIds, const QString &sessionId)
{
    // The empty function means no extra writes; writePlaceAndMove tests for it before calling.
    if (groupIds.isEmpty())
        return {};
    // The ids are captured by value because the function runs later, inside the store's
    // transaction. The conditions in the statement leave blocks alone and do not touch rows where
    // arrangement is already off.
    return [groupIds, sessionId](Database &db) {
        for (const QString &groupId : groupIds)
            db.execute(QStringLiteral("UPDATE groups SET auto_arrange = 0 WHERE id = ? AND session_id = ? "
                                      "AND auto_arrange <> 0 AND kind = 'plain'"),
                       {groupId, sessionId});
    };
}

} // namespace

// The plan in the form the store writes it. It is filled before the write, on the GUI thread, and
// holds plain values, so that the worker can write from it as well.
struct CardEditing::CardMoveRows
{
    std::vector<CardMove> moves;
    std::vector<SessionStore::CardZOrder> zOrders;
    std::vector<SessionStore::CanvasGroupChange> changes;
    /// Groups whose members were moved inside them by hand: they stop arranging themselves.
    QSet<QString> editedByHand;
    // The groups that cards leave or enter by a group change; a card moved inside its group does
    // not put the group here.
    QSet<QString> affected;
    // The parents of the affected groups, taken before the write: once an emptied group has been
    // tidied away, its row can no longer tell which parent has to be re-laid.
    QSet<QString> capturedParents;
};

// The outcome of re-laying the groups, held in memory until its reflow is written. It carries what
// the later steps need to finish the parents and the emptied groups.
struct CardEditing::SettledMove
{
    GroupReflow reflow;
    // Parents still to be re-laid. Some may no longer exist by then, so users of this set match it
    // against the groups present.
    QSet<QString> parents;
    // Affected groups left without cards. If there are any, the parents wait until these have been
    // tidied.
    QStringList emptied;
};

// Values copied out of the shown snapshot, so that the reflow can run on the worker without
// reaching into the GUI thread's state.
struct CardEditing::CardMoveCanvas
{
    /// The files the cards show.
    QHash<QString, FileRefRecord> refs;
    /// The groups the canvas shows.
    QSet<QString> shownGroupIds;
};

struct CardEditing::PlaceAndMove
{
    /// The rows before the edit, which its step records; the plan made from them (GUI thread only).
    CanvasUndoSnapshot before;
    CardMovePlan plan;
    // The caller's places, written as they come. They are not part of the plan, so they play no
    // part in deciding whether the move changes anything.
    std::vector<CardMove> places;
    CardMoveRows written;
    CardMoveCanvas canvas;
    QString sessionId;
};

// What the worker hands back to the GUI thread. The other fields mean something only when the
// transaction committed, so `wrote` has to be checked first.
struct CardEditing::PlaceAndMoveWritten
{
    /// The transaction committed (the re-layout may still have failed: `whole`).
    bool wrote = false;
    bool whole = false;
    /// Written, but the snapshot could not be read afterwards.
    bool loadFailed = false;
    // Filled when the write committed and the read after it succeeded; otherwise the GUI thread
    // rebuilds the snapshot.
    LoadedSnapshot loaded;
    // Rows read after the commit, offered to the row cache. Null when the write or the read
    // failed.
    std::shared_ptr<CanvasRowCache::ReadAhead> rows;
};

// Sorts the placed cards bound for blocks by block and then by lane, and adds one drop plan for
// each lane hit. It works on the rows before the move. It returns false when a calendar drop lands
// in a lane that is not a day; the plan may then hold lanes of earlier blocks and must be dropped
// whole.
bool CardEditing::buildLanePlans(CardMovePlan &plan) const
{
    std::map<QString, QList<std::pair<CardRecord, CardMove>>> byBlock;
    // Placements alone are looked at, because a lane is found from a point. A card that has a
    // group change but no placement gets no lane plan here.
    for (const CardMove &placement : std::as_const(plan.placements)) {
        const CardRecord *stored = plan.card(placement.cardId);
        const GroupRecord *target = plan.group(plan.finalGroupId(placement.cardId));
        if (stored && target && target->kind != GroupRecord::Kind::Plain)
            byBlock[target->id].append({*stored, placement});
    }
    // Most moves reach no block, and returning here spares them the reflow model built below.
    if (byBlock.empty())
        return true;
    GroupReflow rows(plan.groups, plan.cards, m_core.shownSnapshot().refsById);
    const QSet<QString> thumbnailHosts = GroupHierarchy::thumbnailHostIds(m_core.shownSnapshot().groups);
    // Placements give the top left corner, while lanes are judged by a card's centre. A card whose
    // group draws thumbnails counts as 80 by 80, so one dropped at (100, 200) has its centre at
    // (140, 240); other cards use their render size.
    const auto halfSize = [&](const CardRecord &card) {
        if (card.groupId && thumbnailHosts.contains(*card.groupId))
            return QSizeF(40, 40);
        return rows.cardRenderSize(card) / 2;
    };
    for (auto &[blockId, pairs] : byBlock) {
        const GroupRecord block = *plan.group(blockId);
        const std::optional<FlowBlockLayout::Result> layout = rows.blockLayout(block);
        // Without a configuration or a layout there are no lanes to hit. The cards still join the
        // block through their group changes.
        if (!block.blockConfig || !layout)
            continue;
        const bool calendar = block.kind == GroupRecord::Kind::Calendar;
        const QList<BlockConfig::Stage> stages = block.blockConfig->calendar
                                                     ? CalendarBlockStages::stages(*block.blockConfig->calendar)
                                                     : block.blockConfig->stages;
        // The dropped cards are kept out of the lane's members, so that the insert position counts
        // just the cards that stay put.
        QSet<QString> incoming;
        for (const auto &pair : pairs)
            incoming.insert(pair.first.id);
        const QList<FlowBlockLayout::Item> items = rows.layoutItems(block, plan.groups, plan.cards);
        // By former slot order, with the id breaking ties. This decides which card stands first in
        // its lane and so gives the drop line below, whatever order the drag listed the cards in.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
            return a.first.slotOrder != b.first.slotOrder ? a.first.slotOrder < b.first.slotOrder
                                                          : a.first.id < b.first.id;
        });
        // Remembers the lanes in the order they were first met, which the hash beside it cannot.
        // An absent stage stands for the unsorted lane.
        QList<std::optional<QString>> stageOrder;
        QHash<QString, QList<std::pair<CardRecord, CardMove>>> byStage;
        QList<std::pair<CardRecord, CardMove>> unsorted;
        for (const auto &pair : std::as_const(pairs)) {
            const QSizeF half = halfSize(pair.first);
            const QPointF centre(pair.second.x + half.width(), pair.second.y + half.height());
            const std::optional<int> lane = FlowBlockLayout::laneIndex(centre, *layout);
            std::optional<QString> stage;
            // Lane 0 is the unsorted one, so lane n belongs to stage n - 1. With three stages,
            // lane 3 is stages[2]; lane 0, or a point outside the lanes, leaves the stage unset.
            // The text "focus:" is stripped, so the slot holds the bare id.
            if (lane && *lane >= 1 && *lane - 1 < stages.size())
                stage = QString(stages[*lane - 1].id).remove(QStringLiteral("focus:"));
            // One card on a lane that is not a day refuses the move as a whole. A drop with no
            // stage passes, as the unsorted lane is open to moves.
            if (calendar && stage && !CalendarDay::fromRawValue(*stage))
                return false;
            if (!stageOrder.contains(stage))
                stageOrder.append(stage);
            if (stage)
                byStage[*stage].append(pair);
            else
                unsorted.append(pair);
        }
        for (const std::optional<QString> &stage : std::as_const(stageOrder)) {
            const QList<std::pair<CardRecord, CardMove>> &lanePairs = stage ? byStage[*stage] : unsorted;
            QList<FlowBlockLayout::Item> members;
            for (const FlowBlockLayout::Item &item : items) {
                // An unset slot equals an unset stage, so the same test finds the members of the
                // unsorted lane.
                if (item.slot == stage && !incoming.contains(item.id))
                    members.append(item);
            }
            std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
                return a.slotOrder != b.slotOrder ? a.slotOrder < b.slotOrder : a.id < b.id;
            });
            const CardRecord &first = lanePairs.first().first;
            // The first card's vertical centre decides for all the cards that land in this lane
            // together.
            const double dropLine = lanePairs.first().second.y + halfSize(first).height();
            // The insert position is the number of framed members before the first one whose
            // centre lies below the drop line. With centres at 100, 200 and 300, a line at 220
            // gives 2, and a line at 350 finds none and gives 3, the end. An empty lane gives 0.
            qint64 insertAt = 0;
            qint64 framed = 0;
            bool found = false;
            for (const FlowBlockLayout::Item &member : members) {
                const auto frame = layout->itemFrames.constFind(member.id);
                // A member that the layout gave no frame has no height to compare with, and it is
                // not counted either.
                if (frame == layout->itemFrames.constEnd())
                    continue;
                if (!found && frame->center().y() > dropLine) {
                    insertAt = framed;
                    found = true;
                }
                ++framed;
            }
            if (!found)
                insertAt = framed;
            FlowDropPlan drop;
            drop.blockId = blockId;
            drop.stage = stage;
            // Besides the label, this later decides whether the publication may count as a mere
            // change of position.
            drop.isReorder = laneDropIsReorder(lanePairs, blockId, stage);
            for (const BlockConfig::Stage &candidate : stages) {
                if (stage && candidate.id == *stage) {
                    drop.stageName = candidate.name;
                    break;
                }
            }
            // A card new to a calendar day goes after all of the day's members, wherever it was
            // dropped; here members without a frame count too. The drop height matters for
            // reordering within a day and in the other blocks.
            drop.insertAt = calendar && !drop.isReorder ? members.size() : insertAt;
            for (const auto &pair : lanePairs)
                drop.cardIds.insert(pair.first.id);
            plan.lanePlans.append(drop);
        }
    }
    return true;
}

// Plans the whole move in memory, then writes it inside one history step. The returns ahead of
// that step leave the stored rows untouched, so a refused or failed plan needs nothing undone.
// Where the dragged cards may be standing in the wrong place, the snapshot is rebuilt to put them
// back.
void CardEditing::applyCardMoves(const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges,
                                        const std::optional<CanvasZIslandRaiseRequest> &raiseIslands,
                                        const std::optional<QString> &undoLabel, CanvasOperationKind kind,
                                        bool preserveLooseCardOrder)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable()) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly); // the dragged cards go back to their stored places
        return;
    }
    CardMovePlan plan;
    // An empty request is treated like none, so it neither raises anything nor keeps an otherwise
    // empty move alive.
    plan.asksRaise = raiseIslands && !raiseIslands->isEmpty();
    if (plan.asksRaise)
        plan.raise = *raiseIslands;
    if (moves.isEmpty() && groupChanges.isEmpty() && !plan.asksRaise)
        return;

    // The rows kept since the last edit (read afresh when another writer was at work) serve the plan and the state
    // the step records: both are the canvas as it stands before the move. The window keeps them up to date with
    // what the move writes.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    std::optional<CanvasUndoSnapshot> before;
    try {
        // A copy, because the window's own rows follow the writes of the move while the step has
        // to keep the state from before it.
        before = rowsWindow.rows();
        before->createdAt = m_services.clock->now();
        plan.cards = before->cards;
        plan.groups = before->groups;
        // The indexes hold positions in exactly these lists of cards and groups. They must come
        // from the same window and would point at wrong rows if the plan's lists were reordered or
        // filtered.
        plan.cardIndex = rowsWindow.cardIndex();
        plan.groupIndex = rowsWindow.groupIndex();
        plan.cardsByGroup = rowsWindow.cardsByGroup();
        // Takes the raw changes, since it works out a card's last target itself. It may replace
        // the dropped points, so it has to come before anything that compares or writes the
        // placements.
        plan.placements = thumbnailEntryPlacements(moves, groupChanges, plan.groups, plan.cards, plan.cardIndex,
                                                   *plan.cardsByGroup);
        plan.changes = effectiveChanges(groupChanges);
        // Filled before the z-orders are worked out, because those ask the plan which group a card
        // ends in.
        for (const CardGroupChange &change : std::as_const(plan.changes))
            plan.lastTarget.insert(change.cardId, change.targetGroupId);
        computeZOrderOverrides(plan, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    // Nothing would be written, so no step is recorded and no snapshot is built.
    if (!changesAnything(plan))
        return;
    if (!buildLanePlans(plan)) {
        m_core.host().showCanvasHint(CalendarLocalization::concreteDayRequired());
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    // Alignment preserves the order of loose cards whatever the caller passed in the flag.
    const bool preserveLoose = kind == CanvasOperationKind::AlignCards || preserveLooseCardOrder;
    m_history->step(stepRow(CanvasStep::MoveCards), before, [&]() -> CanvasStepOutcome {
        return cardMovesBody(plan, undoLabel, kind, preserveLoose);
    });
}

// Turns the plan into store rows without writing any. It must run before the write: it compares
// the placements with the stored cards and captures parents while the old groups still exist.
CardEditing::CardMoveRows CardEditing::cardMoveRows(const CardMovePlan &plan) const
{
    CardMoveRows written;
    for (const CardGroupChange &change : plan.changes) {
        if (const CardRecord *stored = plan.card(change.cardId); stored && stored->groupId)
            written.affected.insert(*stored->groupId);
        if (change.targetGroupId)
            written.affected.insert(*change.targetGroupId);
    }
    written.capturedParents = m_core.captureParentIds(written.affected);
    for (const CardMove &placement : plan.placements) {
        written.moves.push_back({placement.cardId, placement.x, placement.y, plan.persistedZOrder(placement)});
        const CardRecord *stored = plan.card(placement.cardId);
        // A card that stays in its group and changes x or y was arranged by hand. Dragging it from
        // (10, 10) to (40, 10) inside its group marks the group; a card that arrives from
        // elsewhere, or gets just a new z-order, does not.
        if (stored && stored->groupId && plan.finalGroupId(placement.cardId) == stored->groupId
            && (stored->x != placement.x || stored->y != placement.y))
            written.editedByHand.insert(*stored->groupId);
    }
    // Written apart from the placements because an arriving card may have a group change alone,
    // and then no placement carries its new z-order.
    for (auto it = plan.overrides.cbegin(); it != plan.overrides.cend(); ++it)
        written.zOrders.push_back({it.key(), it.value()});
    for (const CardGroupChange &change : plan.changes)
        written.changes.push_back({change.cardId, change.targetGroupId});
    return written;
}

// Writes in a fixed order: the card rows, then the lane slots, then the re-laid groups. The first
// call stands outside the try, so if it fails the exception leaves this function and no outcome is
// returned for the step.
CanvasStepOutcome CardEditing::cardMovesBody(const CardMovePlan &plan, const std::optional<QString> &undoLabel,
                                                    CanvasOperationKind kind, bool preserveLoose)
{
    // The move, the tidying of the groups it emptied and the re-layout of their parents publish one snapshot.
    EditingCore::HeldPublication held(m_core);
    const QString label = undoLabel ? *undoLabel : defaultMoveLabel(plan, [this](const QString &id) {
        return m_core.canvasUndoGroupName(id);
    });
    const CardMoveRows written = cardMoveRows(plan);
    m_sessionStore->applyCanvasCardMutation(written.moves, written.zOrders, written.changes, preserveLoose,
                                            plan.asksRaise ? plan.raise.groupIds : QSet<QString>(),
                                            plan.asksRaise ? plan.raise.cardIds : QSet<QString>(), m_sessionId,
                                            autoArrangeOff(written.editedByHand, m_sessionId));

    // From here on the move is written: a later failure keeps what was done and still records the step, so that
    // one undo takes all of it back.
    try {
        // The slots follow the membership change, so the cards already belong to the block, and
        // they precede the settling, so the reflow sees the new lanes.
        for (const FlowDropPlan &lane : plan.lanePlans)
            m_sessionStore->setSlot(lane.cardIds, {}, lane.blockId, lane.stage, lane.insertAt,
                                    m_services.clock->now(), m_sessionId);
        settleCardMoves(plan, written.affected, written.capturedParents);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
    return CanvasStepOutcome::recorded(label, kind);
}

// Makes the plan on the GUI thread for both ways of writing it. An empty result means there is
// nothing to write: editing is not available, the plan failed, a lane was refused or the group
// changes alter no row. In the last case the places are not written either.
std::optional<CardEditing::PlaceAndMove> CardEditing::planPlaceAndMove(const std::vector<CardMove> &places,
                                                                       const QList<CardGroupChange> &groupChanges)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || groupChanges.isEmpty())
        return std::nullopt;
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    PlaceAndMove move;
    try {
        move.before = rowsWindow.rows();
        move.before.createdAt = m_services.clock->now();
        move.plan.cards = move.before.cards;
        move.plan.groups = move.before.groups;
        move.plan.cardIndex = rowsWindow.cardIndex();
        move.plan.groupIndex = rowsWindow.groupIndex();
        move.plan.cardsByGroup = rowsWindow.cardsByGroup();
        // The empty list means these cards come without dropped points, so the plan holds group
        // changes alone and no lane can be hit. Their new positions come from the given places and
        // from the reflow.
        move.plan.placements = thumbnailEntryPlacements({}, groupChanges, move.plan.groups, move.plan.cards,
                                                        move.plan.cardIndex, *move.plan.cardsByGroup);
        move.plan.changes = effectiveChanges(groupChanges);
        for (const CardGroupChange &change : std::as_const(move.plan.changes))
            move.plan.lastTarget.insert(change.cardId, change.targetGroupId);
        computeZOrderOverrides(move.plan, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
    if (!changesAnything(move.plan) || !buildLanePlans(move.plan))
        return std::nullopt;
    // Lanes are written by a store call of their own: moves into blocks go the way of every other move.
    Q_ASSERT_X(move.plan.lanePlans.isEmpty(), "CardEditing::planPlaceAndMove", "only for groups without lanes");
    move.places = places;
    // Done here rather than next to the write because capturing the parents goes through the
    // editing core, which the worker does not touch.
    move.written = cardMoveRows(move.plan);
    const CanvasSnapshot &shown = m_core.shownSnapshot();
    move.canvas = {shown.refsById, canvas_edit_snapshot::shownGroupIds(shown)};
    move.sessionId = m_sessionId;
    return move;
}

// Writes on the calling thread and returns when done. True means the cards moved and their groups
// were re-laid, false that the cards moved but the re-layout was lost, and an empty result that
// nothing was planned.
std::optional<bool> CardEditing::placeAndMoveCardsTogether(const std::vector<CardMove> &places,
                                                           const QList<CardGroupChange> &groupChanges)
{
    const std::optional<PlaceAndMove> move = planPlaceAndMove(places, groupChanges);
    if (!move)
        return std::nullopt;
    std::optional<bool> whole;
    m_history->step(stepRow(CanvasStep::MoveCards), move->before, [&]() -> CanvasStepOutcome {
        whole = placeAndMoveBody(*move);
        return CanvasStepOutcome::recorded(defaultMoveLabel(move->plan, [this](const QString &id) {
                                               return m_core.canvasUndoGroupName(id);
                                           }),
                                           CanvasOperationKind::MoveCards);
    });
    return whole;
}

// The same move with the write on a worker. False means nothing was started and `finished` is not
// called, so the caller has to carry on by itself. Otherwise `finished` supplies the step's
// outcome once the write has ended.
bool CardEditing::placeAndMoveCardsInBackground(const std::vector<CardMove> &places,
                                                const QList<CardGroupChange> &groupChanges, CanvasStep step,
                                                std::function<CanvasStepOutcome(std::optional<bool>)> finished)
{
    Q_ASSERT(finished);
    std::optional<PlaceAndMove> planned = planPlaceAndMove(places, groupChanges);
    if (!planned)
        return false;
    // Kept aside before the plan is handed over, since the step is recorded after the worker is
    // done and needs the rows from before it.
    const CanvasUndoSnapshot before = planned->before;
    // The worker works on values alone: the space's rows are read again inside its transaction.
    planned->before = {};
    std::shared_ptr<const PlaceAndMove> move = std::make_shared<const PlaceAndMove>(std::move(*planned));
    // The worker's function captures the database queue, the published snapshot and the
    // publication count as they stand now, and not this object. The second function does use this
    // object, for the row cache, the history and the publication.
    runOffGuiThread(
        this, canvasEditWritePool(),
        [move, db = m_db, published = m_publisher.snapshot(), basis = m_publisher.publicationCount()] {
            return writePlaceAndMoveOffGuiThread(db, *move, published, basis);
        },
        [this, before, step, finished = std::move(finished)](PlaceAndMoveWritten written) {
            // What the worker wrote stands: it is recorded as one step from the rows before it, however it went.
            if (written.rows)
                m_publisher.canvasRows().offer(std::move(written.rows));
            // The new snapshot is published, or rebuilt, before `finished` runs, so that it works
            // on the canvas as written. It receives an empty value when the transaction failed.
            m_history->step(stepRow(step), before, [&]() -> CanvasStepOutcome {
                if (written.wrote && !written.loadFailed)
                    m_publisher.publishLoaded(RebuildReason::SearchSetMayChange, true, std::move(written.loaded));
                else
                    m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
                return finished(written.wrote ? std::optional<bool>(written.whole) : std::nullopt);
            });
        });
    return true;
}

// Two parts inside the caller's transaction: the move itself, and the re-layout, which can be
// undone alone. An empty result means just the first was kept. Both threads use this function, so
// the rows come through `rowsWithin`, and `writesUndone` tells the caller that rows read there no
// longer match the database.
std::optional<CardEditing::SettledMove>
CardEditing::writePlaceAndMove(Database &db, const PlaceAndMove &move, const RowsWithin &rowsWithin,
                               const std::function<void()> &writesUndone)
{
    const CardMoveRows &written = move.written;
    // The places and the memberships are one part: a failure there leaves every card where it was.
    SessionStore::writePart(db, [&](Database &part) {
        if (!move.places.empty())
            SessionStore::writeCanvasGroupMutation(part, {}, move.places, {}, {}, {}, move.sessionId);
        SessionStore::writeCanvasCardMutation(part, written.moves, written.zOrders, written.changes, false, {}, {},
                                              move.sessionId);
        if (const SessionStore::ExtraWrites off = autoArrangeOff(written.editedByHand, move.sessionId))
            off(part);
    });
    // The groups re-laid around their new members, then their parents: kept only whole. The rows read here hold
    // what the part above wrote.
    std::optional<SettledMove> settled;
    try {
        SessionStore::writePart(db, [&](Database &part) {
            // Read through the same connection after the first part, as the groups have to be laid
            // out around the members they have now.
            const auto [after, cardIndex] = rowsWithin(part);
            settled.emplace(reflowMovedGroups(move.plan.placements, written.affected, written.capturedParents,
                                              *after, *cardIndex, move.canvas));
            settled->reflow.write(part, move.sessionId);
            // With an emptied group the parents are not re-laid yet: their layout would still
            // count a group that tidying may remove. On the GUI thread publishSettledMove lays
            // them out after the tidying.
            if (settled->emptied.isEmpty())
                reflowParentsWithin(part, *settled, move.canvas, move.sessionId);
        });
    } catch (const std::exception &error) {
        // If the failure ended the whole transaction, the first part is gone as well and the
        // caller must hear of it. If the transaction is still open, just the re-layout was undone
        // and the move can be committed.
        if (!db.isInTransaction())
            throw;
        logCoordinatorError(error);
        writesUndone();
        // Returned empty even though `settled` may already be filled: its layout was rolled back
        // and must not be published.
        return std::nullopt;
    }
    return settled;
}

// The variant for the GUI thread, which reads through the row cache, so the cache must be told
// whenever writes it has seen are taken back.
bool CardEditing::placeAndMoveBody(const PlaceAndMove &move)
{
    EditingCore::HeldPublication held(m_core);
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    std::optional<SettledMove> settled;
    // Set when the cache reads inside the transaction. If the failure came earlier, the cache
    // never saw the unfinished writes and has nothing to forget.
    bool tookWrites = false;
    const RowsWithin rowsWithin = [&](Database &part) {
        tookWrites = true;
        const CanvasUndoSnapshot &rows = rowsWindow.rowsWithin(part);
        return std::pair(&rows, &rowsWindow.cardIndex());
    };
    try {
        m_sessionStore->writeTogether([&](Database &db) {
            settled = writePlaceAndMove(db, move, rowsWithin, [&] { rowsWindow.writesUndone(); });
        });
    } catch (const std::exception &) {
        // Nothing of the transaction was kept: the rows read inside it hold writes that never landed.
        if (tookWrites)
            rowsWindow.writesUndone();
        throw;
    }
    // The cards moved but the re-layout was undone, so there is no settled state to build a
    // snapshot from.
    if (!settled) {
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return false;
    }
    // The parents were re-laid inside the transaction unless there are emptied groups, hence
    // false.
    publishSettledMove(move.plan, *settled, false);
    return true;
}

// Runs on the worker with its own store and its own read of the rows. Failures are logged and
// reported through the result instead of being thrown, and the write and the read after it are
// reported apart.
CardEditing::PlaceAndMoveWritten CardEditing::writePlaceAndMoveOffGuiThread(const std::shared_ptr<DatabaseQueue> &db,
                                                                            const PlaceAndMove &move,
                                                                            const CanvasSnapshot &published,
                                                                            qint64 basis)
{
    PlaceAndMoveWritten result;
    try {
        // Declared outside the function below because that returns pointers to them, which have to
        // stay valid while the groups are re-laid.
        CanvasUndoSnapshot read;
        QHash<QString, qsizetype> cardIndex;
        const RowsWithin rowsWithin = [&](Database &part) {
            // The date is left unset: these rows feed the reflow and are not recorded as a step.
            read = readCanvasUndoSnapshot(part, move.sessionId, QDateTime());
            cardIndex.clear();
            cardIndex.reserve(read.cards.size());
            for (qsizetype i = 0; i < read.cards.size(); ++i)
                cardIndex.insert(read.cards.at(i).id, i);
            return std::pair(&std::as_const(read), &std::as_const(cardIndex));
        };
        SessionStore(db).writeTogether([&](Database &transaction) {
            // Nothing needs to be told about undone writes here, as these rows are thrown away
            // after the transaction.
            result.whole = writePlaceAndMove(transaction, move, rowsWithin, [] {}).has_value();
        });
        // Set after the call has returned. `whole` is assigned inside the transaction and may be
        // true even if the commit then fails, which is why readers check this flag first.
        result.wrote = true;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return result;
    }
    if (std::optional<SettledCanvasRead> settled = readSettledCanvasAfterWrite(db, move.sessionId, basis, published)) {
        result.loaded = std::move(settled->loaded);
        result.rows = std::move(settled->rows);
    } else {
        // Written, not read: the GUI thread reads the snapshot itself.
        result.loadFailed = true;
    }
    return result;
}

void CardEditing::reflowParentsWithin(Database &db, const SettledMove &settled, const CardMoveCanvas &canvas,
                                      const QString &sessionId)
{
    // The parents that still exist, in the order of the rows; the set alone would give no fixed
    // order.
    QStringList present;
    for (const GroupRecord &group : settled.reflow.groups()) {
        if (settled.parents.contains(group.id))
            present.append(group.id);
    }
    if (present.isEmpty())
        return;
    // The parents are re-laid against their children as the reflow left them, as after a reload.
    GroupReflow outer(settled.reflow.groups(), settled.reflow.cards(), canvas.refs, canvas.shownGroupIds,
                      settled.reflow.cardsByGroup());
    // A second model is needed because a parent is laid out around its child groups, and their
    // frames may have changed in the first pass.
    for (const QString &groupId : std::as_const(present))
        outer.reflow(groupId, true);
    outer.write(db, sessionId);
}

// Re-lays the groups that cards entered or left, working in memory; the caller writes the result.
// `stored` must already contain the move, since the destinations are read from the cards' current
// groups. The optional filing by group saves building it again and has to belong to the same rows.
CardEditing::SettledMove CardEditing::reflowMovedGroups(const QList<CardMove> &placements,
                                                       const QSet<QString> &affected,
                                                       const QSet<QString> &capturedParents,
                                                       const CanvasUndoSnapshot &stored,
                                                       const QHash<QString, qsizetype> &cardIndex,
                                                       const CardMoveCanvas &canvas,
                                                       const QHash<QString, QList<qsizetype>> *cardsByGroup)
{
    SettledMove settled{cardsByGroup ? GroupReflow(stored.groups, stored.cards, canvas.refs, canvas.shownGroupIds,
                                                   *cardsByGroup)
                                     : GroupReflow(stored.groups, stored.cards, canvas.refs, canvas.shownGroupIds),
                        capturedParents, {}};
    GroupReflow &rows = settled.reflow;

    // The groups the cards now sit in, and the parents of those and of the groups they left.
    // In the order of the rows, as a pass over all of them would find them.
    std::set<qsizetype> placedRows;
    // An ordered set of row positions drops duplicates and fixes the order in which the
    // destinations are re-laid. Without placements it stays empty, and the entered groups are
    // reached through `affected`.
    for (const CardMove &placement : placements) {
        if (const auto found = cardIndex.constFind(placement.cardId); found != cardIndex.cend())
            placedRows.insert(*found);
    }
    QStringList destinations;
    for (const qsizetype index : placedRows) {
        const CardRecord &card = rows.cards().at(index);
        if (card.groupId && !destinations.contains(*card.groupId))
            destinations.append(*card.groupId);
    }
    // Adds the parents of the destinations to the captured ones, because a card moved inside its
    // group puts that group in no change, yet the group's frame may still alter its parent.
    for (const GroupRecord &group : stored.groups) {
        if (group.parentId && destinations.contains(group.id))
            settled.parents.insert(*group.parentId);
    }
    for (const QString &groupId : std::as_const(destinations))
        rows.reflow(groupId, true);

    // Moving the only card of A into B affects both: B is re-laid, while A holds nothing to lay
    // out and goes to the emptied groups.
    QStringList keep;
    for (const QString &groupId : std::as_const(affected))
        (rows.holdsCards(groupId) ? keep : settled.emptied).append(groupId);
    for (const QString &groupId : std::as_const(keep))
        rows.reflow(groupId, true);
    return settled;
}

// Runs once the move and the lane slots are written. An exception from here is caught in
// cardMovesBody, which keeps the move and records the step.
void CardEditing::settleCardMoves(const CardMovePlan &plan, const QSet<QString> &affected,
                                         const QSet<QString> &capturedParents)
{
    // The rows as the move left them, from the rows kept before it and what it wrote: the groups re-laid below work
    // on them, and the snapshot published at the end is made from them instead of a reload of the space.
    CanvasRowCache &stored = m_publisher.canvasRows();
    const CanvasSnapshot &shown = m_core.shownSnapshot();
    const CanvasUndoSnapshot &rows = stored.rows();
    const SettledMove settled =
        reflowMovedGroups(plan.placements, affected, capturedParents, rows, stored.cardIndex(),
                          {shown.refsById, canvas_edit_snapshot::shownGroupIds(shown)}, &stored.cardsByGroup());
    // Written before publishing, because publishSettledMove takes its rows from the cache again
    // and must find the new frames there.
    settled.reflow.write(m_db, m_sessionId);
    publishSettledMove(plan, settled, true);
}

// Publishes in one of two ways. Without emptied groups one snapshot is made from the kept rows.
// With them the groups are tidied first, then shown, and the parents are re-laid last.
// `reflowParents` matters in the first way alone.
void CardEditing::publishSettledMove(const CardMovePlan &plan, const SettledMove &settled, bool reflowParents)
{
    CanvasRowCache &stored = m_publisher.canvasRows();
    const CanvasSnapshot &shown = m_core.shownSnapshot();
    // A move that changes no group and at most reorders cards within their lanes leaves the search
    // results as they are. With no lane plans the test on lanes is true.
    const bool positionOnly = plan.changes.isEmpty()
                           && std::all_of(plan.lanePlans.begin(), plan.lanePlans.end(),
                                          [](const FlowDropPlan &lane) { return lane.isReorder; });
    const RebuildReason reason = positionOnly ? RebuildReason::PositionOnly : RebuildReason::SearchSetMayChange;
    if (!settled.emptied.isEmpty()) {
        // Tidying emptied groups deletes rows as it goes; it works on the kept rows, which follow its writes, and
        // shows its steps to the later ones through the held snapshot.
        for (const QString &groupId : std::as_const(settled.emptied))
            m_core.cleanupEmptyGroup(groupId, true);
        // Shown before the parents are looked up, so that groups removed by the tidying are no
        // longer found below.
        m_core.reshow(reason, true);
        QStringList presentParents;
        for (const GroupRecord &group : m_core.shownSnapshot().groups) {
            if (settled.parents.contains(group.id))
                presentParents.append(group.id);
        }
        if (!presentParents.isEmpty()) {
            m_core.reflowGroups(presentParents, true);
            m_core.reshow(RebuildReason::PositionOnly, true);
        }
        return;
    }

    CanvasSnapshot next =
        canvas_edit_snapshot::fromRows(m_core.snapshotMemo(), stored.rows().groups, stored.rows().cards, shown);
    // False when the caller has already written the parents' layout in its own transaction.
    if (reflowParents) {
        QStringList presentParents;
        for (const GroupRecord &group : next.groups) {
            if (settled.parents.contains(group.id))
                presentParents.append(group.id);
        }
        // The parents are re-laid against the groups the new snapshot shows, as after a reload.
        m_core.reflowParentsAgainst(presentParents, next, shown);
    }
    // The finished snapshot is handed over.
    m_core.rebuildSnapshot(reason, {}, true, std::move(next));
}

// The flag for loose cards is false, yet their order is kept, because applyCardMoves derives that
// from the operation kind.
void CardEditing::alignCards(AlignmentAction action, const QList<CardMove> &moves,
                                    const QList<CardGroupChange> &groupChanges)
{
    applyCardMoves(moves, groupChanges, std::nullopt, TimelineLocalization::alignCards(action, moves.size()),
                   CanvasOperationKind::AlignCards, false);
}

// Moves cards by id without dropped points; no target takes them out of their groups. Without
// points no lane is chosen, even if the target is a block.
void CardEditing::moveCards(const QStringList &cardIds, const std::optional<QString> &groupId)
{
    assertGuiThread();
    // Only the cards that change group are moved, and counted in the step's label; cards already in the target
    // (or not on the canvas) are left out.
    const QSet<QString> requested(cardIds.cbegin(), cardIds.cend());
    // Compared with the stored group, so asking for five cards of which two are already in the
    // target yields three changes and a label that says three.
    QList<CardGroupChange> changes;
    try {
        CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
        for (const CardRecord &card : rowsWindow.rows().cards) {
            if (requested.contains(card.id) && card.groupId != groupId)
                changes.append({card.id, groupId});
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return;
    }
    if (changes.isEmpty())
        return;
    // Without a target the label is left to applyCardMoves, whose default for a shared absent
    // target is the one for cards moved out.
    const std::optional<QString> label = groupId ? std::optional(TimelineLocalization::moveCardsInto(
                                                       changes.size(), m_core.canvasUndoGroupName(*groupId)))
                                                 : std::nullopt;
    applyCardMoves({}, changes, std::nullopt, label, CanvasOperationKind::MoveCards, false);
}

} // namespace zelvo
