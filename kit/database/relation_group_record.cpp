#include "kit/database/relation_group_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using Kind = RelationGroupRecord::Kind;
using Status = RelationGroupRecord::Status;

constexpr auto kKindNames
    = makeEnumNames<Kind>(std::pair{Kind::Duplicate, "duplicate"}, std::pair{Kind::VersionCluster, "version_cluster"},
                          std::pair{Kind::FileSet, "file_set"}, std::pair{Kind::SameOrigin, "same_origin"});
constexpr auto kStatusNames
    = makeEnumNames<Status>(std::pair{Status::Asserted, "asserted"}, std::pair{Status::Proposed, "proposed"},
                            std::pair{Status::Confirmed, "confirmed"}, std::pair{Status::Dismissed, "dismissed"});

} // namespace

QString relationKindRawValue(RelationGroupRecord::Kind kind)
{
    return kKindNames.toText(kind);
}

std::optional<RelationGroupRecord::Kind> relationKindFromRawValue(QStringView text)
{
    return kKindNames.fromText(text);
}

const QList<RelationGroupRecord::Kind> &allRelationKinds()
{
    static const QList<Kind> kinds{Kind::Duplicate, Kind::VersionCluster, Kind::FileSet, Kind::SameOrigin};
    return kinds;
}

QString relationStatusRawValue(RelationGroupRecord::Status status)
{
    return kStatusNames.toText(status);
}

std::optional<RelationGroupRecord::Status> relationStatusFromRawValue(QStringView text)
{
    return kStatusNames.fromText(text);
}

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
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
