// Drags across the canvas's edge: cards and groups dragged out to other applications as files, the end of those
// drags, and drops from elsewhere onto the canvas.

#include "kit/canvas_view/canvas_controller.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_interaction/canvas_drag_out.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"

#include <QCursor>
#include <QPointer>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace zelvo {

namespace {

/// The longest side of a group's picture, in pixels.
constexpr double transferGroupImageLimit = 2048;

QImage transferGhost(const CardLayer &layer, double scale)
{
    const QSizeF size = layer.boundsSize() * scale;
    if (size.width() < 1 || size.height() < 1)
        return {};
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    layer.paint(painter);
    return image;
}

/// The data of a drag: the files in `text/uri-list`, and beside them the card each file stands for.
std::shared_ptr<QMimeData> transferData(const QList<CanvasDragItem> &items)
{
    auto data = std::make_shared<QMimeData>();
    QList<CanvasDragMime::Item> mimeItems;
    mimeItems.reserve(items.size());
    for (const CanvasDragItem &item : items)
        mimeItems.append({item.url, item.cardId, std::nullopt});
    CanvasDragMime::write(*data, mimeItems);
    return data;
}

} // namespace

void CanvasController::setDragSessionStarter(std::shared_ptr<CanvasDragSessionStarting> starter)
{
    m_dragStarter = starter ? std::move(starter) : std::make_shared<QtCanvasDragSessionStarter>();
}

QRectF CanvasController::appDockDropZone() const
{
    const auto delegate = m_view.delegate.lock();
    const double width = delegate ? delegate->appDockDropZoneWidth(m_view) : 0;
    if (width <= 0)
        return {};
    const QRectF bounds(m_view.viewport()->rect());
    return QRectF(bounds.center().x() - width / 2, bounds.height() - 96, width, 96);
}

bool CanvasController::isInside(QPointF view) const
{
    if (!viewContains(view) || appDockDropZone().contains(view))
        return false;
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return true;
    const QRectF shelf = delegate->shelfDropZone(m_view, QCursor::pos());
    return shelf.isNull() || !shelf.contains(QCursor::pos());
}

QList<CanvasDragItem> CanvasController::dragItems(const QStringList &ids, QPointF view) const
{
    QList<CanvasDragItem> items;
    if (!m_state.snapshot)
        return items;
    QHash<QString, const CardRecord *> cards;
    for (const CardRecord &card : m_state.snapshot->cards)
        cards.insert(card.id, &card);
    for (const QString &id : ids) {
        const CardRecord *card = cards.value(id);
        const CardLayer *layer = m_state.cardLayer(id);
        if (!card || !layer)
            continue;
        const auto ref = m_state.snapshot->refsById.constFind(card->fileRefId);
        // Only files that are where the space thinks they are go out.
        if (ref == m_state.snapshot->refsById.cend()
            || (ref->status != FileRefRecord::Status::Ok && ref->status != FileRefRecord::Status::Relocated))
            continue;
        const QSizeF size = layer->boundsSize();
        items.append({id, QUrl::fromLocalFile(ref->currentPath),
                      QRectF(view - QPointF(size.width() / 2, size.height() / 2), size), QImage()});
    }
    return items;
}

