#pragma once

namespace zelvo {

struct CanvasSnapshot;

/// What every part of an open space reads of it through its owner: the published canvas snapshot. Each part's own
/// host adds what else that part reaches.
class SpaceHost
{
public:
    virtual ~SpaceHost() = default;

    /// The published canvas snapshot.
    virtual const CanvasSnapshot &publishedSnapshot() const = 0;
};

} // namespace zelvo
