/*
 * Describes each endpoint preset in one static table and answers every preset question from it:
 * identifier, dialect family, local flag and base URL. Lookups by enum value index the table
 * directly, while lookups by text or address scan it from the top and return the first hit.
 * Address matching passes both the typed URL and each preset's URL through
 * ModelEndpointIdentity::normalize and compares the resulting strings. The relay is the exception
 * to the table, since its address is fetched from relayBaseURL() on each call.
 */
#include "kit/ai_providers/model_known_endpoint.h"

#include "kit/ai_providers/relay_address.h"

#include <QUrl>

namespace zelvo {

namespace {

struct EndpointRow
{
    ModelKnownEndpoint endpoint;
    const char *rawValue;
    ModelEndpointFamily family;
    bool isLocal;
    /// Empty for the relay, whose address is configured.
    const char *baseURL;
};

// One row per preset, in table order.
const EndpointRow kEndpointRows[] = {
    {ModelKnownEndpoint::Zelvo, "zelvo", ModelEndpointFamily::OpenAI, false, ""},
    {ModelKnownEndpoint::OpenAI, "openai", ModelEndpointFamily::OpenAI, false, "https://api.openai.com/v1"},
    {ModelKnownEndpoint::DeepSeek, "deepseek", ModelEndpointFamily::DeepSeek, false, "https://api.deepseek.com"},
    {ModelKnownEndpoint::KimiCN, "kimi-cn", ModelEndpointFamily::Kimi, false, "https://api.moonshot.cn/v1"},
    {ModelKnownEndpoint::KimiIntl, "kimi-intl", ModelEndpointFamily::Kimi, false, "https://api.moonshot.ai/v1"},
    {ModelKnownEndpoint::DashScope, "qwen", ModelEndpointFamily::DashScope, false,
     "https://dashscope.aliyuncs.com/compatible-mode/v1"},
    {ModelKnownEndpoint::Zhipu, "zhipu", ModelEndpointFamily::Zhipu, false, "https://open.bigmodel.cn/api/paas/v4"},
    {ModelKnownEndpoint::VolcanoArk, "doubao", ModelEndpointFamily::VolcanoArk, false,
     "https://ark.cn-beijing.volces.com/api/v3"},
    {ModelKnownEndpoint::SiliconFlow, "siliconflow", ModelEndpointFamily::SiliconFlow, false,
     "https://api.siliconflow.cn/v1"},
    {ModelKnownEndpoint::OpenRouter, "openrouter", ModelEndpointFamily::OpenRouter, false,
     "https://openrouter.ai/api/v1"},
    {ModelKnownEndpoint::Groq, "groq", ModelEndpointFamily::Groq, false, "https://api.groq.com/openai/v1"},
    {ModelKnownEndpoint::XAI, "xai", ModelEndpointFamily::XAI, false, "https://api.x.ai/v1"},
    {ModelKnownEndpoint::Gemini, "gemini", ModelEndpointFamily::Gemini, false,
     "https://generativelanguage.googleapis.com/v1beta/openai"},
    {ModelKnownEndpoint::Ollama, "ollama", ModelEndpointFamily::Ollama, true, "http://localhost:11434/v1"},
    {ModelKnownEndpoint::LmStudio, "lmstudio", ModelEndpointFamily::LmStudio, true, "http://localhost:1234/v1"},
};

const EndpointRow &endpointRow(ModelKnownEndpoint endpoint)
{
    // The enum value is the row index, so the rows must keep the declaration order of
    // ModelKnownEndpoint: OpenAI is 1 and finds the second row. A new enumerator needs its row at
    // the same position, or the ones after it read a neighbour's data.
    return kEndpointRows[static_cast<int>(endpoint)];
}

// Indexed by the value of ModelEndpointFamily, in both directions, so the order must follow that
// enum. The spelling is separate from the preset identifiers: the family is "openAI", the preset
// "openai".
const char *const kFamilyRawValues[] = {"openAI",      "deepSeek",   "kimi", "dashScope", "zhipu",  "volcanoArk", "siliconFlow",
                                        "openRouter", "groq",       "xAI",  "gemini",    "ollama", "lmStudio"};

} // namespace

const QList<ModelKnownEndpoint> &allModelKnownEndpoints()
{
    // Built on the first call and kept, so callers may hold the returned reference.
    static const QList<ModelKnownEndpoint> all = [] {
        QList<ModelKnownEndpoint> list;
        for (const EndpointRow &row : kEndpointRows)
            list.append(row.endpoint);
        return list;
    }();
    return all;
}

QString modelKnownEndpointRawValue(ModelKnownEndpoint endpoint)
{
    return QString::fromLatin1(endpointRow(endpoint).rawValue);
}

std::optional<ModelKnownEndpoint> modelKnownEndpointFromRawValue(QStringView text)
{
    for (const EndpointRow &row : kEndpointRows) {
        // The comparison is exact and case-sensitive: "qwen" finds DashScope, "Qwen" finds
        // nothing.
        if (text == QLatin1String(row.rawValue))
            return row.endpoint;
    }
    return std::nullopt;
}

ModelEndpointFamily modelKnownEndpointFamily(ModelKnownEndpoint endpoint)
{
    return endpointRow(endpoint).family;
}

bool modelKnownEndpointIsLocal(ModelKnownEndpoint endpoint)
{
    return endpointRow(endpoint).isLocal;
}

QString modelKnownEndpointBaseURL(ModelKnownEndpoint endpoint)
{
    // The relay must branch off before the table lookup, because its row holds an empty address.
    if (endpoint == ModelKnownEndpoint::Zelvo)
        return relayBaseURL();
    return QString::fromLatin1(endpointRow(endpoint).baseURL);
}

std::optional<ModelKnownEndpoint> matchModelKnownEndpoint(const QString &baseURL)
{
    const QString normalized = ModelEndpointIdentity::normalize(baseURL);
    if (normalized.isEmpty())
        return std::nullopt;
    for (const EndpointRow &row : kEndpointRows) {
        const QString presetURL = modelKnownEndpointBaseURL(row.endpoint);
        // A preset without an address (the relay in a build without one) matches nothing.
        if (!presetURL.isEmpty() && ModelEndpointIdentity::normalize(presetURL) == normalized)
            return row.endpoint;
    }
    return std::nullopt;
}

QString modelEndpointFamilyRawValue(ModelEndpointFamily family)
{
    return QString::fromLatin1(kFamilyRawValues[static_cast<int>(family)]);
}

std::optional<ModelEndpointFamily> modelEndpointFamilyFromRawValue(QStringView text)
{
    for (int i = 0; i < int(std::size(kFamilyRawValues)); ++i) {
        if (text == QLatin1String(kFamilyRawValues[i]))
            return static_cast<ModelEndpointFamily>(i);
    }
    return std::nullopt;
}

QString ModelEndpointIdentity::normalize(const QString &baseURL)
{
    QString text = baseURL.trimmed();
    if (text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1String("//")))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme or host, such as "api.openai.com/v1", is still given a stable form,
    // but here the path is lower-cased too.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return text.toLower();
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl returns an IPv6 host without its brackets. They are put back so that the port stays
    // distinguishable: "::1" with port 8080 becomes "[::1]:8080".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString result = scheme + QLatin1String("://") + host;
    // The port is -1 when the URL names none, which the check for port >= 0 below leaves out. A
    // default counts only for its own scheme, so http with port 443 keeps ":443".
    const int port = url.port();
    const bool defaultPort = (scheme == QLatin1String("https") && port == 443)
        || (scheme == QLatin1String("http") && port == 80);
    if (port >= 0 && !defaultPort)
        result += QLatin1Char(':') + QString::number(port);
    // The path keeps its case, so "/V1" and "/v1" do not match.
    result += url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        result += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    if (url.hasFragment())
        result += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return result;
}

} // namespace zelvo
