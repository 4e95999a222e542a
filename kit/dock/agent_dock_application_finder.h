#pragma once

#include "kit/dock/agent_dock_client.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Finds the installed application of an agent client. Reads the disk: called on a worker, never on the GUI thread.
class AgentDockApplicationFinder
{
public:
    virtual ~AgentDockApplicationFinder() = default;
    /// The path of the client's installed application, looked for where the desktop keeps applications and then at
    /// `lastKnownPath` (where it was found before); none when it is not installed.
    virtual std::optional<QString> installedApplication(AgentDockClient client, const QString &lastKnownPath) const = 0;
    /// The icon of the application found at `path` (a theme name or an absolute image path); empty when none.
    virtual QString iconName(const QString &path) const;
};

/// Finds applications by their desktop entries: the client's entry names in the "applications" folders of
/// `XDG_DATA_HOME` and then `XDG_DATA_DIRS`. The first folder holding an entry of that name owns it, so a hidden
/// entry of the user's hides the system's. An entry counts when it is an application that is not hidden and whose
/// `TryExec` program (if it names one) exists.
class XdgAgentDockApplicationFinder final : public AgentDockApplicationFinder
{
public:
    struct Folders
    {
        QString dataHome;
        QStringList dataDirs;
        /// The folders of the environment now (the XDG defaults for unset variables).
        static Folders fromEnvironment();
    };

    /// Without folders, the environment is read at every lookup.
    explicit XdgAgentDockApplicationFinder(std::optional<Folders> folders = std::nullopt);

    std::optional<QString> installedApplication(AgentDockClient client, const QString &lastKnownPath) const override;
    QString iconName(const QString &path) const override;

    /// Whether the file is a desktop entry of an application that is installed and shown.
    static bool isInstalledEntry(const QString &filePath);

private:
    std::optional<Folders> m_folders;
};

} // namespace zelvo