bool CanvasController::beginCardDragOut(const QStringList &ids, QPointF view, bool putBack)
{
    if (!m_state.snapshot)
        return false;
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    if (putBack) {
        // The cards show at home while their ghosts travel.
        QHash<QString, QPointF> home;
        for (const CardRecord &card : m_state.snapshot->cards) {
            if (sorted.contains(card.id) && m_state.cardLayer(card.id))
                home.insert(card.id, SelectionDrag::visualOrigin(card, m_view.thumbnailLayouts()));
        }
        m_view.moveCardLayers(home);
        m_view.updateCardLayerAttachments();
    }
    QList<CanvasDragItem> items = dragItems(sorted, view);
    if (items.isEmpty())
        return false;
    if (putBack)
        m_pointer.promotedDragVisualCardIDs = QSet<QString>(sorted.cbegin(), sorted.cend());
    // One picture: the ghosts on one centre, the first five drawn with the first on top.
    QList<QSizeF> sizes;
    for (CanvasDragItem &item : items) {
        if (const CardLayer *layer = m_state.cardLayer(item.cardId))
            item.image = transferGhost(*layer, 1);
        ++m_pointer.dragGhostRasterizationCount;
        sizes.append(item.frame.size());
    }
    const CanvasDragOut::GhostPicture ghosts = CanvasDragOut::ghosts(sizes);
    const QSizeF extent = ghosts.size;
    QPixmap picture(extent.toSize().expandedTo(QSize(1, 1)));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (qsizetype i = 0; i < ghosts.drawn.size(); ++i)
            painter.drawImage(ghosts.frames[i].topLeft(), items[ghosts.drawn[i]].image);
    }
    CanvasDragRequest request;
    request.data = transferData(items);
    request.items = std::move(items);
    request.picture = picture;
    request.hotSpot = QPoint(int(extent.width() / 2), int(extent.height() / 2));
    if (const auto delegate = m_view.delegate.lock()) {
        delegate->didBeginAgentContextDragCards(m_view, sorted);
        QList<QUrl> urls;
        for (const CanvasDragItem &item : request.items)
            urls.append(item.url);
        delegate->didBeginDraggingOut(m_view, urls);
    }
    startDragSession(std::move(request), view);
    return true;
}

