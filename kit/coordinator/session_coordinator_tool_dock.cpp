// The coordinator's side of the tool dock and the agent hand-off: what their controllers reach of the space, and
// when the dock is computed again.

#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/command_bar/produced.h"
#include "kit/coordinator/command/command_controller.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/dock/agent_dock_state.h"

namespace zelvo {

namespace {

/// The dock's window onto the space: the canvas drag of the view requests, the ingest placement it waits for and the
/// command path its opens run through.
class ToolDockSpaceHost final : public AppDockController::Host
{
public:
    ToolDockSpaceHost(SessionCoordinator &coordinator, const ViewRequests &requests)
        : m_coordinator(coordinator), m_requests(requests)
    {
    }

    bool isDraggingOut() const override { return m_requests.isDraggingOut(); }
    const std::optional<AppDockDragSession> &appDockDragSession() const override
    {
        return m_requests.appDockDragSession();
    }
    bool externalAppDragTargeting() const override { return m_requests.externalAppDragTargeting(); }
    bool deferUntilIngestPlacement(std::function<void()> action) override
    {
        return m_coordinator.deferUntilIngestPlacement(
            [action = std::move(action)](SessionCoordinator &) { action(); });
    }
    std::optional<QString> applyCommand(const Produced &produced) override
    {
        return commandController(m_coordinator).applyCommand(produced);
    }

private:
    SessionCoordinator &m_coordinator;
    const ViewRequests &m_requests;
};

/// The hand-off's window onto the space: the canvas drag and the selection.
class ToolDockHandoffHost final : public AgentHandoff::Host
{
public:
    ToolDockHandoffHost(const ViewRequests &requests, const Selection &selection)
        : m_requests(requests), m_selection(selection)
    {
    }

    bool isDraggingOut() const override { return m_requests.isDraggingOut(); }
    bool hasAppDockDragSession() const override { return m_requests.appDockDragSession().has_value(); }
    const QSet<QString> &selectedCardIds() const override { return m_selection.selectedCardIds(); }
    const std::optional<QString> &selectedGroupId() const override { return m_selection.selectedGroupId(); }
    const QSet<QString> &spatialSelectionGroupIds() const override { return m_selection.spatialSelectionGroupIds(); }

private:
    const ViewRequests &m_requests;
    const Selection &m_selection;
};

} // namespace

struct SessionCoordinator::ToolDock
{
    ToolDockSpaceHost dockHost;
    ToolDockHandoffHost handoffHost;
    AppDockController dock;
    AgentHandoff handoff;

    explicit ToolDock(SessionCoordinator &c)
        : dockHost(c, *c.m_viewRequests), handoffHost(*c.m_viewRequests, *c.m_selection),
          dock(*c.m_context, *c.m_editGate, *c.m_publisher, *c.m_docks, dockHost),
          handoff(*c.m_context, *c.m_publisher, dock, handoffHost)
    {
        dock.setHandoff(handoff);
    }
};

void SessionCoordinator::ToolDockDeleter::operator()(ToolDock *toolDock) const { delete toolDock; }

void SessionCoordinator::makeToolDock()
{
    m_toolDock.reset(new ToolDock(*this));
    connect(&m_toolDock->dock, &AppDockController::fieldChanged, this, [this] { requestChanged(); });
    connect(&m_toolDock->handoff, &AgentHandoff::fieldChanged, this, [this] { requestChanged(); });
    // What a canvas drag carried to the dock is forgotten once it is no longer out of the canvas.
    connect(m_viewRequests.get(), &ViewRequests::fieldChanged, this, [this](ViewRequests::Field field) {
        if (field == ViewRequests::Field::isDraggingOut && !m_viewRequests->isDraggingOut())
            m_toolDock->handoff.clearDragState();
    });
}

void SessionCoordinator::startToolDock()
{
    // Registered with the agent applications' state, which refreshes every dock with force when they change.
    if (m_services.agentDockState)
        m_services.agentDockState->observe(this, [weak = QPointer<SessionCoordinator>(this)](bool force) {
            if (weak && weak->m_toolDock)
                weak->m_toolDock->dock.refreshAppDockPresentation(force);
        });
    m_toolDock->dock.refreshAppDockPresentation(false);
    m_toolDock->dock.loadStoredAppDockPins();
}

AppDockController &SessionCoordinator::appDock() { return m_toolDock->dock; }

const AppDockController &SessionCoordinator::appDock() const { return m_toolDock->dock; }

AgentHandoff &SessionCoordinator::agentHandoff() { return m_toolDock->handoff; }

const AgentHandoff &SessionCoordinator::agentHandoff() const { return m_toolDock->handoff; }

QString SessionCoordinator::appDockResolutionKey(const FileRefRecord &ref)
{
    return AppDockController::resolutionKey(ref);
}

} // namespace zelvo
