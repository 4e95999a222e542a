/*
 * Implements the layer service's three calls without any state of its own: two forward to the
 * canvas view library, and preparation ignores its arguments and hands back an empty result.
 */
#include "app/window/canvas_host_view_layers.h"

#include "kit/canvas_view/canvas_parking.h"

namespace zelvo {

PreparedCardLayers CanvasHostLayerService::prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                                                const std::optional<QRectF> &predrawRect)
{
    Q_UNUSED(snapshot);
    Q_UNUSED(predrawRect);
    return {};
}

void CanvasHostLayerService::forgetThumbnail(CardLayer &layer)
{
    CanvasParkingLot::forgetThumbnail(layer);
}

void CanvasHostLayerService::releasePreparedLayers(PreparedCardLayers layers)
{
    releaseCardLayersInBatches(std::move(layers));
}

} // namespace zelvo
