/*
 * Builds and runs the INSERT, UPDATE, DELETE and SELECT statements shared by the record types,
 * from table names and ":column" arguments. Single inserts and updates keep their SQL in
 * per-thread caches, keyed by table and argument names, so repeated writes skip the text building.
 * Bulk inserts split their rows into statements of falling size; a RowBinder binds each value by
 * position, while a Storage object keeps the bound bytes in place until the statement has run.
 * Failures surface as DatabaseError, and misuse by the calling code as std::invalid_argument.
 */
#include "kit/database/record_persistence.h"

#include "kit/database/database_error.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace zelvo::record_persistence {

namespace {

// ":session_id" gives "session_id"; a name without the colon is returned unchanged.
QString columnOf(const QString &argumentName)
{
    return argumentName.startsWith(u':') ? argumentName.mid(1) : argumentName;
}

// For "id" this gives the quoted column followed by = :id, and further columns are joined with
// AND. At least one column is needed: an empty list leaves nothing after WHERE, which SQLite
// rejects as a syntax error.
QString keyCondition(const QStringList &keyColumns)
{
    QStringList terms;
    for (const QString &column : keyColumns)
        terms.append(quoteIdentifier(column) + QStringLiteral(" = :") + column);
    return terms.join(QStringLiteral(" AND "));
}

/// The most rows one multi-row INSERT takes: enough that the work each statement costs (its cursors, checks and
/// halting) is shared by many rows, few enough that its prepared form stays small. The rest go in statements of the
/// smaller sizes, so that every size's text is prepared once per connection.
constexpr std::size_t kPersistenceRowsPerInsert[] = {256, 16, 1};

// Call this directly after the SQLite call that failed: code and message belong to the connection,
// and another call on it may replace them.
[[noreturn]] void persistenceFail(sqlite3 *handle, const QString &sql)
{
    throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql);
}

/// "INSERT INTO table (columns) VALUES (?, ...), ..." of `rows` rows.
QString persistenceInsertText(const QString &table, const QStringList &columns, std::size_t rows)
{
    QStringList quoted;
    quoted.reserve(columns.size());
    for (const QString &column : columns)
        quoted.append(quoteIdentifier(column));
    const QString row = QLatin1Char('(') + sqlPlaceholders(std::size_t(columns.size())) + QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoteIdentifier(table), quoted.join(QStringLiteral(", ")));
    // Room for each row's placeholders and one comma, so that appending up to 256 rows does not
    // keep reallocating the text.
    sql.reserve(sql.size() + qsizetype(rows) * (row.size() + 1));
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        sql += row;
    }
    return sql;
}

QStringList keyColumnsOf(const SqlNamedArguments &key)
{
    QStringList columns;
    for (const auto &[name, value] : key)
        columns.append(columnOf(name));
    return columns;
}

} // namespace

void insertRow(Database &db, const QString &table, const SqlNamedArguments &values)
{
    // Bulk inserts write one table with the same columns many times: the statement text is made once per thread.
    thread_local QHash<QString, QString> statements;
    // The zero character keeps names apart: without it, the names "a", "bc" and "ab", "c" would
    // share one key and so one statement.
    QString key = table;
    for (const auto &[name, value] : values)
        key += QChar(0) + name;
    auto known = statements.constFind(key);
    if (known == statements.cend()) {
        QStringList columns;
        QStringList placeholders;
        for (const auto &[name, value] : values) {
            const QString column = columnOf(name);
            columns.append(quoteIdentifier(column));
            placeholders.append(u':' + column);
        }
        // Emptying the cache at 64 entries bounds its memory. It has to happen before the insert
        // below, since clearing afterwards would invalidate the iterator used by execute.
        if (statements.size() >= 64)
            statements.clear();
        known = statements.insert(key, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")),
                                                placeholders.join(QStringLiteral(", "))));
    }
    db.execute(*known, values);
}

