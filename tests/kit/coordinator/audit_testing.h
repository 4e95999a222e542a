#pragma once

#include "kit/coordinator/audit/audit.h"

namespace zelvo {

/// Writes the audit controller's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<Audit>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(Audit &audit, const Type &value) { audit.set##Name(value); }
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
};

using AuditTesting = FieldTableAccess<Audit>;

} // namespace zelvo
