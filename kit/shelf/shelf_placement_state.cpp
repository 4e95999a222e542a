// Writing a placement state back, the files of a list that have no card on a canvas, and where items land.

#include "kit/shelf/shelf_store.h"

#include "kit/shelf/shelf_id_lists.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/database/database.h"
#include "kit/database/json_decoding_error.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/session_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo {

namespace {

/// Refuses a state that would write rows it does not name, or cards of another space.
void checkPlacementStateShape(const CanvasPlacementState &state, const QString &sessionId)
{
    for (const CardRecord &card : state.cards) {
        if (card.sessionId != sessionId || !state.affectedCardIds.contains(card.id))
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
    for (const ShelfItemRecord &item : state.shelfItems) {
        if (!state.affectedShelfFileRefIds.contains(item.fileRefId))
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
}

/// Every file reference a row of the state points at must still exist; the smallest missing one is reported. An
/// affected reference the state holds no item for may be gone: "no item for it" is then already true.
void checkPlacementStateRefs(const CanvasPlacementState &state, Database &db)
{
    QSet<QString> needed;
    for (const CardRecord &card : state.cards)
        needed.insert(card.fileRefId);
    for (const ShelfItemRecord &item : state.shelfItems)
        needed.insert(item.fileRefId);
    if (needed.isEmpty())
        return;
    QStringList ids(needed.begin(), needed.end());
    const QStringList existing = db.fetchTexts(
        QStringLiteral("SELECT id FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
        {shelfJsonIdList(ids)});
    const QSet<QString> present(existing.begin(), existing.end());
    std::sort(ids.begin(), ids.end());
    for (const QString &id : ids) {
        if (!present.contains(id))
            throw ShelfStore::StoreError::refNotFound(id);
    }
}

void replacePlacementCards(const CanvasPlacementState &state, const QString &sessionId, Database &db)
{
    QStringList affected(state.affectedCardIds.begin(), state.affectedCardIds.end());
    std::sort(affected.begin(), affected.end());
    // Every affected card is checked before the first is deleted.
    std::vector<CardRecord> existing;
    for (const QString &cardId : affected) {
        std::optional<CardRecord> card = CardRecord::fetchOne(db, cardId);
        if (!card)
            continue;
        if (card->sessionId != sessionId)
            throw ShelfStore::StoreError::cardSessionMismatch(sessionId, card->sessionId);
        existing.push_back(std::move(*card));
    }
    for (const CardRecord &card : existing) {
        CardRecord::deleteOne(db, card.id);
        if (card.groupId)
            SessionStore::markSummaryStaleUpward(db, *card.groupId);
    }

    const QStringList groupIds =
        db.fetchTexts(QStringLiteral("SELECT id FROM groups WHERE session_id = ?"), {sessionId});
    const QSet<QString> groups(groupIds.begin(), groupIds.end());
    for (CardRecord card : state.cards) {
        if (card.groupId && !groups.contains(*card.groupId)) {
            // Back as a loose card: a lane belongs to the group that is gone.
            card.groupId.reset();
            card.slot.reset();
            card.slotOrder = 0;
            card.slotEnteredAt.reset();
        }
        card.insert(db);
        if (card.groupId)
            SessionStore::markSummaryStaleUpward(db, *card.groupId);
    }
}

void replacePlacementShelfItems(const CanvasPlacementState &state, Database &db)
{
    if (state.affectedShelfFileRefIds.isEmpty())
        return;
    const QStringList affected(state.affectedShelfFileRefIds.begin(), state.affectedShelfFileRefIds.end());
    db.execute(QStringLiteral("DELETE FROM shelf_items WHERE file_ref_id IN (SELECT value FROM json_each(?))"),
               {shelfJsonIdList(affected)});

    // The remaining items keep their order; each restored item goes back to the position its sort order names.
    std::vector<ShelfItemRecord> shelf = ShelfStore::fetchItems(db);
    std::vector<ShelfItemRecord> restored = state.shelfItems;
    std::sort(restored.begin(), restored.end(), [](const ShelfItemRecord &a, const ShelfItemRecord &b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    for (const ShelfItemRecord &item : restored) {
        const auto at = std::clamp<qint64>(item.sortOrder, 0, qint64(shelf.size()));
        shelf.insert(shelf.begin() + at, item);
    }
    ShelfStore::persistOrder(shelf, db);
}

} // namespace

QPointF ShelfStore::putBackOrigin(const std::optional<QString> &viewportJson)
{
    const QPointF fallback(76, 80);
    if (!viewportJson)
        return fallback;
    CanvasViewport viewport;
    try {
        viewport = CanvasViewport::fromStoredJson(*viewportJson);
    } catch (const JsonDecodingError &) {
        return fallback; // a saved view that does not decode is no view
    }
    if (!(viewport.scale > 0))
        return fallback;
    const QPointF origin((fallback.x() - viewport.x) / viewport.scale, (fallback.y() - viewport.y) / viewport.scale);
    // Numbers too large for a double decode as infinite; no card can be placed there.
    return std::isfinite(origin.x()) && std::isfinite(origin.y()) ? origin : fallback;
}

void ShelfStore::applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                           Database &db) const
{
    if (state.isEmpty())
        return;
    checkPlacementStateShape(state, sessionId);
    checkPlacementStateRefs(state, db);
    replacePlacementCards(state, sessionId, db);
    replacePlacementShelfItems(state, db);
}

std::vector<FileRefRecord> ShelfStore::refsMissingFromCanvas(Database &db, const QString &sessionId,
                                                            const QStringList &orderedRefIds,
                                                            const QHash<QString, FileRefRecord> &refsById)
{
    if (orderedRefIds.isEmpty())
        return {};
    // One bound list rather than one parameter per file: a folder of many thousand files stays one statement.
    const QStringList shown = db.fetchTexts(
        QStringLiteral("SELECT DISTINCT file_ref_id FROM cards WHERE session_id = ? "
                       "AND file_ref_id IN (SELECT value FROM json_each(?))"),
        {sessionId, shelfJsonIdList(orderedRefIds)});
    const QSet<QString> onCanvas(shown.begin(), shown.end());
    std::vector<FileRefRecord> missing;
    for (const QString &id : orderedRefIds) {
        if (onCanvas.contains(id))
            continue;
        const auto ref = refsById.constFind(id);
        if (ref != refsById.cend())
            missing.push_back(*ref);
    }
    return missing;
}

} // namespace zelvo
