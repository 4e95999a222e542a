/*
 * Reads plan items and file references straight from SQLite statements into records, by column
 * position rather than by name. Each public method puts a fixed column list in front of the
 * caller's SQL tail, binds the arguments, steps through the rows and hands over each record as
 * soon as it is decoded. Values outside the expected storage forms raise Unusual, and a failing
 * step raises DatabaseError. Because rows are delivered one at a time, records may already have
 * reached the callback when either is thrown. Small per-call caches avoid decoding text that
 * repeats from row to row.
 */
#include "kit/database/run_record_reader.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/file_type.h"
#include "kit/database/record_columns.h"
#include "kit/database/row.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace zelvo {

namespace {

// The columns in the order the readers take them, each list with its table's alias.
const QString runReaderFileRefColumns = QStringLiteral(
    "f.id, f.session_id, f.bookmark_data, f.inode, f.device_id, f.volume_uuid, f.original_path, f.current_path, "
    "f.file_type, f.status, f.size_bytes, f.mtime, f.aspect_ratio, f.native_meta, f.item_kind");
// Must equal the number of names in the list above, whose positions 0 to 14 are written out in
// runReaderFileRef.
constexpr int runReaderFileRefColumnCount = 15;
const QString runReaderPlanItemColumns = QStringLiteral(
    "pi.rowid, pi.id, pi.plan_id, pi.file_ref_id, pi.op, pi.from_path, pi.to_path, pi.status, pi.error, "
    "pi.executed_at, pi.overwrite, pi.trashed_path, pi.created_dirs");
// This is also the index of the first file reference column in the joined query: items fill 0 to
// 12, so f.id is at 13.
constexpr int runReaderPlanItemColumnCount = 13;

[[noreturn]] void runReaderUnusual(const char *what)
{
    throw RunRecordReader::Unusual(what);
}

void runReaderBind(sqlite3_stmt *statement, const SqlArguments &arguments)
{
    // SQLite treats an unbound parameter as NULL, so a short argument list would quietly change
    // what the query matches. The counts are compared before anything is bound.
    if (sqlite3_bind_parameter_count(statement) != int(arguments.size()))
        runReaderUnusual("argument count");
    for (size_t index = 0; index < arguments.size(); ++index) {
        const SqlValue &value = arguments[index];
        // SQLite numbers parameters from 1, so arguments[0] goes to position 1.
        const int position = int(index) + 1;
        int rc = SQLITE_OK;
        switch (value.type()) {
        case SqlValue::Type::Null: rc = sqlite3_bind_null(statement, position); break;
        case SqlValue::Type::Integer: rc = sqlite3_bind_int64(statement, position, value.toInt64()); break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = value.textIfText()->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is necessary because
            // utf8 is destroyed at the end of this case, before the statement is stepped.
            rc = sqlite3_bind_text64(statement, position, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        // Real and blob arguments end here; null, integer and text are the supported types.
        default: runReaderUnusual("argument type");
        }
        if (rc != SQLITE_OK)
            runReaderUnusual("binding");
    }
}

/// Steps the statement, handing each row to `onRow`; a failing step ends with the connection's error.
void runReaderStep(sqlite3_stmt *statement, const QString &sql, const std::function<void(sqlite3_stmt *)> &onRow)
{
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))), sql);
        onRow(statement);
    }
}

QString runReaderText(sqlite3_stmt *statement, int column)
{
    // The type is checked before the value is fetched: sqlite3_column_text would convert a number
    // to text, hiding the unexpected form, and the reported type is undefined after a conversion.
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        runReaderUnusual("text expected");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // The byte count is asked for after the text, so it is the length of the UTF-8 form just
    // fetched. Passing it also keeps the text whole if it contains a zero byte.
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<QString> runReaderOptionalText(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return runReaderText(statement, column);
}

std::optional<qint64> runReaderOptionalInteger(sqlite3_stmt *statement, int column)
{
    // Strict on purpose of the storage form: a real or a numeric text is refused instead of being
    // converted by SQLite.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(statement, column));
    default: runReaderUnusual("integer expected");
    }
}

/// The last text read from one column of a statement's rows: the next row's equal bytes share it (a run's items
/// mostly hold the same plan, statuses and kinds) instead of decoding them again.
struct RunReaderLastText
{
    QByteArray bytes;
    QString text;
};

/// What a statement's rows repeat, column by column.
struct RunReaderRepeats
{
    // Each column has its own slot. With a shared one, alternating values such as a plan id and a
    // status would replace each other in every row and nothing would be reused.
    RunReaderLastText planId, op, itemStatus, sessionId, volumeUUID, fileType, refStatus, itemKind;
};

