/*
 * Gives the abstract model's virtual destructor its one out-of-line definition.
 */
#include "app/chrome/control_island_model.h"

namespace zelvo {

ControlIslandModel::~ControlIslandModel() = default;

} // namespace zelvo
