#include "kit/relations/relation_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>

namespace zelvo {

namespace {

/// Groups with their members in two statements: the groups that `where` selects, ordered by natural key, then the
/// members of exactly those groups. One joined statement repeated every group's columns, its evidence included, on
/// each member's row: a duplicate group of 10,000 files carries evidence that grows with its members, so the join
/// read (and sorted, and decoded) that text 10,000 times over.
QList<RelationStore::GroupWithMembers> fetchGroupsWithMembers(Database &db, const QString &where,
                                                             const SqlArguments &arguments)
{
    QList<RelationStore::GroupWithMembers> result;
    QHash<QString, qsizetype> indexOfGroup;
    nlohmann::json groupIds = nlohmann::json::array();
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT g.* FROM relation_groups g\n") + where
                                          + QStringLiteral("\nORDER BY g.natural_key, g.id"),
                                      arguments)) {
        result.append({RelationGroupRecord::fromRow(row), {}});
        indexOfGroup.insert(result.constLast().group.id, result.size() - 1);
        groupIds.push_back(result.constLast().group.id.toStdString());
    }
    if (result.isEmpty())
        return result;
    // Read in the same transaction as the groups, so the two statements see one state of the tables.
    const QString members = QStringLiteral("SELECT m.group_id AS group_id, m.ref_id AS ref_id, m.role AS role "
                                           "FROM relation_members m "
                                           "WHERE m.group_id IN (SELECT value FROM json_each(?)) "
                                           "ORDER BY m.group_id, m.ref_id");
    for (const Row &row : db.fetchAll(members, SqlArguments{QString::fromStdString(groupIds.dump())})) {
        const auto found = indexOfGroup.constFind(row.text(u"group_id"));
        if (found != indexOfGroup.constEnd())
            result[*found].members.append(RelationMemberRecord::fromRow(row));
    }
    return result;
}

} // namespace

std::optional<RelationStore::GroupWithMembers> RelationStore::group(const QString &naturalKey) const
{
    return m_db->read([&](Database &db) -> std::optional<GroupWithMembers> {
        QList<GroupWithMembers> found
            = fetchGroupsWithMembers(db, QStringLiteral("WHERE g.natural_key = ?"), SqlArguments{naturalKey});
        if (found.isEmpty())
            return std::nullopt;
        return found.takeFirst();
    });
}

QList<RelationStore::GroupWithMembers> RelationStore::groupsContaining(const QString &refId) const
{
    return m_db->read([&](Database &db) {
        return fetchGroupsWithMembers(
            db, QStringLiteral("WHERE g.id IN (SELECT group_id FROM relation_members WHERE ref_id = ?)"),
            SqlArguments{refId});
    });
}

QList<RelationStore::GroupWithMembers> RelationStore::groupsContainingAny(const QSet<QString> &refIds) const
{
    if (refIds.isEmpty())
        return {};
    // Sorted, so that the same set binds the same argument. One JSON array parameter, whatever the number of files.
    QStringList sorted(refIds.begin(), refIds.end());
    std::sort(sorted.begin(), sorted.end());
    nlohmann::json array = nlohmann::json::array();
    for (const QString &id : std::as_const(sorted))
        array.push_back(id.toStdString());
    const QString idArray = QString::fromStdString(array.dump());
    return m_db->read([&](Database &db) {
        return fetchGroupsWithMembers(db,
                                      QStringLiteral("WHERE g.id IN (SELECT group_id FROM relation_members "
                                                     "WHERE ref_id IN (SELECT value FROM json_each(?)))"),
                                      SqlArguments{idArray});
    });
}

QList<RelationStore::GroupWithMembers> RelationStore::allGroups(std::optional<RelationGroupRecord::Kind> kind) const
{
    return m_db->read([&](Database &db) {
        if (kind)
            return fetchGroupsWithMembers(db, QStringLiteral("WHERE g.kind = ?"),
                                          SqlArguments{relationKindRawValue(*kind)});
        return fetchGroupsWithMembers(db, {}, {});
    });
}

} // namespace zelvo
