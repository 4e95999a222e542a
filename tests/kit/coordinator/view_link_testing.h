#pragma once

#include "kit/coordinator/core/view_link.h"

namespace zelvo {

/// Writes the view link's fields directly, as its own operations do, for tests that set up a state (a view that is
/// drawn on without the rest of an attachment, for one).
template<>
struct FieldTableAccess<ViewLink>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(ViewLink &link, const Type &value) { link.set##Name(value); }
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
};

using ViewLinkTesting = FieldTableAccess<ViewLink>;

} // namespace zelvo
