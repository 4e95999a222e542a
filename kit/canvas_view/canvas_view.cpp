#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/design_tokens.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QGraphicsScene>
#include <QPointer>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

using nlohmann::json;

class ContentRoot final : public QGraphicsItem
{
public:
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

QRectF rectFrom(const json &value)
{
    return QRectF(value.at("x").get<double>(), value.at("y").get<double>(), value.at("w").get<double>(),
                  value.at("h").get<double>());
}

constexpr double moveDuration = 0.3;
constexpr double enterDuration = 0.25;
constexpr double exitDuration = 0.2;

} // namespace

// The item is declared after the layer so that it goes first: it reads the layer while it lives.
struct CanvasView::CardEntry
{
    std::shared_ptr<CardLayer> layer;
    std::unique_ptr<LayerItem> item;
    bool inScene = false;
};

struct CanvasView::GroupEntry
{
    std::unique_ptr<GroupLayer> layer;
    LayerItem *item = nullptr; // owned by the content root
};

CanvasView::CanvasView(std::shared_ptr<ThumbnailCache> thumbnails, AnimationDriver *driver, QWidget *parent)
    : QGraphicsView(parent),
      m_thumbnails(std::move(thumbnails)),
      m_driver(driver ? driver : AnimationDriver::shared()),
      m_root(new ContentRoot)
{
    Q_ASSERT(m_thumbnails);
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
    setBackgroundBrush(DesignTokens::Colors::canvasBackground().resolve(currentAppearance()));
    updateContentTransform();
}

CanvasView::~CanvasView()
{
    // Items of detached cards are ours; those in the scene leave it before their layers go.
    for (const auto &entry : std::as_const(m_cards))
        detach(*entry);
    for (const auto &entry : std::as_const(m_exiting))
        detach(*entry);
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

QRectF CanvasView::visibleCanvasRect() const
{
    return m_viewport.visibleCanvasRect(boundsRect());
}

void CanvasView::setViewport(double scale, QPointF translation)
{
    m_viewport.setViewport({translation.x(), translation.y(), scale});
    viewportChanged();
}

void CanvasView::zoom(double scale, QPointF viewPoint)
{
    if (m_viewport.zoom(scale, viewPoint))
        viewportChanged();
}

void CanvasView::pan(QPointF delta)
{
    m_viewport.pan(delta);
    viewportChanged();
}

void CanvasView::viewportChanged()
{
    updateContentTransform();
    updateCardLayerAttachments();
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
    const QPointF delta = CanvasViewportState::wheelPanDelta(event->pixelDelta(), event->angleDelta());
    if (event->modifiers() & Qt::ControlModifier)
        zoom(m_viewport.scale() * CanvasViewportState::wheelZoomFactor(delta.y()), event->position());
    else
        pan(delta);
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
    const Appearance appearance = currentAppearance();
    painter->fillRect(rect, DesignTokens::Colors::canvasBackground().resolve(appearance));
    const std::optional<QRectF> grid = m_viewport.dotGridFrame(boundsRect());
    if (!grid)
        return;
    // One dot per lattice point; the grid frame is snapped to the lattice so the dots stay put on the canvas.
    painter->save();
    painter->setTransform(m_viewport.contentTransform(), true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DesignTokens::Colors::canvasDot().resolve(appearance));
    const double step = CanvasViewportState::dotSpacing;
    if (grid->width() / step * grid->height() / step < 40000) {
        for (double y = grid->top(); y < grid->bottom(); y += step) {
            for (double x = grid->left(); x < grid->right(); x += step)
                painter->drawEllipse(QRectF(x, y, 2, 2));
        }
    }
    painter->restore();
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    updateContentTransform();
    updateCardLayerAttachments();
}

CardLayer *CanvasView::cardLayer(const QString &cardId) const
{
    const auto entry = m_cards.constFind(cardId);
    return entry == m_cards.constEnd() ? nullptr : (*entry)->layer.get();
}

GroupLayer *CanvasView::groupLayer(const QString &groupId) const
{
    const auto entry = m_groups.constFind(groupId);
    return entry == m_groups.constEnd() ? nullptr : (*entry)->layer.get();
}

bool CanvasView::animating(bool animate) const
{
    return animate && !reduceMotionOverride.value_or(false);
}

void CanvasView::attach(CardEntry &entry)
{
    if (entry.inScene)
        return;
    entry.item->setParentItem(m_root);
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

void CanvasView::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    delegate.reset();
    PreparedCardLayers layers;
    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
        detach(**it);
        layers.insert(it.key(), (*it)->layer);
    }
    m_cards.clear();
    m_attachedCardIds.clear();
    m_animatingCardIds.clear();
    m_lastCullRect.reset();
    releaseCardLayersInBatches(std::move(layers));
}

