#pragma once

#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"

namespace zelvo {

// The feedback and the timeline texts word a partition the same way: the dimension and the verb each have a key of
// their own in the table. `Key` is that table's key enumeration.

template<typename Key>
Key partitionDimensionKey(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type:
        return Key::DimensionType;
    case PartitionDimension::Ext:
        return Key::DimensionExtension;
    case PartitionDimension::Mtime:
        return Key::DimensionModificationTime;
    }
    return Key::DimensionType;
}

template<typename Key>
Key partitionVerbKey(PartitionVerb verb)
{
    switch (verb) {
    case PartitionVerb::WholeSpace:
        return Key::VerbOrganize;
    case PartitionVerb::Selection:
        return Key::VerbBucket;
    case PartitionVerb::Group:
        return Key::VerbSubdivide;
    }
    return Key::VerbOrganize;
}

} // namespace zelvo
