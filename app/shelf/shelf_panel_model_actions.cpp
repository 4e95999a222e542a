// The panel model's actions on items: selection, what a drag carries, removal, put back, and canvas cards dropped
// on the panel. Every write changes the store first; on success the model publishes what it expects at once and then
// reloads, so the panel follows the click and ends on the store's state.

#include "app/shelf/shelf_panel_model.h"

#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_log.h"
#include "app/shelf/shelf_store_pool.h"
#include "kit/base/caught_exception.h"
#include "kit/base/pooled_run.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>
#include <utility>

namespace zelvo {

void ShelfPanelModel::select(const QString &itemID, Qt::KeyboardModifiers modifiers)
{
    const QStringList ids = itemIDs();
    const qsizetype position = ids.indexOf(itemID);
    if (position < 0)
        return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool toggle = modifiers.testFlag(Qt::ControlModifier);
    const qsizetype anchorPosition = m_selectionAnchor ? ids.indexOf(*m_selectionAnchor) : -1;
    if (shift && anchorPosition >= 0) {
        // The range runs between the anchor and the item, both included; the anchor stays.
        QSet<QString> range;
        for (qsizetype i = std::min(anchorPosition, position); i <= std::max(anchorPosition, position); ++i)
            range.insert(ids.at(i));
        if (toggle)
            range.unite(m_selectedItemIDs);
        setSelection(std::move(range), m_selectionAnchor);
        return;
    }
    if (toggle) {
        QSet<QString> selection = m_selectedItemIDs;
        if (!selection.remove(itemID))
            selection.insert(itemID);
        setSelection(std::move(selection), itemID);
        return;
    }
    // A press on a selected item keeps the selection, so that a drag can start from it.
    if (m_selectedItemIDs.contains(itemID))
        setSelection(m_selectedItemIDs, itemID);
    else
        setSelection(QSet<QString>{itemID}, itemID);
}

void ShelfPanelModel::selectOnly(const QString &itemID)
{
    if (!containsItem(itemID))
        return;
    setSelection(QSet<QString>{itemID}, itemID);
}

void ShelfPanelModel::selectAll()
{
    const QStringList ids = itemIDs();
    setSelection(QSet<QString>(ids.cbegin(), ids.cend()),
                 ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.constFirst()));
}

QList<ShelfPanelModel::DragPayload> ShelfPanelModel::dragPayloads(const QString &fromItemID) const
{
    const QSet<QString> dragged = m_selectedItemIDs.contains(fromItemID) ? m_selectedItemIDs : QSet<QString>{fromItemID};
    QList<DragPayload> payloads;
    for (const Entry &entry : m_entries) {
        if (dragged.contains(entry.item.id))
            payloads.append({entry.item.id, QUrl::fromLocalFile(entry.fileRef.currentPath)});
    }
    return payloads;
}

QCoro::Task<bool> ShelfPanelModel::removeFromShelf(QStringList itemIDs)
{
    if (itemIDs.isEmpty())
        co_return false;
    QPointer<ShelfPanelModel> self(this);
    QFuture<bool> dequeueing = runPooled(shelfStorePool(), [db = m_deps.db, itemIDs] {
        try {
            ShelfStore(db).dequeue(itemIDs);
            return true;
        } catch (...) {
            logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("dequeue failed"));
            return false;
        }
    });
    const bool dequeued = co_await dequeueing;
    if (!self || !dequeued)
        co_return false;
    self->publishWithout(QSet<QString>(itemIDs.cbegin(), itemIDs.cend()));
    self->requestReload();
    co_return true;
}

QCoro::Task<bool> ShelfPanelModel::putBackToSource(QString itemID)
{
    QPointer<ShelfPanelModel> self(this);
    bool putBack = false;
    if (m_deps.putBackHandler) {
        QCoro::Task<bool> handling = m_deps.putBackHandler(itemID);
        putBack = co_await handling;
    }
    if (!self)
        co_return putBack;
    if (!putBack) {
        // The item, the selection and the put-back states stay as they were.
        Q_EMIT self->accessibilityAnnouncement(ShelfLocalization::putBackUnavailable());
        co_return false;
    }
    self->publishWithout(QSet<QString>{itemID});
    self->requestReload();
    co_return true;
}

bool ShelfPanelModel::acceptCanvasCards(const QStringList &cardIDs, ShelfStore::TransferMode mode)
{
    if (!m_deps.canvasCardsToShelf || cardIDs.isEmpty())
        return false;
    std::optional<std::vector<Entry>> committed;
    try {
        committed = m_deps.canvasCardsToShelf(cardIDs, mode);
    } catch (...) {
        logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("canvas transfer failed"));
        return false;
    }
    if (!committed || committed->empty())
        return false;
    publishCommitted(*committed);
    return true;
}

void ShelfPanelModel::publishCommitted(const std::vector<Entry> &committed)
{
    QSet<QString> committedIDs;
    for (const Entry &entry : committed) {
        committedIDs.insert(entry.item.id);
        m_pendingExternalMoves.remove(entry.item.id);
    }
    // The others first, then what the store returned in its order; the reload puts them where the store did.
    std::vector<Entry> local;
    local.reserve(m_entries.size() + committed.size());
    for (const Entry &entry : m_entries) {
        if (!committedIDs.contains(entry.item.id))
            local.push_back(entry);
    }
    local.insert(local.end(), committed.cbegin(), committed.cend());
    publish(std::move(local), std::nullopt);
    requestReload();
}

} // namespace zelvo