CanvasView::PreparedCardLayers CanvasView::takeLayersForParking()
{
    PreparedCardLayers layers;
    if (m_retired || m_cards.isEmpty())
        return layers;
    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
        CardLayer &layer = *(*it)->layer;
        layer.setInteraction(CardLayer::InteractionState::Normal, true);
        layer.setSearchDimmed(false);
        layer.setPortVisible(false);
        layer.removeAllAnimations();
        detach(**it);
        layers.insert(it.key(), (*it)->layer);
    }
    for (const auto &entry : std::as_const(m_exiting))
        detach(*entry);
    m_cards.clear();
    m_exiting.clear();
    m_exitingCardIds.clear();
    m_attachedCardIds.clear();
    m_animatingCardIds.clear();
    m_lastCullRect.reset();
    return layers;
}

void CanvasView::apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                       const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared)
{
    Q_ASSERT(thread() == QThread::currentThread());
    if (m_retired)
        return;
    const bool moving = animating(animate);
    m_transitionLog.clear();
    const json layout = layoutSnapshotJson(snapshot);
    const json &placedCards = layout.at("cards");
    const json &placedGroups = layout.at("groups");

    // Exits still fading end at once when this change does not animate.
    if (!moving) {
        const QStringList exiting = m_exiting.keys();
        for (const QString &id : exiting)
            finishExitAnimation(id);
    }

    QHash<QString, QRectF> groupFrames;
    QHash<QString, double> groupZ;
    QSet<QString> hiddenGroups;
    for (const auto &[key, placed] : placedGroups.items()) {
        const QString id = QString::fromStdString(key);
        groupFrames.insert(id, rectFrom(placed.at("frame")));
        groupZ.insert(id, placed.value("z", 0.0));
        if (placed.value("hidden", false))
            hiddenGroups.insert(id);
    }
    applyGroups(snapshot, groupFrames, groupZ, hiddenGroups, moving);

    QHash<QString, int> cardsPerRef;
    for (const CardRecord &card : snapshot.cards)
        ++cardsPerRef[card.fileRefId];

    struct Plan
    {
        const CardRecord *card;
        const FileRefRecord *ref;
        CardEntry *entry;
        TransitionKind kind;
        bool isNew;
        QPointF origin;
    };
    QList<Plan> plans;
    QSet<QString> seen;
    m_hiddenCardIds.clear();
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        const std::string key = card.id.toStdString();
        if (ref == snapshot.refsById.constEnd() || !placedCards.contains(key))
            continue;
        const json &placed = placedCards.at(key);
        if (m_exiting.contains(card.id)) {
            // Coming back while fading out: the fading layer goes and the card enters afresh.
            finishExitAnimation(card.id);
        }
        seen.insert(card.id);
        const QRectF frame = rectFrom(placed.at("frame"));
        if (placed.value("hidden", false))
            m_hiddenCardIds.insert(card.id);
        auto existing = m_cards.constFind(card.id);
        Plan plan{&card, &*ref, nullptr, TransitionKind::Instant, existing == m_cards.constEnd(), frame.topLeft()};
        if (!plan.isNew) {
            plan.entry = existing->get();
            if (moving && plan.entry->layer->position() != plan.origin)
                plan.kind = TransitionKind::Move;
        } else {
            auto entry = std::make_shared<CardEntry>();
            entry->layer = prepared.value(card.id);
            if (entry->layer) {
                entry->layer->refreshAppearance();
            } else {
                entry->layer = std::make_shared<CardLayer>(card.id, QFileInfo(ref->currentPath).fileName(),
                                                           m_driver);
            }
            CardLayer *raw = entry->layer.get();
            entry->item = std::make_unique<LayerItem>(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40,
                                                      false);
            m_cards.insert(card.id, entry);
            plan.entry = entry.get();
            plan.kind = moving ? TransitionKind::Enter : TransitionKind::Instant;
        }
        CardLayer &layer = *plan.entry->layer;
        const bool displayModeChanged = !plan.isNew && layer.displayMode() != card.displayMode;
        layer.apply(*ref, card.displayMode, pendingCardIds.contains(card.id), false, std::nullopt, false,
                    std::nullopt);
        layer.setZPosition(placed.value("z", 0.0));
        layer.setHidden(placed.value("hidden", false));
        layer.applySpaceCount(snapshot.spaceCountByRefId.value(ref->id, 1));
        layer.applyReferenceCount(cardsPerRef.value(ref->id));
        m_transitionLog.append({card.id, plan.kind});
        plans.append(plan);

        // Thumbnails: a new layer takes a cached image when it has one; otherwise only a change asks again.
        if (invalidatedRefIds.contains(ref->id)) {
            m_thumbnails->invalidate(ref->id);
            requestThumbnail(card.id, *ref, card.displayMode);
        } else if (plan.isNew) {
            const QSizeF size = CanvasLayout::thumbSize(ref->aspectRatio, card.displayMode);
            const QString key = ThumbnailCache::cacheKey(ref->id, size);
            std::optional<QImage> cached;
            if (ref->status != FileRefRecord::Status::Missing && layer.appliedThumbnailKey == key)
                cached = m_thumbnails->cached(ref->id, size);
            if (cached) {
                ++layer.thumbnailGeneration;
                layer.setThumbnail(*cached);
            } else {
                requestThumbnail(card.id, *ref, card.displayMode);
            }
        } else if (displayModeChanged) {
            if (ref->status == FileRefRecord::Status::Missing)
                layer.clearStaleThumbnail();
            requestThumbnail(card.id, *ref, card.displayMode);
        }
    }

    // Moves and entries run one after another from top to bottom, the whole wave within half a second.
    QList<Plan *> staggered;
    for (Plan &plan : plans) {
        if (plan.kind == TransitionKind::Enter || plan.kind == TransitionKind::Move)
            staggered.append(&plan);
    }
    std::sort(staggered.begin(), staggered.end(), [](const Plan *a, const Plan *b) {
        return std::tie(a->card->y, a->card->x, a->card->zOrder, a->card->id)
            < std::tie(b->card->y, b->card->x, b->card->zOrder, b->card->id);
    });
    const double step = staggered.size() >= 2 ? std::min(0.5 / double(staggered.size()), 0.07) : 0;
    QHash<const Plan *, int> staggerIndex;
    for (int index = 0; index < staggered.size(); ++index)
        staggerIndex.insert(staggered[index], index);

    const double now = m_driver->now();
    for (const Plan &plan : std::as_const(plans)) {
        CardLayer &layer = *plan.entry->layer;
        const double begin = now + staggerIndex.value(&plan) * step;
        switch (plan.kind) {
        case TransitionKind::Instant:
            if (layer.position() != plan.origin) {
                if (!moving)
                    layer.removeAllAnimations();
                layer.setPosition(plan.origin);
            }
            break;
        case TransitionKind::Move: {
            const QPointF from = layer.presentationPosition();
            layer.setPosition(plan.origin);
            layer.addAnimation(QStringLiteral("position"),
                               {LayerProperty::Position, from, plan.origin, begin, moveDuration,
                                TimingCurve::fromEasing(DesignTokens::Motion::moveCurve()), true, true});
            m_animatingCardIds.insert(plan.card->id);
            break;
        }
        case TransitionKind::Enter:
            layer.setPosition(plan.origin);
            layer.addAnimation(QStringLiteral("scaleIn"), {LayerProperty::Opacity, 0.0, 1.0, begin, enterDuration,
                                                           TimingCurve::easeOut(), true, true});
            m_animatingCardIds.insert(plan.card->id);
            break;
        case TransitionKind::Exit:
            break;
        }
    }

    // Cards that left the snapshot fade out (or go at once).
    const QStringList live = m_cards.keys();
    for (const QString &id : live) {
        if (!seen.contains(id)) {
            m_transitionLog.append({id, moving ? TransitionKind::Exit : TransitionKind::Instant});
            startExit(id, moving);
        }
    }

    m_currentSnapshot = snapshot;
    ++m_layoutGeneration;
    updateCardLayerAttachments();
}

