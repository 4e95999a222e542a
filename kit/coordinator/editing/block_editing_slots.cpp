// Lanes of a block assigned by the command and AI flows: files resolved to cards, cards brought into the block,
// lanes written and the block re-laid, as one recorded step that keeps what was done when a later write fails.

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace zelvo {

namespace {

// Plans a whole assignment against m_snapshot, refuses it as a unit when a rule is broken, and
// only then writes. materializeAssignSlots checks the stages, picks one card per file, decides
// which child groups move whole and which cards must be brought in, and packs this into a
// SlotPlan. assignSlotsIsNoOp plays the planned lanes through in memory, so that an assignment
// without effect makes no step. assignSlotsBody runs inside the step, brings cards in, writes
// groups before cards and re-lays the block. It tells an abort with nothing written from a partial
// result that stays recorded.
const char *const slotTargetChangedText = QT_TRANSLATE_NOOP("Kit", "目标框架或阶段已变化，未执行");
const char *const slotSubgroupMemberText =
    QT_TRANSLATE_NOOP("Kit", "所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动");
const char *const slotPartiallyAppliedText = QT_TRANSLATE_NOOP("Kit", "部分文件未能移入阶段，已完成的部分可撤销");
using Lanes = std::map<std::optional<QString>, QStringList>;

// Removes lanes without keys, since comparing the maps would otherwise tell an emptied lane from
// one that was not there. erase returns the next iterator, so the loop head has no increment.
void dropEmpty(Lanes &lanes)
{
    for (auto it = lanes.begin(); it != lanes.end();)
        it = it->second.isEmpty() ? lanes.erase(it) : std::next(it);
}

} // namespace

// Tells whether the plan would leave the lanes with the same members in the same order. It does in
// memory what assignSlotsBody does in the store: each planned card leaves its lane and goes to the
// end of the target lane. With c1 and c2 in lane A, sending c2 to A changes nothing, but sending
// c1 gives c2, c1 and is a real change. Both methods must keep to the same rule.
bool BlockEditing::assignSlotsIsNoOp(const QList<PlannedSlotEntry> &planned,
                                           const QList<CardRecord> &blockCards,
                                           const QList<GroupRecord> &blockChildren)
{
    struct Member
    {
        QString key;
        std::optional<QString> lane;
        qint64 order;
    };
    std::vector<Member> members;
    for (const CardRecord &card : blockCards)
        members.push_back({card.id, card.slot, card.slotOrder});
    // The prefix keeps group keys apart from card ids, as both share the lanes here.
    for (const GroupRecord &group : blockChildren)
        members.push_back({QStringLiteral("g:") + group.id, group.slot, group.slotOrder});
    std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) {
        return a.order != b.order ? a.order < b.order : a.key < b.key;
    });
    Lanes current;
    for (const Member &member : members)
        current[member.lane].append(member.key);
    Lanes expected = current;
    for (const PlannedSlotEntry &entry : planned) {
        for (const CardRecord &card : entry.cards) {
            // The card is taken out of the target lane too, so one that is already there moves to
            // its end and is not listed twice.
            for (auto &[lane, keys] : expected)
                keys.removeOne(card.id);
            expected[entry.stage].append(card.id);
        }
    }
    dropEmpty(current);
    dropEmpty(expected);
    return current == expected;
}

