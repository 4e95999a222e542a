#pragma once

#include <memory>

namespace zelvo {

class AppModel;
class IdleQuiescenceMonitor;
class SessionWindow;

/// Puts the search results island into the canvas area of every space the window shows, keeps it in step with the
/// application's search session (shown while the session is open and the open space searches for more than
/// blanks), and refreshes the search once a second in polling mode while it shows. Lives as long as the window.
void installSearchResults(SessionWindow &window, std::weak_ptr<AppModel> model);

/// The window's one idle monitor, started while the window shows, and the fading of its chrome: the control island
/// (not while the search session is open), the zoom island, the application dock, the identity island and the
/// rail. Returns the monitor (owned by the window).
IdleQuiescenceMonitor *installChromeQuiescence(SessionWindow &window, std::weak_ptr<AppModel> model);

} // namespace zelvo
