#include "kit/canvas_view/canvas_controller.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/calendar_drawer_handlers.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_gravity_feedback.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/link_drag.h"
#include "kit/canvas_view/marquee_selection.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/design_tokens.h"

#include <QDropEvent>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace zelvo {

namespace {

/// How far the pointer travels before a press on empty canvas becomes a marquee.
constexpr double marqueeThreshold = 3;

/// The tool tip of the part of a card under the point: the reference glyph or the status badge.
QString controllerCardToolTip(const CardLayer &card, QPointF canvasPoint)
{
    const QPointF local = canvasPoint - CanvasHitTest::hitFrame(card).topLeft();
    const OptionalLayerPart &glyph = card.referenceGlyph();
    if (glyph && glyph->visible() && glyph->frame.contains(local))
        return CardReferenceLocalization::multiple();
    const OptionalLayerPart &badge = card.badgeLayer();
    if (badge && badge->visible() && badge->frame.contains(local) && card.currentStatusPresentation())
        return cardStatusLabel(*card.currentStatusPresentation());
    return {};
}

/// Whether the card shows its link port now.
bool controllerPortShows(const CardLayer &card)
{
    return !card.isHidden() && card.opacity() != 0 && card.portLayer() && card.portLayer()->visible();
}

} // namespace

CanvasController::CanvasController(CanvasView &view)
    : QObject(&view),
      m_view(view),
      m_selection(std::make_unique<CanvasSelection>(m_state, &view)),
      m_edges(std::make_unique<AssociationEdgeBoard>(m_state, *m_selection, view.contentItem())),
      m_linkDrag(std::make_unique<LinkDrag>(m_state, *m_selection, &view, view.contentItem()))
{
    // A card the view has not built a layer for yet is built the moment a hit, the selection or an edge needs it.
    m_state.buildPendingCardLayer = [view = QPointer<CanvasView>(&view)](const QString &id) {
        return view ? view->ensureCardLayer(id) : nullptr;
    };
    m_edges->appearanceHost = &view;
    m_edges->viewport = [this] {
        return AssertedClusterEdgeLayer::Viewport{m_view.visibleCanvasRect(), m_view.viewportScale(),
                                                  m_view.devicePixelRatioF()};
    };
    m_selection->refreshAssociationEdges = [this] { m_edges->refreshAssociationEdges(); };
    m_models = canvasDragModels(m_view, m_state);
    m_gravityFeedback = std::make_unique<GroupGravityFeedback>(
        view.animationDriver(), [this](const QString &key) -> Layer * {
            // Group layers are named "g:<id>", card layers "c:<id>".
            const QString id = key.mid(2);
            return key.startsWith(u'g') ? static_cast<Layer *>(m_state.groupLayer(id))
                                        : static_cast<Layer *>(m_state.cardLayer(id));
        });
    // The coordinator reaches the selection and the edges through the view's port, which finds them here; a
    // show-all setting it made before this controller existed still holds.
    view.setController(this);
    installCalendarDrawerHandlers(*this, view);
    m_edges->setShowAllAssociations(view.port()->showAllAssociations());
    // Edges follow each snapshot: routed when it lands (moving cards on their on-screen frames), and once more on
    // the final frames when the moves it started have ended.
    // Held by the view, which may outlive this controller.
    const auto reroute = [controller = QPointer<CanvasController>(this)] {
        if (!controller)
            return;
        controller->syncWithView();
        controller->m_edges->refreshAssociationEdges();
    };
    view.onSnapshotApplied = reroute;
    view.onSnapshotAnimationsEnded = reroute;
    view.onCardLayersBuilt = [controller = QPointer<CanvasController>(this)] {
        if (controller)
            controller->syncWithView();
    };
    view.viewport()->installEventFilter(this);
    view.viewport()->setMouseTracking(true);
    view.viewport()->setAcceptDrops(true);
    setDragSessionStarter(nullptr);
    view.installEventFilter(this);
    syncWithView();
}

