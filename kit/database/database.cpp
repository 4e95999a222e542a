/*
 * Runs SQL text on an open SQLite connection and turns its rows into Row values. The execute and
 * fetch methods all go through runStatements, which takes a prepared statement from the cache or
 * prepares the text piece by piece, and then through runPrepared, which binds, steps and hands
 * rows to a callback; the methods differ mainly in that callback. withStatement shares the cache
 * but leaves binding and stepping to its caller. A cached statement belongs to the cache and is
 * used under a lease, while an uncached one is finalized at the end of its scope. Failures leave
 * as DatabaseError carrying the SQL text.
 */
#include "kit/database/database.h"

#include "kit/database/database_error.h"
#include "kit/database/statement_cache.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace zelvo {

namespace {

// Call this straight after the failing SQLite call: the code and message are those of the
// connection's latest call, and another call on the same handle may replace them. Both are read
// before the exception unwinds and any statement is finalized.
[[noreturn]] void fail(sqlite3 *handle, const QString &sql)
{
    throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql);
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

/// The UTF-8 of `text` written into `buffer` (a buffer of the thread kept from one value to the next, so binding a
/// text allocates nothing); its length. Nothing for a text with surrogates (characters beyond the first 65,536, or
/// broken ones) or a long one: those take `QString::toUtf8`, whose handling of broken surrogates is the stored form.
std::optional<qsizetype> bindingUtf8(const QString &text, QByteArray &buffer)
{
    // Counted in UTF-16 units. One unit outside the surrogates needs at most 3 bytes, so 16,384
    // units fit the 49,152-byte buffer and the loop below can write without bounds checks. Raising
    // this limit is fine only while the buffer keeps the factor of 3.
    constexpr qsizetype longestKept = 16 * 1024;
    if (text.size() > longestKept)
        return std::nullopt;
    if (buffer.size() < 3 * longestKept)
        buffer.resize(3 * longestKept);
    char *out = buffer.data();
    // Example: U+00E9 takes the two-byte branch and gives 0xc3 0xa9; U+20AC takes the three-byte
    // branch and gives 0xe2 0x82 0xac. Bytes already written when a surrogate turns up are simply
    // abandoned.
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (unit < 0x800) {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (unit >= 0xd800 && unit <= 0xdfff) {
            return std::nullopt;
        } else {
            *out++ = char(0xe0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3f));
            *out++ = char(0x80 | (unit & 0x3f));
        }
    }
    // The buffer keeps its full size, so its own size says nothing about the text; only this
    // length does.
    return qsizetype(out - buffer.constData());
}

// Parameter indexes start at 1. Texts and blobs are bound with SQLITE_TRANSIENT, which makes
// SQLite copy the bytes during the call; without that, the next text would overwrite the shared
// buffer under an earlier binding.
void bindValue(sqlite3 *handle, sqlite3_stmt *statement, int index, const SqlValue &value, const QString &sql)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case SqlValue::Type::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
    case SqlValue::Type::Integer:
        rc = sqlite3_bind_int64(statement, index, value.toInt64());
        break;
    case SqlValue::Type::Real:
        rc = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case SqlValue::Type::Text: {
        const QString &text = *value.textIfText();
        thread_local QByteArray kept;
        if (const std::optional<qsizetype> length = bindingUtf8(text, kept)) {
            // The kept buffer is never empty, so even an empty text binds a pointer (SQLite takes a null one for NULL).
            rc = sqlite3_bind_text64(statement, index, kept.constData(), sqlite3_uint64(*length), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            const QByteArray utf8 = text.toUtf8();
            rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    case SqlValue::Type::Blob: {
        const QByteArray bytes = value.toBlob();
        // A zero-length blob must still bind a blob, not NULL.
        rc = sqlite3_bind_blob(statement, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()),
                               SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        fail(handle, sql);
}

// The storage type is read first, because the accessors below may convert the value. Text is
// fetched before its byte count, so the count is that of the UTF-8 form, and using the count keeps
// embedded zero characters. The bytes are copied at once, since SQLite's pointers do not outlive
// the next step.
SqlValue columnValue(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(statement, index));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, index));
        return SqlValue(QByteArray(data, sqlite3_column_bytes(statement, index)));
    }
    default:
        return SqlValue();
    }
}

