/*
 * Maps plans between PlanRecord values and their table rows. Reading goes from fetchOne through
 * fromRow, which turns stored texts into enumeration values; writing starts in toArguments, whose
 * list insert and both update overloads hand to the shared row operations. One constant table per
 * enumeration serves both directions, so a text written here can be read back. The id is the key
 * for updating, deleting and fetching.
 */
#include "kit/database/plan_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using PlanKind = PlanRecord::Kind;
using PlanStatus = PlanRecord::Status;

// Rows hold these texts: changing one makes fromRow reject every row stored with the old spelling.
constexpr auto kPlanKindNames = makeEnumNames<PlanKind>(
    std::pair{PlanKind::Apply, "apply"}, std::pair{PlanKind::Undo, "undo"}, std::pair{PlanKind::Export, "export"});
constexpr auto kPlanStatusNames
    = makeEnumNames<PlanStatus>(std::pair{PlanStatus::Applying, "applying"}, std::pair{PlanStatus::Applied, "applied"},
                                std::pair{PlanStatus::Partial, "partial"},
                                std::pair{PlanStatus::RolledBack, "rolled_back"});

} // namespace

QString planKindRawValue(PlanRecord::Kind kind)
{
    return kPlanKindNames.toText(kind);
}

std::optional<PlanRecord::Kind> planKindFromRawValue(QStringView text)
{
    return kPlanKindNames.fromText(text);
}

QString planStatusRawValue(PlanRecord::Status status)
{
    return kPlanStatusNames.toText(status);
}

std::optional<PlanRecord::Status> planStatusFromRawValue(QStringView text)
{
    return kPlanStatusNames.fromText(text);
}

const QStringList &PlanRecord::columnNames()
{
    static const QStringList names{QStringLiteral("id"), QStringLiteral("session_id"), QStringLiteral("kind"),
                                   QStringLiteral("status"), QStringLiteral("created_at")};
    return names;
}

PlanRecord PlanRecord::fromRow(const Row &row)
{
    PlanRecord record;
    record.id = row.text(u"id");
    record.sessionId = row.text(u"session_id");
    // A stored "undo" becomes Kind::Undo, while an unlisted text such as "redo" throws instead of
    // leaving the member's default in place.
    record.kind = requiredEnum(row, u"kind", &planKindFromRawValue);
    record.status = requiredEnum(row, u"status", &planStatusFromRawValue);
    record.createdAt = row.date(u"created_at");
    return record;
}

SqlNamedArguments PlanRecord::toArguments() const
{
    // The names must stay the column names with a leading colon, because the row operations derive
    // both the SQL columns and the placeholders from them.
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":kind"), planKindRawValue(kind)},
        {QStringLiteral(":status"), planStatusRawValue(status)},
        {QStringLiteral(":created_at"), createdAt},
    };
}

void PlanRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void PlanRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

void PlanRecord::update(Database &db, const QStringList &columns) const
{
    // All five values are passed even for a partial update: the id is needed to find the row, and
    // updateRow leaves out the rest. Naming "id" or an unknown column throws
    // std::invalid_argument.
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool PlanRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<PlanRecord> PlanRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
