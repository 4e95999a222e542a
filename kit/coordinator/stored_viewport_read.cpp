/*
 * Reads a session's stored canvas viewport from the database; any exception is logged and answered
 * with a default-constructed result instead.
 */
#include "kit/coordinator/stored_viewport_read.h"

#include "kit/coordinator/coordinator_log.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

namespace zelvo {

StoredViewportRead StoredViewportRead::read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    try {
        return {SessionStore(db).session(sessionId).canvasViewport};
    } catch (...) {
        logCaught();
    }
    return {};
}

} // namespace zelvo
