#pragma once

#include "kit/coordinator/editing/group_editing.h"

namespace zelvo {

/// Writes group editing's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<GroupEditing>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(GroupEditing &editing, const Type &value) { editing.set##Name(value); }
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

using GroupEditingTesting = FieldTableAccess<GroupEditing>;

} // namespace zelvo
