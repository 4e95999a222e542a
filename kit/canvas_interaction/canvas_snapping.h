#pragma once

#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <Qt>

#include <optional>

namespace zelvo {

/// One rectangle a dragged frame may align with, carried in the pointer session while cards are dragged.
struct CanvasSnapCandidate
{
    enum class Kind { Card = 0, Group = 1 };

    /// Names a candidate apart from its frames; used to leave the dragged cards out.
    struct Key
    {
        QString id;
        Kind kind = Kind::Card;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.id, int(key.kind));
        }
    };

    QString id;
    Kind kind = Kind::Card;
    /// The edges and centre that are snapped to, and the extent of the guides drawn to it.
    QRectF frame;
    /// Decides whether the candidate counts as visible.
    QRectF visibilityFrame;

    Key key() const { return {id, kind}; }

    friend bool operator==(const CanvasSnapCandidate &, const CanvasSnapCandidate &) = default;
};

/// One guide line in canvas coordinates.
struct CanvasSmartGuide
{
    /// A vertical guide is a line of constant x, a horizontal one a line of constant y.
    enum class Axis { Vertical, Horizontal };

    Axis axis = Axis::Vertical;
    /// x of a vertical guide, y of a horizontal one.
    double coordinate = 0;
    /// The ends along the line (y for a vertical guide, x for a horizontal one), start ≤ end.
    double start = 0;
    double end = 0;

    friend bool operator==(const CanvasSmartGuide &, const CanvasSmartGuide &) = default;
};

/// The correction to add to a dragged frame's origin (0 on an axis that did not snap) and the guides to draw: none,
/// one, or two with the vertical one first.
struct CanvasSnapResult
{
    QPointF offset;
    QList<CanvasSmartGuide> guides;

    friend bool operator==(const CanvasSnapResult &, const CanvasSnapResult &) = default;
};

/// Snapping dragged cards to the edges and centres of the cards and groups on screen. Plain values, no state.
///
/// How a card drag uses it:
/// 1. When the drag starts, gather the candidates once: a `CardSource` per visible or live-animating card and a
///    `GroupSource` per group layer, through `candidates(...)`, which leaves out hidden layers, groups not in the
///    snapshot, what lies outside the visible rectangle and the dragged cards themselves. Keep the list for the drag.
/// 2. On every drag step, with the union of the dragged cards' proposed frames: when `isSuspended(modifiers)` (Shift
///    held), snap nothing and hide the guides; otherwise `snap(frame, candidates, screenThreshold(dpr), zoom)`, add
///    the offset to every dragged card and draw the guides with a pen `guideLineWidth(dpr, zoom)` wide.
/// Group drags, selection drags and resizes do not snap.
namespace CanvasSnapping {

/// The snapping reach in device pixels.
inline constexpr double deviceThreshold = 8;

/// A card layer as it stands when the drag starts.
struct CardSource
{
    QString id;
    bool hidden = false;
    /// Animating now (a layer with a running animation).
    bool liveAnimating = false;
    /// Its animation is a lift into a group or a gravity pull: it counts at its final place.
    bool liftedOrPulled = false;
    QRectF modelFrame;
    /// Where it is on screen now; the model frame when it has not been shown yet.
    std::optional<QRectF> presentationFrame;
};

/// A group layer as it stands when the drag starts.
struct GroupSource
{
    QString id;
    bool hidden = false;
    /// The group is in the current snapshot.
    bool inSnapshot = true;
    /// Drawn as a thumbnail grid or as a stack: it snaps by its layer frame, else by its stored rectangle.
    bool drawnAsThumbnails = false;
    QRectF layerFrame;
    /// The record's x, y, w, h.
    QRectF storedFrame;
    /// The frame hit tests use; decides visibility.
    QRectF hitFrame;
};

/// Shift held during a drag suspends snapping and hides the guides.
bool isSuspended(Qt::KeyboardModifiers modifiers);

/// The reach in screen points: 8 device pixels, with a device pixel ratio of at most 1 counting as 1 and a view
/// without a window (`devicePixelRatio` empty) as 2.
double screenThreshold(std::optional<double> devicePixelRatio);

/// The guides' pen width in canvas units: one device pixel at every zoom.
double guideLineWidth(std::optional<double> devicePixelRatio, double zoom);

/// The candidates whose key is not excluded and whose visibility frame intersects `visible`, cards before groups,
/// then by id.
QList<CanvasSnapCandidate> visibleCandidates(const QList<CanvasSnapCandidate> &candidates, const QRectF &visible,
                                             const QSet<CanvasSnapCandidate::Key> &excluded);

/// The candidates of a drag: every shown card (a live-animating one at its on-screen frame unless it is lifted or
/// pulled) and every shown group of the snapshot, then filtered by `visibleCandidates` without the dragged cards.
QList<CanvasSnapCandidate> candidates(const QList<CardSource> &cards, const QList<GroupSource> &groups,
                                      const QRectF &visible, const QSet<QString> &draggedCardIds);

/// Aligns `movingFrame` on each axis with the nearest edge or centre of the candidates within `screenThreshold`
/// screen points at zoom `scale` (equality counts). On equal distance the earlier candidate wins, then the moving
/// frame's min before its centre before its max, then the candidate's min, centre, max. The two axes are independent.
/// A scale that is not positive or a negative threshold snaps nothing.
CanvasSnapResult snap(const QRectF &movingFrame, const QList<CanvasSnapCandidate> &candidates, double screenThreshold,
                      double scale);

} // namespace CanvasSnapping

} // namespace zelvo
