// Making flow and calendar blocks, around cards or empty at a point, and converting between plain groups and
// blocks, each as one recorded step.

#include "kit/canvas_model/block_kind_catalog.h"
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_placement.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>
#include <tuple>

namespace zelvo {

namespace {

/// The group header: the 13-point body-emphasis font and 8 + 4 + 10 + 8 around it.
constexpr double headerHeight = 13 + 30;
constexpr double sideMargin = 12;
constexpr double childGap = 20;
constexpr int masonryColumns = 5;

QString convertToCalendarLabel(const QString &name)
{
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "转换为日历框架「%@」"), {name});
}

bool readingOrder(const CardRecord &a, const CardRecord &b)
{
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    return a.id < b.id;
}

} // namespace

BlockEditing::BlockEditing(EditingCore &core, CardEditing &cards)
    : EditingPart(core, "BlockEditing"), m_cards(cards)
{
}

BlockConfig BlockEditing::newBlockConfig(const BlockKindDescriptor &descriptor) const
{
    BlockConfig config = descriptor.makeDefaultConfig();
    // The calendar opens on the local day of the coordinator's clock.
    if (config.calendar)
        config.calendar->weekStart = CalendarDay::today(*m_services.clock);
    return config;
}

std::optional<QString> BlockEditing::createBlock(const QSet<QString> &cardIds, GroupRecord::Kind kind)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || cardIds.isEmpty())
        return std::nullopt;
    const std::optional<BlockKindDescriptor> descriptor = BlockKindCatalog::descriptor(kind);
    if (!descriptor)
        return std::nullopt;
    // The kept rows give the cards and the state the step records; the block is laid out on them and the edit
    // publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::CreateBlockFromCards), before, [&] {
        EditingCore::HeldPublication held(m_core);
        return createBlockFromCardsBody(cardIds, *descriptor);
    });
}

