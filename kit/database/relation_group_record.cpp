/*
 * Moves relation groups between memory and their table, with the same field-to-column mapping in
 * both directions. fromRow decodes a fetched row and toArguments encodes a record by parameter
 * name; insert, both forms of update and fetchOne build on these two, while the SQL work is left
 * to record_persistence. insertAll skips toArguments and writes values by position, so it depends
 * on the order of columnNames. Kind and status travel as text through two constant tables, which
 * serve reading and writing alike.
 */
#include "kit/database/relation_group_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using RelationKind = RelationGroupRecord::Kind;
using RelationStatus = RelationGroupRecord::Status;

// One table answers both directions, so a kind written as "file_set" is read back as FileSet.
// These texts are stored in rows: changing one makes existing rows with the old text fail in
// fromRow.
constexpr auto kRelationKindNames = makeEnumNames<RelationKind>(
    std::pair{RelationKind::Duplicate, "duplicate"}, std::pair{RelationKind::VersionCluster, "version_cluster"},
    std::pair{RelationKind::FileSet, "file_set"}, std::pair{RelationKind::SameOrigin, "same_origin"});
constexpr auto kRelationStatusNames = makeEnumNames<RelationStatus>(
    std::pair{RelationStatus::Asserted, "asserted"}, std::pair{RelationStatus::Proposed, "proposed"},
    std::pair{RelationStatus::Confirmed, "confirmed"}, std::pair{RelationStatus::Dismissed, "dismissed"});

} // namespace

QString relationKindRawValue(RelationGroupRecord::Kind kind)
{
    return kRelationKindNames.toText(kind);
}

std::optional<RelationGroupRecord::Kind> relationKindFromRawValue(QStringView text)
{
    return kRelationKindNames.fromText(text);
}

// The list is kept by hand beside the name table, so a new kind must be added in both places. The
// static list is built on the first call, and the returned reference stays valid afterwards.
const QList<RelationGroupRecord::Kind> &allRelationKinds()
{
    static const QList<RelationKind> kinds{RelationKind::Duplicate, RelationKind::VersionCluster, RelationKind::FileSet,
                                           RelationKind::SameOrigin};
    return kinds;
}

QString relationStatusRawValue(RelationGroupRecord::Status status)
{
    return kRelationStatusNames.toText(status);
}

std::optional<RelationGroupRecord::Status> relationStatusFromRawValue(QStringView text)
{
    return kRelationStatusNames.fromText(text);
}

// insertAll writes its values in exactly this order. A new column needs an entry here, in fromRow,
// in toArguments and at the matching place in insertAll.
const QStringList &RelationGroupRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),       QStringLiteral("kind"),       QStringLiteral("status"),
        QStringLiteral("natural_key"), QStringLiteral("explain"), QStringLiteral("evidence"),
        QStringLiteral("created_by"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
    };
    return names;
}

RelationGroupRecord RelationGroupRecord::fromRow(const Row &row)
{
    RelationGroupRecord record;
    record.id = row.text(u"id");
    record.kind = requiredEnum(row, u"kind", &relationKindFromRawValue);
    record.status = requiredEnum(row, u"status", &relationStatusFromRawValue);
    record.naturalKey = row.text(u"natural_key");
    record.explain = row.text(u"explain");
    // Evidence is the one field that may be NULL; a NULL in any other column makes the decoding
    // throw.
    record.evidence = row.optionalText(u"evidence");
    record.createdBy = row.text(u"created_by");
    record.createdAt = row.date(u"created_at");
    record.updatedAt = row.date(u"updated_at");
    return record;
}

SqlNamedArguments RelationGroupRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":kind"), relationKindRawValue(kind)},
        {QStringLiteral(":status"), relationStatusRawValue(status)},
        {QStringLiteral(":natural_key"), naturalKey},
        {QStringLiteral(":explain"), explain},
        {QStringLiteral(":evidence"), evidence},
        {QStringLiteral(":created_by"), createdBy},
        {QStringLiteral(":created_at"), createdAt},
        {QStringLiteral(":updated_at"), updatedAt},
    };
}

void RelationGroupRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void RelationGroupRecord::insertAll(Database &db, std::span<const RelationGroupRecord> records)
{
    // A pass stamps all its groups with one time: its stored text is made once while it stays the same.
    std::optional<QDateTime> lastTime;
    SqlValue lastStored;
    // With createdAt and updatedAt both T in three groups, six calls convert T once; if the two
    // times differ, every call converts. QDateTime's == compares instants, so 12:00 UTC equals
    // 14:00 at +02:00, and the timeSpec check keeps such a pair from sharing one value. The
    // returned reference changes content at the next call with another time.
    const auto stored = [&](const QDateTime &time) -> const SqlValue & {
        if (!lastTime || *lastTime != time || lastTime->timeSpec() != time.timeSpec()) {
            lastTime = time;
            lastStored = SqlValue(time);
        }
        return lastStored;
    };
    record_persistence::insertRows(db, databaseTableName(), columnNames(), records.size(),
                                   [&](std::size_t index, record_persistence::RowBinder &row) {
                                       const RelationGroupRecord &record = records[index];
                                       // Values carry no names here: the nine must follow
                                       // columnNames one for one.
                                       row << record.id << relationKindRawValue(record.kind)
                                           << relationStatusRawValue(record.status) << record.naturalKey
                                           << record.explain << record.evidence << record.createdBy
                                           << stored(record.createdAt) << stored(record.updatedAt);
                                   });
}

// The row is found by the id this record holds now, so a changed id addresses another row instead
// of renaming the old one.
void RelationGroupRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

void RelationGroupRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool RelationGroupRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<RelationGroupRecord> RelationGroupRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    // An absent row gives nothing, whereas a row that is present but cannot be decoded throws from
    // fromRow.
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
