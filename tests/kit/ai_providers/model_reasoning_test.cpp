#include "kit/ai_providers/model_known_endpoint.h"
#include "kit/ai_providers/model_reasoning.h"

#include "tests/support/scoped_environment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

TEST(EndpointMatching, NormalizedBaseURLsFindTheirPreset)
{
    using E = ModelKnownEndpoint;
    struct Case
    {
        const char *text;
        std::optional<E> expected;
    };
    const Case cases[] = {
        {"  HTTPS://API.DEEPSEEK.COM/ \n", E::DeepSeek},
        {"https://api.deepseek.com:443", E::DeepSeek},
        {"https://api.deepseek.com/v1", std::nullopt},
        {"https://api.openai.com/v1", E::OpenAI},
        {"https://api.openai.com/V1", std::nullopt},
        {"https://api.openai.com/v1//", std::nullopt},
        {"https://api.openai.com/v1/chat/completions", std::nullopt},
        {"http://api.openai.com/v1", std::nullopt},
        {"https://user:secret@api.openai.com/v1", E::OpenAI},
        {"api.openai.com/v1", std::nullopt},
        {"http://localhost:11434/v1", E::Ollama},
        {"http://localhost:11435/v1", std::nullopt},
        {"http://127.0.0.1:11434/v1", std::nullopt},
        {"http://localhost:1234/v1/", E::LmStudio},
        {"https://api.moonshot.cn/v1", E::KimiCN},
        {"https://api.moonshot.ai/v1", E::KimiIntl},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchModelKnownEndpoint(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(EndpointMatching, NormalizeKeepsPathCaseAndDropsDefaultPortAndUserInfo)
{
    EXPECT_EQ(ModelEndpointIdentity::normalize(QStringLiteral(" HTTP://Example.COM:80/Path/ ")),
              QStringLiteral("http://example.com/Path"));
    EXPECT_EQ(ModelEndpointIdentity::normalize(QStringLiteral("https://a:b@h.example:8443/p?q=1#f")),
              QStringLiteral("https://h.example:8443/p?q=1#f"));
    EXPECT_EQ(ModelEndpointIdentity::normalize(QStringLiteral("Host.Example/V1/")), QStringLiteral("host.example/v1"));
}

TEST(EndpointMatching, RelayPresetFollowsTheConfiguredAddress)
{
    {
        test::ScopedEnv env;
        env.unset("ZELVO_RELAY_BASE_URL");
        EXPECT_TRUE(modelKnownEndpointBaseURL(ModelKnownEndpoint::Zelvo).isEmpty());
        EXPECT_EQ(matchModelKnownEndpoint(QString()), std::nullopt);
    }
    {
        test::ScopedEnv env;
        env.set("ZELVO_RELAY_BASE_URL", QByteArray("http://127.0.0.1:4321/v1"));
        EXPECT_EQ(matchModelKnownEndpoint(QStringLiteral("http://127.0.0.1:4321/v1/")), ModelKnownEndpoint::Zelvo);
    }
    for (const char *refused : {"http://relay.example/v1", "https://relay.example/v2", "https://u:p@relay.example/v1",
                                "https://relay.example/v1?x=1"}) {
        test::ScopedEnv env;
        env.set("ZELVO_RELAY_BASE_URL", QByteArray(refused));
        EXPECT_TRUE(modelKnownEndpointBaseURL(ModelKnownEndpoint::Zelvo).isEmpty()) << refused;
    }
}

TEST(EndpointMatching, RawValuesRoundTrip)
{
    EXPECT_EQ(allModelKnownEndpoints().size(), 15);
    for (ModelKnownEndpoint endpoint : allModelKnownEndpoints())
        EXPECT_EQ(modelKnownEndpointFromRawValue(modelKnownEndpointRawValue(endpoint)), endpoint);
    EXPECT_EQ(modelKnownEndpointRawValue(ModelKnownEndpoint::DashScope), QStringLiteral("qwen"));
    EXPECT_EQ(modelKnownEndpointFromRawValue(u"OpenAI"), std::nullopt);
    EXPECT_TRUE(modelKnownEndpointIsLocal(ModelKnownEndpoint::Ollama));
    EXPECT_FALSE(modelKnownEndpointIsLocal(ModelKnownEndpoint::Gemini));
}

TEST(ReasoningAdaptation, ModeByProfileAndIntent)
{
    using P = ModelReasoningProfile;
    using I = ModelReasoningIntent;
    using M = ModelReasoningMode;
    const std::pair<P, std::array<M, 4>> table[] = {
        {P::ProviderDefault, {M::Passthrough, M::Passthrough, M::Passthrough, M::Passthrough}},
        {P::Savings, {M::Minimal, M::Minimal, M::Minimal, M::Passthrough}},
        {P::Balanced, {M::Minimal, M::Passthrough, M::Passthrough, M::Passthrough}},
        {P::Deep, {M::Low, M::High, M::High, M::Passthrough}},
    };
    const I intents[] = {I::Background, I::StructuredAction, I::Agent, I::ConnectionProbe};
    for (const auto &[profile, modes] : table) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(modelReasoningMode(profile, intents[i]), modes[i])
                << modelReasoningProfileRawValue(profile).toStdString() << " " << i;
    }
    EXPECT_EQ(modelReasoningProfileFromRawValue(u"Deep"), std::nullopt);
    EXPECT_EQ(modelReasoningProfileFromRawValue(u"providerDefault"), P::ProviderDefault);
}

TEST(ReasoningAdaptation, InjectionByFamilyModelAndMode)
{
    using E = ModelKnownEndpoint;
    using M = ModelReasoningMode;
    struct Case
    {
        std::optional<E> endpoint;
        const char *model;
        M mode;
        const char *fields;
        const char *wireProfile;
    };
    const Case cases[] = {
        {std::nullopt, "gpt", M::High, "{}", "passthrough"},
        {E::OpenAI, "gpt", M::Passthrough, "{}", "passthrough"},
        {E::OpenAI, "gpt", M::Minimal, R"({"reasoning_effort":"none"})", R"(openai:{"reasoning_effort":"none"})"},
        {E::DeepSeek, "d", M::Low, R"({"thinking":{"reasoning_effort":"low","type":"enabled"}})",
         R"(deepseek:{"thinking":{"reasoning_effort":"low","type":"enabled"}})"},
        {E::DeepSeek, "d", M::High, R"({"thinking":{"reasoning_effort":"max","type":"enabled"}})", nullptr},
        {E::DeepSeek, "d", M::Minimal, R"({"thinking":{"type":"disabled"}})", nullptr},
        {E::KimiCN, "KIMI-K3-preview", M::Minimal, "{}", "kimi-cn:{}"},
        {E::KimiIntl, "moonshot-v1", M::Minimal, R"({"thinking":{"type":"disabled"}})", nullptr},
        {E::KimiIntl, "kimi-k3", M::High, R"({"thinking":{"type":"enabled"}})", nullptr},
        {E::DashScope, "qwen-plus", M::Minimal, R"({"enable_thinking":false})", R"(qwen:{"enable_thinking":false})"},
        {E::SiliconFlow, "m", M::Low, R"({"enable_thinking":true})", nullptr},
        {E::Zhipu, "glm", M::Low, R"({"reasoning_effort":"minimal","thinking":{"type":"enabled"}})", nullptr},
        {E::Zhipu, "glm", M::High, R"({"reasoning_effort":"max","thinking":{"type":"enabled"}})", nullptr},
        {E::Zhipu, "glm", M::Minimal, R"({"reasoning_effort":"none","thinking":{"type":"disabled"}})", nullptr},
        {E::VolcanoArk, "ep", M::Low, R"({"reasoning_effort":"low","thinking":{"type":"enabled"}})", nullptr},
        {E::VolcanoArk, "ep", M::Minimal, R"({"thinking":{"type":"disabled"}})", nullptr},
        {E::OpenRouter, "google/gemini-3.6-flash", M::Minimal, R"({"reasoning":{"effort":"minimal"}})", nullptr},
        {E::OpenRouter, "x-ai/GROK-4", M::Minimal, R"({"reasoning":{"effort":"minimal"}})", nullptr},
        {E::OpenRouter, "anthropic/claude", M::Minimal, R"({"reasoning":{"enabled":false}})", nullptr},
        {E::OpenRouter, "anthropic/claude", M::High, R"({"reasoning":{"effort":"high"}})", nullptr},
        {E::Groq, "qwen/qwen3", M::Minimal, R"({"reasoning_effort":"none"})", nullptr},
        {E::Groq, "qwen/qwen3", M::High, R"({"reasoning_effort":"default"})", nullptr},
        {E::Groq, "openai/gpt-oss-120b", M::Minimal, R"({"reasoning_effort":"low"})", nullptr},
        {E::Groq, "llama-3.3-70b", M::High, "{}", "groq:{}"},
        {E::XAI, "grok", M::Minimal, R"({"reasoning_effort":"low"})", nullptr},
        {E::Gemini, "g", M::Minimal, R"({"reasoning_effort":"minimal"})", nullptr},
        {E::Ollama, "llama", M::Minimal, R"({"reasoning_effort":"none"})", nullptr},
        {E::LmStudio, "m", M::High, R"({"reasoning_effort":"high"})", R"(lmstudio:{"reasoning_effort":"high"})"},
    };
    for (const Case &c : cases) {
        const ModelReasoningInjection injection =
            ModelReasoningAdapter::injection(c.endpoint, QString::fromUtf8(c.model), c.mode);
        EXPECT_EQ(compact(injection.fields), QString::fromUtf8(c.fields)) << c.model;
        const QString wire = c.wireProfile ? QString::fromUtf8(c.wireProfile)
                                           : modelKnownEndpointRawValue(*c.endpoint) + u':' + QString::fromUtf8(c.fields);
        EXPECT_EQ(injection.wireProfile, wire) << c.model;
    }
}

} // namespace
} // namespace zelvo
