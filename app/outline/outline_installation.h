#pragma once

namespace zelvo {

class SessionWindow;

/// Hands the window's outline slot a new outline panel for the open space each time the slot is shown (so every
/// opening starts fully expanded), and drops it when the slot hides or another space is shown.
void installOutline(SessionWindow &window);

} // namespace zelvo