// Returns the message it has shown when the assignment is refused, aborted or only partly done. No
// value comes back on success, when there is nothing to do and when the gate is closed. Up to the
// step no rows are written: the phases only read and build a plan.
std::optional<QString> BlockEditing::materializeAssignSlots(const QString &blockId,
                                                                  const QList<SlotAssignment> &assignments)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const auto refuse = [this](const QString &message) {
        m_core.host().showCommandMessage(message);
        return std::optional<QString>(message);
    };

    // Phase 1: the block and its stages.
    const auto block = std::find_if(m_snapshot.groups.begin(), m_snapshot.groups.end(),
                                    [&](const GroupRecord &g) { return g.id == blockId; });
    if (block == m_snapshot.groups.end() || block->kind == GroupRecord::Kind::Plain || !block->blockConfig)
        return refuse(KitLocalization::text(slotTargetChangedText));
    const bool calendar = block->kind == GroupRecord::Kind::Calendar;
    for (const SlotAssignment &assignment : assignments) {
        if (!assignment.stage)
            continue;
        const bool valid = calendar ? CalendarDay::fromRawValue(*assignment.stage).has_value()
                                    : std::any_of(block->blockConfig->stages.begin(), block->blockConfig->stages.end(),
                                                  [&](const BlockConfig::Stage &s) { return s.id == *assignment.stage; });
        if (!valid)
            return refuse(KitLocalization::text(slotTargetChangedText));
    }

    // Phase 2: one card per file, then the planned lanes.
    QHash<QString, QList<const CardRecord *>> cardsOfFile;
    for (const CardRecord &card : m_snapshot.cards)
        cardsOfFile[card.fileRefId].append(&card);
    QHash<QString, QString> parentOfGroup;
    for (const GroupRecord &group : m_snapshot.groups)
        parentOfGroup.insert(group.id, group.parentId.value_or(QString()));
    // Looks one level down: a card counts as in the block when it lies in the block itself or in a
    // direct child group.
    const auto inBlock = [&](const CardRecord &card) {
        return card.groupId && (*card.groupId == blockId || parentOfGroup.value(*card.groupId) == blockId);
    };
    QHash<QString, const CardRecord *> cardOfFile;
    for (const SlotAssignment &assignment : assignments) {
        for (const QString &fileRefId : assignment.fileRefIds) {
            if (cardOfFile.contains(fileRefId))
                continue;
            const QList<const CardRecord *> all = cardsOfFile.value(fileRefId);
            // Cards are sought in three rounds, each only when the one before found none: selected
            // cards, cards in the block, all cards of the file. The choice must be single within
            // its round. For a file with three cards, a single selected one is taken; with none
            // selected and two in the block, the whole assignment is refused as ambiguous.
            QList<const CardRecord *> candidates;
            for (const CardRecord *card : all) {
                if (m_core.host().selectedCardIds().contains(card->id))
                    candidates.append(card);
            }
            if (candidates.isEmpty()) {
                for (const CardRecord *card : all) {
                    if (inBlock(*card))
                        candidates.append(card);
                }
            }
            if (candidates.isEmpty())
                candidates = all;
            if (candidates.size() > 1)
                return refuse(CardReferenceLocalization::ambiguous());
            // A file without a card is kept as a null entry, which the planning loop skips, so the
            // other files still go ahead.
            cardOfFile.insert(fileRefId, candidates.isEmpty() ? nullptr : candidates.first());
        }
    }
    QList<PlannedSlotEntry> planned;
    QSet<QString> taken;
    bool anyCard = false;
    for (const SlotAssignment &assignment : assignments) {
        PlannedSlotEntry entry{assignment.stage, {}};
        for (const QString &fileRefId : assignment.fileRefIds) {
            const CardRecord *card = cardOfFile.value(fileRefId);
            // The first assignment that names a card wins: a file listed for stage A and again for
            // stage B goes to A only.
            if (card && !taken.contains(card->id)) {
                taken.insert(card->id);
                entry.cards.append(*card);
                anyCard = true;
            }
        }
        planned.append(entry);
    }
    if (!anyCard)
        return std::nullopt;

    // Phase 3: child groups move whole (calendar) or refuse (flow).
    QList<GroupRecord> children;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.parentId == blockId)
            children.append(group);
    }
    std::sort(children.begin(), children.end(), [](const GroupRecord &a, const GroupRecord &b) { return a.id < b.id; });
    QList<std::pair<QString, std::optional<QString>>> groupMoves;
    QSet<QString> childIds;
    for (const GroupRecord &child : std::as_const(children))
        childIds.insert(child.id);
    const bool touchesChild = std::any_of(planned.begin(), planned.end(), [&](const PlannedSlotEntry &entry) {
        return std::any_of(entry.cards.begin(), entry.cards.end(),
                           [&](const CardRecord &card) { return card.groupId && childIds.contains(*card.groupId); });
    });
    if (touchesChild) {
        // A child group takes one lane as a unit. A flow block therefore refuses as soon as one
        // planned card lies in a child group, while a calendar may move the group whole.
        if (!calendar)
            return refuse(KitLocalization::text(slotSubgroupMemberText));
        for (const GroupRecord &child : std::as_const(children)) {
            QList<qsizetype> entries;
            for (qsizetype i = 0; i < planned.size(); ++i) {
                if (std::any_of(planned[i].cards.begin(), planned[i].cards.end(),
                                [&](const CardRecord &card) { return card.groupId == child.id; }))
                    entries.append(i);
            }
            if (entries.isEmpty())
                continue;
            // Whole means that one entry alone names cards of this child, and names each of them.
            // With three cards in the child, all three under one day move the group; two of the
            // three, or a split over two days, refuse the assignment.
            const bool whole = entries.size() == 1 && std::all_of(m_snapshot.cards.begin(), m_snapshot.cards.end(),
                                                                  [&](const CardRecord &card) {
                return card.groupId != child.id
                    || std::any_of(planned[entries.first()].cards.begin(), planned[entries.first()].cards.end(),
                                   [&](const CardRecord &p) { return p.id == card.id; });
            });
            if (!whole)
                return refuse(KitLocalization::text(slotSubgroupMemberText));
            groupMoves.append({child.id, planned[entries.first()].stage});
        }
        // These cards travel with their group. Left in the plan, they would land in bringIn below
        // and be pulled out of it.
        for (PlannedSlotEntry &entry : planned) {
            entry.cards.removeIf([&](const CardRecord &card) { return card.groupId && childIds.contains(*card.groupId); });
        }
    }

    QStringList bringIn;
    for (const PlannedSlotEntry &entry : std::as_const(planned)) {
        for (const CardRecord &card : entry.cards) {
            if (card.groupId != blockId)
                bringIn.append(card.id);
        }
    }
    // The kept rows serve the test below, the state the step records (it reads that itself when they cannot be read)
    // and the snapshot the step publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // The test covers only cards that already lie directly in the block; bringing cards in or
    // moving a child group goes to the step without it.
    if (bringIn.isEmpty() && groupMoves.isEmpty()) {
        try {
            QList<CardRecord> blockCards;
            QList<GroupRecord> blockChildren;
            const CanvasUndoSnapshot &rows = rowsWindow.rows();
            for (const CardRecord &card : rows.cards) {
                if (card.groupId == blockId)
                    blockCards.append(card);
            }
            for (const GroupRecord &group : rows.groups) {
                if (group.parentId == blockId)
                    blockChildren.append(group);
            }
            if (assignSlotsIsNoOp(planned, blockCards, blockChildren))
                return std::nullopt;
        } catch (const std::exception &error) {
            logCoordinatorError(error); // the test is skipped
        }
    }

    // Phase 4: the label, then the step.
    qsizetype plannedCount = 0;
    for (const PlannedSlotEntry &entry : std::as_const(planned))
        plannedCount += entry.cards.size();
    QString label;
    if (calendar) {
        label = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "安排处理日期"));
    } else if (assignments.size() == 1 && assignments.first().stage) {
        QString stageName = *assignments.first().stage;
        for (const BlockConfig::Stage &stage : block->blockConfig->stages) {
            if (stage.id == *assignments.first().stage) {
                stageName = stage.name;
                break;
            }
        }
        label = TimelineLocalization::moveToStage(stageName);
    } else if (assignments.size() == 1) {
        // The label counts the planned cards, or only those from outside the block when there are
        // such: five planned with two from outside gives a label for two.
        label = bringIn.isEmpty() ? TimelineLocalization::moveCards(plannedCount)
                                  : TimelineLocalization::moveCardsInto(bringIn.size(),
                                                                        m_core.canvasUndoGroupName(blockId));
    } else {
        label = TimelineLocalization::assignStages(block->name);
    }
    // The plan holds copies of the card records, so the body needs none of the pointers into
    // m_snapshot while its writes bring a new snapshot.
    const SlotPlan plan{blockId, planned, groupMoves, bringIn, label};
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::AssignSlots), before, [&] { return assignSlotsBody(plan); });
}

