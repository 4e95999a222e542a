#pragma once

#include "kit/coordinator/core/snapshot_publisher.h"

namespace zelvo {

/// Writes the snapshot publisher's fields directly, for tests that set up a state (say a snapshot the view drew
/// that the store never had).
template<>
struct FieldTableAccess<SnapshotPublisher>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(SnapshotPublisher &publisher, const Type &value) { publisher.set##Name(value); }
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
};
using SnapshotPublisherTesting = FieldTableAccess<SnapshotPublisher>;

} // namespace zelvo
