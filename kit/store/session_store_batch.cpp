/*
 * Applies canvas edits to cards and groups: positions, stacking order, group membership, frames,
 * display mode and collapsed state. The apply methods open one queue write per edit, while the
 * bodies that take a Database run inside a transaction that is already open, so larger edits can
 * be built from them. Card edits load the named rows into a map by id, check them against the
 * session and then write. Raising islands comes last, so that it works on the membership and
 * stacking the edit leaves behind. An exception on the way abandons the edit as a whole.
 */
#include "kit/store/session_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/store/island_writes.h"
#include "kit/store/store_error.h"
#include "kit/store/z_island.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <limits>

namespace zelvo {

namespace {

const QStringList kPositionColumns{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z_order")};
const QStringList kZOrderColumn{QStringLiteral("z_order")};
const QStringList kFrameColumns{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h")};
const QStringList kCollapsedColumn{QStringLiteral("collapsed")};

QStringList sortedIds(const QSet<QString> &ids)
{
    // QSet iterates in no fixed order. Sorting makes the work, and the choice of which bad id is
    // reported first, the same for the same input.
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

/// The root of a group as the card mutation's own rows say: both the group and its root must be among them.
const GroupRecord &rootIn(const QHash<QString, GroupRecord> &groups, const QString &groupId)
{
    const auto group = groups.constFind(groupId);
    if (group == groups.cend())
        throw SessionStore::StoreError::groupNotFound(groupId);
    // Goes up one level only: a group "b" with parent "a" gives "a", and "a" without a parent
    // gives itself.
    const QString rootId = group->parentId.value_or(group->id);
    const auto root = groups.constFind(rootId);
    if (root == groups.cend())
        throw SessionStore::StoreError::groupNotFound(rootId);
    // The reference points into the caller's hash, so it holds only while that hash is neither
    // changed nor destroyed.
    return *root;
}

/// The keys that order the raised islands as the user saw them before the edit: a group's island sorts below any
/// card taken out of it, and cards taken out of one island keep their inner order. The smallest key of a target
/// wins.
QHash<SessionStore::ZIslandTarget, SessionStore::ZIslandVisualOrderKey>
preferredIslandKeys(const QHash<QString, GroupRecord> &groups, const QHash<QString, CardRecord> &cards,
                    const QHash<QString, std::optional<QString>> &targets, const QSet<QString> &raiseGroupIds,
                    const QSet<QString> &raiseCardIds, const QString &sessionId)
{
    using Target = SessionStore::ZIslandTarget;
    using Key = SessionStore::ZIslandVisualOrderKey;
    QHash<Target, Key> keys;
    const auto record = [&keys](const Target &target, const Key &key) {
        const auto existing = keys.constFind(target);
        if (existing == keys.cend() || key < *existing)
            keys.insert(target, key);
    };
    const auto groupKey = [](const GroupRecord &root) {
        // The lowest possible third part keeps the group under the cards taken out of it. With
        // root "g" at 5 and its former card "c" at 2, the keys are (5, "0:g", min, "g") and (5,
        // "0:g", 2, "c"): equal in the first two parts and decided by the third.
        return Key{root.zOrder, QStringLiteral("0:") + root.id, std::numeric_limits<qint64>::min(), root.id};
    };

    for (const QString &groupId : sortedIds(raiseGroupIds)) {
        const GroupRecord &root = rootIn(groups, groupId);
        record(Target::group(root.id), groupKey(root));
    }
    for (const QString &cardId : sortedIds(raiseCardIds)) {
        // A raised card that is missing or belongs to another session gets no key; it is not an
        // error at this step.
        const auto card = cards.constFind(cardId);
        if (card == cards.cend() || card->sessionId != sessionId)
            continue;
        // An entry in targets wins over the stored group even when it holds no value, since that
        // means the card becomes loose. A card without an entry stays where it is.
        const auto change = targets.constFind(cardId);
        const std::optional<QString> destination = change != targets.cend() ? *change : card->groupId;
        if (destination) {
            const GroupRecord &root = rootIn(groups, *destination);
            record(Target::group(root.id), groupKey(root));
        } else if (card->groupId) {
            // The card becomes its own island but takes the outer place of the island it leaves.
            // Its own z order counts only in the third part, against cards that left the same
            // root.
            const GroupRecord &root = rootIn(groups, *card->groupId);
            record(Target::card(cardId), Key{root.zOrder, QStringLiteral("0:") + root.id, card->zOrder, cardId});
        } else {
            // A card that was loose and stays loose is placed by its own z order. The "1:" prefix
            // sorts after the "0:" of groups, which settles a tie between a card and a group at
            // the same z order.
            record(Target::card(cardId), Key{card->zOrder, QStringLiteral("1:") + cardId, 0, cardId});
        }
    }
    return keys;
}

} // namespace

QString SessionStore::jsonTextArray(const QStringList &texts)
{
    // Packs a list into one bound parameter for json_each(?), so the SQL text stays the same for
    // any number of ids. The ids "a" and "b" become ["a","b"], with quotes inside an id escaped by
    // the library.
    nlohmann::json array = nlohmann::json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    return QString::fromStdString(array.dump());
}

// Selects by id alone, without the session, so that callers can tell a card of another space from
// one that does not exist. An id without a row is simply absent from the result.
QHash<QString, CardRecord> SessionStore::fetchCardsById(Database &db, const QStringList &cardIds)
{
    QHash<QString, CardRecord> cards;
    if (cardIds.isEmpty())
        return cards;
    for (CardRecord &card : fetchRecords<CardRecord>(
             db, QStringLiteral("SELECT * FROM cards WHERE id IN (SELECT value FROM json_each(?))"),
             {jsonTextArray(cardIds)}))
        cards.insert(card.id, std::move(card));
    return cards;
}

// Answers from the rows already loaded and reads the database only for an id that is not among
// them. The map must therefore be in step with the table where the returned values matter, not
// just the check.
CardRecord SessionStore::requireCardOfSpace(Database &db, const QHash<QString, CardRecord> &known,
                                            const QString &cardId, const QString &sessionId)
{
    const auto found = known.constFind(cardId);
    if (found == known.cend())
        return fetchCardInSpace(db, cardId, sessionId);
    if (found->sessionId != sessionId)
        throw StoreError::sessionMismatch(sessionId, found->sessionId);
    return *found;
}

void SessionStore::writeCardMoves(Database &db, QHash<QString, CardRecord> &cards,
                                  const std::vector<CardMove> &moves, const QString &sessionId)
{
    // Every card is checked before anything is written; a later move of the same card wins, as one by one.
    QHash<QString, qsizetype> lastMove;
    std::vector<CardMove> positions;
    for (const CardMove &move : moves) {
        CardRecord card = requireCardOfSpace(db, cards, move.cardId, sessionId);
        card.x = move.x;
        card.y = move.y;
        card.zOrder = move.zOrder;
        // Keeps the caller's map in step with the rows about to be written, so a second move of
        // the same card starts from the first one's values.
        cards.insert(card.id, card);
        const auto found = lastMove.constFind(move.cardId);
        if (found != lastMove.cend()) {
            // Replaces the earlier move in its slot, leaving one entry per card. Moves a, b, a put
            // a at index 0 and b at 1, and the second a then overwrites index 0, so two positions
            // are written.
            positions[size_t(*found)] = move;
        } else {
            lastMove.insert(move.cardId, qsizetype(positions.size()));
            positions.push_back(move);
        }
    }
    island_writes::setCardPositions(db, sessionId, positions);
}

void SessionStore::applyCanvasCardMutation(const std::vector<CardMove> &moves,
                                           const std::vector<CardZOrder> &zOrderOverrides,
                                           const std::vector<CanvasGroupChange> &groupChanges,
                                           bool preserveGlobalOrderForLooseCards, const QSet<QString> &raiseGroupIds,
                                           const QSet<QString> &raiseCardIds, const QString &sessionId,
                                           const ExtraWrites &extraWrites)
{
    m_db->write([&](Database &db) {
        writeCanvasCardMutation(db, moves, zOrderOverrides, groupChanges, preserveGlobalOrderForLooseCards,
                                raiseGroupIds, raiseCardIds, sessionId);
        // Runs after the whole card mutation and in the same transaction: it sees the finished
        // rows, and an exception from it undoes the card edit as well.
        if (extraWrites)
            extraWrites(db);
    });
}

void SessionStore::writeCanvasCardMutation(Database &db, const std::vector<CardMove> &moves,
                                           const std::vector<CardZOrder> &zOrderOverrides,
                                           const std::vector<CanvasGroupChange> &groupChanges,
                                           bool preserveGlobalOrderForLooseCards, const QSet<QString> &raiseGroupIds,
                                           const QSet<QString> &raiseCardIds, const QString &sessionId)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::writeCanvasCardMutation",
               "must run inside the caller's transaction");
    requireSession(db, sessionId);

    // Only the rows the edit names are read: a space may hold many thousands of cards.
    QStringList namedCardIds(raiseCardIds.begin(), raiseCardIds.end());
    for (const CardMove &move : moves)
        namedCardIds.append(move.cardId);
    for (const CardZOrder &value : zOrderOverrides)
        namedCardIds.append(value.cardId);
    QHash<QString, std::optional<QString>> targets;
    for (const CanvasGroupChange &change : groupChanges) {
        namedCardIds.append(change.cardId);
        // A change without a target group is stored too, as an entry with an empty value, so that
        // leaving a group stays distinct from not being changed at all.
        targets.insert(change.cardId, change.targetGroupId);
    }
    namedCardIds.removeDuplicates();
    QHash<QString, CardRecord> cards = fetchCardsById(db, namedCardIds);
    // The groups the raised islands belong to: the named ones, and those the raised cards leave or enter.
    QSet<QString> islandGroupIds = raiseGroupIds;
    for (const QString &cardId : raiseCardIds) {
        if (const auto card = cards.constFind(cardId); card != cards.cend() && card->groupId)
            islandGroupIds.insert(*card->groupId);
        if (const auto target = targets.constFind(cardId); target != targets.cend() && *target)
            islandGroupIds.insert(**target);
    }
    // rootIn looks up a group's parent in this same map, so the parents have to be loaded along
    // with the groups.
    const QHash<QString, GroupRecord> groups = island_writes::groupsWithParents(db, sessionId, islandGroupIds);

    // Must come before the first write. writeCardMoves puts new z orders into the cards map, and
    // keys built after that would no longer describe the order from before the edit.
    const QHash<ZIslandTarget, ZIslandVisualOrderKey> preferred =
        preferredIslandKeys(groups, cards, targets, raiseGroupIds, raiseCardIds, sessionId);

    // One statement per kind of row, whatever the number of cards.
    QSet<QString> movedIds;
    writeCardMoves(db, cards, moves, sessionId);
    for (const CardMove &move : moves)
        movedIds.insert(move.cardId);
    std::vector<island_writes::ZAssignment> overrides;
    for (const CardZOrder &value : zOrderOverrides) {
        // A move already carries a z order, so an override for a moved card is dropped and the
        // move's value stands.
        if (movedIds.contains(value.cardId))
            continue;
        // Called for its check alone: a card of another space throws here, before any override is
        // written.
        requireCardOfSpace(db, cards, value.cardId, sessionId);
        overrides.emplace_back(value.cardId, value.zOrder);
    }
    island_writes::setCardZOrders(db, sessionId, overrides);

    // Each change takes one of three ways: into a target group, out to loose, or out to loose
    // while also being raised. The last two are kept apart because they are written differently
    // below.
    QStringList leaving;
    QStringList leavingRaised;
    // Entering cards are written per target, in the order of the changes.
    QStringList targetOrder;
    QHash<QString, QStringList> entering;
    for (const CanvasGroupChange &change : groupChanges) {
        if (change.targetGroupId) {
            // The hash has no stable order, so the first appearance of each target is noted
            // separately. Changes to g2, g1, g2 are written as g2 with two cards, then g1.
            if (!entering.contains(*change.targetGroupId))
                targetOrder.append(*change.targetGroupId);
            entering[*change.targetGroupId].append(change.cardId);
        } else if (raiseCardIds.contains(change.cardId)) {
            leavingRaised.append(change.cardId);
        } else {
            leaving.append(change.cardId);
        }
    }
    for (const QString &target : std::as_const(targetOrder))
        assignCards(entering.value(target), target, sessionId, db);

    // The rows are read again here: the moves, the overrides and the first transition may have changed them.
    const auto currentRows = [&](const QStringList &ids) {
        const QHash<QString, CardRecord> fresh = fetchCardsById(db, ids);
        std::vector<CardRecord> rows;
        rows.reserve(size_t(ids.size()));
        // Follows the order of the ids passed in, which neither the query nor the map keeps.
        for (const QString &id : ids)
            rows.push_back(requireCardOfSpace(db, fresh, id, sessionId));
        return rows;
    };
    if (!leaving.isEmpty()) {
        // The flag matters only for cards that leave without being raised. Raised ones go through
        // transitionCardsToLoose whatever it says.
        if (preserveGlobalOrderForLooseCards)
            ungroupCardsPreservingGlobalOrder(leaving, sessionId, db);
        else
            transitionCardsToLoose(currentRows(leaving), sessionId, false, true, std::nullopt, db);
    }
    if (!leavingRaised.isEmpty())
        transitionCardsToLoose(currentRows(leavingRaised), sessionId, true, true, std::nullopt, db);

    // Comes after all membership changes, so a card that has just become loose is raised as its
    // own island and one that has entered a group through that group. The keys taken earlier carry
    // the old visual order into this step.
    if (!raiseGroupIds.isEmpty() || !raiseCardIds.isEmpty())
        raiseZIslands(raiseGroupIds, raiseCardIds, sessionId, preferred, db);
}

void SessionStore::applyCanvasGroupMutation(const std::vector<CanvasGroupFrame> &groupFrames,
                                            const std::vector<CardMove> &cardMoves,
                                            const QSet<QString> &raiseGroupIds, const QSet<QString> &raiseCardIds,
                                            const QSet<QString> &consumeStowAnchorGroupIds, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        writeCanvasGroupMutation(db, groupFrames, cardMoves, raiseGroupIds, raiseCardIds, consumeStowAnchorGroupIds,
                                 sessionId);
    });
}

