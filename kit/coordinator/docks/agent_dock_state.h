#pragma once

#include "kit/coordinator/core/app_dock_presentation.h"
#include "kit/coordinator/docks/agent_dock_client.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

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

    /// Registers a space's coordinator; entries vanish when the coordinator is released. Only its lifetime is kept,
    /// so the dock state needs nothing of the coordinator's own type.
    void observe(QObject *coordinator);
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

    Preferences &m_preferences;
    std::shared_ptr<const AgentDockApplicationFinder> m_finder;
    QHash<AgentDockClient, AppDockResolvedApplication> m_applications;
    QSet<AgentDockClient> m_pinned;
    QList<QPointer<QObject>> m_coordinators;
    quint64 m_refreshGeneration = 0;
    quint64 m_appliedGeneration = 0;
};

} // namespace zelvo
