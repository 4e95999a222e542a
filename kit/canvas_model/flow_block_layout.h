#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

struct BlockConfig;

/// The geometry of a block: stage lanes side by side for a flow block (an unsorted lane first, then one lane per
/// stage); a configuration with calendar settings is handed to CalendarBlockLayout, which answers with the same
/// Result. Pure functions; nothing is drawn or stored.
namespace FlowBlockLayout {

/// Width of one lane; a 162-wide card fills it between two 12-point insets.
inline constexpr double laneWidth = 186;
/// Margin left of the first lane and right of the last, and inset of the items in their lane.
inline constexpr double laneInset = 12;
/// Distance from the top of the lanes to the first item (the lane header band).
inline constexpr double laneContentTop = 28;
/// Space between two items of a lane.
inline constexpr double itemSpacing = 12;
/// Content height of an empty lane; the fixed part of every lane's content height.
inline constexpr double laneBaseHeight = 40;
/// Lanes are never shorter than this.
inline constexpr double minimumLaneHeight = 220;
/// Space below the lanes.
inline constexpr double bottomPadding = 12;

/// One member of a block: a card or a nested group, drawn at `size` (which the layout never changes).
struct Item
{
    /// Card id or group id, unique within one call.
    QString id;
    bool isGroup = false;
    /// The stage id (flow) or the day (calendar) the member is filed under; nothing for the unsorted lane.
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    QSizeF size;

    friend bool operator==(const Item &, const Item &) = default;
};

/// The one geometry result of every block, flow or calendar.
struct Result
{
    /// The whole block in canvas coordinates.
    QRectF frame;
    /// Top-left corner of each placed item, by item id.
    QHash<QString, QPointF> positions;
    /// Frame of each placed item, by item id; its origin is the item's position.
    QHash<QString, QRectF> itemFrames;
    /// The frame of each lane, in lane order.
    QList<QRectF> laneFrames;
    /// The number of items filed in each lane, in lane order.
    QList<int> laneCounts;

    friend bool operator==(const Result &, const Result &) = default;
};

/// Lays out a block whose top-left corner is `origin`. Never fails.
Result layout(QPointF origin, const BlockConfig &config, const QList<Item> &items);

/// The first lane, in lane order, whose half-open frame holds the point (a point on the edge two lanes share
/// belongs to the next lane); nothing outside every lane.
std::optional<int> laneIndex(QPointF point, const Result &result);

/// Where a drop at `point` goes among `orderedItemIds`: the position, in the list shortened to the ids that have a
/// frame, of the first item whose vertical middle lies below the point; the shortened length when none does. Only
/// the point's y counts; `laneIndex` is accepted for the callers' convenience and does not change the answer.
int insertionIndex(QPointF point, int laneIndex, const Result &result, const QStringList &orderedItemIds);

} // namespace FlowBlockLayout

} // namespace zelvo