// Returns false when the condition declines, and then none of the frames, moves or anchors are
// touched. No islands are raised on this path, as both raise sets are passed empty.
bool SessionStore::applyCanvasGroupMutationIf(const WriteCondition &condition,
                                              const std::vector<CanvasGroupFrame> &groupFrames,
                                              const std::vector<CardMove> &cardMoves, const QString &sessionId,
                                              const QSet<QString> &consumeStowAnchorGroupIds)
{
    Q_ASSERT(condition);
    return m_db->write([&](Database &db) {
        // Checked under the write's own lock: no other write of this connection falls between check and write.
        if (!condition(db))
            return false;
        writeCanvasGroupMutation(db, groupFrames, cardMoves, {}, {}, consumeStowAnchorGroupIds, sessionId);
        return true;
    });
}

void SessionStore::writeCanvasGroupMutation(Database &db, const std::vector<CanvasGroupFrame> &groupFrames,
                                            const std::vector<CardMove> &cardMoves,
                                            const QSet<QString> &raiseGroupIds, const QSet<QString> &raiseCardIds,
                                            const QSet<QString> &consumeStowAnchorGroupIds, const QString &sessionId)
{
    // Needs an open transaction, which both callers provide through the queue's write.
    requireSession(db, sessionId);
    for (const CanvasGroupFrame &frame : groupFrames) {
        // The group is fetched anew for each frame, so if a group is listed twice the later frame
        // stands.
        GroupRecord group = fetchGroupInSpace(db, frame.groupId, sessionId);
        group.x = frame.x;
        group.y = frame.y;
        group.w = frame.w;
        group.h = frame.h;
        group.update(db, kFrameColumns);
    }

    QStringList movedIds;
    for (const CardMove &move : cardMoves)
        movedIds.append(move.cardId);
    movedIds.removeDuplicates();
    // Loading all moved cards at once spares writeCardMoves a separate read for each card.
    QHash<QString, CardRecord> cards = fetchCardsById(db, movedIds);
    writeCardMoves(db, cards, cardMoves, sessionId);

    if (!consumeStowAnchorGroupIds.isEmpty())
        consumeStowAnchors(consumeStowAnchorGroupIds, sessionId, db);
    // Group membership does not change in this edit, and no preferred keys are passed, unlike in
    // writeCanvasCardMutation.
    if (!raiseGroupIds.isEmpty() || !raiseCardIds.isEmpty())
        raiseZIslands(raiseGroupIds, raiseCardIds, sessionId, {}, db);
}

