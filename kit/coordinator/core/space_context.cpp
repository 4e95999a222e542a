/*
 * Fills in missing services, then builds the apply engine, its runner and the two stores over one
 * database queue. The defaults come first because the engine is made from them, and the runner
 * follows the engine it is given. Services without a default here stay as the caller passed them,
 * empty ones included.
 */
#include "kit/coordinator/core/space_context.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/database/database_queue.h"
#include "kit/dock/xdg_app_dock_system.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"

namespace zelvo {

SpaceContext::SpaceContext(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                           const QDateTime &historyBaselineAt, SpaceServices services)
    : m_db(std::move(db)), m_sessionId(sessionId), m_historyBaselineAt(historyBaselineAt),
      m_services(std::move(services))
{
    // Checks the member: `db` was moved from in the initializer list and is null by now.
    Q_ASSERT(m_db);
    if (!m_services.fileOperations)
        m_services.fileOperations = std::make_shared<SafeFileOperations>();
    if (!m_services.clock)
        m_services.clock = Clock::system();
    if (!m_services.appDockSystem)
        m_services.appDockSystem = std::make_shared<XdgAppDockSystem>();
    // Takes the clock, so it must stay below the clock's default; above it, a caller who gave no
    // clock would hand the record a null one.
    if (!m_services.ownFileOperations)
        m_services.ownFileOperations = std::make_shared<OwnFileOperations>(m_services.clock);

    m_applyEngine = makeApplyEngine(m_db, m_services.fileOperations, m_services.clock, m_services.ownFileOperations);
    m_applyRunner = std::make_unique<ApplyRunner>(m_applyEngine);
    m_sessionStore = std::make_unique<SessionStore>(m_db);
    m_refStore = std::make_unique<FileRefStore>(m_db, m_sessionId);
}

// Defined here because the header only forward-declares the types its unique pointers delete.
SpaceContext::~SpaceContext() = default;

std::shared_ptr<ApplyEngine> SpaceContext::makeApplyEngine(const std::shared_ptr<DatabaseQueue> &db,
                                                           const std::shared_ptr<SafeFileOperations> &files,
                                                           const std::shared_ptr<Clock> &clock,
                                                           const std::shared_ptr<OwnFileOperations> &ownOperations)
{
    // The one place an open space makes its engine: over the file system and clock it was given, recording its
    // moves in the space's own record, the one its folder watcher reads.
    return std::make_shared<ApplyEngine>(db, files, clock, ownOperations);
}

} // namespace zelvo
