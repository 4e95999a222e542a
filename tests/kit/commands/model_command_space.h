#pragma once

#include "kit/commands/command_space.h"
#include "kit/coordinator/understanding/understanding_models.h"

#include <memory>
#include <utility>

namespace zelvo::test {

/// A caller whose settings choose this text model (or none) for the commands that ask a model.
class ModelCommandSpace final : public CommandSpace
{
public:
    ModelCommandSpace(SessionCoordinator &coordinator, std::shared_ptr<ModelProvider> text)
        : CommandSpace(coordinator), m_text(std::move(text))
    {
    }
    QCoro::Task<UnderstandingModels> understandingModels() const override { co_return UnderstandingModels{m_text, {}}; }

private:
    std::shared_ptr<ModelProvider> m_text;
};

} // namespace zelvo::test
