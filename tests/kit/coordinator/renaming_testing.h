#pragma once

#include "kit/coordinator/renaming/renaming.h"

namespace zelvo {

/// Writes the renaming part's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<Renaming>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(Renaming &part, const Type &value) { part.set##Name(value); }
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
};

using RenamingTesting = FieldTableAccess<Renaming>;

} // namespace zelvo
