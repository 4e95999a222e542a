#pragma once

#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

/// Writes the view requests' fields directly, as their own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<ViewRequests>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(ViewRequests &requests, const Type &value) { requests.set##Name(value); }
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
};

using ViewRequestsTesting = FieldTableAccess<ViewRequests>;

} // namespace zelvo