/// The texts of a statement's rows, made UTF-8 in blocks that stay in place until the statement has run (and are
/// used again by the next one), and the texts and blobs bound straight from their own bytes.
struct RowBinder::Storage
{
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // The vector may grow while earlier values are already bound: moving a QByteArray leaves its
    // heap bytes where they are, so the pointers SQLite holds stay valid.
    std::vector<QByteArray> kept;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t block = 0;
    std::size_t used = 0;

    /// `bytes` (at most a block) of room that stays until `clear`.
    char *room(std::size_t bytes)
    {
        Q_ASSERT(bytes <= kBlockSize);
        // With 65,000 bytes used, a request for 1,000 would end past 65,536, so it starts at
        // offset 0 of the next block and the last 536 bytes stay unused. Text is never split,
        // because SQLite needs each value in one piece.
        if (blocks.empty() || used + bytes > kBlockSize) {
            if (!blocks.empty())
                ++block;
            if (block == blocks.size())
                blocks.push_back(std::make_unique<char[]>(kBlockSize));
            used = 0;
        }
        char *at = blocks[block].get() + used;
        used += bytes;
        return at;
    }

    // The blocks stay allocated, so the next batch overwrites them. Call this only once the
    // statement has finished with its values, as its bindings still point into this memory.
    void clear()
    {
        kept.clear();
        block = 0;
        used = 0;
    }
};

void RowBinder::check(int rc) const
{
    if (rc != SQLITE_OK)
        persistenceFail(m_handle, m_sql);
}

RowBinder &RowBinder::bindNull()
{
    // SQLite numbers parameters from 1, so the counter is raised before use and afterwards equals
    // the number of values bound.
    check(sqlite3_bind_null(m_statement, ++m_bound));
    return *this;
}

RowBinder &RowBinder::operator<<(const QString &text)
{
    // Most texts (identifiers, enumeration names, most paths) are ASCII: their UTF-8 is their code units narrowed.
    const qsizetype size = text.size();
    if (std::size_t(size) <= Storage::kBlockSize) {
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        char16_t any = 0;
        // OR-ing all units tests the text in one pass without branches: the result stays below
        // 0x80 exactly when every unit does. 'A' and 'z' give 0x7B, while a single U+00E9 pushes
        // it over.
        for (qsizetype i = 0; i < size; ++i)
            any |= units[i];
        if (any < 0x80) {
            char *bytes = m_storage.room(std::size_t(size));
            for (qsizetype i = 0; i < size; ++i)
                bytes[i] = char(units[i]);
            // SQLITE_STATIC tells SQLite not to copy, which is why the bytes must lie in the
            // storage. An empty text passes "" because a null pointer would bind NULL.
            check(sqlite3_bind_text(m_statement, ++m_bound, size > 0 ? bytes : "", int(size), SQLITE_STATIC));
            return *this;
        }
    }
    // Texts with other characters, or with more units than a block holds, get a byte array of
    // their own.
    const QByteArray &utf8 = m_storage.kept.emplace_back(text.toUtf8());
    check(sqlite3_bind_text(m_statement, ++m_bound, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()),
                            SQLITE_STATIC));
    return *this;
}

RowBinder &RowBinder::operator<<(const std::optional<QString> &text)
{
    return text ? *this << *text : bindNull();
}

RowBinder &RowBinder::operator<<(qint64 value)
{
    check(sqlite3_bind_int64(m_statement, ++m_bound, value));
    return *this;
}

RowBinder &RowBinder::operator<<(const std::optional<qint64> &value)
{
    return value ? *this << *value : bindNull();
}

RowBinder &RowBinder::operator<<(double value)
{
    check(sqlite3_bind_double(m_statement, ++m_bound, value));
    return *this;
}

RowBinder &RowBinder::operator<<(const std::optional<double> &value)
{
    return value ? *this << *value : bindNull();
}

