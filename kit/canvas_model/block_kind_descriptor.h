#pragma once

#include "kit/database/group_record.h"

#include <QString>

#include <functional>

namespace zelvo {

struct BlockConfig;

/// What the interface needs to offer one block kind: its names, its symbol and the configuration a new block of the
/// kind starts with.
struct BlockKindDescriptor
{
    GroupRecord::Kind kind = GroupRecord::Kind::Flow;
    QString displayName;
    QString shortName;
    /// The name of the symbol image drawn for the kind.
    QString symbolName;
    /// Builds a new block's configuration; stateless, callable from any thread.
    std::function<BlockConfig()> makeDefaultConfig;

    /// The factory takes no part in the comparison.
    friend bool operator==(const BlockKindDescriptor &a, const BlockKindDescriptor &b)
    {
        return a.kind == b.kind && a.displayName == b.displayName && a.shortName == b.shortName
            && a.symbolName == b.symbolName;
    }
};

} // namespace zelvo
