#include "kit/canvas_view/canvas_view.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/calendar_day_drawer_content.h"
#include "kit/canvas_view/canvas_media_playback.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_surface_localization.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/canvas_view_port_binding.h"
#include "kit/canvas_view/canvas_viewport_transition.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/dot_grid_painter.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/prepared_card_layers_job.h"
#include "kit/canvas_view/rendered_group_frame.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/plan/pending_move_presentation.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

class ContentRoot final : public QGraphicsItem
{
public:
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

constexpr double ghostLabelZ = -50;
const QPointF collapsedFaceCenter(RenderedGroupFrame::collapsedFaceSize.width() / 2,
                                  RenderedGroupFrame::collapsedFaceSize.height() / 2);

QString titleOf(const FileRefRecord &ref)
{
    return QFileInfo(ref.currentPath).fileName();
}

bool isPositive(const QRectF &rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

} // namespace

/// Notes the layers placed other than by the view's own setting from a snapshot.
struct CanvasView::PlacementWatchers
{
    struct Watcher final : LayerPlacementWatcher
    {
        Watcher(const int &settingFromSnapshot, QSet<QString> &touched, bool cards)
            : settingFromSnapshot(settingFromSnapshot), touched(touched), cards(cards)
        {
        }
        void layerPlacementChanged(Layer &layer) override
        {
            if (cards && placed)
                placed(static_cast<CardLayer &>(layer).cardId());
            if (settingFromSnapshot > 0)
                return;
            touched.insert(cards ? static_cast<CardLayer &>(layer).cardId() : static_cast<GroupLayer &>(layer).groupId());
        }
        /// Told of every card placed, by the view too.
        std::function<void(const QString &)> placed;

        const int &settingFromSnapshot;
        QSet<QString> &touched;
        bool cards;
    };
    Watcher cards;
    Watcher groups;
};

/// Clears the watcher it set, unless the layer was handed on to another watcher meanwhile.
static void canvasViewReleaseWatcher(Layer *layer, LayerPlacementWatcher *watcher)
{
    if (layer && layer->placementWatcher() == watcher)
        layer->setPlacementWatcher(nullptr);
}

// The item is declared after the layer so that it goes first: it reads the layer while it lives. It is made when the
// card first comes into the scene (or is asked for): most cards of a large space never come near the viewport, and an
// item (a graphics object with its painters) costs some 800 bytes a card.
struct CanvasView::CardEntry
{
    ~CardEntry() { canvasViewReleaseWatcher(layer.get(), watcher); }
    std::shared_ptr<CardLayer> layer;
    std::unique_ptr<LayerItem> item;
    bool inScene = false;
    /// The path the layer's title was last taken from.
    std::optional<QString> titledPath;
    LayerPlacementWatcher *watcher = nullptr;
};

struct CanvasView::GroupEntry
{
    ~GroupEntry() { canvasViewReleaseWatcher(layer.get(), watcher); }
    std::shared_ptr<GroupLayer> layer;
    LayerItem *item = nullptr; // owned by the content root
    LayerPlacementWatcher *watcher = nullptr;
};

/// What one application computes once and every phase reads.
struct CanvasView::ApplyPass
{
    ApplyPass(const CanvasSnapshot &snapshot, bool animate, bool animating, CanvasAttachPreparation *ahead = nullptr)
        : snapshot(snapshot)
        , ownFrames(ahead ? nullptr : std::make_unique<DrawnFrames>(snapshot))
        , frames(ahead ? *ahead->frames : *ownFrames)
        , ahead(ahead)
        , animate(animate)
        , animating(animating)
    {
    }
    const CanvasSnapshot &snapshot;
    std::unique_ptr<DrawnFrames> ownFrames;
    // Children and cards by group, indexed once: frames of every group cost their members, not the whole space.
    const DrawnFrames &frames;
    /// The whole-space part worked out ahead, when this first application takes it up.
    CanvasAttachPreparation *ahead;
    bool animate;
    bool animating;
    QSet<QString> hiddenGroupIds;
    QSet<QString> hiddenCardIds;
    QHash<QString, const GroupRecord *> groupsById;
    QHash<QString, int> cardsPerRef;
    QHash<QString, int> pendingCountsByGroupId;
    QSet<QString> statusCardIds;
    QHash<QString, bool> collapseChanges;
    QHash<QString, EnterExitAnimation::CollapsedMemberTransition> memberTransitions;
};

namespace {

/// A parked (or prepared) layer comes back neutral whatever the pointer, search or dock made of it in the view it
/// left; that view left this to the one taking it up, so parking costs the same whatever was selected or dimmed.
/// After the layer has its new view as appearance host.
void neutralizeAdopted(CardLayer &layer)
{
    if (layer.currentInteraction() != CardLayer::InteractionState::Normal)
        layer.setInteraction(CardLayer::InteractionState::Normal, true);
    layer.setAssociationPeer(false);
    layer.setSearchDimmed(false);
    layer.setAppDockCoverageEmphasis(false);
    layer.setPortVisible(false);
}

/// The box the members of a group collapsed or expanded fly into or out of: the frame of its collapsed side, drawn
/// from the new records or (made once, when first needed) from the shown ones.
QRectF canvasViewCollapseBox(const GroupRecord &group, const GroupRecord &before, const DrawnFrames &frames,
                             const CanvasSnapshot &shown, std::optional<DrawnFrames> &shownFrames)
{
    if (group.collapsed)
        return RenderedGroupFrame::frame(group, frames.childGroups(group.id), frames.directCardFrames(group.id),
                                         QHash<QString, QRectF>());
    if (!shownFrames)
        shownFrames.emplace(shown);
    return RenderedGroupFrame::frame(before, shownFrames->childGroups(group.id),
                                     shownFrames->directCardFrames(group.id), QHash<QString, QRectF>());
}

/// Whether the index holds exactly the cards with layers and those whose layers are still to be built.
template <typename Cards, typename Pending>
bool viewIndexHoldsCardSet(const QHash<QString, QRectF> &indexed, const Cards &cards, const Pending &pending)
{
    qsizetype count = 0;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it, ++count) {
        if (!indexed.contains(it.key()))
            return false;
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (cards.contains(it.key()))
            continue;
        if (!indexed.contains(it.key()))
            return false;
        ++count;
    }
    return count == indexed.size();
}

} // namespace

struct CanvasView::CardPlaces
{
    /// The places of the grouped cards by group, each ascending.
    QHash<QString, QList<qsizetype>> byGroup;

    explicit CardPlaces(const QList<CardRecord> &cards) : byGroup(canvasCardPlacesByGroup(cards)) {}
    /// The places worked out ahead (`CanvasAttachPreparation::cardPlacesByGroup`) of the cards about to be shown.
    explicit CardPlaces(QHash<QString, QList<qsizetype>> placesByGroup) : byGroup(std::move(placesByGroup)) {}
    /// The places of every card by file, each ascending: made when first asked for, as few edits change how many
    /// cards a file has.
    const QHash<QString, QList<qsizetype>> &byRef(const QList<CardRecord> &cards)
    {
        if (!m_byRef) {
            m_byRef.emplace();
            m_byRef->reserve(cards.size());
            for (qsizetype index = 0; index < cards.size(); ++index)
                (*m_byRef)[cards[index].fileRefId].append(index);
        }
        return *m_byRef;
    }
    /// Adds a card at a place after every other of its group and file.
    void add(const CardRecord &card, qsizetype index)
    {
        if (card.groupId)
            byGroup[*card.groupId].append(index);
        if (m_byRef)
            (*m_byRef)[card.fileRefId].append(index);
    }
    /// Moves the card at `index` from the group and file it had to those it has.
    void move(const CardRecord &before, const CardRecord &after, qsizetype index)
    {
        if (before.groupId != after.groupId) {
            if (before.groupId)
                take(byGroup, *before.groupId, index);
            if (after.groupId)
                put(byGroup, *after.groupId, index);
        }
        if (m_byRef && before.fileRefId != after.fileRefId) {
            take(*m_byRef, before.fileRefId, index);
            put(*m_byRef, after.fileRefId, index);
        }
    }
    /// The places of the cards of the ids' groups, in the list's order.
    QList<qsizetype> ofGroups(const QSet<QString> &groupIds) const
    {
        QList<qsizetype> places;
        for (const QString &id : groupIds)
            places += byGroup.value(id);
        std::sort(places.begin(), places.end());
        return places;
    }

private:
    std::optional<QHash<QString, QList<qsizetype>>> m_byRef;

    static void take(QHash<QString, QList<qsizetype>> &lists, const QString &key, qsizetype index)
    {
        const auto list = lists.find(key);
        Q_ASSERT(list != lists.end());
        const auto at = std::lower_bound(list->begin(), list->end(), index);
        Q_ASSERT(at != list->end() && *at == index);
        list->erase(at);
        if (list->isEmpty())
            lists.erase(list);
    }
    static void put(QHash<QString, QList<qsizetype>> &lists, const QString &key, qsizetype index)
    {
        QList<qsizetype> &list = lists[key];
        list.insert(std::lower_bound(list.begin(), list.end(), index) - list.begin(), index);
    }
};

struct CanvasView::CardPlan
{
    const CardRecord *card = nullptr;
    const FileRefRecord *ref = nullptr;
    CardEntry *entry = nullptr;
    TransitionKind kind = TransitionKind::Instant;
    bool isNew = false;
    QPointF origin;
    int staggerIndex = 0;
    bool displayModeChanged = false;
};

struct CanvasView::ShownDerivation
{
    QSet<QString> pendingCardIds;
    QHash<QString, int> cardsPerRef;
    QSet<QString> hiddenGroupIds;
    QHash<QString, int> pendingCountsByGroupId;
    QSet<QString> statusCardIds;
    /// The cards the application logged a transition for, in its order.
    LoggedCards loggedCards;
};

const QStringList &CanvasView::LoggedCards::resolve()
{
    if (fromCards) {
        ids.clear();
        ids.reserve(cards.size());
        for (const CardRecord &card : std::as_const(cards)) {
            if (refs.contains(card.fileRefId))
                ids.append(card.id);
        }
        cards = {};
        refs = {};
        fromCards = false;
    }
    return ids;
}

const QList<CanvasView::Transition> &CanvasView::transitionLog() const
{
    if (m_deferredTransitions) {
        DeferredTransitions deferred = std::move(*m_deferredTransitions);
        m_deferredTransitions.reset();
        const QStringList &ids = deferred.cards.resolve();
        Q_ASSERT(deferred.at >= 0 && deferred.at <= m_transitionLog.size());
        QList<Transition> log;
        log.reserve(m_transitionLog.size() + ids.size());
        log.append(m_transitionLog.mid(0, deferred.at));
        for (const QString &id : ids)
            log.append({id, deferred.kinds.value(id, TransitionKind::Instant)});
        log.append(m_transitionLog.mid(deferred.at));
        m_transitionLog = std::move(log);
    }
    return m_transitionLog;
}

void CanvasView::clearTransitionLog()
{
    m_transitionLog.clear();
    m_deferredTransitions.reset();
}

struct CanvasView::ChangedRecords
{
    /// Where the changed cards stand in the new snapshot.
    QList<qsizetype> cardIndexes;
    QSet<QString> cardIds;
    /// The groups whose frames or looks may change: those changed, those of changed cards, and their ancestors.
    QSet<QString> groupIds;
    bool looseCardChanged = false;
    /// The root groups of the islands that gained, lost or reordered cards.
    QSet<QString> restackedRoots;
    /// Cards and groups that come or go. A card that comes is among `cardIndexes` and `cardIds`, a group among
    /// `groupIds`.
    QSet<QString> addedCardIds;
    QSet<QString> removedCardIds;
    QSet<QString> addedGroupIds;
    QSet<QString> removedGroupIds;
    /// Groups of which only the stored z-order changed: drawn as they are, their islands stacked again.
    QSet<QString> reorderedGroupIds;
    /// The islands themselves change (an island comes, goes, merges or takes another rank): the stacking is worked
    /// out anew for the whole space, as a full application does, and every layer takes its new depth.
    bool islandsRemade = false;
    /// How many cards each file has now, where that changed; the layers of every card of such a file show it.
    QHash<QString, int> cardsPerRefChanges;
    /// Plain groups collapsed or expanded, with their state now: their members and child groups are among the
    /// changed records, and only they show or hide.
    QHash<QString, bool> collapseToggles;
    /// Some card stands at another place in the new snapshot's list than in the shown one.
    bool cardsRealigned = false;
    /// Files kept whose facts or count of spaces changed: each of their shown cards is drawn again.
    QSet<QString> changedRefIds;
    /// The changed cards whose own records stand as they were: only their files' facts changed.
    QSet<QString> refOnlyCardIds;
    /// Files that came or went: only cards that come or go with them may point to them.
    QSet<QString> addedRefIds;
    QSet<QString> removedRefIds;
};

namespace {

enum class CanvasViewGroupChange {
    /// Where the group lies and how it is named, noted, coloured or arranged: nothing that decides what shows, what
    /// hides, how its members are laid out or how the islands stack.
    Look,
    /// Besides that, the group it is nested in or its island's stored rank.
    Islands,
    Other
};

/// The group differs from `before` at most in where it lies and how it is named, noted and coloured: nothing that
/// decides what shows, what hides, how its members are laid out or how the islands stack.
bool canvasViewGroupKeepsStructure(const GroupRecord &before, GroupRecord after);

/// Whether the records differ in nothing but the stored z-order.
bool canvasViewGroupZOrderAloneChanged(const GroupRecord &before, GroupRecord after)
{
    after.zOrder = before.zOrder;
    return after == before;
}

CanvasViewGroupChange canvasViewGroupChange(const GroupRecord &before, GroupRecord after)
{
    if (canvasViewGroupKeepsStructure(before, after))
        return CanvasViewGroupChange::Look;
    after.parentId = before.parentId;
    after.zOrder = before.zOrder;
    return canvasViewGroupKeepsStructure(before, after) ? CanvasViewGroupChange::Islands
                                                         : CanvasViewGroupChange::Other;
}

bool canvasViewGroupKeepsStructure(const GroupRecord &before, GroupRecord after)
{
    after.name = before.name;
    after.nameSource = before.nameSource;
    after.x = before.x;
    after.y = before.y;
    after.w = before.w;
    after.h = before.h;
    after.manualWidth = before.manualWidth;
    after.manualHeight = before.manualHeight;
    after.note = before.note;
    after.summary = before.summary;
    after.summarySource = before.summarySource;
    after.summaryStale = before.summaryStale;
    after.color = before.color;
    after.autoArrange = before.autoArrange;
    after.arrangementRule = before.arrangementRule;
    return after == before;
}

enum class CanvasViewCardChange {
    /// Where the card lies or whether it shows as a preview.
    Placement,
    /// Besides that, the group it is in or its stacking order among its island's cards.
    Membership,
    Other
};

CanvasViewCardChange canvasViewCardChange(const CardRecord &before, CardRecord after)
{
    after.x = before.x;
    after.y = before.y;
    after.displayMode = before.displayMode;
    if (after == before)
        return CanvasViewCardChange::Placement;
    after.groupId = before.groupId;
    after.zOrder = before.zOrder;
    return after == before ? CanvasViewCardChange::Membership : CanvasViewCardChange::Other;
}

} // namespace

CanvasView::CanvasView(std::shared_ptr<ThumbnailCache> thumbnails, AnimationDriver *driver, QWidget *parent)
    : QGraphicsView(parent),
      m_thumbnails(std::move(thumbnails)),
      m_faces(CardFaceCache::shared()),
      m_driver(driver ? driver : AnimationDriver::shared()),
      m_root(new ContentRoot),
      m_ghostLabel(new QGraphicsSimpleTextItem(m_root)),
      m_port(new CanvasViewPortBinding(this)),
      m_zIslandLayout(CanvasZIslandLayout::make({}, {})),
      m_calendarDrawer(new CalendarDayDrawer(this)),
      m_gestureClock(Clock::system()),
      m_layerBuildTimer(new QTimer(this))
{
    m_watchers.reset(new PlacementWatchers{{m_settingFromSnapshot, m_touchedCardIds, true},
                                           {m_settingFromSnapshot, m_touchedGroupIds, false}});
    m_watchers->cards.placed = [this](const QString &cardId) { noteThumbnailPriorityRecheck(cardId); };
    Q_ASSERT(m_thumbnails);
    // Each turn of the event loop builds one slice of the layers an application left to build.
    m_layerBuildTimer->setSingleShot(true);
    m_layerBuildTimer->setInterval(0);
    connect(m_layerBuildTimer, &QTimer::timeout, this, [this] { buildPendingCardLayerSlice(); });
    // And one slice of the restyling an application left to do.
    m_restyleTimer = new QTimer(this);
    m_restyleTimer->setSingleShot(true);
    m_restyleTimer->setInterval(0);
    connect(m_restyleTimer, &QTimer::timeout, this, [this] { restyleDeferredCardSlice(); });
    auto *scene = new QGraphicsScene(this);
    // Hits and culling use our own index; Qt's BSP tree would only cost time on every move.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_root->setFlag(QGraphicsItem::ItemHasNoContents);
    scene->addItem(m_root);
    setScene(scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // drawBackground fills every exposed pixel with the opaque canvas colour: the viewport's own fill of its
    // palette beneath would be a second full-view fill on every frame.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_ghostLabel->setZValue(ghostLabelZ);
    m_ghostLabel->setFont(DesignTokens::Fonts::caption());
    m_ghostLabel->hide();
    m_calendarDrawer->hide();
    m_calendarDrawer->onClose = [view = QPointer<CanvasView>(this)] {
        if (!view || !view->m_calendarDrawerGroupId)
            return;
        if (const std::shared_ptr<CanvasViewDelegate> controller = view->delegate.lock())
            controller->didFocusCalendarSlot(*view, *view->m_calendarDrawerGroupId, std::nullopt);
    };
    m_calendarDrawer->onActivate = [view = QPointer<CanvasView>(this)] {
        if (view && view->calendarPanelItemActivated)
            view->calendarPanelItemActivated();
    };
    m_stackBrowse = std::make_unique<CanvasStackBrowse>(*this);
    refreshAppearance();
    updateContentTransform();
}

CanvasView::~CanvasView()
{
    stopMediaPlayback();
    if (m_settleTimer)
        m_gestureClock->cancel(*m_settleTimer);
    clearPendingCardLayers();
    clearPendingGroupLayers();
    // Items of detached cards are ours; those in the scene leave it before their layers go. A layer that outlives the
    // view (shared elsewhere) no longer reports to it.
    for (const auto &entry : std::as_const(m_cards)) {
        detach(*entry);
        canvasViewReleaseWatcher(entry->layer.get(), entry->watcher);
    }
    for (const auto &entry : std::as_const(m_exiting)) {
        detach(*entry);
        canvasViewReleaseWatcher(entry->layer.get(), entry->watcher);
    }
    // Group items live in the scene, which goes after the layers they read.
    for (const auto &entry : std::as_const(m_groups)) {
        delete entry->item;
        entry->item = nullptr;
        canvasViewReleaseWatcher(entry->layer.get(), entry->watcher);
    }
}

std::optional<Appearance> CanvasView::effectiveAppearance() const
{
    if (appearanceOverride)
        return appearanceOverride;
    return appearanceForPalette(palette());
}

void CanvasView::refreshAppearance()
{
    const Appearance appearance = effectiveAppearance().value_or(currentAppearance());
    AppearanceScope scope(appearance);
    m_renderedAppearance = appearance;
    setBackgroundBrush(DesignTokens::Colors::canvasBackground().resolve(appearance));
    m_ghostLabel->setBrush(DesignTokens::Colors::textTertiary().resolve(appearance));
    for (const auto &entry : std::as_const(m_cards))
        entry->layer->refreshAppearance();
    for (const auto &entry : std::as_const(m_exiting))
        entry->layer->refreshAppearance();
    for (const auto &entry : std::as_const(m_groups))
        entry->layer->refreshAppearance();
    viewport()->update();
}

void CanvasView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    // A light/dark switch reaches the view as a new palette; colours already resolved must follow it.
    if (event->type() == QEvent::PaletteChange && effectiveAppearance() != m_renderedAppearance)
        refreshAppearance();
}