CanvasController::~CanvasController()
{
    // A drag of this canvas that never reported its end no longer stands for anything.
    if (m_activeDragToken != 0)
        CanvasDragMime::endActiveDrag(m_activeDragToken);
    m_marqueeItem.reset();
    m_guideItem.reset();
    m_linkDrag.reset();
    m_edges.reset();
}

void CanvasController::syncWithView()
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    const void *cards = snapshot ? snapshot->cards.constData() : nullptr;
    const void *groups = snapshot ? snapshot->groups.constData() : nullptr;
    const void *associations = snapshot ? snapshot->associations.constData() : nullptr;
    // A relation pass publishes its findings as a snapshot whose other lists are the previous one's.
    const void *relationGroups = snapshot ? snapshot->relationGroups.constData() : nullptr;
    const quint64 generation = m_view.spatialIndex().generation;
    // Hash copies share their data: following the view costs nothing until something changed.
    m_state.animatingCardIds = m_view.animatingCardIds();
    m_state.collapsedHiddenCardIds = m_view.collapsedHiddenCardIds();
    m_state.snapshot = snapshot ? &*snapshot : nullptr;
    m_selection->calendarDrawerItemIds = m_view.calendarDrawerItemIds();
    // The coordinator sets the selected association on the view; the edges follow (nothing when unchanged).
    m_edges->setAssociationSelection(m_view.selectedAssociationId());
    if (generation == m_syncedGeneration && cards == m_syncedCards && groups == m_syncedGroups
        && associations == m_syncedAssociations && relationGroups == m_syncedRelationGroups)
        return;
    const bool newSnapshot = cards != m_syncedCards || groups != m_syncedGroups || associations != m_syncedAssociations
        || relationGroups != m_syncedRelationGroups;
    m_syncedGeneration = generation;
    m_syncedCards = cards;
    m_syncedGroups = groups;
    m_syncedAssociations = associations;
    m_syncedRelationGroups = relationGroups;
    m_state.viewIndex = &m_view.spatialIndex();
    m_state.viewZIslandLayout = &m_view.zIslandLayout();
    // Cards moving (every pointer move of a drag) leave the layers as they are: they are looked up again only when
    // layers were built or went.
    const quint64 layerSet = m_view.cardLayerSetGeneration();
    // The set grows whenever a layer is built or goes or the index's cards change, so an unchanged one leaves the
    // layers found last time, whatever snapshot came.
    if (layerSet != m_syncedLayerSet) {
        const CanvasCardSpatialIndex &index = m_state.index();
        // Where the view names the cards whose layers were built or went since, only those are looked up again,
        // and layers whose counts the edges told stay told.
        if (const QSet<QString> *changed = m_view.cardLayerChangesSince(m_syncedLayerSet)) {
            const bool countsKept = m_edges->releaseCountedLayers(m_state.cardLayers);
            for (const QString &id : *changed) {
                CardLayer *layer = index.frames.contains(id) ? m_view.cardLayer(id) : nullptr;
                if (layer)
                    m_state.cardLayers.insert(id, layer);
                else
                    m_state.cardLayers.remove(id);
            }
            m_edges->noteCardLayersChanged(countsKept, *changed);
        } else {
            m_edges->noteCardLayersRemade();
            m_state.cardLayers.clear();
            // The indexed cards that have layers: looked for among the fewer of the two (a large space's first
            // application builds only the layers near the viewport).
            if (m_view.cardLayerCount() < index.frames.size()) {
                m_state.cardLayers.reserve(m_view.cardLayerCount());
                for (const QString &id : m_view.cardLayerIds()) {
                    CardLayer *layer = index.frames.contains(id) ? m_view.cardLayer(id) : nullptr;
                    if (layer)
                        m_state.cardLayers.insert(id, layer);
                }
            } else {
                m_state.cardLayers.reserve(index.frames.size());
                for (auto it = index.frames.cbegin(); it != index.frames.cend(); ++it) {
                    if (CardLayer *layer = m_view.cardLayer(it.key()))
                        m_state.cardLayers.insert(it.key(), layer);
                }
            }
        }
        m_syncedLayerSet = layerSet;
        m_view.restartCardLayerJournal();
    }
    m_state.groupLayers.clear();
    for (const QString &id : m_view.groupLayerIds()) {
        if (GroupLayer *layer = m_view.groupLayer(id))
            m_state.groupLayers.insert(id, layer);
    }
    if (newSnapshot && snapshot) {
        // The selection survives snapshots: what still has a layer stays selected, silently.
        const QSet<QString> kept = m_selection->acceptableSelection(m_selection->selection());
        if (kept != m_selection->selection())
            m_selection->setSelection(kept, false);
        keepSelectedGroups();
        // A large space's first snapshot comes with its cards indexed by file ahead.
        if (std::optional<PreparedCanvasCardsByFile> prepared = m_view.takePreparedCardsByFile())
            m_edges->offerCardsByFile(std::move(*prepared));
        m_edges->applyAssociations(*snapshot);
    }
}