void CanvasView::applyGroups(const CanvasSnapshot &snapshot, const QHash<QString, QRectF> &frames,
                             const QHash<QString, double> &z, const QSet<QString> &hidden, bool animating)
{
    QHash<QString, int> cardCounts;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId)
            ++cardCounts[*card.groupId];
    }
    QSet<QString> seen;
    for (const GroupRecord &group : snapshot.groups) {
        if (!frames.contains(group.id))
            continue;
        seen.insert(group.id);
        auto found = m_groups.find(group.id);
        const bool isNew = found == m_groups.end();
        if (isNew) {
            auto entry = std::make_shared<GroupEntry>();
            entry->layer = std::make_unique<GroupLayer>(group.id, m_driver);
            GroupLayer *raw = entry->layer.get();
            entry->item = new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, false, m_root);
            found = m_groups.insert(group.id, entry);
        }
        GroupLayer &layer = *(*found)->layer;
        const QRectF frame = frames.value(group.id);
        const QRectF old = layer.modelFrame();
        if (!animating && old != frame)
            layer.removeAllAnimations();
        if (animating && !isNew && old != frame) {
            const QPointF fromPosition = layer.presentationPosition();
            const QSizeF fromSize = layer.presentationBoundsSize();
            layer.setGroupFrame(frame);
            const TimingCurve curve = TimingCurve::fromEasing(DesignTokens::Motion::moveCurve());
            layer.addAnimation(QStringLiteral("bounds"),
                               {LayerProperty::Bounds, fromSize, frame.size(), m_driver->now(), moveDuration, curve});
            layer.addAnimation(QStringLiteral("position"), {LayerProperty::Position, fromPosition, frame.topLeft(),
                                                            m_driver->now(), moveDuration, curve});
        } else {
            layer.setGroupFrame(frame);
        }
        layer.setZPosition(z.value(group.id, 0));
        layer.apply(group, cardCounts.value(group.id), 0, std::nullopt, std::nullopt,
                    GroupLayer::ThumbnailRole::None);
        layer.setHidden(hidden.contains(group.id));
    }
    const QStringList live = m_groups.keys();
    for (const QString &id : live) {
        if (seen.contains(id))
            continue;
        const std::shared_ptr<GroupEntry> entry = m_groups.take(id);
        delete entry->item;
    }
}

