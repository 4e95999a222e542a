#pragma once

#include "kit/canvas_model/group_thumbnail_layout.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace zelvo {

struct CanvasSnapshot;
struct GroupRecord;

/// The frame a group is drawn at, which is not always its stored one: a plain group with child groups wraps them and
/// its cards under a header band, a collapsed group shows a face of one card's size, and a group shown as thumbnails
/// (or drawn as a stack tile inside such a parent) takes its frame from the thumbnail layout. Plain logic.
struct RenderedGroupFrame
{
    static constexpr QSizeF collapsedFaceSize{162, 146};
    /// Left, right and bottom padding of a wrapping group.
    static constexpr double padding = 12;

    /// Above the children of a wrapping group: the emphasised body font's size plus the title's margins.
    static double headerBand();

    /// With the frames of the children already known by id (a child missing there is drawn at its own frame).
    static QRectF frame(const GroupRecord &group, const QList<const GroupRecord *> &children,
                        const QList<QRectF> &directCardFrames, const QHash<QString, QRectF> &childFrames);
    /// With the thumbnail layouts of this application: a host takes its grid's frame, a stacked child its stack.
    static QRectF frame(const GroupRecord &group, const QList<const GroupRecord *> &children,
                        const QList<QRectF> &directCardFrames,
                        const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts);
    /// The whole computation from a snapshot, for callers outside an application (reveal, stow, drag baselines).
    static QRectF frame(const GroupRecord &group, const CanvasSnapshot &snapshot);
};

} // namespace zelvo
