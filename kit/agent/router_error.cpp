/*
 * Builds the failures of an agent run, one factory for each case. A factory sets the message and
 * stores at most the one value that belongs to its case, leaving the others empty.
 */
#include "kit/agent/router_error.h"

namespace zelvo {

RouterError::RouterError(Case errorCase) : m_case(errorCase) {}

RouterError RouterError::transport(ModelProviderError error)
{
    RouterError result(Case::Transport);
    // Read before the move below, which may leave `error` without its text.
    result.setMessage(QStringLiteral("agent run: the model call failed: ") + QString::fromUtf8(error.what()));
    result.m_providerError = std::move(error);
    return result;
}

RouterError RouterError::undecodable(QString raw)
{
    RouterError result(Case::Undecodable);
    // The size is also taken before the move; a reply of 20 UTF-16 units shows as "(20
    // characters)".
    result.setMessage(QStringLiteral("agent run: the reply cannot be used after its repair (%1 characters)")
                          .arg(raw.size()));
    result.m_raw = std::move(raw);
    return result;
}

RouterError RouterError::unknownTool(QString id)
{
    RouterError result(Case::UnknownTool);
    result.setMessage(QStringLiteral("agent run: no tool has the id ") + id);
    result.m_toolId = std::move(id);
    return result;
}

RouterError RouterError::providerUnavailable()
{
    RouterError result(Case::ProviderUnavailable);
    result.setMessage(QStringLiteral("agent run: no model service is available"));
    return result;
}

} // namespace zelvo
