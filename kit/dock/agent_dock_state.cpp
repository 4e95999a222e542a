/*
 * Keeps which agent clients are installed and which are pinned, and tells the docks when either
 * changes. A refresh copies the stored paths, looks for the applications on a one-thread pool, and
 * hands the answer back to the state's own thread, where it replaces the installed set. Each
 * refresh takes a new generation number, and an answer is applied only while its number is still
 * the latest. Pins are kept apart from installation, so a pinned client whose application
 * disappears stays pinned. Dropped applications are pinned in two steps: remembered first, then
 * pinned by the refresh that finds them.
 */
#include "kit/dock/agent_dock_state.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/dock/agent_dock_application_finder.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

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
    if (!m_finder)
        m_finder = std::make_shared<XdgAgentDockApplicationFinder>();
    for (const AgentDockClient client : allAgentDockClients()) {
        // Taken straight from the store without asking whether the client is installed, which is
        // not known until the first refresh has answered.
        if (m_preferences.boolValue(pinnedKey(client), false))
            m_pinned.insert(client);
    }
    // The answer arrives through the event loop, so whoever creates the state can still connect to
    // its signals after this constructor and miss nothing.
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

// Walks the fixed client list instead of the pinned set, because a QSet has no dependable order
// and the dock's items would otherwise change places.
QList<AppDockResolvedApplication> AgentDockState::installedPins() const
{
    QList<AppDockResolvedApplication> pins;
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
    // Numbers this look-up and thereby outdates those still running: if refresh 4 is started while
    // 3 is searching, the answer of 3 is dropped when it arrives.
    const quint64 generation = ++m_refreshGeneration;
    // The stored paths are read here, on the state's thread, so the worker does not touch the
    // preferences. A path must therefore be stored before refresh() is called to count for that
    // look-up.
    QHash<AgentDockClient, QString> lastKnown;
    for (const AgentDockClient client : allAgentDockClients())
        lastKnown.insert(client, m_preferences.stringValue(pathKey(client)));

    // The job holds its own share of the finder and a copy of the paths and does not use the state
    // itself, so it may outlive it.
    QFuture<Found> finding = runPooled(agentDockDetectionPool(), [finder = m_finder, lastKnown] {
        Found found;
        for (const AgentDockClient client : allAgentDockClients()) {
            // Caught per client, so a failure with one does not lose what was found of the others.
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
    // Applied from a later turn of the event loop, also when the look-up was quick: never inside this call. The
    // watcher is the state's own child, so nothing is applied once the state is gone.
    auto *watcher = new QFutureWatcher<Found>(this);
    // The answer is written back to the defaults: dropped if their store is gone by then (its notifier goes with it).
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, store = QPointer<PreferencesNotifier>(m_preferences.notifier())] {
        watcher->deleteLater();
        // A newer refresh started meanwhile answers for the disk as it is now.
        if (generation != m_refreshGeneration || !store)
            return;
        // Set before the answer is applied, so that listeners called from applyRefresh() already
        // see isRefreshing() as false.
        m_appliedGeneration = generation;
        applyRefresh(watcher->result());
        Q_EMIT refreshFinished();
    });
    watcher->setFuture(finding);
}

bool AgentDockState::isRefreshing() const
{
    // The two numbers differ from the start of a refresh until the newest one is applied; an
    // overtaken answer does not make them equal.
    return m_appliedGeneration != m_refreshGeneration;
}

void AgentDockState::applyRefresh(const Found &found)
{
    // Built afresh, so a client missing from the answer drops out of the installed ones. Its pin
    // and its stored path stay, and the next look-up starts from that path again.
    QHash<AgentDockClient, AppDockResolvedApplication> applications;
    for (const AgentDockClient client : allAgentDockClients()) {
        const auto application = found.constFind(client);
        if (application == found.constEnd())
            continue;
        const QString &path = application->first;
        applications.insert(client, AppDockResolvedApplication{agentDockClientBundleIdentifier(client),
                                                               agentDockClientName(client), QUrl::fromLocalFile(path),
                                                               application->second});
        // Written only when the path differs, which spares the store a write on each refresh that
        // finds the application where it was.
        if (m_preferences.stringValue(pathKey(client)) != path)
            m_preferences.setValue(pathKey(client), path);
    }
    // Emptied before anyone is notified: a pin() made by a listener then waits for its own refresh
    // instead of being mixed into this one.
    const QSet<AgentDockClient> toPin = std::exchange(m_pinAfterRefresh, {});
    if (applications != m_applications) {
        m_applications = std::move(applications);
        notifyCoordinators();
    }
    // Has to follow the replacement of m_applications, since setPinned() ignores a client that is
    // not installed. A client this look-up did not find loses its request here and stays as it
    // was.
    for (const AgentDockClient client : allAgentDockClients()) {
        if (toPin.contains(client))
            setPinned(true, client);
    }
}

// Both forms of identifier are accepted: "com.openai.codex" and "codex.desktop" each give Codex.
// The comparison is exact, including case.
std::optional<AgentDockClient> AgentDockState::clientOf(const QString &bundleIdentifier)
{
    for (const AgentDockClient client : allAgentDockClients()) {
        if (agentDockClientBundleIdentifier(client) == bundleIdentifier
            || agentDockClientDesktopEntries(client).contains(bundleIdentifier))
            return client;
    }
    return std::nullopt;
}

void AgentDockState::pin(const AppDockResolvedApplication &application)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const std::optional<AgentDockClient> client = clientOf(application.bundleIdentifier);
    if (!client)
        return;
    // The next look-up starts where the user's application was.
    m_preferences.setValue(pathKey(*client), application.path());
    // The request outlives an overtaken refresh. If Claude and then Codex are dropped in quick
    // succession, the first answer may be discarded, and the second one pins both.
    m_pinAfterRefresh.insert(*client);
    refresh();
}

