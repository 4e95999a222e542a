// Card copies: further cards of the dragged cards' files dropped loose, into groups or into block lanes, as one
// recorded step; and the entry rule that copies and moves share when a card arrives in a group drawn as tiles.

#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/coordinator/editing/canvas_edit_thumbnail_entry.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/card_reference_placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

/// Whether a copy may land at the point of the block, and in which lane: the stage or day under the point; none
/// outside the lanes and in the unsorted lane. A calendar takes copies only on days.
std::optional<std::optional<QString>> referenceSlot(QPointF point, const GroupRecord &block, const GroupReflow &rows)
{
    const std::optional<FlowBlockLayout::Result> layout = rows.blockLayout(block);
    if (!layout || !block.blockConfig)
        return std::nullopt;
    const QList<BlockConfig::Stage> stages = block.blockConfig->calendar
                                                 ? CalendarBlockStages::stages(*block.blockConfig->calendar)
                                                 : block.blockConfig->stages;
    const std::optional<int> lane = FlowBlockLayout::laneIndex(point, *layout);
    if (!lane || *lane == 0 || *lane > stages.size())
        return std::optional<QString>();
    const QString slot = QString(stages.at(*lane - 1).id).remove(QStringLiteral("focus:"));
    if (block.kind == GroupRecord::Kind::Calendar && !CalendarDay::fromRawValue(slot))
        return std::nullopt;
    return std::optional<QString>(slot);
}

using canvas_edit_rows::findById;

/// The entry placer of one call, made when the first card enters. The trashed files, whose cards the canvas does not
/// show, are those the shown snapshot knows as trashed (it holds the references of every card of the space).
class LazyEntryPlacer
{
public:
    LazyEntryPlacer(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                    const QHash<QString, FileRefRecord> &refsById, canvas_edit_snapshot::Memo &trashed,
                    const QHash<QString, QList<qsizetype>> &cardsByGroup)
        : m_groups(groups), m_cards(cards), m_refs(refsById), m_snapshotMemo(trashed), m_cardsByGroup(cardsByGroup)
    {
    }

    ThumbnailEntryPlacer *get()
    {
        if (!m_placer) {
            m_trashed = m_snapshotMemo.trashed(m_refs);
            m_placer.emplace(m_groups, m_cards, m_refs, m_trashed, m_cardsByGroup);
        }
        return &*m_placer;
    }

private:
    const QList<GroupRecord> &m_groups;
    const QList<CardRecord> &m_cards;
    const QHash<QString, FileRefRecord> &m_refs;
    canvas_edit_snapshot::Memo &m_snapshotMemo;
    const QHash<QString, QList<qsizetype>> &m_cardsByGroup;
    QSet<QString> m_trashed;
    std::optional<ThumbnailEntryPlacer> m_placer;
};

} // namespace

void CardEditing::copyCardsToGroups(const QList<CardMove> &moves, const QHash<QString, QString> &toGroups)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || moves.isEmpty()) {
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    const QSet<QString> thumbnailHosts = GroupHierarchy::thumbnailHostIds(m_snapshot.groups);
    // Lanes are found on the stored rows, as a card move finds them: the kept rows, which also give the state the
    // step records; the edit publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    std::optional<GroupReflow> rows;
    QList<CardReferencePlacement> placements;
    for (const CardMove &move : moves) {
        const CardRecord *source = findById(m_snapshot.cards, move.cardId);
        if (!source || !std::isfinite(move.x) || !std::isfinite(move.y)) {
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange); // no partial copy
            return;
        }
        CardReferencePlacement placement{move.cardId, move.x, move.y, std::nullopt, std::nullopt};
        const auto target = toGroups.constFind(move.cardId);
        if (target != toGroups.constEnd()) {
            placement.groupId = *target;
            const GroupRecord *group = findById(m_snapshot.groups, *target);
            if (group && group->kind != GroupRecord::Kind::Plain) {
                if (!rows) {
                    try {
                        const CanvasUndoSnapshot &stored = rowsWindow.rows();
                        rows.emplace(stored.groups, stored.cards, m_snapshot.refsById);
                    } catch (const std::exception &error) {
                        logCoordinatorError(error);
                        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
                        return;
                    }
                }
                const QSizeF half = source->groupId && thumbnailHosts.contains(*source->groupId)
                                        ? QSizeF(40, 40)
                                        : m_core.cardRenderSize(*source) / 2;
                const GroupRecord *stored = rows->group(group->id);
                const auto slot = stored ? referenceSlot(QPointF(move.x + half.width(), move.y + half.height()),
                                                         *stored, *rows)
                                         : std::nullopt;
                if (!slot) {
                    m_core.host().showCanvasHint(CalendarLocalization::concreteDayRequired());
                    m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
                    return;
                }
                placement.slot = *slot;
            }
        }
        placements.append(placement);
    }
    placements = thumbnailCopyPlacements(placements);
    const std::vector<CardReferencePlacement> rowsToCreate(placements.begin(), placements.end());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::CopyCards), before, [&] {
        EditingCore::HeldPublication held(m_core);
        return copyCardsBody(rowsToCreate);
    });
}

