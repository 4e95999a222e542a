#pragma once

#include "kit/database/app_dock_pinned_application.h"
#include "kit/dock/agent_dock_client.h"
#include "kit/dock/app_dock_items.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace zelvo {

class AgentDockApplicationFinder;
class Preferences;

/// The agent applications of the tool dock, shared by every open space's dock and the settings: which clients are
/// installed (`applications`) and which the user pinned (`pinned`). The application model owns the one instance; it
/// lives on the GUI thread and keeps the coordinators it serves weakly.
///
/// Pins are stored under "agentDock.pinned.<id>" (absent reads as false); the path where a client's application was
/// last found under "agentDock.path.<id>". Detection reads the disk, so `refresh()` runs it on a worker and applies
/// the answer back on the GUI thread.
class AgentDockState final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *pinnedKeyPrefix = "agentDock.pinned.";
    static constexpr const char *pathKeyPrefix = "agentDock.path.";

    /// Reads the pins, then starts a `refresh()`. Without a finder, the desktop's entries are searched.
    explicit AgentDockState(Preferences &preferences, std::shared_ptr<const AgentDockApplicationFinder> finder = {},
                            QObject *parent = nullptr);
    ~AgentDockState() override;

    /// The installed clients, each with its application as it was found.
    const QHash<AgentDockClient, AppDockResolvedApplication> &applications() const;
    /// The pinned clients, installed or not.
    const QSet<AgentDockClient> &pinned() const;
    bool isInstalled(AgentDockClient client) const;
    bool isPinned(AgentDockClient client) const;
    /// The pinned clients that are installed, in the order of `allAgentDockClients()`.
    QList<AppDockResolvedApplication> installedPins() const;

    /// Looks for every client's application again (off the GUI thread). When the answer differs, `applications` is
    /// replaced and `changed` announced; the path of every application found is written back. `refreshFinished`
    /// follows every refresh that was not overtaken by a newer one.
    void refresh();
    /// A refresh has been started and not applied yet.
    bool isRefreshing() const;

    /// Pins or unpins a client for every space's dock. Pinning a client that is not installed does nothing;
    /// unpinning stores false (not an absent value).
    void setPinned(bool pinned, AgentDockClient client);

    /// Pins the client whose application this is (one dropped on a dock), looked for first where it was dropped
    /// from: its path is stored, the clients are looked for again, and the client is pinned once that look-up found
    /// it. Any other application changes nothing.
    void pin(const AppDockResolvedApplication &application);

    /// Takes the agent applications pinned to single spaces, before pins were shared by every space, as shared
    /// pins: once per client, the first time a client has no stored pin value. A client pinned in some space is
    /// pinned, from the path stored with that space's first pin of it; every other client is stored as unpinned.
    /// Then looks for the clients again, and tells every dock.
    void inheritLegacyPins(const QList<AppDockPinnedApplication> &legacyPins);

    /// The client an application of the dock is, by the client's identifier or the names of its desktop entries.
    static std::optional<AgentDockClient> clientOf(const QString &bundleIdentifier);

    /// Registers a space's coordinator; entries vanish when the coordinator is released. Only its lifetime is kept,
    /// so the dock state needs nothing of the coordinator's own type. Whenever the installed or pinned clients
    /// change, `refreshDock` runs with `force` true for every live coordinator, in the order they were registered
    /// (a coordinator registered twice is told twice).
    void observe(QObject *coordinator, std::function<void(bool force)> refreshDock = {});
    QList<QObject *> coordinators() const;

    static QString pinnedKey(AgentDockClient client);
    static QString pathKey(AgentDockClient client);

Q_SIGNALS:
    /// `applications` or `pinned` changed: the docks and the settings redraw.
    void changed();
    void refreshFinished();

private:
    /// What detection found of a client: the path of its application and its icon.
    using Found = QHash<AgentDockClient, std::pair<QString, QString>>;
    void applyRefresh(const Found &found);
    void notifyCoordinators();

    struct Observer
    {
        QPointer<QObject> coordinator;
        std::function<void(bool force)> refreshDock;
    };

    Preferences &m_preferences;
    std::shared_ptr<const AgentDockApplicationFinder> m_finder;
    QHash<AgentDockClient, AppDockResolvedApplication> m_applications;
    QSet<AgentDockClient> m_pinned;
    QList<Observer> m_coordinators;
    /// Clients to pin once the refresh running now has answered.
    QSet<AgentDockClient> m_pinAfterRefresh;
    quint64 m_refreshGeneration = 0;
    quint64 m_appliedGeneration = 0;
};

} // namespace zelvo
