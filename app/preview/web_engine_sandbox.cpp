/*
 * Works out whether starting the web engine would end the process, and remembers the answer.
 * refusesHere collects the process's facts with current, passes them to refusesToStart and keeps
 * the result under a mutex. refusesToStart reads nothing but its argument, so it can be run on
 * made-up facts.
 */
#include "app/preview/web_engine_sandbox.h"

#include "app/preview/preview_log.h"

#include <QCoreApplication>

#include <mutex>

#include <unistd.h>

namespace zelvo {

namespace {

constexpr const char *kSandboxSwitch = "--no-sandbox";

struct SandboxVerdict
{
    std::mutex mutex;
    // Kept apart from the judged verdict, so clearing the forced one brings the judged one back,
    // or lets it be worked out on the next call.
    std::optional<bool> forced;
    std::optional<bool> judged;
};

SandboxVerdict &sandboxVerdict()
{
    static auto *verdict = new SandboxVerdict; // never destroyed, like the engine it speaks for
    return *verdict;
}

} // namespace

WebEngineSandbox::Facts WebEngineSandbox::current()
{
    Facts facts;
    facts.runningAsRoot = ::geteuid() == 0;
    facts.disableSandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    facts.chromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The argument list needs an application object; without one it stays empty.
    if (QCoreApplication::instance())
        facts.arguments = QCoreApplication::arguments();
    return facts;
}

bool WebEngineSandbox::refusesToStart(const Facts &facts)
{
    if (!facts.runningAsRoot || facts.disableSandboxVariableSet)
        return false;
    // The engine splits its flags variable at white space.
    const QList<QByteArray> flags = facts.chromiumFlags.simplified().split(' ');
    if (flags.contains(QByteArray(kSandboxSwitch)))
        return false;
    // Of the program's arguments the engine reads only those after this marker.
    const qsizetype marker = facts.arguments.indexOf(QStringLiteral("--webEngineArgs"));
    // A missing marker gives -1, and mid(0) would then search the whole list, hence the first
    // test. A switch placed before the marker does not count.
    if (marker >= 0 && facts.arguments.mid(marker + 1).contains(QLatin1String(kSandboxSwitch)))
        return false;
    return true;
}

bool WebEngineSandbox::refusesHere()
{
    SandboxVerdict &verdict = sandboxVerdict();
    const std::lock_guard lock(verdict.mutex);
    if (verdict.forced)
        return *verdict.forced;
    if (!verdict.judged) {
        // Judged on the first unforced call and then kept, so later changes to the environment
        // have no effect and the warning is logged once.
        verdict.judged = refusesToStart(current());
        if (*verdict.judged)
            qCWarning(lcFilePreview).noquote()
                << QStringLiteral("[WebEngineSandbox] documents are not previewed: the program runs as root, where the "
                                  "web engine will not start its sandbox and would end the program; start it as "
                                  "another user, or with QTWEBENGINE_DISABLE_SANDBOX=1 to turn the sandbox off");
    }
    return *verdict.judged;
}

void WebEngineSandbox::setVerdictForTesting(std::optional<bool> refuses)
{
    SandboxVerdict &verdict = sandboxVerdict();
    const std::lock_guard lock(verdict.mutex);
    verdict.forced = refuses;
}

} // namespace zelvo
