#pragma once

#include <QString>

namespace zelvo {

/// The reason given wherever a change is refused because the space is archived (and so read-only).
class ReadOnlyGateCopy final
{
public:
    ReadOnlyGateCopy() = delete;

    static QString archivedSpaceReadOnly();
};

} // namespace zelvo
