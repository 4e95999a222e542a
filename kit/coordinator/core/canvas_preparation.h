#pragma once

#include "kit/canvas_model/card_layer_ref.h"

#include <QRectF>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// What preparing and parking canvases needs from the canvas view library, which the coordinator does not link:
/// card layers built ahead, their thumbnails dropped, and their release. GUI thread only.
class CanvasLayerService
{
public:
    virtual ~CanvasLayerService() = default;

    /// Builds the snapshot's card layers as a view with an empty frame would; the cards inside `predrawRect` are
    /// drawn ahead, none without a rectangle.
    virtual PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                                    const std::optional<QRectF> &predrawRect) = 0;
    /// Makes a parked layer forget its thumbnail image and void any delivery still on its way.
    virtual void forgetThumbnail(CardLayer &layer) = 0;
    /// Frees layers nobody will use, in batches on the GUI thread; returns at once.
    virtual void releasePreparedLayers(PreparedCardLayers layers) = 0;
};

} // namespace zelvo
