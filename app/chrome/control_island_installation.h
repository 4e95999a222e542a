#pragma once

#include <memory>

namespace zelvo {

class ControlIslandModel;
class SessionWindow;

/// Puts a control island and a zoom island into the canvas area's slots for every space the window shows, with the
/// shadow they cast, and shows the slots. `model` is shared by every control island the window makes.
void installControlIslands(SessionWindow &window, std::shared_ptr<ControlIslandModel> model);

/// Fills the two slots for the space the window shows now (installControlIslands calls it on every change).
void fillControlIslandSlots(SessionWindow &window, const std::shared_ptr<ControlIslandModel> &model);

} // namespace zelvo