QPointF CanvasView::viewPoint(QPointF canvasPoint) const
{
    return m_viewport.toView(canvasPoint);
}

QPointF CanvasView::canvasPoint(QPointF viewPoint) const
{
    return m_viewport.toCanvas(viewPoint);
}

QRectF CanvasView::boundsRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(size()));
}

double CanvasView::backingScale() const
{
    return window() && window()->windowHandle() ? window()->devicePixelRatioF() : 2.0;
}

QRectF CanvasView::visibleCanvasRect() const
{
    return m_viewport.visibleCanvasRect(boundsRect());
}

void CanvasView::repaintWholeWhenMostlyCovered(const QList<QRectF> &frames)
{
    const QRectF visible = visibleCanvasRect();
    const double shown = visible.width() * visible.height();
    if (!isVisible() || !(shown > 0))
        return;
    double covered = 0;
    for (const QRectF &frame : frames) {
        const QRectF part = frame.intersected(visible);
        covered += part.width() * part.height();
        if (covered * 2 >= shown) {
            viewport()->update();
            return;
        }
    }
}

void CanvasView::setViewportTransitionStartRect(const std::optional<QRectF> &rect)
{
    m_viewportTransitionStartRect = rect;
    updateCardLayerAttachments();
}

void CanvasView::setViewport(double scale, QPointF translation)
{
    m_viewport.setViewport({translation.x(), translation.y(), scale});
    viewportChanged();
}

void CanvasView::zoom(double scale, QPointF viewPoint)
{
    if (m_viewport.zoom(scale, viewPoint)) {
        noteViewportGesture();
        viewportChanged();
    }
}

void CanvasView::pan(QPointF delta)
{
    m_viewport.pan(delta);
    noteViewportGesture();
    viewportChanged();
}

void CanvasView::noteViewportGesture()
{
    if (m_settleTimer)
        m_gestureClock->cancel(*m_settleTimer);
    m_settleTimer = m_gestureClock->schedule(std::chrono::milliseconds(viewportSettleDelayMs),
                                             [view = QPointer<CanvasView>(this)] {
                                                 if (!view)
                                                     return;
                                                 view->m_settleTimer.reset();
                                                 // Faces shown scaled or as stand-ins get drawn properly now.
                                                 view->viewport()->update();
                                             });
}

bool CanvasView::isViewportSettled() const
{
    return !m_settleTimer && !m_viewportTransitionStartRect;
}

void CanvasView::setGestureClock(std::shared_ptr<Clock> clock)
{
    Q_ASSERT(clock);
    if (m_settleTimer) {
        m_gestureClock->cancel(*m_settleTimer);
        m_settleTimer.reset();
    }
    m_gestureClock = std::move(clock);
}

void CanvasView::viewportChanged()
{
    updateContentTransform();
    updateCardLayerAttachments();
    m_stackBrowse->updatePlacement();
    if (const std::shared_ptr<CanvasViewDelegate> controller = delegate.lock())
        controller->didChangeViewport(*this, m_viewport.viewport());
}

void CanvasView::updateContentTransform()
{
    m_root->setTransform(m_viewport.contentTransform());
    scene()->setSceneRect(boundsRect());
    viewport()->update();
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const QPointF delta = CanvasViewportState::wheelZoomDelta(event->pixelDelta(), event->angleDelta());
        zoom(m_viewport.scale() * CanvasViewportState::wheelZoomFactor(delta.y()), event->position());
    } else {
        pan(CanvasViewportState::wheelPanDelta(event->pixelDelta(), event->angleDelta(),
                                               QApplication::wheelScrollLines()));
    }
    event->accept();
}

bool CanvasView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoom(m_viewport.scale() * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void CanvasView::drawBackground(QPainter *painter, const QRectF &rect)
{
    // Every paint of the view starts here: the time faces may take is metered per frame, and paced while the
    // viewport moves or stand-ins of an earlier frame wait for their faces.
    using Pace = CardFaceCache::FramePace;
    m_frameTimer.start();
    m_faces->beginFrame(!isViewportSettled() ? Pace::Gesture : m_catchingUp ? Pace::CatchingUp : Pace::Full);
    const Appearance appearance = m_renderedAppearance.value_or(currentAppearance());
    painter->fillRect(rect, DesignTokens::Colors::canvasBackground().resolve(appearance));
    const std::optional<QRectF> grid = m_viewport.dotGridFrame(boundsRect());
    if (!grid)
        return;
    // One dot per lattice point; the grid frame is snapped to the lattice so the dots stay put on the canvas. Only
    // the lattice points of the exposed rectangle are drawn, so a small repaint costs a few dots.
    const double step = CanvasViewportState::dotSpacing;
    if (grid->width() / step * grid->height() / step >= 40000)
        return;
    const QRectF exposed = QRectF(m_viewport.toCanvas(rect.topLeft()), m_viewport.toCanvas(rect.bottomRight()))
                               .adjusted(-2, -2, 2, 2)
                               .intersected(*grid);
    if (exposed.isEmpty())
        return;
    const double left = grid->left() + std::floor((exposed.left() - grid->left()) / step) * step;
    const double top = grid->top() + std::floor((exposed.top() - grid->top()) / step) * step;
    const double scale = m_viewport.scale();
    const double deviceRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const double diameter = 2 * scale * deviceRatio; // in device pixels
    QColor dot = DesignTokens::Colors::canvasDot().resolve(appearance);
    painter->save();
    painter->setPen(Qt::NoPen);
    if (diameter > 3) {
        // Zoomed in, few dots show and each is a visible disc.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(dot);
        for (double y = top; y < exposed.bottom(); y += step) {
            for (double x = left; x < exposed.right(); x += step)
                painter->drawEllipse(QRectF(m_viewport.toView(QPointF(x, y)), QSizeF(2 * scale, 2 * scale)));
        }
    } else {
        // Dots of a pixel or two: squares snapped to device pixels, their alpha carrying the disc's coverage,
        // filled in one call; antialiased discs would cost a full-screen frame by themselves.
        const double side = std::max(1.0, std::round(diameter));
        dot.setAlphaF(dot.alphaF() * std::min(1.0, 3.14159265 / 4 * diameter * diameter / (side * side)));
        // The content transform only scales and moves, so a dot's device column follows from its x alone and its
        // row from its y alone: each is rounded once, not once per dot.
        std::vector<int> columns;
        std::vector<int> rows;
        for (double x = left; x < exposed.right(); x += step)
            columns.push_back(int(std::round(m_viewport.toView(QPointF(x, 0)).x() * deviceRatio)));
        for (double y = top; y < exposed.bottom(); y += step)
            rows.push_back(int(std::round(m_viewport.toView(QPointF(0, y)).y() * deviceRatio)));
        paintDotSquares(*painter, columns, rows, int(side), dot);
    }
    painter->restore();
}

void CanvasView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);
    m_catchingUp = m_faces->standInsThisFrame() > 0;
    // What the frame cost tells the next one how long its new faces may take.
    if (m_frameTimer.isValid())
        m_faces->endFrame(m_frameTimer.nsecsElapsed());
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    updateContentTransform();
    updateCardLayerAttachments();
    layoutCalendarDrawer();
    m_stackBrowse->updatePlacement();
}

CardLayer *CanvasView::cardLayer(const QString &cardId) const
{
    const auto entry = m_cards.constFind(cardId);
    return entry == m_cards.constEnd() ? nullptr : (*entry)->layer.get();
}

std::shared_ptr<CardLayer> CanvasView::sharedCardLayer(const QString &cardId) const
{
    const auto entry = m_cards.constFind(cardId);
    return entry == m_cards.constEnd() ? nullptr : (*entry)->layer;
}

QGraphicsItem *CanvasView::sceneItemOfCard(const CardLayer &layer) const
{
    const auto entry = m_cards.constFind(layer.cardId());
    if (entry == m_cards.constEnd() || (*entry)->layer.get() != &layer || !(*entry)->inScene)
        return nullptr;
    return &ensureCardItem(**entry);
}

GroupLayer *CanvasView::groupLayer(const QString &groupId) const
{
    const auto entry = m_groups.constFind(groupId);
    return entry == m_groups.constEnd() ? nullptr : (*entry)->layer.get();
}

bool CanvasView::isThumbnailTile(const QString &cardId) const
{
    if (!m_currentSnapshot)
        return false;
    for (const CardRecord &card : m_currentSnapshot->cards) {
        if (card.id != cardId)
            continue;
        if (!card.groupId)
            return false;
        const auto layout = m_thumbnailLayouts.constFind(*card.groupId);
        return layout != m_thumbnailLayouts.cend() && layout->cardFrames.contains(cardId);
    }
    return false;
}

void CanvasView::setSelectedAssociationId(const std::optional<QString> &associationId)
{
    m_selectedAssociationId = associationId;
}

void CanvasView::setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId)
{
    m_preferredCalendarPanelGroupId = groupId;
}

bool CanvasView::reduceMotion() const
{
    return reduceMotionOverride.value_or(false);
}

bool CanvasView::animating(bool animate) const
{
    return animate && !reduceMotion();
}

void CanvasView::attach(CardEntry &entry)
{
    if (entry.inScene)
        return;
    ensureCardItem(entry).setParentItem(m_root);
    entry.inScene = true;
}

void CanvasView::detach(CardEntry &entry)
{
    if (!entry.inScene)
        return;
    // Out of the scene entirely: thousands of hidden items would still cost every paint and event.
    scene()->removeItem(entry.item.get());
    entry.inScene = false;
}

std::shared_ptr<CanvasView::CardEntry> CanvasView::makeCardEntry(std::shared_ptr<CardLayer> layer)
{
    auto entry = std::make_shared<CardEntry>();
    entry->layer = std::move(layer);
    entry->watcher = &m_watchers->cards;
    entry->layer->setPlacementWatcher(entry->watcher);
    CardLayer *raw = entry->layer.get();
    raw->appearanceHost = this;
    // Faces the layer holds from an earlier view are drawn again by this one, into its cache.
    raw->releaseFaces();
    return entry;
}

LayerItem &CanvasView::ensureCardItem(CardEntry &entry) const
{
    if (entry.item)
        return *entry.item;
    CardLayer *raw = entry.layer.get();
    // Cards cache their faces: a pan or zoom step is one pixmap per visible card.
    entry.item = std::make_unique<LayerItem>(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, true);
    entry.item->setStandInPainter([raw](QPainter &painter) { raw->paintStandIn(painter); });
    // A dragged card is lifted with an animated shadow over a body that stays as it is.
    entry.item->setShadowApartPainters([raw](QPainter &painter) { raw->paintShadow(painter); },
                                       [raw](QPainter &painter) { raw->paintBody(painter); });
    // A selection ring or an outline is drawn over the face beneath it: selecting a card paints no face.
    entry.item->setDecorationApartPainters(
        [raw](QPainter &painter) {
            raw->paintShadow(painter);
            raw->paintBeneathDecorations(painter);
        },
        [raw](QPainter &painter) { raw->paintDecorations(painter); });
    // Cards of one look and size share the start of their faces: the body under the title is drawn once for them
    // all and each new face is a copy with its own title over it.
    entry.item->setSharedStartPainters([raw] { return raw->sharedFaceStart(); },
                                       [raw](QPainter &painter) { raw->paintFaceStart(painter); },
                                       [raw](QPainter &painter) { raw->paintAfterFaceStart(painter); },
                                       [raw](QPainter &painter) { raw->paintBeneathAfterFaceStart(painter); });
    // What the layer drew into this view's cache before the item was made is its face still.
    entry.item->keepFaceCache(m_faces);
    return *entry.item;
}

void CanvasView::setFaceCache(std::shared_ptr<CardFaceCache> faces)
{
    Q_ASSERT(faces);
    const bool another = faces != m_faces;
    m_faces = std::move(faces);
    for (const auto *cards : {&m_cards, &m_exiting}) {
        for (const auto &entry : *cards) {
            if (entry->item) {
                entry->item->setFaceCache(m_faces);
            } else if (another) {
                entry->layer->releaseFaces();
            }
        }
    }
}

const LayerItem *CanvasView::cardItem(const QString &cardId) const
{
    const auto entry = m_cards.constFind(cardId);
    return entry == m_cards.constEnd() ? nullptr : &ensureCardItem(**entry);
}

void CanvasView::prepareNewCardLayers(const CanvasSnapshot &snapshot, bool prepareDrawing,
                                      const std::optional<QRectF> &predrawRect, std::function<bool()> shouldContinue,
                                      std::function<void(PreparedCardLayers)> done)
{
    Q_ASSERT(thread() == QThread::currentThread());
    PreparedCardLayersJob::start(this, {snapshot, prepareDrawing, predrawRect, std::move(shouldContinue),
                                        std::move(done)});
}

void CanvasView::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    m_shown.reset();
    clearDeferredRestyles();
    stopMediaPlayback();
    m_stackBrowse->close(false);
    delegate.reset();
    // Only leaving the scene happens now; freeing thousands of items with their layers would stall a frame, so
    // each card (item, then layer) goes in the slices of the release.
    std::vector<std::shared_ptr<const void>> owners;
    owners.reserve(size_t(m_cards.size()));
    for (const auto &entry : std::as_const(m_cards)) {
        detach(*entry);
        canvasViewReleaseWatcher(entry->layer.get(), entry->watcher);
        owners.push_back(entry);
    }
    m_cards.clear();
    noteCardLayerSetRemade();
    clearPendingCardLayers();
    clearPendingGroupLayers();
    m_spatialIndex = CanvasCardSpatialIndex();
    m_attachedCardIds.clear();
    m_animatingCardIds.clear();
    m_animatingUncheckedIds.clear();
    m_lastCullKey.reset();
    m_culledNearIds.reset();
    m_cullAnimationChanges.clear();
    releaseInSlices(std::move(owners));
}

CanvasView::PreparedCardLayers CanvasView::takeLayersForParking()
{
    PreparedCardLayers layers;
    if (m_retired || m_cards.isEmpty())
        return layers;
    stopMediaPlayback();
    // A parked layer shows the state of the snapshot it was last applied from: none still waits to be restyled.
    restyleDeferredCards();
    // The items stay behind and are freed in the release's slices; each lets go of its layer now, so a layer taken
    // up again before its old item is gone follows only its new one.
    std::vector<std::shared_ptr<const void>> owners;
    owners.reserve(size_t(m_cards.size() + m_exiting.size()));
    layers.reserve(m_cards.size());
    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
        CardEntry &entry = **it;
        // What the pointer, search or dock made of the layer is undone by the view that takes it up again
        // (`neutralizeAdopted`): undoing a search that dimmed thousands of cards would stall this call.
        entry.layer->removeAllAnimations();
        detach(entry);
        if (entry.item)
            entry.item->unbind();
        canvasViewReleaseWatcher(entry.layer.get(), entry.watcher);
        layers.insert(it.key(), entry.layer);
        // The whole entry goes to the release: nothing to allocate or destroy here, and its share of the layer
        // only keeps a parked layer alive a little longer.
        owners.push_back(*it);
    }
    // Fading layers are nobody's to park: they go whole.
    for (const auto &entry : std::as_const(m_exiting)) {
        detach(*entry);
        canvasViewReleaseWatcher(entry->layer.get(), entry->watcher);
        owners.push_back(entry);
    }
    m_cards.clear();
    noteCardLayerSetRemade();
    // Cards whose layers were never built have nothing to park: the view that shows them next builds them.
    clearPendingCardLayers();
    m_exiting.clear();
    m_exitingCardRecords.clear();
    m_exitingGroupRecords.clear();
    m_exitingCardIds.clear();
    m_attachedCardIds.clear();
    m_animatingCardIds.clear();
    m_animatingUncheckedIds.clear();
    m_spatialIndex = CanvasCardSpatialIndex();
    m_lastCullKey.reset();
    m_culledNearIds.reset();
    m_cullAnimationChanges.clear();
    m_shown.reset();
    // Groups still waiting are built by the next application, which works the whole space out again.
    clearPendingGroupLayers();
    releaseInSlices(std::move(owners));
    return layers;
}

void CanvasView::apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                       const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared)
{
    Q_ASSERT(thread() == QThread::currentThread());
    if (m_retired)
        return;
    // Hooks for the controller's edges: routed once the layers are in place (on the cards' on-screen frames while
    // they move), and again on the final frames when the animations this application started have ended.
    LayerTransaction transaction;
    transaction.setCompletion([view = QPointer<CanvasView>(this)] {
        if (view && view->onSnapshotAnimationsEnded)
            view->onSnapshotAnimationsEnded();
    });
    // Every colour resolves in the view's own look.
    const Appearance appearance = effectiveAppearance().value_or(currentDrawingAppearance());
    if (appearance != currentDrawingAppearance()) {
        AppearanceScope scope(appearance);
        applyInAppearance(snapshot, pendingCardIds, invalidatedRefIds, animate, prepared);
    } else {
        applyInAppearance(snapshot, pendingCardIds, invalidatedRefIds, animate, prepared);
    }
    reconcileMediaPlayback();
    m_stackBrowse->finishRefresh();
    if (onSnapshotApplied)
        onSnapshotApplied();
}

