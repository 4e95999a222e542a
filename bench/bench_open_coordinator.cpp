/*
 * Forwards to the coordinator's factory with the current UTC time filled in. The services and the
 * prepared canvas are moved through, so callers need only a database and a session id.
 */
#include "bench/bench_open_coordinator.h"

#include "kit/coordinator/session_coordinator.h"

#include <QDateTime>

namespace zelvo::bench {

std::shared_ptr<SessionCoordinator> openCoordinator(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                    SpaceServices services,
                                                    std::optional<PreparedWorkspaceCanvas> preparedCanvas)
{
    return SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), std::move(services),
                                      std::move(preparedCanvas));
}

} // namespace zelvo::bench