// Carries out the plan and returns the caller's message together with the outcome for the history.
// The plan is taken by value because cards that fail to land are removed from it. Until the lanes
// are done, written decides how a failure ends: false goes to aborted, true to partial, which
// records the step so that the finished part can be undone.
std::pair<std::optional<QString>, CanvasStepOutcome> BlockEditing::assignSlotsBody(SlotPlan plan)
{
    EditingCore::HeldPublication held(m_core);
    const auto aborted = [&] {
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        m_core.host().showCommandMessage(spaceDataUnwritableMessage());
        return std::pair(std::optional<QString>(spaceDataUnwritableMessage()), CanvasStepOutcome::unchanged());
    };
    const auto partial = [&] {
        try {
            m_core.reflowFlowBlock(plan.blockId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        const QString message = KitLocalization::text(slotPartiallyAppliedText);
        m_core.host().showCommandMessage(message);
        return std::pair(std::optional<QString>(message),
                         CanvasStepOutcome::recorded(plan.label, CanvasOperationKind::MoveCards));
    };

    // Phase 1: bring the cards in. What counts is what landed: none is an abort, some a partial result.
    bool written = false;
    bool isPartial = false;
    if (!plan.bringIn.isEmpty()) {
        QList<CardGroupChange> changes;
        for (const QString &id : std::as_const(plan.bringIn))
            changes.append({id, plan.blockId});
        m_cards.applyCardMoves({}, changes, std::nullopt, plan.label, CanvasOperationKind::MoveCards, false);
        // The outcome is not read from the call: the history tells whether the step has changed
        // anything, and the rows below tell which cards arrived.
        written = m_history->canvasStepDirty();
        QSet<QString> landed;
        try {
            for (const CardRecord &card : m_publisher.canvasRows().rows().cards) {
                if (card.groupId == plan.blockId)
                    landed.insert(card.id);
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return written ? partial() : aborted();
        }
        qsizetype landedCount = 0;
        for (const QString &id : std::as_const(plan.bringIn))
            landedCount += landed.contains(id) ? 1 : 0;
        if (landedCount == 0)
            return written ? partial() : aborted();
        written = true;
        // With three cards to bring in and two landed, the third is taken out of the plan, the two
        // still get their lanes and the result is partial. The test on bringIn keeps cards that
        // were in the block from the start in the plan.
        if (landedCount < plan.bringIn.size()) {
            isPartial = true;
            for (PlannedSlotEntry &entry : plan.planned) {
                entry.cards.removeIf([&](const CardRecord &card) {
                    return plan.bringIn.contains(card.id) && !landed.contains(card.id);
                });
            }
        }
    }

    // Phase 2: whole child groups to their days, then each card at the end of its lane.
    for (const auto &[groupId, day] : std::as_const(plan.groupMoves)) {
        try {
            m_sessionStore->setSlot({}, {groupId}, plan.blockId, day, std::nullopt, m_services.clock->now(),
                                    m_sessionId);
            written = true;
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return written ? partial() : aborted();
        }
    }
    for (const PlannedSlotEntry &entry : std::as_const(plan.planned)) {
        // One write per card in plan order, so two cards for the same lane end up in that order.
        // If the second of three writes throws, the first stays, the third is not tried and the
        // step is recorded as partial.
        for (const CardRecord &card : entry.cards) {
            try {
                m_sessionStore->setSlot({card.id}, {}, plan.blockId, entry.stage, std::nullopt,
                                        m_services.clock->now(), m_sessionId);
                written = true;
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                return written ? partial() : aborted();
            }
        }
    }

    // Phase 3: re-lay the block.
    try {
        // A failure from here on concerns only layout and display: the lanes are written, so the
        // step is recorded and no message is shown for it.
        m_core.reflowFlowBlock(plan.blockId);
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
    std::optional<QString> result;
    if (isPartial) {
        result = KitLocalization::text(slotPartiallyAppliedText);
        m_core.host().showCommandMessage(*result);
    }
    return {result, CanvasStepOutcome::recorded(plan.label, CanvasOperationKind::MoveCards)};
}

} // namespace zelvo
