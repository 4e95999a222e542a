// The coordinator's side of the inspector panel.

#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

void SessionCoordinator::closeInspector()
{
    setInspectorOpen(false);
}

} // namespace zelvo
