// Drags across the canvas's edge: cards and groups dragged out to other applications as files, the end of those
// drags, and drops from elsewhere onto the canvas.

#include "kit/canvas_view/canvas_controller.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_interaction/canvas_drag_out.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QMimeData>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

namespace {

/// The longest side of a group's picture, in pixels.
constexpr double transferGroupImageLimit = 2048;

// Paints the layer into a transparent image of its bounds times the scale. A side below one pixel
// gives a null image, so a layer 1.5 wide at scale 0.5 (0.75 pixels) has no ghost.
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

/// The panel levels a drag's items name; empty when the format is absent or malformed.
QSet<QString> stackBrowseDragLevels(const QMimeData &data)
{
    QSet<QString> levels;
    // Malformed or absent data parses to a null document, whose array is empty, so the loop does
    // not run. The set folds repeats: ["g1","g1"] from a drag of two cards becomes {"g1"}.
    const QJsonDocument document = QJsonDocument::fromJson(data.data(CanvasDragMime::stackBrowseDragFormat()));
    for (const QJsonValue &value : document.array())
        if (value.isString())
            levels.insert(value.toString());
    return levels;
}

} // namespace

void CanvasController::setDragSessionStarter(std::shared_ptr<CanvasDragSessionStarting> starter)
{
    // Null stands for the desktop's drag, so after this call there is a starter whatever was
    // passed; startDragSession relies on that.
    m_dragStarter = starter ? std::move(starter) : std::make_shared<QtCanvasDragSessionStarter>();
}

// A strip 96 high, centred on the lower edge of the viewport. In a viewport of 1000 by 700 a width
// of 400 gives x 300, y 604. Without a delegate or a positive width the rectangle is empty and
// contains no point.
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
    // The shelf is asked and tested with the global cursor position, not with the view point
    // passed in, so the answer follows the real pointer. A null zone means there is no shelf to
    // avoid.
    const QRectF shelf = delegate->shelfDropZone(m_view, QCursor::pos());
    return shelf.isNull() || !shelf.contains(QCursor::pos());
}

// Gives one item per id that has a card record, a layer and an available file, in the order of the
// ids. Others are skipped without notice, so the list can be shorter than the ids, and the callers
// take an empty one to mean that no drag starts. The images stay null for the caller to fill.
QList<CanvasDragItem> CanvasController::dragItems(const QStringList &ids, QPointF view) const
{
    QList<CanvasDragItem> items;
    if (!m_state.snapshot)
        return items;
    // The values point into the snapshot and are used only within this call.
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
        // The size is not multiplied by the viewport scale, in line with the card ghosts, which
        // are drawn at scale 1. A card of 200 by 100 at the point (300, 300) gets its top left at
        // (200, 250).
        const QSizeF size = layer->boundsSize();
        items.append({id, QUrl::fromLocalFile(ref->currentPath),
                      QRectF(view - QPointF(size.width() / 2, size.height() / 2), size), QImage()});
    }
    return items;
}

// Starts a drag of single cards and returns false when none of them can go out. With putBack the
// layers are moved home before that is known, so they are at home after a false result too.
bool CanvasController::beginCardDragOut(const QStringList &ids, QPointF view, bool putBack)
{
    if (!m_state.snapshot)
        return false;
    // Sorting makes the order of the items, and with it the ghost on top, independent of the order
    // in which the ids came.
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
    // Holds all the dragged ids, including cards that dragItems left out; endOwnDrag joins it with
    // the carried cards to give each its normal or selected look again.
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
    // The sizes are in item order, so each index in ghosts.drawn is an index into items, while
    // ghosts.frames runs parallel to ghosts.drawn.
    const CanvasDragOut::GhostPicture ghosts = CanvasDragOut::ghosts(sizes);
    const QSizeF extent = ghosts.size;
    // At least one pixel each way, because a painter cannot begin on a null pixmap.
    QPixmap picture(extent.toSize().expandedTo(QSize(1, 1)));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (qsizetype i = 0; i < ghosts.drawn.size(); ++i)
            painter.drawImage(ghosts.frames[i].topLeft(), items[ghosts.drawn[i]].image);
    }
    CanvasDragRequest request;
    // The data has to be built before the next line moves the items away.
    request.data = transferData(items);
    request.items = std::move(items);
    request.picture = picture;
    request.hotSpot = QPoint(int(extent.width() / 2), int(extent.height() / 2));
    // The delegate hears of the drag before the session starts, because the start may not return
    // until the drag is over. It gets all the sorted ids first, then only the files that really go
    // out.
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