void CanvasView::applyInAppearance(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                                   const QSet<QString> &invalidatedRefIds, bool animate,
                                   const PreparedCardLayers &prepared)
{
    // Groups a first application left waiting are built now, as it would have built them: every application
    // after it finds the layers of all the shown snapshot's groups.
    buildAllPendingGroupLayers();
    // What the view sets from the snapshot here is no other's placement to note.
    ++m_settingFromSnapshot;
    const auto settled = qScopeGuard([this] { --m_settingFromSnapshot; });
    if (appliesChangesOnly) {
        if (std::optional<ChangedRecords> changed =
                changedRecords(snapshot, pendingCardIds, invalidatedRefIds, prepared)) {
            // A preparation serves a first application only.
            m_attachPreparation.reset();
            applyChangedRecords(snapshot, animate, *changed);
            m_touchedCardIds.clear();
            m_touchedGroupIds.clear();
            m_lastChanges = std::make_unique<ChangedRecords>(std::move(*changed));
            return;
        }
    }
    m_lastChanges.reset();
    m_preparedCardsByFile.reset();
    // A full application sets every layer again, those left to restyle too.
    clearDeferredRestyles();
    m_touchedCardIds.clear();
    m_touchedGroupIds.clear();
    // A first application of a large snapshot takes up what was worked out of the whole space ahead, if anything.
    const std::shared_ptr<CanvasAttachPreparation> ahead =
        takeAttachPreparation(snapshot, pendingCardIds, invalidatedRefIds, animate, prepared);
    ApplyPass pass(snapshot, animate, animating(animate), ahead.get());
    clearTransitionLog();
    m_collapsedMemberTransitionLog.clear();
    pass.cardsPerRef = ahead ? ahead->cardsPerRef : canvasCardsPerRef(snapshot);
    pass.groupsById.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups)
        pass.groupsById.insert(group.id, &group);

    if (ahead) {
        // A first application: no layer to restack, and no stacking to follow.
        ++m_preparedApplyCount;
        m_stacking = std::move(ahead->stacking);
        m_zIslandLayout = std::move(ahead->zIslandLayout);
        pass.pendingCountsByGroupId = ahead->pendingCountsByGroupId;
        pass.statusCardIds = ahead->statusCardIds;
        m_preparedCardsByFile = PreparedCanvasCardsByFile{snapshot.cards, std::move(ahead->cardsByFile)};
    } else {
        restackForFullApplication(snapshot, pass.animating);
        const PendingMovePresentation pending(
            std::vector<CardRecord>(snapshot.cards.cbegin(), snapshot.cards.cend()),
            std::vector<GroupRecord>(snapshot.groups.cbegin(), snapshot.groups.cend()), pendingCardIds);
        pass.pendingCountsByGroupId = pending.pendingCountsByGroupId();
        pass.statusCardIds = pending.statusCardIds();
    }

    // Exits still in flight: they fade on under the new stacking, or end at once when this change does not animate.
    if (pass.animating) {
        for (auto it = m_exiting.cbegin(); it != m_exiting.cend(); ++it)
            (*it)->layer->setZPosition(m_zIslandLayout.cardZPositions.value(it.key(), (*it)->layer->zPosition()));
    } else {
        const QStringList exiting = m_exiting.keys();
        for (const QString &id : exiting)
            finishExitAnimation(id);
        m_exitingCardRecords.clear();
        m_exitingGroupRecords.clear();
    }

    computeVisibility(pass);
    m_stackBrowse->prepare(snapshot, pass.hiddenGroupIds, pendingCardIds);
    updateCalendarDrawer(snapshot);
    computeCollapseTransitions(pass);
    applyGroups(pass);
    QList<CardPlan> plans = ahead ? planPreparedCards(pass) : planCards(pass, prepared, invalidatedRefIds);
    auto shown = std::make_unique<ShownDerivation>();
    if (m_deferredTransitions) {
        // Every card logged, from the records, when first read.
        shown->loggedCards = m_deferredTransitions->cards;
    } else {
        shown->loggedCards.ids.reserve(m_transitionLog.size());
        for (const Transition &transition : std::as_const(m_transitionLog))
            shown->loggedCards.ids.append(transition.id);
    }
    QSet<QString> seen;
    for (const CardPlan &plan : std::as_const(plans))
        seen.insert(plan.card->id);
    runCardPlans(pass, plans, invalidatedRefIds);
    updateCollapsedGroupThumbnails(pass, invalidatedRefIds);
    exitUnseenCards(pass, seen);

    // Stored before culling: a card it reaches whose layer is still to be built is built from this snapshot.
    m_currentSnapshot = snapshot;
    // Made with every full application, rather than by the first edit after it; a first application of a large
    // space takes the places worked out ahead of the very snapshot it shows.
    m_cardPlaces = ahead ? std::make_unique<CardPlaces>(std::move(ahead->cardPlacesByGroup))
                         : std::make_unique<CardPlaces>(m_currentSnapshot->cards);
    if (ahead) {
        // The index worked out ahead holds every card where its layer is or will be; a layer built at another
        // frame moves there.
        const quint64 generation = m_spatialIndex.generation;
        m_spatialIndex = std::move(ahead->index);
        m_spatialIndex.generation = generation + 1;
        for (const CardPlan &plan : std::as_const(plans))
            m_spatialIndex.moveCard(plan.card->id, plan.entry->layer->modelFrame());
        noteCardLayerSetRemade();
    } else {
        rebuildSpatialIndex();
    }
    updateCardLayerAttachments();
    if (ahead)
        updateGhostLabelFromPreparation(snapshot, std::move(ahead->ghostLabel));
    else
        updateGhostLabel(snapshot);
    // Again against the stored snapshot: the focus has settled, so the drawer stays on its block.
    updateCalendarDrawer(*m_currentSnapshot);

    shown->pendingCardIds = pendingCardIds;
    shown->cardsPerRef = std::move(pass.cardsPerRef);
    shown->hiddenGroupIds = std::move(pass.hiddenGroupIds);
    shown->pendingCountsByGroupId = std::move(pass.pendingCountsByGroupId);
    shown->statusCardIds = std::move(pass.statusCardIds);
    m_shown = std::move(shown);
}

CanvasZIslandLayout CanvasView::zIslandLayoutFor(const CanvasSnapshot &snapshot, bool animating) const
{
    // Layers still fading out keep their place in the stacking order.
    if (animating && m_currentSnapshot) {
        QHash<QString, GroupRecord> groups = m_exitingGroupRecords;
        QList<QString> groupOrder = groups.keys();
        QHash<QString, CardRecord> cards = m_exitingCardRecords;
        QList<QString> cardOrder = cards.keys();
        const auto mergeGroups = [&](const QList<GroupRecord> &list) {
            for (const GroupRecord &group : list) {
                if (!groups.contains(group.id))
                    groupOrder.append(group.id);
                groups.insert(group.id, group);
            }
        };
        const auto mergeCards = [&](const QList<CardRecord> &list) {
            for (const CardRecord &card : list) {
                if (!cards.contains(card.id))
                    cardOrder.append(card.id);
                cards.insert(card.id, card);
            }
        };
        mergeGroups(m_currentSnapshot->groups);
        mergeGroups(snapshot.groups);
        mergeCards(m_currentSnapshot->cards);
        mergeCards(snapshot.cards);
        QList<GroupRecord> allGroups;
        for (const QString &id : std::as_const(groupOrder))
            allGroups.append(groups.value(id));
        QList<CardRecord> allCards;
        for (const QString &id : std::as_const(cardOrder))
            allCards.append(cards.value(id));
        return CanvasZIslandStacking().rebuild(allGroups, allCards);
    }
    return CanvasZIslandStacking().rebuild(snapshot.groups, snapshot.cards);
}

bool CanvasView::drawsAsPlainOpenGroup(const GroupRecord &group) const
{
    // A plain open group drawn as itself, whose frame follows its own cards and children alone.
    return group.kind == GroupRecord::Kind::Plain && !group.collapsed
        && group.displayStyle != GroupRecord::DisplayStyle::Thumbnails && !m_thumbnailLayouts.contains(group.id)
        && !m_thumbnailStackedGroupIds.contains(group.id);
}

bool CanvasView::showsGroupAsItself(const GroupRecord &group) const
{
    // Drawn as itself, and its cards show.
    return drawsAsPlainOpenGroup(group) && !m_shown->hiddenGroupIds.contains(group.id);
}

std::optional<CanvasView::ChangedRecords> CanvasView::changedRecords(const CanvasSnapshot &snapshot,
                                                                     const QSet<QString> &pendingCardIds,
                                                                     const QSet<QString> &invalidatedRefIds,
                                                                     const PreparedCardLayers &prepared) const
{
    // What the whole-space passes read must be as the last full application read it: the same files and counts,
    // and no layer fading out or handed over. Layers still to be built keep waiting: a changed card among them has
    // its place and facts updated where it waits (or is built now when it shows).
    if (!m_shown || !m_currentSnapshot || !prepared.isEmpty() || !invalidatedRefIds.isEmpty() || !m_exiting.isEmpty()
        || pendingCardIds != m_shown->pendingCardIds)
        return std::nullopt;
    const CanvasSnapshot &old = *m_currentSnapshot;
    // A snapshot read to follow the shown one names the records that changed: only those are compared.
    const CanvasRecordChanges *described =
        snapshot.recordChanges && snapshot.recordChanges->describes(snapshot, old.serial) ? snapshot.recordChanges.get()
                                                                                          : nullptr;

    ChangedRecords changed;
    compareRefs(snapshot, described, changed);
    // Stacking islands made of other records than the shown ones (cards that have faded out since kept theirs) are
    // made anew, as a full application would make them.
    changed.islandsRemade = m_zIslandLayout.cardZPositions.size() != old.cards.size()
        || m_zIslandLayout.groupZPositions.size() != old.groups.size();
    QHash<QString, const GroupRecord *> groupsById;
    QList<QString> restackedGroups;
    if (!compareGroups(snapshot, pendingCardIds, changed, groupsById)
        || !compareCards(snapshot, described, pendingCardIds, groupsById, changed, restackedGroups))
        return std::nullopt;

    // Layers placed since the last application other than by it are set again as a full application sets them.
    if (!m_touchedCardIds.isEmpty()) {
        for (qsizetype index = 0; index < snapshot.cards.size(); ++index) {
            const CardRecord &card = snapshot.cards[index];
            if (!m_touchedCardIds.contains(card.id) || changed.cardIds.contains(card.id) || !m_cards.contains(card.id))
                continue;
            if (m_hiddenCardIds.contains(card.id)) {
                // A member of a group collapsed or expanded now is drawn again with it.
                const GroupRecord *owner = card.groupId ? groupsById.value(*card.groupId) : nullptr;
                if (owner
                    && (changed.collapseToggles.contains(owner->id)
                        || (owner->parentId && changed.collapseToggles.contains(*owner->parentId))))
                    continue;
                return std::nullopt;
            }
            changed.cardIndexes.append(index);
            changed.cardIds.insert(card.id);
            if (card.groupId)
                changed.groupIds.insert(*card.groupId);
            else
                changed.looseCardChanged = true;
        }
    }
    for (const QString &id : m_touchedGroupIds) {
        if (groupsById.contains(id))
            changed.groupIds.insert(id);
    }

    // The frames of the enclosing groups follow their children: every ancestor is drawn again, and must be plain too.
    QSet<QString> reached;
    QHash<QString, QString> rootOf;
    for (const QString &id : std::as_const(changed.groupIds)) {
        const GroupRecord *group = groupsById.value(id);
        if (!group)
            return std::nullopt;
        QStringList path;
        qsizetype steps = 0;
        while (true) {
            if ((!changed.collapseToggles.contains(group->id) && !showsGroupAsItself(*group))
                || ++steps > groupsById.size())
                return std::nullopt;
            path.append(group->id);
            reached.insert(group->id);
            if (const auto known = rootOf.constFind(group->id); known != rootOf.cend()) {
                path.append(*known);
                break;
            }
            if (!group->parentId)
                break;
            group = groupsById.value(*group->parentId);
            if (!group)
                return std::nullopt;
        }
        for (const QString &member : std::as_const(path))
            rootOf.insert(member, path.last());
    }
    // Islands made anew are stacked as a whole; otherwise only those that gained, lost or reordered cards.
    if (!changed.islandsRemade) {
        for (const QString &id : std::as_const(restackedGroups)) {
            const QString root = rootOf.value(id);
            if (!m_zIslandLayout.groupIslandRanks.contains(root))
                return std::nullopt;
            changed.restackedRoots.insert(root);
        }
    }
    changed.groupIds = std::move(reached);
    if (!changed.collapseToggles.isEmpty() && !addCollapseMembers(snapshot, changed))
        return std::nullopt;
    // A child drawn as a grid or a stack is framed by this application's thumbnail layouts: those stay as they are
    // only while nothing around them changes.
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId && changed.groupIds.contains(*group.parentId)
            && (m_thumbnailLayouts.contains(group.id) || m_thumbnailStackedGroupIds.contains(group.id)))
            return std::nullopt;
    }
    return changed;
}

bool CanvasView::addCollapseMembers(const CanvasSnapshot &snapshot, ChangedRecords &changed) const
{
    // The child groups of a collapsed or expanded group show or hide with it: each plain, drawn as itself when
    // shown, with no children of its own (a child collapsed or expanded with it is among the toggles itself). Their
    // cards and the group's own are drawn again, as a full application would draw them; a card whose layer is still
    // to be built has its facts updated where it waits.
    QSet<QString> owners;
    for (auto it = changed.collapseToggles.cbegin(); it != changed.collapseToggles.cend(); ++it)
        owners.insert(it.key());
    QSet<QString> children;
    QSet<QString> nested;
    for (const GroupRecord &group : snapshot.groups) {
        if (!group.parentId || !changed.collapseToggles.contains(*group.parentId))
            continue;
        nested.insert(group.id);
        if (changed.collapseToggles.contains(group.id))
            continue;
        if (group.kind != GroupRecord::Kind::Plain || group.displayStyle == GroupRecord::DisplayStyle::Thumbnails
            || m_thumbnailLayouts.contains(group.id) || m_thumbnailStackedGroupIds.contains(group.id))
            return false;
        children.insert(group.id);
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId && nested.contains(*group.parentId))
            return false;
    }
    owners.unite(children);
    changed.groupIds.unite(children);
    for (qsizetype index = 0; index < snapshot.cards.size(); ++index) {
        const CardRecord &card = snapshot.cards[index];
        if (!card.groupId || !owners.contains(*card.groupId) || changed.cardIds.contains(card.id))
            continue;
        if (!m_cards.contains(card.id) && !m_pendingLayers.contains(card.id))
            return false;
        changed.cardIndexes.append(index);
        changed.cardIds.insert(card.id);
    }
    return true;
}

bool CanvasView::compareGroups(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                               ChangedRecords &changed, QHash<QString, const GroupRecord *> &groupsById) const
{
    const CanvasSnapshot &old = *m_currentSnapshot;
    groupsById.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups) {
        if (groupsById.contains(group.id))
            return false;
        groupsById.insert(group.id, &group);
    }
    // The groups are matched place by place while both lists hold the same ids, by id otherwise.
    bool aligned = old.groups.size() == snapshot.groups.size();
    for (qsizetype index = 0; aligned && index < snapshot.groups.size(); ++index)
        aligned = old.groups[index].id == snapshot.groups[index].id;
    QHash<QString, const GroupRecord *> oldById;
    if (!aligned) {
        for (const GroupRecord &group : old.groups)
            oldById.insert(group.id, &group);
    }
    // A group that comes, goes or moves to another parent or rank changes the islands, and the pending moves'
    // counts stay as they are only while none is pending.
    QList<const GroupRecord *> togglesWithParent;
    for (qsizetype index = 0; index < snapshot.groups.size(); ++index) {
        const GroupRecord &after = snapshot.groups[index];
        const GroupRecord *before = aligned ? &old.groups[index] : oldById.value(after.id);
        if (!before) {
            if (!pendingCardIds.isEmpty() || m_groups.contains(after.id) || !showsGroupAsItself(after))
                return false;
            changed.addedGroupIds.insert(after.id);
            changed.groupIds.insert(after.id);
            changed.islandsRemade = true;
            continue;
        }
        if (*before == after)
            continue;
        if (before->collapsed != after.collapsed) {
            // Collapsing or expanding a plain group shown as itself shows or hides its members alone; the group
            // may be raised with it, but stays where it is nested.
            GroupRecord untoggled = after;
            untoggled.collapsed = before->collapsed;
            const CanvasViewGroupChange change = canvasViewGroupChange(*before, std::move(untoggled));
            if (change == CanvasViewGroupChange::Other || before->parentId != after.parentId
                || !pendingCardIds.isEmpty() || after.kind != GroupRecord::Kind::Plain
                || after.displayStyle == GroupRecord::DisplayStyle::Thumbnails || m_thumbnailLayouts.contains(after.id)
                || m_thumbnailStackedGroupIds.contains(after.id))
                return false;
            // A hidden group toggles with the others only inside a parent that is collapsed or expanded with it
            // (a reveal expands both): that parent decides what shows.
            if (m_shown->hiddenGroupIds.contains(after.id)) {
                if (!after.parentId)
                    return false;
                togglesWithParent.append(&after);
            }
            changed.collapseToggles.insert(after.id, after.collapsed);
            changed.groupIds.insert(after.id);
            changed.islandsRemade = changed.islandsRemade || change == CanvasViewGroupChange::Islands;
            continue;
        }
        if (before->zOrder != after.zOrder && canvasViewGroupZOrderAloneChanged(*before, after)) {
            // Nothing of the group is drawn otherwise: its island alone may take another place in the stacking.
            if (!pendingCardIds.isEmpty() || !showsGroupAsItself(after))
                return false;
            changed.islandsRemade = true;
            changed.reorderedGroupIds.insert(after.id);
            continue;
        }
        const CanvasViewGroupChange change = canvasViewGroupChange(*before, after);
        if (change == CanvasViewGroupChange::Other || !showsGroupAsItself(after))
            return false;
        if (change == CanvasViewGroupChange::Islands) {
            if (!pendingCardIds.isEmpty())
                return false;
            changed.islandsRemade = true;
            // The parent it left is framed without it.
            if (before->parentId && groupsById.contains(*before->parentId))
                changed.groupIds.insert(*before->parentId);
        }
        changed.groupIds.insert(after.id);
    }
    for (const GroupRecord *group : std::as_const(togglesWithParent)) {
        if (!changed.collapseToggles.contains(*group->parentId))
            return false;
    }
    if (aligned)
        return true;
    for (const GroupRecord &before : old.groups) {
        if (groupsById.contains(before.id))
            continue;
        if (!pendingCardIds.isEmpty() || !m_groups.contains(before.id) || !showsGroupAsItself(before))
            return false;
        changed.removedGroupIds.insert(before.id);
        changed.islandsRemade = true;
        if (before.parentId && groupsById.contains(*before.parentId))
            changed.groupIds.insert(*before.parentId);
    }
    return true;
}

QString CanvasView::lastChangedRecordsDescription() const
{
    if (!m_lastChanges)
        return QStringLiteral("full");
    const ChangedRecords &changed = *m_lastChanges;
    const auto sorted = [](const QSet<QString> &ids) {
        QStringList list(ids.cbegin(), ids.cend());
        list.sort();
        return list.join(QLatin1Char(','));
    };
    QStringList indexes;
    for (const qsizetype index : changed.cardIndexes)
        indexes.append(QString::number(index));
    QStringList counts;
    for (auto it = changed.cardsPerRefChanges.cbegin(); it != changed.cardsPerRefChanges.cend(); ++it)
        counts.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
    counts.sort();
    QStringList toggles;
    for (auto it = changed.collapseToggles.cbegin(); it != changed.collapseToggles.cend(); ++it)
        toggles.append(it.key() + (it.value() ? QStringLiteral("=collapsed") : QStringLiteral("=expanded")));
    toggles.sort();
    return QStringList{
        QStringLiteral("card indexes: ") + indexes.join(QLatin1Char(',')),
        QStringLiteral("cards: ") + sorted(changed.cardIds),
        QStringLiteral("groups: ") + sorted(changed.groupIds),
        QStringLiteral("loose card changed: ") + QString::number(changed.looseCardChanged),
        QStringLiteral("restacked roots: ") + sorted(changed.restackedRoots),
        QStringLiteral("cards added: ") + sorted(changed.addedCardIds),
        QStringLiteral("cards removed: ") + sorted(changed.removedCardIds),
        QStringLiteral("groups added: ") + sorted(changed.addedGroupIds),
        QStringLiteral("groups removed: ") + sorted(changed.removedGroupIds),
        QStringLiteral("groups reordered: ") + sorted(changed.reorderedGroupIds),
        QStringLiteral("islands remade: ") + QString::number(changed.islandsRemade),
        QStringLiteral("cards per file: ") + counts.join(QLatin1Char(',')),
        QStringLiteral("collapse toggles: ") + toggles.join(QLatin1Char(',')),
        QStringLiteral("cards realigned: ") + QString::number(changed.cardsRealigned),
        QStringLiteral("files changed: ") + sorted(changed.changedRefIds),
        QStringLiteral("files added: ") + sorted(changed.addedRefIds),
        QStringLiteral("files removed: ") + sorted(changed.removedRefIds),
    }.join(QLatin1Char('\n'));
}

