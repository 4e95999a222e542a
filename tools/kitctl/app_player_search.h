#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zelvo {
class AppModel;
class ManualClock;
} // namespace zelvo

class QWidget;

namespace zelvo::kitctl {

/// The search and idle steps of `kitctl app play`:
///   search                          the session's state, sections and hits, visible hits, focus, engine counters
///   searchOpen {"expand"?}          the menu's search command (unfolded with "expand": true), then the state
///   searchRefresh {"query"?, "polling"?}  the open space's search text (the query typed into it first when given)
///                                   again, as a poll when asked, after the debounce
///   searchMoveFocus {"step"}        moves the focus among the visible hits
///   goToFocusedSearchResult         Return in the list: the hit's space opens, the file is revealed
///   idle                            the chrome's idle monitor: quiescent, started, lease holders
/// None for any other operation. `settle` lets the application's events run; `window` is the main window.
std::optional<nlohmann::json> searchPlayStep(AppModel &model, ManualClock &clock, QWidget *window,
                                             const std::function<void()> &settle, const QString &op,
                                             const nlohmann::json &step);

} // namespace zelvo::kitctl
