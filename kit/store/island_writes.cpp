#include "kit/store/island_writes.h"

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/database.h"
#include "kit/database/sql_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo::island_writes {

namespace {

// Above this many ids a list is bound as one JSON array instead of one placeholder per id, which keeps large
// selections under SQLite's limit on bound variables.
constexpr qsizetype kMaxPlaceholders = 500;

/// [[id, z], …] as JSON text, read back by json_each.
QString assignmentsJson(const std::vector<ZAssignment> &assignments)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto &[id, z] : assignments)
        array.push_back({id.toStdString(), z});
    return QString::fromStdString(array.dump());
}

// "+cards.session_id" keeps the planner off the space index, so that it walks the list and finds each card by its
// key instead of scanning the list once per card of the space.
const QString kAssignmentsTable = QStringLiteral(
    "(SELECT json_extract(value, '$[0]') AS id, json_extract(value, '$[1]') AS z FROM json_each(?)) AS j");

} // namespace

void setCardZOrders(Database &db, const QString &sessionId, const std::vector<ZAssignment> &cards)
{
    Q_ASSERT_X(db.isInTransaction(), "island_writes::setCardZOrders", "must run inside the caller's transaction");
    if (cards.empty())
        return;
    db.execute(QStringLiteral("UPDATE cards SET z_order = j.z\nFROM ") + kAssignmentsTable
                   + QStringLiteral("\nWHERE +cards.session_id = ? AND cards.id = j.id"),
               {assignmentsJson(cards), sessionId});
}

void setCardsLoose(Database &db, const QString &sessionId, const std::vector<ZAssignment> &cards)
{
    Q_ASSERT_X(db.isInTransaction(), "island_writes::setCardsLoose", "must run inside the caller's transaction");
    if (cards.empty())
        return;
    db.execute(QStringLiteral("UPDATE cards SET group_id = NULL, z_order = j.z,\n"
                              "    slot = NULL, slot_order = 0, slot_entered_at = NULL\nFROM ")
                   + kAssignmentsTable + QStringLiteral("\nWHERE +cards.session_id = ? AND cards.id = j.id"),
               {assignmentsJson(cards), sessionId});
}

void setCardPositions(Database &db, const QString &sessionId, const std::vector<CardMove> &cards)
{
    Q_ASSERT_X(db.isInTransaction(), "island_writes::setCardPositions", "must run inside the caller's transaction");
    // Four bound values per card; full chunks share one cached statement, the last one gets its own.
    constexpr std::size_t chunk = 250;
    for (std::size_t start = 0; start < cards.size(); start += chunk) {
        const std::size_t count = std::min(chunk, cards.size() - start);
        QString values;
        std::vector<SqlValue> arguments;
        arguments.reserve(count * 4 + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const CardMove &card = cards[start + i];
            values += i == 0 ? QStringLiteral("(?,?,?,?)") : QStringLiteral(",(?,?,?,?)");
            arguments.emplace_back(card.cardId);
            arguments.emplace_back(card.x);
            arguments.emplace_back(card.y);
            arguments.emplace_back(card.zOrder);
        }
        arguments.emplace_back(sessionId);
        db.execute(QStringLiteral("WITH j(id, x, y, z) AS (VALUES ") + values
                       + QStringLiteral(")\nUPDATE cards SET x = j.x, y = j.y, z_order = j.z\nFROM j\n"
                                        "WHERE +cards.session_id = ? AND cards.id = j.id"),
                   arguments);
    }
}

void setCardsGrouped(Database &db, const QString &sessionId, const QString &groupId,
                     const std::vector<ZAssignment> &slotOrders, bool normalDisplay)
{
    Q_ASSERT_X(db.isInTransaction(), "island_writes::setCardsGrouped", "must run inside the caller's transaction");
    if (slotOrders.empty())
        return;
    db.execute(QStringLiteral("UPDATE cards SET group_id = ?, slot = NULL, slot_entered_at = NULL, slot_order = j.z,\n"
                              "    display_mode = CASE WHEN ? THEN ? ELSE display_mode END\nFROM ")
                   + kAssignmentsTable + QStringLiteral("\nWHERE +cards.session_id = ? AND cards.id = j.id"),
               {groupId, normalDisplay, cardDisplayModeRawValue(CardRecord::DisplayMode::Normal), assignmentsJson(slotOrders),
                sessionId});
}