void CanvasView::startExit(const QString &cardId, bool animating)
{
    std::shared_ptr<CardEntry> entry = m_cards.take(cardId);
    m_attachedCardIds.remove(cardId);
    m_animatingCardIds.remove(cardId);
    if (!animating || !entry->inScene) {
        detach(*entry);
        return;
    }
    CardLayer &layer = *entry->layer;
    layer.removeAllAnimations();
    layer.addAnimation(QStringLiteral("opacity"), {LayerProperty::Opacity, layer.presentationOpacity(), 0.0,
                                                   m_driver->now(), exitDuration, TimingCurve::easeIn(), false,
                                                   true});
    layer.setOpacity(0);
    m_exiting.insert(cardId, entry);
    m_exitingCardIds.insert(cardId);
}

void CanvasView::finishExitAnimation(const QString &cardId)
{
    const std::shared_ptr<CardEntry> entry = m_exiting.take(cardId);
    if (!entry)
        return;
    entry->layer->removeAllAnimations();
    detach(*entry);
    m_exitingCardIds.remove(cardId);
}

void CanvasView::updateCardLayerAttachments()
{
    if (m_retired || width() <= 0 || height() <= 0)
        return;
    // Faded-out layers leave; cards whose animations ended may be detached again.
    const QStringList exiting = m_exiting.keys();
    for (const QString &id : exiting) {
        if (!m_exiting.value(id)->layer->hasAnimations())
            finishExitAnimation(id);
    }
    for (auto it = m_animatingCardIds.begin(); it != m_animatingCardIds.end();) {
        const CardLayer *layer = cardLayer(*it);
        if (!layer || !layer->hasAnimations())
            it = m_animatingCardIds.erase(it);
        else
            ++it;
    }

    const QRectF padded = m_viewport.cullingRect(boundsRect());
    const bool animatingNow = !m_animatingCardIds.isEmpty();
    if (m_lastCullRect == padded && m_lastCullGeneration == m_layoutGeneration && m_lastCullAnimating == animatingNow)
        return;
    m_lastCullRect = padded;
    m_lastCullGeneration = m_layoutGeneration;
    m_lastCullAnimating = animatingNow;

    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
        CardEntry &entry = **it;
        const bool wanted = !m_hiddenCardIds.contains(it.key())
            && (m_animatingCardIds.contains(it.key()) || entry.layer->modelFrame().intersects(padded));
        if (wanted && !entry.inScene) {
            attach(entry);
            m_attachedCardIds.insert(it.key());
            if (entry.layer->pendingThumbnailRequest) {
                const auto [ref, mode] = *entry.layer->pendingThumbnailRequest;
                requestThumbnail(it.key(), ref, mode);
            }
        } else if (!wanted && entry.inScene) {
            detach(entry);
            m_attachedCardIds.remove(it.key());
        }
    }
}