RowBinder &RowBinder::operator<<(const QByteArray &blob)
{
    // A zero-length blob must still bind a blob, not NULL.
    const QByteArray &bytes = m_storage.kept.emplace_back(blob);
    check(sqlite3_bind_blob(m_statement, ++m_bound, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()),
                            SQLITE_STATIC));
    return *this;
}

RowBinder &RowBinder::operator<<(QLatin1StringView literal)
{
    // Latin-1 and UTF-8 agree only below 0x80; a higher byte would be bound as malformed UTF-8.
    Q_ASSERT_X(std::all_of(literal.begin(), literal.end(), [](char c) { return quint8(c) < 0x80; }),
               "RowBinder", "bound literals are ASCII");
    check(sqlite3_bind_text(m_statement, ++m_bound, literal.isEmpty() ? "" : literal.data(), int(literal.size()),
                            SQLITE_STATIC));
    return *this;
}

RowBinder &RowBinder::operator<<(std::optional<QLatin1StringView> literal)
{
    return literal ? *this << *literal : bindNull();
}

RowBinder &RowBinder::operator<<(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return bindNull();
    case SqlValue::Type::Integer:
        return *this << value.toInt64();
    case SqlValue::Type::Real:
        return *this << value.toDouble();
    case SqlValue::Type::Text:
        return *this << value.toText();
    case SqlValue::Type::Blob:
        return *this << value.toBlob();
    }
    return bindNull();
}