void CanvasController::keepSelectedGroups()
{
    // A selected group stays selected while it has a layer that shows (or the calendar drawer lists it); a new
    // layer for a group that stays selected draws its selected look too.
    const QSet<QString> &selected = m_selection->selectedGroupIds();
    QSet<QString> kept;
    for (const QString &id : selected) {
        const GroupLayer *layer = m_state.groupLayer(id);
        if (layer && (!layer->isHidden() || m_selection->calendarDrawerItemIds.contains(id)))
            kept.insert(id);
    }
    if (kept == selected) {
        if (!kept.isEmpty())
            m_selection->refreshGroupSelectionVisual();
        return;
    }
    m_selection->setSelectedGroupIds(kept);
    m_selection->refreshGroupSelectionVisual();
    // The delegate hears that a group it took as selected is gone.
    m_selection->notifyCanvasSelection();
}

bool CanvasController::allowsEdits() const
{
    const auto controller = m_view.delegate.lock();
    return !controller || controller->allowsOrderChanges(m_view);
}

void CanvasController::beginAssociatePick(const QString &cardId)
{
    m_pickSource = cardId;
    m_view.viewport()->setCursor(Qt::CrossCursor);
    // Set again on the next turn: the menu that started the pick may reset the cursor as it closes.
    QTimer::singleShot(0, this, [view = QPointer<QWidget>(m_view.viewport()), this] {
        if (view && m_pickSource)
            view->setCursor(Qt::CrossCursor);
    });
}

void CanvasController::cancelAssociatePick()
{
    m_pickSource.reset();
    m_view.viewport()->setCursor(Qt::ArrowCursor);
}

bool CanvasController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view.isRetired())
        return false;
    if (watched == &m_view) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            key(static_cast<QKeyEvent &>(*event));
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        syncWithView();
        press(static_cast<QMouseEvent &>(*event));
        return true;
    case QEvent::MouseMove:
        syncWithView();
        move(static_cast<QMouseEvent &>(*event));
        return true;
    case QEvent::MouseButtonRelease:
        syncWithView();
        release(static_cast<QMouseEvent &>(*event));
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        syncWithView();
        auto &drag = static_cast<QDragMoveEvent &>(*event);
        const Qt::DropAction action =
            evaluateDrop(*drag.mimeData(), drag.source(), drag.possibleActions(), drag.modifiers(), drag.position());
        if (action == Qt::IgnoreAction) {
            drag.ignore();
        } else {
            drag.setDropAction(action);
            drag.accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        if (const auto delegate = m_view.delegate.lock())
            delegate->didChangeExternalAppDragTargeting(m_view, false);
        return true;
    case QEvent::Drop: {
        syncWithView();
        auto &drop = static_cast<QDropEvent &>(*event);
        Qt::DropAction performed = Qt::CopyAction;
        if (performDrop(*drop.mimeData(), drop.source(), drop.position(), drop.modifiers(), &performed)) {
            drop.setDropAction(performed);
            drop.accept();
        } else {
            drop.ignore();
        }
        return true;
    }
    case QEvent::Leave:
        if (!m_linkDrag->isActive() && !m_marquee)
            clearHoverState();
        return false;
    case QEvent::ToolTip:
        // The view's own items carry no tool tips; the hovered card's part does.
        if (!m_toolTip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent &>(*event).globalPos(), m_toolTip, m_view.viewport());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    default:
        return false;
    }
}

