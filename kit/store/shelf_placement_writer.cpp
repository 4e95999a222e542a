/*
 * Supplies a stateless fallback writer that never touches the database, whatever state it is
 * given.
 */
#include "kit/store/shelf_placement_writer.h"

#include "kit/store/canvas_placement_state.h"

#include <stdexcept>

namespace zelvo {

namespace {

class UnavailableShelfPlacementWriter final : public ShelfPlacementWriter
{
public:
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &, Database &) const override
    {
        if (!state.isEmpty())
            throw std::logic_error("a canvas placement state needs the shelf store, and none is wired in");
    }
};

} // namespace

const ShelfPlacementWriter &ShelfPlacementWriter::unavailable()
{
    // Built on the first call and shared by every caller, which must not delete it.
    static const UnavailableShelfPlacementWriter writer;
    return writer;
}

} // namespace zelvo