void CanvasView::compareRefs(const CanvasSnapshot &snapshot, const CanvasRecordChanges *described,
                             ChangedRecords &changed) const
{
    if (described) {
        changed.addedRefIds = described->addedRefIds;
        changed.removedRefIds = described->removedRefIds;
        changed.changedRefIds = described->changedRefIds;
        return;
    }
    const CanvasSnapshot &old = *m_currentSnapshot;
    CanvasRecordChanges::compareRefs(old.refsById, old.spaceCountByRefId, snapshot.refsById,
                                     snapshot.spaceCountByRefId, changed.addedRefIds, changed.removedRefIds,
                                     changed.changedRefIds);
}

bool CanvasView::compareCards(const CanvasSnapshot &snapshot, const CanvasRecordChanges *described,
                              const QSet<QString> &pendingCardIds,
                              const QHash<QString, const GroupRecord *> &groupsById, ChangedRecords &changed,
                              QList<QString> &restackedGroups) const
{
    const CanvasSnapshot &old = *m_currentSnapshot;
    // A hidden card, or one with neither a layer nor a place among those waiting, changes only with a full
    // application.
    const auto changesOnlyWithAll = [this](const QString &cardId) {
        return m_hiddenCardIds.contains(cardId) || (!m_cards.contains(cardId) && !m_pendingLayers.contains(cardId));
    };
    if (old.cards.isSharedWith(snapshot.cards) && changed.changedRefIds.isEmpty() && changed.addedRefIds.isEmpty()
        && changed.removedRefIds.isEmpty())
        return true;
    const auto noteGroupOf = [&](const CardRecord &card) {
        if (!card.groupId)
            changed.looseCardChanged = true;
        else if (groupsById.contains(*card.groupId))
            changed.groupIds.insert(*card.groupId);
    };
    QHash<QString, int> refCountChanges;
    // One card of the new list with the card it matches in the shown one (none for a card that comes); false when
    // only a full application shows it.
    const auto visitCard = [&](qsizetype index, const CardRecord *before) {
        const CardRecord &after = snapshot.cards[index];
        if (changed.cardIds.contains(after.id))
            return false;
        if (!before) {
            // A card that comes gets its layer now, as a full application builds a few new ones at once.
            if (!pendingCardIds.isEmpty() || m_cards.contains(after.id) || m_pendingLayers.contains(after.id)
                || !snapshot.refsById.contains(after.fileRefId) || changed.addedCardIds.size() >= layersBuiltAtOnce)
                return false;
            // A card that comes into a group joins that group's island, which stacks its cards anew; a loose one
            // is an island of its own.
            changed.addedCardIds.insert(after.id);
            if (after.groupId)
                restackedGroups.append(*after.groupId);
            else
                changed.islandsRemade = true;
            ++refCountChanges[after.fileRefId];
        } else {
            // A kept card whose file came or went gains or loses its layer: that is a full application's work.
            const bool refsDiffer = !changed.addedRefIds.isEmpty() || !changed.removedRefIds.isEmpty();
            if (refsDiffer
                && (changed.addedRefIds.contains(after.fileRefId) || changed.removedRefIds.contains(after.fileRefId)
                    || changed.addedRefIds.contains(before->fileRefId)
                    || changed.removedRefIds.contains(before->fileRefId)))
                return false;
            const bool refChanged = !changed.changedRefIds.isEmpty() && changed.changedRefIds.contains(after.fileRefId);
            if (*before == after) {
                if (!refChanged)
                    return true;
                // Its file's facts changed: the card is drawn again where it is (a new aspect resizes it, and its
                // group's frame with it).
                if (changesOnlyWithAll(after.id))
                    return false;
                changed.cardIndexes.append(index);
                changed.cardIds.insert(after.id);
                changed.refOnlyCardIds.insert(after.id);
                noteGroupOf(after);
                return true;
            }
            const CanvasViewCardChange change = canvasViewCardChange(*before, after);
            if (change == CanvasViewCardChange::Other || changesOnlyWithAll(after.id))
                return false;
            // A card that changes group keeps every island where it is (it goes from one group to another) and the
            // pending moves' counts as they are (none is pending): only the islands it leaves and joins stack their
            // cards anew. A loose card is an island of its own: one that comes or goes remakes the islands.
            if (change == CanvasViewCardChange::Membership) {
                if (!pendingCardIds.isEmpty())
                    return false;
                noteGroupOf(*before);
                if (before->groupId && after.groupId) {
                    restackedGroups.append(*before->groupId);
                    restackedGroups.append(*after.groupId);
                } else {
                    changed.islandsRemade = true;
                }
            }
        }
        changed.cardIndexes.append(index);
        changed.cardIds.insert(after.id);
        noteGroupOf(after);
        return true;
    };

    // Only the cards the snapshot names as changed, when it names them; else every card, matched place by place
    // while the ids agree and past a card that came or went by id.
    qsizetype matched = 0;
    QList<const CardRecord *> gone;
    if (described) {
        Q_ASSERT(described->cardCount == snapshot.cards.size());
        changed.cardsRealigned = described->cardsRealigned;
        for (const CanvasRecordChanges::CardVisit &visit : described->cardVisits) {
            Q_ASSERT(visit.index < snapshot.cards.size() && visit.before < old.cards.size());
            if (!visitCard(visit.index, visit.before >= 0 ? &old.cards[visit.before] : nullptr))
                return false;
        }
        matched = described->matchedCards;
        for (const qsizetype index : described->removedCardIndexes)
            gone.append(&old.cards[index]);
    } else {
        QHash<QString, qsizetype> oldIndexById;
        const auto beforeOf = [&](qsizetype index, const QString &id) -> const CardRecord * {
            if (index < old.cards.size() && old.cards[index].id == id)
                return &old.cards[index];
            if (oldIndexById.isEmpty()) {
                changed.cardsRealigned = true;
                oldIndexById.reserve(old.cards.size());
                for (qsizetype i = 0; i < old.cards.size(); ++i)
                    oldIndexById.insert(old.cards[i].id, i);
            }
            const auto found = oldIndexById.constFind(id);
            return found == oldIndexById.cend() ? nullptr : &old.cards[*found];
        };
        for (qsizetype index = 0; index < snapshot.cards.size(); ++index) {
            const CardRecord *before = beforeOf(index, snapshot.cards[index].id);
            if (before)
                ++matched;
            if (!visitCard(index, before))
                return false;
        }
        if (matched != old.cards.size()) {
            QSet<QString> present;
            present.reserve(snapshot.cards.size());
            for (const CardRecord &card : snapshot.cards)
                present.insert(card.id);
            for (const CardRecord &before : old.cards) {
                if (!present.contains(before.id))
                    gone.append(&before);
            }
        }
    }
    for (const CardRecord *before : std::as_const(gone)) {
        if (!pendingCardIds.isEmpty() || changesOnlyWithAll(before->id))
            return false;
        changed.removedCardIds.insert(before->id);
        changed.islandsRemade = true;
        --refCountChanges[before->fileRefId];
        noteGroupOf(*before);
    }
    if (matched + changed.removedCardIds.size() != old.cards.size())
        return false;
    for (auto it = refCountChanges.cbegin(); it != refCountChanges.cend(); ++it) {
        if (it.value() != 0)
            changed.cardsPerRefChanges.insert(it.key(), m_shown->cardsPerRef.value(it.key()) + it.value());
    }
    return true;
}

void CanvasView::applyChangedRecords(const CanvasSnapshot &snapshot, bool animate, const ChangedRecords &changed)
{
    ++m_changesOnlyApplyCount;
    clearTransitionLog();
    m_collapsedMemberTransitionLog.clear();
    // The changed groups with their child groups and the cards of both, and the changed loose cards: all that the
    // changed layers are drawn from. Every other layer already shows what this snapshot would make of it.
    CanvasSnapshot part;
    part.refsById = snapshot.refsById;
    part.spaceCountByRefId = snapshot.spaceCountByRefId;
    QSet<QString> drawnFrom = changed.groupIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (changed.groupIds.contains(group.id) || (group.parentId && changed.groupIds.contains(*group.parentId))) {
            part.groups.append(group);
            drawnFrom.insert(group.id);
        }
    }
    if (changed.looseCardChanged) {
        for (const qsizetype index : changed.cardIndexes) {
            if (!snapshot.cards[index].groupId)
                part.cards.append(snapshot.cards[index]);
        }
    }
    CardPlaces &places = cardPlacesFor(snapshot, changed);
    if (!drawnFrom.isEmpty()) {
        for (const qsizetype index : places.ofGroups(drawnFrom))
            part.cards.append(snapshot.cards[index]);
    }

    ApplyPass pass(part, animate, animating(animate));
    // The counts change where they are kept and the pass shares them: a card that comes costs no copy of every
    // file's count.
    for (auto it = changed.cardsPerRefChanges.cbegin(); it != changed.cardsPerRefChanges.cend(); ++it) {
        if (it.value() > 0)
            m_shown->cardsPerRef.insert(it.key(), it.value());
        else
            m_shown->cardsPerRef.remove(it.key());
    }
    pass.cardsPerRef = m_shown->cardsPerRef;
    pass.hiddenGroupIds = m_shown->hiddenGroupIds;
    pass.hiddenCardIds = m_hiddenCardIds;
    pass.pendingCountsByGroupId = m_shown->pendingCountsByGroupId;
    pass.statusCardIds = m_shown->statusCardIds;
    for (const GroupRecord &group : std::as_const(part.groups))
        pass.groupsById.insert(group.id, &group);
    if (!pass.animating) {
        m_exitingCardRecords.clear();
        m_exitingGroupRecords.clear();
    }

    if (changed.islandsRemade || !changed.restackedRoots.isEmpty())
        restackChanged(snapshot, pass.animating, changed);
    for (const QString &id : changed.removedGroupIds) {
        if (const std::shared_ptr<GroupEntry> entry = m_groups.take(id))
            delete entry->item;
    }
    if (!changed.collapseToggles.isEmpty())
        showCollapseToggles(pass, changed);
    m_stackBrowse->prepare(snapshot, pass.hiddenGroupIds, m_shown->pendingCardIds);
    updateCalendarDrawer(snapshot);
    for (const GroupRecord &group : std::as_const(part.groups)) {
        if (changed.groupIds.contains(group.id))
            applyGroup(pass, group);
    }

    const bool waiting = !m_pendingLayers.isEmpty();
    QList<CardPlan> plans = planChangedCards(pass, snapshot, changed);
    // Every other card keeps its place: it logs the instant transition a full application gives it, in the
    // snapshot's order (written down when the log is read).
    if (!changed.addedCardIds.isEmpty() || !changed.removedCardIds.isEmpty())
        m_shown->loggedCards = LoggedCards{{}, snapshot.cards, snapshot.refsById, true};
    QHash<QString, TransitionKind> kinds;
    for (const CardPlan &plan : std::as_const(plans))
        kinds.insert(plan.card->id, plan.kind);
    m_deferredTransitions = DeferredTransitions{m_transitionLog.size(), m_shown->loggedCards, std::move(kinds)};
    assignStaggerIndexes(plans);
    // A layer set now waits no longer; a card that goes waits for nothing.
    for (const CardPlan &plan : std::as_const(plans))
        m_deferredRestyles.remove(plan.card->id);
    for (const QString &id : changed.removedCardIds)
        m_deferredRestyles.remove(id);
    deferUnseenRestyles(pass, changed, plans);
    runCardPlans(pass, plans, {});
    if (!changed.collapseToggles.isEmpty()) {
        for (const GroupRecord &group : std::as_const(part.groups)) {
            if (changed.collapseToggles.contains(group.id))
                updateCollapsedGroupThumbnail(pass, group, {});
        }
        m_hiddenCardIds = pass.hiddenCardIds;
        m_shown->hiddenGroupIds = pass.hiddenGroupIds;
    }
    if (!changed.removedCardIds.isEmpty())
        removeChangedCards(pass, changed);
    // The other cards of a file that gained or lost a card count it. A file all of whose cards changed (the first
    // card of a file that came, say) has no other: the places by file, a walk of every card, are not made for it.
    QHash<QString, int> changedOfRef;
    for (const qsizetype index : changed.cardIndexes) {
        const QString &refId = snapshot.cards[index].fileRefId;
        if (changed.cardsPerRefChanges.contains(refId))
            ++changedOfRef[refId];
    }
    for (auto count = changed.cardsPerRefChanges.cbegin(); count != changed.cardsPerRefChanges.cend(); ++count) {
        if (*count == changedOfRef.value(count.key()))
            continue;
        for (const qsizetype index : places.byRef(snapshot.cards).value(count.key())) {
            const CardRecord &card = snapshot.cards[index];
            if (changed.cardIds.contains(card.id))
                continue;
            if (CardLayer *layer = cardLayer(card.id))
                layer->applyReferenceCount(*count);
            else if (const auto pending = m_pendingLayers.find(card.id); pending != m_pendingLayers.end())
                pending->facts.referenceCount = *count;
        }
    }

    const bool edgesChanged = waiting
        && !((m_currentSnapshot->associations.isSharedWith(snapshot.associations)
              || m_currentSnapshot->associations == snapshot.associations)
             && (m_currentSnapshot->relationGroups.isSharedWith(snapshot.relationGroups)
                 || m_currentSnapshot->relationGroups == snapshot.relationGroups));
    m_currentSnapshot = snapshot;
    // The cards may stand elsewhere in the stored list now.
    m_deferredRestyleIndex.clear();
    if (waiting)
        followStoredSnapshotWhileWaiting(changed, edgesChanged);
    for (const CardPlan &plan : std::as_const(plans))
        m_spatialIndex.moveCard(plan.card->id, plan.entry->layer->modelFrame());
    ++m_spatialIndex.generation;
    updateCardLayerAttachments();
    if (changed.looseCardChanged)
        updateGhostLabelFromChanges(snapshot, changed);
    updateCalendarDrawer(*m_currentSnapshot);
}

CanvasView::CardPlaces &CanvasView::cardPlacesFor(const CanvasSnapshot &snapshot, const ChangedRecords &changed)
{
    Q_ASSERT(m_currentSnapshot);
    const QList<CardRecord> &old = m_currentSnapshot->cards;
    const QList<CardRecord> &cards = snapshot.cards;
    // The places follow while every shown card keeps its place and new ones come after them: the changed cards
    // are the only ones that can have changed group or file. Unless the comparison found a card out of place, each
    // kept its place.
    bool follows = m_cardPlaces && changed.removedCardIds.isEmpty()
        && cards.size() == old.size() + changed.addedCardIds.size();
    if (follows && changed.cardsRealigned) {
        for (qsizetype index = 0; follows && index < old.size(); ++index) {
            const QString &before = old[index].id;
            const QString &after = cards[index].id;
            follows = before.constData() == after.constData() || before == after;
        }
    }
    if (!follows) {
        m_cardPlaces = std::make_unique<CardPlaces>(cards);
        return *m_cardPlaces;
    }
    // Ascending: the cards that came are added in their order, after every card kept.
    for (const qsizetype index : changed.cardIndexes) {
        if (index < old.size())
            m_cardPlaces->move(old[index], cards[index], index);
        else
            m_cardPlaces->add(cards[index], index);
    }
    return *m_cardPlaces;
}

void CanvasView::removeChangedCards(ApplyPass &pass, const ChangedRecords &changed)
{
    const auto unindex = [this](const QString &id) {
        if (const auto frame = m_spatialIndex.frames.constFind(id); frame != m_spatialIndex.frames.cend()) {
            m_spatialIndex.erase(id, *frame);
            m_spatialIndex.frames.erase(frame);
        }
    };
    // Cards that go while their layers wait leave the waiting ones and the index.
    for (const QString &id : changed.removedCardIds) {
        if (m_pendingLayers.remove(id))
            unindex(id);
    }
    QStringList gone;
    for (const QString &id : changed.removedCardIds) {
        if (m_cards.contains(id))
            gone.append(id);
    }
    for (const QString &id : std::as_const(gone))
        unindex(id);
    exitCards(pass, std::move(gone));
}

void CanvasView::showCollapseToggles(ApplyPass &pass, const ChangedRecords &changed)
{
    // What shows and hides, as the whole space's visibility has it: a collapsed group hides its child groups, their
    // cards and its own; an expanded one shows them, but for the cards of a child that is collapsed itself. A child
    // toggled with its parent is settled by the parent, from both states as they are now, whatever their order.
    const QSet<QString> hiddenBefore = pass.hiddenCardIds;
    for (const GroupRecord &group : std::as_const(pass.snapshot.groups)) {
        const auto toggle = changed.collapseToggles.constFind(group.id);
        if (toggle == changed.collapseToggles.cend()
            || (group.parentId && changed.collapseToggles.contains(*group.parentId)))
            continue;
        const auto show = [&](const QString &cardId, bool hidden) {
            if (hidden)
                pass.hiddenCardIds.insert(cardId);
            else
                pass.hiddenCardIds.remove(cardId);
        };
        for (const GroupRecord *child : pass.frames.childGroups(group.id)) {
            if (*toggle)
                pass.hiddenGroupIds.insert(child->id);
            else
                pass.hiddenGroupIds.remove(child->id);
            for (const CardRecord *card : pass.frames.directCards(child->id))
                show(card->id, *toggle || child->collapsed);
        }
        for (const CardRecord *card : pass.frames.directCards(group.id))
            show(card->id, *toggle);
    }
    // The members fly into the box or out of it, as a full application animates them.
    if (!pass.animate)
        return;
    const CanvasSnapshot &old = *m_currentSnapshot;
    CanvasSnapshot oldPart;
    oldPart.refsById = old.refsById;
    oldPart.spaceCountByRefId = old.spaceCountByRefId;
    QSet<QString> oldOwners;
    for (const GroupRecord &group : old.groups) {
        if (changed.collapseToggles.contains(group.id)
            || (group.parentId && changed.collapseToggles.contains(*group.parentId))) {
            oldPart.groups.append(group);
            oldOwners.insert(group.id);
        }
    }
    for (const CardRecord &card : old.cards) {
        if (card.groupId && oldOwners.contains(*card.groupId))
            oldPart.cards.append(card);
    }
    std::optional<DrawnFrames> oldFrames;
    for (const GroupRecord &group : std::as_const(pass.snapshot.groups)) {
        if (!changed.collapseToggles.contains(group.id))
            continue;
        pass.collapseChanges.insert(group.id, group.collapsed);
        const auto before = std::find_if(oldPart.groups.cbegin(), oldPart.groups.cend(),
                                         [&](const GroupRecord &g) { return g.id == group.id; });
        Q_ASSERT(before != oldPart.groups.cend());
        const QRectF box = canvasViewCollapseBox(group, *before, pass.frames, oldPart, oldFrames);
        noteCollapsedMemberFlights(pass, group, box, hiddenBefore);
    }
}

