#pragma once

#include <QString>

#include <optional>

namespace zelvo {

class Preferences;

/// What a drag from the shelf to another application (a file manager) may do to the file.
enum class ShelfDragBehavior { Move, Copy };

/// "move" and "copy".
QString shelfDragBehaviorName(ShelfDragBehavior behavior);
/// Exact stored names only; nothing for any other text.
std::optional<ShelfDragBehavior> shelfDragBehaviorFromName(QStringView name);

/// The preference "general.shelfDragBehavior": only the exact text "copy" selects copying; no value, "move" or any
/// other text is a move.
ShelfDragBehavior resolvedShelfDragBehavior(const Preferences &defaults);

} // namespace zelvo
