#pragma once

#include "kit/ai_providers/model_known_endpoint.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The user's reasoning setting.
enum class ModelReasoningProfile { ProviderDefault, Savings, Balanced, Deep };

/// What a request is for; set by whoever builds it.
enum class ModelReasoningIntent { Background, StructuredAction, Agent, ConnectionProbe };

/// The effective reasoning level of one request.
enum class ModelReasoningMode { Passthrough, Minimal, Low, High };

const QList<ModelReasoningProfile> &allModelReasoningProfiles();
/// "providerDefault", "savings", "balanced", "deep".
QString modelReasoningProfileRawValue(ModelReasoningProfile profile);
std::optional<ModelReasoningProfile> modelReasoningProfileFromRawValue(QStringView text);
/// "background", "structuredAction", "agent", "connectionProbe" (for kitctl and logs).
QString modelReasoningIntentName(ModelReasoningIntent intent);
std::optional<ModelReasoningIntent> modelReasoningIntentFromName(QStringView text);
QString modelReasoningModeName(ModelReasoningMode mode);

/// The reasoning mode of a profile for an intent. A connection probe is never adapted.
ModelReasoningMode modelReasoningMode(ModelReasoningProfile profile, ModelReasoningIntent intent);

/// The members added to a chat-completions body, and a text naming the preset and their exact shape.
struct ModelReasoningInjection
{
    QJsonObject fields;
    QString wireProfile;

    friend bool operator==(const ModelReasoningInjection &, const ModelReasoningInjection &) = default;
};

namespace ModelReasoningAdapter {
/// The members for a preset, model and mode; no preset or `Passthrough` gives none and the profile "passthrough".
ModelReasoningInjection injection(std::optional<ModelKnownEndpoint> endpoint, const QString &model,
                                  ModelReasoningMode mode);
} // namespace ModelReasoningAdapter

} // namespace zelvo
