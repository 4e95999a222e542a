#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_viewport_state.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QGraphicsItem;

namespace zelvo {

class AnimationDriver;
class CanvasViewDelegate;
class CardLayer;
class GroupLayer;
class LayerItem;
class ThumbnailCache;

/// Shows one space's snapshot as card and group items under a root content item that carries the viewport's
/// translate · scale. Only the cards near the viewport are in the scene; the rest keep their layers off-scene.
class CanvasView final : public QGraphicsView
{
public:
    enum class TransitionKind { Enter, Move, Exit, Instant };
    struct Transition
    {
        QString id;
        TransitionKind kind;
        friend bool operator==(const Transition &, const Transition &) = default;
    };
    using PreparedCardLayers = QHash<QString, std::shared_ptr<CardLayer>>;

    explicit CanvasView(std::shared_ptr<ThumbnailCache> thumbnails, AnimationDriver *driver = nullptr,
                        QWidget *parent = nullptr);
    ~CanvasView() override;

    QPointF viewPoint(QPointF canvasPoint) const;
    QPointF canvasPoint(QPointF viewPoint) const;
    double viewportScale() const { return m_viewport.scale(); }
    QPointF translation() const { return m_viewport.translation(); }
    const CanvasViewportState &viewportState() const { return m_viewport; }
    /// Sets the viewport at once. A non-finite scale keeps the current one; non-finite offsets become 0.
    void setViewport(double scale, QPointF translation);
    /// Zooms about a view point; the scale is clamped.
    void zoom(double scale, QPointF viewPoint);
    void pan(QPointF delta);
    /// The view's bounds in canvas coordinates.
    QRectF visibleCanvasRect() const;

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &prepared = {});
    void updateCardLayerAttachments();
    /// After this the view ignores snapshots; its card layers leave the scene and are freed in batches.
    void retire();
    /// Hands every card layer over, detached and cleaned of transient state, for parking; group layers stay.
    PreparedCardLayers takeLayersForParking();
    bool isRetired() const { return m_retired; }

    /// The controller; held weakly.
    std::weak_ptr<CanvasViewDelegate> delegate;
    bool defersThumbnailRequestsUntilMounted = false;
    std::optional<bool> reduceMotionOverride;

    ThumbnailCache &thumbnails() const { return *m_thumbnails; }
    const std::optional<CanvasSnapshot> &currentSnapshot() const { return m_currentSnapshot; }
    const QList<Transition> &transitionLog() const { return m_transitionLog; }
    const QStringList &thumbnailRequestLog() const { return m_thumbnailRequestLog; }
    const QSet<QString> &attachedCardIds() const { return m_attachedCardIds; }
    const QSet<QString> &animatingCardIds() const { return m_animatingCardIds; }
    const QSet<QString> &exitingCardIds() const { return m_exitingCardIds; }
    CardLayer *cardLayer(const QString &cardId) const;
    GroupLayer *groupLayer(const QString &groupId) const;
    QGraphicsItem *contentItem() const { return m_root; }
    /// Removes a faded-out layer for good.
    void finishExitAnimation(const QString &cardId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    struct CardEntry;
    struct GroupEntry;

    bool animating(bool animate) const;
    void applyGroups(const CanvasSnapshot &snapshot, const QHash<QString, QRectF> &frames,
                     const QHash<QString, double> &z, const QSet<QString> &hidden, bool animating);
    void requestThumbnail(const QString &cardId, const FileRefRecord &ref, CardRecord::DisplayMode displayMode);
    void attach(CardEntry &entry);
    void detach(CardEntry &entry);
    void startExit(const QString &cardId, bool animating);
    void updateContentTransform();
    void viewportChanged();
    QRectF boundsRect() const;

    std::shared_ptr<ThumbnailCache> m_thumbnails;
    AnimationDriver *m_driver;
    QGraphicsItem *m_root;
    CanvasViewportState m_viewport;
    bool m_retired = false;
    std::optional<CanvasSnapshot> m_currentSnapshot;
    QHash<QString, std::shared_ptr<CardEntry>> m_cards;
    QHash<QString, std::shared_ptr<GroupEntry>> m_groups;
    QHash<QString, std::shared_ptr<CardEntry>> m_exiting;
    QSet<QString> m_exitingCardIds;
    QSet<QString> m_attachedCardIds;
    QSet<QString> m_animatingCardIds;
    QSet<QString> m_hiddenCardIds;
    std::optional<QRectF> m_lastCullRect;
    bool m_lastCullAnimating = false;
    quint64 m_layoutGeneration = 0;
    quint64 m_lastCullGeneration = ~quint64(0);
    QList<Transition> m_transitionLog;
    QStringList m_thumbnailRequestLog;
};

} // namespace zelvo
