/*
 * Converts the service mode to and from its raw text; parsing is case-sensitive, so "BYOK" or an
 * empty view yields none.
 */
#include "kit/ai_providers/ai_service_mode.h"

namespace zelvo {

QString aiServiceModeRawValue(AIServiceMode mode)
{
    return mode == AIServiceMode::Zelvo ? QStringLiteral("zelvo") : QStringLiteral("byok");
}

std::optional<AIServiceMode> aiServiceModeFromRawValue(QStringView text)
{
    if (text == QLatin1String("zelvo"))
        return AIServiceMode::Zelvo;
    if (text == QLatin1String("byok"))
        return AIServiceMode::Byok;
    return std::nullopt;
}

} // namespace zelvo