void SessionStore::applyCanvasPreviewMutation(const QStringList &cardIds, CardRecord::DisplayMode mode,
                                              const std::vector<CardZOrder> &zOrders, bool raise,
                                              const QString &sessionId)
{
    m_db->write([&](Database &db) {
        requireSession(db, sessionId);

        QStringList namedIds = cardIds;
        for (const CardZOrder &value : zOrders)
            namedIds.append(value.cardId);
        namedIds.removeDuplicates();
        const QHash<QString, CardRecord> cards = fetchCardsById(db, namedIds);
        // Missing cards are passed over; a card of another space refuses the whole edit.
        const auto existsInSpace = [&](const QString &cardId) {
            const auto card = cards.constFind(cardId);
            if (card == cards.cend())
                return false;
            if (card->sessionId != sessionId)
                throw StoreError::sessionMismatch(sessionId, card->sessionId);
            return true;
        };

        QStringList switched;
        // The whole list is checked before the update, so a card of another space throws before
        // any display mode is written.
        for (const QString &cardId : cardIds) {
            if (existsInSpace(cardId))
                switched.append(cardId);
        }
        if (!switched.isEmpty()) {
            db.execute(QStringLiteral("UPDATE cards SET display_mode = ?\n"
                                      "WHERE session_id = ? AND id IN (SELECT value FROM json_each(?))"),
                       {cardDisplayModeRawValue(mode), sessionId, jsonTextArray(switched)});
        }
        for (const CardZOrder &value : zOrders) {
            if (!existsInSpace(value.cardId))
                continue;
            CardRecord card = cards.value(value.cardId);
            card.zOrder = value.zOrder;
            // The record was loaded before the display mode update above and may still hold the
            // old mode. Naming z_order as the only column keeps that old value from being written
            // back.
            card.update(db, kZOrderColumn);
        }

        if (raise && !cardIds.isEmpty())
            raiseZIslands({}, QSet<QString>(cardIds.begin(), cardIds.end()), sessionId, {}, db);
    });
}

