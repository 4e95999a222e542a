#pragma once

#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <Qt>

#include <functional>
#include <optional>

namespace zelvo {

/// Resizing a plain group by the eight handles its layer draws while it is selected.
///
/// How the canvas uses it:
/// - hover and press: `hit(scene, canvasPoint)` finds the handle under the pointer (only when the group is the single
///   selection and may be resized), `cursor(handle)` its cursor;
/// - at the press: `contentFrame(...)` of the members' drawn frames is what the group must keep enclosing (none for
///   an auto-arranged group);
/// - each drag step: `proposedFrame(...)`, then `preview(...)` for what the group's and its members' layers show;
/// - release: `reportedFrame(...)` is the frame to report, none when nothing changed.
/// Nothing is stored while dragging.
namespace GroupResize {

/// Handles answer within this many screen points of their point.
inline constexpr double handleTolerance = 8;

/// The group header's height, the same band the group layer draws and the layouts leave (the header font is set by
/// pixel size, so its point size is not the measure).
double headerHeight();

/// What the canvas answers about the group under a handle.
struct Scene
{
    QSet<QString> selectedGroupIds;
    QSet<QString> selectedCardIds;
    /// The delegate's answer for a group; empty without a delegate (resizing allowed).
    std::function<bool(const QString &)> canEditGroupLayout;
    /// The snapshot's groups; null without a current snapshot.
    const QList<GroupRecord> *groups = nullptr;
    /// The group is drawn as a thumbnail grid or as a stack.
    std::function<bool(const QString &)> drawnAsThumbnails;
    /// The group's layer frame when the layer exists, is shown and is not fully transparent.
    std::function<std::optional<QRectF>(const QString &)> shownFrame;
    double scale = 1;
};

struct Hit
{
    QString groupId;
    GroupArrangement::ResizeHandle handle = GroupArrangement::ResizeHandle::BottomRight;
    /// The layer frame at the press: the resize's baseline.
    QRectF frame;
    friend bool operator==(const Hit &, const Hit &) = default;
};

/// The handle of `frame` within 8 screen points of `point` (in both axes), tried in handle order so that the earlier
/// of two close handles wins; none when the zoom is not positive.
std::optional<GroupArrangement::ResizeHandle> handleNear(const QRectF &frame, QPointF point, double scale);

/// The handle under a canvas point: only when exactly one group and no card is selected, the delegate allows it,
/// the group is a plain group of the snapshot, not collapsed, not drawn as thumbnails, and its layer is shown.
std::optional<Hit> hit(const Scene &scene, QPointF point);

/// The frame-resize cursor of a handle.
Qt::CursorShape cursor(GroupArrangement::ResizeHandle handle);

/// What the group must keep enclosing: the union of its child groups' and direct cards' drawn frames with 12 points
/// left, right and below and the header above; none for an auto-arranged group or one without members.
std::optional<QRectF> contentFrame(const QList<QRectF> &memberFrames, bool autoArrange);

/// The frame while dragging `handle` from `down` to `current` (canvas points): at least 162 × 146, then grown to
/// hold `content`.
QRectF proposedFrame(const QRectF &baseline, GroupArrangement::ResizeHandle handle, QPointF down, QPointF current,
                     const std::optional<QRectF> &content);

/// What the layers show for a proposed frame.
struct Preview
{
    QRectF groupFrame;
    /// Child groups' layer frames.
    QHash<QString, QRectF> childFrames;
    /// Card layers' positions (origins).
    QHash<QString, QPointF> cardPositions;
    friend bool operator==(const Preview &, const Preview &) = default;
};

/// A group that is not auto-arranged (or is missing: `group` null) shows the proposed frame. An auto-arranged one
/// re-flows its `members` (`GroupArrangement::members`, with their current frames) into the proposed width: cards go
/// to their new cells, child groups move with their cards (a child drawn as a thumbnail grid with its cells), and
/// the group keeps the proposed left and top and width while its height follows the members.
Preview preview(const QRectF &proposed, const GroupRecord *group, const QList<GroupArrangement::Item> &members,
                const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts, const QList<CardRecord> &cards);

/// The frame to report at the release; none when it equals the baseline.
std::optional<QRectF> reportedFrame(const QRectF &baseline, const QRectF &final);

} // namespace GroupResize

} // namespace zelvo
