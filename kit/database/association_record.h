#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// A user-made link between two file references of a space: a row of "associations". The schema allows one link
/// per unordered pair in a space and none from a file to itself.
struct AssociationRecord
{
    enum class Direction { None, Forward, Backward };

    QString id;
    QString sessionId;
    QString fromRefId;
    QString toRefId;
    std::optional<QString> label;
    Direction direction = Direction::None;
    /// "user" for a link drawn on the canvas.
    QString createdBy;
    QDateTime createdAt;

    /// The other end of the link from `refId`; nothing when `refId` is neither end.
    std::optional<QString> otherEnd(const QString &refId) const;
    /// The unordered pair {from, to}: equal for links between the same two files whichever way they were drawn.
    QSet<QString> pairKey() const { return {fromRefId, toRefId}; }

    static QString databaseTableName() { return QStringLiteral("associations"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column or an unknown "direction".
    static AssociationRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<AssociationRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const AssociationRecord &, const AssociationRecord &) = default;
};

QString associationDirectionRawValue(AssociationRecord::Direction direction);
std::optional<AssociationRecord::Direction> associationDirectionFromRawValue(QStringView text);
/// None, forward, backward.
const QList<AssociationRecord::Direction> &allAssociationDirections();

} // namespace zelvo