/// Binds the arguments of one statement and steps it, handing every row to `onRow`. An `onRow` that answers a
/// Boolean stops the stepping by answering false: the rows after that one are never computed. Positional arguments
/// are taken from `nextPositional` on.
template<typename OnRow>
void runPrepared(sqlite3 *handle, sqlite3_stmt *raw, const QString &sql, const SqlArguments *positional,
                 const SqlNamedArguments *named, size_t &nextPositional, OnRow &&onRow)
{
    const int parameterCount = sqlite3_bind_parameter_count(raw);
    if (named) {
        int position = 0;
        for (const auto &[name, value] : *named) {
            // Arguments mostly come in the order of their placeholders: take the next position when its name agrees.
            ++position;
            const char *nameThere = position <= parameterCount ? sqlite3_bind_parameter_name(raw, position) : nullptr;
            const int index = nameThere && name == QLatin1StringView(nameThere)
                ? position
                : sqlite3_bind_parameter_index(raw, name.toUtf8().constData());
            // A name this statement does not use has index 0 and is skipped, which lets one set of
            // names serve several statements. A placeholder that gets no argument reads as NULL.
            // Names must include their prefix, such as ":id", because SQLite reports and looks
            // them up that way.
            if (index > 0)
                bindValue(handle, raw, index, value, sql);
        }
    } else if (positional) {
        for (int index = 1; index <= parameterCount; ++index) {
            if (nextPositional >= positional->size())
                throw DatabaseError(SQLITE_RANGE, QStringLiteral("too few arguments for the statement"), sql);
            bindValue(handle, raw, index, (*positional)[nextPositional++], sql);
        }
    }
    // One list of names is shared by all rows of the statement and built at the first row. It is
    // read after the step because a step may recompile a cached statement: a "SELECT *" run after
    // a column was added has a new column count.
    std::shared_ptr<QStringList> columns;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(handle, sql);
        const int count = sqlite3_column_count(raw);
        if (!columns) {
            columns = std::make_shared<QStringList>();
            columns->reserve(count);
            for (int i = 0; i < count; ++i)
                columns->append(QString::fromUtf8(sqlite3_column_name(raw, i)));
        }
        std::vector<SqlValue> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(columnValue(raw, i));
        if constexpr (std::is_same_v<std::invoke_result_t<OnRow &, Row &&>, bool>) {
            if (!onRow(Row(columns, std::move(values))))
                break;
        } else {
            onRow(Row(columns, std::move(values)));
        }
    }
}

bool onlySeparatorsLeft(const char *cursor, const char *end)
{
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != ';')
            return false;
    }
    return true;
}

/// Runs `sql`. Text of one statement goes through the connection's statement cache (when it has one), so it is
/// prepared once; text of several statements (separated by ";") is prepared and stepped statement by statement.
/// Positional arguments are consumed in order across the statements; named ones are looked up per statement. Rows
/// of every statement go to `onRow`.
template<typename OnRow>
void runStatements(sqlite3 *handle, StatementCache *cache, const QString &sql, const SqlArguments *positional,
                   const SqlNamedArguments *named, OnRow &&onRow)
{
    size_t nextPositional = 0;
    // Example: two statements with two and one placeholders use up three positional arguments; a
    // fourth is reported here, after both have run, so undoing their changes is up to the caller's
    // transaction. Too few arguments are noticed earlier, while binding, before the statement
    // concerned is stepped.
    const auto checkAllUsed = [&] {
        if (positional && nextPositional != positional->size())
            throw DatabaseError(SQLITE_RANGE, QStringLiteral("too many arguments for the statement"), sql);
    };
    if (cache) {
        if (const StatementCache::Lease lease = cache->find(sql)) {
            runPrepared(handle, lease.statement(), sql, positional, named, nextPositional, onRow);
            checkAllUsed();
            return;
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    bool first = true;
    while (cursor < end) {
        sqlite3_stmt *raw = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(handle, cursor, int(end - cursor), &raw, &tail) != SQLITE_OK)
            fail(handle, sql);
        cursor = tail;
        // The cursor has already moved on, so the loop still ends. The flag stays true, so a
        // leading comment does not keep a single statement out of the cache.
        if (!raw)
            continue; // blank or comment only
        // The cache is keyed by the whole text, so only a text with one statement may enter it;
        // otherwise a later hit would run the first statement and drop the rest. A comment after
        // the semicolon counts as more text, which costs the caching but not the result.
        if (cache && first && onlySeparatorsLeft(tail, end)) {
            // The lease must stay alive while the statement is stepped, hence the named variable
            // although nothing reads it.
            const StatementCache::Lease lease = cache->adopt(sql, raw);
            runPrepared(handle, raw, sql, positional, named, nextPositional, onRow);
            break;
        }
        first = false;
        StatementPtr statement(raw);
        runPrepared(handle, raw, sql, positional, named, nextPositional, onRow);
    }
    checkAllUsed();
}

} // namespace

void Database::execute(const QString &sql, const SqlArguments &arguments)
{
    runStatements(m_handle, m_cache, sql, &arguments, nullptr, [](Row &&) {});
}

void Database::execute(const QString &sql, const SqlNamedArguments &arguments)
{
    runStatements(m_handle, m_cache, sql, nullptr, &arguments, [](Row &&) {});
}

std::vector<Row> Database::fetchAll(const QString &sql, const SqlArguments &arguments)
{
    std::vector<Row> rows;
    runStatements(m_handle, m_cache, sql, &arguments, nullptr, [&](Row &&row) { rows.push_back(std::move(row)); });
    return rows;
}

std::vector<Row> Database::fetchAll(const QString &sql, const SqlNamedArguments &arguments)
{
    std::vector<Row> rows;
    runStatements(m_handle, m_cache, sql, nullptr, &arguments, [&](Row &&row) { rows.push_back(std::move(row)); });
    return rows;
}

