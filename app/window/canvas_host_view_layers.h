#pragma once

#include "kit/coordinator/core/canvas_preparation.h"

namespace zelvo {

/// The canvas view library's side of parking, for the window's parking lot: parked layers forget their thumbnails
/// through the view's own rule and are freed in batches on the GUI thread.
class CanvasHostLayerService final : public CanvasLayerService
{
public:
    /// Builds nothing: a space opened from the window builds its layers in its first snapshot application.
    PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                            const std::optional<QRectF> &predrawRect) override;
    void forgetThumbnail(CardLayer &layer) override;
    void releasePreparedLayers(PreparedCardLayers layers) override;
};

} // namespace zelvo
