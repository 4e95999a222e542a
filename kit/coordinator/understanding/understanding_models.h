#pragma once

#include <memory>

namespace zelvo {

class ModelProvider;

/// The models one understanding of the space's files runs with, chosen by the caller (choosing may read the
/// keychain, so it happens on a worker before the request).
struct UnderstandingModels
{
    /// The text model; none: the request is refused as not configured.
    std::shared_ptr<ModelProvider> text;
    /// The vision model; none: images get no description.
    std::shared_ptr<ModelProvider> vision;
};

} // namespace zelvo
