#pragma once

#include <QString>

namespace zelvo {

class Database;
struct CanvasPlacementState;

/// The shelf's side of canvas undo: puts the cards and shelf items that a transfer touched back as a placement state
/// says, inside the caller's write transaction. The shelf store implements it; the session store's grouping restore
/// calls it for the placement states of the step it rewinds.
class ShelfPlacementWriter
{
public:
    virtual ~ShelfPlacementWriter() = default;

    /// Makes the state's affected cards and shelf items equal to the state. Throws the shelf's own errors.
    virtual void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                           Database &db) const = 0;

    /// The writer used while no shelf is wired in: it accepts only states that change nothing, and refuses any other
    /// (`std::logic_error`) rather than drop a shelf move silently.
    static const ShelfPlacementWriter &unavailable();
};

} // namespace zelvo
