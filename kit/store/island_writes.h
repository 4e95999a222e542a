#pragma once

#include "kit/canvas_model/card_move.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zelvo {

class Database;
class SqlValue;
struct GroupRecord;

/// Stacking writes shared by the store's rules. They run inside the caller's write transaction and write many rows
/// with one statement, so that a large space costs no statement per card.
namespace island_writes {

/// A card or root group identifier with its new z-order.
using ZAssignment = std::pair<QString, qint64>;

/// Gives each card of the space its z-order.
void setCardZOrders(Database &db, const QString &sessionId, const std::vector<ZAssignment> &cards);
/// Makes each card of the space loose (no group, unsorted lane with order 0) with its z-order.
void setCardsLoose(Database &db, const QString &sessionId, const std::vector<ZAssignment> &cards);
/// Gives each card of the space its place and z-order. Coordinates are bound as numbers (never through JSON text,
/// whose parsing may round them), a few hundred cards per statement.
void setCardPositions(Database &db, const QString &sessionId, const std::vector<CardMove> &cards);
/// Puts each card of the space into the group with its lane order: unsorted lane, no entry date, and the normal
/// display mode when `normalDisplay` is set.
void setCardsGrouped(Database &db, const QString &sessionId, const QString &groupId,
                     const std::vector<ZAssignment> &slotOrders, bool normalDisplay);
/// Gives each root group of the space, and its child groups, the root's z-order.
void setGroupIslandZOrders(Database &db, const QString &sessionId, const std::vector<ZAssignment> &roots);

/// "AND <column> IN (…)" for the given ids with its arguments appended to `arguments`; matches nothing when empty.
QString inClause(const QString &column, const QStringList &ids, std::vector<SqlValue> &arguments);
/// "AND <column> NOT IN (…)" for the given ids (nothing when empty) with its arguments appended to `arguments`.
QString notInClause(const QString &column, const QStringList &ids, std::vector<SqlValue> &arguments);

/// The space's groups with these ids and their parents, by id; ids of no group of the space are passed over.
QHash<QString, GroupRecord> groupsWithParents(Database &db, const QString &sessionId, const QSet<QString> &groupIds);

} // namespace island_writes

} // namespace zelvo
