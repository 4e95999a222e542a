#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// What a stow command asks for: stow every group of the canvas, or put the stowed ones back where they were.
enum class GroupStowDirection { StowAll, RestorePositions };

/// "stowAll", "restorePositions": the text the stow tool's parameter names a direction by.
QString groupStowDirectionRawValue(GroupStowDirection direction);
/// Exactly one of the two texts; none for any other.
std::optional<GroupStowDirection> groupStowDirectionFromRawValue(QStringView text);

} // namespace zelvo