QString runReaderRepeatedText(sqlite3_stmt *statement, int column, RunReaderLastText &last)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        runReaderUnusual("text expected");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // Comparing sizes first skips most memcmp calls and keeps memcmp within both buffers. For the
    // rows "done", "done", "failed", the first decodes, the second returns the same shared QString
    // and the third decodes again. The bytes are copied because SQLite's pointer does not outlive
    // the next step.
    if (last.bytes.size() != size || std::memcmp(last.bytes.constData(), text, size_t(size)) != 0) {
        last.bytes = QByteArray(text, size);
        last.text = QString::fromUtf8(last.bytes);
    }
    return last.text;
}

std::optional<QString> runReaderOptionalRepeatedText(sqlite3_stmt *statement, int column, RunReaderLastText &last)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return runReaderRepeatedText(statement, column, last);
}

template<typename Enum>
Enum runReaderEnum(sqlite3_stmt *statement, int column, std::optional<Enum> (*fromRawValue)(QStringView),
                   RunReaderLastText &last)
{
    // The cache saves decoding the text; the lookup of the enumeration value still runs for every
    // row.
    const std::optional<Enum> value = fromRawValue(runReaderRepeatedText(statement, column, last));
    if (!value)
        runReaderUnusual("unknown enumeration text");
    return *value;
}

/// A column the records decode through their own rules (dates, JSON): one column of a named row.
Row runReaderSingleColumnRow(const QString &name, QString text)
{
    // Wrapping the text in a Row lets dates and JSON pass through the same decoding as rows read
    // by name, so both ways accept the same stored forms and report errors with the column's name.
    std::vector<SqlValue> values;
    values.emplace_back(std::move(text));
    return Row(std::make_shared<const QStringList>(QStringList{name}), std::move(values));
}

/// The reference whose columns start at `base`.
FileRefRecord runReaderFileRef(sqlite3_stmt *row, int base, RunReaderRepeats &repeats)
{
    // The offsets follow runReaderFileRefColumns exactly; reordering that list without changing
    // them would put values into the wrong fields, and neighbours of the same type would raise no
    // error. With base 13, the status at offset 9 is column 22 of the joined row.
    FileRefRecord record;
    record.id = runReaderText(row, base + 0);
    record.sessionId = runReaderOptionalRepeatedText(row, base + 1, repeats.sessionId);
    if (sqlite3_column_type(row, base + 2) != SQLITE_BLOB)
        runReaderUnusual("blob expected");
    // QByteArray copies the bytes, since SQLite's buffer is valid only until the statement moves
    // on. An empty blob comes as a null pointer with size 0, which gives an empty array.
    record.bookmarkData = QByteArray(static_cast<const char *>(sqlite3_column_blob(row, base + 2)),
                                     sqlite3_column_bytes(row, base + 2));
    record.inode = runReaderOptionalInteger(row, base + 3);
    record.deviceID = runReaderOptionalInteger(row, base + 4);
    record.volumeUUID = runReaderOptionalRepeatedText(row, base + 5, repeats.volumeUUID);
    record.originalPath = runReaderText(row, base + 6);
    record.currentPath = runReaderText(row, base + 7);
    record.fileType = runReaderEnum(row, base + 8, &fileTypeFromRawValue, repeats.fileType);
    record.status = runReaderEnum(row, base + 9, &fileRefStatusFromRawValue, repeats.refStatus);
    record.sizeBytes = runReaderOptionalInteger(row, base + 10);
    record.mtime = runReaderOptionalInteger(row, base + 11);
    // NULL leaves the field at its initial value. An integer is refused too, even though it could
    // be read as a double.
    switch (sqlite3_column_type(row, base + 12)) {
    case SQLITE_NULL: break;
    case SQLITE_FLOAT: record.aspectRatio = sqlite3_column_double(row, base + 12); break;
    default: runReaderUnusual("real expected");
    }
    record.nativeMeta = runReaderOptionalText(row, base + 13);
    // The NULL check comes first because runReaderEnum accepts nothing but text.
    if (sqlite3_column_type(row, base + 14) != SQLITE_NULL)
        record.itemKind = runReaderEnum(row, base + 14, &itemKindFromRawValue, repeats.itemKind);
    return record;
}

