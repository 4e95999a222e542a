/*
 * Translates between ShelfItemRecord values and rows of the shelf_items table. fetchOne() goes
 * through fromRow(), and insert() and both update() forms go through toArguments(), with
 * record_persistence running the statements against the id key. The columns are plain text,
 * integer and date values, so no JSON step is involved. columnNames(), fromRow() and toArguments()
 * have to name the same columns.
 */
#include "kit/database/shelf_item_record.h"

#include "kit/database/record_persistence.h"

namespace zelvo {

// A token without a name, or a name without a token, counts as no group. Empty strings count as
// present, because only the optionals are tested.
std::optional<ShelfItemRecord::GroupTag> ShelfItemRecord::groupTag() const
{
    if (!groupToken || !groupName)
        return std::nullopt;
    return GroupTag{*groupToken, *groupName};
}

const QStringList &ShelfItemRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),         QStringLiteral("file_ref_id"),       QStringLiteral("sort_order"),
        QStringLiteral("added_at"),   QStringLiteral("source_session_id"), QStringLiteral("group_token"),
        QStringLiteral("group_name"),
    };
    return names;
}

ShelfItemRecord ShelfItemRecord::fromRow(const Row &row)
{
    ShelfItemRecord record;
    record.id = row.text(u"id");
    record.fileRefId = row.text(u"file_ref_id");
    record.sortOrder = row.int64(u"sort_order");
    record.addedAt = row.date(u"added_at");
    record.sourceSessionId = row.optionalText(u"source_session_id");
    record.groupToken = row.optionalText(u"group_token");
    record.groupName = row.optionalText(u"group_name");
    return record;
}

// An item without a group or source session binds NULL for those columns, since SqlValue turns an
// empty optional into NULL.
SqlNamedArguments ShelfItemRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":file_ref_id"), fileRefId},
        {QStringLiteral(":sort_order"), sortOrder},
        {QStringLiteral(":added_at"), addedAt},
        {QStringLiteral(":source_session_id"), sourceSessionId},
        {QStringLiteral(":group_token"), groupToken},
        {QStringLiteral(":group_name"), groupName},
    };
}

void ShelfItemRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void ShelfItemRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// When changing the group this way, list both group_token and group_name. Writing only one can
// leave a half-filled pair, which groupTag() reports as no group.
void ShelfItemRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool ShelfItemRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

// Returns nullopt only when no row has this id; a row that lacks a required value throws from
// fromRow().
std::optional<ShelfItemRecord> ShelfItemRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
