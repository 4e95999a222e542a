/*
 * Holds the list of model services offered to the user, finds the one in effect, and checks base
 * URLs typed for the user's own key. The list and the endpoint table are joined by the enum value:
 * an address is matched to an endpoint first, and the endpoint then selects the preset. In the
 * validation part notice() makes the decision and isValid() is derived from it, so the verdict and
 * the displayed text cannot drift apart.
 */
#include "kit/ai_providers/model_provider_preset.h"

#include "kit/ai_providers/relay_address.h"

#include <QUrl>

namespace zelvo {

namespace {

std::optional<QString> presetHint(const char *text)
{
    // A null pointer means that no hint exists, which differs from an empty hint; DeepSeek, for
    // one, has no vision hint.
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

ModelProviderPreset presetRow(ModelKnownEndpoint endpoint, const char *name, const char *text, const char *vision)
{
    return {endpoint, QString::fromUtf8(name), presetHint(text), presetHint(vision)};
}

bool hasHTTPHost(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

/// The algorithm's own checks: an http(s) URL with a host whose request address keeps the host.
bool formsRequestAddress(const QString &trimmed, QUrl &base)
{
    // The parsed URL is handed back through base, so the caller can go on to inspect its scheme,
    // query and user info without parsing again.
    base = QUrl(trimmed, QUrl::StrictMode);
    if (!base.isValid() || !hasHTTPHost(base))
        return false;
    const QUrl request(trimmed + (trimmed.endsWith(QLatin1Char('/')) ? QLatin1String("chat/completions")
                                                                     : QLatin1String("/chat/completions")),
                       QUrl::StrictMode);
    return request.isValid() && hasHTTPHost(request) && request.host() == base.host();
}

} // namespace

const QList<ModelProviderPreset> &ModelProviderPreset::all()
{
    using E = ModelKnownEndpoint;
    static const QList<ModelProviderPreset> presets = {
        presetRow(E::Zelvo, "Zelvo AI", "zelvo/auto", "zelvo/auto"),
        presetRow(E::OpenAI, "OpenAI", "gpt-5.6", "gpt-5.6"),
        presetRow(E::DeepSeek, "DeepSeek", "deepseek-v4-pro", nullptr),
        presetRow(E::KimiCN, "Kimi (moonshot.cn)", "kimi-k3", "kimi-k3"),
        presetRow(E::KimiIntl, "Kimi (moonshot.ai)", "kimi-k3", "kimi-k3"),
        presetRow(E::DashScope, "Qwen (DashScope)", "qwen-plus", "qwen3-vl-plus"),
        presetRow(E::Zhipu, "Zhipu GLM (bigmodel.cn)", "glm-5.2", "glm-5v-turbo"),
        presetRow(E::VolcanoArk, "Doubao (Volcano Ark)", "ep-xxxxxxxx", "ep-xxxxxxxx"),
        presetRow(E::SiliconFlow, "SiliconFlow", "Pro/zai-org/GLM-4.7", "zai-org/GLM-4.6V"),
        presetRow(E::OpenRouter, "OpenRouter", "google/gemini-3.6-flash", "anthropic/claude-opus-5"),
        presetRow(E::Groq, "Groq", "llama-3.3-70b-versatile", "qwen/qwen3.6-27b"),
        presetRow(E::XAI, "xAI (Grok)", "grok-4.5", nullptr),
        presetRow(E::Gemini, "Google Gemini", "gemini-3.6-flash", "gemini-3.6-flash"),
        presetRow(E::Ollama, "Ollama (localhost)", nullptr, nullptr),
        presetRow(E::LmStudio, "LM Studio (localhost)", nullptr, nullptr),
    };
    return presets;
}

QList<ModelProviderPreset> ModelProviderPreset::byokPresets()
{
    // Drops the first entry by position, so the relay must stay at the head of the list.
    return all().mid(1);
}

std::optional<ModelProviderPreset> ModelProviderPreset::preset(const QString &id)
{
    for (const ModelProviderPreset &candidate : all()) {
        if (candidate.id() == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<ModelProviderPreset> ModelProviderPreset::effective(const QString &baseURL, AIServiceMode mode)
{
    // The base URL plays no part in built-in mode.
    if (mode == AIServiceMode::Zelvo)
        return preset(QStringLiteral("zelvo"));
    const std::optional<ModelKnownEndpoint> endpoint = matchModelKnownEndpoint(baseURL);
    // A typed address can match the relay's own, and that match is refused here because own-key
    // mode must not show the relay preset.
    if (!endpoint || *endpoint == ModelKnownEndpoint::Zelvo)
        return std::nullopt;
    for (const ModelProviderPreset &candidate : all()) {
        if (candidate.endpoint == *endpoint)
            return candidate;
    }
    return std::nullopt;
}

QString BYOKBaseURLValidation::exampleBaseURL()
{
    return QStringLiteral("https://api.openai.com/v1");
}

bool BYOKBaseURLValidation::isValid(const QString &text)
{
    // Blank text gets no notice, so that an untouched field shows no complaint, yet it is not
    // usable and needs the second test.
    return !notice(text) && !text.trimmed().isEmpty();
}

std::optional<QString> BYOKBaseURLValidation::notice(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl base;
    const bool forms = formsRequestAddress(trimmed, base);
    // Tested before the format notice, so a plain-http address to another host that also carries a
    // query is reported for the missing https.
    if (forms && base.scheme().toLower() == QLatin1String("http") && !isLoopbackHost(base.host()))
        return QStringLiteral("非本机地址须使用 https，以免密钥明文发送");
    if (!forms || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
        return QStringLiteral("Base URL 格式不正确（示例：") + exampleBaseURL() + QStringLiteral("）");
    return std::nullopt;
}

QString BYOKBaseURLValidation::withoutUserInfo(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.userInfo().isEmpty())
        return text;
    url.setUserInfo({});
    return url.toString();
}

} // namespace zelvo