// Drags a whole group as the files of its member cards, under one picture. If no member has an
// available file it returns false before anything has been moved, and the group stays where the
// gesture left it.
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
    // Must come before the frame is read, so that the picture's parts are placed against the
    // group's restored position and not the dragged one.
    snapGroupBack(session.groupId, session.baseline);
    const QRectF frame = layer->modelFrame();
    // The viewport scale, lowered where the longest side would pass the limit: a group of 4096 by
    // 1000 at scale 1 is drawn at 0.5, giving 2048 by 500. The 1.0 keeps an empty frame from
    // dividing by zero.
    const double scale = std::min(m_view.viewportScale(),
                                  transferGroupImageLimit / std::max({frame.width(), frame.height(), 1.0}));
    // The group's picture: the group, then its child groups and cards in drawing order.
    QImage image((frame.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        // Painted before the sorted parts, so the group's own surface lies under all of them.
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
        // The stable sort keeps the collected order where z positions are equal: child groups
        // before cards, and cards by id.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const Layer *a, const Layer *b) { return a->zPosition() < b->zPosition(); });
        for (const Layer *part : parts) {
            painter.save();
            // Parts paint from their own origin. The offset is in canvas units because the painter
            // is already scaled: a part at (150, 80) in a group at (100, 50) lands on pixel (25,
            // 15) at scale 0.5. Save and restore keep the offsets from adding up.
            painter.translate(part->modelFrame().topLeft() - frame.topLeft());
            if (const auto *card = dynamic_cast<const CardLayer *>(part))
                card->paint(painter);
            else if (const auto *group = dynamic_cast<const GroupLayer *>(part))
                group->paint(painter);
            painter.restore();
        }
    }
    ++m_pointer.dragGhostRasterizationCount;
    // The grab offset shrinks or grows with the picture, which keeps the grabbed spot under the
    // pointer: an offset of (40, 20) at scale 0.5 puts the corner 20 left of and 10 above the
    // point.
    const QRectF imageFrame(view - session.grabOffset * scale, image.size());
    // All items share the group's frame, and only the first carries the image, so the group is not
    // shown once per card.
    for (CanvasDragItem &item : items)
        item.frame = imageFrame;
    items.first().image = image;
    CanvasDragRequest request;
    request.data = transferData(items);
    request.items = std::move(items);
    request.groupId = session.groupId;
    request.picture = QPixmap::fromImage(image);
    request.hotSpot = (session.grabOffset * scale).toPoint();
    // Set before the session starts; startDragSession replaces the card ids but leaves this one
    // alone, and endOwnDrag resets it.
    m_pointer.activeInternalDragGroupID = session.groupId;
    if (const auto delegate = m_view.delegate.lock())
        delegate->didBeginDraggingOutGroup(m_view, session.groupId);
    startDragSession(std::move(request), view);
    return true;
}

// Drags cards out of the stack browse panel under the picture of the pressed tile. The ids keep
// the order given, and the centre of the tile serves as the drag's point.
bool CanvasController::beginStackBrowseDragOut(const QStringList &ids, const QString &sourceGroupId,
                                              const QRectF &tileFrame, const QImage &tileImage)
{
    syncWithView();
    QList<CanvasDragItem> items = dragItems(ids, tileFrame.center());
    if (items.isEmpty())
        return false;
    // Every item shows at the pressed tile; only the first carries its picture.
    for (CanvasDragItem &item : items)
        item.frame = tileFrame;
    items.first().image = tileImage;
    CanvasDragRequest request;
    request.data = transferData(items);
    // Each item names the panel level it came from; a drop honours only the level of the drag under way.
    QJsonArray levels;
    // One entry per item, all alike here: two cards from level "g1" give ["g1","g1"], which
    // stackBrowseDragLevels reads back as a single level.
    for (qsizetype i = 0; i < items.size(); ++i)
        levels.append(sourceGroupId);
    request.data->setData(CanvasDragMime::stackBrowseDragFormat(), QJsonDocument(levels).toJson(QJsonDocument::Compact));
    request.items = std::move(items);
    // Without a tile image the picture stays null, and the desktop starter then sets neither a
    // pixmap nor a hot spot.
    if (!tileImage.isNull())
        request.picture = QPixmap::fromImage(tileImage);
    request.hotSpot = QPoint(int(tileFrame.width() / 2), int(tileFrame.height() / 2));
    // Has to be set before startDragSession, which registers the drag as one from the panel only
    // if it finds a value here. A drop compares the levels in its data with it until endOwnDrag
    // clears it.
    m_view.stackBrowse().activeDragSourceGroupId = sourceGroupId;
    if (const auto delegate = m_view.delegate.lock()) {
        QList<QUrl> urls;
        for (const CanvasDragItem &item : request.items)
            urls.append(item.url);
        delegate->didBeginDraggingOut(m_view, urls);
    }
    startDragSession(std::move(request), tileFrame.center());
    return true;
}

