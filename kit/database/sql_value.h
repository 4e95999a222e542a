#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

class QDateTime;

namespace zelvo {

/// One SQLite value: NULL, integer, real, text or blob. Converts implicitly from the C++ types that are bound to
/// statements; dates are bound in their stored text form.
class SqlValue
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(bool value) : m_value(qint64(value ? 1 : 0)) {}
    SqlValue(int value) : m_value(qint64(value)) {}
    SqlValue(unsigned value) : m_value(qint64(value)) {}
    SqlValue(long value) : m_value(qint64(value)) {}
    SqlValue(long long value) : m_value(qint64(value)) {}
    SqlValue(unsigned long value) : m_value(qint64(value)) {}
    SqlValue(unsigned long long value) : m_value(qint64(value)) {}
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString &value) : m_value(value) {}
    SqlValue(QString &&value) : m_value(std::move(value)) {}
    SqlValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &value) : m_value(value) {}
    SqlValue(QByteArray &&value) : m_value(std::move(value)) {}
    /// A date, written as "yyyy-MM-dd HH:mm:ss.SSS" in UTC. An invalid date binds NULL.
    SqlValue(const QDateTime &value);
    template<typename T>
    SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    /// Conversions follow SQLite's own: text that is not a number gives 0, NULL gives 0 or empty.
    qint64 toInt64() const;
    double toDouble() const;
    QString toText() const;
    QByteArray toBlob() const;
    /// The text itself, without a copy, when the value is text; nullptr otherwise.
    const QString *textIfText() const { return std::get_if<QString>(&m_value); }

    /// A readable form for diagnostics and kitctl: NULL, numbers, quoted text, x'..' blobs.
    QString debugText() const;

    friend bool operator==(const SqlValue &, const SqlValue &) = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

} // namespace zelvo
