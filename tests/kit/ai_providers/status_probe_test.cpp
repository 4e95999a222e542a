// What the status reads of the settings: the text provider the selector hands out, and that every provider handed
// out reports its calls under its capability.

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/fakes/mock_provider.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Case = ModelProviderError::Case;

class StatusProbeTest : public ::testing::Test
{
protected:
    // The reported texts are those of the interface language: pin it to Chinese.
    void SetUp() override
    {
        previousLanguages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(previousLanguages); }

    std::optional<QStringList> previousLanguages;
    test::TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    ModelSettings settings{preferences, secrets};
};

TEST_F(StatusProbeTest, ATextProviderMustBeSelectedAndAvailable)
{
    settings.setServiceMode(AIServiceMode::Byok);
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings));
    settings.setTextBaseURL(QStringLiteral("https://api.example.com/v1"));
    settings.setTextModel(QStringLiteral("m"));
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings)); // no key yet
    settings.setTextAPIKey(QStringLiteral("sk-1"));
    EXPECT_TRUE(AIStatusCenter::textProviderAvailable(settings));
    // A vision model alone does not make text available.
    settings.clearTextAPIKey();
    settings.setVisionBaseURL(QStringLiteral("https://api.example.com/v1"));
    settings.setVisionModel(QStringLiteral("v"));
    settings.setVisionAPIKey(QStringLiteral("sk-2"));
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings));

    settings.setServiceMode(AIServiceMode::Zelvo);
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings)); // no relay client
    const auto relay = [](bool available) {
        return [available](const QString &, ModelReasoningProfile, AICapability) -> std::shared_ptr<ModelProvider> {
            return std::make_shared<MockProvider>(available, QString());
        };
    };
    EXPECT_TRUE(AIStatusCenter::textProviderAvailable(settings, relay(true)));
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings, relay(false)));
    // Without an installation identifier (the keychain refuses to store one) there is no relay provider.
    secrets->setFailing(true, true, false);
    EXPECT_FALSE(AIStatusCenter::textProviderAvailable(settings, relay(true)));
}

TEST_F(StatusProbeTest, HandedOutProvidersReportUnderTheirCapability)
{
    AIStatusCenter center([] { return true; }, AIStatusLocalization::Context::canonicalZhHans(),
                          std::make_shared<ManualClock>());
    ModelProviderSelector selector(
        settings, [](const QString &, ModelReasoningProfile, AICapability capability) -> std::shared_ptr<ModelProvider> {
            if (capability == AICapability::Vision)
                return std::make_shared<MockProvider>(true, ModelProviderError::of(Case::BuiltinPoolExhausted));
            return std::make_shared<MockProvider>(true, ModelProviderError::of(Case::RateLimited));
        });
    selector.setStatusCenter(&center);
    settings.setServiceMode(AIServiceMode::Zelvo);
    const ModelRequest request = ModelRequest::textConnectionProbe();
    for (const std::shared_ptr<ModelProvider> &provider : {selector.selectText(), selector.selectVision()}) {
        ASSERT_TRUE(std::dynamic_pointer_cast<ReportingProvider>(provider));
        EXPECT_THROW(test::waitForTask(provider->complete(request)), ModelProviderError);
    }
    EXPECT_EQ(center.indicator(),
              AIStatusCenter::Indicator::recentFailure(QStringLiteral("文本模型：请求被限流；视觉模型：Zelvo 本月免费额度已用完")));
}

} // namespace
} // namespace zelvo
