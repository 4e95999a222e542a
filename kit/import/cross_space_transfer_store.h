#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/cross_space_transfer_target.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

class Database;
class DatabaseQueue;

/// What a transfer wrote: the rows it made in the destination and the rows it deleted from the source, in full, for
/// undoing it.
struct CrossSpaceTransfer
{
    QString destinationSessionId;
    /// The new root first, then the new child groups in placing order; empty for cards.
    QList<GroupRecord> createdGroups;
    /// With their final places and lane orders, in placing order.
    QList<CardRecord> createdCards;
    /// A move: every source card of the target as it was; empty for a copy.
    QList<CardRecord> removedSourceCards;
    /// A move of a group: the root, then all its child groups, as they were.
    QList<GroupRecord> removedSourceGroups;
    /// A move of a group: the root's former parent.
    std::optional<QString> removedRootParentId;
    /// A move of cards: the source groups that lost a card.
    QSet<QString> sourceGroupIds;
    /// Files that already had a card in the destination, so got none.
    QSet<QString> skippedFileRefIds;

    /// Nothing created and nothing removed (skipped files do not count).
    bool isNoOp() const
    {
        return createdGroups.isEmpty() && createdCards.isEmpty() && removedSourceCards.isEmpty()
            && removedSourceGroups.isEmpty();
    }
};

/// Copies or moves cards, or a group with its child groups and their cards, from one space to another in one write.
/// Files are never touched and file references never copied: a card in the destination names the same reference.
class CrossSpaceTransferStore
{
public:
    explicit CrossSpaceTransferStore(std::shared_ptr<DatabaseQueue> db);

    /// One write transaction, reads included; on any throw nothing of it stays. Throws `ShelfStore::StoreError`
    /// (invalidCanvasPlacement, sessionNotFound, sessionArchived, sessionApplying, cardNotFound, cardSessionMismatch),
    /// `SessionStore::StoreError` (groupNotFound, sessionMismatch, blockMustBeTopLevel, zOrderExhausted) and the
    /// database's errors.
    CrossSpaceTransfer transfer(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                                const QString &sourceSessionId, const QString &destinationSessionId) const;

private:
    /// The cards as a five-column masonry whose top-left is `origin`, above everything in the destination.
    static QList<CardRecord> placeLooseCards(Database &db, const QList<CardRecord> &cards,
                                             const QHash<QString, FileRefRecord> &refsById,
                                             const QString &destinationSessionId, QPointF origin);
    /// The group tree again with its root at `origin`; a flow block gets compacted lanes and a fresh layout.
    static std::pair<QList<GroupRecord>, QList<CardRecord>>
    placeGroupTree(Database &db, const GroupRecord &root, const QList<GroupRecord> &children,
                   const QList<CardRecord> &cards, const QString &destinationSessionId, QPointF origin);
    /// Renumbers the flow block's lanes and lays it out afresh (the new root is `groups.first()`).
    static void relayoutFlowTree(Database &db, QList<GroupRecord> &groups, QList<CardRecord> &cards);

    std::shared_ptr<DatabaseQueue> m_db;
};

} // namespace zelvo
