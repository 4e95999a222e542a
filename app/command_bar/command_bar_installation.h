#pragma once

#include "app/command_bar/command_bar_view.h"

#include <functional>
#include <memory>

namespace zelvo {

class CommandBarSpaceOperations;
class IdleQuiescenceMonitor;
class SessionCoordinator;
class SessionWindow;

/// How the window's command bars are made.
struct CommandBarInstallation
{
    /// The command controller of a space the window shows; none leaves that space without a bar.
    std::function<std::shared_ptr<CommandBarSpaceOperations>(const std::shared_ptr<SessionCoordinator> &)>
        spaceOperations;
    CommandBarViewServices view;
    /// The window's idle monitor: the bar fades with the chrome unless it is open or holds an unread result.
    IdleQuiescenceMonitor *idleMonitor = nullptr;
};

/// Puts a command bar into the command bar island of every space the window shows (a new bar, and so a new model,
/// for each space), and hides the window's top trailing panel while the bar is expanded. Lives as long as the
/// window.
void installCommandBar(SessionWindow &window, CommandBarInstallation installation);

/// The bar in the island of the space the window shows now; none without one.
CommandBarView *shownCommandBar(const SessionWindow &window);

} // namespace zelvo
