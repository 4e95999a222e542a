#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// The launch-at-login item as an XDG autostart entry ("<config>/autostart/<application id>.desktop"). Its Exec=
/// line adds `launchFlag`, so that a launch by the session can be told from one by the user.
class LoginItem final
{
public:
    static constexpr const char *launchFlag = "--login-launch";

    /// `autostartFolder` empty: the user's "<XDG config home>/autostart".
    explicit LoginItem(QString executable, QString autostartFolder = {});

    QString entryPath() const;
    bool isEnabled() const;
    /// Writes or removes the entry; false when the file system refused (nothing half-written stays behind).
    bool setEnabled(bool enabled);

    /// The entry's text for the executable.
    static QString desktopEntry(const QString &executable);
    /// The executable as one argument of an Exec= line: quoted, with the characters the format reserves escaped.
    static QString quotedExecArgument(const QString &argument);
    /// Whether the process arguments mark a launch from the login item.
    static bool isLoginItemLaunch(const QStringList &arguments);

private:
    QString m_executable;
    QString m_folder;
};

} // namespace zelvo
