/*
 * Checks the table of provider presets, the matching of a typed base URL to a preset, and the
 * validation of that URL. Matching depends on the service mode: built-in mode yields the relay
 * preset whatever the text, while own-key mode compares the normalized text with the known
 * endpoints. Validation answers twice for the same text, once whether it may be used and once
 * which notice to show, and the two must agree.
 */
#include "kit/ai_providers/model_provider_preset.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(ProviderPresets, TableAndLookup)
{
    const QList<ModelProviderPreset> byok = ModelProviderPreset::byokPresets();
    ASSERT_EQ(byok.size(), 14);
    EXPECT_EQ(byok.first().id(), QStringLiteral("openai"));
    EXPECT_EQ(byok.last().id(), QStringLiteral("lmstudio"));
    // The relay belongs to built-in mode and must not be offered among the presets for a user's
    // own key.
    for (const ModelProviderPreset &preset : byok)
        EXPECT_NE(preset.endpoint, ModelKnownEndpoint::Zelvo);
    EXPECT_TRUE(ModelProviderPreset::preset(QStringLiteral("openai")));
    // Lookup by id is exact: case matters, and "custom" or an empty id finds nothing.
    for (const char *missing : {"OpenAI", "custom", ""})
        EXPECT_FALSE(ModelProviderPreset::preset(QString::fromLatin1(missing))) << missing;
    const auto cn = ModelProviderPreset::preset(QStringLiteral("kimi-cn"));
    const auto intl = ModelProviderPreset::preset(QStringLiteral("kimi-intl"));
    // The two regional entries may differ in name but must suggest the same models.
    EXPECT_EQ(cn->textModelHint, intl->textModelHint);
    EXPECT_EQ(cn->visionModelHint, intl->visionModelHint);
    EXPECT_NE(cn->displayName, intl->displayName);
}

TEST(ProviderPresets, EffectivePresetByMode)
{
    test::ScopedEnv env;
    // The relay address is set so that the own-key rows can show that this very address matches no
    // preset there.
    env.set("ZELVO_RELAY_BASE_URL", "http://127.0.0.1:9/v1");
    EXPECT_EQ(ModelProviderPreset::effective(QString(), AIServiceMode::Zelvo)->id(), QStringLiteral("zelvo"));
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"https://api.openai.com/v1/", "openai"},
        {"https://API.OPENAI.COM/v1", "openai"},
        {"  https://api.openai.com/v1  ", "openai"},
        {"https://api.openai.com:443/v1", "openai"},
        {"https://api.openai.com/V1", nullptr},
        {"https://api.openai.com/v1/chat/completions", nullptr},
        {"http://api.openai.com/v1", nullptr},
        {"https://api.deepseek.com", "deepseek"},
        {"https://api.deepseek.com/v1", nullptr},
        {"http://127.0.0.1:9/v1", nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"http://localhost:11434/v1", "ollama"},
        {"http://127.0.0.1:11434/v1", nullptr},
        {"http://localhost:11435/v1", nullptr},
        {"https://api.moonshot.ai/v1", "kimi-intl"},
    };
    for (const Case &c : cases) {
        const auto preset = ModelProviderPreset::effective(QString::fromLatin1(c.text), AIServiceMode::Byok);
        // A null expected text stands for no preset, so both sides are turned into optionals
        // before they are compared.
        EXPECT_EQ(preset ? std::optional(preset->id()) : std::nullopt,
                  c.expected ? std::optional(QString::fromLatin1(c.expected)) : std::nullopt)
            << c.text;
    }
}

TEST(BaseURLValidation, ValidityAndNotices)
{
    const QString invalid = QStringLiteral("Base URL 格式不正确（示例：https://api.openai.com/v1）");
    const QString clear = QStringLiteral("非本机地址须使用 https，以免密钥明文发送");
    struct Case
    {
        const char *text;
        bool valid;
        std::optional<QString> notice;
    };
    // A blank text is not valid but gets no notice, since the user has not typed anything yet.
    // Otherwise a notice appears exactly when the text is refused, and plain http to a host other
    // than loopback has a notice of its own.
    const Case cases[] = {
        {"", false, std::nullopt},
        {" \n ", false, std::nullopt},
        {"  https://api.example.com/v1 \n", true, std::nullopt},
        {"api.example.com/v1", false, invalid},
        {"api.example.com:8080", false, invalid},
        {"ftp://api.example.com/v1", false, invalid},
        {"file:///tmp/x", false, invalid},
        {"HTTPS://api.example.com/v1", true, std::nullopt},
        {"https://", false, invalid},
        {"http://localhost:11434/v1", true, std::nullopt},
        {"http://127.0.0.1:8080/v1", true, std::nullopt},
        {"http://[::1]:8080/v1", true, std::nullopt},
        {"https://api.example.com/v1/", true, std::nullopt},
        {"https://api.example.com/v1/chat/completions", true, std::nullopt},
        // Plain http elsewhere would send the key in the clear.
        {"http://api.example.com/v1", false, clear},
        {"http://192.168.1.5:1234/v1", false, clear},
        // The request would not go to the path the text names, or a password would be stored in the clear.
        {"https://api.example.com/v1?key=1", false, invalid},
        {"https://api.example.com/v1#x", false, invalid},
        {"https://user:pw@api.example.com/v1", false, invalid},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(BYOKBaseURLValidation::isValid(text), c.valid) << c.text;
        EXPECT_EQ(BYOKBaseURLValidation::notice(text), c.notice) << c.text;
    }
    // User name and password are cut out and the rest stays as it was; a URL without them comes
    // back unchanged.
    EXPECT_EQ(BYOKBaseURLValidation::withoutUserInfo(QStringLiteral("https://user:pw@api.example.com/v1")),
              QStringLiteral("https://api.example.com/v1"));
    EXPECT_EQ(BYOKBaseURLValidation::withoutUserInfo(QStringLiteral("https://api.example.com/v1")),
              QStringLiteral("https://api.example.com/v1"));
}

} // namespace
} // namespace zelvo
