/*
 * Turns launch at login on and off by writing or removing one desktop entry file, and reads such a
 * file back. The file is the only record of the setting: isEnabled() and registeredProgram() look
 * at the disk on each call. Writing goes from setEnabled() through desktopEntry() to
 * quotedExecArgument(); reading goes from registeredProgram() to execProgram(), which undoes that
 * quoting, so the two must change together.
 */
#include "app/shell/login_item.h"

#include "kit/base/version.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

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

// Tests existence alone: an entry switched off by Hidden=true still counts as enabled here, while
// registeredProgram() returns nothing for it.
bool LoginItem::isEnabled() const
{
    return QFile::exists(entryPath());
}

bool LoginItem::setEnabled(bool enabled)
{
    m_error.clear();
    if (!enabled) {
        QFile entry(entryPath());
        // Removing an entry that is not there counts as success, so switching off twice is fine.
        if (!entry.exists() || entry.remove())
            return true;
        m_error = entry.errorString();
        return false;
    }
    if (!isWritableProgram(m_executable)) {
        // Written anyway, the entry would start another program (a name looked up in the search path, or a path cut
        // at a line break).
        m_error = QStringLiteral("the program path cannot be written to an autostart entry: %1").arg(m_executable);
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot create the folder %1").arg(m_folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry in commit(). A failed write()
    // makes commit() fail too, so its result is not tested separately.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    file.write(desktopEntry(m_executable).toUtf8());
    if (file.commit())
        return true;
    m_error = file.errorString();
    return false;
}

std::optional<QString> LoginItem::registeredProgram() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inMainGroup = false;
    std::optional<QString> program;
    bool switchedOff = false;
    for (const QByteArray &rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as desktop actions, can have an Exec key of their own, which must
            // not be taken for the main one.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec"))
            program = execProgram(value);
        else if ((key == QLatin1String("Hidden") && value == QLatin1String("true"))
                 || (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            switchedOff = true;
    }
    // Decided after the loop because the switching key may follow Exec, as it does in the text
    // desktopEntry() writes. If Exec is repeated, the last one counts.
    if (switchedOff)
        return std::nullopt;
    return program;
}

bool LoginItem::isWritableProgram(const QString &executable)
{
    if (executable.isEmpty() || !executable.startsWith(u'/'))
        return false;
    return std::none_of(executable.cbegin(), executable.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// For example, /opt/a$b becomes "/opt/a\\$b" with two backslashes in the file, one backslash
// becomes four, and 50% becomes 50%%.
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
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

// Undoes quotedExecArgument() in reverse order. The value "/opt/a\\$b" --login-launch first
// becomes "/opt/a\$b" --login-launch, and the second pass then yields /opt/a$b, stopping at the
// closing quote.
std::optional<QString> LoginItem::execProgram(const QString &execValue)
{
    // First the value's string escapes, then the quoting of the command line.
    QString unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        // A backslash at the very end has nothing to escape and is kept. Unknown escapes also keep
        // their backslash, so a single \$ in the file still reaches the quoting pass.
        if (c != u'\\' || i + 1 == execValue.size()) {
            unescaped += c;
            continue;
        }
        const QChar next = execValue.at(++i);
        if (next == u's')
            unescaped += u' ';
        else if (next == u'n')
            unescaped += u'\n';
        else if (next == u't')
            unescaped += u'\t';
        else if (next == u'r')
            unescaped += u'\r';
        else if (next == u'\\')
            unescaped += u'\\';
        else
            unescaped += QString(c) + next;
    }
    QString program;
    qsizetype i = 0;
    if (unescaped.startsWith(u'"')) {
        for (i = 1; i < unescaped.size(); ++i) {
            const QChar c = unescaped.at(i);
            if (c == u'"')
                break;
            if (c == u'\\' && i + 1 < unescaped.size()) {
                const QChar next = unescaped.at(i + 1);
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    program += next;
                    ++i;
                    continue;
                }
            }
            program += c;
        }
        // The loop breaks on the closing quote, so reaching the end means there was none.
        if (i >= unescaped.size())
            return std::nullopt; // no closing quote
    } else {
        const qsizetype space = unescaped.indexOf(u' ');
        program = space < 0 ? unescaped : unescaped.left(space);
    }
    // Just the doubled percent sign is undone; other field codes stay in the result as they are.
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

QString LoginItem::desktopEntry(const QString &executable)
{
    Q_ASSERT(isWritableProgram(executable));
    // The flag stands outside the quotes, which makes it a second argument and not part of the
    // program path.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + QString::fromUtf8(kApplicationDisplayName)
        + QStringLiteral("\nExec=") + quotedExecArgument(executable) + u' ' + QString::fromLatin1(launchFlag)
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

bool LoginItem::isLoginItemLaunch(const QStringList &arguments)
{
    // Skips the first argument, the program's own name.
    return arguments.mid(1).contains(QString::fromLatin1(launchFlag));
}

} // namespace zelvo
