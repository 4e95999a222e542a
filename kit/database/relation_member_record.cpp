/*
 * Stores and loads the membership of files in relation groups, where group id and reference id
 * together identify a row and the role is the sole other value. Single-row calls pass named
 * arguments to record_persistence, and insertAll passes bare values in the order of columnNames. A
 * missing role is carried as NULL in both directions.
 */
#include "kit/database/relation_member_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using Role = RelationMemberRecord::Role;

constexpr auto kRoleNames
    = makeEnumNames<Role>(std::pair{Role::Latest, "latest"}, std::pair{Role::Superseded, "superseded"},
                          std::pair{Role::Primary, "primary"}, std::pair{Role::Sidecar, "sidecar"});

// deleteOne and fetchOne share this key, so both always name the two columns; one id alone could
// match several members.
SqlNamedArguments keyArguments(const QString &groupId, const QString &refId)
{
    return {{QStringLiteral(":group_id"), groupId}, {QStringLiteral(":ref_id"), refId}};
}

} // namespace

QString relationRoleRawValue(RelationMemberRecord::Role role)
{
    return kRoleNames.toText(role);
}

std::optional<RelationMemberRecord::Role> relationRoleFromRawValue(QStringView text)
{
    return kRoleNames.fromText(text);
}

const QStringList &RelationMemberRecord::columnNames()
{
    static const QStringList names{QStringLiteral("group_id"), QStringLiteral("ref_id"), QStringLiteral("role")};
    return names;
}

RelationMemberRecord RelationMemberRecord::fromRow(const Row &row)
{
    RelationMemberRecord record;
    record.groupId = row.text(u"group_id");
    record.refId = row.text(u"ref_id");
    // NULL is a normal value here and becomes an empty optional, while an unknown text still
    // fails.
    record.role = optionalEnum(row, u"role", &relationRoleFromRawValue);
    return record;
}

SqlNamedArguments RelationMemberRecord::toArguments() const
{
    return {
        {QStringLiteral(":group_id"), groupId},
        {QStringLiteral(":ref_id"), refId},
        {QStringLiteral(":role"), optionalRawValue(role, &relationRoleRawValue)},
    };
}

void RelationMemberRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void RelationMemberRecord::insertAll(Database &db, std::span<const RelationMemberRecord> records)
{
    record_persistence::insertRows(db, databaseTableName(), columnNames(), records.size(),
                                   [&](std::size_t index, record_persistence::RowBinder &row) {
                                       const RelationMemberRecord &record = records[index];
                                       // The order must match columnNames: group, reference, role.
                                       // The role goes out as a Latin-1 view from the name table,
                                       // which avoids building a QString for each row. Both
                                       // branches are spelled as the same optional type because a
                                       // bare view and nullopt have no common type.
                                       row << record.groupId << record.refId
                                           << (record.role ? std::optional<QLatin1StringView>(
                                                                 kRoleNames.toLatin1(*record.role))
                                                           : std::nullopt);
                                   });
}

// Both key columns select the row, using the values held now. Moving a member to another group
// therefore takes a delete and an insert, since an update with a changed groupId would look for a
// row under the new key.
void RelationMemberRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("group_id"), QStringLiteral("ref_id")},
                                  toArguments());
}

bool RelationMemberRecord::deleteOne(Database &db, const QString &groupId, const QString &refId)
{
    return record_persistence::deleteRow(db, databaseTableName(), keyArguments(groupId, refId));
}

std::optional<RelationMemberRecord> RelationMemberRecord::fetchOne(Database &db, const QString &groupId,
                                                                   const QString &refId)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), keyArguments(groupId, refId));
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
