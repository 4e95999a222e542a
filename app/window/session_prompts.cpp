/*
 * Keeps the dialogs of a session window in step with the requests pending in its space. Each
 * change of the space runs `sync`, which goes through the five kinds of request: a pending one
 * gets its dialog made on first need, filled and opened, and one that has gone has its visible
 * dialog withdrawn. The user's answer travels the other way, from the dialog's signal to the
 * prompt operations. The dialogs are therefore driven by the pending state alone, and running
 * `sync` again without a change opens nothing twice.
 */
#include "app/window/session_prompts.h"

#include "app/window/confirmation_dialog.h"
#include "app/window/dialog_localization.h"
#include "app/window/group_rename_dialog.h"
#include "app/window/session_prompt_operations.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/transfers/file_transfers.h"

#include <QWidget>

namespace zelvo {

SessionPrompts::SessionPrompts(QWidget *window, const std::shared_ptr<SessionCoordinator> &coordinator,
                               std::shared_ptr<SessionPromptOperations> operations)
    : QObject(window), m_window(window), m_coordinator(coordinator), m_operations(std::move(operations))
{
    // Tests the member and not the parameter, which is empty after the move above.
    Q_ASSERT(window && coordinator && m_operations);
    // A rename already pending when the window appears is shown, but its field is not prefilled.
    const SpaceParts space(coordinator);
    // With the id recorded up front, the first `sync` sees no change of group, so it neither fills
    // the field nor uses up a name suggestion.
    if (const auto &edit = space.groupEditing().pendingGroupEdit())
        m_lastRenameGroupId = edit->renameGroupId;
    space.onChanged(this, [this] { sync(); });
    // Requests that were pending before the subscription cause no change signal, so they are
    // picked up here.
    sync();
}

SessionPrompts::~SessionPrompts()
{
    // The dialogs are made with the window and not with this object, so they would outlive it.
    // `deleteLater` waits for the event loop, which keeps a dialog that is still handling an event
    // from being destroyed under its own code.
    for (QDialog *dialog : {static_cast<QDialog *>(m_rename.data()), static_cast<QDialog *>(m_trash.data()),
                            static_cast<QDialog *>(m_dissolve.data()), static_cast<QDialog *>(m_remove.data()),
                            static_cast<QDialog *>(m_appDockOpen.data())}) {
        if (dialog)
            dialog->deleteLater();
    }
}

QString SessionPrompts::groupName(const QList<GroupRecord> &groups, const std::optional<QString> &groupId)
{
    // A missing id and an id no longer among the groups both end at the fallback name, so a title
    // is never left without one.
    if (groupId) {
        for (const GroupRecord &group : groups) {
            if (group.id == *groupId)
                return group.name;
        }
    }
    return DialogLocalization::Group::fallbackName();
}

void SessionPrompts::present(QDialog *dialog)
{
    // `sync` runs on every change of the space, so a dialog already on screen is left alone.
    if (!dialog->isVisible())
        dialog->open();
}

void SessionPrompts::sync()
{
    // The coordinator is held weakly and may be gone when a change arrives; the lock keeps it
    // alive for the whole pass.
    const SpaceParts space(m_coordinator.lock());
    if (!space || !m_window)
        return;
    // The order in which the canvas attaches them: rename, trash, dissolve, remove, then the dock.
    syncRename(space);
    syncTrash(space);
    syncDissolve(space);
    syncRemove(space);
    syncAppDockOpen(space);
}

void SessionPrompts::syncRename(const SpaceParts &space)
{
    const std::optional<GroupEdit> &edit = space.groupEditing().pendingGroupEdit();
    const std::optional<QString> groupId = edit ? std::optional<QString>(edit->renameGroupId) : std::nullopt;
    // Only a change of group fills the field, so other changes of the space do not overwrite what
    // the user is typing. For the sequence none, g1, g1, none, g1 the text is set at the first and
    // the last g1, because the none in between was recorded too.
    if (groupId != m_lastRenameGroupId) {
        m_lastRenameGroupId = groupId;
        if (groupId) {
            // Prefill: a pending AI suggestion, else the group's current name, else nothing. A suggestion that is
            // blank once trimmed counts as none.
            m_renameText.clear();
            // Taking the suggestion marks it used, so this has to stay inside the branch that runs
            // once per request.
            if (const std::optional<QString> suggestion = m_operations->consumeGroupRenameSuggestion())
                m_renameText = GroupRenameDialog::acceptableName(*suggestion);
            if (m_renameText.isEmpty()) {
                for (const GroupRecord &group : space.publisher().snapshot().groups) {
                    if (group.id == *groupId) {
                        m_renameText = group.name;
                        break;
                    }
                }
            }
            // A dialog left from an earlier rename gets the new text here; one not made yet gets
            // it when it is created below.
            if (m_rename)
                m_rename->setName(m_renameText);
        }
    }
    if (!edit) {
        // The dialog is only withdrawn, not deleted, and serves the next rename.
        if (m_rename && m_rename->isVisible())
            m_rename->withdraw();
        return;
    }
    if (!m_rename) {
        m_rename = new GroupRenameDialog(m_window);
        m_rename->setName(m_renameText);
        connect(m_rename, &GroupRenameDialog::committed, this, [this](const QString &name) {
            // The dialog is reused for other groups, so the group is read when the user commits
            // and not captured when the dialog is made. If the request has gone by then, the name
            // is dropped.
            const SpaceParts current(m_coordinator.lock());
            if (!current || !current.groupEditing().pendingGroupEdit())
                return;
            m_operations->commitGroupRename(current.groupEditing().pendingGroupEdit()->renameGroupId, name);
        });
        connect(m_rename, &GroupRenameDialog::cancelled, this, [this] { m_operations->cancelGroupEdit(); });
    }
    present(m_rename);
}

// The two member pointers name the operations the buttons lead to, so the four confirmations share
// this one wiring. It must run once per dialog; a second connection would carry out the operation
// twice.
ConfirmationDialog *SessionPrompts::makeConfirmation(const QString &identifier, bool destructive,
                                                     void (SessionPromptOperations::*confirm)(),
                                                     void (SessionPromptOperations::*cancel)())
{
    auto *dialog = new ConfirmationDialog(identifier, destructive, m_window);
    // The handlers hold their own share of the operations, so the object stays alive while a call
    // runs even if that call brings this one down.
    const std::shared_ptr<SessionPromptOperations> operations = m_operations;
    connect(dialog, &ConfirmationDialog::confirmed, this, [operations, confirm] { (operations.get()->*confirm)(); });
    connect(dialog, &ConfirmationDialog::cancelled, this, [operations, cancel] { (operations.get()->*cancel)(); });
    return dialog;
}

void SessionPrompts::syncTrash(const SpaceParts &space)
{
    const auto &request = space.transfers().pendingTrashRequest();
    if (!request) {
        if (m_trash && m_trash->isVisible())
            m_trash->withdraw();
        return;
    }
    if (!m_trash)
        m_trash = makeConfirmation(QString::fromLatin1(trashIdentifier), true,
                                   &SessionPromptOperations::confirmPendingTrash,
                                   &SessionPromptOperations::cancelPendingTrash);
    // Set on every pass, also while the dialog is open, so the counts follow the request and the
    // space.
    m_trash->setTexts(DialogLocalization::Trash::title(request->size()),
                      DialogLocalization::Trash::message(space.transfers().pendingTrashOtherSpaceCardCount()),
                      DialogLocalization::Trash::confirm(), DialogLocalization::cancel());
    present(m_trash);
}

void SessionPrompts::syncDissolve(const SpaceParts &space)
{
    const std::optional<QString> &groupId = space.groupEditing().pendingGroupDissolve();
    if (!groupId) {
        if (m_dissolve && m_dissolve->isVisible())
            m_dissolve->withdraw();
        return;
    }
    if (!m_dissolve)
        m_dissolve = makeConfirmation(QString::fromLatin1(dissolveIdentifier), true,
                                      &SessionPromptOperations::confirmPendingGroupDissolve,
                                      &SessionPromptOperations::cancelPendingGroupDissolve);
    // The name is looked up in the current snapshot each time, so a group renamed meanwhile
    // appears under its new name.
    const QList<GroupRecord> &groups = space.publisher().snapshot().groups;
    m_dissolve->setTexts(DialogLocalization::Group::dissolveTitle(groupName(groups, groupId)),
                         DialogLocalization::Group::dissolveMessage(), DialogLocalization::Group::dissolveConfirm(),
                         DialogLocalization::cancel());
    present(m_dissolve);
}

void SessionPrompts::syncRemove(const SpaceParts &space)
{
    const std::optional<QString> &groupId = space.groupEditing().pendingGroupRemove();
    if (!groupId) {
        if (m_remove && m_remove->isVisible())
            m_remove->withdraw();
        return;
    }
    if (!m_remove)
        m_remove = makeConfirmation(QString::fromLatin1(removeIdentifier), true,
                                    &SessionPromptOperations::confirmPendingGroupRemove,
                                    &SessionPromptOperations::cancelPendingGroupRemove);
    const CanvasSnapshot &snapshot = space.publisher().snapshot();
    // Counted once so that the title and the message state the same number.
    const qint64 members = GroupHierarchy::memberCardIds(*groupId, snapshot.groups, snapshot.cards).size();
    m_remove->setTexts(DialogLocalization::Group::removeTitle(groupName(snapshot.groups, groupId), members),
                       DialogLocalization::Group::removeMessage(members), DialogLocalization::Group::removeConfirm(),
                       DialogLocalization::cancel());
    present(m_remove);
}

void SessionPrompts::syncAppDockOpen(const SpaceParts &space)
{
    const auto &request = space.docks().pendingAppDockOpenRequest();
    if (!request) {
        if (m_appDockOpen && m_appDockOpen->isVisible())
            m_appDockOpen->withdraw();
        return;
    }
    // The only confirmation here made as not destructive: it opens files and removes nothing.
    if (!m_appDockOpen)
        m_appDockOpen = makeConfirmation(QString::fromLatin1(appDockOpenIdentifier), false,
                                         &SessionPromptOperations::confirmPendingAppDockOpen,
                                         &SessionPromptOperations::cancelPendingAppDockOpen);
    // The number of files goes into both the title and the confirm button, so both change when the
    // request does.
    const qint64 count = request->orderedFileRefIds.size();
    m_appDockOpen->setTexts(DialogLocalization::AppDockOpen::title(request->applicationName, count),
                            DialogLocalization::AppDockOpen::message(request->applicationName),
                            DialogLocalization::AppDockOpen::confirm(count), DialogLocalization::cancel());
    present(m_appDockOpen);
}

} // namespace zelvo