void insertRows(Database &db, const QString &table, const QStringList &columns, std::size_t count,
                const std::function<void(std::size_t index, RowBinder &row)> &bindRow)
{
    if (count == 0)
        return;
    if (columns.isEmpty())
        throw std::invalid_argument("no columns to insert into " + table.toStdString());
    sqlite3 *handle = db.handle();
    const int columnCount = int(columns.size());
    // Passing -1 reads the connection's limit without changing it.
    const std::size_t variableLimit = std::size_t(std::max(1, sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
    RowBinder::Storage storage;
    std::size_t next = 0;
    for (const std::size_t wanted : kPersistenceRowsPerInsert) {
        // 300 rows of 10 columns with a limit of 999 variables give batches of 99, 16 and 1: three
        // of 99 leave 3 rows, 16 is skipped, and the last size runs three times. The lower bound
        // of 1 matters when the columns outnumber the limit: zero rows would make the loop below
        // endless, whereas one row lets SQLite report the error.
        const std::size_t rows = std::max<std::size_t>(1, std::min(wanted, variableLimit / std::size_t(columnCount)));
        if (count - next < rows)
            continue;
        const QString sql = persistenceInsertText(table, columns, rows);
        db.withStatement(sql, [&](sqlite3_stmt *statement) {
            // Each value adds at most one entry, so the vector does not grow during a batch, and
            // clearing it keeps the capacity.
            storage.kept.reserve(rows * std::size_t(columnCount));
            while (count - next >= rows) {
                // A fresh binder per batch restarts the parameter count, so each batch rebinds
                // from parameter 1.
                RowBinder binder(handle, statement, sql, storage);
                for (std::size_t i = 0; i < rows; ++i) {
                    bindRow(next + i, binder);
                    // With 5 columns the count must be 10 after the second row. A missing value
                    // would shift every later row by one column, and the last parameters would
                    // keep the previous batch's bindings, which a reset does not clear.
                    if (binder.m_bound != columnCount * int(i + 1))
                        throw std::invalid_argument("a row of " + table.toStdString()
                                                    + " bound other than one value per column");
                }
                if (sqlite3_step(statement) != SQLITE_DONE)
                    persistenceFail(handle, sql);
                // The reset has to come before the next batch, since SQLite refuses to bind to a
                // statement that has been stepped and not reset.
                sqlite3_reset(statement);
                storage.clear();
                next += rows;
            }
        });
    }
    Q_ASSERT(next == count);
}

void updateRow(Database &db, const QString &table, const QStringList &keyColumns, const SqlNamedArguments &values,
               const std::optional<QStringList> &onlyColumns)
{
    // A run updates the same columns of many rows: the statement and its arguments' names are made once per thread.
    struct Made
    {
        QString sql;
        std::vector<QString> names; ///< per value: its placeholder, empty when it is neither key nor written
    };
    thread_local QHash<QString, Made> statements;
    // The character U+0001 separates the sections and zero separates names within them. An empty
    // onlyColumns still adds its separator, so "write nothing" and "write everything" have
    // different keys.
    QString key = table + QChar(1) + keyColumns.join(QChar(0)) + QChar(1);
    for (const auto &[name, value] : values)
        key += name + QChar(0);
    if (onlyColumns)
        key += QChar(1) + onlyColumns->join(QChar(0));
    if (const auto known = statements.constFind(key); known != statements.cend()) {
        SqlNamedArguments arguments;
        size_t index = 0;
        for (const auto &[name, value] : values) {
            // Names are matched to values by position, which works because the key holds all value
            // names in order. Skipped values have no placeholder in the statement.
            if (const QString &placeholder = known->names[index++]; !placeholder.isEmpty())
                arguments.append(placeholder, value);
        }
        db.execute(known->sql, arguments);
        // SQLite counts a matched row even if its values stay the same, so zero means that the key
        // was not found.
        if (db.changesCount() == 0)
            throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
        return;
    }

    QStringList valueColumns;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        if (!keyColumns.contains(column))
            valueColumns.append(column);
    }
    // These checks throw before anything is cached, so the shorter path above sees only column
    // lists that have passed them.
    if (onlyColumns) {
        for (const QString &column : *onlyColumns) {
            if (!valueColumns.contains(column))
                throw std::invalid_argument("not an updatable column of " + table.toStdString() + ": "
                                            + column.toStdString());
        }
    }

    QStringList assignments;
    SqlNamedArguments arguments;
    std::vector<QString> names;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        const bool isKey = keyColumns.contains(column);
        const bool isWritten = !isKey && (!onlyColumns || onlyColumns->contains(column));
        if (isWritten)
            assignments.append(quoteIdentifier(column) + QStringLiteral(" = :") + column);
        // Updating only "status" of a plan gives the names ":id", "", "", ":status", "": the key
        // is bound for the WHERE clause, and the empty entries mark values to leave out.
        names.push_back(isKey || isWritten ? u':' + column : QString());
        if (isKey || isWritten)
            arguments.append(names.back(), value);
    }

    // Reached when onlyColumns is empty or the record has no column besides its key. At this point
    // the arguments hold just the key values, which is what fetchRow needs.
    if (assignments.isEmpty()) {
        // Nothing to write; the row must still exist.
        SqlNamedArguments key;
        for (const auto &[name, value] : arguments)
            key.append(name, value);
        if (!fetchRow(db, table, key))
            throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
        return;
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(quoteIdentifier(table), assignments.join(QStringLiteral(", ")),
                                 keyCondition(keyColumns));
    db.execute(sql, arguments);
    if (statements.size() >= 64)
        statements.clear();
    // Cached only after execute has returned, so a statement that failed is built again next time.
    // Finding no row does not prevent caching, since the text itself is valid.
    statements.insert(key, Made{sql, std::move(names)});
    if (db.changesCount() == 0)
        throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
}

bool deleteRow(Database &db, const QString &table, const SqlNamedArguments &key)
{
    // The condition is built from the same names that are bound, so a key of several columns must
    // match in all of them.
    db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(table), keyCondition(keyColumnsOf(key))),
               key);
    return db.changesCount() > 0;
}

std::optional<Row> fetchRow(Database &db, const QString &table, const SqlNamedArguments &key)
{
    return db.fetchOne(
        QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quoteIdentifier(table), keyCondition(keyColumnsOf(key))), key);
}

} // namespace zelvo::record_persistence
