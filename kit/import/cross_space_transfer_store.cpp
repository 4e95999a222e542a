/*
 * Copies or moves cards, or a group tree of at most two levels, between two spaces inside one
 * database write. The target is first resolved into full rows and checked; cards of trashed files
 * and of files the destination already has are then left out, the rest is placed, and a move
 * deletes the source rows last. Loose cards get a new masonry, a group tree is shifted as a whole,
 * and a flow block is laid out afresh after that shift. The same in-memory rows feed the result:
 * created rows as finally written, removed rows as read before their deletion.
 */
#include "kit/import/cross_space_transfer_store.h"

#include "kit/base/caught_exception.h"
#include "kit/base/ids.h"
#include "kit/base/log.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/session_store.h"
#include "kit/shelf/shelf_store.h"
#include "kit/store/store_error.h"

#include <QMap>

#include <algorithm>
#include <limits>
#include <map>

namespace zelvo {

namespace {

/// Flow lane members that are not cards (child groups) are laid out at this size.
constexpr QSizeF kTransferChildGroupLaneSize{162, 146};

// Orders by z-order, then by id, so rows that share a z-order still come out in a repeatable
// order. The flow lanes reuse it with the lane order in place of the z-order.
bool transferRowsBefore(qint64 aZ, const QString &aId, qint64 bZ, const QString &bId)
{
    return aZ != bZ ? aZ < bZ : aId < bId;
}

void sortTransferCards(QList<CardRecord> &cards)
{
    std::sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) {
        return transferRowsBefore(a.zOrder, a.id, b.zOrder, b.id);
    });
}

