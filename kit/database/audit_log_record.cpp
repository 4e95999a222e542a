/*
 * Maps history events to and from rows of the audit_log table, through fromRow for reading and
 * toArguments for writing. A new event starts without an id, and insert fills it in, which is why
 * insert is not const here.
 */
#include "kit/database/audit_log_record.h"

#include "kit/database/record_persistence.h"

namespace zelvo {

const QStringList &AuditLogRecord::columnNames()
{
    static const QStringList names{QStringLiteral("id"), QStringLiteral("event"),      QStringLiteral("detail"),
                                   QStringLiteral("ts"), QStringLiteral("session_id"), QStringLiteral("plan_id")};
    return names;
}

AuditLogRecord AuditLogRecord::fromRow(const Row &row)
{
    AuditLogRecord record;
    record.id = row.optionalInt64(u"id");
    record.event = row.text(u"event");
    record.detail = row.optionalText(u"detail");
    record.ts = row.date(u"ts");
    record.sessionId = row.text(u"session_id");
    record.planId = row.optionalText(u"plan_id");
    return record;
}

SqlNamedArguments AuditLogRecord::toArguments() const
{
    SqlNamedArguments arguments;
    // An absent id is left out rather than bound as NULL, so the insert statement does not name
    // the column and the database picks the number.
    if (id)
        arguments.append(QStringLiteral(":id"), *id);
    arguments.append(QStringLiteral(":event"), event);
    arguments.append(QStringLiteral(":detail"), detail);
    arguments.append(QStringLiteral(":ts"), ts);
    arguments.append(QStringLiteral(":session_id"), sessionId);
    arguments.append(QStringLiteral(":plan_id"), planId);
    return arguments;
}

void AuditLogRecord::insert(Database &db)
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
    // This has to follow the insert directly, because another insert on the same connection would
    // replace the value.
    id = db.lastInsertedRowId();
}

std::optional<AuditLogRecord> AuditLogRecord::fetchOne(Database &db, qint64 id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
