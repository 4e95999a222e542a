#pragma once

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/card_record.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>

namespace zelvo {

/// Cards dragged off the canvas as files: which cards travel, the one picture that shows them, the order a group's
/// picture is drawn in, and how the cards look again when the drag ends.
///
/// A drag out builds `payloads` for the dragged cards (the selection with ids ascending, or the pressed card),
/// starts no drag when there are none, writes `mimeItems` into one `QMimeData` (`CanvasDragMime::write`), draws the
/// cards into one pixmap laid out by `ghosts` with its hot spot at the pointer, and runs `QDrag::exec` with
/// `CanvasDragMime::outsideActions()` behind the drag-starting seam. When `exec` returns, `sessionEndLooks` gives
/// each dragged card its look and the drag's id sets are emptied.
namespace CanvasDragOut {

/// A card that can travel: its id and its file.
struct Payload
{
    QString id;
    QUrl url;
    friend bool operator==(const Payload &, const Payload &) = default;
};

/// The dragged cards in the given order that have a card layer (`hasLayer`) and a file that is where the space
/// knows it (ok or relocated); missing, excluded and trashed files are never dragged out.
QList<Payload> payloads(const QStringList &cardIds, const CanvasSnapshot &snapshot,
                        const std::function<bool(const QString &)> &hasLayer);

/// Each payload's file URL and card id.
QList<CanvasDragMime::Item> mimeItems(const QList<Payload> &payloads);

/// At most this many cards are drawn into the drag picture.
inline constexpr qsizetype maxDrawnGhosts = 5;

/// The drag picture: every card stacked on one centre.
struct GhostPicture
{
    /// The picture's size: the largest card width and height.
    QSizeF size;
    /// The picture's centre; it sits under the pointer.
    QPointF hotSpot;
    /// The cards drawn, as indexes into the payloads, in drawing order: the first five payloads, the first drawn
    /// last so that it lies on top.
    QList<qsizetype> drawn;
    /// Where each drawn card goes in the picture, aligned with `drawn`.
    QList<QRectF> frames;
    friend bool operator==(const GhostPicture &, const GhostPicture &) = default;
};

/// A card of `size` centred on `center`.
QRectF ghostFrame(QSizeF size, QPointF center);
/// The picture of cards of these sizes, in payload order.
GhostPicture ghosts(const QList<QSizeF> &cardSizes);

/// The layers of a group's drag picture in drawing order: stably by z ascending, then by their place among the
/// content's children (`sublayerOrder`, the first place of a layer listed twice); a layer that is not a child
/// comes after all children of its z. Layers are compared by identity.
template <typename Layer, typename ZOf>
QList<Layer *> drawOrder(QList<Layer *> layers, const QList<Layer *> &sublayerOrder, ZOf zOf)
{
    QHash<const Layer *, qsizetype> index;
    for (qsizetype i = 0; i < sublayerOrder.size(); ++i) {
        if (!index.contains(sublayerOrder[i]))
            index.insert(sublayerOrder[i], i);
    }
    const qsizetype absent = sublayerOrder.size();
    std::stable_sort(layers.begin(), layers.end(), [&](Layer *a, Layer *b) {
        const double za = zOf(a);
        const double zb = zOf(b);
        if (za != zb)
            return za < zb;
        return index.value(a, absent) < index.value(b, absent);
    });
    return layers;
}

/// A dragged card's look after the drag.
struct CardLook
{
    QString id;
    bool selected = false;
    friend bool operator==(const CardLook &, const CardLook &) = default;
};

/// Whatever the drag's end: every card of the drag (`activeCardIds` ∪ `promotedCardIds`) that still has a layer
/// looks selected when it is still selected, normal otherwise. Sorted by id.
QList<CardLook> sessionEndLooks(const QSet<QString> &activeCardIds, const QSet<QString> &promotedCardIds,
                                const QSet<QString> &selection, const std::function<bool(const QString &)> &hasLayer);

/// The block lane under a point while dragging.
struct LaneHit
{
    QString groupId;
    /// None between lanes.
    std::optional<int> lane;
    friend bool operator==(const LaneHit &, const LaneHit &) = default;
};

/// For a target that is an open block of the snapshot: the first of its `laneFrames` (its flow layout's lanes) that
/// holds the point. None for no target, a group missing from the snapshot, a plain group, a collapsed block or a
/// block without a layout (`laneFrames` empty).
std::optional<LaneHit> laneAt(const std::optional<QString> &target, const QList<GroupRecord> &groups,
                              const std::optional<QList<QRectF>> &laneFrames, QPointF point);

} // namespace CanvasDragOut

} // namespace zelvo
