#pragma once

#include "app/details/details_panel.h"

namespace zelvo {

/// Gives the inspector its rename pages, each shown over the space's renaming and following its changes: the name
/// field of one card, the template of several and the review of a proposal.
void installRenameInspectorViews(InspectorServices &services);

} // namespace zelvo
