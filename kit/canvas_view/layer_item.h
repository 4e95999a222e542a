#pragma once

#include "kit/canvas_view/card_face_cache.h"

#include <QGraphicsObject>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Layer;

/// Shows one layer in a scene: it takes the layer's presentation place, size, opacity, transform, z and
/// visibility on every change the layer reports, and paints through the given painter. With a cached face the
/// painting goes once into a pixmap held in a `CardFaceCache` (the layer's slot), and every later paint is one
/// `drawPixmap` until the layer's content, size or look changes. At rest a face is drawn at the zoom's own device
/// resolution (up to four device pixels per point) and copied pixel for pixel; while the viewport moves, a face already
/// drawn follows the zoom in steps of two and is shown scaled in between.
class LayerItem final : public QGraphicsObject
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &)>;

    /// `margin` is how far the painting may reach beyond the bounds (shadows, ports, handles).
    LayerItem(Layer *layer, Painter painter, qreal margin, bool cachesFace, QGraphicsItem *parent = nullptr);
    ~LayerItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    /// Pushes the layer's presentation into the item.
    void sync();
    /// The layer; nothing once unbound.
    Layer *layer() const { return m_layer; }
    /// Stops following the layer, which may get another item while this one waits to be freed; an unbound item
    /// draws nothing and its end leaves the layer alone. For items out of the scene only.
    void unbind();
    /// How many times the face was redrawn into its cache.
    int faceRenderCount() const { return m_faceRenders; }
    /// The cache faces go into; the process's shared one unless set. Faces the layer holds are dropped when the
    /// cache changes.
    void setFaceCache(std::shared_ptr<CardFaceCache> faces);
    /// The cache faces go into, keeping the faces the layer already holds (an item made for a layer drawn before).
    void keepFaceCache(std::shared_ptr<CardFaceCache> faces) { m_faces = std::move(faces); }
    /// The step of two a face follows mid-gesture for a paint that needs `needed` device pixels per point; 0 paints
    /// directly (zoomed in so far that few cards show and a face would be huge).
    static qreal faceRatio(qreal needed);
    /// What a paced frame draws in place of a face it has no time for (a quick outline of the layer); a later
    /// frame draws the face. Without one, every face is drawn when it is needed.
    void setStandInPainter(Painter painter) { m_standIn = std::move(painter); }
    /// How many times a stand-in was drawn in place of the face.
    int standInCount() const { return m_standIns; }
    /// Faces this small (device pixels per point) carry no legible text: they are made by scaling down a larger
    /// face of the same content rather than painted again, which costs a fraction and can happen mid-gesture.
    static constexpr qreal smallFaceRatio = 0.5;
    /// How many times the face was made by scaling down a larger one.
    int faceReductionCount() const { return m_faceReductions; }
    /// The layer's painting in two: its shadow, and all it paints over the shadow. While the layer paints its
    /// shadow apart (`Layer::paintsShadowApart`) and no animation changes more than its shadow, the item draws the
    /// shadow directly and the rest from a face of its own.
    void setShadowApartPainters(Painter shadow, Painter body);
    /// The layer's painting in two again: all it paints beneath its decorations, and the decorations
    /// (`Layer::hasDecorations`). While it shows decorations, the item keeps the face beneath them in the layer's
    /// face slot and draws the decorations over a copy of it, so that showing, changing or dropping them paints
    /// the face no more; the two together draw what the item's painter draws, pixel for pixel.
    void setDecorationApartPainters(Painter beneath, Painter decorations);
    /// How many times decorations were drawn over a copy of the face.
    int decorationRenderCount() const { return m_decorationRenders; }
    /// What the start of the layer's painting is drawn from, when layers alike draw it alike; nothing while it is
    /// the layer's own.
    using StartKey = std::function<std::optional<CardFaceCache::SharedStart>()>;
    /// The layer's painting as a start that layers of one look share and the rest: `start` tells what the start is
    /// drawn from, `startPainter` draws it, `rest` draws the rest of the item's painter and `beneathRest` the rest
    /// of the beneath painter (`setDecorationApartPainters`). A new face is then a copy of the start, drawn once in
    /// the cache for all of them, with the rest drawn over it: pixel for pixel what the whole painter draws, since
    /// the start is drawn alike into an empty face of the same size and place.
    void setSharedStartPainters(StartKey start, Painter startPainter, Painter rest, Painter beneathRest);
    /// How many new faces began as a copy of a shared start.
    int sharedStartUseCount() const { return m_sharedStartUses; }

private:
    Layer *m_layer;
    Painter m_painter;
    Painter m_standIn;
    qreal m_margin;
    bool m_cachesFace;
    QRectF m_bounds;
    Painter m_shadowPainter;
    Painter m_bodyPainter;
    Painter m_beneathPainter;
    Painter m_decorationPainter;
    StartKey m_startKey;
    Painter m_startPainter;
    Painter m_restPainter;
    Painter m_beneathRestPainter;
    /// A new face of the whole painter (or, with `beneath`, of the beneath painter) at `rect`, `size` and `ratio`:
    /// from the shared start where the layer has one.
    QPixmap wholeFace(bool beneath, const QRectF &rect, QSize size, qreal ratio);
    /// Draws the face `paint` makes over `rect` (the bounds with the margin when empty), kept in `slot`; a face
    /// there is current when it holds `decorations` (`CardFaceCache::Face::decorations`). With `overFace`, a new
    /// face is the decorations drawn over a copy of the face beneath them (see `decoratedFace`). With
    /// `directWhenPaced`, a missing face this frame has no time for is painted directly instead of a stand-in.
    void paintFace(QPainter &painter, const Painter &paint, CardFaceCache::Slot &slot, QRectF rect,
                   quint64 decorations, bool overFace = false, bool directWhenPaced = false);
    /// Device pixels per point the layer's face is drawn at while its own transform animates: those of the device
    /// transform without the layer's transform, when it only scales and moves; 0 when the transform rests or the
    /// device transform turns or shears even without it.
    qreal restingRatio(const QTransform &device) const;
    /// The decorations drawn over a copy of the face beneath them at `rect`, `size` and `ratio`: the layer's face
    /// when it is current at that resolution, drawn anew (and kept) otherwise.
    QPixmap decoratedFace(const QRectF &rect, QSize size, qreal ratio);
    /// Draws a face made under the painter's turned device transform and copies it pixel for pixel; false when the
    /// transform is not one to keep a face for.
    bool paintTurnedFace(QPainter &painter, const Painter &paint, CardFaceCache::Slot &slot, const QRectF &rect,
                         quint64 decorations);
    void queueUpdate();

    std::shared_ptr<CardFaceCache> m_faces;
    int m_faceRenders = 0;
    int m_standIns = 0;
    int m_faceReductions = 0;
    int m_decorationRenders = 0;
    int m_sharedStartUses = 0;
    bool m_updateQueued = false;
};

} // namespace zelvo
