#pragma once

#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/layer_animation.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class AnimationDriver;
class LayerTransactionState;

class Layer;

/// Told whenever a layer's position, bounds, depth or hiddenness is set to a new value.
class LayerPlacementWatcher
{
public:
    virtual void layerPlacementChanged(Layer &layer) = 0;

protected:
    ~LayerPlacementWatcher() = default;
};

/// The model and presentation values of one drawn element. The model value is the final state, set at once; the
/// presentation value is what shows while animations run, computed from the model and the running animations at
/// the driver's time. Hit tests that follow a lifted or pulled element read the presentation frame; culling and
/// indexes read the model frame. Anchor (0, 0): the position is the top-left corner.
///
/// Plain logic: the item that shows a layer (`LayerItem`) binds itself through the presentation observer.
class Layer
{
public:
    /// On `driver`, or on the shared one.
    explicit Layer(AnimationDriver *driver = nullptr);
    virtual ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    AnimationDriver &driver() const { return *m_driver; }

    // Model values. Writes of opacity, transform, background, border and shadow inside a `LayerTransaction` with a
    // duration animate implicitly from the value on screen.
    QPointF position() const { return m_position; }
    void setPosition(QPointF position);
    QSizeF boundsSize() const { return m_bounds; }
    void setBoundsSize(QSizeF size);
    /// Position and bounds at once.
    void setFrame(const QRectF &frame);
    QRectF modelFrame() const { return QRectF(m_position, m_bounds); }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_bounds); }
    qreal zPosition() const { return m_z; }
    void setZPosition(qreal z);
    /// Added to the z position where the layer is drawn, never where it is hit: a card being dragged is drawn over
    /// everything it passes while hit tests and the stacking it returns to keep its own depth. 0 when not lifted.
    qreal drawingZLift() const { return m_drawingZLift; }
    void setDrawingZLift(qreal lift);
    qreal drawingZPosition() const { return m_z + m_drawingZLift; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    /// How many times a card layer was shown or hidden so far, in any view: a reader that saw the same count twice
    /// knows that no card layer showed or hid between.
    static quint64 cardLayerVisibilityChanges();
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);
    QTransform transform() const { return m_transform ? *m_transform : QTransform(); }
    void setTransform(const QTransform &transform);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    qreal shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(qreal opacity);

    // Animations, keyed by name. Adding under a key in use replaces (and ends) the older animation.
    void addAnimation(const QString &key, LayerAnimation animation);
    void removeAnimation(const QString &key);
    void removeAllAnimations();
    /// In the order they were added.
    QStringList animationKeys() const;
    const LayerAnimation *animation(const QString &key) const;
    bool hasAnimations() const { return !m_animations.empty(); }
    /// Counts the times a layer of this process was left without animations: while it stands still, a layer that
    /// had animations when last looked at still has them.
    static quint64 animationsEmptiedCount() { return s_animationsEmptied; }
    bool hasAnimation(const QString &key) const { return animation(key) != nullptr; }

    // Presentation values at the driver's current time.
    QRectF presentationFrame() const;
    QPointF presentationPosition() const;
    QSizeF presentationBoundsSize() const;
    qreal presentationOpacity() const;
    QTransform presentationTransform() const;
    QColor presentationBackgroundColor() const;
    QColor presentationBorderColor() const;
    qreal presentationBorderWidth() const;
    qreal presentationShadowOpacity() const;
    /// The value an animation of `LayerProperty::Custom` under `key` shows now; nothing without one.
    std::optional<double> presentationScalar(const QString &key) const;
    /// Any property at `time`.
    LayerValue presentationValue(LayerProperty property, double time) const;

    /// Called with the layer whenever its presentation or model changes (the item repaints then).
    void setPresentationObserver(std::function<void()> observer);
    /// Held weakly: whoever sets it clears it before it goes or hands the layer on.
    void setPlacementWatcher(LayerPlacementWatcher *watcher) { m_placementWatcher = watcher; }
    LayerPlacementWatcher *placementWatcher() const { return m_placementWatcher; }
    /// Grows whenever what the layer paints changes (not its place, opacity or transform), so a cached face knows
    /// when to redraw.
    quint64 contentGeneration() const { return m_contentGeneration; }
    /// Whether a running animation changes what the layer paints (anything but place, opacity and transform): a
    /// cached face would be stale on the next tick, so the layer is painted directly meanwhile.
    bool animatesContent() const;
    /// Where the layer's cached face lives; every content change drops it. While the layer shows decorations
    /// (`hasDecorations`) and its item draws them apart, the face there is the one without them.
    CardFaceCache::Slot &faceSlot() const { return painted().face; }
    /// Grows whenever what the layer draws over its face changes (a selection ring, an outline), while its face
    /// stays as it is.
    quint64 decorationGeneration() const { return m_decorationGeneration; }
    /// Whether the layer now draws decorations over its face.
    virtual bool hasDecorations() const { return false; }
    /// The decorations a face of all the layer paints holds now: `CardFaceCache::noDecorations` without any.
    quint64 shownDecorations() const
    {
        return hasDecorations() ? m_decorationGeneration : CardFaceCache::noDecorations;
    }
    /// Where the face with the decorations drawn over it lives, for a layer that can have them; every change of
    /// content or decorations drops it.
    virtual CardFaceCache::Slot *decoratedFaceSlot() const { return nullptr; }
    /// Drops every face the layer holds, in whichever cache.
    void releaseFaces() const;
    /// Drops the faces a change of content makes stale: the face and the decorated face (not the body's).
    void releaseContentFaces() const;
    /// The rectangle a cached face must cover, in the layer's coordinates; empty leaves it to the item (its bounds
    /// with its margin).
    virtual QRectF faceRect() const { return QRectF(); }

    /// Whether the layer now paints its shadow apart from the rest: its item then keeps the rest as a face of its own
    /// (in `bodyFaceSlot`, over `bodyFaceRect`) and draws the shadow directly, so a lifted layer whose shadow
    /// animates is not painted whole again on every frame of a drag.
    virtual bool paintsShadowApart() const { return false; }
    /// The rectangle the face without the shadow must cover, in the layer's coordinates.
    virtual QRectF bodyFaceRect() const { return QRectF(); }
    /// Where the face without the shadow lives; every content change drops it.
    CardFaceCache::Slot &bodyFaceSlot() const { return painted().bodyFace; }
    /// Whether no running animation changes what the layer paints but its shadow.
    bool animatesShadowAtMost() const;
    /// Whether a running animation changes the layer's transform.
    bool animatesTransform() const;

