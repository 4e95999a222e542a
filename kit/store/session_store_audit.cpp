/*
 * Appends audit events for a session and reads them back in id order. Logging opens a write on the
 * queue, checks the session there and then hands over to the row insert, which a caller already
 * inside a transaction can use directly, so that the event is stored or dropped together with the
 * change it describes.
 */
#include "kit/store/session_store.h"

#include "kit/database/audit_log_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/store/store_error.h"

namespace zelvo {

void SessionStore::insertAuditEvent(Database &db, const QString &sessionId, const std::optional<QString> &planId,
                                    const QString &event, const std::optional<QString> &detail, const QDateTime &ts)
{
    // The session is not checked here; logEvent does that first through requireSession.
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::insertAuditEvent", "must run inside the caller's transaction");
    AuditLogRecord record;
    record.sessionId = sessionId;
    record.planId = planId;
    record.event = event;
    record.detail = detail;
    record.ts = ts;
    record.insert(db);
}

void SessionStore::logEvent(const QString &sessionId, const std::optional<QString> &planId, const QString &event,
                            const std::optional<QString> &detail, const QDateTime &now)
{
    m_db->write([&](Database &db) {
        requireSession(db, sessionId);
        insertAuditEvent(db, sessionId, planId, event, detail, now);
    });
}

std::vector<AuditLogRecord> SessionStore::auditEvents(const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        // Sorted by id and not by ts, because callers supply ts and it need not rise from one
        // event to the next.
        return fetchRecords<AuditLogRecord>(db, QStringLiteral("SELECT * FROM audit_log WHERE session_id = ? ORDER BY id"),
                                            SqlArguments{sessionId});
    });
}

} // namespace zelvo
