#pragma once

#include "kit/coordinator/editing/canvas_editing.h"

namespace zelvo {

/// Writes canvas editing's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<CanvasEditing>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(CanvasEditing &editing, const Type &value) { editing.set##Name(value); }
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

using CanvasEditingTesting = FieldTableAccess<CanvasEditing>;

} // namespace zelvo
