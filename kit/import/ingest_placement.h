#pragma once

#include "kit/database/association_record.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// Writes newly ingested files onto a space in one write transaction: the references stored, a card for every file
/// that has none in the space yet, laid out as a masonry block at the origin (below everything the canvas shows when
/// the block would cover some of it), and with a group name all of them gathered into one new plain group placed
/// below everything the canvas shows.
namespace IngestPlacement {

/// The canvas after the new cards were inserted loose and before the group was made.
struct GroupingBaseline
{
    /// Every card of the space as read at the start, then the new cards as first inserted.
    QList<CardRecord> cards;
    /// Every group of the space before the new group.
    QList<GroupRecord> groups;
    QList<AssociationRecord> associations;
};

struct Result
{
    /// One per staged record, in staged order, repeats and files that already had a card included.
    QStringList refIds;
    /// The new cards in creation order.
    QStringList cardIds;
    /// The new group as stored; none when no group was made.
    std::optional<GroupRecord> group;
    /// Present exactly when `group` is.
    std::optional<GroupingBaseline> beforeGrouping;
};

/// A group of this many new cards or more is made collapsed.
inline constexpr qsizetype collapsedGroupCardCount = 25;

/// The ones among `refIds` that already have a card in the space. Reads only those references' cards (through the
/// space's index on cards by reference), not every card of the space.
QSet<QString> refIdsWithCard(Database &db, const QString &sessionId, const QStringList &refIds);

/// Throws the stores' errors (`SessionStore::StoreError`: sessionNotFound, zOrderExhausted, cardNotFound,
/// sessionMismatch) and the database's; then nothing was written. Call off the GUI thread.
Result commit(const std::shared_ptr<DatabaseQueue> &writer, const QString &sessionId,
              const std::vector<FileRefRecord> &staged, QPointF origin, const std::optional<QString> &groupName);

} // namespace IngestPlacement

} // namespace zelvo
