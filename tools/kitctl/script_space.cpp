/*
 * Opens a space's coordinator on a manual clock and lets a script drive it step by step. Opening
 * fills in the coordinator's services first, with file actions recorded instead of performed, then
 * creates the coordinator and settles it so that start-up work is over before the first step. The
 * coordinator and the space share one clock, so script time moves only when that clock is
 * advanced. The waiting methods pump the Qt event loop on the calling thread, and their limits are
 * counts or real time, not script time.
 */
#include "tools/kitctl/script_space.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/shelf/shelf_store.h"
#include "tools/kitctl/app_player_desktop.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/session_understanding_commands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

namespace zelvo::kitctl {

// Looks the id up in a read and throws if there is no record. open() does not call this itself, so
// a caller that wants this particular refusal makes the check before opening.
void ScriptSpace::requireSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &spaceId)
{
    const bool exists = db->read([&](Database &d) { return SessionRecord::fetchOne(d, spaceId).has_value(); });
    if (!exists)
        throw CommandError(QStringLiteral("sessionNotFound"), QStringLiteral("no space with id %1").arg(spaceId));
}

std::unique_ptr<ScriptSpace> ScriptSpace::open(const std::shared_ptr<DatabaseQueue> &db, const QString &spaceId,
                                               const std::optional<ImportFolder> &importFolder)
{
    // The same clock goes to the services and to the ScriptSpace, so advancing it through the
    // space moves the coordinator's time too.
    auto clock = std::make_shared<ManualClock>();
    SessionCoordinator::Services services;
    services.clock = clock;
    // Undo and redo of shelf transfers write the shelf's rows back as the application does.
    services.shelfPlacementWriter = std::make_shared<ShelfStore>();
    // A script's file actions (a command that opens or reveals files) are recorded, never performed.
    services.systemFileActions = std::make_shared<RecordedDesktop>();
    // The AI flows the canvas's tools start work with the model services of "understand".
    services.chooseModels = [] { return SpaceModels{understandingPlayTextProvider(), understandingPlayVisionProvider()}; };
    // Asks for the provider at each call instead of keeping an answer from opening time, as
    // chooseModels does, so the two follow the same source.
    services.textModelAvailable = [] { return understandingPlayTextProvider() != nullptr; };
    // The folder is captured by value because the callback outlives this call. The refusal is
    // thrown when a directory is asked for, not at opening, so a script whose drops need no copies
    // runs without --import-dir.
    services.externalImportDirectory = [importFolder]() -> QString {
        if (!importFolder)
            throw CommandError(QStringLiteral("noImportDirectory"),
                               QStringLiteral("a drop that needs copies needs --import-dir"));
        return importFolder->directory;
    };
    // Without given roots the policy service is left as the Services default.
    if (importFolder && importFolder->temporaryRoots) {
        const QStringList roots = *importFolder->temporaryRoots;
        services.externalImportPolicy = [roots] { return ExternalFileImportPolicy(roots, false, QDir::homePath()); };
    }
    auto coordinator = SessionCoordinator::create(db, spaceId, clock->now(), services);
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ScriptSpace> space(new ScriptSpace(std::move(coordinator), std::move(clock)));
    space->settle();
    return space;
}

// Unlike open(), this does not settle the space. The clock has to be the one the coordinator was
// created on, or fireDueTimers() would act on a clock the coordinator does not follow.
std::unique_ptr<ScriptSpace> ScriptSpace::attach(std::shared_ptr<SessionCoordinator> coordinator,
                                             std::shared_ptr<ManualClock> clock)
{
    Q_ASSERT(coordinator && clock);
    return std::unique_ptr<ScriptSpace>(new ScriptSpace(std::move(coordinator), std::move(clock)));
}

// The base class is initialized before the members, so it takes its reference before the pointer
// is moved from. m_coordinator then keeps that object alive.
ScriptSpace::ScriptSpace(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<ManualClock> clock)
    : CommandSpace(*coordinator)
    , m_coordinator(std::move(coordinator))
    , m_clock(std::move(clock))
{
}

QCoro::Task<UnderstandingModels> ScriptSpace::understandingModels() const
{
    co_return UnderstandingModels{understandingPlayTextProvider(), understandingPlayVisionProvider()};
}

void ScriptSpace::settle()
{
    settleEvents();
}

void ScriptSpace::settleEvents()
{
    // Idleness is sampled before the drain and again after the second event pass, and both must
    // hold. If an event queues pool work, round one sees busy pools and goes on even when the
    // drain finishes it, because the results may have posted more events; a quiet round two
    // returns. After 1000 rounds it returns anyway, with no sign that work is left.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const bool idle = NamedPools::isIdle();
        NamedPools::drain(50);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (idle && NamedPools::isIdle())
            return;
    }
}

void ScriptSpace::fireDueTimers()
{
    // Advancing by zero leaves script time where it is, so a timer set for later does not come due
    // through this call.
    m_clock->advance(std::chrono::milliseconds(0));
}

void ScriptSpace::awaitSnapshotReload()
{
    // The 30 seconds are real time, since the manual clock does not move by itself. Events are
    // processed in slices of up to 10 ms so that the reload can finish. Running out of time
    // returns normally, just like a finished reload.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_coordinator->publisher().isReloadPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace zelvo::kitctl
