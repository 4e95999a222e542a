#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace zelvo {

/// How the members of one plain group (its own cards, then its direct child groups) are ordered and laid out inside
/// it, the frame the group then takes, and how the frame follows a resize handle.
namespace GroupArrangement {

/// One member of a group.
struct Item
{
    /// The card id or the child group id.
    QString id;
    /// On the canvas; after a layout its new frame, relative to the group's content origin.
    QRectF frame;
    /// A card's file name (its id when the file is unknown), or the child group's name.
    QString name;
    /// A card's stored file type name; empty for a child group or an unknown file.
    QString type;
    /// Seconds since 1970 (kept as a float so that times closer than a millisecond still order): a card's file
    /// modification time, or the latest among a child group's own cards; nothing when unknown.
    std::optional<double> modified;
    bool isGroup = false;

    friend bool operator==(const Item &, const Item &) = default;
};

/// The eight handles of a group frame, with their stored raw values.
enum class ResizeHandle { TopLeft = 0, Top = 1, TopRight = 2, Right = 3, BottomRight = 4, Bottom = 5, BottomLeft = 6, Left = 7 };

/// Nothing for a value outside 0 ... 7.
std::optional<ResizeHandle> resizeHandleFromRawValue(int rawValue);
/// The eight handles in raw-value order.
const QList<ResizeHandle> &allResizeHandles();
/// The handle's anchor point on the rectangle (a corner or the middle of an edge).
QPointF point(ResizeHandle handle, const QRectF &rect);

/// A group may not be resized below one normal card without an aspect ratio.
inline constexpr double minimumWidth = 162;
inline constexpr double minimumHeight = 146;

/// The group's members: its own cards in card order (cards of trashed files left out), then its visible child
/// groups in group order.
QList<Item> members(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                    const QHash<QString, FileRefRecord> &refs);
/// Whether `a` goes before `b` under the rule.
bool areInIncreasingOrder(const Item &a, const Item &b, GroupRecord::ArrangementRule rule);
/// Stably sorted by `areInIncreasingOrder`.
QList<Item> ordered(QList<Item> items, GroupRecord::ArrangementRule rule);
/// The sorted items with frames placed by masonry in as many columns as `width` holds (at least one).
QList<Item> layout(QList<Item> items, GroupRecord::ArrangementRule rule, double width);
/// The items in their given order, placed in rows no wider than `width` (a row's first item always fits).
QList<Item> rowMajorLayout(QList<Item> items, double width);
/// The group's frame around its content: the content itself, or with a manual size the stored origin kept and the
/// manual size as a minimum.
QRectF frame(const QRectF &content, const GroupRecord &group);
/// The frame after dragging `handle` by `delta`, kept at least 162 × 146 and then grown to hold `content`.
QRectF resized(const QRectF &frame, ResizeHandle handle, QPointF delta, const std::optional<QRectF> &content);

} // namespace GroupArrangement

} // namespace zelvo
