/*
 * Turns the user's reasoning setting into members of a chat request in two steps.
 * modelReasoningMode() reduces the profile and the purpose of the request to a mode, and
 * ModelReasoningAdapter::injection() translates that mode into the JSON shape of the preset's
 * family. Passthrough means that nothing is added, and it is settled before the family is looked
 * at. The remaining functions convert the enums to and from their stable names.
 */
#include "kit/ai_providers/model_reasoning.h"

#include <QJsonDocument>

namespace zelvo {

namespace {

// These three tables are indexed by enum value, and the parsers cast a found position back to the
// enum, so each order must follow its enum in the header.
const char *const kProfileRawValues[] = {"providerDefault", "savings", "balanced", "deep"};
const char *const kIntentNames[] = {"background", "structuredAction", "agent", "connectionProbe"};
const char *const kModeNames[] = {"passthrough", "minimal", "low", "high"};

QJsonObject thinkingObject(const char *type)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}};
}

QJsonObject effortMember(const char *name, const char *value)
{
    return QJsonObject{{QLatin1String(name), QLatin1String(value)}};
}

/// The members by family, model and a mode other than passthrough.
QJsonObject reasoningFields(ModelEndpointFamily family, const QString &lowerModel, ModelReasoningMode mode)
{
    const bool minimal = mode == ModelReasoningMode::Minimal;
    const bool low = mode == ModelReasoningMode::Low;
    // Chooses among the spellings for Minimal, Low and High. Whatever is neither Minimal nor Low
    // counts as High, so Passthrough must be filtered out before this function is called.
    const auto pick = [&](const char *forMinimal, const char *forLow, const char *forHigh) {
        return minimal ? forMinimal : low ? forLow : forHigh;
    };
    switch (family) {
    case ModelEndpointFamily::OpenAI:
        return effortMember("reasoning_effort", pick("none", "low", "high"));
    // The effort sits inside the "thinking" object here, not beside it. Low gives
    // {"thinking":{"reasoning_effort":"low","type":"enabled"}}, and High is sent as "max".
    case ModelEndpointFamily::DeepSeek: {
        if (minimal)
            return QJsonObject{{QStringLiteral("thinking"), thinkingObject("disabled")}};
        QJsonObject thinking = thinkingObject("enabled");
        thinking.insert(QStringLiteral("reasoning_effort"), QLatin1String(low ? "low" : "max"));
        return QJsonObject{{QStringLiteral("thinking"), thinking}};
    }
    // Low and High produce the same member. For Minimal, a model name containing "kimi-k3" gets no
    // member at all instead of "disabled".
    case ModelEndpointFamily::Kimi:
        if (minimal)
            return lowerModel.contains(QLatin1String("kimi-k3"))
                ? QJsonObject{}
                : QJsonObject{{QStringLiteral("thinking"), thinkingObject("disabled")}};
        return QJsonObject{{QStringLiteral("thinking"), thinkingObject("enabled")}};
    // These families get only an on/off switch, so Low and High are the same request.
    case ModelEndpointFamily::DashScope:
    case ModelEndpointFamily::SiliconFlow:
        return QJsonObject{{QStringLiteral("enable_thinking"), !minimal}};
    // Both members are always sent side by side, and the effort names are shifted: Low goes out as
    // "minimal" and High as "max".
    case ModelEndpointFamily::Zhipu:
        return QJsonObject{{QStringLiteral("thinking"), thinkingObject(minimal ? "disabled" : "enabled")},
                           {QStringLiteral("reasoning_effort"), QLatin1String(pick("none", "minimal", "max"))}};
    // The effort accompanies only enabled thinking; Minimal sends the "disabled" object alone.
    case ModelEndpointFamily::VolcanoArk:
        if (minimal)
            return QJsonObject{{QStringLiteral("thinking"), thinkingObject("disabled")}};
        return QJsonObject{{QStringLiteral("thinking"), thinkingObject("enabled")},
                           {QStringLiteral("reasoning_effort"), QLatin1String(low ? "low" : "high")}};
    case ModelEndpointFamily::OpenRouter:
        // The model name decides how Minimal is expressed. "google/gemini-3.6-flash" gets the
        // effort "minimal", whereas "anthropic/claude-opus-5" falls through to
        // {"reasoning":{"enabled":false}}.
        if (lowerModel.contains(QLatin1String("gemini-3")) || lowerModel.contains(QLatin1String("grok-")))
            return QJsonObject{{QStringLiteral("reasoning"), effortMember("effort", pick("minimal", "low", "high"))}};
        if (minimal)
            return QJsonObject{{QStringLiteral("reasoning"), QJsonObject{{QStringLiteral("enabled"), false}}}};
        return QJsonObject{{QStringLiteral("reasoning"), effortMember("effort", low ? "low" : "high")}};
    // Support depends on the model name. "qwen/qwen3.6-27b" knows just "none" and "default" here,
    // so Low equals High, and a name with neither substring, such as "llama-3.3-70b-versatile",
    // gets no members.
    case ModelEndpointFamily::Groq:
        if (lowerModel.contains(QLatin1String("qwen")))
            return effortMember("reasoning_effort", pick("none", "default", "default"));
        if (lowerModel.contains(QLatin1String("gpt-oss")))
            return effortMember("reasoning_effort", pick("low", "low", "high"));
        return {};
    case ModelEndpointFamily::XAI:
        // The lowest value sent is "low", so Minimal and Low coincide.
        return effortMember("reasoning_effort", pick("low", "low", "high"));
    case ModelEndpointFamily::Gemini:
        return effortMember("reasoning_effort", pick("minimal", "low", "high"));
    case ModelEndpointFamily::Ollama:
    case ModelEndpointFamily::LmStudio:
        return effortMember("reasoning_effort", pick("none", "low", "high"));
    }
    return {};
}

} // namespace

