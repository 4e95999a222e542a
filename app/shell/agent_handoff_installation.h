#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace zelvo {

class AppModel;

/// Shows the agent hand-off of the space open in `model` over `window`: the sheet while a draft is pending and the
/// "无法准备材料" alert for a failed one, following the open space as it changes. The sheet's "检查应用" runs
/// `openSettings` once the tool dock tab is stored. Owned by the window.
void installAgentHandoff(QWidget &window, std::weak_ptr<AppModel> model, std::function<void()> openSettings);

} // namespace zelvo
