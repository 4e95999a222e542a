#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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
    /// Writes or removes the entry; false when the file system refused or the executable's path cannot be written
    /// as one argument (`errorString` says why; nothing half-written stays behind).
    bool setEnabled(bool enabled);
    /// Why the last `setEnabled` failed.
    const QString &errorString() const { return m_error; }

    /// The program an entry in force would start: the first argument of its Exec= line. Nothing when there is no
    /// entry, the desktop switched it off (Hidden=true, X-GNOME-Autostart-enabled=false) or it has no Exec= line.
    std::optional<QString> registeredProgram() const;

    /// The entry's text for the executable (an absolute path without control characters).
    static QString desktopEntry(const QString &executable);
    /// The executable as one argument of an Exec= line: quoted, with the characters the format reserves escaped.
    /// The argument holds no control characters (a line break would end the entry's line).
    static QString quotedExecArgument(const QString &argument);
    /// The first argument of an Exec= value as the file holds it, unescaped and unquoted as a launcher reads it.
    static std::optional<QString> execProgram(const QString &execValue);
    /// True when `executable` can be the program of an entry: an absolute path (a bare name would be looked up in
    /// the search path) without control characters.
    static bool isWritableProgram(const QString &executable);
    /// Whether the process arguments mark a launch from the login item.
    static bool isLoginItemLaunch(const QStringList &arguments);

private:
    QString m_executable;
    QString m_folder;
    QString m_error;
};

} // namespace zelvo
