/*
 * Adapts the shared layer service into the two callbacks through which the generic lot drops
 * thumbnails and releases layers.
 */
#include "kit/coordinator/core/canvas_preparation_lot.h"

#include "kit/coordinator/core/canvas_preparation.h"

namespace zelvo {

namespace {

CanvasPreparationLot::Hooks serviceHooks(const std::shared_ptr<CanvasLayerService> &service)
{
    Q_ASSERT(service);
    // Each lambda holds its own share, keeping the service alive as long as either hook exists.
    return {[service](CardLayer &layer) { service->forgetThumbnail(layer); },
            [service](PreparedCardLayers layers) { service->releasePreparedLayers(std::move(layers)); }};
}

} // namespace

// The base is initialized first, so the hooks copy the pointer before the member moves it away.
CanvasPreparationLot::CanvasPreparationLot(int depth, std::shared_ptr<CanvasLayerService> layerService)
    : BasicCanvasPreparationLot(depth, serviceHooks(layerService)), m_layerService(std::move(layerService))
{
}

} // namespace zelvo