QList<CanvasView::CardPlan> CanvasView::planChangedCards(ApplyPass &pass, const CanvasSnapshot &snapshot,
                                                         const ChangedRecords &changed)
{
    // While layers are still being built, a card that comes or changes away from the attached area (or hidden)
    // waits with them, as a full application leaves it waiting; one that shows there is built now.
    const bool deferring = !m_pendingLayers.isEmpty();
    const QRectF buildArea = deferring ? cullAreas().second : QRectF();
    const QSet<QString> joinedRefIds =
        deferring && !changed.addedCardIds.isEmpty() ? canvasJoinedRefIds(snapshot) : QSet<QString>();
    QHash<QString, qsizetype> indexById;
    if (deferring) {
        for (const qsizetype index : changed.cardIndexes)
            indexById.insert(snapshot.cards[index].id, index);
    }
    QSet<QString> built;
    // Layers are built here only for cards that come or whose layers wait: with neither, no card needs one.
    const bool building = !changed.addedCardIds.isEmpty() || !m_pendingLayers.isEmpty();
    for (const CardRecord &card : std::as_const(pass.snapshot.cards)) {
        if (!building)
            break;
        const bool isNew = changed.addedCardIds.contains(card.id);
        if (!changed.cardIds.contains(card.id) || m_cards.contains(card.id)
            || (!isNew && !m_pendingLayers.contains(card.id)))
            continue;
        const auto ref = pass.snapshot.refsById.constFind(card.fileRefId);
        if (ref == pass.snapshot.refsById.constEnd())
            continue;
        if (deferring) {
            const QRectF frame = pass.frames.renderedCardFrame(card);
            const bool hidden = pass.hiddenCardIds.contains(card.id);
            if ((!frame.intersects(buildArea) || hidden) && !joinedRefIds.contains(card.fileRefId)) {
                waitForCardLayer(card.id, {indexById.value(card.id), frame, cardFacts(pass, card, *ref)}, hidden);
                continue;
            }
            // It is built here from this snapshot; it waits no longer.
            m_pendingLayers.remove(card.id);
        }
        m_cards.insert(card.id, makeCardEntry(std::make_shared<CardLayer>(card.id, titleOf(*ref), m_driver)));
        noteCardLayerBuiltOrGone(card.id);
        built.insert(card.id);
    }
    QList<CardPlan> plans;
    for (const CardRecord &card : std::as_const(pass.snapshot.cards)) {
        if (!changed.cardIds.contains(card.id))
            continue;
        const auto ref = pass.snapshot.refsById.constFind(card.fileRefId);
        const auto existing = m_cards.constFind(card.id);
        if (ref == pass.snapshot.refsById.constEnd() || existing == m_cards.constEnd())
            continue;
        const QPointF origin = pass.frames.renderedCardFrame(card).topLeft();
        const bool isNew = built.contains(card.id);
        CardPlan plan{&card, &*ref, existing->get(), TransitionKind::Instant, isNew, origin};
        if (isNew) {
            plan.kind = pass.animating ? TransitionKind::Enter : TransitionKind::Instant;
        } else {
            plan.displayModeChanged = plan.entry->layer->displayMode() != card.displayMode;
            if (pass.animating && plan.entry->layer->position() != origin)
                plan.kind = TransitionKind::Move;
        }
        plans.append(plan);
    }
    return plans;
}

void CanvasView::waitForCardLayer(const QString &cardId, const PendingCardLayer &pending, bool hidden)
{
    m_pendingLayers.insert(cardId, pending);
    m_spatialIndex.moveCard(cardId, pending.frame);
    // A hidden card waits until it shows; any other is built by the slices in turn (an id found twice in the order
    // is built at the first and skipped at the second).
    if (hidden)
        return;
    m_pendingLayerOrder.append(cardId);
    if (!m_layerBuildTimer->isActive())
        m_layerBuildTimer->start();
}

void CanvasView::followStoredSnapshotWhileWaiting(const ChangedRecords &changed, bool edgesChanged)
{
    Q_ASSERT(m_currentSnapshot);
    const CanvasSnapshot &snapshot = *m_currentSnapshot;
    // The waiting cards are built from the stored snapshot by their place in it: a list that changed order or size
    // places them anew.
    if (changed.cardsRealigned || !changed.addedCardIds.isEmpty() || !changed.removedCardIds.isEmpty()) {
        for (qsizetype index = 0; index < snapshot.cards.size(); ++index) {
            if (const auto found = m_pendingLayers.find(snapshot.cards[index].id); found != m_pendingLayers.end())
                found->cardIndex = index;
        }
    }
    // Cards that edges join now are built at once, as a full application builds them.
    if (!edgesChanged)
        return;
    const QSet<QString> joinedRefIds = canvasJoinedRefIds(snapshot);
    if (joinedRefIds.isEmpty())
        return;
    QStringList joined;
    for (auto it = m_pendingLayers.cbegin(); it != m_pendingLayers.cend(); ++it) {
        if (joinedRefIds.contains(std::as_const(snapshot.cards)[it->cardIndex].fileRefId))
            joined.append(it.key());
    }
    for (const QString &id : std::as_const(joined))
        buildPendingCardLayer(id);
}

void CanvasView::remakeStacking(const CanvasSnapshot &snapshot, bool animating, bool nothingGoes)
{
    // Worked out as a full application works it out; each layer whose depth moved takes its new one. When no card
    // or group goes and none is fading out, the shown records merged with the new ones are exactly the new ones,
    // and the layout does not depend on the order of records with distinct ids: the merge is not needed.
    const bool merged =
        animating && !(nothingGoes && m_exitingCardRecords.isEmpty() && m_exitingGroupRecords.isEmpty());
    if (merged) {
        m_zIslandLayout = zIslandLayoutFor(snapshot, true);
        m_stacking.invalidate();
    } else {
        m_zIslandLayout = m_stacking.rebuild(snapshot.groups, snapshot.cards);
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const double z = m_zIslandLayout.cardZPositions.value(it.key(), 0);
        if ((*it)->layer->zPosition() != z)
            (*it)->layer->setZPosition(z);
    }
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        const double z = m_zIslandLayout.groupZPositions.value(it.key(), 0);
        if ((*it)->layer->zPosition() != z)
            (*it)->layer->setZPosition(z);
    }
}

void CanvasView::restackForFullApplication(const CanvasSnapshot &snapshot, bool animating)
{
    // The same cards and groups in the same order, none fading out (or none kept fading): the stacking follows the
    // records whose group, parent or z-order changed, and is made anew otherwise. A collapse changes none of them.
    const bool exitsKept = animating
        && (!m_exiting.isEmpty() || !m_exitingCardRecords.isEmpty() || !m_exitingGroupRecords.isEmpty());
    if (m_currentSnapshot && m_stacking.isValid() && !exitsKept) {
        const CanvasSnapshot &old = *m_currentSnapshot;
        bool aligned = old.cards.size() == snapshot.cards.size() && old.groups.size() == snapshot.groups.size();
        QList<qsizetype> changedCards;
        QSet<QString> changedGroups;
        for (qsizetype i = 0; aligned && i < snapshot.groups.size(); ++i) {
            const GroupRecord &before = old.groups[i];
            const GroupRecord &after = snapshot.groups[i];
            aligned = before.id == after.id;
            if (aligned && (before.parentId != after.parentId || before.zOrder != after.zOrder))
                changedGroups.insert(after.id);
        }
        for (qsizetype i = 0; aligned && i < snapshot.cards.size(); ++i) {
            const CardRecord &before = old.cards[i];
            const CardRecord &after = snapshot.cards[i];
            aligned = before.id == after.id;
            if (aligned && (before.groupId != after.groupId || before.zOrder != after.zOrder))
                changedCards.append(i);
        }
        if (aligned) {
            if (changedCards.isEmpty() && changedGroups.isEmpty())
                return;
            if (m_stacking.update(snapshot.groups, snapshot.cards, changedCards, {}, changedGroups, m_zIslandLayout))
                return;
        }
    }
    if (animating && m_currentSnapshot) {
        m_zIslandLayout = zIslandLayoutFor(snapshot, true);
        m_stacking.invalidate();
    } else {
        m_zIslandLayout = m_stacking.rebuild(snapshot.groups, snapshot.cards);
    }
}

void CanvasView::restackChanged(const CanvasSnapshot &snapshot, bool animating, const ChangedRecords &changed)
{
    const bool nothingGoes = changed.removedCardIds.isEmpty() && changed.removedGroupIds.isEmpty();
    // Layers fading out keep their place in a stacking merged with the shown records: that one is made whole.
    const bool merged =
        animating && !(nothingGoes && m_exitingCardRecords.isEmpty() && m_exitingGroupRecords.isEmpty());
    if (!merged && m_stacking.isValid()) {
        QSet<QString> changedGroups = changed.groupIds;
        changedGroups.unite(changed.removedGroupIds);
        changedGroups.unite(changed.reorderedGroupIds);
        if (const std::optional<CanvasZIslandStacking::Restacked> restacked =
                m_stacking.update(snapshot.groups, snapshot.cards, changed.cardIndexes, changed.removedCardIds,
                                  changedGroups, m_zIslandLayout)) {
            // Only the layers whose island was stacked again or took another rank can have moved in depth; a
            // layer that left the stacking lies at the bottom until it goes, as a full stacking leaves it.
            const auto setCard = [this](const QString &id, double z) {
                if (CardLayer *layer = cardLayer(id); layer && layer->zPosition() != z)
                    layer->setZPosition(z);
            };
            for (const QString &id : std::as_const(restacked->cardIds))
                setCard(id, m_zIslandLayout.cardZPositions.value(id, 0));
            for (const QString &id : std::as_const(restacked->removedCardIds))
                setCard(id, 0);
            const auto setGroup = [this](const QString &id, double z) {
                if (GroupLayer *layer = groupLayer(id); layer && layer->zPosition() != z)
                    layer->setZPosition(z);
            };
            for (const QString &id : std::as_const(restacked->groupIds))
                setGroup(id, m_zIslandLayout.groupZPositions.value(id, 0));
            for (const QString &id : std::as_const(restacked->removedGroupIds))
                setGroup(id, 0);
            return;
        }
    }
    remakeStacking(snapshot, animating, nothingGoes);
}

void CanvasView::updateCalendarDrawer(const CanvasSnapshot &snapshot)
{
    const Appearance appearance = effectiveAppearance().value_or(currentDrawingAppearance());
    const AppearanceScope scope(appearance);
    const std::optional<CalendarDayDrawerContent> content = CalendarDayDrawerContent::make(
        snapshot, m_currentSnapshot ? &*m_currentSnapshot : nullptr, m_preferredCalendarPanelGroupId,
        m_calendarDrawerGroupId);
    if (!content) {
        m_calendarDrawer->hide();
        m_calendarDrawerGroupId.reset();
        m_calendarDrawerItemIds.clear();
        return;
    }
    m_calendarDrawerGroupId = content->groupId;
    m_calendarDrawerItemIds = content->itemIds();
    if (!calendarPanelExternallyHosted && m_calendarDrawer->parentWidget() != this)
        m_calendarDrawer->setParent(this);
    const QSet<QString> selected = calendarDrawerSelection ? calendarDrawerSelection() : QSet<QString>();
    m_calendarDrawer->apply(content->title, content->items, selected, content->isSingleDay);
    // Hosted outside the canvas, the drawer shows only while a host holds it.
    if (calendarPanelExternallyHosted && !calendarPanelHost) {
        m_calendarDrawer->hide();
        return;
    }
    layoutCalendarDrawer();
    m_calendarDrawer->show();
}

void CanvasView::layoutCalendarDrawer()
{
    if (!calendarPanelExternallyHosted) {
        const double w = width();
        const double h = height();
        m_calendarDrawer->setGeometry(QRectF(std::max(w - 330 - 16, 12.0), 76, std::min(std::max(w - 32, 0.0), 330.0),
                                             std::max(h - 76 - 86, 0.0))
                                          .toRect());
    } else if (calendarPanelHost) {
        if (m_calendarDrawer->parentWidget() != calendarPanelHost)
            m_calendarDrawer->setParent(calendarPanelHost);
        m_calendarDrawer->setGeometry(calendarPanelHost->rect());
    }
}

void CanvasView::revealCalendarDate(const QAction &item)
{
    const QVariant data = item.data();
    QStringList blockAndDay;
    if (data.metaType() == QMetaType::fromType<QStringList>()) {
        blockAndDay = data.toStringList();
    } else if (data.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : data.toList()) {
            if (element.metaType() != QMetaType::fromType<QString>())
                return;
            blockAndDay.append(element.toString());
        }
    }
    if (blockAndDay.size() != 2)
        return;
    if (const std::shared_ptr<CanvasViewDelegate> controller = delegate.lock())
        controller->didFocusCalendarSlot(*this, blockAndDay.at(0), blockAndDay.at(1));
}

void CanvasView::computeVisibility(ApplyPass &pass)
{
    CanvasVisibility visibility =
        pass.ahead ? std::move(pass.ahead->visibility) : CanvasVisibility::of(pass.snapshot, pass.frames);
    pass.hiddenGroupIds = std::move(visibility.hiddenGroupIds);
    pass.hiddenCardIds = std::move(visibility.hiddenCardIds);
    m_thumbnailLayouts = std::move(visibility.thumbnailLayouts);
    m_thumbnailStackedGroupIds = std::move(visibility.thumbnailStackedGroupIds);
    m_calendarItemFrames = std::move(visibility.calendarItemFrames);
    m_hiddenCardIds = pass.hiddenCardIds;
}

void CanvasView::computeCollapseTransitions(ApplyPass &pass)
{
    // Computed even under reduced motion: the member cards still fade into or out of the box.
    if (!pass.animate || !m_currentSnapshot)
        return;
    const CanvasSnapshot &old = *m_currentSnapshot;
    QHash<QString, const GroupRecord *> oldGroups;
    for (const GroupRecord &group : old.groups)
        oldGroups.insert(group.id, &group);
    // What the shown snapshot hid is worked out over all its cards only once a group is found opened or closed: most
    // publications change no group's state and pay nothing for it.
    std::optional<QSet<QString>> oldHidden;
    std::optional<DrawnFrames> oldFrames;
    for (const GroupRecord &group : pass.snapshot.groups) {
        const GroupRecord *before = oldGroups.value(group.id);
        if (!before || before->collapsed == group.collapsed)
            continue;
        if (!oldHidden)
            oldHidden = GroupHierarchy::renderVisibility(old.groups, old.cards).hiddenCardIds;
        pass.collapseChanges.insert(group.id, group.collapsed);
        const QRectF box = canvasViewCollapseBox(group, *before, pass.frames, old, oldFrames);
        noteCollapsedMemberFlights(pass, group, box, *oldHidden);
    }
}

void CanvasView::noteCollapsedMemberFlights(ApplyPass &pass, const GroupRecord &group, const QRectF &box,
                                            const QSet<QString> &hiddenBefore)
{
    const QPointF center = box.topLeft() + collapsedFaceCenter;
    const QStringList members = GroupHierarchy::memberCardIds(group.id, pass.snapshot.groups, pass.snapshot.cards);
    for (const QString &cardId : members) {
        const bool wasHidden = hiddenBefore.contains(cardId);
        const bool isHidden = pass.hiddenCardIds.contains(cardId);
        const bool moves = group.collapsed ? (!wasHidden && isHidden) : (wasHidden && !isHidden);
        if (!moves)
            continue;
        const CollapsedMemberKind kind = group.collapsed ? CollapsedMemberKind::Collapse : CollapsedMemberKind::Expand;
        pass.memberTransitions.insert(cardId, {group.id, kind, center});
        m_collapsedMemberTransitionLog.append({cardId, group.id, kind, center});
    }
}

void CanvasView::applyGroups(ApplyPass &pass)
{
    const CanvasSnapshot &snapshot = pass.snapshot;
    // A first application worked out ahead builds the layers of the groups the attached area shows; the other
    // plain open groups wait for the slices (or for the viewport to reach them), nearest the area first.
    const std::optional<QRectF> buildArea = pass.ahead ? std::optional<QRectF>(cullAreas().second) : std::nullopt;
    std::vector<std::pair<double, QString>> waiting;
    QSet<QString> seen;
    for (qsizetype index = 0; index < snapshot.groups.size(); ++index) {
        const GroupRecord &group = snapshot.groups[index];
        seen.insert(group.id);
        if (buildArea && !m_groups.contains(group.id) && drawsAsPlainOpenGroup(group)) {
            const QRectF frame = pass.ahead->groupFrames.value(group.id);
            if (!frame.intersects(*buildArea)) {
                m_pendingGroupLayers.insert(group.id, {index, pass.ahead->groupCardCounts.value(group.id)});
                m_pendingGroupFrames.insert(group.id, frame);
                const QPointF offset = frame.center() - buildArea->center();
                waiting.emplace_back(QPointF::dotProduct(offset, offset), group.id);
                continue;
            }
        }
        applyGroup(pass, group);
    }
    if (!waiting.empty()) {
        std::sort(waiting.begin(), waiting.end());
        m_pendingGroupLayerOrder.clear();
        m_pendingGroupLayerOrder.reserve(qsizetype(waiting.size()));
        for (auto &[distance, id] : waiting)
            m_pendingGroupLayerOrder.append(std::move(id));
        m_pendingGroupLayerNext = 0;
        m_layerBuildTimer->start();
    }
    const QStringList live = m_groups.keys();
    for (const QString &id : live) {
        if (seen.contains(id))
            continue;
        const std::shared_ptr<GroupEntry> entry = m_groups.take(id);
        delete entry->item;
    }
}

void CanvasView::applyGroup(ApplyPass &pass, const GroupRecord &group)
{
    const QRectF frame = pass.ahead ? pass.ahead->groupFrames.value(group.id)
                                    : canvasDrawnGroupFrame(group, pass.frames, m_thumbnailLayouts);
    const int cardCount = pass.ahead ? pass.ahead->groupCardCounts.value(group.id)
                                     : int(canvasMemberCards(pass.frames, group.id).size());
    std::optional<FlowBlockLayout::Result> flow;
    if (group.kind != GroupRecord::Kind::Plain)
        flow = pass.frames.flowLayoutResult(group);
    GroupLayer &layer = setGroupLayer(group, frame, cardCount, std::move(flow),
                                      pass.pendingCountsByGroupId.value(group.id, 0),
                                      pass.hiddenGroupIds.contains(group.id), pass.animating);
    if (pass.animating && pass.collapseChanges.contains(group.id)) {
        if (pass.collapseChanges.value(group.id))
            layer.animateCollapseTransition();
        else
            layer.cancelCollapseTransition();
    }
}

