#pragma once

// Values that the canvas reports to the coordinator's editing operations.

#include <QRectF>
#include <QString>

#include <optional>

namespace zelvo {

/// Where the canvas proposes to put a card (its top-left corner) and at which z value.
struct CardMove
{
    QString cardId;
    double x = 0;
    double y = 0;
    qint64 zOrder = 0;
    friend bool operator==(const CardMove &, const CardMove &) = default;
};

/// The group a card should belong to; none makes it loose.
struct CardGroupChange
{
    QString cardId;
    std::optional<QString> targetGroupId;
    friend bool operator==(const CardGroupChange &, const CardGroupChange &) = default;
};

/// The frame a group was dropped at.
struct GroupMove
{
    QString groupId;
    QRectF frame;
    friend bool operator==(const GroupMove &, const GroupMove &) = default;
};

/// What a stow command asks for.
enum class GroupStowDirection { StowAll, RestorePositions };

} // namespace zelvo