// The common last step of the three ways to drag out. It records the carried cards, registers the
// drag, tells the delegate and closes the mouse gesture, all before the starter runs, since drop
// handlers may be called while start is still on the stack.
void CanvasController::startDragSession(CanvasDragRequest request, QPointF view)
{
    m_pointer.activeInternalDragCardIDs.clear();
    for (const CanvasDragItem &item : request.items)
        m_pointer.activeInternalDragCardIDs.insert(item.cardId);
    m_pointer.draggingOutScreenPoint = QPointF(m_view.viewport()->mapToGlobal(view.toPoint()));
    // Every drop surface of the application reads our formats against this drag while it runs.
    m_activeDragToken = CanvasDragMime::beginActiveDrag(CanvasDragMime::ActiveDrag{
        m_pointer.activeInternalDragCardIDs, {}, m_view.stackBrowse().activeDragSourceGroupId.has_value(), false,
        request.groupId});
    if (const auto delegate = m_view.delegate.lock())
        delegate->didChangeDraggingOut(m_view, true);
    // This replaces the gesture's state, so a caller that was given a reference to it, as
    // beginGroupDragOut may be, must not read it after this call.
    m_pointer.mouseSession = MouseSession::Idle{};
    endDragFeedback();
    if (!m_dragStarter)
        setDragSessionStarter(nullptr);
    // The drag may run a nested event loop (the desktop's drag does): nothing of this gesture is used after it.
    const std::shared_ptr<CanvasDragSessionStarting> starter = m_dragStarter;
    // The local pointer keeps the starter alive if another is set during the drag. The QPointer
    // turns null if the controller is destroyed meanwhile, and the end of the drag is then
    // ignored.
    starter->start(m_view, request, [controller = QPointer<CanvasController>(this)] {
        if (controller)
            controller->endOwnDrag();
    });
}

// Undoes what the begin methods and startDragSession recorded, whatever became of the drag. A
// second call finds everything empty and tells the delegate nothing.
void CanvasController::endOwnDrag()
{
    const QSet<QString> cards = m_pointer.activeInternalDragCardIDs | m_pointer.promotedDragVisualCardIDs;
    for (const QString &id : cards) {
        // A card may have lost its layer while the drag ran; there is then no look to restore.
        if (CardLayer *layer = m_state.cardLayer(id))
            m_selection->setCardInteraction(*layer, m_selection->selection().contains(id)
                                                        ? CardLayer::InteractionState::Selected
                                                        : CardLayer::InteractionState::Normal);
    }
    // Worked out before the sets are cleared below, or it would come out false each time.
    const bool wasDragging = !cards.isEmpty() || m_pointer.activeInternalDragGroupID.has_value();
    m_pointer.activeInternalDragCardIDs.clear();
    m_pointer.promotedDragVisualCardIDs.clear();
    m_pointer.activeInternalDragGroupID.reset();
    m_pointer.draggingOutScreenPoint.reset();
    m_view.stackBrowse().activeDragSourceGroupId.reset();
    // Zero marks that no drag is registered, so a token is ended once.
    if (m_activeDragToken != 0) {
        CanvasDragMime::endActiveDrag(m_activeDragToken);
        m_activeDragToken = 0;
    }
    // Told last, so a delegate that looks back at the controller finds the drag fully cleared.
    if (const auto delegate = m_view.delegate.lock(); delegate && wasDragging)
        delegate->didChangeDraggingOut(m_view, false);
}

CanvasDragMime::Drop CanvasController::readDrop(const QMimeData &data, QObject *source,
                                               Qt::DropActions possible) const
{
    // Qt names the source of a drag only when it began in this application; the ids must be those of the drag of
    // ours under way, which the canvas or the shelf panel that started it registered.
    return CanvasDragMime::read(data, source != nullptr, possible);
}