// Returns the ids of the groups whose state really changed, in sorted order, and an empty list
// when there were none.
QStringList SessionStore::applyCanvasGroupCollapseMutation(const QSet<QString> &groupIds, bool collapsed,
                                                           const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        requireSession(db, sessionId);

        std::vector<GroupRecord> changed;
        for (const QString &groupId : sortedIds(groupIds)) {
            GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
            // A group already in the wanted state is left out altogether: it is not in the result,
            // its stow anchor is not consumed and it is not raised.
            if (group.collapsed == collapsed)
                continue;
            // A group inside a block is always drawn collapsed there.
            if (!collapsed && group.parentId) {
                const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group.parentId);
                if (parent && isBlock(parent->kind))
                    continue;
            }
            group.collapsed = collapsed;
            // Changes are collected first and written in a second loop, so every group has been
            // fetched and checked before the first update.
            changed.push_back(std::move(group));
        }
        // Leaves before the anchor and raise steps, which would otherwise run with an empty set.
        if (changed.empty())
            return QStringList();

        QStringList changedIds;
        for (const GroupRecord &group : changed) {
            group.update(db, kCollapsedColumn);
            changedIds.append(group.id);
        }
        const QSet<QString> changedSet(changedIds.begin(), changedIds.end());
        consumeStowAnchors(changedSet, sessionId, db);
        // Only expanding brings groups to the front; collapsing leaves the stacking as it is.
        if (!collapsed)
            raiseZIslands(changedSet, {}, sessionId, {}, db);
        return changedIds;
    });
}

