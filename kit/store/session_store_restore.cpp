/*
 * Puts the grouping of a space's canvas back to a captured state within one write call. It checks
 * ownership, takes a snapshot of the current groups and grouped cards, then deletes and rebuilds
 * the groups, applies the placements and writes the captured cards back. The snapshot has to come
 * before the delete, because later steps use it to keep group texts, find cards that become loose
 * and see which groups changed. Groups whose contents changed are collected along the way and
 * their summaries marked stale near the end, when the final set of groups is known.
 */
#include "kit/store/session_store.h"

#include "kit/database/association_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/shelf_placement_writer.h"
#include "kit/store/store_error.h"

#include <algorithm>

namespace zelvo {

namespace {

// Rows per statement of the bulk card write-back: 9 arguments a row stays far below SQLite's argument limit.
constexpr qsizetype kWriteBackChunk = 500;

/// The captured groups that are top-level first, nested ones after, each part in captured order, so that every
/// parent row exists before its children.
std::vector<GroupRecord> parentsFirst(const std::vector<GroupRecord> &groups)
{
    // For captured groups b (inside a), a, c the result is a, c, b. The partition has to be
    // stable, since the order among nested groups is taken from the capture.
    std::vector<GroupRecord> ordered = groups;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const GroupRecord &group) { return !group.parentId.has_value(); });
    return ordered;
}

/// Writes the canvas columns of the cards back, many rows per statement.
void writeBackCards(Database &db, const std::vector<CardRecord> &cards)
{
    // With 1,200 cards this runs three statements, for rows 0 to 499, 500 to 999 and 1000 to 1199;
    // a full one binds 4,500 arguments. An empty vector runs none.
    for (qsizetype start = 0; start < qsizetype(cards.size()); start += kWriteBackChunk) {
        const qsizetype end = std::min(qsizetype(cards.size()), start + kWriteBackChunk);
        QString sql = QStringLiteral("WITH v(id, group_id, x, y, z_order, display_mode, slot, slot_order, "
                                     "slot_entered_at) AS (VALUES ");
        SqlArguments arguments;
        arguments.reserve(size_t(end - start) * 9);
        for (qsizetype i = start; i < end; ++i) {
            const CardRecord &card = cards[size_t(i)];
            sql += i == start ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // These nine values must stay in the order of the column names of `v`; adding a column
            // means changing the names, both placeholder strings, the reserve factor and the SET
            // list together.
            arguments.insert(arguments.end(), {card.id, card.groupId, card.x, card.y, card.zOrder,
                                               cardDisplayModeRawValue(card.displayMode), card.slot, card.slotOrder,
                                               card.slotEnteredAt});
        }
        // Ids that are not in the table update nothing. When `v` holds an id twice, SQLite does
        // not define which row wins, so callers must pass each card once.
        sql += QStringLiteral(")\nUPDATE cards SET group_id = v.group_id, x = v.x, y = v.y, z_order = v.z_order,\n"
                              "    display_mode = v.display_mode, slot = v.slot, slot_order = v.slot_order,\n"
                              "    slot_entered_at = v.slot_entered_at\n"
                              "FROM v WHERE cards.id = v.id");
        db.execute(sql, arguments);
    }
}

} // namespace

