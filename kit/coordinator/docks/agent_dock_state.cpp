/*
 * Keeps which agent applications are installed and which are pinned, and announces changes to
 * either. A refresh reads the stored paths on the GUI thread, looks for the applications on a pool
 * of one thread, and returns through a coroutine that applies the answer only if no newer refresh
 * has started. Pins are loaded from the preferences at construction; later changes go to the
 * preferences and to memory together.
 */
#include "kit/coordinator/docks/agent_dock_state.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/coordinator/docks/agent_dock_application_finder.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcAgentDock, "zelvo.agentdock")

QThreadPool &agentDockDetectionPool()
{
    // One thread: refreshes are rare and small, and run in the order they were asked for.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("agent-dock-detection"), QThread::LowPriority, 1);
    return pool;
}

} // namespace

AgentDockState::AgentDockState(Preferences &preferences, std::shared_ptr<const AgentDockApplicationFinder> finder,
                               QObject *parent)
    : QObject(parent), m_preferences(preferences), m_finder(std::move(finder))
{
    // Must be settled before refresh() below, which hands the finder to the worker.
    if (!m_finder)
        m_finder = std::make_shared<XdgAgentDockApplicationFinder>();
    for (const AgentDockClient client : allAgentDockClients()) {
        if (m_preferences.boolValue(pinnedKey(client), false))
            m_pinned.insert(client);
    }
    refresh();
}

AgentDockState::~AgentDockState() = default;

QString AgentDockState::pinnedKey(AgentDockClient client)
{
    return QLatin1String(pinnedKeyPrefix) + agentDockClientId(client);
}

QString AgentDockState::pathKey(AgentDockClient client)
{
    return QLatin1String(pathKeyPrefix) + agentDockClientId(client);
}

const QHash<AgentDockClient, AppDockResolvedApplication> &AgentDockState::applications() const
{
    return m_applications;
}

const QSet<AgentDockClient> &AgentDockState::pinned() const
{
    return m_pinned;
}

bool AgentDockState::isInstalled(AgentDockClient client) const
{
    return m_applications.contains(client);
}

bool AgentDockState::isPinned(AgentDockClient client) const
{
    return m_pinned.contains(client);
}

QList<AppDockResolvedApplication> AgentDockState::installedPins() const
{
    QList<AppDockResolvedApplication> pins;
    // Walks the fixed client list rather than the pinned set, because a QSet has no dependable
    // order.
    for (const AgentDockClient client : allAgentDockClients()) {
        const auto found = m_applications.constFind(client);
        if (m_pinned.contains(client) && found != m_applications.constEnd())
            pins.append(*found);
    }
    return pins;
}

void AgentDockState::refresh()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Each call takes a new number, and only the answer carrying the latest one is applied. If
    // calls 1 and 2 overlap, answer 1 is dropped and refreshFinished is emitted once, for 2.
    const quint64 generation = ++m_refreshGeneration;
    // The paths are copied here so that the worker never touches the preferences.
    QHash<AgentDockClient, QString> lastKnown;
    for (const AgentDockClient client : allAgentDockClients())
        lastKnown.insert(client, m_preferences.stringValue(pathKey(client)));

    // The lambda holds its own share of the finder and a copy of the paths, not this object, so
    // the state may be destroyed while the look-up is still running.
    QFuture<Found> finding = QtConcurrent::run(&agentDockDetectionPool(), [finder = m_finder, lastKnown] {
        Found found;
        for (const AgentDockClient client : allAgentDockClients()) {
            // Caught for each client separately, so one failing look-up does not lose the answers
            // for the others.
            try {
                if (const std::optional<QString> path = finder->installedApplication(client, lastKnown.value(client)))
                    found.insert(client, {*path, finder->iconName(*path)});
            } catch (...) {
                // A client that cannot be looked for counts as not installed.
                logCaughtException(lcAgentDock(), "AgentDockState",
                                   QStringLiteral("looking for %1").arg(agentDockClientId(client)));
            }
        }
        return found;
    });
    // Applied from a later turn of the event loop, also when the look-up was quick: never inside this call.
    QCoro::Task<void> applying = [](QPointer<AgentDockState> state, QFuture<Found> finding,
                                    quint64 generation) -> QCoro::Task<void> {
        // The state, the future and the number arrive as parameters because a coroutine's frame
        // keeps its parameters, while captures would vanish with the temporary lambda.
        QCoro::Task<Found> settled = settledOnLaterTurn(std::move(finding));
        // The state may be destroyed during this wait, which is why it is held by a QPointer and
        // tested afterwards.
        const Found found = co_await settled;
        // A newer refresh started meanwhile answers for the disk as it is now.
        if (!state || generation != state->m_refreshGeneration)
            co_return;
        // Set before applyRefresh(), whose changed signal can reach listeners that ask
        // isRefreshing().
        state->m_appliedGeneration = generation;
        state->applyRefresh(found);
        Q_EMIT state->refreshFinished();
    }(QPointer<AgentDockState>(this), std::move(finding), generation);
    QCoro::connect(std::move(applying), this, [] {});
}

bool AgentDockState::isRefreshing() const
{
    return m_appliedGeneration != m_refreshGeneration;
}

void AgentDockState::applyRefresh(const Found &found)
{
    // Built anew from the answer, so a client that was not found drops out. Its stored path stays
    // in the preferences and is offered to the finder again at the next refresh.
    QHash<AgentDockClient, AppDockResolvedApplication> applications;
    for (const AgentDockClient client : allAgentDockClients()) {
        const auto application = found.constFind(client);
        if (application == found.constEnd())
            continue;
        const QString &path = application->first;
        applications.insert(client, AppDockResolvedApplication{agentDockClientBundleIdentifier(client),
                                                               agentDockClientName(client), path, application->second});
        if (m_preferences.stringValue(pathKey(client)) != path)
            m_preferences.setValue(pathKey(client), path);
    }
    // An unchanged answer announces nothing and so spares the docks a redraw; refreshFinished
    // still follows.
    if (applications == m_applications)
        return;
    m_applications = std::move(applications);
    notifyCoordinators();
}

void AgentDockState::setPinned(bool pinned, AgentDockClient client)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (pinned) {
        // Until the first refresh is applied no client counts as installed, so pinning is refused
        // then too. Unpinning has no such condition, so the pin of an application since removed
        // can still be cleared.
        if (!m_applications.contains(client))
            return;
        m_preferences.setValue(pinnedKey(client), true);
        m_pinned.insert(client);
    } else {
        m_preferences.setValue(pinnedKey(client), false);
        m_pinned.remove(client);
    }
    notifyCoordinators();
}

void AgentDockState::notifyCoordinators()
{
    // The docks read `installedPins()` when they redraw; dropping the released coordinators keeps the list short.
    m_coordinators.removeIf([](const QPointer<QObject> &entry) { return entry.isNull(); });
    Q_EMIT changed();
}

void AgentDockState::observe(QObject *coordinator)
{
    // Released entries are dropped first, and registering the same coordinator twice keeps one
    // entry.
    m_coordinators.removeIf([](const QPointer<QObject> &entry) { return entry.isNull(); });
    for (const auto &entry : m_coordinators) {
        if (entry.data() == coordinator)
            return;
    }
    m_coordinators.append(coordinator);
}

QList<QObject *> AgentDockState::coordinators() const
{
    // The returned pointers are plain and do not follow a coordinator's lifetime, so they should
    // be used at once and not stored.
    QList<QObject *> live;
    for (const auto &entry : m_coordinators) {
        if (entry)
            live.append(entry.data());
    }
    return live;
}

} // namespace zelvo
