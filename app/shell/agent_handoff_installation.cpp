/*
 * Keeps one hand-off follower attached to the session coordinator that is open in the application
 * model. A child object of the window listens to the model's change signal and replaces the
 * follower when the open coordinator is another one. Model, window, coordinator and follower are
 * held weakly, so each of them may go first.
 */
#include "app/shell/agent_handoff_installation.h"

#include "app/dock/agent_handoff_sheet.h"
#include "app/shell/app_model.h"
#include "kit/coordinator/session_coordinator.h"

#include <QPointer>
#include <QWidget>

namespace zelvo {

namespace {

/// Keeps one follower of the open space's hand-off, replaced when another space opens.
class AgentHandoffInstallation final : public QObject
{
public:
    AgentHandoffInstallation(QWidget &window, std::weak_ptr<AppModel> model, std::function<void()> openSettings)
        : QObject(&window), m_window(&window), m_model(std::move(model)), m_openSettings(std::move(openSettings))
    {
        if (const std::shared_ptr<AppModel> live = m_model.lock())
            connect(live.get(), &AppModel::changed, this, &AgentHandoffInstallation::followOpenSpace);
        // The signal reports later changes only, so a space that is already open is picked up
        // here.
        followOpenSpace();
    }

private:
    void followOpenSpace()
    {
        const std::shared_ptr<AppModel> live = m_model.lock();
        SessionCoordinator *open = live ? live->coordinator().get() : nullptr;
        // The same space gets a new follower if the old one is gone; with no space open there is
        // nothing to create.
        if (open == m_followed && (m_follower || !open))
            return;
        if (m_follower)
            m_follower->deleteLater();
        m_followed = open;
        if (!open || !m_window)
            return;
        AgentContextSheetEnvironment environment;
        environment.defaults = &live->defaults();
        environment.openSettings = m_openSettings;
        m_follower = AgentHandoffSheet::follow(m_window, *open, std::move(environment));
    }

    QPointer<QWidget> m_window;
    std::weak_ptr<AppModel> m_model;
    std::function<void()> m_openSettings;
    QPointer<SessionCoordinator> m_followed;
    QPointer<AgentHandoffSheet> m_follower;
};

} // namespace

void installAgentHandoff(QWidget &window, std::weak_ptr<AppModel> model, std::function<void()> openSettings)
{
    // The window is the QObject parent and deletes the object.
    new AgentHandoffInstallation(window, std::move(model), std::move(openSettings));
}

} // namespace zelvo
