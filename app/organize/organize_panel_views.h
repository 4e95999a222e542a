#pragma once

#include "app/details/details_panel.h"

namespace zelvo {

/// Gives the inspector its organize pages: the overview while nothing is selected and the review of new files and
/// placement suggestions in its review scene.
void installOrganizeInspectorViews(InspectorServices &services);

} // namespace zelvo
