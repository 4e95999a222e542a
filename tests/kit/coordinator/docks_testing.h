#pragma once

#include "kit/coordinator/docks/docks.h"

namespace zelvo {

/// Writes the docks part's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<Docks>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(Docks &part, const Type &value) { part.set##Name(value); }
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
};

using DocksTesting = FieldTableAccess<Docks>;

} // namespace zelvo
