#pragma once

#include "kit/coordinator/core/canvas_history.h"

namespace zelvo {

/// Writes the canvas history's fields directly, as its own operations do, for tests that set up a state.
class CanvasHistoryTesting
{
public:
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(CanvasHistory &history, const Type &value) { history.set##Name(value); }
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
