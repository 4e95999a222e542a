#include "kit/dock/agent_dock_application_finder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace zelvo {

namespace {

/// The keys of the "[Desktop Entry]" group; none when the file cannot be read or has no such group.
std::optional<QHash<QString, QString>> agentFinderEntryGroup(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A desktop entry is a few kilobytes; anything far larger is not one.
    constexpr qint64 agentFinderEntryLimit = 1 << 20;
    if (file.size() > agentFinderEntryLimit)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inGroup = false;
    bool found = false;
    QHash<QString, QString> keys;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!found)
        return std::nullopt;
    return keys;
}

QString agentFinderAbsoluteOr(const QString &value, const QString &fallback)
{
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

} // namespace

QString AgentDockApplicationFinder::iconName(const QString &) const
{
    return {};
}

XdgAgentDockApplicationFinder::Folders XdgAgentDockApplicationFinder::Folders::fromEnvironment()
{
    Folders folders;
    folders.dataHome = agentFinderAbsoluteOr(qEnvironmentVariable("XDG_DATA_HOME"),
                                             QDir::homePath() + QStringLiteral("/.local/share"));
    // Relative entries are ignored, as the base directory rules say.
    for (const QString &dir : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.dataDirs.append(dir);
    }
    if (folders.dataDirs.isEmpty())
        folders.dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return folders;
}

XdgAgentDockApplicationFinder::XdgAgentDockApplicationFinder(std::optional<Folders> folders)
    : m_folders(std::move(folders))
{
}

bool XdgAgentDockApplicationFinder::isInstalledEntry(const QString &filePath)
{
    const std::optional<QHash<QString, QString>> entry = agentFinderEntryGroup(filePath);
    if (!entry || entry->value(QStringLiteral("Type")) != QLatin1String("Application")
        || entry->value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QString tryExec = entry->value(QStringLiteral("TryExec"));
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo program(tryExec);
        return program.isFile() && program.isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QString XdgAgentDockApplicationFinder::iconName(const QString &path) const
{
    const std::optional<QHash<QString, QString>> entry = agentFinderEntryGroup(path);
    return entry ? entry->value(QStringLiteral("Icon")) : QString();
}

std::optional<QString> XdgAgentDockApplicationFinder::installedApplication(AgentDockClient client,
                                                                           const QString &lastKnownPath) const
{
    const Folders folders = m_folders ? *m_folders : Folders::fromEnvironment();
    QStringList roots{folders.dataHome};
    roots.append(folders.dataDirs);
    const QStringList names = agentDockClientDesktopEntries(client);
    for (const QString &name : names) {
        for (const QString &root : std::as_const(roots)) {
            const QString path = QDir(root).filePath(QStringLiteral("applications/") + name);
            if (!QFileInfo::exists(path))
                continue;
            // This folder owns the name: when its entry is hidden or broken the name is not installed.
            if (isInstalledEntry(path))
                return QFileInfo(path).absoluteFilePath();
            break;
        }
    }
    // Where it was found before (a folder below "applications" the search does not look into), as long as that is
    // still one of the client's installed entries. An entry anywhere else is a file like any other: running its
    // `Exec` because someone dropped it on the dock would run whatever it says.
    if (lastKnownPath.isEmpty() || !QDir::isAbsolutePath(lastKnownPath)
        || !names.contains(QFileInfo(lastKnownPath).fileName()) || !isInstalledEntry(lastKnownPath))
        return std::nullopt;
    const QString path = QDir::cleanPath(lastKnownPath);
    for (const QString &root : std::as_const(roots)) {
        const QString applications = QDir::cleanPath(QDir(root).filePath(QStringLiteral("applications"))) + u'/';
        if (path.startsWith(applications))
            return path;
    }
    return std::nullopt;
}

} // namespace zelvo
