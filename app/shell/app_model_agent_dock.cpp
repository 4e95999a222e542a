#include "app/shell/app_model.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/database/database_queue.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/store/session_store.h"

#include <QPointer>

#include <cstdio>
#include <exception>

namespace zelvo {

namespace {

/// Every space's pins, spaces in list order and pins in stored order; none when the spaces cannot be listed.
std::optional<QList<AppDockPinnedApplication>> agentDockLegacyPins(const std::shared_ptr<DatabaseQueue> &db)
{
    try {
        QList<AppDockPinnedApplication> pins;
        for (const SessionRecord &space : SessionStore(db).listSessions())
            pins.append(space.pinnedApplications);
        return pins;
    } catch (const std::exception &error) {
        std::fprintf(stdout, "[AgentDock] legacy pin lookup failed: %s\n", error.what());
        std::fflush(stdout);
    } catch (...) {
        std::fprintf(stdout, "[AgentDock] legacy pin lookup failed: unknown error\n");
        std::fflush(stdout);
    }
    return std::nullopt;
}

} // namespace

AgentDockState &AppModel::agentDockState()
{
    return *sharedAgentDockState();
}

std::shared_ptr<AgentDockState> AppModel::sharedAgentDockState()
{
    assertGuiThread();
    if (!m_agentDockState)
        m_agentDockState = std::make_shared<AgentDockState>(m_defaults);
    return m_agentDockState;
}

void AppModel::inheritLegacyAgentDockPins()
{
    assertGuiThread();
    if (!m_db)
        return;
    // The spaces are listed off the GUI thread; a failed listing skips the migration for this run.
    // The answer is dropped when the store of the defaults is gone by then (its notifier goes with it).
    AgentDockState &state = agentDockState();
    runOffGuiThread(
        m_defaults.notifier(), NamedPools::userInitiated(), [db = m_db] { return agentDockLegacyPins(db); },
        [state = QPointer<AgentDockState>(&state)](const std::optional<QList<AppDockPinnedApplication>> &pins) {
            if (state && pins)
                state->inheritLegacyPins(*pins);
        });
}

} // namespace zelvo