void setGroupIslandZOrders(Database &db, const QString &sessionId, const std::vector<ZAssignment> &roots)
{
    Q_ASSERT_X(db.isInTransaction(), "island_writes::setGroupIslandZOrders", "must run inside the caller's transaction");
    if (roots.empty())
        return;
    // Two statements however many islands move: the child groups from one pass over the space's groups, each
    // parent looked up among the roots, then the roots by their keys (a root listed as another's child takes its
    // own z-order, as the later write).
    const QString assignments = assignmentsJson(roots);
    db.execute(QStringLiteral("WITH j(id, z) AS MATERIALIZED (\n"
                              "    SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?))\n"
                              "UPDATE groups SET z_order = (SELECT j.z FROM j WHERE j.id = groups.parent_id)\n"
                              "WHERE session_id = ? AND parent_id IN (SELECT id FROM j)"),
               {assignments, sessionId});
    db.execute(QStringLiteral("UPDATE groups SET z_order = j.z\nFROM ") + kAssignmentsTable
                   + QStringLiteral("\nWHERE +groups.session_id = ? AND groups.id = j.id"),
               {assignments, sessionId});
}

namespace {

/// "(?,?,…)" or, for long lists, a JSON array read by json_each; the ids go to `arguments`.
QString idList(const QStringList &ids, std::vector<SqlValue> &arguments)
{
    if (ids.size() > kMaxPlaceholders) {
        nlohmann::json array = nlohmann::json::array();
        for (const QString &id : ids)
            array.push_back(id.toStdString());
        arguments.emplace_back(QString::fromStdString(array.dump()));
        return QStringLiteral("(SELECT value FROM json_each(?))");
    }
    for (const QString &id : ids)
        arguments.emplace_back(id);
    return QStringLiteral("(") + sqlPlaceholders(size_t(ids.size())) + QStringLiteral(")");
}

} // namespace

QString inClause(const QString &column, const QStringList &ids, std::vector<SqlValue> &arguments)
{
    if (ids.isEmpty())
        return QStringLiteral(" AND 0");
    return QStringLiteral(" AND ") + column + QStringLiteral(" IN ") + idList(ids, arguments);
}

QString notInClause(const QString &column, const QStringList &ids, std::vector<SqlValue> &arguments)
{
    if (ids.isEmpty())
        return {};
    return QStringLiteral(" AND ") + column + QStringLiteral(" NOT IN ") + idList(ids, arguments);
}

QHash<QString, GroupRecord> groupsWithParents(Database &db, const QString &sessionId, const QSet<QString> &groupIds)
{
    QHash<QString, GroupRecord> groups;
    const auto fetch = [&](const QSet<QString> &ids) {
        if (ids.isEmpty())
            return;
        QStringList sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        std::vector<SqlValue> arguments{sessionId};
        const QString sql = QStringLiteral("SELECT * FROM groups WHERE session_id = ?")
                          + inClause(QStringLiteral("id"), sorted, arguments);
        for (const Row &row : db.fetchAll(sql, arguments)) {
            GroupRecord group = GroupRecord::fromRow(row);
            const QString id = group.id;
            groups.insert(id, std::move(group));
        }
    };
    fetch(groupIds);
    QSet<QString> parents;
    for (const GroupRecord &group : std::as_const(groups)) {
        if (group.parentId && !groups.contains(*group.parentId))
            parents.insert(*group.parentId);
    }
    fetch(parents);
    return groups;
}

} // namespace zelvo::island_writes