void Database::fetchEach(const QString &sql, const SqlArguments &arguments,
                         const std::function<void(const Row &)> &onRow)
{
    runStatements(m_handle, m_cache, sql, &arguments, nullptr, [&](Row &&row) { onRow(row); });
}

void Database::fetchEach(const QString &sql, const SqlNamedArguments &arguments,
                         const std::function<void(const Row &)> &onRow)
{
    runStatements(m_handle, m_cache, sql, nullptr, &arguments, [&](Row &&row) { onRow(row); });
}

namespace {

/// Keeps the first row and stops each statement at its first row: the rest is never stepped, so it costs nothing
/// (and an error it would raise is not raised). Statements after the first still run.
struct DatabaseFirstRow
{
    std::optional<Row> row;

    bool operator()(Row &&found)
    {
        if (!row)
            row = std::move(found);
        return false;
    }
};

} // namespace

std::optional<Row> Database::fetchOne(const QString &sql, const SqlArguments &arguments)
{
    DatabaseFirstRow first;
    runStatements(m_handle, m_cache, sql, &arguments, nullptr, first);
    return std::move(first.row);
}

std::optional<Row> Database::fetchOne(const QString &sql, const SqlNamedArguments &arguments)
{
    DatabaseFirstRow first;
    runStatements(m_handle, m_cache, sql, nullptr, &arguments, first);
    return std::move(first.row);
}

std::optional<SqlValue> Database::fetchScalar(const QString &sql, const SqlArguments &arguments)
{
    auto row = fetchOne(sql, arguments);
    if (!row || row->columnCount() == 0)
        return std::nullopt;
    // A NULL in the first column comes back as a null SqlValue inside the optional, distinct from
    // the empty optional for no row.
    return (*row)[0];
}

QStringList Database::fetchTexts(const QString &sql, const SqlArguments &arguments)
{
    QStringList texts;
    for (const Row &row : fetchAll(sql, arguments)) {
        if (row.columnCount() > 0 && !row[0].isNull())
            texts.append(row[0].toText());
    }
    return texts;
}

void Database::withStatement(const QString &sql, const std::function<void(sqlite3_stmt *)> &use)
{
    if (m_cache) {
        if (const StatementCache::Lease lease = m_cache->find(sql)) {
            use(lease.statement());
            return;
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &raw, &tail) != SQLITE_OK)
        fail(m_handle, sql);
    // Blank text leaves no statement, and finalizing a null one does nothing. SQLite itself
    // reported no error here, so the exception brings its own code and message.
    if (!raw || !onlySeparatorsLeft(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(raw);
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("not exactly one statement"), sql);
    }
    if (m_cache) {
        const StatementCache::Lease lease = m_cache->adopt(sql, raw);
        use(raw);
        return;
    }
    StatementPtr statement(raw);
    use(raw);
}

qint64 Database::lastInsertedRowId() const
{
    // An insert into a WITHOUT ROWID table, such as "content_hashes", does not change this number.
    return sqlite3_last_insert_rowid(m_handle);
}

int Database::changesCount() const
{
    // Rows removed by a foreign key's cascade are not counted: deleting one session gives 1,
    // however many cards go with it.
    return sqlite3_changes(m_handle);
}

bool Database::tableExists(const QString &table)
{
    // The comparison is case-sensitive, although SQLite's own table lookup is not, and a view of
    // that name does not count.
    return fetchOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
        .has_value();
}

std::vector<ColumnInfo> Database::columns(const QString &table)
{
    std::vector<ColumnInfo> result;
    for (const Row &row : fetchAll(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QLatin1Char(')'))) {
        ColumnInfo info;
        info.position = int(row.int64(u"cid"));
        info.name = row.text(u"name");
        info.declaredType = row.optionalText(u"type").value_or(QString());
        info.notNull = row.boolean(u"notnull");
        info.defaultValue = row.optionalText(u"dflt_value");
        info.primaryKeyIndex = int(row.int64(u"pk"));
        result.push_back(std::move(info));
    }
    return result;
}

std::vector<IndexInfo> Database::indexes(const QString &table)
{
    std::vector<IndexInfo> result;
    for (const Row &row : fetchAll(QStringLiteral("PRAGMA index_list(") + quoteIdentifier(table) + QLatin1Char(')'))) {
        IndexInfo info;
        info.name = row.text(u"name");
        info.unique = row.boolean(u"unique");
        info.origin = row.text(u"origin");
        // For idx_associations_pair this collects "session_id" and two empty names, one for each
        // of the MIN and MAX expressions, so positions still match the index's key.
        for (const Row &column :
             fetchAll(QStringLiteral("PRAGMA index_info(") + quoteIdentifier(info.name) + QLatin1Char(')')))
            info.columns.append(column.optionalText(u"name").value_or(QString()));
        result.push_back(std::move(info));
    }
    return result;
}

bool Database::isInTransaction() const
{
    return sqlite3_get_autocommit(m_handle) == 0;
}

QString sqlPlaceholders(std::size_t count)
{
    // A count of 0 gives an empty string, and SQLite accepts the resulting "IN ()" as a list that
    // matches nothing.
    QStringList marks;
    marks.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QString quoteIdentifier(const QString &identifier)
{
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace zelvo