/// The rows of `Record` whose `column` is one of `ids`, read slice by slice.
template<typename Record>
QList<Record> transferRowsWhereIn(Database &db, const QString &table, const QString &column, const QStringList &ids)
{
    // Rows arrive in whatever order the slices and the database give, so callers sort them or
    // index them by id. The table and column names are pasted into the SQL text and must be fixed
    // names from the code; only the ids are bound.
    QList<Record> rows;
    bound_id_lists::forEachSlice(ids, [&](const QStringList &slice) {
        const SqlArguments arguments(slice.begin(), slice.end());
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 IN (").arg(table, column)
            + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
        for (Record &row : fetchRecords<Record>(db, sql, arguments))
            rows.append(std::move(row));
    });
    return rows;
}

// A QSet has no dependable iteration order. Sorting makes the checks run in a fixed order, so when
// several ids are bad, the same one is reported each time.
QStringList sortedTransferIds(const QSet<QString> &ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    return sorted;
}

/// An active space: the source or the destination of a transfer.
SessionRecord requireTransferSpace(Database &db, const QString &sessionId)
{
    const std::optional<SessionRecord> space = SessionRecord::fetchOne(db, sessionId);
    if (!space)
        throw ShelfStore::StoreError::sessionNotFound(sessionId);
    // Only an active space may take part, on either side. One that is being applied is refused as
    // well as an archived one.
    switch (space->status) {
    case SessionRecord::Status::Archived: throw ShelfStore::StoreError::sessionArchived(sessionId);
    case SessionRecord::Status::Applying: throw ShelfStore::StoreError::sessionApplying(sessionId);
    case SessionRecord::Status::Active: break;
    }
    return *space;
}

// The checked rows of a target. For cards, `root` is absent and `children` is empty; for a group,
// `cards` holds the cards of the root and of its children together.
struct ResolvedTransfer
{
    QList<CardRecord> cards;
    std::optional<GroupRecord> root;
    QList<GroupRecord> children;
};

/// A group, its direct children and every card of them, checked: two levels at most, a nested group only without
/// children and under a top-level parent, a block only at the top.
ResolvedTransfer resolveGroupTransfer(Database &db, const QString &groupId, const QString &sourceId)
{
    ResolvedTransfer resolved;
    const std::optional<GroupRecord> group = GroupRecord::fetchOne(db, groupId);
    if (!group)
        throw SessionStore::StoreError::groupNotFound(groupId);
    if (group->sessionId != sourceId)
        throw SessionStore::StoreError::sessionMismatch(sourceId, group->sessionId);
    for (GroupRecord &child : fetchRecords<GroupRecord>(
             db, QStringLiteral("SELECT * FROM groups WHERE parent_id = ? ORDER BY z_order, id"), SqlArguments{groupId}))
        resolved.children.append(std::move(child));
    // The root's id and the children's ids go into one list, so a single read fetches the cards of
    // both levels. `childIds` leaves the root out because the depth check below asks only for
    // groups under a child.
    QStringList memberGroupIds{groupId};
    QStringList childIds;
    for (const GroupRecord &child : std::as_const(resolved.children)) {
        memberGroupIds.append(child.id);
        childIds.append(child.id);
    }
    resolved.cards = transferRowsWhereIn<CardRecord>(db, QStringLiteral("cards"), QStringLiteral("group_id"),
                                                     memberGroupIds);
    sortTransferCards(resolved.cards);
    for (const GroupRecord &child : std::as_const(resolved.children)) {
        if (child.sessionId != sourceId)
            throw SessionStore::StoreError::sessionMismatch(sourceId, child.sessionId);
    }
    for (const CardRecord &card : std::as_const(resolved.cards)) {
        if (card.sessionId != sourceId)
            throw ShelfStore::StoreError::cardSessionMismatch(sourceId, card.sessionId);
    }
    if (!childIds.isEmpty()
        && !transferRowsWhereIn<GroupRecord>(db, QStringLiteral("groups"), QStringLiteral("parent_id"), childIds)
                .isEmpty())
        throw ShelfStore::StoreError::invalidCanvasPlacement(); // a third level
    // A group that already sits inside another may not have children of its own: root, child and
    // grandchild would make three levels.
    if (!childIds.isEmpty() && group->parentId)
        throw ShelfStore::StoreError::invalidCanvasPlacement();
    // A nested root is accepted only if it is plain and its parent is in the same space and has no
    // parent itself. The parent is read for these checks and is not part of the transfer.
    if (group->parentId) {
        if (group->kind != GroupRecord::Kind::Plain)
            throw SessionStore::StoreError::blockMustBeTopLevel(groupId);
        const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group->parentId);
        if (!parent)
            throw SessionStore::StoreError::groupNotFound(*group->parentId);
        if (parent->sessionId != sourceId)
            throw SessionStore::StoreError::sessionMismatch(sourceId, parent->sessionId);
        if (parent->parentId)
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
    resolved.root = *group;
    return resolved;
}

/// Cards by id, in ascending id order; their groups (and those groups' parents) are only checked.
ResolvedTransfer resolveCardsTransfer(Database &db, const QSet<QString> &cardIds, const QString &sourceId)
{
    ResolvedTransfer resolved;
    const QStringList ids = sortedTransferIds(cardIds);
    // Indexed by id so that the loop below can walk the sorted ids, notice one that returned no
    // row, and build `resolved.cards` in that order.
    QHash<QString, CardRecord> found;
    for (CardRecord &card : transferRowsWhereIn<CardRecord>(db, QStringLiteral("cards"), QStringLiteral("id"), ids))
        found.insert(card.id, std::move(card));
    QSet<QString> groupIds;
    for (const QString &id : ids) {
        const auto card = found.constFind(id);
        if (card == found.cend())
            throw ShelfStore::StoreError::cardNotFound(id);
        if (card->sessionId != sourceId)
            throw ShelfStore::StoreError::cardSessionMismatch(sourceId, card->sessionId);
        resolved.cards.append(*card);
        if (card->groupId)
            groupIds.insert(*card->groupId);
    }
    // Reads the wanted groups and requires that each one exists and belongs to the source. It runs
    // twice: first for the groups that hold the cards, then for the parents of those groups.
    const auto checkGroups = [&](const QSet<QString> &wanted) {
        QHash<QString, GroupRecord> groups;
        for (GroupRecord &group : transferRowsWhereIn<GroupRecord>(db, QStringLiteral("groups"), QStringLiteral("id"),
                                                                   sortedTransferIds(wanted)))
            groups.insert(group.id, std::move(group));
        for (const QString &id : sortedTransferIds(wanted)) {
            const auto group = groups.constFind(id);
            if (group == groups.cend())
                throw SessionStore::StoreError::groupNotFound(id);
            if (group->sessionId != sourceId)
                throw SessionStore::StoreError::sessionMismatch(sourceId, group->sessionId);
        }
        return groups;
    };
    QSet<QString> parentIds;
    for (const GroupRecord &group : checkGroups(groupIds)) {
        if (group.parentId)
            parentIds.insert(*group.parentId);
    }
    // A parent that has a parent of its own means a card sits three levels deep, which is refused
    // here just as for a group target.
    for (const GroupRecord &parent : checkGroups(parentIds)) {
        if (parent.parentId)
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
    return resolved;
}

/// The files among the cards' that already have a card in the destination.
QSet<QString> transferFilesInDestination(Database &db, const QList<CardRecord> &cards, const QString &destinationId)
{
    QSet<QString> present;
    QStringList refIds;
    for (const CardRecord &card : cards)
        refIds.append(card.fileRefId);
    bound_id_lists::forEachSlice(refIds, [&](const QStringList &slice) {
        // The space id must come first, since its placeholder precedes the IN list. It is added
        // again for each slice because each slice is a statement of its own.
        SqlArguments arguments{destinationId};
        arguments.insert(arguments.end(), slice.begin(), slice.end());
        const QString sql = QStringLiteral("SELECT file_ref_id FROM cards WHERE session_id = ? AND file_ref_id IN (")
            + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
        for (const QString &id : db.fetchTexts(sql, arguments))
            present.insert(id);
    });
    return present;
}

// A missing reference and one without a recorded ratio give the same answer, so the caller
// measures both cards alike.
std::optional<double> transferAspectRatio(const QHash<QString, FileRefRecord> &refsById, const QString &refId)
{
    const auto ref = refsById.constFind(refId);
    return ref == refsById.cend() ? std::nullopt : ref->aspectRatio;
}

} // namespace

CrossSpaceTransferStore::CrossSpaceTransferStore(std::shared_ptr<DatabaseQueue> db)
    : m_db(std::move(db))
{
    Q_ASSERT(m_db);
}

CrossSpaceTransfer CrossSpaceTransferStore::transfer(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                                                     const QString &sourceSessionId,
                                                     const QString &destinationSessionId) const
{
    return m_db->write([&](Database &db) {
        // The two spaces, and what the target holds.
        if (sourceSessionId == destinationSessionId)
            throw ShelfStore::StoreError::invalidCanvasPlacement();
        requireTransferSpace(db, sourceSessionId);
        // Only the destination's record is kept, since its viewport later decides where the placed
        // items go. The source is checked first, so its error wins when both spaces are unusable.
        const SessionRecord destination = requireTransferSpace(db, destinationSessionId);
        const auto *cardsTarget = std::get_if<CrossSpaceTransferTarget::Cards>(&target.target);
        const ResolvedTransfer resolved =
            cardsTarget ? resolveCardsTransfer(db, cardsTarget->cardIds, sourceSessionId)
                        : resolveGroupTransfer(db, std::get<CrossSpaceTransferTarget::Group>(target.target).groupId,
                                               sourceSessionId);

        // Which cards are placed: not those of trashed files, nor of files the destination already shows.
        QSet<QString> refIds;
        for (const CardRecord &card : resolved.cards)
            refIds.insert(card.fileRefId);
        QHash<QString, FileRefRecord> refsById;
        for (FileRefRecord &ref : transferRowsWhereIn<FileRefRecord>(db, QStringLiteral("file_refs"),
                                                                     QStringLiteral("id"), sortedTransferIds(refIds)))
            refsById.insert(ref.id, std::move(ref));
        QList<CardRecord> eligible;
        // Only a reference known to be trashed rules a card out; a card whose reference row was
        // not found stays eligible.
        for (const CardRecord &card : resolved.cards) {
            const auto ref = refsById.constFind(card.fileRefId);
            if (ref == refsById.cend() || ref->status != FileRefRecord::Status::Trashed)
                eligible.append(card);
        }
        CrossSpaceTransfer result;
        result.destinationSessionId = destinationSessionId;
        // Looked up from the eligible cards only, so a trashed file is not reported as skipped
        // even if the destination has a card for it.
        result.skippedFileRefIds = transferFilesInDestination(db, eligible, destinationSessionId);
        QList<CardRecord> toPlace;
        for (const CardRecord &card : std::as_const(eligible)) {
            if (!result.skippedFileRefIds.contains(card.fileRefId))
                toPlace.append(card);
        }
        // Cards picked by id arrive in id order. Sorting them by z-order here lets the placing
        // step hand out new z-orders that keep their former stacking.
        sortTransferCards(toPlace);
        const QPointF origin = ShelfStore::putBackOrigin(destination.canvasViewport);

        // The destination side. A plain group with nothing to place is not made again there.
        const bool rootIsBlock = resolved.root && resolved.root->kind != GroupRecord::Kind::Plain;
        // A cards target may enter with an empty list and simply gets no cards. A block is made
        // even when no card is left for it. When a plain group is not made, a move still goes on
        // to delete the source below.
        if (!toPlace.isEmpty() || cardsTarget || rootIsBlock) {
            if (!resolved.root) {
                result.createdCards = placeLooseCards(db, toPlace, refsById, destinationSessionId, origin);
            } else {
                std::tie(result.createdGroups, result.createdCards) = placeGroupTree(
                    db, *resolved.root, resolved.children, toPlace, destinationSessionId, origin);
            }
        }

        // The source side: a move deletes every card of the target, skipped and trashed ones too.
        if (mode == CrossSpaceTransferMode::Move) {
            for (const CardRecord &card : resolved.cards) {
                CardRecord::deleteOne(db, card.id);
                // Only for a cards target, where the groups outlive their cards and their
                // summaries no longer match. With a group target the groups are deleted too, and
                // only the parent of the root needs marking.
                if (cardsTarget && card.groupId) {
                    SessionStore::markSummaryStaleUpward(db, *card.groupId);
                    result.sourceGroupIds.insert(*card.groupId);
                }
            }
            // These are the rows read at the start, so they still hold the places, groups and lane
            // orders that undoing needs.
            result.removedSourceCards = resolved.cards;
            if (resolved.root) {
                // Its child groups go with it (the rows cascade on their parent).
                GroupRecord::deleteOne(db, resolved.root->id);
                if (resolved.root->parentId)
                    SessionStore::markSummaryStaleUpward(db, *resolved.root->parentId);
                result.removedSourceGroups.append(*resolved.root);
                result.removedSourceGroups.append(resolved.children);
                result.removedRootParentId = resolved.root->parentId;
            }
        }
        return result;
    });
}

QList<CardRecord> CrossSpaceTransferStore::placeLooseCards(Database &db, const QList<CardRecord> &cards,
                                                           const QHash<QString, FileRefRecord> &refsById,
                                                           const QString &destinationSessionId, QPointF origin)
{
    if (cards.isEmpty())
        return {};
    // `sizes`, `layout.positions` and `cards` are matched by index below, so the three must keep
    // the same order and length.
    QList<QSizeF> sizes;
    for (const CardRecord &card : cards)
        sizes.append(CanvasLayout::cardSize(transferAspectRatio(refsById, card.fileRefId), card.displayMode));
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(sizes, 5);
    const qint64 top = SessionStore::globalTopZOrder(db, destinationSessionId);
    // The last card gets `top + cards.size()`, so the limit is checked by subtraction, which
    // cannot overflow. With top 40 and three cards the new z-orders are 41, 42 and 43.
    if (top > std::numeric_limits<qint64>::max() - qint64(cards.size()))
        throw SessionStore::StoreError::zOrderExhausted(destinationSessionId);
    QList<CardRecord> created;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // A new record rather than a copy: only the file reference and the display mode come from
        // the source, so the card does not carry over its old group or lane.
        CardRecord card;
        card.id = newIdentifier();
        card.sessionId = destinationSessionId;
        card.fileRefId = cards[i].fileRefId;
        card.x = origin.x() + layout.positions[i].x();
        card.y = origin.y() + layout.positions[i].y();
        card.zOrder = top + 1 + i;
        card.displayMode = cards[i].displayMode;
        card.insert(db);
        created.append(std::move(card));
    }
    return created;
}

