// Cross-space and shelf replay: what a move of the canvas cursor writes besides the space's own snapshot, namely the
// placements of cards and shelf items that shelf transfers touched and the groups and cards that transfers put
// into other spaces.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"

#include "kit/coordinator/core/coordinator_log.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QHash>

namespace zelvo {

std::pair<qsizetype, qsizetype> CanvasHistory::crossedRange(qint64 target) const
{
    return crossedRange(m_canvasUndoStack, m_canvasTimelineCursor, target);
}

// Half-open and the same for both directions: cursor 5 and target 2 give {2, 5}, as do cursor 2
// and target 5. Both ends are clamped to the stack, so with three entries a move from 3 to 7 gives
// {3, 3}, which crosses nothing, and callers may index the stack without a check of their own.
std::pair<qsizetype, qsizetype> CanvasHistory::crossedRange(const CanvasUndoEntryList &stack, qint64 cursor,
                                                            qint64 target)
{
    const qsizetype size = stack.size();
    const qsizetype from = qBound<qsizetype>(0, qsizetype(std::min(cursor, target)), size);
    const qsizetype to = qBound<qsizetype>(0, qsizetype(std::max(cursor, target)), size);
    return {from, to};
}

QSet<QString> CanvasHistory::crossSpaceDestinations(qint64 target) const
{
    assertGuiThread();
    const auto [from, to] = crossedRange(target);
    QSet<QString> destinations;
    for (qsizetype i = from; i < to; ++i) {
        if (const auto &transition = m_canvasUndoStack.at(i).crossSpaceTransition)
            destinations.insert(transition->destinationSessionId);
    }
    return destinations;
}

// Without destinations the database is not read at all. When the read fails, the list stays empty
// and the answer is the same as for no blocker; the status is looked at once more in the writes of
// `crossSpaceExtraWrites`. A destination that is no longer listed does not block either, and those
// writes pass over it.
std::optional<QString> CanvasHistory::crossSpaceReplayBlocker(const std::shared_ptr<DatabaseQueue> &db,
                                                              const QSet<QString> &destinations)
{
    if (destinations.isEmpty())
        return std::nullopt;
    std::vector<SessionRecord> sessions;
    try {
        sessions = SessionStore(db).listSessions();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    for (const SessionRecord &session : sessions) {
        if (destinations.contains(session.id) && session.status != SessionRecord::Status::Active)
            return session.name;
    }
    return std::nullopt;
}

// The card side of all crossed transfers comes first, as one folded state, followed by one shelf
// state per transfer in the order of the move. From 2 to 5 these are the `after` states of entries
// 2, 3, 4; from 5 to 2 the `before` states of entries 4, 3, 2.
std::vector<CanvasPlacementState> CanvasHistory::canvasPlacementSteps(const CanvasUndoEntryList &stack, qint64 cursor,
                                                                      qint64 target,
                                                                      const CanvasUndoSnapshot &destination,
                                                                      const QList<CardRecord> &liveCards)
{
    std::vector<CanvasPlacementState> steps;
    if (std::optional<CanvasPlacementState> cards = composedCardPlacement(stack, cursor, target, destination, liveCards))
        steps.push_back(std::move(*cards));
    const auto [from, to] = crossedRange(stack, cursor, target);
    const bool redo = target > cursor;
    // Copies the shelf side alone, because the card side is already in the folded state and must
    // not be written a second time.
    const auto addShelfStep = [&](const CanvasPlacementState &state) {
        if (state.affectedShelfFileRefIds.isEmpty())
            return;
        CanvasPlacementState shelf;
        shelf.affectedShelfFileRefIds = state.affectedShelfFileRefIds;
        shelf.shelfItems = state.shelfItems;
        steps.push_back(std::move(shelf));
    };
    if (redo) {
        for (qsizetype i = from; i < to; ++i) {
            if (const auto &transition = stack.at(i).shelfTransition)
                addShelfStep(transition->after);
        }
    } else {
        for (qsizetype i = to - 1; i >= from; --i) {
            if (const auto &transition = stack.at(i).shelfTransition)
                addShelfStep(transition->before);
        }
    }
    return steps;
}

std::optional<CanvasPlacementState>
CanvasHistory::composedCardPlacement(const CanvasUndoEntryList &stack, qint64 cursor, qint64 target,
                                     const CanvasUndoSnapshot &destination, const QList<CardRecord> &liveCards)
{
    const auto [from, to] = crossedRange(stack, cursor, target);
    const bool redo = target > cursor;

    // Decided placements: for an undo the earliest crossed step decides, for a redo the latest.
    QHash<QString, std::optional<CardRecord>> decided;
    for (qsizetype i = from; i < to; ++i) {
        const auto &transition = stack.at(i).shelfTransition;
        if (!transition)
            continue;
        const CanvasPlacementState &chosen = redo ? transition->after : transition->before;
        for (const QString &cardId : transition->before.affectedCardIds + transition->after.affectedCardIds) {
            // Stays empty when the chosen side has no row for the card, which records that the
            // card is absent there.
            std::optional<CardRecord> row;
            for (const CardRecord &card : chosen.cards) {
                if (card.id == cardId)
                    row = card;
            }
            decided.insert(cardId, row);
        }
    }

    QSet<QString> targetCardIds;
    for (const CardRecord &card : destination.cards)
        targetCardIds.insert(card.id);
    CanvasPlacementState result;
    QSet<QString> outputIds;
    // Every decided card counts as affected, but its row is passed on only when the destination
    // snapshot holds the card too. An affected id without a row stands for a card to take off the
    // canvas.
    for (auto it = decided.cbegin(); it != decided.cend(); ++it) {
        result.affectedCardIds.insert(it.key());
        if (it.value() && targetCardIds.contains(it.key())) {
            result.cards.push_back(*it.value());
            outputIds.insert(it.key());
        }
    }

    const QList<CardRecord> &live = liveCards;
    QSet<QString> liveIds;
    for (const CardRecord &card : live)
        liveIds.insert(card.id);

    // Cards that a shelf transfer at or after the target took off the canvas and that are missing now come back.
    QSet<QString> laterShelfIds;
    QSet<QString> allShelfCardIds;
    // This pass covers the whole stack and not just the crossed range: the entries from the target
    // to the stack's end tell which cards a transfer took away, and all entries together tell
    // which cards shelf transfers ever touched.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const auto &transition = stack.at(i).shelfTransition;
        if (!transition)
            continue;
        if (i >= target) {
            for (const CardRecord &card : transition->before.cards)
                laterShelfIds.insert(card.id);
        }
        allShelfCardIds.unite(transition->before.affectedCardIds);
        allShelfCardIds.unite(transition->after.affectedCardIds);
    }
    for (const CardRecord &card : destination.cards) {
        // Cards still on the canvas need no placement, and decided ones were settled above. A
        // destination card missing for a reason other than a later shelf transfer is not added
        // here.
        if (liveIds.contains(card.id) || decided.contains(card.id) || !laterShelfIds.contains(card.id))
            continue;
        result.cards.push_back(card);
        result.affectedCardIds.insert(card.id);
        outputIds.insert(card.id);
    }

    // A card that a put-back from the shelf created for a file whose earlier card returns now is removed.
    for (const CardRecord &output : std::vector<CardRecord>(result.cards)) {
        for (const CardRecord &card : live) {
            // For example, card A returns for a file that live card B shows now. B is marked for
            // removal only if the destination lacks it, it is not itself being written, and some
            // shelf transition names it; a card that shelf transfers never touched stays, even for
            // the same file.
            if (card.fileRefId != output.fileRefId || card.id == output.id || targetCardIds.contains(card.id)
                || outputIds.contains(card.id) || !allShelfCardIds.contains(card.id))
                continue;
            result.affectedCardIds.insert(card.id);
        }
    }
    if (result.affectedCardIds.isEmpty())
        return std::nullopt;
    return result;
}

// The transitions are copied into the returned function, so it can run on a worker without reading
// the stack, which may change meanwhile.
std::function<void(Database &)> CanvasHistory::crossSpaceExtraWrites(qint64 target) const
{
    assertGuiThread();
    struct Item
    {
        bool forward = false;
        CanvasCrossSpaceTransition transition;
    };
    std::vector<Item> items;
    const auto [from, to] = crossedRange(target);
    for (qsizetype i = from; i < to; ++i) {
        // The index alone tells the direction: a move from 2 to 5 crosses entries 2 to 4, all
        // below the target and so forward, while a move from 5 to 2 crosses the same entries, none
        // below 2.
        if (const auto &transition = m_canvasUndoStack.at(i).crossSpaceTransition)
            items.push_back({i < target, *transition});
    }
    if (items.empty())
        return {};
    return [items](Database &db) {
        for (const Item &item : items) {
            const CanvasCrossSpaceTransition &t = item.transition;
            const std::optional<SessionRecord> space = SessionRecord::fetchOne(db, t.destinationSessionId);
            if (!space)
                continue;
            // The status may have changed since `crossSpaceReplayBlocker` read it. Writes for
            // earlier items may already have been made when this throws, so the function has to
            // run inside a transaction.
            if (space->status == SessionRecord::Status::Archived)
                throw SessionStore::StoreError::sessionArchived(space->id);
            if (space->status == SessionRecord::Status::Applying)
                throw SessionStore::StoreError::sessionApplying(space->id);

            // Undo removes what the transfer created by id, the cards before the groups that may
            // hold them.
            if (!item.forward) {
                for (const CardRecord &card : t.createdCards)
                    CardRecord::deleteOne(db, card.id);
                for (const GroupRecord &group : t.createdGroups)
                    GroupRecord::deleteOne(db, group.id);
                continue;
            }

            // Redo: re-create only what is missing and still meaningful.
            std::vector<CardRecord> cardsToInsert;
            QSet<QString> neededGroupIds;
            // A card is left out when its row still exists, when its file reference is gone, or
            // when another card in the destination space already shows the file. Only the
            // remaining cards ask for their group.
            for (const CardRecord &card : t.createdCards) {
                if (CardRecord::fetchOne(db, card.id) || !FileRefRecord::fetchOne(db, card.fileRefId))
                    continue;
                const bool shown = !db.fetchAll(QStringLiteral("SELECT id FROM cards WHERE session_id = ? AND "
                                                               "file_ref_id = ? LIMIT 1"),
                                                {t.destinationSessionId, card.fileRefId})
                                        .empty();
                if (shown)
                    continue;
                cardsToInsert.push_back(card);
                if (card.groupId)
                    neededGroupIds.insert(*card.groupId);
            }
            QSet<QString> marked;
            // Walking backwards lets a mark climb from child to parent when parents are listed
            // first: with groups P, C and a card in C, C is marked for the card, then P for C.
            // Groups already in the database are marked too, so that they count as parents below.
            // A missing group with neither a card to insert nor a marked child is not re-created.
            for (qsizetype i = t.createdGroups.size() - 1; i >= 0; --i) {
                const GroupRecord &group = t.createdGroups.at(i);
                bool keep = GroupRecord::fetchOne(db, group.id).has_value() || neededGroupIds.contains(group.id);
                for (const GroupRecord &child : t.createdGroups) {
                    if (!keep && child.parentId == group.id && marked.contains(child.id))
                        keep = true;
                }
                if (keep)
                    marked.insert(group.id);
            }
            // Forward order inserts a parent listed first before its children. A group whose
            // parent is not marked is left out.
            for (const GroupRecord &group : t.createdGroups) {
                if (!marked.contains(group.id) || GroupRecord::fetchOne(db, group.id))
                    continue;
                if (!group.parentId || marked.contains(*group.parentId))
                    group.insert(db);
            }
            // Cards come last because their groups must exist by now; a card whose group is still
            // missing is not inserted.
            for (const CardRecord &card : cardsToInsert) {
                if (!card.groupId || GroupRecord::fetchOne(db, *card.groupId))
                    card.insert(db);
            }
        }
    };
}

} // namespace zelvo