void AgentDockState::inheritLegacyPins(const QList<AppDockPinnedApplication> &legacyPins)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (const AgentDockClient client : allAgentDockClients()) {
        // A stored value, true or false, means this client's pins were taken over before.
        if (m_preferences.contains(pinnedKey(client)))
            continue;
        // Takes the first pin in list order that belongs to this client. A pin of some other
        // application yields no client and so compares unequal.
        const auto legacy = std::find_if(legacyPins.begin(), legacyPins.end(), [client](const AppDockPinnedApplication &pin) {
            return clientOf(pin.bundleIdentifier) == client;
        });
        if (legacy == legacyPins.end()) {
            // Storing false marks the client as taken over, so a later call skips it even if the
            // legacy pins then contain it.
            m_preferences.setValue(pinnedKey(client), false);
            continue;
        }
        // Pinned directly and not through setPinned(), which would refuse a client that no look-up
        // has found yet.
        m_preferences.setValue(pinnedKey(client), true);
        m_pinned.insert(client);
        m_preferences.setValue(pathKey(client), legacy->lastKnownPath);
    }
    // Comes after the loop because refresh() reads the stored paths at once, and the legacy paths
    // have to be among them.
    refresh();
    notifyCoordinators();
}

void AgentDockState::setPinned(bool pinned, AgentDockClient client)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (pinned) {
        // Unpinning has no such condition, so a pin can be removed while its application is not
        // installed.
        if (!m_applications.contains(client))
            return;
        m_preferences.setValue(pinnedKey(client), true);
        m_pinned.insert(client);
    } else {
        m_preferences.setValue(pinnedKey(client), false);
        m_pinned.remove(client);
    }
    // Announced even when the client already had this value; callers that redraw on it must
    // tolerate a repeat.
    notifyCoordinators();
}

void AgentDockState::notifyCoordinators()
{
    m_coordinators.removeIf([](const Observer &entry) { return entry.coordinator.isNull(); });
    Q_EMIT changed();
    // A refresher may register another coordinator: walk a copy.
    const QList<Observer> observers = m_coordinators;
    for (const Observer &entry : observers) {
        // Checked again for each entry, because an earlier callback may have destroyed a later
        // coordinator. The callback is optional, and calling an empty std::function would throw.
        if (entry.coordinator && entry.refreshDock)
            entry.refreshDock(true);
    }
}

void AgentDockState::observe(QObject *coordinator, std::function<void(bool force)> refreshDock)
{
    Q_ASSERT(coordinator);
    // Dead entries are cleared here too, so the list does not pile up released coordinators
    // between notifications.
    m_coordinators.removeIf([](const Observer &entry) { return entry.coordinator.isNull(); });
    m_coordinators.append({coordinator, std::move(refreshDock)});
}

QList<QObject *> AgentDockState::coordinators() const
{
    QList<QObject *> live;
    for (const Observer &entry : m_coordinators) {
        if (entry.coordinator)
            live.append(entry.coordinator.data());
    }
    return live;
}

} // namespace zelvo
