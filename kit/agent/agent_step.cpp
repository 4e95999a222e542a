#include "kit/agent/agent_step.h"

#include <nlohmann/json.hpp>

namespace zelvo {

QString AgentStep::canonicalParamsJSON(const ToolParams &params)
{
    const QString unencodable = QStringLiteral("{}");
    // nlohmann's objects keep their members in a std::map of UTF-8 keys: byte order, which is code-point order.
    try {
        return QString::fromStdString(params.json.toJson().dump());
    } catch (const nlohmann::json::exception &) {
        // Only text that is not UTF-8 can fail here; the trace then shows no parameters rather than other ones.
        return unencodable;
    }
}

} // namespace zelvo