void SessionStore::updateGroupFrame(const QString &groupId, double x, double y, double w, double h,
                                    const QString &sessionId, bool consumingStowAnchor)
{
    m_db->write([&](Database &db) { updateGroupFrame(groupId, x, y, w, h, sessionId, consumingStowAnchor, db); });
}

// Variant for callers that already hold a transaction; the overload without a Database opens a
// write and calls this one. Only the four frame columns are written, so the group's other fields
// stay as stored.
void SessionStore::updateGroupFrame(const QString &groupId, double x, double y, double w, double h,
                                    const QString &sessionId, bool consumingStowAnchor, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::updateGroupFrame", "must run inside the caller's transaction");
    GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
    group.x = x;
    group.y = y;
    group.w = w;
    group.h = h;
    group.update(db, kFrameColumns);
    if (consumingStowAnchor)
        consumeStowAnchors({groupId}, sessionId, db);
}

// Lets a caller combine several store methods that take a Database into one write, so that they
// are committed or undone as one.
void SessionStore::writeTogether(const ExtraWrites &writes)
{
    Q_ASSERT(writes);
    m_db->write([&](Database &db) { writes(db); });
}

// Runs one part of a larger transaction so that its failure can be undone alone. The exception
// still reaches the caller, who may catch it and carry on with the parts before and after intact.
void SessionStore::writePart(Database &db, const ExtraWrites &writes)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::writePart", "must run inside the caller's transaction");
    Q_ASSERT(writes);
    // Parts may nest: each savepoint is released or rolled back before the part around it goes on.
    db.execute(QStringLiteral("SAVEPOINT store_write_part"));
    try {
        writes(db);
    } catch (const std::exception &) {
        // Anything else thrown ends the whole transaction. A failure SQLite answers by ending the transaction
        // itself (a full disk, an I/O error) leaves no savepoint to go back to.
        if (db.isInTransaction()) {
            db.execute(QStringLiteral("ROLLBACK TO store_write_part"));
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be
            // released as well; otherwise an outer part's commands would find this inner one
            // first.
            db.execute(QStringLiteral("RELEASE store_write_part"));
        }
        // A bare throw passes on the original exception with its own type, so callers can still
        // tell store errors apart.
        throw;
    }
    db.execute(QStringLiteral("RELEASE store_write_part"));
}

} // namespace zelvo
