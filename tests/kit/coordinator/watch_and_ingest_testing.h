#pragma once

#include "kit/coordinator/watching/watch_and_ingest.h"

namespace zelvo {

/// Writes the watching controller's fields directly, as its own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<WatchAndIngest>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(WatchAndIngest &watching, const Type &value) { watching.set##Name(value); }
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
};

using WatchAndIngestTesting = FieldTableAccess<WatchAndIngest>;

} // namespace zelvo