// Three outcomes: no value means this is not a panel drag and the caller may try other kinds of
// drop, a rejected decision means it is one that must not land here, and otherwise the decision
// names the target and whether to move or copy.
std::optional<StackBrowseDropDecision> CanvasController::stackBrowseDropDecision(const QMimeData &data,
                                                                                 const CanvasDragMime::Drop &drop,
                                                                                 QPointF view,
                                                                                 Qt::KeyboardModifiers modifiers) const
{
    const std::optional<QString> &source = m_view.stackBrowse().activeDragSourceGroupId;
    if (!drop.ours || !drop.stackBrowse || !source || !m_state.snapshot)
        return std::nullopt;
    const std::optional<ShelfTransferMode> mode = CanvasDragMime::transferMode(drop.sourceMask, modifiers);
    // The data must name exactly the level the drag started from. With the source "g1", {"g1"}
    // passes, while an empty set or {"g1", "g2"} is rejected.
    if (stackBrowseDragLevels(data) != QSet<QString>{*source} || drop.canvasCardIds.isEmpty() || !mode)
        return StackBrowseDropDecision::rejected();
    // The cards are hidden in their stack, so the group under the point is never one of theirs.
    const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(m_state, m_view.canvasPoint(view));
    // No group under the point is passed on as an empty target, the open canvas.
    return StackBrowseDropDecision::resolve(*source, hit ? std::optional<QString>(hit->layer->groupId()) : std::nullopt,
                                            m_state.snapshot->groups, *mode == ShelfTransferMode::Copy);
}

bool CanvasController::commitStackBrowseDrop(const QMimeData &data, const CanvasDragMime::Drop &drop, QPointF view,
                                             Qt::KeyboardModifiers modifiers)
{
    const auto delegate = m_view.delegate.lock();
    // Decided afresh from the point and modifiers of the drop itself, not from an earlier
    // evaluateDrop. An accepted decision implies a snapshot, as there is none without one.
    const std::optional<StackBrowseDropDecision> decision = stackBrowseDropDecision(data, drop, view, modifiers);
    if (!delegate || !decision || !decision->accepts())
        return false;
    QHash<QString, const CardRecord *> byId;
    for (const CardRecord &card : m_state.snapshot->cards)
        byId.insert(card.id, &card);
    QList<const CardRecord *> cards;
    QList<QSizeF> sizes;
    // Ids without a card record are skipped. Cards and sizes grow together, so index i means the
    // same card in both and in the layout's positions.
    for (const QString &id : drop.canvasCardIds) {
        const CardRecord *card = byId.value(id);
        if (!card)
            continue;
        const auto ref = m_state.snapshot->refsById.constFind(card->fileRefId);
        cards.append(card);
        // A card whose file reference is missing still lands; its size is then worked out without
        // an aspect ratio.
        sizes.append(CanvasLayout::cardSize(ref == m_state.snapshot->refsById.cend() ? std::nullopt : ref->aspectRatio,
                                            card->displayMode));
    }
    if (cards.isEmpty())
        return false;
    // The cards land side by side from the drop point, up to five to a row.
    const QPointF point = m_view.canvasPoint(view);
    // The second argument is the number of columns: 3 cards give 3 columns, 12 cards give 5.
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(sizes, int(std::min<qsizetype>(cards.size(), 5)));
    QList<CardMove> moves;
    // Layout positions count from the drop point: (220, 0) with a drop at (100, 50) becomes (320,
    // 50). The stacking order of each card is carried over.
    for (qsizetype i = 0; i < cards.size(); ++i)
        moves.append({cards[i]->id, point.x() + layout.positions[i].x(), point.y() + layout.positions[i].y(),
                      cards[i]->zOrder});
    if (decision->kind == StackBrowseDropDecision::Kind::Move) {
        QList<CanvasSelectionDrop::CardGroupChange> changes;
        CanvasZIslandRaiseRequest raise;
        for (const CardRecord *card : cards) {
            // Written even when the target is empty, so the command learns of the group change for
            // a drop on the open canvas too.
            changes.append({card->id, decision->targetGroupId});
            raise.cardIds.insert(card->id);
        }
        delegate->runCommand(m_view, QStringLiteral("applyCardMoves"),
                             canvas_drop_arguments::cardMoves(moves, changes, raise));
        return true;
    }
    // Stays empty for a drop on the open canvas; otherwise every card maps to the one target
    // group.
    QHash<QString, QString> targets;
    if (decision->targetGroupId)
        for (const CardRecord *card : cards)
            targets.insert(card->id, *decision->targetGroupId);
    delegate->runCommand(m_view, QStringLiteral("copyCardsToGroups"), canvas_drop_arguments::cardCopies(moves, targets));
    return true;
}

