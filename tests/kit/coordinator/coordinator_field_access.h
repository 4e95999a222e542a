#pragma once

// The tests' way to the coordinator's private field setters: each row of the table gets a static setter that writes
// the field exactly as the coordinator's own setter does (notification and reactions included).

#include "tests/kit/coordinator/coordinator_parts.h"
// The rows the view requests and the audit took over are written through their own access.
#include "tests/kit/coordinator/view_requests_testing.h"
#include "tests/kit/coordinator/audit_testing.h"
// So are the rows of the file transfers.
#include "tests/kit/coordinator/file_transfers_testing.h"
// And those of the docks and the renaming.
#include "tests/kit/coordinator/docks_testing.h"
#include "tests/kit/coordinator/renaming_testing.h"

namespace zelvo {

template<>
struct FieldTableAccess<SessionCoordinator>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(SessionCoordinator &coordinator, const Type &value) { coordinator.set##Name(value); }
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
};

using CoordinatorFields = FieldTableAccess<SessionCoordinator>;

} // namespace zelvo
