/*
 * Brings up the application's database in the background and reports the result through state
 * changes and signals. Each attempt runs on a pooled worker, which opens the database, tests
 * whether its folder takes changes and recovers interrupted plan runs. What the worker found
 * travels back as one value, and the object's fields are filled from it before the signals go out.
 * An error while opening ends the attempt as failed, while an error during recovery is only
 * logged.
 */
#include "app/shell/app_startup.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/log.h"
#include "kit/base/placeholder_fill.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/database/database_error.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "kit/database/startup_reason_text.h"
#include "kit/fileops/file_system.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/base/pooled_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelvo {

QString fillPlaceholders(const QString &templateText, const QStringList &arguments)
{
    return fillPlaceholdersInOrder(templateText, arguments);
}

QString startupFailureText(const std::exception &error)
{
    using DatabaseManager::StartupError;
    // Start-up errors carry the paths and the reason that their texts need. Other exceptions do
    // not match the cast and get the general description at the end.
    if (const auto *startup = dynamic_cast<const StartupError *>(&error)) {
        switch (startup->errorCase()) {
        case StartupError::Case::MigrationFailed:
            return SettingsLocalization::format(SettingsLocalization::Key::startupMigrationFailure,
                                                {startup->databasePath(), startup->backupPath(), startup->reason()});
        case StartupError::Case::BackupFailed:
            return SettingsLocalization::format(SettingsLocalization::Key::startupBackupFailure,
                                                {startup->databasePath(), startup->reason()});
        case StartupError::Case::DamagedDatabase:
            // Recovery copies are joined one per line, so two copies give two lines; with none, a
            // fixed text fills that place in the message.
            return SettingsLocalization::format(
                SettingsLocalization::StartupText::damagedFailure,
                {startup->databasePath(),
                 startup->recoveryCopies().isEmpty()
                     ? SettingsLocalization::text(SettingsLocalization::StartupText::noRecoveryCopies)
                     : startup->recoveryCopies().join(QLatin1Char('\n')),
                 startup->reason()});
        case StartupError::Case::ForeignDatabase:
            return SettingsLocalization::format(SettingsLocalization::StartupText::foreignFailure,
                                                {startup->databasePath(), startup->reason()});
        }
    }
    return DatabaseManager::localizedDescription(error);
}

// Tests the folder as well as the file, because SQLite normally creates its journal beside the
// database. A database file that does not exist yet counts as writable once the folder has passed.
bool dataFolderTakesWrites(const QString &databasePath)
{
    // Neither value names a file on disk, so there is no folder to probe.
    if (databasePath.isEmpty() || databasePath == QStringLiteral(":memory:"))
        return true;
    const QFileInfo database(databasePath);
    // A probe file of our own, made exclusively and removed at once.
    const QByteArray probe = QFile::encodeName(
        database.absoluteDir().filePath(QStringLiteral(".zelvo-write-probe-%1").arg(QCoreApplication::applicationPid())));
    // O_EXCL makes the call fail rather than open an existing file, so the unlink below removes
    // only what this call created. Process 4242 would use ".zelvo-write-probe-4242"; if that name
    // is taken, EEXIST does not count as a refusal and the check of the database file decides.
    const int made = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0 && errno != EEXIST)
        return false;
    if (made >= 0) {
        ::close(made);
        ::unlink(probe.constData());
    }
    // Asked, not opened: closing another descriptor of the database file would drop SQLite's locks on it.
    if (::faccessat(AT_FDCWD, QFile::encodeName(databasePath).constData(), W_OK, AT_EACCESS) != 0)
        return errno == ENOENT;
    return true;
}

namespace {

// Errors that are neither damage nor a lock, such as a failed backup, count as Upgrade.
AppStartup::FailureKind startupFailureKind(const std::exception &error)
{
    using DatabaseManager::StartupError;
    if (const auto *startup = dynamic_cast<const StartupError *>(&error);
        startup && startup->errorCase() == StartupError::Case::DamagedDatabase)
        return AppStartup::FailureKind::Damaged;
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error); database && database->isLocked())
        return AppStartup::FailureKind::Locked;
    return AppStartup::FailureKind::Upgrade;
}

} // namespace

// Carries the result of one attempt from the worker to `finish`. A set `database` means success;
// without it, only the failure text and kind are used.
struct AppStartup::Outcome
{
    std::shared_ptr<DatabaseQueue> database;
    QString failureText;
    FailureKind failureKind = FailureKind::Upgrade;
    QString readOnlyDataFolder;
    QStringList recoveredSessionIds;
    int recoveredPlanCount = 0;
};

/// The database library's reasons for a failed start in the interface language, like the failure text around them.
QString startupReasonInInterfaceLanguage(const char *sourceText, const QStringList &arguments)
{
    QList<KitTextArgument> values;
    values.reserve(arguments.size());
    for (const QString &argument : arguments)
        values.append(argument);
    return KitLocalization::format(sourceText, values);
}

