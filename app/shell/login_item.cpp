#include "app/shell/login_item.h"

#include "kit/base/version.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace zelvo {

LoginItem::LoginItem(QString executable, QString autostartFolder)
    : m_executable(std::move(executable))
    , m_folder(autostartFolder.isEmpty()
                   ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")
                   : std::move(autostartFolder))
{
}

QString LoginItem::entryPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kApplicationIdentifier) + QStringLiteral(".desktop"));
}

bool LoginItem::isEnabled() const
{
    return QFile::exists(entryPath());
}

bool LoginItem::setEnabled(bool enabled)
{
    if (!enabled)
        return !QFile::exists(entryPath()) || QFile::remove(entryPath());
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(desktopEntry(m_executable).toUtf8());
    return file.commit();
}

QString LoginItem::quotedExecArgument(const QString &argument)
{
    // Desktop entry Exec rules: inside double quotes, '"', '`', '$' and '\' are escaped with a backslash; the
    // backslash itself is escaped once more by the string rules of the file, and '%' is doubled (field codes).
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else if (c == u'\n' || c == u'\r')
            quoted += u' '; // a line break would end the entry's line
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString LoginItem::desktopEntry(const QString &executable)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + QString::fromUtf8(kApplicationDisplayName)
        + QStringLiteral("\nExec=") + quotedExecArgument(executable) + u' ' + QString::fromLatin1(launchFlag)
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

bool LoginItem::isLoginItemLaunch(const QStringList &arguments)
{
    return arguments.mid(1).contains(QString::fromLatin1(launchFlag));
}

} // namespace zelvo
