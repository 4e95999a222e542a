/*
 * Rewrites card and shelf rows to match a placement state, and works out where items put into a
 * space start. A state passes two checks that only read, then the card step, then the shelf step.
 * All of them use the caller's database handle and none opens a transaction here, so after a throw
 * the caller must roll back what earlier steps wrote. Old rows are deleted before the state's rows
 * are inserted.
 */
#include "kit/store/shelf_store.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/database/database.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/record_persistence.h"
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

// Packs the ids into one JSON array, so a query binds a single parameter for json_each however
// many ids there are.
QString shelfJsonIds(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QString shelfErrorCaseName(ShelfStore::StoreError::Case errorCase)
{
    // Without a default label a compiler can warn about a case that has no name here; the return
    // below covers values outside the enum.
    switch (errorCase) {
    case ShelfStore::StoreError::Case::InvalidCanvasPlacement: return QStringLiteral("invalidCanvasPlacement");
    case ShelfStore::StoreError::Case::RefNotFound: return QStringLiteral("refNotFound");
    case ShelfStore::StoreError::Case::CardSessionMismatch: return QStringLiteral("cardSessionMismatch");
    case ShelfStore::StoreError::Case::SessionNotFound: return QStringLiteral("sessionNotFound");
    case ShelfStore::StoreError::Case::CardNotFound: return QStringLiteral("cardNotFound");
    case ShelfStore::StoreError::Case::SessionArchived: return QStringLiteral("sessionArchived");
    case ShelfStore::StoreError::Case::SessionApplying: return QStringLiteral("sessionApplying");
    }
    return QStringLiteral("unknown");
}

/// Refuses a state that would write rows it does not name, or cards of another space.
void checkPlacementStateShape(const CanvasPlacementState &state, const QString &sessionId)
{
    // A card missing from the affected set would be inserted without its old row having been
    // deleted first.
    for (const CardRecord &card : state.cards) {
        if (card.sessionId != sessionId || !state.affectedCardIds.contains(card.id))
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
    for (const ShelfItemRecord &item : state.shelfItems) {
        if (!state.affectedShelfFileRefIds.contains(item.fileRefId))
            throw ShelfStore::StoreError::invalidCanvasPlacement();
    }
}

/// Every file reference the state's rows point at must still exist; the smallest missing one is reported.
void checkPlacementStateRefs(const CanvasPlacementState &state, Database &db)
{
    QSet<QString> needed;
    for (const CardRecord &card : state.cards)
        needed.insert(card.fileRefId);
    for (const ShelfItemRecord &item : state.shelfItems)
        needed.insert(item.fileRefId);
    // A state that only removes rows needs no references, so the query is skipped.
    if (needed.isEmpty())
        return;
    QStringList ids(needed.begin(), needed.end());
    const QStringList existing = db.fetchTexts(
        QStringLiteral("SELECT id FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
        {shelfJsonIds(ids)});
    const QSet<QString> present(existing.begin(), existing.end());
    // Set iteration has no fixed order; sorting makes the reported id repeatable. With b and c
    // missing, b is thrown.
    std::sort(ids.begin(), ids.end());
    for (const QString &id : ids) {
        if (!present.contains(id))
            throw ShelfStore::StoreError::refNotFound(id);
    }
}

void replacePlacementCards(const CanvasPlacementState &state, const QString &sessionId, Database &db)
{
    QStringList affected(state.affectedCardIds.begin(), state.affectedCardIds.end());
    // Sorting fixes the order of the deletes and which mismatch is thrown first.
    std::sort(affected.begin(), affected.end());
    for (const QString &cardId : affected) {
        const std::optional<CardRecord> existing = CardRecord::fetchOne(db, cardId);
        // A card that is already gone needs no delete, so this is not an error.
        if (!existing)
            continue;
        if (existing->sessionId != sessionId)
            throw ShelfStore::StoreError::cardSessionMismatch(sessionId, existing->sessionId);
        // Uses the group the row is in now, which may differ from the one the state names, and
        // reads it before the row goes.
        if (existing->groupId)
            SessionStore::markSummaryStaleUpward(db, *existing->groupId);
        db.execute(QStringLiteral("DELETE FROM cards WHERE id = ?"), {cardId});
    }

    // Only groups of this space count, so a group id from another space is treated like a deleted
    // one.
    const QStringList groupIds =
        db.fetchTexts(QStringLiteral("SELECT id FROM groups WHERE session_id = ?"), {sessionId});
    const QSet<QString> groups(groupIds.begin(), groupIds.end());
    for (CardRecord card : state.cards) {
        // The lane fields have meaning only inside a group, so they are cleared with it. The loop
        // works on a copy, which leaves the state unchanged.
        if (card.groupId && !groups.contains(*card.groupId)) {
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
    // Without this return, a state that holds only cards would still renumber the whole shelf.
    if (state.affectedShelfFileRefIds.isEmpty() && state.shelfItems.empty())
        return;
    const QStringList affected(state.affectedShelfFileRefIds.begin(), state.affectedShelfFileRefIds.end());
    // Must run before the order is read, so that the list below holds only the items that stay.
    db.execute(QStringLiteral("DELETE FROM shelf_items WHERE file_ref_id IN (SELECT value FROM json_each(?))"),
               {shelfJsonIds(affected)});

    // The remaining items keep their order; each restored item goes back to the position its sort order names.
    QStringList order = db.fetchTexts(QStringLiteral("SELECT id FROM shelf_items ORDER BY sort_order, id"));
    std::vector<ShelfItemRecord> restored = state.shelfItems;
    // Ascending order keeps later inserts from shifting items already placed. With x remaining, p
    // at 0 and q at 1 give p, q, x; taking q first would give p, x, q.
    std::stable_sort(restored.begin(), restored.end(),
                     [](const ShelfItemRecord &a, const ShelfItemRecord &b) { return a.sortOrder < b.sortOrder; });
    for (const ShelfItemRecord &item : restored) {
        // A position past the end appends and a negative one goes to the front: 9 in a list of
        // three becomes 3.
        const qsizetype at = std::clamp<qsizetype>(item.sortOrder, 0, order.size());
        order.insert(at, item.id);
        item.insert(db);
    }
    // Numbers every row from 0 without gaps, replacing the sort orders just inserted; remaining
    // items at 0, 2 and 5 become 0, 1 and 2.
    for (qsizetype index = 0; index < order.size(); ++index)
        db.execute(QStringLiteral("UPDATE shelf_items SET sort_order = ? WHERE id = ?"), {qint64(index), order[index]});
}

} // namespace

ShelfStore::StoreError::StoreError(Case errorCase, QString first, QString second)
    : m_case(errorCase)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
    // Gives, for example, refNotFound("a") or cardSessionMismatch("a", "b"). The members are read
    // because the parameters have been moved from.
    QString message = shelfErrorCaseName(errorCase);
    if (!m_first.isEmpty())
        message += QStringLiteral("(\"%1\"%2)").arg(m_first, m_second.isEmpty() ? QString()
                                                                                 : QStringLiteral(", \"%1\"").arg(m_second));
    setMessage(message);
}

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
    // Written as a negation so that NaN is refused along with zero and negative scales, before the
    // division.
    if (!(viewport.scale > 0))
        return fallback;
    // Undoes the view's offset and scale. With x -124, y -20 and scale 2, the result is (100, 50).
    const QPointF origin((fallback.x() - viewport.x) / viewport.scale, (fallback.y() - viewport.y) / viewport.scale);
    // Numbers too large for a double decode as infinite; no card can be placed there.
    return std::isfinite(origin.x()) && std::isfinite(origin.y()) ? origin : fallback;
}

void ShelfStore::applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                           Database &db) const
{
    if (state.isEmpty())
        return;
    // Both checks come before the first write. The space of the existing cards is checked only in
    // the card step, when other cards may already be deleted.
    checkPlacementStateShape(state, sessionId);
    checkPlacementStateRefs(state, db);
    replacePlacementCards(state, sessionId, db);
    replacePlacementShelfItems(state, db);
}

} // namespace zelvo