std::pair<std::optional<QString>, CanvasStepOutcome>
BlockEditing::createBlockFromCardsBody(const QSet<QString> &cardIds, const BlockKindDescriptor &descriptor)
{
    // The rows the edit holds (kept between edits, read when they cannot be kept).
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    QList<CardRecord> chosen;
    for (const CardRecord &card : rowsWindow.rows().cards) {
        if (cardIds.contains(card.id))
            chosen.append(card);
    }
    if (chosen.isEmpty())
        return {std::nullopt, CanvasStepOutcome::unchanged()};
    std::sort(chosen.begin(), chosen.end(), readingOrder);
    QStringList ordered;
    for (const CardRecord &card : std::as_const(chosen))
        ordered.append(card.id);

    const BlockConfig config = newBlockConfig(descriptor);
    // The block's frame starts as the bounds of its cards where they lie; its lanes then take them in.
    const QRectF frame = m_core.groupBounds(chosen);
    const GroupRecord block =
        m_sessionStore->createGroup(m_sessionId, descriptor.shortName, Source::User, std::nullopt, frame.x(), frame.y(),
                                    frame.width(), frame.height(), descriptor.kind, config, false);

    m_cards.moveCards(ordered, block.id);

    try {
        bool landed = false;
        for (const CardRecord &card : rowsWindow.rows().cards)
            landed = landed || (card.groupId == block.id && cardIds.contains(card.id));
        if (!landed) {
            m_sessionStore->deleteGroup(block.id, m_sessionId);
            m_core.reshow(RebuildReason::SearchSetMayChange, false);
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        }
        m_sessionStore->orderUnsortedLane(block.id, ordered, m_sessionId);
        const QSet<QString> &selected = m_core.host().selectedCardIds();
        m_sessionStore->setCardsDisplayMode(QStringList(selected.begin(), selected.end()),
                                            CardRecord::DisplayMode::Normal, m_sessionId);
        m_core.reflowFlowBlock(block.id);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // The cards have moved into the block already: put the grouping back as it was before the step. When that
        // cannot be done either, the step is recorded, so that one undo restores the memberships.
        if (m_history->canvasStepSnapshot() && m_history->restoreCanvasState(*m_history->canvasStepSnapshot(), {}))
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return {std::nullopt,
                CanvasStepOutcome::recorded(TimelineLocalization::createBlock(block.name),
                                            CanvasOperationKind::CreateGroup)};
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    m_core.host().adoptGroupSelection(block.id);
    return {block.id,
            CanvasStepOutcome::recorded(TimelineLocalization::createBlock(block.name), CanvasOperationKind::CreateGroup)};
}

std::optional<QString> BlockEditing::createBlock(GroupRecord::Kind kind, QPointF point)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const std::optional<BlockKindDescriptor> descriptor = BlockKindCatalog::descriptor(kind);
    if (!descriptor)
        return std::nullopt;
    using Result = std::optional<QString>;
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::CreateBlock), before, [&]() -> std::pair<Result, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core);
        const BlockConfig config = newBlockConfig(*descriptor);
        BlockConfig laidOut = config;
        if (config.calendar)
            laidOut.stages = CalendarBlockStages::stages(*config.calendar);
        const QSizeF size = FlowBlockLayout::layout(QPointF(0, 0), laidOut, {}).frame.size();
        // Centred on the point unless it would cover what the canvas holds there; then below all of it.
        const QList<QRectF> content = canvas_edit_placement::remainingContent(
            rowsWindow.rows().groups, rowsWindow.rows().cards, {},
            [this](const CardRecord &card) { return m_core.cardRenderSize(card); });
        const QPointF corner = CanvasLayout::freeOrigin(
            QRectF(QPointF(point.x() - size.width() / 2, point.y() - size.height() / 2), size), content);
        const GroupRecord block =
            m_sessionStore->createGroup(m_sessionId, descriptor->shortName, Source::User, std::nullopt, corner.x(),
                                        corner.y(), size.width(), size.height(), descriptor->kind, config, false);
        try {
            m_core.reflowFlowBlock(block.id);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
        m_core.host().adoptGroupSelection(block.id);
        return {block.id, CanvasStepOutcome::recorded(TimelineLocalization::createBlock(block.name),
                                                      CanvasOperationKind::CreateGroup)};
    });
}

void BlockEditing::convertGroup(const QString &groupId, GroupRecord::Kind kind)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    const std::optional<BlockKindDescriptor> descriptor = BlockKindCatalog::descriptor(kind);
    if (!descriptor)
        return;
    // The kept rows give the group and the state the step records (it reads that itself when they cannot be read);
    // the block is re-laid on them and the snapshot published is made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::ConvertToBlock), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        const auto found = rowsWindow.groupIndex().constFind(groupId);
        const std::optional<GroupRecord> group = found == rowsWindow.groupIndex().cend()
                                                     ? std::nullopt
                                                     : std::optional(rowsWindow.rows().groups.at(*found));
        if (!group || group->kind != GroupRecord::Kind::Plain || group->parentId)
            return CanvasStepOutcome::unchanged();
        // Each kind names itself: a calendar is not labelled as a flow.
        const QString label = kind == GroupRecord::Kind::Calendar ? convertToCalendarLabel(group->name)
                                                                  : TimelineLocalization::convertToBlock(group->name);
        m_sessionStore->setGroupKind(groupId, kind, newBlockConfig(*descriptor), m_sessionId);
        // The kind has changed: whatever fails from here on, the step is recorded.
        try {
            const QList<GroupRecord> groupRows = rowsWindow.rows().groups;
            for (const GroupRecord &child : groupRows) {
                if (child.parentId == groupId && !child.collapsed)
                    m_sessionStore->setGroupCollapsed(child.id, true, m_sessionId, false);
            }
            const CanvasUndoSnapshot &rowsAfter = rowsWindow.rows();
            const QStringList members = GroupHierarchy::memberCardIds(groupId, rowsAfter.groups, rowsAfter.cards);
            if (!members.isEmpty())
                m_sessionStore->setCardsDisplayMode(members, CardRecord::DisplayMode::Normal, m_sessionId);
            m_core.reflowFlowBlock(groupId);
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup);
    });
}