std::pair<QList<GroupRecord>, QList<CardRecord>>
CrossSpaceTransferStore::placeGroupTree(Database &db, const GroupRecord &root, const QList<GroupRecord> &children,
                                        const QList<CardRecord> &cards, const QString &destinationSessionId,
                                        QPointF origin)
{
    // Places are absolute, so one offset moves the whole tree and keeps its inner distances. With
    // the root at (100, 50) and the origin at (400, 300) the shift is (300, 250), and a child at
    // (120, 90) lands at (420, 340).
    const QPointF shift = origin - QPointF(root.x, root.y);
    QSet<QString> memberGroups;
    for (const CardRecord &card : cards) {
        if (card.groupId)
            memberGroups.insert(*card.groupId);
    }
    // A child group is carried over only if at least one of its cards is placed, so a child that
    // was empty, or whose cards were all left out, is not made in the destination.
    QList<GroupRecord> placedChildren;
    for (const GroupRecord &child : children) {
        if (memberGroups.contains(child.id))
            placedChildren.append(child);
    }
    if (root.kind == GroupRecord::Kind::Plain && !memberGroups.contains(root.id) && placedChildren.isEmpty())
        return {};
    // Checked before the first insert and only for children that will be made; a block among the
    // children left out above does not stop the transfer.
    for (const GroupRecord &child : std::as_const(placedChildren)) {
        if (child.kind != GroupRecord::Kind::Plain)
            throw SessionStore::StoreError::blockMustBeTopLevel(child.id);
    }
    const qint64 top = SessionStore::globalTopZOrder(db, destinationSessionId);
    // One free number is enough, because the copied groups all share `top + 1` and the cards keep
    // their source z-orders.
    if (top == std::numeric_limits<qint64>::max())
        throw SessionStore::StoreError::zOrderExhausted(destinationSessionId);

    // The groups: copies that keep their look and content, without destinations, anchors or outside parents.
    QHash<QString, QString> newGroupIds;
    QList<GroupRecord> groups;
    // Starts from the full source row, so a field not reset here carries over, including the size,
    // slot and block configuration. A new field on the group record is therefore copied by
    // default; reset it here if it must not cross spaces.
    const auto copyGroup = [&](const GroupRecord &source, QPointF at, const std::optional<QString> &parentId) {
        GroupRecord group = source;
        group.isCalendarRow = false;
        group.id = newIdentifier();
        group.sessionId = destinationSessionId;
        group.suggestedDest = std::nullopt;
        group.destSource = std::nullopt;
        // The copy starts again with the move action, whatever the source group had, along with
        // its cleared destination.
        group.action = GroupRecord::Action::Move;
        group.x = at.x();
        group.y = at.y();
        group.parentId = parentId;
        group.zOrder = top + 1;
        group.stowAnchor = std::nullopt;
        // The copy may hold fewer cards than its source, so the summary it carries over is marked
        // as stale.
        group.summaryStale = true;
        group.insert(db);
        newGroupIds.insert(source.id, group.id);
        groups.append(std::move(group));
    };
    // The root must be copied first: the children need its new id as their parent, and
    // `relayoutFlowTree` takes the first group to be the root.
    copyGroup(root, origin, std::nullopt);
    // Copied out as a string of its own, since appending the children may move the elements of
    // `groups`.
    const QString newRootId = groups.first().id;
    for (const GroupRecord &child : std::as_const(placedChildren))
        copyGroup(child, QPointF(child.x, child.y) + shift, newRootId);

    QList<CardRecord> created;
    for (const CardRecord &source : cards) {
        if (!source.groupId || !newGroupIds.contains(*source.groupId))
            continue;
        // Unlike a loose card, a grouped card is a full copy with its z-order, slot and lane
        // order; only its id, space, group and place change.
        CardRecord card = source;
        card.id = newIdentifier();
        card.sessionId = destinationSessionId;
        card.groupId = newGroupIds.value(*source.groupId);
        card.x = source.x + shift.x();
        card.y = source.y + shift.y();
        card.insert(db);
        created.append(std::move(card));
    }
    // Other trees keep the shifted places of the source. The relayout changes both lists in step
    // with the database, so the pair returned below holds the final values.
    if (root.kind == GroupRecord::Kind::Flow && root.blockConfig)
        relayoutFlowTree(db, groups, created);
    return {groups, created};
}

