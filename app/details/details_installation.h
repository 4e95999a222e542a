#pragma once

#include "app/details/details_panel.h"

namespace zelvo {

class SessionWindow;

/// Puts the inspector panel into the inspector island of the window's canvas area, afresh for every space the
/// window shows.
void installInspector(SessionWindow &window, InspectorServices services);

/// Fills the inspector island for the space the window shows now (installInspector calls it on every change).
void fillInspectorSlot(SessionWindow &window, const InspectorServices &services);

} // namespace zelvo
