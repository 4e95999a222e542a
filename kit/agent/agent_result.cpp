/*
 * Unites the steps' undetermined ids, so one found in several steps appears once.
 */
#include "kit/agent/agent_result.h"

namespace zelvo {

QSet<QString> AgentResult::undeterminedRefIds() const
{
    QSet<QString> ids;
    for (const AgentStep &step : trace)
        ids.unite(step.undeterminedRefIds);
    return ids;
}

} // namespace zelvo
