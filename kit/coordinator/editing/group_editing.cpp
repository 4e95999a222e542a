// The group editing part and its fields, the confirmations it asks of the window, making a plain group of cards,
// and dissolving or removing a group, each as one recorded step.

#include "kit/base/canonical_language.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/block_config.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/timeline_localization.h"

#include <tuple>

namespace zelvo {

namespace {

// `isObserved` indexes this table with the number of a `Field`, so the order of the rows in
// editing_fields.h has to match the order of that enum.
constexpr bool groupEditingFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

/// Groups of more than this many cards start collapsed when the caller asks for the large-group rule.
constexpr qsizetype largeGroupCardCount = 24;

// The result follows the order of `cards`, because a `QSet` has no order to rely on, and a
// requested id without a row drops out. Cards a, b, c with {c, x, a} requested give [a, c].
QStringList keptCardIds(const QList<CardRecord> &cards, const QSet<QString> &requested)
{
    QStringList kept;
    for (const CardRecord &card : cards) {
        if (requested.contains(card.id))
            kept.append(card.id);
    }
    return kept;
}

} // namespace

GroupEditing::GroupEditing(EditingCore &core, CardEditing &cards, QObject *parent)
    : QObject(parent), EditingPart(core, "GroupEditing"), m_cards(cards)
{
    assertGuiThread();
    // The core keeps a pointer to the field itself, not a copy, so its emptiness checks see the
    // destinations as they stand at that moment.
    m_core.bindGroupsAwaitingBatchMembers(&m_groupsAwaitingBatchMembers);
}

// Unbound before the field is destroyed, since the core would otherwise keep a pointer to a member
// that no longer exists.
GroupEditing::~GroupEditing() { m_core.bindGroupsAwaitingBatchMembers(nullptr); }

bool GroupEditing::isObserved(Field field) { return groupEditingFieldObserved[int(field)]; }

QString GroupEditing::fieldName(Field field) { return fieldTableName(field); }

// Confirmations ---------------------------------------------------------------------------------------------------

void GroupEditing::requestGroupDissolve(const QString &groupId)
{
    assertGuiThread();
    // Only the question is stored here. Nothing on the canvas changes until
    // `confirmPendingGroupDissolve` runs the action, and a request made while the gate refuses is
    // dropped.
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupDissolve(groupId);
}

void GroupEditing::requestGroupRemove(const QString &groupId)
{
    assertGuiThread();
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupRemove(groupId);
}

// Groups ----------------------------------------------------------------------------------------------------------

std::optional<QString> GroupEditing::createGroupSelecting(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || cardIds.isEmpty())
        return std::nullopt;
    // The kept rows give the cards and the state the step records; the edit publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // `false` keeps a failed read from rebuilding the snapshot: nothing has been written yet, so
    // giving up leaves the canvas as it was.
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return std::nullopt;
    // Ids without a card row are sorted out before the step starts, so a selection made only of
    // vanished cards never reaches the history.
    const QStringList kept = keptCardIds(before->cards, cardIds);
    if (kept.isEmpty())
        return std::nullopt;
    // The default name needs a language, so it is read before the step: when that fails, the user
    // gets a hint and no unnamed group has to be taken back.
    const std::optional<CanonicalLanguage> anchor = m_core.generationAnchorOrLog();
    if (!anchor) {
        m_core.host().showCanvasHint(spaceDataUnwritableMessage());
        return std::nullopt;
    }
    // The gate is asked afresh right before the write instead of relying on the answer from the
    // top of the method.
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const QString name = GeneratedName::defaultGroup(*anchor);
    // The body's pair is split by the step: the outcome goes to the history and the id comes back
    // here. `held` ends with the lambda, inside `rowsWindow`, so the publication is made from the
    // kept rows and is done before the selection below is adopted.
    const std::optional<QString> groupId = m_history->step(stepRow(CanvasStep::CreateGroup), before, [&] {
        EditingCore::HeldPublication held(m_core);
        return createGroupBody(kept, name, false);
    });
    if (!groupId)
        return std::nullopt;
    // The view selected the cards, not the group: it is told, so the new group shows selected.
    m_core.host().adoptGroupSelection(*groupId);
    return groupId;
}

