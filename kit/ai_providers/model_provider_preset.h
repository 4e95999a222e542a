#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/model_known_endpoint.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// A model service the AI tab offers: a known endpoint with its picker name and example model names.
struct ModelProviderPreset
{
    ModelKnownEndpoint endpoint;
    QString displayName;
    std::optional<QString> textModelHint;
    std::optional<QString> visionModelHint;

    /// The endpoint's stable identifier.
    QString id() const { return modelKnownEndpointRawValue(endpoint); }

    /// The fifteen presets, the relay first.
    static const QList<ModelProviderPreset> &all();
    /// `all` without the relay: what the own-key form lists.
    static QList<ModelProviderPreset> byokPresets();
    /// Exact id match.
    static std::optional<ModelProviderPreset> preset(const QString &id);
    /// The relay preset in built-in mode; in own-key mode the preset the base URL matches, never the relay's.
    static std::optional<ModelProviderPreset> effective(const QString &baseURL, AIServiceMode mode);

    friend bool operator==(const ModelProviderPreset &, const ModelProviderPreset &) = default;
};

/// Whether an own-key base URL can be used, and what the form says when not.
namespace BYOKBaseURLValidation {
/// The example base URL of the placeholder and the invalid-address notice.
QString exampleBaseURL();
/// An http(s) address with a host whose chat-completions address keeps that host; without a query, a fragment or
/// user info (the request would not go where it reads, or a password would sit in the preferences); plain http only
/// to the local machine (a key must not travel in the clear).
bool isValid(const QString &text);
/// The notice for a typed text: none when it is empty or valid; the clear-text notice for plain http to another
/// host; otherwise "Base URL 格式不正确（示例：…）".
std::optional<QString> notice(const QString &text);
/// The text without its user-info part (what the edit handler stores).
QString withoutUserInfo(const QString &text);
} // namespace BYOKBaseURLValidation

} // namespace zelvo
