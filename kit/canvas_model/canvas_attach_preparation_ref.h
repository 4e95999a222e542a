#pragma once

#include <memory>

namespace zelvo {

/// What a canvas view works out of a whole snapshot for its first application, worked out ahead by the canvas view
/// library; the coordinator only hands it on.
class CanvasAttachPreparation;

using PreparedCanvasAttach = std::shared_ptr<CanvasAttachPreparation>;

} // namespace zelvo