// Works on rows that are already inserted: each change is made in the list and written with an
// update of just the named columns. It needs the root at index 0 and a block configuration on it,
// which the caller checks.
void CrossSpaceTransferStore::relayoutFlowTree(Database &db, QList<GroupRecord> &groups, QList<CardRecord> &cards)
{
    GroupRecord &root = groups.first();
    // Lane members: the root's own cards, then the child groups.
    struct LaneRef
    {
        // Tells which list `index` points into: `groups` when true, `cards` when false.
        bool isGroup;
        qsizetype index;
        std::optional<QString> slot;
        qint64 order;
        QString id;
    };
    // Keyed by slot, so members without a slot form a lane of their own. Cards inside child groups
    // are left out, because they move with their group and not as lane members.
    std::map<std::optional<QString>, QList<LaneRef>> lanes;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].groupId == root.id)
            lanes[cards[i].slot].append({false, i, cards[i].slot, cards[i].slotOrder, cards[i].id});
    }
    for (qsizetype i = 1; i < groups.size(); ++i)
        lanes[groups[i].slot].append({true, i, groups[i].slot, groups[i].slotOrder, groups[i].id});

    // Each lane numbered 0, 1, … in its former order (ties by the new ids); only changed orders are written.
    for (auto &[slot, members] : lanes) {
        std::sort(members.begin(), members.end(), [](const LaneRef &a, const LaneRef &b) {
            return transferRowsBefore(a.order, a.id, b.order, b.id);
        });
        // Closes the gaps left by members that were not carried over. Orders 0, 3 and 4 become 0,
        // 1 and 2: the first already fits and is not written, while the other two are.
        for (qsizetype order = 0; order < members.size(); ++order) {
            const LaneRef &member = members[order];
            if (member.order == order)
                continue;
            if (member.isGroup) {
                groups[member.index].slotOrder = order;
                groups[member.index].update(db, {QStringLiteral("slot_order")});
            } else {
                cards[member.index].slotOrder = order;
                cards[member.index].update(db, {QStringLiteral("slot_order")});
            }
        }
    }

    // A fresh layout at the root's place.
    QList<FlowBlockLayout::Item> items;
    // Built after the renumbering, so the layout sees the compacted lane orders.
    for (const CardRecord &card : std::as_const(cards)) {
        if (card.groupId != root.id)
            continue;
        std::optional<double> aspect;
        // A failed read costs the card only its measured ratio and does not abort the transfer.
        // The reference is fetched per card because the references read by `transfer` are not
        // passed down here.
        try {
            if (const std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, card.fileRefId))
                aspect = ref->aspectRatio;
        } catch (const std::exception &) {
            // An unreadable reference is measured without an aspect ratio.
            logCaughtException(lcApply(), "transfer", QStringLiteral("could not read the file of card %1").arg(card.id));
        }
        items.append({card.id, false, card.slot, card.slotOrder, CanvasLayout::cardSize(aspect, card.displayMode)});
    }
    for (qsizetype i = 1; i < groups.size(); ++i)
        items.append({groups[i].id, true, groups[i].slot, groups[i].slotOrder, kTransferChildGroupLaneSize});
    const FlowBlockLayout::Result layout = FlowBlockLayout::layout(QPointF(root.x, root.y), *root.blockConfig, items);

    // Records how far the layout moved each child group, so that the cards inside can follow. The
    // difference must be taken before the child's own place is overwritten.
    QHash<QString, QPointF> childShifts;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        GroupRecord &child = groups[i];
        const auto at = layout.positions.constFind(child.id);
        if (at == layout.positions.cend())
            continue;
        childShifts.insert(child.id, *at - QPointF(child.x, child.y));
        child.x = at->x();
        child.y = at->y();
        child.update(db, {QStringLiteral("x"), QStringLiteral("y")});
    }
    // The root's own cards take the place the layout gave them, and cards of a child group move by
    // that group's shift. If a child goes from (420, 340) to (410, 360), its card at (430, 350)
    // goes to (420, 370). A card with neither a layout place nor a moved group stays where it is.
    for (CardRecord &card : cards) {
        QPointF to;
        if (const auto at = layout.positions.constFind(card.id); card.groupId == root.id && at != layout.positions.cend())
            to = *at;
        else if (const auto moved = childShifts.constFind(card.groupId.value_or(QString())); moved != childShifts.cend())
            to = QPointF(card.x, card.y) + *moved;
        else
            continue;
        card.x = to.x();
        card.y = to.y();
        card.update(db, {QStringLiteral("x"), QStringLiteral("y")});
    }
    // Only the size is taken from the layout frame. The root's place was the input to the layout
    // and stays as copied.
    root.w = layout.frame.width();
    root.h = layout.frame.height();
    root.update(db, {QStringLiteral("w"), QStringLiteral("h")});
}

} // namespace zelvo
