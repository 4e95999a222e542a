#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include "kit/base/error.h"

#include <QString>

#include <optional>

namespace zelvo {

/// How an agent run fails before it reaches a decision. It has no texts for the user: the command bar shows
/// `Transport` with the provider error's own text and gives every other case a text of its own.
class RouterError final : public Error
{
public:
    enum class Case {
        /// A model call of the run failed.
        Transport,
        /// A reply still could not be used after the one repair a cycle allows.
        Undecodable,
        /// A read call or the final decision names a tool that its registry does not hold.
        UnknownTool,
        /// No model service is available for the run.
        ProviderUnavailable,
    };

    static RouterError transport(ModelProviderError error);
    /// `raw` is the model's reply text; it stays out of `what()`, which logs read.
    static RouterError undecodable(QString raw);
    /// `id` as the model wrote it.
    static RouterError unknownTool(QString id);
    static RouterError providerUnavailable();

    Case errorCase() const { return m_case; }
    /// The provider's error of `Transport`.
    const std::optional<ModelProviderError> &providerError() const { return m_providerError; }
    /// The reply of `Undecodable`; empty otherwise.
    const QString &raw() const { return m_raw; }
    /// The tool id of `UnknownTool`; empty otherwise.
    const QString &toolId() const { return m_toolId; }

    friend bool operator==(const RouterError &a, const RouterError &b)
    {
        return a.m_case == b.m_case && a.m_providerError == b.m_providerError && a.m_raw == b.m_raw
               && a.m_toolId == b.m_toolId;
    }

private:
    explicit RouterError(Case errorCase);

    Case m_case;
    std::optional<ModelProviderError> m_providerError;
    QString m_raw;
    QString m_toolId;
};

} // namespace zelvo
