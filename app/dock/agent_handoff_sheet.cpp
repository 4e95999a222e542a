/*
 * Turns the hand-off's published draft and error into window-modal dialogs, and turns closing a
 * dialog back into a call on the hand-off. Changes to either field lead to `sync`, which compares
 * the hand-off with the dialogs now up and opens or removes what differs. The dialogs delete
 * themselves on close, so they are held through guarded pointers. Presenting asserts that it runs
 * on the hand-off's thread.
 */
#include "app/dock/agent_handoff_sheet.h"

#include "app/dock/agent_context_copy.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/session_coordinator.h"

#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace zelvo {

AgentContextSheetEnvironment AgentHandoffSheet::environmentFor(const SessionCoordinator &coordinator,
                                                               AgentContextSheetEnvironment base)
{
    // A system side already set by the caller wins; the space's own only fills the gap.
    if (!base.system)
        base.system = coordinator.context().services().appDockSystem;
    return base;
}

AgentContextSheet *AgentHandoffSheet::present(QWidget *window, AgentHandoff &handoff,
                                              AgentContextSheetEnvironment environment)
{
    Q_ASSERT(QThread::currentThread() == handoff.thread());
    if (!handoff.pendingAgentContextDraft())
        return nullptr;
    // The sheet belongs to the window and may outlive the hand-off, so its dismiss callback holds
    // a guarded pointer and does nothing once the hand-off is gone.
    auto *sheet = new AgentContextSheet(
        *handoff.pendingAgentContextDraft(),
        [handoff = QPointer<AgentHandoff>(&handoff)] {
            if (handoff)
                handoff->cancelAgentContext();
        },
        std::move(environment), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QMessageBox *AgentHandoffSheet::presentError(QWidget *window, AgentHandoff &handoff)
{
    Q_ASSERT(QThread::currentThread() == handoff.thread());
    if (!handoff.agentContextError())
        return nullptr;
    auto *alert = new QMessageBox(window);
    alert->setObjectName(QStringLiteral("agentContextErrorAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(AgentContextCopy::text(AgentContextCopy::Key::errorAlertTitle));
    alert->setText(AgentContextCopy::text(AgentContextCopy::Key::errorAlertTitle));
    alert->setInformativeText(AgentContextCopy::error(handoff.agentContextError()->error));
    alert->addButton(AgentContextCopy::text(AgentContextCopy::Key::cancel), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // `finished` covers the button, Escape and the window's close control alike, so the error is
    // dismissed whichever way the alert ends.
    QObject::connect(alert, &QDialog::finished, &handoff, [handoff = QPointer<AgentHandoff>(&handoff)] {
        if (handoff)
            handoff->dismissAgentContextError();
    });
    alert->open();
    return alert;
}

AgentHandoffSheet *AgentHandoffSheet::follow(QWidget *window, SessionCoordinator &coordinator,
                                             AgentContextSheetEnvironment environment)
{
    Q_ASSERT(window);
    auto *follower = new AgentHandoffSheet(window, coordinator.agentHandoff(),
                                           environmentFor(coordinator, std::move(environment)));
    // The window owns the follower; this connection ends it earlier when the coordinator goes
    // first.
    QObject::connect(&coordinator, &QObject::destroyed, follower, &QObject::deleteLater);
    return follower;
}

AgentHandoffSheet::AgentHandoffSheet(QWidget *window, AgentHandoff &handoff, AgentContextSheetEnvironment environment)
    : QObject(window)
    , m_window(window)
    , m_handoff(&handoff)
    , m_environment(std::move(environment))
{
    connect(&handoff, &AgentHandoff::fieldChanged, this, [this](AgentHandoff::Field field) {
        if (field == AgentHandoff::Field::pendingAgentContextDraft || field == AgentHandoff::Field::agentContextError)
            sync();
    });
    // Catches a draft or error published before the connection existed, for which no signal will
    // come.
    sync();
}

void AgentHandoffSheet::sync()
{
    if (!m_handoff || !m_window)
        return;
    const bool drafted = m_handoff->pendingAgentContextDraft().has_value();
    if (drafted && !m_sheet) {
        // The environment is copied, not moved, since one follower may present many sheets in
        // turn.
        m_sheet = present(m_window, *m_handoff, m_environment);
    } else if (!drafted && m_sheet) {
        // The draft was dropped elsewhere: the sheet goes with it, also while it works (what it started lands
        // nowhere).
        AgentContextSheet *sheet = m_sheet;
        // Cleared first, so that a `sync` re-entered from here finds no sheet to remove. `hide` is
        // used because a close request is refused while the sheet is busy.
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    // A closed alert lingers until its deferred deletion, so visibility, not the pointer, tells
    // whether it is still up. Forgetting it here lets the next error get its own alert.
    if (m_alert && !m_alert->isVisible())
        m_alert = nullptr;
    if (m_handoff->agentContextError() && !m_alert)
        m_alert = presentError(m_window, *m_handoff);
}

} // namespace zelvo
