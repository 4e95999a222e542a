#include "kit/coordinator/core/stored_viewport_read.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

namespace zelvo {

StoredViewportRead StoredViewportRead::read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    // A write on its way is what the space stores once it lands; the table does not hold it yet.
    if (std::optional<QString> writing = StoredViewportWrites::pending(db.get(), sessionId))
        return {std::move(writing)};
    try {
        return {SessionStore(db).session(sessionId).canvasViewport};
    } catch (...) {
        logCaught();
    }
    return {};
}

} // namespace zelvo
