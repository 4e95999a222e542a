/*
 * Turns effects into their raw strings and back, and passes a tool's id with its stored texts to
 * the localization lookup that yields what the interface shows.
 */
#include "kit/tools/tool_metadata.h"

#include "kit/agent/agent_tool_localization.h"

namespace zelvo {

QString ToolMetadata::presentationDisplayName() const
{
    return AgentToolLocalization::presentationDisplayName(id, displayName);
}

QString ToolMetadata::presentationSummary() const
{
    return AgentToolLocalization::presentationSummary(id, summary);
}

QString effectRawValue(Effect effect)
{
    switch (effect) {
    case Effect::Canvas:
        return QStringLiteral("canvas");
    case Effect::FsPlan:
        return QStringLiteral("fsPlan");
    case Effect::Imperative:
        return QStringLiteral("imperative");
    case Effect::Message:
        return QStringLiteral("message");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<Effect> effectFromRawValue(QStringView text)
{
    // Matching through effectRawValue keeps the spellings in one place, but a new effect must join
    // this list as well, or its text yields nullopt.
    for (const Effect effect : {Effect::Canvas, Effect::FsPlan, Effect::Imperative, Effect::Message})
        if (text == effectRawValue(effect))
            return effect;
    return std::nullopt;
}

} // namespace zelvo