bool CanvasController::beginGroupDragOut(const MouseSession::DraggingGroup &session, QPointF view)
{
    GroupLayer *layer = m_state.groupLayer(session.groupId);
    if (!m_state.snapshot || !layer)
        return false;
    QStringList members = GroupHierarchy::memberCardIds(session.groupId, m_state.snapshot->groups,
                                                        m_state.snapshot->cards);
    std::sort(members.begin(), members.end());
    QList<CanvasDragItem> items = dragItems(members, view);
    if (items.isEmpty())
        return false;
    snapGroupBack(session.groupId, session.baseline);
    const QRectF frame = layer->modelFrame();
    const double scale = std::min(m_view.viewportScale(),
                                  transferGroupImageLimit / std::max({frame.width(), frame.height(), 1.0}));
    // The group's picture: the group, then its child groups and cards in drawing order.
    QImage image((frame.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        layer->paint(painter);
        QList<const Layer *> parts;
        for (auto it = session.baseline.childFrames.cbegin(); it != session.baseline.childFrames.cend(); ++it) {
            if (const GroupLayer *child = m_state.groupLayer(it.key()); child && !child->isHidden())
                parts.append(child);
        }
        for (const QString &id : members) {
            if (const CardLayer *card = m_state.cardLayer(id); card && !card->isHidden())
                parts.append(card);
        }
        std::stable_sort(parts.begin(), parts.end(),
                         [](const Layer *a, const Layer *b) { return a->zPosition() < b->zPosition(); });
        for (const Layer *part : parts) {
            painter.save();
            painter.translate(part->modelFrame().topLeft() - frame.topLeft());
            if (const auto *card = dynamic_cast<const CardLayer *>(part))
                card->paint(painter);
            else if (const auto *group = dynamic_cast<const GroupLayer *>(part))
                group->paint(painter);
            painter.restore();
        }
    }
    ++m_pointer.dragGhostRasterizationCount;
    const QRectF imageFrame(view - session.grabOffset * scale, image.size());
    for (CanvasDragItem &item : items)
        item.frame = imageFrame;
    items.first().image = image;
    CanvasDragRequest request;
    request.data = transferData(items);
    request.items = std::move(items);
    request.groupId = session.groupId;
    request.picture = QPixmap::fromImage(image);
    request.hotSpot = (session.grabOffset * scale).toPoint();
    m_pointer.activeInternalDragGroupID = session.groupId;
    if (const auto delegate = m_view.delegate.lock())
        delegate->didBeginDraggingOutGroup(m_view, session.groupId);
    startDragSession(std::move(request), view);
    return true;
}

void CanvasController::startDragSession(CanvasDragRequest request, QPointF view)
{
    m_pointer.activeInternalDragCardIDs.clear();
    for (const CanvasDragItem &item : request.items)
        m_pointer.activeInternalDragCardIDs.insert(item.cardId);
    m_pointer.draggingOutScreenPoint = QPointF(m_view.viewport()->mapToGlobal(view.toPoint()));
    if (const auto delegate = m_view.delegate.lock())
        delegate->didChangeDraggingOut(m_view, true);
    m_pointer.mouseSession = MouseSession::Idle{};
    endDragFeedback();
    if (!m_dragStarter)
        setDragSessionStarter(nullptr);
    // The drag may run a nested event loop (the desktop's drag does): nothing of this gesture is used after it.
    const std::shared_ptr<CanvasDragSessionStarting> starter = m_dragStarter;
    starter->start(m_view, request, [controller = QPointer<CanvasController>(this)] {
        if (controller)
            controller->endOwnDrag();
    });
}

void CanvasController::endOwnDrag()
{
    const QSet<QString> cards = m_pointer.activeInternalDragCardIDs | m_pointer.promotedDragVisualCardIDs;
    for (const QString &id : cards) {
        if (CardLayer *layer = m_state.cardLayer(id))
            m_selection->setCardInteraction(*layer, m_selection->selection().contains(id)
                                                        ? CardLayer::InteractionState::Selected
                                                        : CardLayer::InteractionState::Normal);
    }
    const bool wasDragging = !cards.isEmpty() || m_pointer.activeInternalDragGroupID.has_value();
    m_pointer.activeInternalDragCardIDs.clear();
    m_pointer.promotedDragVisualCardIDs.clear();
    m_pointer.activeInternalDragGroupID.reset();
    m_pointer.draggingOutScreenPoint.reset();
    if (const auto delegate = m_view.delegate.lock(); delegate && wasDragging)
        delegate->didChangeDraggingOut(m_view, false);
}

CanvasDragMime::Drop CanvasController::readDrop(const QMimeData &data, QObject *source,
                                               Qt::DropActions possible) const
{
    // Qt names the source of a drag only when it began in this application.
    std::optional<CanvasDragMime::ActiveDrag> active;
    if (!m_pointer.activeInternalDragCardIDs.isEmpty() || m_pointer.activeInternalDragGroupID)
        active = CanvasDragMime::ActiveDrag{m_pointer.activeInternalDragCardIDs, {}, false};
    return CanvasDragMime::read(data, source != nullptr, active, possible);
}

Qt::DropAction CanvasController::evaluateDrop(const QMimeData &data, QObject *source, Qt::DropActions possible,
                                              Qt::KeyboardModifiers modifiers)
{
    const auto delegate = m_view.delegate.lock();
    if (!delegate || !delegate->allowsOrderChanges(m_view)) {
        if (delegate)
            delegate->didChangeExternalAppDragTargeting(m_view, false);
        return Qt::IgnoreAction;
    }
    delegate->didChangeExternalAppDragTargeting(m_view, false);
    // Files, web links and images are taken as copies. Private formats count only for a drag of our own under way:
    // a foreign drag that names our cards or shelf items is taken for the files it carries.
    const CanvasDragMime::Drop drop = readDrop(data, source, possible);
    if (!data.hasUrls() && !data.hasImage() && !data.hasFormat(QStringLiteral("image/png"))
        && !data.hasFormat(QStringLiteral("image/tiff")))
        return Qt::IgnoreAction;
    Q_UNUSED(modifiers);
    return drop.sourceMask & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction;
}

bool CanvasController::performDrop(const QMimeData &data, QObject *source, QPointF viewPoint)
{
    Q_UNUSED(source);
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return false;
    bool taken = false;
    if (delegate->allowsOrderChanges(m_view))
        taken = delegate->didDropExternalPasteboard(m_view, data, m_view.canvasPoint(viewPoint));
    delegate->didEndExternalAppDragSession(m_view);
    return taken;
}

} // namespace zelvo
