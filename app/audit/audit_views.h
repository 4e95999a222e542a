#pragma once

#include "app/audit/audit_dock_view.h"

namespace zelvo {

class SessionWindow;

/// Puts the audit views into the session window: the audit dock and the history dock into their right-dock slots,
/// afresh for every space the window shows. The inspector island is the inspector panel's (app/details).
void installAuditViews(SessionWindow &window, AuditViewServices services);

/// Fills the window's slots for the space it shows now (installAuditViews calls it whenever the space changes).
void fillAuditViewSlots(SessionWindow &window, const AuditViewServices &services);

} // namespace zelvo