std::optional<QString> GroupEditing::groupCards(const QSet<QString> &cardIds)
{
    const std::optional<QString> groupId = createGroupSelecting(cardIds);
    // The group exists under its default name before the rename editor opens. If the gate refuses
    // by now, the id is still returned and just the editor is left out.
    if (groupId && m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupEdit(GroupEdit::rename(*groupId));
    return groupId;
}

std::optional<QString> GroupEditing::moveCardsToNewGroup(const QSet<QString> &cardIds, const QString &name,
                                                               bool applyLargeGroupCollapse)
{
    assertGuiThread();
    // The name becomes a folder name later: no blank names, no stray spaces around it.
    const QString trimmed = name.trimmed();
    // Checked after trimming, so a name of three spaces becomes empty and is refused, while "
    // Plans " goes on as "Plans".
    if (trimmed.isEmpty() || !m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return std::nullopt;
    // An empty result is not stopped here: `createGroupBody` then finds no card and reports the
    // step as unchanged. The new group is not selected on this path either.
    const QStringList kept = keptCardIds(before->cards, cardIds);
    return m_history->step(stepRow(CanvasStep::CreateGroup), before, [&] {
        EditingCore::HeldPublication held(m_core);
        return createGroupBody(kept, trimmed, applyLargeGroupCollapse);
    });
}

// Must run inside a history step with a publication held. The group row is written first because
// the cards need its id to move to, and the landed cards are counted last. The id and the outcome
// are separate answers: an empty id can still come with a recorded outcome, when an empty group
// could not be deleted again.
std::pair<std::optional<QString>, CanvasStepOutcome>
GroupEditing::createGroupBody(const QStringList &cardIds, const QString &name, bool collapseLarge)
{
    const QSet<QString> requested(cardIds.begin(), cardIds.end());
    // The rows the edit holds (kept between edits, read when they cannot be kept).
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    QList<CardRecord> kept;
    try {
        // The callers pass ids only, but the frame needs whole card records, so they are looked up
        // again in the rows.
        for (const CardRecord &card : rowsWindow.rows().cards) {
            if (requested.contains(card.id))
                kept.append(card);
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {std::nullopt, CanvasStepOutcome::unchanged()};
    }
    if (kept.isEmpty())
        return {std::nullopt, CanvasStepOutcome::unchanged()};
    // The group encloses its cards where they lie; a frame that overlaps other content is an island of its own.
    const QRectF frame = m_core.groupBounds(kept);
    // With `collapseLarge`, 24 kept cards give an open group and 25 a collapsed one; without it no
    // number of cards collapses the group.
    const bool collapsed = collapseLarge && kept.size() > largeGroupCardCount;
    QString groupId;
    try {
        groupId = m_sessionStore
                      ->createGroup(m_sessionId, name, Source::User, std::nullopt, frame.x(), frame.y(), frame.width(),
                                    frame.height(), GroupRecord::Kind::Plain, std::nullopt, collapsed)
                      .id;
    } catch (const std::exception &error) {
        // The group is the first write of the body, so a failure here leaves nothing to undo and
        // the step counts as unchanged.
        logCoordinatorError(error);
        return {std::nullopt, CanvasStepOutcome::unchanged()};
    }
    QStringList keptIds;
    for (const CardRecord &card : std::as_const(kept))
        keptIds.append(card.id);
    m_cards.moveCards(keptIds, groupId);

    // Counts in the rows as they are after the move. `kept` cannot be used for this, since its
    // records were copied before the move and still carry the old group ids.
    const auto landedCount = [&] {
        qint64 count = 0;
        for (const CardRecord &card : rowsWindow.rows().cards)
            count += card.groupId == groupId ? 1 : 0;
        return count;
    };
    // The history label names the number of cards that landed, not the number requested: if 5 were
    // asked for and 3 arrived, it says 3.
    const auto recorded = [&](qint64 count) {
        return std::pair(std::optional(groupId),
                         CanvasStepOutcome::recorded(TimelineLocalization::createGroup(name, count),
                                                     CanvasOperationKind::CreateGroup));
    };
    std::optional<qint64> landed;
    try {
        landed = landedCount();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        try {
            landed = landedCount();
        } catch (const std::exception &again) {
            logCoordinatorError(again);
        }
    }
    if (landed && *landed > 0)
        return recorded(*landed);
    // No card landed: the group must not stay behind empty.
    try {
        m_sessionStore->deleteGroup(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // The empty group stays written; recorded, one undo takes it away.
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        // The id is withheld although the step is recorded, so `createGroupSelecting` does not
        // select the leftover group.
        return {std::nullopt, CanvasStepOutcome::recorded(TimelineLocalization::createGroup(name, 0),
                                                          CanvasOperationKind::CreateGroup)};
    }
    // The group was made and deleted while the publication was held, so the held snapshot is made
    // again from rows that no longer have it.
    m_core.reshow(RebuildReason::SearchSetMayChange, false);
    return {std::nullopt, CanvasStepOutcome::unchanged()};
}

namespace {

/// Runs the confirmed action on the pending group, then clears the pending field in every case (also when the edit
/// gate refuses the action).
void confirmPending(GroupEditing &coordinator, const std::optional<QString> &field,
                    void (GroupEditing::*action)(const QString &),
                    void (GroupEditing::*clear)(const std::optional<QString> &))
{
    // A copy, because `field` refers to the member itself: the id handed to the action stays valid
    // even if the pending field changes while the action runs.
    const std::optional<QString> pending = field;
    if (pending)
        (coordinator.*action)(*pending);
    (coordinator.*clear)(std::nullopt);
}

} // namespace

void GroupEditing::confirmPendingGroupDissolve()
{
    assertGuiThread();
    confirmPending(*this, m_pendingGroupDissolve, &GroupEditing::dissolveGroup,
                   &GroupEditing::setPendingGroupDissolve);
}

void GroupEditing::cancelPendingGroupDissolve() { setPendingGroupDissolve(std::nullopt); }

void GroupEditing::confirmPendingGroupRemove()
{
    assertGuiThread();
    confirmPending(*this, m_pendingGroupRemove, &GroupEditing::removeGroup,
                   &GroupEditing::setPendingGroupRemove);
}

void GroupEditing::cancelPendingGroupRemove() { setPendingGroupRemove(std::nullopt); }

void GroupEditing::dissolveGroup(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The kept rows give the state the step records; the parent is tidied on them and the edit publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::DissolveGroup), before, [&]() -> CanvasStepOutcome {
        // The default kind of change suffices, as dissolving is treated as an edit of groups and
        // cards that takes no card off the canvas; `removeGroup` has to ask for more.
        EditingCore::HeldPublication held(m_core);
        return dissolveGroupBody(groupId);
    });
}

void GroupEditing::removeGroup(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::RemoveGroup), before, [&]() -> CanvasStepOutcome {
        // The cards leave the canvas with the group, so the files and links shown have to follow
        // the rows too. With the default kind they would stay as last published.
        EditingCore::HeldPublication held(m_core, EditingCore::HeldPublication::Change::LinksOrLeavingCards);
        return removeGroupBody(groupId);
    });
}

