#pragma once

namespace zelvo {

/// Installs, once per process, what assistive technologies reach of the islands beyond their widgets' own: the
/// island menu button's "show menu" action, and the zoom percentage as a button whose press resets the zoom.
void installIslandAccessibility();

} // namespace zelvo