const QList<ModelReasoningProfile> &allModelReasoningProfiles()
{
    static const QList<ModelReasoningProfile> all = {ModelReasoningProfile::ProviderDefault,
                                                     ModelReasoningProfile::Savings, ModelReasoningProfile::Balanced,
                                                     ModelReasoningProfile::Deep};
    return all;
}

QString modelReasoningProfileRawValue(ModelReasoningProfile profile)
{
    return QString::fromLatin1(kProfileRawValues[static_cast<int>(profile)]);
}

std::optional<ModelReasoningProfile> modelReasoningProfileFromRawValue(QStringView text)
{
    for (int i = 0; i < int(std::size(kProfileRawValues)); ++i) {
        // The match is exact and case-sensitive, so "Deep" is not recognised.
        if (text == QLatin1String(kProfileRawValues[i]))
            return static_cast<ModelReasoningProfile>(i);
    }
    return std::nullopt;
}

QString modelReasoningIntentName(ModelReasoningIntent intent)
{
    return QString::fromLatin1(kIntentNames[static_cast<int>(intent)]);
}

std::optional<ModelReasoningIntent> modelReasoningIntentFromName(QStringView text)
{
    for (int i = 0; i < int(std::size(kIntentNames)); ++i) {
        if (text == QLatin1String(kIntentNames[i]))
            return static_cast<ModelReasoningIntent>(i);
    }
    return std::nullopt;
}

QString modelReasoningModeName(ModelReasoningMode mode)
{
    return QString::fromLatin1(kModeNames[static_cast<int>(mode)]);
}

ModelReasoningMode modelReasoningMode(ModelReasoningProfile profile, ModelReasoningIntent intent)
{
    // Tested before the profile, so even Deep leaves a probe unchanged.
    if (intent == ModelReasoningIntent::ConnectionProbe)
        return ModelReasoningMode::Passthrough;
    // Background work is held at a lower level than the rest: Deep gives Low for it but High for
    // Agent and StructuredAction, and Balanced gives Minimal for it but Passthrough for the
    // others.
    const bool background = intent == ModelReasoningIntent::Background;
    switch (profile) {
    case ModelReasoningProfile::ProviderDefault:
        return ModelReasoningMode::Passthrough;
    case ModelReasoningProfile::Savings:
        return ModelReasoningMode::Minimal;
    case ModelReasoningProfile::Balanced:
        return background ? ModelReasoningMode::Minimal : ModelReasoningMode::Passthrough;
    case ModelReasoningProfile::Deep:
        return background ? ModelReasoningMode::Low : ModelReasoningMode::High;
    }
    return ModelReasoningMode::Passthrough;
}

ModelReasoningInjection ModelReasoningAdapter::injection(std::optional<ModelKnownEndpoint> endpoint,
                                                         const QString &model, ModelReasoningMode mode)
{
    // This return also guards the dereference of the endpoint below and keeps Passthrough away
    // from reasoningFields().
    if (!endpoint || mode == ModelReasoningMode::Passthrough)
        return {{}, QStringLiteral("passthrough")};
    ModelReasoningInjection result;
    // The model is lower-cased because the substring tests use lower-case names. OpenAI with Low
    // yields the profile openai:{"reasoning_effort":"low"}. When the family adds nothing, the
    // profile still names the preset, as in groq:{}, and so differs from "passthrough".
    result.fields = reasoningFields(modelKnownEndpointFamily(*endpoint), model.toLower(), mode);
    // QJsonObject keeps its keys sorted, so the compact form is the sorted-key serialization at every level.
    result.wireProfile = modelKnownEndpointRawValue(*endpoint) + QLatin1Char(':')
        + QString::fromUtf8(QJsonDocument(result.fields).toJson(QJsonDocument::Compact));
    return result;
}

} // namespace zelvo