CanvasStepOutcome GroupEditing::dissolveGroupBody(const QString &groupId)
{
    // The label is made before the deletion, while the group's name can still be looked up.
    const QString label = TimelineLocalization::dissolveGroup(m_core.canvasUndoGroupName(groupId));
    std::optional<QString> parentId;
    // The parent also has to be found before the deletion. It is taken from the shown snapshot,
    // which includes what earlier steps of the running edit did; an unknown id or a top-level
    // group leaves it empty, and the tidying below is skipped.
    for (const GroupRecord &group : m_core.shownSnapshot().groups) {
        if (group.id == groupId)
            parentId = group.parentId;
    }
    try {
        m_sessionStore->deleteGroup(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    if (m_core.host().selectedGroupId() == groupId)
        m_core.host().deselectGroup();
    // Made before the parent is tidied, so that the following steps see a shown snapshot without
    // the dissolved group.
    m_core.reshow(RebuildReason::SearchSetMayChange, false);
    if (parentId) {
        // The group is gone already: a failure while tidying its parent still records the step, so that one undo
        // brings the group back with its parent.
        try {
            // The dissolved group may have been all the parent held. An empty parent is deleted; a
            // block, or a group still awaiting a batch of cards, does not count as empty and is
            // re-laid instead.
            if (m_core.isEmptyForCleanup(*parentId)) {
                m_sessionStore->deleteGroup(*parentId, m_sessionId);
                // `parentId` holds a value in this branch, so having no group selected cannot
                // compare equal to it.
                if (m_core.host().selectedGroupId() == parentId)
                    m_core.host().deselectGroup();
            } else {
                m_core.reflowGroup(*parentId, true);
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        // Runs after a failed tidying as well, so that the held snapshot shows whatever did get
        // written.
        m_core.reshow(RebuildReason::SearchSetMayChange, false);
    }
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::DissolveGroup);
}

CanvasStepOutcome GroupEditing::removeGroupBody(const QString &groupId)
{
    const QString label = TimelineLocalization::removeGroup(m_core.canvasUndoGroupName(groupId));
    std::optional<QString> parentId;
    std::vector<CardRecord> removed;
    // The rows the edit holds (kept between edits, read when they cannot be kept).
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    try {
        // `rows()` comes before `groupIndex()`, whose values are positions in `rows.groups`. The
        // parent's id is copied out because the removal below changes the rows.
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        if (const auto found = rowsWindow.groupIndex().constFind(groupId); found != rowsWindow.groupIndex().cend())
            parentId = rows.groups.at(*found).parentId;
        // The removed records are kept, since the shelf transition at the end needs them after
        // their rows are gone.
        removed = m_sessionStore->removeGroupIncludingCards(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    if (parentId) {
        try {
            // Called for its effect, not its result: it brings the rows up to date with the
            // removal, so that the index is not asked about the state before it.
            rowsWindow.rows();
            if (rowsWindow.groupIndex().contains(*parentId)) {
                m_core.reflowGroup(*parentId, true);
                m_core.reshow(RebuildReason::SearchSetMayChange, true);
            }
        } catch (const std::exception &error) {
            // The removal is already written, so a failure to re-lay the parent is logged and the
            // step is still recorded; one undo then covers it.
            logCoordinatorError(error);
        }
    }
    // Looks for the selected group among those still shown instead of comparing it with `groupId`,
    // so the selection is also dropped if another group vanished in this edit, such as a child.
    const QList<GroupRecord> &shownGroups = m_core.shownSnapshot().groups;
    if (m_core.host().selectedGroupId()
        && std::none_of(shownGroups.begin(), shownGroups.end(),
                        [&](const GroupRecord &g) { return g.id == *m_core.host().selectedGroupId(); }))
        m_core.host().deselectGroup();

    CanvasShelfTransition transition;
    for (const CardRecord &card : removed)
        transition.before.affectedCardIds.insert(card.id);
    transition.before.cards = removed;
    // Both sides name the same cards, but just `before` carries records. Removing a group with
    // cards a and b gives the ids {a, b} twice, with two records before and none after, which
    // marks them as gone.
    transition.after.affectedCardIds = transition.before.affectedCardIds;
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::RemoveGroup, transition);
}

} // namespace zelvo
