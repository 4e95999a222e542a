#pragma once

// Blocks and what lives in them, each edit one recorded step: blocks made around cards or empty, converted to and from
// plain groups, groups dropped into their lanes, lane assignments, the stages of flow blocks, calendars, and stowing
// the top-level groups away and back.

#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/tools/group_stow_direction.h"
#include "kit/tools/slot_assignment.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/editing/editing_part.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

struct BlockConfig;
struct BlockKindDescriptor;
class CardEditing;
struct CanvasStepRow;

/// Lives on the GUI thread with the other parts of editing, whose core (host, publication, tidying) it shares;
/// every entry point asserts the thread.
class BlockEditing final : public EditingPart
{
public:
    /// `cards` moves and places the cards its edits take along.
    BlockEditing(EditingCore &core, CardEditing &cards);

    /// Some top-level group of the snapshot remembers where it stood before a stow.
    bool hasStowedGroups() const;
    /// Collapses every top-level group into boxes lined up below the loose cards; false when nothing was stowed.
    bool stowAllGroups();
    /// Puts every stowed group back where it stood; false when nothing was restored.
    bool restoreGroupPositions();
    /// A stow command; the feedback text (also the last command message), or none when it was carried out.
    std::optional<QString> materializeGroupStow(GroupStowDirection direction);

    /// Carries out a command's lane assignments in the block as one step; the message to show, or none on success
    /// or when nothing had to change.
    std::optional<QString> materializeAssignSlots(const QString &blockId, const QList<SlotAssignment> &assignments);
    /// Whether carrying out the plan would leave every lane of the block in the same order.
    static bool assignSlotsIsNoOp(const QList<PlannedSlotEntry> &planned, const QList<CardRecord> &blockCards,
                                  const QList<GroupRecord> &blockChildren);

    /// A group dropped into a block at the point: one lane item, or a container spread into the lane.
    void dropGroup(const QString &groupId, const QString &blockId, QPointF point);
    /// A child group of a block moved to the lane and position under the point.
    void moveSubgroup(const QString &groupId, QPointF point);
    /// The lane and insert position under the point, leaving `excluding` out of the lane; none without a valid lane
    /// (a calendar's "earlier" and "later" lanes show the day hint).
    std::optional<std::pair<std::optional<QString>, qint64>> flowDropSlot(const GroupRecord &block,
                                                                        const QList<GroupRecord> &groups,
                                                                        const QList<CardRecord> &cards,
                                                                        const QString &excluding, QPointF point);

    // Stages of a flow block, each edit one step labelled "修改阶段"; invalid arguments and unknown stages do nothing.
    /// Applies the change to a copy of the flow block's configuration and writes it when it changed and keeps a stage.
    void mutateBlockStages(const QString &blockId, const std::function<void(BlockConfig &)> &change);
    /// The name trimmed; a blank name does nothing.
    void renameStage(const QString &blockId, const QString &stageId, const QString &name);
    void addStage(const QString &blockId);
    void removeStage(const QString &blockId, const QString &stageId);
    /// `to` is the index the stage has after the move.
    void moveStage(const QString &blockId, qsizetype from, qsizetype to);
    /// An absolute folder, standardized; none clears it; a relative path does nothing.
    void setStageDestination(const QString &blockId, const QString &stageId, const std::optional<QString> &directory);
    void setStageColor(const QString &blockId, const QString &stageId, const std::optional<QString> &color);

    // Calendars: what a calendar block shows ("调整日历视图") and the day its members are on ("安排处理日期").
    /// Writes the calendar block's view settings as one step; the same settings record nothing.
    void setCalendarConfiguration(const QString &blockId, const CalendarBlockConfiguration &configuration);
    /// Moves the view by whole weeks or months, or to today for 0; the focus is cleared.
    void navigateCalendar(const QString &blockId, int steps);
    /// Week or month view; the focus is cleared.
    void setCalendarMode(const QString &blockId, CalendarBlockConfiguration::Mode mode);
    /// Focuses the slot (a second time: unfocuses); a day out of view brings the view to it; none clears the focus.
    void focusCalendarSlot(const QString &blockId, const std::optional<QString> &slot);
    /// Puts the block's cards and child groups on the day (none: back to the tray); whether they are on it now.
    bool scheduleCalendarItems(const QSet<QString> &cardIds, const QSet<QString> &groupIds, const QString &blockId,
                               const std::optional<CalendarDay> &day);

    // Blocks: made around cards or empty at a point, and converted to and from plain groups, each as one step.
    /// A block of the kind around the cards, in reading order in its unsorted lane, selected; the new id or none.
    std::optional<QString> createBlock(const QSet<QString> &cardIds, GroupRecord::Kind kind);
    /// An empty block of the kind centred on the point, selected; the new id or none.
    std::optional<QString> createBlock(GroupRecord::Kind kind, QPointF point);
    /// Makes a plain top-level group a block of the kind.
    void convertGroup(const QString &groupId, GroupRecord::Kind kind);
    /// Makes a block with members a plain group; a former calendar is laid out as a column.
    void convertBlockToPlainGroup(const QString &blockId);
    /// Lays a plain group out as a column (child groups first, then its cards in masonry) from the top-left point
    /// and answers its new frame. Throws the store's errors; what was written stays.
    QRectF arrangeFormerCalendarGroup(const QString &groupId, QPointF origin);
    // (end of blocks)

private:
    std::pair<std::optional<QString>, CanvasStepOutcome> createBlockFromCardsBody(const QSet<QString> &cardIds,
                                                                                  const BlockKindDescriptor &descriptor);
    /// Throws when the group cannot become the block's child (nothing written then).
    CanvasStepOutcome dropLeafIntoBlock(const GroupRecord &group, const GroupRecord &block,
                                        const std::optional<QString> &stage, qint64 insertAt,
                                        const std::optional<QString> &liftingFrom);
    CanvasStepOutcome flattenContainerIntoBlock(const GroupRecord &container, const GroupRecord &block,
                                                const QList<GroupRecord> &groups, const std::optional<QString> &stage,
                                                qint64 insertAt);
    std::pair<std::optional<QString>, CanvasStepOutcome> assignSlotsBody(SlotPlan plan);
    /// The calendar settings of the snapshot's block; none for another kind or an unknown block.
    std::optional<CalendarBlockConfiguration> calendarConfigurationOf(const QString &blockId) const;
    /// The kind's default configuration, a calendar starting on the local day of the coordinator's clock.
    BlockConfig newBlockConfig(const BlockKindDescriptor &descriptor) const;
    /// One step of the operation whose row is `row` that reads the block's stored configuration, writes what
    /// `rewrite` makes of it (none: refused; the same: nothing to do), re-lays the block and records under the label.
    /// Shared by stage and calendar edits.
    void rewriteBlockConfig(const CanvasStepRow &row, const QString &blockId, GroupRecord::Kind kind,
                            const std::function<std::optional<BlockConfig>(const std::optional<BlockConfig> &)> &rewrite,
                            const QString &label, CanvasOperationKind operationKind);

    CardEditing &m_cards;
};

} // namespace zelvo
