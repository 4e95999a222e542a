#include "kit/base/child_environment.h"

#include "kit/base/log.h"
#include "kit/base/sanitizer_build.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <array>

extern char **environ;

namespace zelvo {

namespace {

bool childEnvironmentNameIn(QByteArrayView name, const auto &names)
{
    for (const char *candidate : names) {
        if (name == QByteArrayView(candidate))
            return true;
    }
    return false;
}

// Tuning of the sanitizer runtimes, kept only in sanitizer builds, where a helper started without them would report
// the leaks of system libraries that the suppressions of the parent hide.
constexpr bool kChildEnvironmentKeepsSanitizerOptions = kAddressSanitizerBuild || kUndefinedSanitizerBuild;

} // namespace

bool childProcessKeepsVariable(ChildProcessRole role, QByteArrayView name)
{
    static constexpr std::array helperNames{"HOME", "PATH", "USER", "LANG", "LANGUAGE", "TMPDIR"};
    static constexpr std::array sessionNames{"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                             "DESKTOP_SESSION"};
    static constexpr std::array sanitizerNames{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
    if (name.isEmpty())
        return false;
    if (childEnvironmentNameIn(name, helperNames) || name.startsWith("LC_") || name.startsWith("XDG_"))
        return true;
    if (kChildEnvironmentKeepsSanitizerOptions && childEnvironmentNameIn(name, sanitizerNames))
        return true;
    return role == ChildProcessRole::DesktopOpener && childEnvironmentNameIn(name, sessionNames);
}

QProcessEnvironment childProcessEnvironment(ChildProcessRole role, const QProcessEnvironment &from)
{
    // Made empty, not "inherit from the parent": a child given nothing that passes gets nothing.
    QProcessEnvironment kept;
    for (const QString &name : from.keys()) {
        if (childProcessKeepsVariable(role, name.toLocal8Bit()))
            kept.insert(name, from.value(name));
    }
    return kept;
}

std::vector<QByteArray> childProcessEnvironmentEntries(ChildProcessRole role)
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArrayView text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals > 0 && childProcessKeepsVariable(role, text.first(equals)))
            entries.emplace_back(text.toByteArray());
    }
    return entries;
}

namespace {

QString desktopOpenerProgram(const QUrl &url)
{
    QString program;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return program;
}

} // namespace

std::optional<bool> startDesktopOpener(const QUrl &url)
{
    const QString program = desktopOpenerProgram(url);
    if (program.isEmpty())
        return std::nullopt;
    QProcess opener;
    opener.setProgram(program);
    opener.setArguments({QString::fromUtf8(url.toEncoded())});
    opener.setProcessEnvironment(childProcessEnvironment(ChildProcessRole::DesktopOpener));
    opener.setStandardInputFile(QProcess::nullDevice());
    const bool started = opener.startDetached();
    if (!started)
        qCWarning(lcLaunch) << "[DesktopOpener] could not start" << program << opener.errorString();
    return started;
}

bool openWithDesktopOpener(const QUrl &url, std::function<void(bool opened)> done)
{
    Q_ASSERT(done);
    const QString program = desktopOpenerProgram(url);
    if (program.isEmpty())
        return false;
    // Not detached, to hear how it ended. Nothing owns it but its own end: the application it may wait for outlives
    // us untouched (deleting a running process would kill it).
    auto *opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({QString::fromUtf8(url.toEncoded())});
    opener->setProcessEnvironment(childProcessEnvironment(ChildProcessRole::DesktopOpener));
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, done](int exitCode, QProcess::ExitStatus status) {
        opener->deleteLater();
        const bool opened = status == QProcess::NormalExit && exitCode == 0;
        if (!opened)
            qCWarning(lcLaunch) << "[DesktopOpener]" << opener->program() << "ended with" << exitCode;
        done(opened);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, done](QProcess::ProcessError error) {
        // A start that failed reports nothing else; other errors end in `finished`.
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcLaunch) << "[DesktopOpener] could not start" << opener->program() << opener->errorString();
        opener->deleteLater();
        done(false);
    });
    opener->start();
    return true;
}

} // namespace zelvo
