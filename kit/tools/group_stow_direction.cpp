/*
 * Maps the two stow directions to their texts and back. Each function spells the texts itself, so
 * a changed or added one has to be entered in both.
 */
#include "kit/tools/group_stow_direction.h"

namespace zelvo {

QString groupStowDirectionRawValue(GroupStowDirection direction)
{
    switch (direction) {
    case GroupStowDirection::StowAll:
        return QStringLiteral("stowAll");
    case GroupStowDirection::RestorePositions:
        return QStringLiteral("restorePositions");
    }
    // Both enumerators return above, so only a value outside the enum gets here.
    Q_UNREACHABLE();
    return QString();
}

std::optional<GroupStowDirection> groupStowDirectionFromRawValue(QStringView text)
{
    if (text == u"stowAll")
        return GroupStowDirection::StowAll;
    if (text == u"restorePositions")
        return GroupStowDirection::RestorePositions;
    return std::nullopt;
}

} // namespace zelvo
