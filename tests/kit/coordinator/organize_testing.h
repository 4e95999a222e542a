#pragma once

#include "kit/coordinator/organize/organize.h"

namespace zelvo {

/// Writes the organize part's fields directly, as its own run does, for tests that set up a state.
template<>
struct FieldTableAccess<Organize>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(Organize &part, const Type &value) { part.set##Name(value); }
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD
};

using OrganizeTesting = FieldTableAccess<Organize>;

} // namespace zelvo