void BlockEditing::convertBlockToPlainGroup(const QString &blockId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The kept rows give the block, its members and the state the step records (it reads that itself when they
    // cannot be read); a former calendar is laid out on them and the snapshot published is made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::ConvertToPlainGroup), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        std::optional<GroupRecord> block;
        bool hasMembers = false;
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        for (const GroupRecord &row : rows.groups) {
            if (row.id == blockId)
                block = row;
            hasMembers = hasMembers || row.parentId == blockId;
        }
        if (!block || block->kind == GroupRecord::Kind::Plain)
            return CanvasStepOutcome::unchanged();
        for (const CardRecord &card : rows.cards)
            hasMembers = hasMembers || card.groupId == blockId;
        if (!hasMembers)
            return CanvasStepOutcome::unchanged();
        const QString label = TimelineLocalization::convertToPlainGroup(block->name);
        m_sessionStore->setGroupKind(blockId, GroupRecord::Kind::Plain, std::nullopt, m_sessionId);
        if (block->kind == GroupRecord::Kind::Calendar) {
            try {
                arrangeFormerCalendarGroup(blockId, QPointF(block->x, block->y));
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
                return CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup);
            }
        }
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup);
    });
}

QRectF BlockEditing::arrangeFormerCalendarGroup(const QString &groupId, QPointF origin)
{
    assertGuiThread();
    const QPointF content(origin.x() + sideMargin, origin.y() + headerHeight);
    QRectF bounds(content, QSizeF(0, 0));
    QPointF next = content;

    // The kept rows as the children laid out before left them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    std::vector<GroupRecord> children;
    for (const GroupRecord &group : rowsWindow.rows().groups) {
        if (group.parentId == groupId)
            children.push_back(group);
    }
    std::sort(children.begin(), children.end(), GroupReflow::readingOrder);
    for (const GroupRecord &child : children) {
        const QRectF frame = arrangeFormerCalendarGroup(child.id, next);
        bounds = bounds.united(frame);
        next.setY(frame.bottom() + childGap);
    }

    QList<CardRecord> own;
    for (const CardRecord &card : rowsWindow.rows().cards) {
        if (card.groupId == groupId)
            own.append(card);
    }
    std::sort(own.begin(), own.end(), [](const CardRecord &a, const CardRecord &b) {
        return a.zOrder != b.zOrder ? a.zOrder < b.zOrder : a.id < b.id;
    });
    std::vector<CardMove> moves;
    if (!own.isEmpty()) {
        QList<QSizeF> sizes;
        for (const CardRecord &card : std::as_const(own)) {
            const auto ref = m_snapshot.refsById.constFind(card.fileRefId);
            const std::optional<double> ratio = ref == m_snapshot.refsById.constEnd()
                                                    ? std::nullopt
                                                    : CanvasLayout::usableAspectRatio(ref->aspectRatio);
            sizes.append(CanvasLayout::cardSize(ratio, card.displayMode));
        }
        const CanvasLayout::MasonryResult masonry = CanvasLayout::masonryLayout(sizes, masonryColumns);
        for (qsizetype i = 0; i < own.size(); ++i)
            moves.push_back({own[i].id, next.x() + masonry.positions[i].x(), next.y() + masonry.positions[i].y(),
                             own[i].zOrder});
        bounds = bounds.united(QRectF(next, masonry.contentSize));
    }
    const QRectF frame(bounds.x() - sideMargin, bounds.y() - headerHeight, bounds.width() + 2 * sideMargin,
                       bounds.height() + headerHeight + sideMargin);
    // The cards and the frame in one transaction; what earlier children wrote stays on a failure.
    m_sessionStore->applyCanvasGroupMutation({{groupId, frame.x(), frame.y(), frame.width(), frame.height()}}, moves,
                                             {}, {}, {}, m_sessionId);
    return frame;
}

} // namespace zelvo
