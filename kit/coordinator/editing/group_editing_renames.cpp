// Renaming a group (opening its editor, taking a suggestion, committing the new name as one recorded step), and the
// two small reads the organise flows make (which groups a proposal would empty, and the folder hint of a file).

#include "kit/base/clock.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/source.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <tuple>

#include <algorithm>

namespace zelvo {

// Renaming a group ------------------------------------------------------------------------------------------------

void GroupEditing::requestGroupRename(const QString &groupId)
{
    assertGuiThread();
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupEdit(GroupEdit::rename(groupId));
}

std::optional<QString> GroupEditing::consumeGroupRenameSuggestion()
{
    assertGuiThread();
    const std::optional<QString> suggestion = m_pendingGroupRenameSuggestion;
    if (suggestion)
        setGroupEditPrefilledFromSuggestion(true);
    setPendingGroupRenameSuggestion(std::nullopt);
    return suggestion;
}

void GroupEditing::offerGroupRenameSuggestion(const QString &groupId, const QString &name)
{
    assertGuiThread();
    setPendingGroupRenameSuggestion(name);
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupEdit(GroupEdit::rename(groupId));
}

void GroupEditing::cancelGroupEdit()
{
    assertGuiThread();
    setPendingGroupEdit(std::nullopt);
    setGroupEditPrefilledFromSuggestion(false);
}

void GroupEditing::commitGroupRename(const QString &groupId, const QString &enteredName)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The name becomes a folder name when the group is applied: surrounding blanks go, and a blank name is refused
    // with the editor left open.
    const QString name = enteredName.trimmed();
    if (name.isEmpty())
        return;
    const bool fromSuggestion = m_groupEditPrefilledFromSuggestion;
    // The kept rows give the group and the state the step records; the edit publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return;
    std::optional<GroupRecord> group;
    if (const auto found = rowsWindow.groupIndex().constFind(groupId); found != rowsWindow.groupIndex().cend())
        group = before->groups.at(*found);
    if (!group) {
        // Nothing on the canvas to undo: the store reports the unknown group, which is logged.
        try {
            m_sessionStore->renameGroup(groupId, name, Source::User, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        return;
    }
    if (group->name == name && group->nameSource == Source::User) {
        setPendingGroupEdit(std::nullopt);
        setGroupEditPrefilledFromSuggestion(false);
        return;
    }
    if (fromSuggestion && !m_core.generationAnchorOrLog()) {
        m_core.host().showCanvasHint(spaceDataUnwritableMessage());
        return;
    }
    const QString oldName = group->name;
    m_history->step(stepRow(CanvasStep::RenameGroup), before, [&] {
        EditingCore::HeldPublication held(m_core);
        const QString label = TimelineLocalization::renameGroup(oldName, name);
        try {
            m_sessionStore->renameGroup(groupId, name, Source::User, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        setGroupEditPrefilledFromSuggestion(false);
        setPendingGroupEdit(std::nullopt);
        m_core.reshow(RebuildReason::SearchSetMayChange, false);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::RenameGroup);
    });
}

// Organise previews -----------------------------------------------------------------------------------------------

QList<GroupRecord> GroupEditing::doomedGroups(const OrganizeProposal &proposal) const
{
    assertGuiThread();
    QSet<QString> canvasRefIds;
    for (const CardRecord &card : m_snapshot.cards)
        canvasRefIds.insert(card.fileRefId);
    QSet<QString> movingRefIds;
    const auto note = [&](const QString &refId) {
        if (canvasRefIds.contains(refId))
            movingRefIds.insert(refId);
    };
    for (const OrganizeProposal::Group &group : proposal.groups) {
        for (const QString &refId : group.fileRefIds)
            note(refId);
    }
    for (const QString &refId : proposal.unsorted)
        note(refId);
    if (movingRefIds.isEmpty())
        return {};

    // The store is the truth; the published snapshot stands in for a part that cannot be read.
    QList<CardRecord> cards = m_snapshot.cards;
    QList<GroupRecord> groups = m_snapshot.groups;
    try {
        const std::vector<CardRecord> stored = m_sessionStore->cards(m_sessionId);
        cards = QList<CardRecord>(stored.begin(), stored.end());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    try {
        const std::vector<GroupRecord> stored = m_sessionStore->groups(m_sessionId);
        groups = QList<GroupRecord>(stored.begin(), stored.end());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    QSet<QString> movingCardIds;
    for (const CardRecord &card : cards) {
        if (movingRefIds.contains(card.fileRefId))
            movingCardIds.insert(card.id);
    }
    const QSet<QString> doomed = GroupHierarchy::doomedGroupIds(groups, cards, movingCardIds);
    QList<GroupRecord> result;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (doomed.contains(group.id))
            result.append(group);
    }
    return result;
}

std::optional<QString> GroupEditing::dirName(const QString &originalPath)
{
    // The parent folder's own name; a file at the root, or a bare name, has none.
    QString path = originalPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    QString parent = path.left(slash);
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    const QString name = parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String("/"))
        return std::nullopt;
    return name;
}

} // namespace zelvo