// Cards that are in a group now but appear neither in `cards` nor among the affected cards of a
// placement are made loose. Without `associations` the stored ones stay untouched, whereas an
// empty vector deletes them all.
void SessionStore::restoreCanvasGroupingState(const QString &sessionId, const std::vector<GroupRecord> &groups,
                                              const std::vector<CardRecord> &cards,
                                              const std::optional<std::vector<AssociationRecord>> &associations,
                                              const std::optional<CanvasPlacementState> &placementState,
                                              const std::vector<CanvasPlacementState> &placementSteps,
                                              const ExtraWrites &extraWrites, const ShelfPlacementWriter *shelf)
{
    // Holds pointers into the caller's arguments, with the single state first and the steps after
    // it in their given order, which is also the order in which they are applied.
    std::vector<const CanvasPlacementState *> placements;
    if (placementState)
        placements.push_back(&*placementState);
    for (const CanvasPlacementState &step : placementSteps)
        placements.push_back(&step);
    const ShelfPlacementWriter &shelfWriter = shelf ? *shelf : ShelfPlacementWriter::unavailable();

    m_db->write([&](Database &db) {
        fetchSession(db, sessionId);

        // Everything given must belong to the space before anything is written.
        const auto requireSpace = [&sessionId](const QString &rowSessionId) {
            if (rowSessionId != sessionId)
                throw StoreError::sessionMismatch(sessionId, rowSessionId);
        };
        for (const GroupRecord &group : groups)
            requireSpace(group.sessionId);
        for (const CardRecord &card : cards)
            requireSpace(card.sessionId);
        for (const CanvasPlacementState *placement : placements) {
            for (const CardRecord &card : placement->cards)
                requireSpace(card.sessionId);
        }
        if (associations) {
            for (const AssociationRecord &association : *associations)
                requireSpace(association.sessionId);
        }

        // The old associations are removed before the captured ones go in, so the captured list
        // replaces them and is not merged with them.
        if (associations) {
            db.execute(QStringLiteral("DELETE FROM associations WHERE session_id = ?"), {sessionId});
            QSet<QString> refIds;
            for (const AssociationRecord &association : *associations) {
                refIds.insert(association.fromRefId);
                refIds.insert(association.toRefId);
            }
            QSet<QString> existingRefs;
            if (!refIds.isEmpty()) {
                const QStringList ids(refIds.begin(), refIds.end());
                // json_each unpacks the whole id list from one bound argument, so its length does
                // not count against SQLite's argument limit.
                for (const QString &id : db.fetchTexts(
                         QStringLiteral("SELECT id FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
                         {jsonTextArray(ids)}))
                    existingRefs.insert(id);
            }
            // An association whose file is gone would be refused by the foreign keys; it is left out.
            for (const AssociationRecord &association : *associations) {
                if (existingRefs.contains(association.fromRefId) && existingRefs.contains(association.toRefId))
                    association.insert(db);
            }
        }

        // Copies the groups as they stand before the delete below. The copy later supplies the
        // texts and colours to keep, the former parents to compare with, and the chain to climb
        // when a stale group is gone.
        QHash<QString, GroupRecord> currentGroups;
        for (GroupRecord &group :
             fetchRecords<GroupRecord>(db, QStringLiteral("SELECT * FROM groups WHERE session_id = ?"), {sessionId}))
            currentGroups.insert(group.id, std::move(group));
        // Loose cards have no former group and are not made loose, so only grouped rows are needed.
        const std::vector<CardRecord> groupedCards = fetchRecords<CardRecord>(
            db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? AND group_id IS NOT NULL"), {sessionId});
        QHash<QString, QString> formerCardGroups;
        for (const CardRecord &card : groupedCards)
            formerCardGroups.insert(card.id, *card.groupId);
        QSet<QString> capturedCardIds;
        for (const CardRecord &card : cards)
            capturedCardIds.insert(card.id);
        QSet<QString> affectedCardIds;
        for (const CanvasPlacementState *placement : placements)
            affectedCardIds.unite(placement->affectedCardIds);
        // With c1, c2 and c3 grouped now, c1 captured and c2 affected by a placement, only c3
        // lands here. These copies keep their old group id, which is needed once the table no
        // longer has it.
        std::vector<CardRecord> cardsToMakeLoose;
        for (const CardRecord &card : groupedCards) {
            if (!capturedCardIds.contains(card.id) && !affectedCardIds.contains(card.id))
                cardsToMakeLoose.push_back(card);
        }

        // The foreign keys make every card of the space loose and take nested groups with their parents.
        db.execute(QStringLiteral("DELETE FROM groups WHERE session_id = ?"), {sessionId});
        // Takes each group by value, so the overrides below do not touch the caller's capture. A
        // group that no longer exists in the space has no current values and returns with its
        // captured ones.
        for (GroupRecord group : parentsFirst(groups)) {
            if (const auto current = currentGroups.constFind(group.id); current != currentGroups.cend()) {
                // What the grouping does not own keeps its current value.
                group.note = current->note;
                group.summary = current->summary;
                group.summarySource = current->summarySource;
                group.color = current->color;
                group.summaryStale = current->summaryStale;
            }
            group.insert(db);
        }

        // The groups must already be back, so that placements can refer to them. The captured
        // cards are written afterwards, so their canvas columns have the last word on any card
        // that is in both.
        for (const CanvasPlacementState *placement : placements)
            shelfWriter.applyCanvasPlacementState(*placement, sessionId, db);

        QSet<QString> stale;
        // Marks both ends of a move. From A to B marks A and B, from A to loose marks only A, and
        // an unchanged or still absent group marks nothing.
        const auto changedBetween
            = [&stale](const std::optional<QString> &before, const std::optional<QString> &after) {
                  if (before && after && *before == *after)
                      return;
                  if (before)
                      stale.insert(*before);
                  if (after)
                      stale.insert(*after);
              };
        // Compares parents only for groups that existed before the restore; a group that is
        // brought back has no former parent to compare with.
        for (const GroupRecord &group : groups) {
            if (const auto current = currentGroups.constFind(group.id); current != currentGroups.cend())
                changedBetween(current->parentId, group.parentId);
        }

        QStringList capturedIds;
        capturedIds.reserve(cards.size());
        for (const CardRecord &card : cards)
            capturedIds.append(card.id);
        // Maps each captured card that still has a row to the space that row is in now. The
        // earlier check saw only the session id inside the capture, so a card that has since moved
        // to another space is caught here.
        QHash<QString, QString> storedSpaces;
        if (!capturedIds.isEmpty()) {
            for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, session_id FROM cards\n"
                                                             "WHERE id IN (SELECT value FROM json_each(?))"),
                                              {jsonTextArray(capturedIds)}))
                storedSpaces.insert(row.text(QStringLiteral("id")), row.text(QStringLiteral("session_id")));
        }
        std::vector<CardRecord> writeBack;
        QSet<QString> written;
        for (const CardRecord &card : cards) {
            const auto stored = storedSpaces.constFind(card.id);
            if (stored == storedSpaces.cend())
                continue; // removed since the capture
            if (*stored != sessionId)
                throw StoreError::sessionMismatch(sessionId, *stored);
            // A card without an entry here was loose, because the map was filled from grouped rows
            // only.
            const auto former = formerCardGroups.constFind(card.id);
            changedBetween(former != formerCardGroups.cend() ? std::optional<QString>(*former) : std::nullopt,
                           card.groupId);
            // A card captured twice is written once, as its last capture says.
            if (written.contains(card.id))
                std::erase_if(writeBack, [&card](const CardRecord &other) { return other.id == card.id; });
            written.insert(card.id);
            writeBack.push_back(card);
        }
        writeBackCards(db, writeBack);

        // Receives the snapshot because the groups table has been rebuilt by now and may lack the
        // groups these cards came from.
        transitionCardsToLoose(cardsToMakeLoose, sessionId, false, false, currentGroups, db);
        // Dereferencing the group id is valid, since these rows were selected with a group_id that
        // is not NULL.
        for (const CardRecord &card : cardsToMakeLoose)
            stale.insert(*card.groupId);

        // A stale group that is gone passes the mark to its nearest former ancestor that exists.
        QSet<QString> existingGroups;
        for (const QString &id :
             db.fetchTexts(QStringLiteral("SELECT id FROM groups WHERE session_id = ?"), {sessionId}))
            existingGroups.insert(id);
        // If c is stale and both c and its parent b are gone while b's parent a exists, the walk
        // goes c, b, a and marks a. It ends without a mark when the chain runs out, and `visited`
        // stops it should the former parents form a loop.
        for (const QString &start : stale) {
            QSet<QString> visited;
            std::optional<QString> id = start;
            while (id && !visited.contains(*id)) {
                visited.insert(*id);
                if (existingGroups.contains(*id)) {
                    markSummaryStaleUpward(db, *id);
                    break;
                }
                const auto former = currentGroups.constFind(*id);
                id = former != currentGroups.cend() ? former->parentId : std::nullopt;
            }
        }

        // Runs last and in the same write call, so the caller's own writes see the restored groups
        // and cards.
        if (extraWrites)
            extraWrites(db);
    });
}

} // namespace zelvo
