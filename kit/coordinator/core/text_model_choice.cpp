#include "kit/coordinator/core/text_model_choice.h"

#include "kit/coordinator/core/coordinator_log.h"

namespace zelvo {

std::shared_ptr<ModelProvider> chosenTextModel(const std::function<SpaceModels()> &choose)
{
    if (!choose)
        return {};
    try {
        return choose().text;
    } catch (...) {
        logCaught(); // without a model the flow says it is not configured
        return {};
    }
}

} // namespace zelvo