CanvasStepOutcome CardEditing::copyCardsBody(const std::vector<CardReferencePlacement> &placements)
{
    const std::vector<CardRecord> created = m_sessionStore->createCardReferences(placements, m_sessionId);
    QSet<QString> createdIds;
    QStringList targets;
    for (const CardRecord &card : created) {
        createdIds.insert(card.id);
        if (card.groupId && !targets.contains(*card.groupId))
            targets.append(*card.groupId);
    }
    // The copies are written: a failed reflow keeps them and still records the step.
    try {
        m_core.reflowGroups(targets, true);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    m_core.host().selectCards(m_core.canvasView() ? m_core.canvasView()->setSelection(createdIds, false) : createdIds);

    // A redo brings the copies back where the reflow left them.
    std::vector<CardRecord> landed = created;
    try {
        CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
        const QList<CardRecord> &rows = rowsWindow.rows().cards;
        landed.clear();
        // The copies in the order of the rows, found by their ids.
        std::vector<qsizetype> positions;
        for (const CardRecord &card : created) {
            if (const auto found = rowsWindow.cardIndex().constFind(card.id); found != rowsWindow.cardIndex().cend())
                positions.push_back(*found);
        }
        std::sort(positions.begin(), positions.end());
        for (const qsizetype position : positions)
            landed.push_back(rows.at(position));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        landed = created;
    }
    CanvasShelfTransition transition;
    transition.before.affectedCardIds = createdIds;
    transition.after.affectedCardIds = createdIds;
    transition.after.cards = landed;
    return CanvasStepOutcome::recorded(CardReferenceLocalization::copy(), CanvasOperationKind::CopyReferences,
                                       transition);
}

QSet<QString> CardEditing::thumbnailDerivedTargets(const QList<GroupRecord> &groups)
{
    return ThumbnailEntryPlacer::derivedTargets(groups);
}

QList<CardReferencePlacement> CardEditing::thumbnailCopyPlacements(const QList<CardReferencePlacement> &placements)
{
    assertGuiThread();
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QHash<QString, QList<qsizetype>> cardsByGroup;
    try {
        // The rows the edit holds (kept between edits, read when they cannot be kept).
        CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
        groups = rowsWindow.rows().groups;
        cards = rowsWindow.rows().cards;
        cardsByGroup = rowsWindow.cardsByGroup();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return placements;
    }
    const QSet<QString> targets = ThumbnailEntryPlacer::derivedTargets(groups);
    if (targets.isEmpty())
        return placements;
    LazyEntryPlacer placer(groups, cards, m_snapshot.refsById, m_core.snapshotMemo(), cardsByGroup);
    QList<CardReferencePlacement> result = placements;
    for (CardReferencePlacement &placement : result) {
        if (!placement.groupId || !targets.contains(*placement.groupId))
            continue;
        const GroupRecord *target = findById(groups, *placement.groupId);
        const CardRecord *source = findById(cards, placement.sourceCardId);
        if (!target || !source || !placer.get())
            continue;
        // The source card stays an obstacle unless it lies in the target group.
        const QPointF at =
            placer.get()->place(*target, ThumbnailEntryPlacer::enteringSize(*source, m_snapshot.refsById), {});
        placement.x = at.x();
        placement.y = at.y();
    }
    return result;
}

QList<CardMove> CardEditing::thumbnailEntryPlacements(const QList<CardMove> &moves,
                                                             const QList<CardGroupChange> &groupChanges,
                                                             const QList<GroupRecord> &groups,
                                                             const QList<CardRecord> &cards,
                                                             const QHash<QString, qsizetype> &cardIndex,
                                                             const QHash<QString, QList<qsizetype>> &cardsByGroup)
{
    assertGuiThread();
    if (groupChanges.isEmpty())
        return moves;
    const QSet<QString> targets = ThumbnailEntryPlacer::derivedTargets(groups);
    // A card enters only when its last group change names a group.
    QHash<QString, QString> entering;
    for (const CardGroupChange &change : groupChanges) {
        if (change.targetGroupId)
            entering.insert(change.cardId, *change.targetGroupId);
        else
            entering.remove(change.cardId);
    }
    if (entering.isEmpty())
        return moves;
    QSet<QString> moving;
    for (const CardMove &move : moves)
        moving.insert(move.cardId);

    LazyEntryPlacer placer(groups, cards, m_snapshot.refsById, m_core.snapshotMemo(), cardsByGroup);
    QList<CardMove> result = moves;
    QHash<QString, QList<QRectF>> landed; // cards of this call already placed in a card-showing group, by group
    std::optional<GroupReflow> measure; // the sizes the published snapshot draws the cards at
    for (CardMove &move : result) {
        const auto target = entering.constFind(move.cardId);
        if (target == entering.constEnd())
            continue;
        const GroupRecord *group = findById(groups, *target);
        const auto found = cardIndex.constFind(move.cardId);
        const CardRecord *stored = found == cardIndex.cend() ? nullptr : &cards.at(*found);
        if (!group || !stored || stored->groupId == *target)
            continue;
        const QSizeF size = ThumbnailEntryPlacer::enteringSize(*stored, m_snapshot.refsById);
        // Inside a tile grid the dropped point means nothing; in a group that shows its cards the card stays where it
        // was dropped unless that covers a member, and then the group makes room for it as its next masonry slot.
        if (!targets.contains(*target)) {
            if (!showsCardsFreely(*group, groups))
                continue;
            QList<QRectF> members = landed.value(*target);
            if (!measure)
                measure.emplace(m_snapshot.groups, QList<CardRecord>{}, m_snapshot.refsById);
            // The group's members in the order of the rows, where they are filed.
            for (const qsizetype index : cardsByGroup.value(*target)) {
                const CardRecord &card = cards.at(index);
                if (moving.contains(card.id))
                    continue;
                const auto ref = m_snapshot.refsById.constFind(card.fileRefId);
                if (ref == m_snapshot.refsById.constEnd() || ref->status != FileRefRecord::Status::Trashed)
                    members.append(QRectF(QPointF(card.x, card.y), measure->cardRenderSize(card)));
            }
            for (const GroupRecord &child : groups) {
                if (child.parentId == *target)
                    members.append(QRectF(child.x, child.y, child.w, child.h));
            }
            const QRectF dropped(QPointF(move.x, move.y), size);
            if (!CanvasLayout::overlapsAny(dropped, members)) {
                landed[*target].append(dropped);
                continue;
            }
        }
        if (!placer.get())
            continue;
        const QPointF at = placer.get()->place(*group, size, moving);
        move.x = at.x();
        move.y = at.y();
        landed[*target].append(QRectF(at, size));
    }
    return result;
}

bool CardEditing::showsCardsFreely(const GroupRecord &group, const QList<GroupRecord> &groups)
{
    if (group.kind != GroupRecord::Kind::Plain || group.collapsed)
        return false;
    // A plain group inside a block is one of its lane items: the block lays it out.
    if (group.parentId) {
        const GroupRecord *parent = findById(groups, *group.parentId);
        if (parent && parent->kind != GroupRecord::Kind::Plain)
            return false;
    }
    return true;
}

} // namespace zelvo
