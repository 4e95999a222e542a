/*
 * Stores the single file operations of a plan in `plan_items` and reads them back. Operation and
 * status are kept as text through two name tables, and the list of created folders as JSON in one
 * column. Single inserts, bulk inserts and outcome updates bind values by position, whereas the
 * general updates use the named arguments from `toArguments`. A change to the columns therefore
 * has to reach the column list, the decoder, the named arguments and each positional statement it
 * concerns.
 */
#include "kit/database/plan_item_record.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"
#include "kit/database/stored_json.h"

namespace zelvo {

using namespace record_columns;

namespace {

using ItemOp = PlanItemRecord::Op;
using ItemStatus = PlanItemRecord::Status;

// These texts are what the database holds. Changing one leaves existing rows with a text that
// `fromText` no longer knows, so renaming an enumerator is harmless but renaming its text needs a
// migration.
constexpr auto kItemOpNames
    = makeEnumNames<ItemOp>(std::pair{ItemOp::Move, "move"}, std::pair{ItemOp::Rename, "rename"},
                            std::pair{ItemOp::MoveRename, "move_rename"}, std::pair{ItemOp::Skip, "skip"},
                            std::pair{ItemOp::Trash, "trash"});
constexpr auto kItemStatusNames
    = makeEnumNames<ItemStatus>(std::pair{ItemStatus::Pending, "pending"}, std::pair{ItemStatus::Done, "done"},
                                std::pair{ItemStatus::Failed, "failed"}, std::pair{ItemStatus::Reverted, "reverted"});

} // namespace

QString planItemOpRawValue(PlanItemRecord::Op op)
{
    return kItemOpNames.toText(op);
}

// Gives `std::nullopt` for a text outside the table, which lets the row decoder tell an unknown
// operation from a valid one.
std::optional<PlanItemRecord::Op> planItemOpFromRawValue(QStringView text)
{
    return kItemOpNames.fromText(text);
}

QString planItemStatusRawValue(PlanItemRecord::Status status)
{
    return kItemStatusNames.toText(status);
}

std::optional<PlanItemRecord::Status> planItemStatusFromRawValue(QStringView text)
{
    return kItemStatusNames.fromText(text);
}

// The order matters: `insertAll` passes this list along with values that `bindColumns` supplies by
// position.
const QStringList &PlanItemRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),          QStringLiteral("plan_id"),     QStringLiteral("file_ref_id"),
        QStringLiteral("op"),          QStringLiteral("from_path"),   QStringLiteral("to_path"),
        QStringLiteral("status"),      QStringLiteral("error"),       QStringLiteral("executed_at"),
        QStringLiteral("overwrite"),   QStringLiteral("trashed_path"), QStringLiteral("created_dirs"),
    };
    return names;
}

PlanItemRecord PlanItemRecord::fromRow(const Row &row)
{
    PlanItemRecord record;
    record.id = row.text(u"id");
    record.planId = row.text(u"plan_id");
    record.fileRefId = row.text(u"file_ref_id");
    // The parser is handed over as a function, so the shared helper can read the column and handle
    // a text the parser rejects.
    record.op = requiredEnum(row, u"op", &planItemOpFromRawValue);
    record.fromPath = row.text(u"from_path");
    record.toPath = row.text(u"to_path");
    record.status = requiredEnum(row, u"status", &planItemStatusFromRawValue);
    record.error = row.optionalText(u"error");
    record.executedAt = row.optionalDate(u"executed_at");
    record.overwrite = row.boolean(u"overwrite");
    record.trashedPath = row.optionalText(u"trashed_path");
    // A NULL column leaves the list unset, which is a different state from a stored empty list.
    record.createdDirs = optionalJson(row, u"created_dirs", stringArray);
    return record;
}

// An unset folder list is written as SQL NULL and an empty one as JSON text, so the difference
// survives a round trip.
SqlNamedArguments PlanItemRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":plan_id"), planId},
        {QStringLiteral(":file_ref_id"), fileRefId},
        {QStringLiteral(":op"), planItemOpRawValue(op)},
        {QStringLiteral(":from_path"), fromPath},
        {QStringLiteral(":to_path"), toPath},
        {QStringLiteral(":status"), planItemStatusRawValue(status)},
        {QStringLiteral(":error"), error},
        {QStringLiteral(":executed_at"), executedAt},
        {QStringLiteral(":overwrite"), overwrite},
        {QStringLiteral(":trashed_path"), trashedPath},
        {QStringLiteral(":created_dirs"),
         createdDirs ? SqlValue(dumpStoredJson(toStringArray(*createdDirs))) : SqlValue()},
    };
}

// The values must follow the column list in the statement, twelve of each. A swap between two text
// columns, such as `from_path` and `to_path`, would raise no error and store wrong paths.
void PlanItemRecord::insert(Database &db) const
{
    // Freezing a plan inserts thousands of rows: one fixed statement with positional arguments.
    db.execute(QStringLiteral("INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path, status, "
                              "error, executed_at, overwrite, trashed_path, created_dirs) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, planId, fileRefId, planItemOpRawValue(op), fromPath, toPath, planItemStatusRawValue(status),
                SqlValue(error), SqlValue(executedAt), SqlValue(overwrite), SqlValue(trashedPath),
                createdDirs ? SqlValue(dumpStoredJson(toStringArray(*createdDirs))) : SqlValue()});
}

// Streams the values in exactly the order of `columnNames`: `id` first, `created_dirs` last. The
// conversions match those in `insert`, so a row looks the same whichever way it was written.
void PlanItemRecord::bindColumns(record_persistence::RowBinder &row) const
{
    row << id << planId << fileRefId << planItemOpRawValue(op) << fromPath << toPath << planItemStatusRawValue(status)
        << error << SqlValue(executedAt) << SqlValue(overwrite) << trashedPath
        << (createdDirs ? SqlValue(dumpStoredJson(toStringArray(*createdDirs))) : SqlValue());
}

// The callback gets an index and binds that record straight from the span, so the records are not
// first turned into argument lists. The span's data has to stay alive for the whole call.
void PlanItemRecord::insertAll(Database &db, std::span<const PlanItemRecord> records)
{
    record_persistence::insertRows(db, databaseTableName(), columnNames(), records.size(),
                                   [&](std::size_t index, record_persistence::RowBinder &row) {
                                       records[index].bindColumns(row);
                                   });
}

void PlanItemRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// All arguments are still built, including the JSON text; `columns` names the ones to write.
void PlanItemRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

// Writes just the five columns that describe how the operation went, leaving paths, operation and
// the overwrite flag as they are in the database even if this record differs. The id is bound last
// because its placeholder stands in the WHERE clause.
void PlanItemRecord::updateOutcome(Database &db) const
{
    db.execute(QStringLiteral("UPDATE plan_items SET status = ?, error = ?, executed_at = ?, trashed_path = ?, "
                              "created_dirs = ? WHERE id = ?"),
               {planItemStatusRawValue(status), SqlValue(error), SqlValue(executedAt), SqlValue(trashedPath),
                createdDirs ? SqlValue(dumpStoredJson(toStringArray(*createdDirs))) : SqlValue(), id});
    // SQLite counts matched rows even when the new values equal the old ones, so zero means that
    // no row has this id. Without the check, the outcome of a file operation would be lost
    // silently.
    if (db.changesCount() == 0)
        throw DatabaseError(-1, QStringLiteral("no row of plan_items to update"));
}

bool PlanItemRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

// An unknown id gives `std::nullopt`, while a row that exists but does not decode throws from
// `fromRow`.
std::optional<PlanItemRecord> PlanItemRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
