// Making a plain group of cards, and dissolving or removing a group, each as one recorded step.

#include "kit/ai_providers/canonical_language.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/canvas_edit_rows.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/coordinator/language_anchor_prediction.h"
#include "kit/database/block_config.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/timeline_localization.h"

#include <tuple>

namespace zelvo {

namespace {

/// Groups of more than this many cards start collapsed when the caller asks for the large-group rule.
constexpr qsizetype largeGroupCardCount = 24;

// Walks the stored cards rather than the requested ids, so the result follows the store's order
// and an id without a stored card drops out. With c, a, b stored and a, c, x requested, the answer
// is c, a.
QStringList keptCardIds(const std::vector<CardRecord> &cards, const QSet<QString> &requested)
{
    QStringList kept;
    for (const CardRecord &card : cards) {
        if (requested.contains(card.id))
            kept.append(card.id);
    }
    return kept;
}

} // namespace

// A failure is logged and answered with none, so nothing is thrown to the caller. Whoever needs
// the language for a name has to treat none as a refusal, as createGroupSelecting does.
std::optional<CanonicalLanguage> CanvasEditing::generationAnchorOrLog()
{
    // The interface's language as its texts are shown, not the system's number and date locale.
    try {
        return m_sessionStore->resolveLanguageAnchor(interfaceLanguageAnchor());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

// Everything that can refuse the request comes before the history step: the gate, the stored cards
// and the language of the default name. A refusal up to there writes nothing and opens no step.
// Selecting the group comes last, because it needs the id that the step hands back.
std::optional<QString> CanvasEditing::createGroupSelecting(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || cardIds.isEmpty())
        return std::nullopt;
    QStringList kept;
    try {
        kept = keptCardIds(m_sessionStore->cards(m_sessionId), cardIds);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
    // Every requested card may have left the store since it was selected; a group is not made for
    // none.
    if (kept.isEmpty())
        return std::nullopt;
    const std::optional<CanonicalLanguage> anchor = generationAnchorOrLog();
    if (!anchor) {
        m_host.showCanvasHint(spaceDataUnwritableMessage());
        return std::nullopt;
    }
    // Asked a second time because the card read and the language lookup ran after the first
    // answer, and a gate that closed meanwhile must still stop the write.
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const QString name = GeneratedName::defaultGroup(*anchor);
    // The id is the first half of the pair createGroupBody returns. The last argument switches the
    // large-group rule off, so this group starts open however many cards it takes.
    const std::optional<QString> groupId =
        m_history->step(stepRow(CanvasStep::CreateGroup), [&] { return createGroupBody(kept, name, false); });
    if (!groupId)
        return std::nullopt;
    // The view selected the cards, not the group: it is told, so the new group shows selected.
    m_host.adoptGroupSelection(*groupId);
    return groupId;
}

// Creates the group as its own step and then asks for a new name. The gate only decides whether
// the rename starts: the group exists by then, so its id is returned even when no rename is
// pending.
std::optional<QString> CanvasEditing::groupCards(const QSet<QString> &cardIds)
{
    const std::optional<QString> groupId = createGroupSelecting(cardIds);
    if (groupId && m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupEdit(GroupEdit::rename(*groupId));
    return groupId;
}

// Unlike createGroupSelecting it takes the name from the caller and leaves the selection alone. A
// name of "  Plans " is stored as "Plans", and one made of spaces only is refused before anything
// is read.
std::optional<QString> CanvasEditing::moveCardsToNewGroup(const QSet<QString> &cardIds, const QString &name,
                                                               bool applyLargeGroupCollapse)
{
    assertGuiThread();
    // The name becomes a folder name later: no blank names, no stray spaces around it.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    QStringList kept;
    try {
        kept = keptCardIds(m_sessionStore->cards(m_sessionId), cardIds);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
    // The list may be empty here; createGroupBody then answers no id and an unchanged outcome
    // without writing.
    return m_history->step(stepRow(CanvasStep::CreateGroup),
                           [&] { return createGroupBody(kept, trimmed, applyLargeGroupCollapse); });
}

// Writes the group row first, moves the cards into it, then counts in the store how many arrived.
// An id comes back only when at least one card did. The outcome is separate from the id: it says
// whether the history has something to record, which can be the case without an id.
std::pair<std::optional<QString>, CanvasStepOutcome>
CanvasEditing::createGroupBody(const QStringList &cardIds, const QString &name, bool collapseLarge)
{
    const QSet<QString> requested(cardIds.begin(), cardIds.end());
    QList<GroupRecord> groupRows;
    QList<CardRecord> cardRows;
    QList<CardRecord> kept;
    try {
        // Read again inside the step, so the frame is measured from the cards as they are stored
        // now and a card that went missing since the caller's check is left out.
        std::tie(groupRows, cardRows) = canvas_edit_rows::storedRows(*m_sessionStore, m_sessionId);
        for (const CardRecord &card : std::as_const(cardRows)) {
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
    const QRectF frame = groupBounds(kept);
    // The limit itself still counts as small: with the rule on, 24 cards start open and 25 start
    // collapsed.
    const bool collapsed = collapseLarge && kept.size() > largeGroupCardCount;
    QString groupId;
    try {
        // The group has to exist before the move, since the cards are assigned by its id. If this
        // write fails, no card has been touched and the step counts as unchanged.
        groupId = m_sessionStore
                      ->createGroup(m_sessionId, name, Source::User, std::nullopt, frame.x(), frame.y(), frame.width(),
                                    frame.height(), GroupRecord::Kind::Plain, std::nullopt, collapsed)
                      .id;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {std::nullopt, CanvasStepOutcome::unchanged()};
    }
    QStringList keptIds;
    for (const CardRecord &card : std::as_const(kept))
        keptIds.append(card.id);
    // The call returns nothing, so whether the cards arrived is read back from the store below.
    moveCards(keptIds, groupId);

    // Counts by the stored group id instead of trusting the size of the request. If five cards
    // were asked for and three carry the id, the history label says three.
    const auto landedCount = [&] {
        qint64 count = 0;
        for (const CardRecord &card : m_sessionStore->cards(m_sessionId))
            count += card.groupId == groupId ? 1 : 0;
        return count;
    };
    const auto recorded = [&](qint64 count) {
        return std::pair(std::optional(groupId),
                         CanvasStepOutcome::recorded(TimelineLocalization::createGroup(name, count),
                                                     CanvasOperationKind::CreateGroup));
    };
    // Stays none when neither read succeeds, which keeps a failed count distinct from a count of
    // zero.
    std::optional<qint64> landed;
    try {
        landed = landedCount();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // One more attempt before giving up; a second failure is logged too, so it does not escape
        // from the step.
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
        // Reached without a confirmed member; deleting the row takes back what createGroup wrote
        // above.
        m_sessionStore->deleteGroup(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // The empty group stays written; recorded, one undo takes it away.
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        // The label counts 0 cards, and the missing id keeps createGroupSelecting from selecting
        // the leftover group.
        return {std::nullopt, CanvasStepOutcome::recorded(TimelineLocalization::createGroup(name, 0),
                                                          CanvasOperationKind::CreateGroup)};
    }
    // The snapshot is rebuilt so that it no longer carries the deleted group; with that row gone
    // again, the step has no new group to record.
    rebuildSnapshot(RebuildReason::SearchSetMayChange);
    return {std::nullopt, CanvasStepOutcome::unchanged()};
}

namespace {

/// Runs the confirmed action on the pending group, then clears the pending field in every case (also when the edit
/// gate refuses the action).
void confirmPending(CanvasEditing &coordinator, const std::optional<QString> &field,
                    void (CanvasEditing::*action)(const QString &),
                    void (CanvasEditing::*clear)(const std::optional<QString> &))
{
    // The field is a reference to a member of the coordinator, and the action takes the id by
    // reference. The copy keeps the id valid even if the member changes while the action runs.
    const std::optional<QString> pending = field;
    if (pending)
        (coordinator.*action)(*pending);
    (coordinator.*clear)(std::nullopt);
}

} // namespace

void CanvasEditing::confirmPendingGroupDissolve()
{
    assertGuiThread();
    confirmPending(*this, m_pendingGroupDissolve, &CanvasEditing::dissolveGroup,
                   &CanvasEditing::setPendingGroupDissolve);
}

void CanvasEditing::cancelPendingGroupDissolve() { setPendingGroupDissolve(std::nullopt); }

void CanvasEditing::confirmPendingGroupRemove()
{
    assertGuiThread();
    confirmPending(*this, m_pendingGroupRemove, &CanvasEditing::removeGroup,
                   &CanvasEditing::setPendingGroupRemove);
}

void CanvasEditing::cancelPendingGroupRemove() { setPendingGroupRemove(std::nullopt); }

// Deletes the group row only, whereas removeGroup also takes the cards out and hands them to the
// history.
void CanvasEditing::dissolveGroup(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    m_history->step(stepRow(CanvasStep::DissolveGroup),
                    [&]() -> CanvasStepOutcome { return dissolveGroupBody(groupId); });
}

void CanvasEditing::removeGroup(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    m_history->step(stepRow(CanvasStep::RemoveGroup), [&]() -> CanvasStepOutcome { return removeGroupBody(groupId); });
}

// The label and the parent are looked up before the delete, because neither can be found once the
// group has left the snapshot. Only a failure of the delete itself makes the step unchanged.
CanvasStepOutcome CanvasEditing::dissolveGroupBody(const QString &groupId)
{
    const QString label = TimelineLocalization::dissolveGroup(canvasUndoGroupName(groupId));
    std::optional<QString> parentId;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.id == groupId)
            parentId = group.parentId;
    }
    try {
        m_sessionStore->deleteGroup(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    // The view holds its own selected id, which would otherwise go on naming a deleted group.
    if (m_host.selectedGroupId() == groupId)
        m_host.deselectGroup();
    rebuildSnapshot(RebuildReason::SearchSetMayChange);
    if (parentId) {
        // The group is gone already: a failure while tidying its parent still records the step, so that one undo
        // brings the group back with its parent.
        try {
            // Tidying goes one level up: if the parent was left empty it is deleted, but that
            // parent's own parent is not looked at. A parent that still holds something is re-laid
            // around what remains.
            if (isEmptyForCleanup(*parentId)) {
                m_sessionStore->deleteGroup(*parentId, m_sessionId);
                if (m_host.selectedGroupId() == parentId)
                    m_host.deselectGroup();
            } else {
                reflowGroup(*parentId, true);
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        // Runs after a failed tidy as well, so the snapshot shows whatever part of it was written.
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::DissolveGroup);
}

// Reads the parent from the store, removes the group with its cards, re-lays the parent if it is
// still there, and passes the removed cards to the history. Once the removal is written, a later
// failure with the parent is only logged and the step is still recorded.
CanvasStepOutcome CanvasEditing::removeGroupBody(const QString &groupId)
{
    const QString label = TimelineLocalization::removeGroup(canvasUndoGroupName(groupId));
    std::optional<QString> parentId;
    std::vector<CardRecord> removed;
    try {
        for (const GroupRecord &group : m_sessionStore->groups(m_sessionId)) {
            if (group.id == groupId)
                parentId = group.parentId;
        }
        // The returned rows are kept because the cards can no longer be read from the store
        // afterwards; the transition below is built from them.
        removed = m_sessionStore->removeGroupIncludingCards(groupId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, true);
    if (parentId) {
        try {
            const std::vector<GroupRecord> groups = m_sessionStore->groups(m_sessionId);
            // The parent is looked for in a fresh reading, so a parent that did not survive the
            // removal is not re-laid.
            if (std::any_of(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == *parentId; })) {
                reflowGroup(*parentId, true);
                rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, true);
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
    // Compares the selection with all remaining groups instead of with groupId, so it also drops a
    // selected group that vanished along with this one. This relies on the snapshot having been
    // rebuilt above.
    if (m_host.selectedGroupId()
        && std::none_of(m_snapshot.groups.begin(), m_snapshot.groups.end(),
                        [&](const GroupRecord &g) { return g.id == *m_host.selectedGroupId(); }))
        m_host.deselectGroup();

    // Both sides name the same cards, but only the before side holds their rows. The empty after
    // side is what tells that these cards are gone once the step is done.
    CanvasShelfTransition transition;
    for (const CardRecord &card : removed)
        transition.before.affectedCardIds.insert(card.id);
    transition.before.cards = removed;
    transition.after.affectedCardIds = transition.before.affectedCardIds;
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::RemoveGroup, transition);
}

} // namespace zelvo