GroupLayer &CanvasView::setGroupLayer(const GroupRecord &group, const QRectF &frame, int cardCount,
                                      std::optional<FlowBlockLayout::Result> flow, int pendingCount, bool hidden,
                                      bool animating)
{
    auto found = m_groups.find(group.id);
    const bool isNew = found == m_groups.end();
    if (isNew) {
        auto entry = std::make_shared<GroupEntry>();
        entry->layer = std::make_shared<GroupLayer>(group.id, m_driver);
        entry->layer->appearanceHost = this;
        entry->watcher = &m_watchers->groups;
        entry->layer->setPlacementWatcher(entry->watcher);
        GroupLayer *raw = entry->layer.get();
        // Group regions are painted directly: their faces would be megabytes each and crowd out the cards'.
        entry->item = new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, false, m_root);
        found = m_groups.insert(group.id, entry);
    }
    GroupLayer &layer = *(*found)->layer;
    layer.setZPosition(m_zIslandLayout.groupZPositions.value(group.id, 0));
    const QRectF old = layer.modelFrame();
    if (!animating) {
        if (old != frame)
            layer.removeAllAnimations();
        layer.setGroupFrame(frame);
    } else if (!isNew && old != frame) {
        const QPointF fromPosition = layer.presentationPosition();
        const QSizeF fromSize = layer.presentationBoundsSize();
        layer.setGroupFrame(frame);
        const TimingCurve curve = TimingCurve::fromEasing(DesignTokens::Motion::moveCurve());
        const double now = m_driver->now();
        layer.addAnimation(QStringLiteral("bounds"), {LayerProperty::Bounds, fromSize, frame.size(), now,
                                                      DesignTokens::Motion::move, curve});
        layer.addAnimation(QStringLiteral("position"), {LayerProperty::Position, fromPosition, frame.topLeft(), now,
                                                        DesignTokens::Motion::move, curve});
    } else {
        layer.setGroupFrame(frame);
    }

    GroupRecord shown = group;
    if (m_thumbnailStackedGroupIds.contains(group.id))
        shown.collapsed = true;
    std::optional<QList<int>> laneCounts;
    if (shown.collapsed) {
        if (flow)
            laneCounts = flow->laneCounts;
        flow.reset();
    }
    const GroupLayer::ThumbnailRole role = m_thumbnailLayouts.contains(group.id)
        ? GroupLayer::ThumbnailRole::ThumbnailGrid
        : m_thumbnailStackedGroupIds.contains(group.id) ? GroupLayer::ThumbnailRole::ThumbnailStack
                                                        : GroupLayer::ThumbnailRole::None;
    layer.apply(shown, cardCount, pendingCount, flow, laneCounts, role);
    layer.setHidden(hidden);
    return layer;
}

GroupLayer *CanvasView::buildPendingGroupLayer(const QString &groupId)
{
    const auto found = m_pendingGroupLayers.constFind(groupId);
    if (found == m_pendingGroupLayers.cend())
        return nullptr;
    const PendingGroupLayer pending = *found;
    const QRectF frame = m_pendingGroupFrames.frame(groupId);
    m_pendingGroupLayers.erase(found);
    m_pendingGroupFrames.erase(groupId);
    // The waiting groups are always those of the stored snapshot: each application builds them before it starts.
    Q_ASSERT(m_currentSnapshot && m_shown && pending.groupIndex < m_currentSnapshot->groups.size());
    if (!m_currentSnapshot || !m_shown || pending.groupIndex >= m_currentSnapshot->groups.size())
        return nullptr;
    // Through const: indexing the shared list otherwise copies it whole.
    const GroupRecord &group = std::as_const(m_currentSnapshot->groups)[pending.groupIndex];
    Q_ASSERT(group.id == groupId);
    if (group.id != groupId)
        return nullptr;
    // Set from the stored snapshot, as the application that left it waiting would have set it.
    ++m_settingFromSnapshot;
    const auto settled = qScopeGuard([this] { --m_settingFromSnapshot; });
    const AppearanceScope scope(effectiveAppearance().value_or(currentDrawingAppearance()));
    return &setGroupLayer(group, frame, pending.cardCount, std::nullopt,
                          m_shown->pendingCountsByGroupId.value(groupId, 0), m_shown->hiddenGroupIds.contains(groupId),
                          false);
}

bool CanvasView::buildPendingGroupLayersMeeting(const QRectF &area)
{
    // Found by the cells the area covers: a pan frame costs the same however many groups wait elsewhere.
    Q_ASSERT(m_pendingGroupFrames.size() == m_pendingGroupLayers.size());
    QStringList reached = m_pendingGroupFrames.idsMeeting(area);
    // Built in the snapshot's order, whatever order the cells gave them in.
    const auto groupIndex = [this](const QString &id) -> qsizetype {
        const auto found = m_pendingGroupLayers.constFind(id);
        return found != m_pendingGroupLayers.cend() ? found->groupIndex : 0;
    };
    std::sort(reached.begin(), reached.end(),
              [&](const QString &a, const QString &b) { return groupIndex(a) < groupIndex(b); });
    for (const QString &id : std::as_const(reached))
        buildPendingGroupLayer(id);
    if (m_pendingGroupLayers.isEmpty())
        clearPendingGroupLayers();
    return !reached.isEmpty();
}

void CanvasView::buildAllPendingGroupLayers()
{
    if (m_pendingGroupLayers.isEmpty())
        return;
    const QStringList ids = m_pendingGroupLayerOrder;
    for (const QString &id : ids)
        buildPendingGroupLayer(id);
    Q_ASSERT(m_pendingGroupLayers.isEmpty());
    clearPendingGroupLayers();
    ++m_spatialIndex.generation;
}

void CanvasView::clearPendingGroupLayers()
{
    m_pendingGroupLayers.clear();
    m_pendingGroupFrames.clear();
    m_pendingGroupLayerOrder.clear();
    m_pendingGroupLayerNext = 0;
}

QList<CanvasView::CardPlan> CanvasView::planCards(ApplyPass &pass, const PreparedCardLayers &prepared,
                                                  const QSet<QString> &invalidatedRefIds)
{
    // A large application builds only what the first frame shows and what edges join; the rest waits for slices.
    const std::optional<QRectF> buildArea = deferredLayerBuildArea(pass, prepared);
    const QSet<QString> joinedRefIds = buildArea ? canvasJoinedRefIds(pass.snapshot) : QSet<QString>();
    QHash<QString, PendingCardLayer> pending;
    if (buildArea)
        pending.reserve(pass.snapshot.cards.size());
    m_transitionLog.reserve(m_transitionLog.size() + pass.snapshot.cards.size());
    QList<CardPlan> plans;
    for (qsizetype index = 0; index < pass.snapshot.cards.size(); ++index) {
        const CardRecord &card = pass.snapshot.cards[index];
        const auto ref = pass.snapshot.refsById.constFind(card.fileRefId);
        if (ref == pass.snapshot.refsById.constEnd())
            continue;
        cancelExitForReentry(card.id);
        const QRectF frame = pass.frames.renderedCardFrame(card);
        const QPointF origin = frame.topLeft();
        const auto existing = m_cards.constFind(card.id);
        // A card a collapsed group or stack hides waits too, wherever it lies: its layer is made when it shows.
        if (buildArea && existing == m_cards.constEnd() && !prepared.contains(card.id)
            && (!frame.intersects(*buildArea) || pass.hiddenCardIds.contains(card.id))
            && !joinedRefIds.contains(card.fileRefId)) {
            // Nothing animates out of sight: the card shows as it is once its layer is built. A stale picture
            // goes now, as it would for a layer built at once.
            pending.insert(card.id, {index, frame, cardFacts(pass, card, *ref)});
            if (invalidatedRefIds.contains(ref->id))
                m_thumbnails->invalidate(ref->id);
            m_transitionLog.append({card.id, TransitionKind::Instant});
            continue;
        }
        CardPlan plan;
        if (existing != m_cards.constEnd()) {
            plan = {&card, &*ref, existing->get(), TransitionKind::Instant, false, origin};
            plan.displayModeChanged = plan.entry->layer->displayMode() != card.displayMode;
            if (pass.animating && plan.entry->layer->position() != origin)
                plan.kind = TransitionKind::Move;
        } else {
            plan = planNewCard(pass, card, *ref, prepared, origin);
        }
        m_transitionLog.append({card.id, plan.kind});
        plans.append(plan);
    }
    schedulePendingCardLayers(std::move(pending), buildArea ? buildArea->center() : QPointF());
    assignStaggerIndexes(plans);
    return plans;
}

CanvasView::CardPlan CanvasView::planNewCard(ApplyPass &pass, const CardRecord &card, const FileRefRecord &ref,
                                             const PreparedCardLayers &prepared, QPointF origin)
{
    std::shared_ptr<CardLayer> layer = prepared.value(card.id);
    const bool adopted = bool(layer);
    if (!adopted)
        layer = std::make_shared<CardLayer>(card.id, titleOf(ref), m_driver);
    const std::shared_ptr<CardEntry> entry = makeCardEntry(std::move(layer));
    if (adopted) {
        neutralizeAdopted(*entry->layer);
        entry->layer->refreshAppearance();
    }
    m_cards.insert(card.id, entry);
    noteCardLayerBuiltOrGone(card.id);
    return {&card, &ref, entry.get(), pass.animating ? TransitionKind::Enter : TransitionKind::Instant, true, origin};
}

std::shared_ptr<CanvasAttachPreparation>
CanvasView::takeAttachPreparation(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                                  const QSet<QString> &invalidatedRefIds, bool animate,
                                  const PreparedCardLayers &prepared)
{
    std::shared_ptr<CanvasAttachPreparation> ahead = std::exchange(m_attachPreparation, {});
    if (!ahead)
        return {};
    // Only the view's first application, which would build its layers in slices, of the very snapshot the
    // preparation was worked out from: nothing shown to restack, fade or adopt, nothing to animate or redraw.
    const bool first = !m_currentSnapshot && m_cards.isEmpty() && m_groups.isEmpty() && m_exiting.isEmpty()
        && m_pendingLayers.isEmpty() && prepared.isEmpty();
    const bool slices = snapshot.cards.size() > layersBuiltAtOnce;
    if (!first || !slices || animating(animate) || !invalidatedRefIds.isEmpty()
        || !ahead->serves(snapshot, pendingCardIds))
        return {};
    ahead->taken = true;
    return ahead;
}

QList<CanvasView::CardPlan> CanvasView::planPreparedCards(ApplyPass &pass)
{
    Q_ASSERT(pass.ahead && m_cards.isEmpty() && !pass.animating);
    CanvasAttachPreparation &ahead = *pass.ahead;
    const CanvasSnapshot &snapshot = pass.snapshot;
    // What the first frame shows and what edges join are built now, in the snapshot's order; the rest waits.
    const QRectF buildArea = cullAreas().second;
    QList<qsizetype> built = ahead.joinedCardIndexes;
    for (const QString &id : ahead.index.idsIntersecting(buildArea)) {
        const auto found = ahead.cards.constFind(id);
        if (found != ahead.cards.cend() && found->frame.intersects(buildArea) && !pass.hiddenCardIds.contains(id))
            built.append(found->cardIndex);
    }
    std::sort(built.begin(), built.end());
    built.erase(std::unique(built.begin(), built.end()), built.end());

    QHash<QString, PendingCardLayer> pending = std::move(ahead.cards);
    QList<CardPlan> plans;
    plans.reserve(built.size());
    for (const qsizetype index : std::as_const(built)) {
        const CardRecord &card = snapshot.cards[index];
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend() || !pending.remove(card.id))
            continue;
        plans.append(planNewCard(pass, card, *ref, {}, pass.frames.renderedCardFrame(card).topLeft()));
    }
    // Nothing animates: every card of the snapshot logs an instant transition, read from the records when asked for.
    m_deferredTransitions = DeferredTransitions{0, LoggedCards{{}, snapshot.cards, snapshot.refsById, true}, {}};
    schedulePendingCardLayers(std::move(pending), buildArea.center(), &ahead.order, &ahead.orderCentres);
    return plans;
}

void CanvasView::assignStaggerIndexes(QList<CardPlan> &plans)
{
    // Moves and entries run one after another from top to bottom, the whole wave within the stagger budget.
    QList<CardPlan *> staggered;
    for (CardPlan &plan : plans) {
        if (plan.kind == TransitionKind::Enter || plan.kind == TransitionKind::Move)
            staggered.append(&plan);
    }
    std::sort(staggered.begin(), staggered.end(), [](const CardPlan *a, const CardPlan *b) {
        return std::tie(a->card->y, a->card->x, a->card->zOrder, a->card->id)
            < std::tie(b->card->y, b->card->x, b->card->zOrder, b->card->id);
    });
    for (int index = 0; index < staggered.size(); ++index)
        staggered[index]->staggerIndex = index;
}

void CanvasView::runCardPlans(ApplyPass &pass, QList<CardPlan> &plans, const QSet<QString> &invalidatedRefIds)
{
    qsizetype staggeredCount = 0;
    for (const CardPlan &plan : std::as_const(plans))
        staggeredCount += plan.kind == TransitionKind::Enter || plan.kind == TransitionKind::Move;
    const double step = EnterExitAnimation::staggerStep(staggeredCount);
    const double now = m_driver->now();
    for (const CardPlan &plan : std::as_const(plans)) {
        const std::shared_ptr<CardLayer> &shared = plan.entry->layer;
        CardLayer &layer = *shared;
        const CardRecord &card = *plan.card;
        const FileRefRecord &ref = *plan.ref;
        // The title follows the path alone: a path the layer was titled from already gave it.
        if (plan.entry->titledPath != ref.currentPath) {
            const QString title = titleOf(ref);
            if (layer.title() != title)
                layer.setTitle(title);
            plan.entry->titledPath = ref.currentPath;
        }
        applyCardThumbnail(plan, invalidatedRefIds);

        switch (plan.kind) {
        case TransitionKind::Instant:
            if (layer.position() != plan.origin) {
                if (!pass.animating)
                    layer.removeAllAnimations();
                layer.setPosition(plan.origin);
            }
            break;
        case TransitionKind::Move: {
            const QPointF from = layer.presentationPosition();
            layer.setPosition(plan.origin);
            LayerAnimation move{LayerProperty::Position, from, plan.origin, now + plan.staggerIndex * step,
                                DesignTokens::Motion::move, TimingCurve::fromEasing(DesignTokens::Motion::moveCurve()),
                                true};
            layer.addAnimation(QStringLiteral("position"), move);
            markCardAnimating(card.id);
            break;
        }
        case TransitionKind::Enter:
            layer.setPosition(plan.origin);
            EnterExitAnimation::animateEnter(layer, plan.staggerIndex, step);
            markCardAnimating(card.id);
            break;
        case TransitionKind::Exit:
            break;
        }

        applyCardFacts(layer, card, ref, cardFacts(pass, card, ref));
        if (const auto transition = pass.memberTransitions.constFind(card.id);
            transition != pass.memberTransitions.cend()) {
            EnterExitAnimation::animateCollapsedMember(shared, *transition, reduceMotion());
            markCardAnimating(card.id);
        } else {
            layer.setHidden(pass.hiddenCardIds.contains(card.id));
        }
    }
}

CanvasView::CardFacts CanvasView::cardFacts(const ApplyPass &pass, const CardRecord &card,
                                            const FileRefRecord &ref) const
{
    const GroupRecord *owner = card.groupId ? pass.groupsById.value(*card.groupId) : nullptr;
    return canvasCardFacts(card, ref, owner, pass.statusCardIds, pass.cardsPerRef, pass.snapshot.spaceCountByRefId);
}

void CanvasView::applyCardFacts(CardLayer &layer, const CardRecord &card, const FileRefRecord &ref,
                                const CardFacts &facts)
{
    const double z = m_zIslandLayout.cardZPositions.value(card.id, 0);
    if (layer.zPosition() != z)
        layer.setZPosition(z);
    std::optional<QSizeF> rowSize;
    if (const auto frame = m_calendarItemFrames.constFind(card.id); frame != m_calendarItemFrames.cend())
        rowSize = frame->size();
    bool tile = false;
    if (card.groupId) {
        if (const auto grid = m_thumbnailLayouts.constFind(*card.groupId); grid != m_thumbnailLayouts.cend())
            tile = grid->cardFrames.contains(card.id);
    }
    layer.apply(ref, card.displayMode, facts.pendingMove, facts.calendarRow, rowSize, tile, std::nullopt);
    layer.applySpaceCount(facts.spaceCount);
    layer.applyReferenceCount(facts.referenceCount);
}

void CanvasView::setSearchDim(const QSet<QString> &matchedCardIds, bool active)
{
    m_searchMatchedCardIds = matchedCardIds;
    m_searchActive = active;
    // Only the cards in the scene change now; one that comes into the scene takes the search's look then, so a
    // search over a large space costs what the screen shows.
    for (const QString &id : std::as_const(m_attachedCardIds)) {
        if (CardLayer *layer = cardLayer(id))
            layer->setSearchDimmed(active && !matchedCardIds.contains(id));
    }
}

void CanvasView::applyCardThumbnail(const CardPlan &plan, const QSet<QString> &invalidatedRefIds)
{
    CardLayer &layer = *plan.entry->layer;
    const FileRefRecord &ref = *plan.ref;
    const CardRecord::DisplayMode mode = plan.card->displayMode;
    if (!plan.isNew) {
        if (plan.displayModeChanged && ref.status == FileRefRecord::Status::Missing)
            layer.clearStaleThumbnail();
        if (invalidatedRefIds.contains(ref.id)) {
            m_thumbnails->invalidate(ref.id);
            requestThumbnail(plan.card->id, ref, mode);
        } else if (plan.displayModeChanged) {
            requestThumbnail(plan.card->id, ref, mode);
        }
        return;
    }
    // A new (or parked) layer whose image is still cached under its applied key takes it without a request.
    const QSizeF size = CanvasLayout::thumbSize(ref.aspectRatio, mode);
    const QString key = ThumbnailCache::cacheKey(ref.id, size);
    std::optional<QImage> cached;
    if (ref.status != FileRefRecord::Status::Missing && layer.appliedThumbnailKey() == key
        && !invalidatedRefIds.contains(ref.id))
        cached = m_thumbnails->cached(ref.id, size);
    if (cached) {
        ++layer.thumbnailGeneration;
        layer.setThumbnail(*cached);
        return;
    }
    if (invalidatedRefIds.contains(ref.id))
        m_thumbnails->invalidate(ref.id);
    requestThumbnail(plan.card->id, ref, mode);
}

void CanvasView::exitUnseenCards(ApplyPass &pass, const QSet<QString> &seen)
{
    // Nothing to do when every layer is still seen (as after most edits): the counts say so without a walk.
    if (m_cards.size() == seen.size())
        return;
    QStringList gone;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!seen.contains(it.key()))
            gone.append(it.key());
    }
    exitCards(pass, std::move(gone));
}

