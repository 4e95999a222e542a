/*
 * Converts dates into SqlValue and reads a value back as integer, real, text, blob or diagnostic
 * text. The readers switch on type(), which is the variant's index cast to Type, so the enum and
 * the variant's alternatives must keep the same order.
 */
#include "kit/database/sql_value.h"

#include "kit/database/stored_date.h"

#include <QDateTime>

namespace zelvo {

// m_value starts as std::monostate, so leaving it unassigned for an invalid date is what makes the
// value NULL.
SqlValue::SqlValue(const QDateTime &value)
{
    if (value.isValid())
        m_value = formatStoredDate(value);
}

qint64 SqlValue::toInt64() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return std::get<qint64>(m_value);
    case Type::Real:
        return qint64(std::get<double>(m_value));
    case Type::Text: {
        bool ok = false;
        // Integers are tried first because a double cannot hold every 64-bit value:
        // "9007199254740993" would come back as 9007199254740992.
        const qint64 integer = std::get<QString>(m_value).trimmed().toLongLong(&ok);
        if (ok)
            return integer;
        // Handles fractions and exponents: "3.7" gives 3 and "1e3" gives 1000, while "abc" parses
        // as 0.
        return qint64(std::get<QString>(m_value).trimmed().toDouble());
    }
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(m_value)).toLongLong();
    }
    return 0;
}

double SqlValue::toDouble() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return double(std::get<qint64>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text:
        return std::get<QString>(m_value).trimmed().toDouble();
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(m_value)).toDouble();
    }
    return 0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Type::Real:
        // Seventeen significant digits let any finite double be read back exactly, at the price of
        // longer text: 0.1 becomes "0.10000000000000001".
        return QString::number(std::get<double>(m_value), 'g', 17);
    case Type::Text:
        return std::get<QString>(m_value);
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(m_value));
    }
    return {};
}

QByteArray SqlValue::toBlob() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Blob:
        return std::get<QByteArray>(m_value);
    // Numbers become the bytes of their decimal text, so the integer 42 gives the two characters
    // "42".
    default:
        return toText().toUtf8();
    }
}

QString SqlValue::debugText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("NULL");
    case Type::Integer:
    case Type::Real:
        return toText();
    case Type::Text: {
        QString text = std::get<QString>(m_value);
        // Doubles quotes as an SQL literal does: O'Brien is shown as 'O''Brien'.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case Type::Blob:
        return QStringLiteral("x'") + QString::fromLatin1(std::get<QByteArray>(m_value).toHex()) + QLatin1Char('\'');
    }
    return {};
}

} // namespace zelvo