// Answers which action a drop here would have, without carrying it out. The order matters: cards
// from the panel are settled first, then shelf items, and only what is left is judged as outside
// content. Without a view point the panel's decision is skipped, since it depends on the group
// under the pointer.
Qt::DropAction CanvasController::evaluateDrop(const QMimeData &data, QObject *source, Qt::DropActions possible,
                                              Qt::KeyboardModifiers modifiers, std::optional<QPointF> viewPoint)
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
    if (viewPoint) {
        if (const std::optional<StackBrowseDropDecision> decision = stackBrowseDropDecision(data, drop, *viewPoint, modifiers)) {
            // A rejected panel drag ends here; falling through would offer its cards as plain
            // files.
            if (!decision->accepts())
                return Qt::IgnoreAction;
            return decision->kind == StackBrowseDropDecision::Kind::Copy ? Qt::CopyAction : Qt::MoveAction;
        }
    }
    // Shelf items of our drag under way: moved or copied onto the canvas as the modifiers say.
    if (drop.ours && !drop.shelfItemIds.isEmpty())
        return CanvasDragMime::operation(CanvasDragMime::transferMode(drop.sourceMask, modifiers));
    // hasImage covers Qt's own image data, so raw PNG and TIFF bytes are looked for by their
    // format names.
    if (!data.hasUrls() && !data.hasImage() && !data.hasFormat(QStringLiteral("image/png"))
        && !data.hasFormat(QStringLiteral("image/tiff")))
        return Qt::IgnoreAction;
    // A source that does not offer copying is refused, because outside content is not moved.
    return drop.sourceMask & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction;
}

// Carries out a drop in the same order of kinds as evaluateDrop and returns whether it was taken.
// Once a delegate is found, each path ends by telling it that the session is over, on refusal as
// well. The performed action starts as a copy and changes only for shelf items that were taken.
bool CanvasController::performDrop(const QMimeData &data, QObject *source, QPointF viewPoint,
                                   Qt::KeyboardModifiers modifiers, Qt::DropAction *performed)
{
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return false;
    if (performed)
        *performed = Qt::CopyAction;
    // Cards of the stack browse panel, in a drag of ours under way: moved or copied out, never taken as files.
    const CanvasDragMime::Drop drop = readDrop(data, source, Qt::CopyAction | Qt::MoveAction);
    // Returns in either case, so a panel drop that was refused does not go on to the file path
    // below.
    if (drop.ours && drop.stackBrowse) {
        const bool taken = delegate->allowsOrderChanges(m_view) && commitStackBrowseDrop(data, drop, viewPoint, modifiers);
        delegate->didEndExternalAppDragSession(m_view);
        return taken;
    }
    // Shelf items of our drag under way: the open space takes them from the shelf (or copies them) as one step.
    if (drop.ours && !drop.shelfItemIds.isEmpty()) {
        const std::optional<ShelfTransferMode> mode = CanvasDragMime::transferMode(drop.sourceMask, modifiers);
        // The checks run from left to right: the command is sent only with a valid mode and when
        // changes are allowed, and the drop counts as taken only if the command's answer says it
        // took place.
        const bool taken = mode && delegate->allowsOrderChanges(m_view)
                           && canvas_drop_arguments::tookPlace(delegate->runCommand(
                               m_view, QStringLiteral("transferShelfItemsToCanvas"),
                               canvas_drop_arguments::shelfItems(drop.shelfItemIds, drop.fileUrls, drop.shelfGroupDrag,
                                                                 *mode, m_view.canvasPoint(viewPoint))));
        if (taken && performed)
            *performed = CanvasDragMime::operation(mode);
        delegate->didEndExternalAppDragSession(m_view);
        return taken;
    }
    bool taken = false;
    // When changes are not allowed, the data is not handed over and the drop reports false.
    if (delegate->allowsOrderChanges(m_view))
        taken = delegate->didDropExternalPasteboard(m_view, data, m_view.canvasPoint(viewPoint));
    delegate->didEndExternalAppDragSession(m_view);
    return taken;
}

} // namespace zelvo