void CanvasView::exitCards(ApplyPass &pass, QStringList gone)
{
    // Cards let go in one application go in the order of their ids, not of the layer table: two views that reached
    // the same scene by other edits hold their tables in other orders, and their logs would differ for nothing.
    std::sort(gone.begin(), gone.end());
    // The old records are looked up only for cards that fade out.
    QHash<QString, const CardRecord *> oldCards;
    QHash<QString, const GroupRecord *> oldGroups;
    const auto indexOld = [&] {
        if (!m_currentSnapshot || !oldCards.isEmpty())
            return;
        // Read through const: the snapshot's lists are shared with the coordinator's, and a non-const walk would
        // copy them whole.
        for (const CardRecord &card : std::as_const(m_currentSnapshot->cards))
            oldCards.insert(card.id, &card);
        for (const GroupRecord &group : std::as_const(m_currentSnapshot->groups))
            oldGroups.insert(group.id, &group);
    };
    for (const QString &id : gone) {
        std::shared_ptr<CardEntry> entry = m_cards.take(id);
        if (!entry)
            continue;
        noteCardLayerBuiltOrGone(id);
        m_attachedCardIds.remove(id);
        m_animatingCardIds.remove(id);
        m_animatingUncheckedIds.remove(id);
        // A layer outside the scene has nothing to show while fading: it goes at once.
        if (!pass.animating || !entry->inScene) {
            m_transitionLog.append({id, pass.animating ? TransitionKind::Exit : TransitionKind::Instant});
            detach(*entry);
            continue;
        }
        CardLayer &layer = *entry->layer;
        layer.setZPosition(m_zIslandLayout.cardZPositions.value(id, layer.zPosition()));
        indexOld();
        if (const CardRecord *card = oldCards.value(id)) {
            m_exitingCardRecords.insert(id, *card);
            if (card->groupId) {
                if (const GroupRecord *group = oldGroups.value(*card->groupId)) {
                    m_exitingGroupRecords.insert(group->id, *group);
                    if (group->parentId) {
                        if (const GroupRecord *parent = oldGroups.value(*group->parentId))
                            m_exitingGroupRecords.insert(parent->id, *parent);
                    }
                }
            }
        }
        m_transitionLog.append({id, TransitionKind::Exit});
        m_exitingCardIds.insert(id);
        m_exiting.insert(id, entry);
        layer.removeAllAnimations();
        QPointer<CanvasView> view(this);
        const std::weak_ptr<CardLayer> weakLayer = entry->layer;
        EnterExitAnimation::animateExit(layer, [view, weakLayer, id] {
            const std::shared_ptr<CardLayer> faded = weakLayer.lock();
            if (view && faded)
                view->finishExitAnimation(id, faded.get());
        });
    }
}

void CanvasView::cancelExitForReentry(const QString &cardId)
{
    const auto entry = m_exiting.constFind(cardId);
    if (entry == m_exiting.cend())
        return;
    // Ending the exit's animations runs its completion, which drops the entry: it is held until the layer is done.
    const std::shared_ptr<CardEntry> held = *entry;
    held->layer->removeAllAnimations();
    finishExitAnimation(cardId, held->layer.get());
}

void CanvasView::finishExitAnimation(const QString &cardId, const CardLayer *layer)
{
    const auto found = m_exiting.constFind(cardId);
    if (found == m_exiting.cend() || (layer && (*found)->layer.get() != layer))
        return;
    const std::shared_ptr<CardEntry> entry = *found;
    m_exiting.remove(cardId);
    detach(*entry);
    m_exitingCardIds.remove(cardId);
    m_exitingCardRecords.remove(cardId);
    if (m_exitingCardRecords.isEmpty())
        m_exitingGroupRecords.clear();
}

void CanvasView::updateCollapsedGroupThumbnails(const ApplyPass &pass, const QSet<QString> &invalidatedRefIds)
{
    for (const GroupRecord &group : pass.snapshot.groups)
        updateCollapsedGroupThumbnail(pass, group, invalidatedRefIds);
}

void CanvasView::updateCollapsedGroupThumbnail(const ApplyPass &pass, const GroupRecord &group,
                                               const QSet<QString> &invalidatedRefIds)
{
    const CanvasSnapshot &snapshot = pass.snapshot;
    const auto entry = m_groups.constFind(group.id);
    if (entry == m_groups.cend())
        return;
    const double scale = backingScale();
    const std::shared_ptr<GroupLayer> &layer = (*entry)->layer;
    // Blocks have a collapsed face of their own; only plain groups show member previews.
    QList<FileRefRecord> refs;
    if ((group.collapsed || m_thumbnailStackedGroupIds.contains(group.id)) && group.kind == GroupRecord::Kind::Plain)
        refs = EnterExitAnimation::collapsedThumbnailRefs(canvasMemberCards(pass.frames, group.id), snapshot);
    const auto [generation, requests] = layer->prepareCollapsedThumbnails(refs, invalidatedRefIds);
    for (const GroupLayer::CollapsedThumbnailRequest &request : requests) {
        if (request.ref.status == FileRefRecord::Status::Missing) {
            // A missing file shows its type placeholder at once; the layer checks the slot is still its own.
            layer->applyCollapsedThumbnail(std::nullopt, request.slot, generation, request.ref.id);
            continue;
        }
        const std::weak_ptr<GroupLayer> weak = layer;
        m_thumbnails->thumbnail(request.ref.id, request.ref.currentPath, request.size, scale,
                                [weak, slot = request.slot, generation = generation,
                                 refId = request.ref.id](std::optional<QImage> image) {
                                    if (const std::shared_ptr<GroupLayer> live = weak.lock())
                                        live->applyCollapsedThumbnail(image, slot, generation, refId);
                                });
    }
}

double CanvasView::ghostLabelCardHeight(const QString &cardId) const
{
    if (const CardLayer *layer = cardLayer(cardId))
        return layer->boundsSize().height();
    const auto pending = m_pendingLayers.constFind(cardId);
    return pending != m_pendingLayers.cend() ? pending->frame.height() : CanvasLayout::defaultCardHeight;
}

void CanvasView::noteGhostLabelCard(const CardRecord &card)
{
    Q_ASSERT(!card.groupId);
    m_ghostLabelBounds.add(card.id, QPointF(card.x, card.y + ghostLabelCardHeight(card.id)));
}

void CanvasView::updateGhostLabel(const CanvasSnapshot &snapshot)
{
    m_ghostLabelBounds = {};
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId)
            noteGhostLabelCard(card);
    }
    showGhostLabel();
}

void CanvasView::updateGhostLabelFromPreparation(const CanvasSnapshot &snapshot, CanvasGhostLabelBounds prepared)
{
    m_ghostLabelBounds = std::move(prepared);
    // A loose card's layer stands at its stored origin (nothing animates in a first application): only its height
    // can differ from its pending frame's.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const auto corner = m_ghostLabelBounds.corners.constFind(it.key());
        if (corner == m_ghostLabelBounds.corners.cend())
            continue;
        const CardLayer &layer = *(*it)->layer;
        m_ghostLabelBounds.add(it.key(), QPointF(corner->x(), layer.position().y() + layer.boundsSize().height()));
    }
#ifndef NDEBUG
    const GhostLabelBounds kept = m_ghostLabelBounds;
    updateGhostLabel(snapshot);
    Q_ASSERT(kept == m_ghostLabelBounds);
#else
    Q_UNUSED(snapshot);
#endif
    showGhostLabel();
}

void CanvasView::updateGhostLabelFromChanges(const CanvasSnapshot &snapshot, const ChangedRecords &changed)
{
    // The edges are counted, so a card that stood at one and went or moved leaves the next one known: only the
    // changed cards are walked.
    GhostLabelBounds &bounds = m_ghostLabelBounds;
    for (const QString &id : changed.removedCardIds)
        bounds.remove(id);
    for (const qsizetype index : changed.cardIndexes) {
        const CardRecord &card = snapshot.cards[index];
        if (card.groupId)
            bounds.remove(card.id);
        else
            noteGhostLabelCard(card);
    }
    showGhostLabel();
}

void CanvasView::showGhostLabel()
{
    const GhostLabelBounds &bounds = m_ghostLabelBounds;
    if (bounds.corners.isEmpty() || !showsUngroupedLabel) {
        m_ghostLabel->hide();
        return;
    }
    m_ghostLabel->setText(CanvasSurfaceLocalization::ungroupedCount(bounds.corners.size()));
    m_ghostLabel->setPos(bounds.left(), bounds.bottom() + 12);
    m_ghostLabel->show();
}

void CanvasView::rebuildSpatialIndex()
{
    // The cards whose layers and pending places are the ones the index holds are only re-indexed where their frames
    // moved: a moved card's cells are exactly those of its new frame, so the index ends as indexing all anew would
    // leave it. It still counts one change, as culling and the controller read a new application from it.
    if (viewIndexHoldsCardSet(m_spatialIndex.frames, m_cards, m_pendingLayers)) {
        for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
            if (!m_pendingLayers.contains(it.key()))
                m_spatialIndex.moveCard(it.key(), (*it)->layer->modelFrame());
        }
        for (auto it = m_pendingLayers.cbegin(); it != m_pendingLayers.cend(); ++it)
            m_spatialIndex.moveCard(it.key(), it->frame);
        ++m_spatialIndex.generation;
        return;
    }
    QHash<QString, QRectF> frames;
    frames.reserve(m_cards.size() + m_pendingLayers.size());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        frames.insert(it.key(), (*it)->layer->modelFrame());
    // Cards still to be built are found where their layers will be, so culling and hits reach them.
    for (auto it = m_pendingLayers.cbegin(); it != m_pendingLayers.cend(); ++it)
        frames.insert(it.key(), it->frame);
    m_spatialIndex.replaceAll(frames);
    noteCardLayerSetRemade();
}

void CanvasView::moveCardLayers(const QHash<QString, QPointF> &positions)
{
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        CardLayer *layer = cardLayer(it.key());
        if (!layer)
            continue;
        layer->setPosition(*it);
        m_spatialIndex.moveCard(it.key(), layer->modelFrame());
    }
    updateCardLayerAttachments();
}

std::pair<QRectF, QRectF> CanvasView::cullAreas() const
{
    QRectF area = visibleCanvasRect();
    if (m_viewportTransitionStartRect)
        area |= *m_viewportTransitionStartRect;
    return {area, area.adjusted(-cullPaddingX, -cullPaddingY, cullPaddingX, cullPaddingY)};
}

void CanvasView::noteCardLayerBuiltOrGone(const QString &cardId)
{
    noteThumbnailPriorityRecheck(cardId);
    ++m_cardLayerSetGeneration;
    if (m_cardLayerJournalWhole)
        return;
    m_cardLayerJournal.insert(cardId);
    if (m_cardLayerJournal.size() > cardLayerJournalLimit)
        noteCardLayerSetRemade();
}

void CanvasView::noteCardLayerSetRemade()
{
    m_thumbnailPriorityArea.reset();
    ++m_cardLayerSetGeneration;
    m_cardLayerJournal.clear();
    m_cardLayerJournalWhole = true;
}