void CanvasView::requestThumbnail(const QString &cardId, const FileRefRecord &ref, CardRecord::DisplayMode displayMode)
{
    CardLayer *layer = cardLayer(cardId);
    Q_ASSERT(layer);
    const bool sized = width() > 0 && height() > 0;
    if ((defersThumbnailRequestsUntilMounted || sized) && !m_attachedCardIds.contains(cardId)) {
        layer->pendingThumbnailRequest = std::make_pair(ref, displayMode);
        return;
    }
    layer->pendingThumbnailRequest.reset();
    const int generation = ++layer->thumbnailGeneration;
    if (ref.status == FileRefRecord::Status::Missing)
        return;
    m_thumbnailRequestLog.append(ref.id);
    const QSizeF size = CanvasLayout::thumbSize(ref.aspectRatio, displayMode);
    const QString key = ThumbnailCache::cacheKey(ref.id, size);
    const double scale = window() && window()->windowHandle() ? window()->devicePixelRatioF() : 2.0;
    const std::weak_ptr<CardLayer> weakLayer = m_cards.value(cardId)->layer;
    m_thumbnails->thumbnail(ref.id, ref.currentPath, size, scale,
                            [weakLayer, generation, key](std::optional<QImage> image) {
                                const std::shared_ptr<CardLayer> layer = weakLayer.lock();
                                // Any later request or reset of the layer voids this answer.
                                if (!image || !layer || layer->thumbnailGeneration != generation)
                                    return;
                                layer->setThumbnail(*image);
                                layer->appliedThumbnailKey = key;
                            });
}

} // namespace zelvo
