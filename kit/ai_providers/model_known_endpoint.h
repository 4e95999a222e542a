#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The endpoint presets the provider layer knows, in table order (the order of `allModelKnownEndpoints()` and of
/// matching).
enum class ModelKnownEndpoint {
    Zelvo,
    OpenAI,
    DeepSeek,
    KimiCN,
    KimiIntl,
    DashScope,
    Zhipu,
    VolcanoArk,
    SiliconFlow,
    OpenRouter,
    Groq,
    XAI,
    Gemini,
    Ollama,
    LmStudio,
};

/// The request dialects; each preset belongs to one.
enum class ModelEndpointFamily {
    OpenAI,
    DeepSeek,
    Kimi,
    DashScope,
    Zhipu,
    VolcanoArk,
    SiliconFlow,
    OpenRouter,
    Groq,
    XAI,
    Gemini,
    Ollama,
    LmStudio,
};

const QList<ModelKnownEndpoint> &allModelKnownEndpoints();
/// The stable identifier ("zelvo", "openai", "qwen", "doubao", "kimi-cn", …).
QString modelKnownEndpointRawValue(ModelKnownEndpoint endpoint);
std::optional<ModelKnownEndpoint> modelKnownEndpointFromRawValue(QStringView text);
ModelEndpointFamily modelKnownEndpointFamily(ModelKnownEndpoint endpoint);
bool modelKnownEndpointIsLocal(ModelKnownEndpoint endpoint);
/// The preset's base URL, without a trailing slash. The relay's is the configured relay address, empty when this
/// build has none (it then matches nothing).
QString modelKnownEndpointBaseURL(ModelKnownEndpoint endpoint);
/// The preset whose normalized base URL equals the normalized text; none for an empty normal form.
std::optional<ModelKnownEndpoint> matchModelKnownEndpoint(const QString &baseURL);

QString modelEndpointFamilyRawValue(ModelEndpointFamily family);
std::optional<ModelEndpointFamily> modelEndpointFamilyFromRawValue(QStringView text);

/// The comparison form of base URLs.
namespace ModelEndpointIdentity {
/// Trimmed, one trailing "/" dropped (not of "//"); a URL with scheme and host becomes lower-case scheme and host,
/// the port unless it is the scheme's default, the path as written, query and fragment; user info is left out.
/// Anything else is the trimmed text lower-cased. Never fails.
QString normalize(const QString &baseURL);
} // namespace ModelEndpointIdentity

} // namespace zelvo
