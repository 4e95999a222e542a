#pragma once

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"

#include <QString>

#include <optional>
#include <utility>

namespace zelvo {

/// A scripted provider: commits at the start of every call, then fails with its error or returns its reply. Its
/// availability flag is not consulted by `complete`.
class MockProvider final : public ModelProvider
{
public:
    MockProvider(bool isAvailable, QString response) : m_isAvailable(isAvailable), m_response(std::move(response)) {}
    MockProvider(bool isAvailable, ModelProviderError error) : m_isAvailable(isAvailable), m_error(std::move(error)) {}

    bool isAvailable() const override { return m_isAvailable; }
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;

private:
    bool m_isAvailable;
    QString m_response;
    std::optional<ModelProviderError> m_error;
};

} // namespace zelvo