AppStartup::AppStartup(Opener opener, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_opener(opener ? std::move(opener) : Opener([] { return DatabaseManager::makeDefaultQueue(); }))
    , m_clock(clock ? std::move(clock) : Clock::system())
{
    // Installed during construction, so the lookup is in place before `start` can run an attempt
    // that fails.
    DatabaseManager::installStartupReasonLookup(&startupReasonInInterfaceLanguage);
}

AppStartup::~AppStartup() = default;

void AppStartup::start()
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(m_state == State::Idle);
    // Q_ASSERT does nothing in release builds, so this test is what keeps a second call from
    // starting another attempt there.
    if (m_state != State::Idle)
        return;
    attempt();
}

void AppStartup::retry()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Not asserted, unlike in `start`: a repeated request while an attempt is still running is
    // simply ignored.
    if (m_state != State::Failed)
        return;
    attempt();
}

void AppStartup::attempt()
{
    // Leaving Idle or Failed before the worker starts makes both `start` and `retry` refuse
    // further calls, so attempts never overlap.
    m_state = State::Launching;
    m_failureText.clear();
    Q_EMIT stateChanged();

    // Opening may migrate a large database or wait for a lock: never on the GUI thread.
    QFuture<Outcome> opening = runPooled(NamedPools::userInitiated(), [opener = m_opener, clock = m_clock] {
        // The worker uses its own copies of the opener and the clock and never touches the
        // `AppStartup`, which may be destroyed while the database is still opening.
        Outcome outcome;
        try {
            outcome.database = opener();
        } catch (const std::exception &error) {
            qCWarning(lcLaunch) << "[AppStartup] the database did not open:" << error.what();
            // Text and kind are worked out here, while the exception is still alive; only these
            // plain values leave the worker.
            outcome.failureText = startupFailureText(error);
            outcome.failureKind = startupFailureKind(error);
            return outcome;
        } catch (...) {
            logCaughtException(lcLaunch(), "AppStartup", QStringLiteral("opening the database"));
            outcome.failureText = SettingsLocalization::text(SettingsLocalization::Key::unknownDatabaseStartupError);
            return outcome;
        }
        // Said at once rather than at the first edit that fails.
        if (outcome.database->isReadOnly() || !dataFolderTakesWrites(outcome.database->path())) {
            // This does not fail the attempt: the start still ends in Ready, and a non-empty
            // folder tells the interface that changes cannot be saved.
            outcome.readOnlyDataFolder = QFileInfo(outcome.database->path()).absolutePath();
            qCWarning(lcLaunch) << "[AppStartup] the data folder takes no changes:" << outcome.readOnlyDataFolder;
        }
        // Before any space opens: a space left "applying" must read as active, and its plans as retryable.
        try {
            // Runs before the outcome is returned, so nobody can get the database from this object
            // until recovery has finished or given up.
            ApplyEngine engine(outcome.database, std::make_shared<SafeFileOperations>(FileSystem::posix(), clock),
                               clock, OwnFileOperations::shared());
            const ApplyEngine::RecoveryReport report = engine.recoverInterruptedRuns(clock->now());
            outcome.recoveredSessionIds = report.reactivatedSessionIds;
            outcome.recoveredPlanCount = int(report.closedPlans.size());
            if (!report.reactivatedSessionIds.isEmpty() || !report.closedPlans.empty())
                qCInfo(lcLaunch) << "[AppStartup] recovered" << report.closedPlans.size() << "interrupted plan(s) in"
                                 << report.reactivatedSessionIds.size() << "space(s)";
        } catch (...) {
            // The database is usable; the plans stay as they were and recovery runs again at the next start.
            logCaughtException(lcLaunch(), "AppStartup", QStringLiteral("recovering interrupted plan runs"));
        }
        return outcome;
    });
    // Taken up from a later turn of the event loop: the state announced above reaches its observers first.
    QCoro::Task<void> finishing = [](QPointer<AppStartup> startup, QFuture<Outcome> opening) -> QCoro::Task<void> {
        // The coroutine receives its guarded pointer and future as parameters, which live in its
        // frame, whereas lambda captures would be gone once the temporary lambda is destroyed. The
        // pointer is tested only after the wait, since the object may have been deleted meanwhile.
        QCoro::Task<Outcome> settled = settledOnLaterTurn(std::move(opening));
        const Outcome outcome = co_await settled;
        if (startup)
            startup->finish(outcome);
    }(QPointer<AppStartup>(this), std::move(opening));
    QCoro::connect(std::move(finishing), this, [] {});
}

void AppStartup::finish(const Outcome &outcome)
{
    // Everything the getters return is stored before the first signal, so a slot on `stateChanged`
    // already sees the final values. `stateChanged` goes out before `ready` or `failed`.
    if (outcome.database) {
        m_database = outcome.database;
        m_readOnlyDataFolder = outcome.readOnlyDataFolder;
        m_recoveredSessionIds = outcome.recoveredSessionIds;
        m_recoveredPlanCount = outcome.recoveredPlanCount;
        m_state = State::Ready;
        Q_EMIT stateChanged();
        Q_EMIT ready();
        return;
    }
    m_failureText = outcome.failureText;
    m_failureKind = outcome.failureKind;
    m_state = State::Failed;
    Q_EMIT stateChanged();
    Q_EMIT failed();
}

} // namespace zelvo
