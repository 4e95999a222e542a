#pragma once

namespace zelvo {

/// Why the relay service refused a run.
enum class BuiltinQuotaRecoveryReason { Exhausted, TopupRequired, Maintenance };

} // namespace zelvo
