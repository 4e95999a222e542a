// Loaded into the application by bench_i18n (LD_PRELOAD): when the application object is made, it posts one event
// to it; on the turn of the event loop that delivers it, "first-turn" is written to standard output and the process
// ends at once. Nothing of the application is changed; the benchmark alone loads this module.

#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

namespace {

void benchFirstTurnAnnounce()
{
    static const char line[] = "first-turn\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
    ::_exit(0);
}

void benchFirstTurnPost()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &benchFirstTurnAnnounce, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(benchFirstTurnPost)
