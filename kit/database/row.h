#pragma once

#include "kit/database/sql_value.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

/// One fetched row: values by column index or by column name. The typed accessors decode the stored forms and throw
/// `RowDecodingError` naming the column when a required value is missing, NULL or malformed.
class Row
{
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values);

    int columnCount() const { return int(m_values.size()); }
    QString columnName(int index) const { return m_columns->at(index); }
    const QStringList &columnNames() const { return *m_columns; }
    const SqlValue &operator[](int index) const { return m_values.at(size_t(index)); }
    /// The value of the named column, or nullptr when the row has no such column.
    const SqlValue *find(QStringView column) const;
    bool hasColumn(QStringView column) const { return find(column) != nullptr; }
    /// The value of the named column; throws when the row has no such column.
    const SqlValue &value(QStringView column) const;

    QString text(QStringView column) const;
    std::optional<QString> optionalText(QStringView column) const;
    qint64 int64(QStringView column) const;
    std::optional<qint64> optionalInt64(QStringView column) const;
    double real(QStringView column) const;
    std::optional<double> optionalReal(QStringView column) const;
    bool boolean(QStringView column) const;
    std::optional<bool> optionalBoolean(QStringView column) const;
    QByteArray blob(QStringView column) const;
    std::optional<QByteArray> optionalBlob(QStringView column) const;
    /// A DATETIME column in the stored text form "yyyy-MM-dd HH:mm:ss.SSS" (UTC).
    QDateTime date(QStringView column) const;
    std::optional<QDateTime> optionalDate(QStringView column) const;

private:
    const SqlValue &required(QStringView column) const;

    std::shared_ptr<const QStringList> m_columns;
    std::vector<SqlValue> m_values;
};

} // namespace zelvo