void CanvasView::forgetStillCards()
{
    // No layer was left without animations since the last look: the cards seen animating then still animate, and
    // only those marked since are looked at.
    const quint64 emptied = Layer::animationsEmptiedCount();
    if (emptied != m_animationsEmptiedSeen) {
        m_animationsEmptiedSeen = emptied;
        for (auto it = m_animatingCardIds.begin(); it != m_animatingCardIds.end();) {
            const CardLayer *layer = cardLayer(*it);
            if (!layer || !layer->hasAnimations()) {
                m_cullAnimationChanges.insert(*it);
                it = m_animatingCardIds.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        for (const QString &id : std::as_const(m_animatingUncheckedIds)) {
            const CardLayer *layer = cardLayer(id);
            if (!layer || !layer->hasAnimations())
                m_animatingCardIds.remove(id);
        }
    }
    // The cards marked since: each began animating (or ended again), so the next cull looks at it.
    m_cullAnimationChanges.unite(m_animatingUncheckedIds);
    m_animatingUncheckedIds.clear();
}

void CanvasView::updateCardLayerAttachments()
{
    if (m_retired || !isPositive(boundsRect()))
        return;
    const auto [area, padded] = cullAreas();

    forgetStillCards();
    const CullKey key{padded, m_spatialIndex.generation, m_viewportTransitionStartRect, !m_animatingCardIds.isEmpty()};
    if (m_lastCullKey == key)
        return;
    m_lastCullKey = key;

    // Hidden cards (in collapsed groups, blocks and stacks) stay out of the scene unless they are still animating.
    const QSet<QString> near = m_spatialIndex.idsIntersecting(padded);
    const auto isWanted = [&](const QString &id) {
        return (near.contains(id) && !m_hiddenCardIds.contains(id)) || m_animatingCardIds.contains(id);
    };
    QStringList toDetach;
    QStringList toAttach;
    const auto sortOut = [&](const QString &id) {
        const bool attached = m_attachedCardIds.contains(id);
        if (isWanted(id) != attached)
            (attached ? toDetach : toAttach).append(id);
    };
    if (m_culledNearIds) {
        // Since the last cull every card attached was wanted then: only a card near then or now, or one that began
        // or ended animating since, can have changed sides.
        QSet<QString> looked;
        const std::array<const QSet<QString> *, 3> lookedAt{&*m_culledNearIds, &near, &m_cullAnimationChanges};
        for (const QSet<QString> *ids : lookedAt) {
            for (const QString &id : *ids) {
                if (!looked.contains(id)) {
                    looked.insert(id);
                    sortOut(id);
                }
            }
        }
    } else {
        for (const QString &id : std::as_const(m_attachedCardIds))
            sortOut(id);
        for (const QString &id : near) {
            if (!m_attachedCardIds.contains(id))
                sortOut(id);
        }
        for (const QString &id : std::as_const(m_animatingCardIds)) {
            if (!m_attachedCardIds.contains(id) && !near.contains(id))
                sortOut(id);
        }
    }
    m_culledNearIds = near;
    m_cullAnimationChanges.clear();
    // The viewport reached groups whose layers are still to be built: they are built now, for this frame. (While
    // an application runs, the groups it left waiting lie outside this very area.)
    bool built = !m_pendingGroupLayers.isEmpty() && m_shown && buildPendingGroupLayersMeeting(padded);
    for (const QString &id : std::as_const(toDetach)) {
        const auto entry = m_cards.constFind(id);
        if (entry != m_cards.cend())
            detach(**entry);
        // A picture still waited for is not made for a card nobody sees; it is asked for again on the way back.
        withdrawThumbnailInFlight(id, entry != m_cards.cend() ? (*entry)->layer.get() : nullptr);
        m_attachedCardIds.remove(id);
    }
    updateThumbnailPriorities(area);
    // Thumbnails waiting for their cards are asked for once all are attached: the visible cards' first, in reading
    // order, then those of the margin, so the pictures the user sees arrive first.
    struct Waiting
    {
        bool inMargin;
        QPointF at;
        QString id;
    };
    std::vector<Waiting> waiting;
    std::optional<QHash<QString, const GroupRecord *>> restyleGroups;
    for (const QString &id : std::as_const(toAttach)) {
        // The viewport reached a card whose layer is still to be built: it is built now, for this frame.
        if (m_pendingLayers.contains(id) && buildPendingCardLayer(id))
            built = true;
        // Or one whose layer still shows an earlier state of its file: it is restyled now, for this frame.
        if (m_deferredRestyles.remove(id)) {
            if (!restyleGroups)
                restyleGroups = storedGroupsById();
            const AppearanceScope scope(effectiveAppearance().value_or(currentDrawingAppearance()));
            restyleDeferredCard(id, *restyleGroups);
        }
        const auto entry = m_cards.constFind(id);
        if (entry == m_cards.cend()) {
            // Animating before its layer is there: looked at again by the cull after the layer comes.
            if (m_animatingCardIds.contains(id))
                m_cullAnimationChanges.insert(id);
            continue;
        }
        attach(**entry);
        m_attachedCardIds.insert(id);
        (*entry)->layer->setSearchDimmed(m_searchActive && !m_searchMatchedCardIds.contains(id));
        if ((*entry)->layer->hasPendingThumbnailRequest()) {
            const QRectF frame = (*entry)->layer->modelFrame();
            waiting.push_back({!frame.intersects(area), frame.topLeft(), id});
        }
    }
    // The controller follows the index's generation: it takes up the layers built here at its next event.
    if (built)
        ++m_spatialIndex.generation;
    Q_ASSERT(std::all_of(m_attachedCardIds.cbegin(), m_attachedCardIds.cend(), isWanted));
    Q_ASSERT(std::all_of(m_animatingCardIds.cbegin(), m_animatingCardIds.cend(), [&](const QString &id) {
        return m_attachedCardIds.contains(id) || !m_cards.contains(id);
    }));
    std::sort(waiting.begin(), waiting.end(), [](const Waiting &a, const Waiting &b) {
        if (a.inMargin != b.inMargin)
            return b.inMargin;
        if (a.at.y() != b.at.y())
            return a.at.y() < b.at.y();
        if (a.at.x() != b.at.x())
            return a.at.x() < b.at.x();
        return a.id < b.id;
    });
    for (const Waiting &card : waiting) {
        const auto entry = m_cards.constFind(card.id);
        if (entry == m_cards.cend())
            continue;
        if (const auto pending = (*entry)->layer->pendingThumbnailRequest())
            requestThumbnail(card.id, pending->ref(), pending->displayMode);
    }
}

void CanvasView::requestThumbnail(const QString &cardId, const FileRefRecord &ref, CardRecord::DisplayMode displayMode)
{
    const auto entry = m_cards.constFind(cardId);
    Q_ASSERT(entry != m_cards.cend());
    CardLayer &layer = *(*entry)->layer;
    const bool sized = isPositive(boundsRect());
    if ((defersThumbnailRequestsUntilMounted || sized) && !m_attachedCardIds.contains(cardId)) {
        layer.setPendingThumbnailRequest(PendingThumbnailRequest::of(ref, displayMode));
        return;
    }
    layer.clearPendingThumbnailRequest();
    const int generation = ++layer.thumbnailGeneration;
    const auto previous = m_thumbnailsInFlight.constFind(cardId);
    const quint64 previousTicket = previous != m_thumbnailsInFlight.cend() ? previous->ticket : 0;
    m_thumbnailsInFlight.remove(cardId);
    const auto withdrawPrevious = qScopeGuard([&] {
        // Asked for after the new request, so a request for the same picture carries on without starting again.
        if (previousTicket)
            m_thumbnails->withdraw(previousTicket);
    });
    if (ref.status == FileRefRecord::Status::Missing)
        return;
    // The oldest half goes once the log holds twice its limit: a bounded log at a constant cost a request.
    if (m_thumbnailRequestLogBounded && m_thumbnailRequestLog.size() >= 2 * thumbnailRequestLogLimit)
        m_thumbnailRequestLog.remove(0, thumbnailRequestLogLimit);
    m_thumbnailRequestLog.append(ref.id);
    ++m_thumbnailRequestCount;
    const QSizeF size = CanvasLayout::thumbSize(ref.aspectRatio, displayMode);
    const QString key = ThumbnailCache::cacheKey(ref.id, size);
    const std::weak_ptr<CardLayer> weakLayer = (*entry)->layer;
    const int priority = layer.modelFrame().intersects(cullAreas().first) ? ThumbnailPriority::Visible
                                                                           : ThumbnailPriority::Near;
    // The ticket is known only once the call returns; a hit answers before that.
    const auto ticketCell = std::make_shared<quint64>(0);
    const quint64 ticket = m_thumbnails->thumbnail(
        ref.id, ref.currentPath, size, backingScale(),
        [weakLayer, generation, key, view = QPointer<CanvasView>(this), cardId, ticketCell](std::optional<QImage> image) {
            if (view && *ticketCell) {
                const auto found = view->m_thumbnailsInFlight.constFind(cardId);
                if (found != view->m_thumbnailsInFlight.cend() && found->ticket == *ticketCell)
                    view->m_thumbnailsInFlight.erase(found);
            }
            const std::shared_ptr<CardLayer> layer = weakLayer.lock();
            // Any later request or reset of the layer voids this answer.
            if (!image || !layer || layer->thumbnailGeneration != generation)
                return;
            layer->setThumbnail(*image);
            layer->setAppliedThumbnailKey(key);
        },
        priority);
    *ticketCell = ticket;
    if (ticket) {
        m_thumbnailsInFlight.insert(cardId, {ticket, priority, ref, displayMode});
        // Weighed against the area of the moment, which the next look at the priorities may not share.
        noteThumbnailPriorityRecheck(cardId);
    }
}

void CanvasView::withdrawThumbnailInFlight(const QString &cardId, CardLayer *layer)
{
    const auto found = m_thumbnailsInFlight.find(cardId);
    if (found == m_thumbnailsInFlight.end())
        return;
    m_thumbnails->withdraw(found->ticket);
    if (layer && !layer->hasPendingThumbnailRequest())
        layer->setPendingThumbnailRequest(PendingThumbnailRequest::of(found->ref, found->displayMode));
    m_thumbnailsInFlight.erase(found);
}

void CanvasView::noteThumbnailPriorityRecheck(const QString &cardId)
{
    if (m_thumbnailPriorityArea && m_thumbnailsInFlight.contains(cardId))
        m_thumbnailPriorityRecheck.insert(cardId);
}

void CanvasView::updateThumbnailPriorities(const QRectF &visibleArea)
{
    // The same visible area as last time: only the waiting cards placed, asked for or gone since can have changed.
    const bool sameArea = m_thumbnailPriorityArea == visibleArea;
    const QSet<QString> recheck = std::exchange(m_thumbnailPriorityRecheck, {});
    m_thumbnailPriorityArea = visibleArea;
    if (sameArea) {
        for (const QString &id : recheck) {
            if (const auto it = m_thumbnailsInFlight.find(id); it != m_thumbnailsInFlight.end())
                updateThumbnailPriority(it, visibleArea);
        }
        return;
    }
    for (auto it = m_thumbnailsInFlight.begin(); it != m_thumbnailsInFlight.end();)
        it = updateThumbnailPriority(it, visibleArea);
}

QHash<QString, CanvasView::ThumbnailInFlight>::iterator
CanvasView::updateThumbnailPriority(QHash<QString, ThumbnailInFlight>::iterator it, const QRectF &visibleArea)
{
    {
        const CardLayer *layer = cardLayer(it.key());
        if (!layer) {
            // The card is gone: nobody waits for its picture.
            m_thumbnails->withdraw(it->ticket);
            return m_thumbnailsInFlight.erase(it);
        }
        const int priority = layer->modelFrame().intersects(visibleArea) ? ThumbnailPriority::Visible
                                                                          : ThumbnailPriority::Near;
        if (priority != it->priority) {
            it->priority = priority;
            m_thumbnails->setPriority(it->ticket, priority);
        }
        return std::next(it);
    }
}

// Card layers built after their application -----------------------------------------------------------------------

std::optional<QRectF> CanvasView::deferredLayerBuildArea(const ApplyPass &pass,
                                                         const PreparedCardLayers &prepared) const
{
    qsizetype fresh = 0;
    for (const CardRecord &card : pass.snapshot.cards) {
        if (!m_cards.contains(card.id) && !prepared.contains(card.id) && ++fresh > layersBuiltAtOnce)
            return cullAreas().second;
    }
    return std::nullopt;
}

void CanvasView::schedulePendingCardLayers(QHash<QString, PendingCardLayer> pending, QPointF nearest,
                                           std::vector<std::pair<double, QString>> *ranked,
                                           const std::vector<QPointF> *centres)
{
    Q_ASSERT(!ranked == !centres && (!ranked || ranked->size() == centres->size()));
    // Whatever an earlier application left to build is replaced: its cards are in `pending` again if this
    // snapshot still holds them, with this snapshot's frames and facts.
    m_pendingLayers = std::move(pending);
    m_pendingLayerOrder.clear();
    if (m_pendingLayers.isEmpty()) {
        // Groups left waiting still have their slices to come.
        if (m_pendingGroupLayers.isEmpty())
            m_layerBuildTimer->stop();
        return;
    }
    // Nearest the viewport first: a pan finds its neighbours built.
    const auto distance = [nearest](QPointF centre) {
        const QPointF offset = centre - nearest;
        return QPointF::dotProduct(offset, offset);
    };
    if (ranked) {
        for (size_t i = 0; i < ranked->size(); ++i)
            (*ranked)[i].first = distance((*centres)[i]);
        m_pendingLayerOrder.reset(std::move(*ranked));
        m_layerBuildTimer->start();
        return;
    }
    std::vector<std::pair<double, QString>> order;
    order.reserve(size_t(m_pendingLayers.size()));
    for (auto it = m_pendingLayers.cbegin(); it != m_pendingLayers.cend(); ++it)
        order.emplace_back(distance(it->frame.center()), it.key());
    m_pendingLayerOrder.reset(std::move(order));
    m_layerBuildTimer->start();
}

void CanvasView::clearPendingCardLayers()
{
    m_layerBuildTimer->stop();
    m_pendingLayers.clear();
    m_pendingLayerOrder.clear();
}

CardLayer *CanvasView::buildPendingCardLayer(const QString &cardId)
{
    const auto found = m_pendingLayers.constFind(cardId);
    if (found == m_pendingLayers.cend())
        return nullptr;
    // The layer is set from the stored snapshot, as the application that left it to build would have set it.
    ++m_settingFromSnapshot;
    const auto settled = qScopeGuard([this] { --m_settingFromSnapshot; });
    const PendingCardLayer pending = *found;
    m_pendingLayers.erase(found);
    // The pending cards are always those of the stored snapshot: each application replaces them before culling.
    Q_ASSERT(m_currentSnapshot && pending.cardIndex < m_currentSnapshot->cards.size());
    if (!m_currentSnapshot || pending.cardIndex >= m_currentSnapshot->cards.size())
        return nullptr;
    // Through const: indexing the shared list otherwise copies it whole at the first layer built.
    const CardRecord &card = std::as_const(m_currentSnapshot->cards)[pending.cardIndex];
    const auto ref = m_currentSnapshot->refsById.constFind(card.fileRefId);
    Q_ASSERT(card.id == cardId && ref != m_currentSnapshot->refsById.cend());
    if (card.id != cardId || ref == m_currentSnapshot->refsById.cend())
        return nullptr;

    const AppearanceScope scope(effectiveAppearance().value_or(currentDrawingAppearance()));
    const std::shared_ptr<CardEntry> entry =
        makeCardEntry(std::make_shared<CardLayer>(card.id, titleOf(*ref), m_driver));
    m_cards.insert(card.id, entry);
    noteCardLayerBuiltOrGone(card.id);
    CardLayer &layer = *entry->layer;
    layer.setPosition(pending.frame.topLeft());
    applyCardFacts(layer, card, *ref, pending.facts);
    layer.setHidden(m_hiddenCardIds.contains(card.id));
    // A layer outside the attached area parks its request until culling attaches it.
    applyCardThumbnail({&card, &*ref, entry.get(), TransitionKind::Instant, true, pending.frame.topLeft()}, {});
    m_spatialIndex.moveCard(card.id, layer.modelFrame());
    return &layer;
}

void CanvasView::buildPendingCardLayerSlice()
{
    if (m_retired)
        return;
    const MediaClock &clock = m_driver->clock();
    const double start = clock.now();
    if (awaitsFirstFrame(start)) {
        m_layerBuildTimer->start();
        return;
    }
    bool built = false;
    // The groups waiting go first, nearest the viewport first, in slices of their own; then the cards.
    const bool groupSlice = !m_pendingGroupLayers.isEmpty();
    while (m_pendingGroupLayerNext < m_pendingGroupLayerOrder.size() && clock.now() - start < layerBuildSliceSeconds) {
        if (buildPendingGroupLayer(m_pendingGroupLayerOrder[m_pendingGroupLayerNext++]))
            built = true;
    }
    if (m_pendingGroupLayerNext >= m_pendingGroupLayerOrder.size() && !m_pendingGroupLayerOrder.isEmpty()) {
        Q_ASSERT(m_pendingGroupLayers.isEmpty());
        clearPendingGroupLayers();
    }
    while (!groupSlice && !m_pendingLayerOrder.atEnd()) {
        const QString id = m_pendingLayerOrder.next();
        // Hidden cards (members of collapsed groups and stacks) stay pending: the culling or a caller that needs
        // the layer builds it once the card shows, so a space of collapsed groups holds no layers nobody sees.
        if (m_hiddenCardIds.contains(id) || !buildPendingCardLayer(id))
            continue;
        built = true;
        if (clock.now() - start >= layerBuildSliceSeconds)
            break;
    }
    if (!m_pendingLayerOrder.atEnd() || !m_pendingGroupLayers.isEmpty()) {
        m_layerBuildTimer->start();
    } else {
        Q_ASSERT(std::all_of(m_pendingLayers.keyBegin(), m_pendingLayers.keyEnd(),
                             [this](const QString &id) { return m_hiddenCardIds.contains(id); }));
        // The order and the table were sized for every card of the space; what stays pending is hidden cards
        // only, so their room goes back (a clear would keep it for as long as the space is open).
        m_pendingLayerOrder.clear();
        m_pendingLayers.squeeze();
    }
    // The controller follows the index's generation. It takes up each slice's layers as the slice ends: left to its
    // next event, the layers of a whole large space would overflow the journal of changes and be looked up again
    // card by card in that one turn (a first drop or press after opening).
    if (built) {
        ++m_spatialIndex.generation;
        if (onCardLayersBuilt)
            onCardLayersBuilt();
    }
}

bool CanvasView::awaitsFirstFrame(double now)
{
    // The view's first frame draws every visible face new, the heaviest of all: a slice in the same turn would add
    // its time to it. Until that frame is drawn the slices wait, but a view that does not paint (not exposed) only
    // a few turns and a few frames' time, and then builds as usual.
    if (m_frameTimer.isValid() || !isVisible())
        return false;
    if (!m_firstFrameWaitStart)
        m_firstFrameWaitStart = now;
    return ++m_firstFrameWaitTurns <= firstFrameWaitTurns && now - *m_firstFrameWaitStart < firstFrameWaitSeconds;
}

CardLayer *CanvasView::ensureCardLayer(const QString &cardId)
{
    if (CardLayer *layer = cardLayer(cardId)) {
        // A layer handed out (for a hit, a selection, a drag) shows its file's present state: a layer still waiting
        // for its restyle after a mass change finishes the waiting ones now. Asked for only in the few turns the
        // waiting lasts.
        if (m_deferredRestyles.contains(cardId))
            restyleDeferredCards();
        return layer;
    }
    if (m_retired)
        return nullptr;
    CardLayer *layer = buildPendingCardLayer(cardId);
    if (layer)
        ++m_spatialIndex.generation;
    return layer;
}

void CanvasView::buildPendingCardLayers()
{
    if (m_retired)
        return;
    restyleDeferredCards();
    buildAllPendingGroupLayers();
    if (m_pendingLayers.isEmpty())
        return;
    const QStringList ids = m_pendingLayers.keys();
    for (const QString &id : ids)
        buildPendingCardLayer(id);
    clearPendingCardLayers();
    ++m_spatialIndex.generation;
}

// Restyling left to later turns ------------------------------------------------------------------------------------

void CanvasView::deferUnseenRestyles(const ApplyPass &pass, const ChangedRecords &changed, QList<CardPlan> &plans)
{
    if (plans.size() <= restyledAtOnce || changed.refOnlyCardIds.size() <= restyledAtOnce)
        return;
    // Only what nobody sees waits: a layer out of the scene whose frame, visibility and place stay as they are, so
    // that hits, culling and the spatial index hold for it while it waits.
    const auto unseen = [&](const CardPlan &plan) {
        const QString &id = plan.card->id;
        const CardLayer &layer = *plan.entry->layer;
        return changed.refOnlyCardIds.contains(id) && !plan.isNew && plan.kind == TransitionKind::Instant
            && !plan.displayModeChanged && !m_attachedCardIds.contains(id) && !m_animatingCardIds.contains(id)
            && !pass.memberTransitions.contains(id) && layer.position() == plan.origin && !layer.hasAnimations()
            && layer.isHidden() == pass.hiddenCardIds.contains(id) && layer.keepsFrameFor(*plan.ref);
    };
    m_deferredRestyles.reserve(m_deferredRestyles.size() + plans.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        if (unseen(plans[i])) {
            const QString &id = plans[i].card->id;
            const qsizetype waiting = m_deferredRestyles.size();
            m_deferredRestyles.insert(id);
            if (m_deferredRestyles.size() != waiting)
                m_deferredRestyleOrder.append(id);
            continue;
        }
        if (kept != i)
            plans[kept] = plans[i];
        ++kept;
    }
    plans.resize(kept);
    if (!m_deferredRestyles.isEmpty())
        m_restyleTimer->start();
}

QHash<QString, const GroupRecord *> CanvasView::storedGroupsById() const
{
    QHash<QString, const GroupRecord *> groups;
    if (!m_currentSnapshot)
        return groups;
    groups.reserve(m_currentSnapshot->groups.size());
    for (const GroupRecord &group : m_currentSnapshot->groups)
        groups.insert(group.id, &group);
    return groups;
}

bool CanvasView::restyleDeferredCard(const QString &cardId, const QHash<QString, const GroupRecord *> &groupsById)
{
    const auto entry = m_cards.constFind(cardId);
    if (entry == m_cards.cend() || !m_currentSnapshot || !m_shown)
        return false;
    const QList<CardRecord> &cards = m_currentSnapshot->cards;
    if (m_deferredRestyleIndex.isEmpty()) {
        m_deferredRestyleIndex.reserve(cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i)
            m_deferredRestyleIndex.insert(cards.at(i).id, i);
    }
    const auto at = m_deferredRestyleIndex.constFind(cardId);
    if (at == m_deferredRestyleIndex.cend())
        return false;
    const CardRecord &card = cards.at(*at);
    const auto ref = m_currentSnapshot->refsById.constFind(card.fileRefId);
    if (ref == m_currentSnapshot->refsById.cend())
        return false;
    // Set from the stored snapshot, as the application that left it would have set it.
    ++m_settingFromSnapshot;
    const auto settled = qScopeGuard([this] { --m_settingFromSnapshot; });
    CardEntry &shown = **entry;
    CardLayer &layer = *shown.layer;
    if (shown.titledPath != ref->currentPath) {
        const QString title = titleOf(*ref);
        if (layer.title() != title)
            layer.setTitle(title);
        shown.titledPath = ref->currentPath;
    }
    applyCardThumbnail({&card, &*ref, &shown, TransitionKind::Instant, false, layer.position()}, {});
    const GroupRecord *owner = card.groupId ? groupsById.value(*card.groupId) : nullptr;
    applyCardFacts(layer, card, *ref,
                   canvasCardFacts(card, *ref, owner, m_shown->statusCardIds, m_shown->cardsPerRef,
                                   m_currentSnapshot->spaceCountByRefId));
    layer.setHidden(m_hiddenCardIds.contains(cardId));
    // Its frame stayed (only such layers wait); should it not have, the index follows it.
    if (m_spatialIndex.frames.value(cardId) != layer.modelFrame()) {
        m_spatialIndex.moveCard(cardId, layer.modelFrame());
        ++m_spatialIndex.generation;
    }
    return true;
}

void CanvasView::restyleDeferredCardSlice()
{
    if (m_retired)
        return;
    const MediaClock &clock = m_driver->clock();
    const double start = clock.now();
    const AppearanceScope scope(effectiveAppearance().value_or(currentDrawingAppearance()));
    const QHash<QString, const GroupRecord *> groupsById = storedGroupsById();
    while (m_deferredRestyleNext < m_deferredRestyleOrder.size()) {
        const QString id = m_deferredRestyleOrder.at(m_deferredRestyleNext++);
        // Ids set since by another application, or gone, have left the set.
        if (!m_deferredRestyles.remove(id))
            continue;
        restyleDeferredCard(id, groupsById);
        if (clock.now() - start >= layerBuildSliceSeconds)
            break;
    }
    if (m_deferredRestyleNext < m_deferredRestyleOrder.size()) {
        m_restyleTimer->start();
        return;
    }
    Q_ASSERT(m_deferredRestyles.isEmpty());
    clearDeferredRestyles();
}

void CanvasView::restyleDeferredCards()
{
    if (m_deferredRestyles.isEmpty() || m_retired) {
        clearDeferredRestyles();
        return;
    }
    const AppearanceScope scope(effectiveAppearance().value_or(currentDrawingAppearance()));
    const QHash<QString, const GroupRecord *> groupsById = storedGroupsById();
    for (qsizetype i = m_deferredRestyleNext; i < m_deferredRestyleOrder.size(); ++i) {
        const QString &id = m_deferredRestyleOrder.at(i);
        if (m_deferredRestyles.remove(id))
            restyleDeferredCard(id, groupsById);
    }
    clearDeferredRestyles();
}

void CanvasView::clearDeferredRestyles()
{
    if (m_restyleTimer)
        m_restyleTimer->stop();
    m_deferredRestyles = {};
    m_deferredRestyleOrder = {};
    m_deferredRestyleNext = 0;
    m_deferredRestyleIndex = {};
}

// Programmatic viewport moves and the controller -------------------------------------------------------------------

void CanvasView::transitionViewport(const CanvasViewport &viewport, bool animated)
{
    const QRectF bounds = boundsRect();
    // What is on screen now, mid-flight included: the next flight starts there.
    const QTransform presented = m_root->transform();
    std::optional<QRectF> startRect;
    if (animated && presented.isInvertible())
        startRect = presented.inverted().mapRect(bounds);
    const quint64 generation = m_viewport.beginTransition(viewport, startRect);
    m_viewportTransitionStartRect = startRect;
    updateContentTransform();
    updateCardLayerAttachments();
    if (!animated) {
        m_viewportTransitionLog = {ViewportTransitionKind::Instant};
        return;
    }
    const bool reduced = reduceMotion();
    m_viewportTransitionLog = {reduced ? ViewportTransitionKind::ReducedMotion : ViewportTransitionKind::Animated};
    if (!m_viewportTransition)
        m_viewportTransition = std::make_unique<CanvasViewportTransition>(*m_root, *m_driver);
    m_viewportTransition->animate(
        presented, m_viewport.contentTransform(), reduced,
        [this, generation] { return m_viewport.transitionGeneration() == generation; },
        [view = QPointer<CanvasView>(this), generation] {
            if (!view)
                return;
            // Whether this flight landed or a pan or jump cut it short, culling stops keeping its start attached.
            view->m_viewport.finishTransition(generation);
            view->m_viewportTransitionStartRect = view->m_viewport.transitionStartRect();
            view->updateCardLayerAttachments();
        });
}

CanvasController *CanvasView::controller() const
{
    return static_cast<CanvasController *>(m_controller.data());
}

void CanvasView::setController(CanvasController *controller)
{
    m_controller = controller;
}

} // namespace zelvo
