#pragma once

namespace zelvo {

struct AuditViewServices;

/// Gives the audit dock its organize views: the progress strip below its header and the proposal review in its
/// content.
void installOrganizeViews(AuditViewServices &services);

} // namespace zelvo
