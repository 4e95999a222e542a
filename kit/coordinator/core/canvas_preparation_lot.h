#pragma once

#include "kit/canvas_model/basic_canvas_preparation_lot.h"
#include "kit/canvas_model/card_layer_ref.h"
#include "kit/database/database_stamp.h"

#include <memory>

namespace zelvo {

class CanvasLayerService;

/// The application's lot, over the card layers the canvas view library builds; the coordinator only hands them on.
class CanvasPreparationLot final : public BasicCanvasPreparationLot<std::shared_ptr<CardLayer>, DatabaseStamp>
{
public:
    /// A depth below 1 counts as 1.
    CanvasPreparationLot(int depth, std::shared_ptr<CanvasLayerService> layerService);

    const std::shared_ptr<CanvasLayerService> &layerService() const { return m_layerService; }

private:
    std::shared_ptr<CanvasLayerService> m_layerService;
};

} // namespace zelvo
