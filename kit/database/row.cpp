/*
 * Gives typed, name-based access to the values of one fetched row. Each accessor goes through
 * find: the required ones add a check for a missing column and for NULL, and the optional ones
 * turn both cases into an empty result. Number and date accessors then check the content before
 * converting, so malformed data throws with the column's name instead of passing as a default.
 */
#include "kit/database/row.h"

#include "kit/database/database_error.h"
#include "kit/database/stored_date.h"

namespace zelvo {

// The column names are shared, so many rows of one result can point to a single list. There must
// be one value per name in the same order, because find uses a name's position as the index into
// the values.
Row::Row(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

const SqlValue *Row::find(QStringView column) const
{
    if (!m_columns)
        return nullptr;
    // Records look up every column by the name it has in the table: an exact match first, which is cheap; SQLite
    // column names compare case-insensitively, so the slower comparison only when no name matches exactly.
    const qsizetype count = m_columns->size();
    const QString *names = m_columns->constData();
    for (qsizetype i = 0; i < count; ++i) {
        if (names[i].size() == column.size() && QStringView(names[i]) == column)
            return &m_values[size_t(i)];
    }
    // Asking for "ID" in a row with "id" succeeds here. In a row with "Id" and "id", asking for
    // "id" has already returned the second through the exact pass, and asking for "ID" returns the
    // first.
    for (int i = 0; i < m_columns->size(); ++i) {
        if (m_columns->at(i).compare(column, Qt::CaseInsensitive) == 0)
            return &m_values[size_t(i)];
    }
    return nullptr;
}

const SqlValue &Row::value(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found)
        throw RowDecodingError(column.toString(), QStringLiteral("no such column"));
    return *found;
}

// A missing column is reported by value() and a NULL here, so the two errors carry different
// messages.
const SqlValue &Row::required(QStringView column) const
{
    const SqlValue &found = value(column);
    if (found.isNull())
        throw RowDecodingError(column.toString(), QStringLiteral("NULL where a value is required"));
    return found;
}

QString Row::text(QStringView column) const
{
    return required(column).toText();
}

std::optional<QString> Row::optionalText(QStringView column) const
{
    const SqlValue *found = find(column);
    // A column left out of the query looks the same as a NULL one; hasColumn tells them apart.
    if (!found || found->isNull())
        return std::nullopt;
    return found->toText();
}

namespace {

// Numbers stored as text (SQLite's affinity can leave them so) are accepted; anything else fails the decoding
// instead of reading as 0.
void requireNumeric(QStringView column, const SqlValue &value)
{
    if (value.type() == SqlValue::Type::Integer || value.type() == SqlValue::Type::Real)
        return;
    // The text " 12 " passes after trimming, while "12a" and an empty text throw.
    bool ok = false;
    value.toText().trimmed().toDouble(&ok);
    if (!ok)
        throw RowDecodingError(column.toString(), QStringLiteral("not a number: ") + value.debugText());
}

} // namespace

qint64 Row::int64(QStringView column) const
{
    const SqlValue &found = required(column);
    requireNumeric(column, found);
    return found.toInt64();
}

std::optional<qint64> Row::optionalInt64(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found || found->isNull())
        return std::nullopt;
    requireNumeric(column, *found);
    return found->toInt64();
}

double Row::real(QStringView column) const
{
    const SqlValue &found = required(column);
    requireNumeric(column, found);
    return found.toDouble();
}

std::optional<double> Row::optionalReal(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found || found->isNull())
        return std::nullopt;
    requireNumeric(column, *found);
    return found->toDouble();
}

bool Row::boolean(QStringView column) const
{
    // Any nonzero number counts as true, so 2 reads as true just like 1.
    return int64(column) != 0;
}

std::optional<bool> Row::optionalBoolean(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found || found->isNull())
        return std::nullopt;
    requireNumeric(column, *found);
    return found->toInt64() != 0;
}

QByteArray Row::blob(QStringView column) const
{
    return required(column).toBlob();
}

std::optional<QByteArray> Row::optionalBlob(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found || found->isNull())
        return std::nullopt;
    return found->toBlob();
}

QDateTime Row::date(QStringView column) const
{
    const QString stored = required(column).toText();
    const auto parsed = parseStoredDate(stored);
    if (!parsed)
        throw RowDecodingError(column.toString(), QStringLiteral("not a stored date: ") + stored);
    return *parsed;
}

std::optional<QDateTime> Row::optionalDate(QStringView column) const
{
    const SqlValue *found = find(column);
    if (!found || found->isNull())
        return std::nullopt;
    // The value is known to be present and not NULL here, so date() can fail only on text that is
    // not a stored date.
    return date(column);
}

} // namespace zelvo