void CanvasController::key(QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape && m_pickSource) {
        m_pickSource.reset();
        m_view.viewport()->setCursor(Qt::ArrowCursor);
    }
    if (event.key() == Qt::Key_Shift || event.key() == Qt::Key_Control)
        updateDragModifiers(event.modifiers());
}

void CanvasController::hover(QPointF canvasPoint)
{
    const CardLayer *card = CanvasHitTest::hitCard(m_state, canvasPoint);
    // Just outside its card the showing port keeps the card hovered, so that the pointer can reach it.
    if (!card && m_portCardId) {
        const CardLayer *portCard = m_state.cardLayer(*m_portCardId);
        if (portCard && controllerPortShows(*portCard) && CanvasHitTest::portHitRect(*portCard).contains(canvasPoint))
            card = portCard;
    }
    const std::optional<QString> id = card ? std::optional<QString>(card->cardId()) : std::nullopt;
    setHoverToolTip(card ? controllerCardToolTip(*card, canvasPoint) : QString());
    updateTileNameTag(card && card->isThumbnailTile() ? id : std::nullopt);
    if (!card) {
        const std::optional<GroupHit> group = CanvasHitTest::hitGroup(m_state, canvasPoint);
        m_edges->updateGroupHover(group ? std::optional<QString>(group->layer->groupId()) : std::nullopt);
    } else {
        m_edges->updateGroupHover(std::nullopt);
    }
    // Over a handle of the group that may be resized, its resize cursor shows.
    if (!m_pickSource) {
        const std::optional<GroupResize::Hit> handle = resizeHandleAt(canvasPoint);
        m_view.viewport()->setCursor(handle ? GroupResize::cursor(handle->handle) : Qt::ArrowCursor);
    }
    if (id == m_selection->hoveredCardId) {
        // Still on the same card: its port comes back after a link drag that hid it.
        setPortCard(allowsEdits() ? id : std::nullopt);
        return;
    }
    m_edges->clearHover(false, false);
    if (id) {
        m_selection->hoveredCardId = id;
        if (CardLayer *layer = m_state.cardLayer(*id); layer && !m_selection->selection().contains(*id))
            m_selection->setCardInteraction(*layer, CardLayer::InteractionState::Hover);
    }
    setPortCard(allowsEdits() ? id : std::nullopt);
    m_edges->refreshAssociationEdges();
}

void CanvasController::updateTileNameTag(const std::optional<QString> &cardId)
{
    if (cardId == m_tileNameTagCardId)
        return;
    if (m_tileNameTagCardId) {
        if (CardLayer *layer = m_state.cardLayer(*m_tileNameTagCardId))
            layer->setTileNameTagVisible(false);
    }
    m_tileNameTagCardId = cardId;
    if (cardId) {
        if (CardLayer *layer = m_state.cardLayer(*cardId))
            layer->setTileNameTagVisible(true);
    }
}

void CanvasController::setHoverToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    m_view.viewport()->setToolTip(text);
    if (text.isEmpty())
        QToolTip::hideText();
}

void CanvasController::clearHoverState()
{
    setHoverToolTip(QString());
    updateTileNameTag(std::nullopt);
    setPortCard(std::nullopt);
    m_edges->clearHover(true, true);
}

void CanvasController::setPortCard(const std::optional<QString> &cardId)
{
    if (cardId == m_portCardId)
        return;
    if (m_portCardId) {
        if (CardLayer *layer = m_state.cardLayer(*m_portCardId))
            layer->setPortVisible(false);
    }
    m_portCardId = cardId;
    if (cardId) {
        if (CardLayer *layer = m_state.cardLayer(*cardId))
            layer->setPortVisible(true);
    }
}

} // namespace zelvo
