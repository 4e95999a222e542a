/*
 * Turns rows of the associations table into link values and back, and runs their single-row reads
 * and writes. A read passes a fetched row to fromRow; a write passes the named values of
 * toArguments to the record_persistence helpers, with id as the key for updates. The direction
 * crosses that boundary as text, through one name table used both ways. A record is a plain copy,
 * so changed fields reach the database only through insert or update.
 */
#include "kit/database/association_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using Direction = AssociationRecord::Direction;

// These texts are what the direction column holds, so changing one makes rows already written with
// the old text fail to decode. A new enumerator needs an entry here and in
// allAssociationDirections.
constexpr auto kDirectionNames
    = makeEnumNames<Direction>(std::pair{Direction::None, "none"}, std::pair{Direction::Forward, "forward"},
                               std::pair{Direction::Backward, "backward"});

} // namespace

QString associationDirectionRawValue(AssociationRecord::Direction direction)
{
    return kDirectionNames.toText(direction);
}

std::optional<AssociationRecord::Direction> associationDirectionFromRawValue(QStringView text)
{
    return kDirectionNames.fromText(text);
}

const QList<AssociationRecord::Direction> &allAssociationDirections()
{
    static const QList<Direction> directions{Direction::None, Direction::Forward, Direction::Backward};
    return directions;
}

// Compares the given id with both ends in turn: for a link from "a" to "b", asking with "b" gives
// "a" and asking with "c" gives nothing. The stored direction plays no part.
std::optional<QString> AssociationRecord::otherEnd(const QString &refId) const
{
    if (refId == fromRefId)
        return toRefId;
    if (refId == toRefId)
        return fromRefId;
    return std::nullopt;
}

const QStringList &AssociationRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),    QStringLiteral("session_id"), QStringLiteral("from_ref_id"), QStringLiteral("to_ref_id"),
        QStringLiteral("label"), QStringLiteral("direction"),  QStringLiteral("created_by"),  QStringLiteral("created_at"),
    };
    return names;
}

AssociationRecord AssociationRecord::fromRow(const Row &row)
{
    AssociationRecord record;
    record.id = row.text(u"id");
    record.sessionId = row.text(u"session_id");
    record.fromRefId = row.text(u"from_ref_id");
    record.toRefId = row.text(u"to_ref_id");
    record.label = row.optionalText(u"label");
    record.direction = requiredEnum(row, u"direction", &associationDirectionFromRawValue);
    record.createdBy = row.text(u"created_by");
    record.createdAt = row.date(u"created_at");
    return record;
}

// Each key is a column name behind a colon, so a new column has to be added here as well as in
// columnNames and fromRow.
SqlNamedArguments AssociationRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":from_ref_id"), fromRefId},
        {QStringLiteral(":to_ref_id"), toRefId},
        {QStringLiteral(":label"), label},
        {QStringLiteral(":direction"), associationDirectionRawValue(direction)},
        {QStringLiteral(":created_by"), createdBy},
        {QStringLiteral(":created_at"), createdAt},
    };
}

void AssociationRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void AssociationRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// All eight values are built even for a partial update; the column list then limits which of them
// are written.
void AssociationRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool AssociationRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<AssociationRecord> AssociationRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
