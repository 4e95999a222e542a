#pragma once

#include "kit/canvas_model/group_arrangement.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;
struct GroupRecord;

/// A group shown as thumbnails: each member card an 80 × 80 tile and each child group a 162 × 146 stack on a 2 × 2
/// block of tiles, placed first-fit on a grid of 84-point cells in arranged order.
struct GroupThumbnailLayout
{
    struct Cell
    {
        int row = 0;
        int column = 0;

        friend bool operator==(const Cell &, const Cell &) = default;
    };

    static constexpr double pitch = 84;
    static constexpr double tileSize = 80;
    static constexpr double stackWidth = 162;
    static constexpr double stackHeight = 146;

    QString groupId;
    /// The frame the group takes in thumbnail style.
    QRectF groupFrame;
    QHash<QString, QRectF> cardFrames;
    QHash<QString, QRectF> stackFrames;
    /// The member ids in arranged order.
    QList<QString> order;
    /// The top-left grid cell of every member.
    QHash<QString, Cell> cells;
    int columns = 1;
    /// The canvas point of cell (0, 0).
    QPointF contentOrigin;

    /// As many 84-point columns as the group's content width holds: at least 2 with a child group, else at least 1.
    static int columnCount(double groupWidth, bool hasSubgroups);
    /// The layout of `group` with its members already in arranged order.
    static GroupThumbnailLayout make(const GroupRecord &group, const QList<GroupArrangement::Item> &ordered);
    /// The layout of every group of the snapshot whose id is among `hostIds`, members arranged by its rule.
    static QHash<QString, GroupThumbnailLayout> layouts(const CanvasSnapshot &snapshot, const QSet<QString> &hostIds);

    /// A member's tile, else its stack; nothing for an id that is no member.
    std::optional<QRectF> frame(const QString &memberId) const;
    /// Where in `order` (counted without `movingId`) a member dropped at `point` goes.
    int insertionIndex(QPointF point, const QString &movingId) const;

    friend bool operator==(const GroupThumbnailLayout &, const GroupThumbnailLayout &) = default;
};

} // namespace zelvo