protected:
    /// Changes of the subclass's paint state call this.
    void markContentChanged();
    /// Changes of what the subclass draws over its face alone (`hasDecorations`) call this: the face stays.
    void markDecorationsChanged();
    /// Place, opacity and transform changes.
    void notifyPresentationChanged();

private:
    friend class AnimationDriver;

    struct Running
    {
        QString key;
        LayerAnimation animation;
        std::vector<std::shared_ptr<LayerTransactionState>> transactions;
    };

    static bool affectsContent(LayerProperty property);
    LayerValue modelValue(LayerProperty property) const;
    void writeModel(LayerProperty property, const LayerValue &value, const char *implicitKey, bool implicit);
    static void endRunning(Running &running);
    /// Counts the layer's animations gone when none is left.
    void noteIfAnimationsEmptied() const;
    static inline quint64 s_animationsEmptied = 0;
    void retireFinishedAnimations(double time);
    bool isFinished(const LayerAnimation &animation, double time) const;

    AnimationDriver *m_driver;
    bool m_driverActive = false;
    bool m_hidden = false;

protected:
    /// Set by card layers: their showing and hiding is counted.
    bool m_countsVisibilityChanges = false;

private:

    QPointF m_position;
    QSizeF m_bounds;
    qreal m_z = 0;
    qreal m_drawingZLift = 0;
    qreal m_opacity = 1;
    /// Nothing for the identity, which nearly every layer keeps.
    std::unique_ptr<const QTransform> m_transform;
    QColor m_background = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_shadowOpacity = 0;

    quint64 m_contentGeneration = 0;
    quint64 m_decorationGeneration = 0;
    /// What only a layer that is drawn holds: its cached faces and its item's observer. Most layers of a large
    /// space are never drawn (they lie out of view), so these are made with the first of them and a layer without
    /// any holds a null pointer in their place.
    struct Painted
    {
        CardFaceCache::Slot face;
        CardFaceCache::Slot bodyFace;
        std::function<void()> observer;
    };
    /// The drawn layer's parts, made on first use.
    Painted &painted() const;
    mutable std::unique_ptr<Painted> m_painted;
    std::vector<Running> m_animations;
    LayerPlacementWatcher *m_placementWatcher = nullptr;
};

} // namespace zelvo
