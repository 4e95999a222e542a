#include "kit/relations/relation_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

namespace {

/// Groups with their members in one statement: the group columns, then the member columns (NULL for a group
/// without member rows). Rows come ordered by natural key, so the rows of one group are adjacent.
const QString kGroupsWithMembers = QStringLiteral(
    "SELECT g.*, m.group_id AS group_id, m.ref_id AS ref_id, m.role AS role\n"
    "FROM relation_groups g LEFT JOIN relation_members m ON m.group_id = g.id\n");
const QString kGroupsWithMembersOrder = QStringLiteral("\nORDER BY g.natural_key, g.id, m.ref_id");

QList<RelationStore::GroupWithMembers> fetchGroupsWithMembers(Database &db, const QString &where,
                                                             const SqlArguments &arguments)
{
    QList<RelationStore::GroupWithMembers> result;
    for (const Row &row : db.fetchAll(kGroupsWithMembers + where + kGroupsWithMembersOrder, arguments)) {
        const QString groupId = row.text(u"id");
        if (result.isEmpty() || result.constLast().group.id != groupId)
            result.append({RelationGroupRecord::fromRow(row), {}});
        if (!row.value(u"ref_id").isNull())
            result.last().members.append(RelationMemberRecord::fromRow(row));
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