/// The item whose columns (its rowid first) start at `base`.
PlanItemRecord runReaderPlanItem(sqlite3_stmt *row, int base, qint64 *rowId, RunReaderRepeats &repeats)
{
    // The rowid is returned beside the record, through the pointer, because it is not stored in
    // the record. It takes offset 0, so the record's own columns start at offset 1.
    if (sqlite3_column_type(row, base) != SQLITE_INTEGER)
        runReaderUnusual("rowid");
    *rowId = sqlite3_column_int64(row, base);
    PlanItemRecord record;
    record.id = runReaderText(row, base + 1);
    record.planId = runReaderRepeatedText(row, base + 2, repeats.planId);
    record.fileRefId = runReaderText(row, base + 3);
    record.op = runReaderEnum(row, base + 4, &planItemOpFromRawValue, repeats.op);
    record.fromPath = runReaderText(row, base + 5);
    record.toPath = runReaderText(row, base + 6);
    record.status = runReaderEnum(row, base + 7, &planItemStatusFromRawValue, repeats.itemStatus);
    record.error = runReaderOptionalText(row, base + 8);
    // NULL skips the wrapping and leaves executedAt unset. A text that is present but is not a
    // stored date throws RowDecodingError from Row::date, not Unusual.
    if (std::optional<QString> executedAt = runReaderOptionalText(row, base + 9)) {
        const Row single = runReaderSingleColumnRow(QStringLiteral("executed_at"), std::move(*executedAt));
        record.executedAt = single.optionalDate(u"executed_at");
    }
    // The optional reader is used to tell NULL from 0: NULL is refused, 0 means false and any
    // other integer means true.
    const std::optional<qint64> overwrite = runReaderOptionalInteger(row, base + 10);
    if (!overwrite)
        runReaderUnusual("overwrite is NULL");
    record.overwrite = *overwrite != 0;
    record.trashedPath = runReaderOptionalText(row, base + 11);
    if (std::optional<QString> createdDirs = runReaderOptionalText(row, base + 12)) {
        const Row single = runReaderSingleColumnRow(QStringLiteral("created_dirs"), std::move(*createdDirs));
        // The column holds a JSON list of strings, decoded by the shared record_columns helper.
        record.createdDirs = record_columns::optionalJson(single, u"created_dirs", record_columns::stringArray);
    }
    return record;
}

void runReaderRun(Database &db, const QString &sql, const SqlArguments &arguments,
                  const std::function<void(sqlite3_stmt *)> &onRow)
{
    // The statement is used entirely inside this callback: first all bindings, then the steps. The
    // row pointer given to onRow is that same statement, so it must not be kept after the call.
    db.withStatement(sql, [&](sqlite3_stmt *statement) {
        runReaderBind(statement, arguments);
        runReaderStep(statement, sql, onRow);
    });
}

} // namespace

void RunRecordReader::fileRefs(Database &db, const QString &tail, const SqlArguments &arguments,
                               const std::function<void(FileRefRecord &&)> &onRecord)
{
    // The tail is appended unchanged, so it can hold joins, conditions and ordering. It must refer
    // to the table by the alias f and contain as many parameters as there are arguments.
    const QString sql
        = QStringLiteral("SELECT ") + runReaderFileRefColumns + QStringLiteral(" FROM file_refs AS f ") + tail;
    // The cache lives for one call and is captured by reference, so it carries over from row to
    // row but never between queries.
    RunReaderRepeats repeats;
    runReaderRun(db, sql, arguments, [&](sqlite3_stmt *row) { onRecord(runReaderFileRef(row, 0, repeats)); });
}

void RunRecordReader::planItems(Database &db, const QString &tail, const SqlArguments &arguments,
                                const std::function<void(PlanItemRecord &&, qint64 rowId)> &onRecord)
{
    const QString sql
        = QStringLiteral("SELECT ") + runReaderPlanItemColumns + QStringLiteral(" FROM plan_items AS pi ") + tail;
    RunReaderRepeats repeats;
    runReaderRun(db, sql, arguments, [&](sqlite3_stmt *row) {
        qint64 rowId = 0;
        // Read into a variable first: C++ does not fix the order in which arguments are evaluated,
        // so decoding inside the onRecord call could pass rowId before it is filled.
        PlanItemRecord item = runReaderPlanItem(row, 0, &rowId, repeats);
        onRecord(std::move(item), rowId);
    });
}

void RunRecordReader::planItemsWithRefs(
    Database &db, const QString &tail, const SqlArguments &arguments,
    const std::function<void(PlanItemRecord &&, qint64 rowId, std::optional<FileRefRecord> &&)> &onRecord)
{
    // 13 item columns and 15 reference columns make 28. A change to either count stops the build
    // here, as a reminder to check the joined layout.
    static_assert(runReaderPlanItemColumnCount + runReaderFileRefColumnCount == 28);
    // The LEFT JOIN keeps items whose file reference no longer exists; an inner join would drop
    // them from the result.
    const QString sql = QStringLiteral("SELECT ") + runReaderPlanItemColumns + QStringLiteral(", ")
        + runReaderFileRefColumns
        + QStringLiteral(" FROM plan_items AS pi LEFT JOIN file_refs AS f ON f.id = pi.file_ref_id ") + tail;
    RunReaderRepeats repeats;
    runReaderRun(db, sql, arguments, [&](sqlite3_stmt *row) {
        qint64 rowId = 0;
        PlanItemRecord item = runReaderPlanItem(row, 0, &rowId, repeats);
        std::optional<FileRefRecord> ref;
        // Column 13 is f.id. It is NULL when the join found no reference, and decoding the
        // remaining columns would then raise Unusual, so the item is delivered with an empty
        // optional.
        if (sqlite3_column_type(row, runReaderPlanItemColumnCount) != SQLITE_NULL)
            ref = runReaderFileRef(row, runReaderPlanItemColumnCount, repeats);
        onRecord(std::move(item), rowId, std::move(ref));
    });
}

} // namespace zelvo
