/*
 * Checks when a SemanticDecisionRouter is built and which providers it gets, from two sources: the
 * built-in relay service and an experiment switched on by environment variables.
 * SemanticDecisionAssembly::router takes mode, flag, consent and identity as arguments, while
 * configuredRouter reads them from Preferences and a secret store and makes the identity when the
 * settings allow it. A null router means that none is to be used; a router without providers
 * exists but decides nothing. One test sends a question through an assembled router to a fake
 * server to see the path and the identity that arrive there.
 */
#include "kit/skills/semantic_decision_assembly.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/ruv_decision_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/base/preferences.h"
#include "kit/skills/ruv_experiment.h"
#include "kit/skills/semantic_decision_router.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/off_gui_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QString kAssemblyInstallation = QStringLiteral("3f2b8c1d-4e5a-4b6c-9d7e-8f9a0b1c2d3e");

// Gives null for a null router, for a missing primary and for a primary of another type. The
// pointer belongs to the router, so the caller must keep the router alive while using it.
ZelvoDecisionProvider *relayPrimary(const std::shared_ptr<SemanticDecisionRouter> &router)
{
    return router ? dynamic_cast<ZelvoDecisionProvider *>(router->primary().get()) : nullptr;
}

TEST(SemanticDecisionAssemblyTest, OnlyTheBuiltInServiceWithFlagConsentAndIdentityGetsARouter)
{
    const ZelvoRelayIdentity identity{kAssemblyInstallation};
    // The first row grants everything and each later row takes away exactly one input, so every
    // one of the four is shown to be necessary.
    const struct
    {
        const char *name;
        AIServiceMode mode;
        bool flag;
        bool consent;
        bool withIdentity;
        bool router;
    } cases[] = {
        {"all given", AIServiceMode::Zelvo, true, true, true, true},
        {"own key", AIServiceMode::Byok, true, true, true, false},
        {"flag off", AIServiceMode::Zelvo, false, true, true, false},
        {"no consent", AIServiceMode::Zelvo, true, false, true, false},
        {"no identity", AIServiceMode::Zelvo, true, true, false, false},
    };
    for (const auto &c : cases) {
        const std::shared_ptr<SemanticDecisionRouter> router = SemanticDecisionAssembly::router(
            c.mode, c.flag, c.consent, c.withIdentity ? std::optional(identity) : std::nullopt, nullptr);
        ASSERT_EQ(router != nullptr, c.router) << c.name;
        if (!router)
            continue;
        ASSERT_NE(relayPrimary(router), nullptr) << c.name;
        // The installation id itself serves as the token.
        EXPECT_EQ(relayPrimary(router)->token(), kAssemblyInstallation);
        EXPECT_EQ(router->backup(), nullptr);
    }
}

TEST(SemanticDecisionAssemblyTest, AnOverrideIsReturnedUnchangedWhateverTheSettings)
{
    const auto override = std::make_shared<SemanticDecisionRouter>();
    // Mode, flag, consent and identity would each rule out a router on their own, so getting the
    // same pointer back shows that the override is taken before any of them is considered.
    EXPECT_EQ(SemanticDecisionAssembly::router(AIServiceMode::Byok, false, false, std::nullopt, override), override);
    // The experiment's router has the override's type.
    const std::shared_ptr<SemanticDecisionRouter> ruv =
        RuvExperiment::router({{RuvExperiment::EnvironmentKey::enabled, QStringLiteral("1")}});
    EXPECT_EQ(SemanticDecisionAssembly::router(AIServiceMode::Zelvo, true, true, std::nullopt, ruv), ruv);
}

// GoogleTest makes a new fixture object for each test, so preferences and secrets start empty
// every time. The folder is declared before the preferences and is therefore destroyed after them,
// which keeps the file's place valid while they still exist.
class ConfiguredRouterTest : public ::testing::Test
{
protected:
    void SetUp() override { preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.conf"))); }

    // An empty optional leaves its key unset, which is a different case from storing false.
    void store(std::optional<QString> mode, std::optional<bool> flag, std::optional<bool> consent)
    {
        if (mode)
            preferences->setValue(ModelSettings::kServiceModeKey, *mode);
        if (flag)
            preferences->setValue(SemanticDecisionAssembly::flagDefaultsKey, *flag);
        // The consent key is written out here and not taken from a constant, so it has to be kept
        // equal to the key that configuredRouter reads.
        if (consent)
            preferences->setValue(QStringLiteral("ai.builtin.consent.accepted"), *consent);
    }

    std::shared_ptr<SemanticDecisionRouter> configured()
    {
        // The application calls it off the GUI thread only; so do the tests.
        return test::offGuiThread([this] { return SemanticDecisionAssembly::configuredRouter(*preferences, secrets); });
    }

    test::TempDir dir;
    std::unique_ptr<Preferences> preferences;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
};

TEST_F(ConfiguredRouterTest, WithoutModeFlagOrConsentThereIsNoRouterAndNoIdentityIsMade)
{
    const struct
    {
        const char *name;
        std::optional<QString> mode;
        std::optional<bool> flag;
        std::optional<bool> consent;
    } cases[] = {
        {"own key", QStringLiteral("byok"), true, true},
        {"flag off", QStringLiteral("zelvo"), false, true},
        {"flag absent", QStringLiteral("zelvo"), std::nullopt, true},
        {"consent absent", QStringLiteral("zelvo"), true, std::nullopt},
        {"consent refused", QStringLiteral("zelvo"), true, false},
    };
    for (const auto &c : cases) {
        // All rows share one Preferences object. Without this, the "consent absent" row would
        // still find the true stored by the row before it and would get a router.
        for (const QString &key : preferences->keys())
            preferences->remove(key);
        store(c.mode, c.flag, c.consent);
        EXPECT_EQ(configured(), nullptr) << c.name;
        // The identity must not be created as a side effect of a check that ends in no router.
        EXPECT_FALSE(secrets->stored(ModelSettings::kBuiltinIdentityAccount)) << c.name;
    }
}

TEST_F(ConfiguredRouterTest, AllowedSettingsMakeTheIdentityWhenNeededAndUseIt)
{
    store(QStringLiteral("zelvo"), true, true);
    const std::shared_ptr<SemanticDecisionRouter> first = configured();
    ASSERT_NE(relayPrimary(first), nullptr);
    // The secret store was empty before the call, so this identity was made by configuredRouter,
    // and the router's token must be the very value that was stored.
    const std::optional<QByteArray> made = secrets->stored(ModelSettings::kBuiltinIdentityAccount);
    ASSERT_TRUE(made);
    EXPECT_EQ(relayPrimary(first)->token(), QString::fromUtf8(*made));
    // Made afresh each time, with the identity kept.
    const std::shared_ptr<SemanticDecisionRouter> second = configured();
    // The first router is still held, so two different pointers really mean two objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(relayPrimary(second)->token(), QString::fromUtf8(*made));
}

TEST_F(ConfiguredRouterTest, AKeychainThatCannotStoreAnIdentityGivesNoRouter)
{
    store(QStringLiteral("zelvo"), true, true);
    // The settings allow a router here, so the null result comes from the identity alone: one that
    // cannot be stored is not used for a single session either.
    secrets->setFailing(true, true, false);
    EXPECT_EQ(configured(), nullptr);
}

TEST_F(ConfiguredRouterTest, TheAssembledRouterAsksTheRelayWithTheIdentityAndWithoutARelayDecidesNothing)
{
    store(QStringLiteral("zelvo"), true, true);
    // Stored beforehand, so that the authorization header can be compared with a known value.
    secrets->put(ModelSettings::kBuiltinIdentityAccount, kAssemblyInstallation.toUtf8());
    const std::shared_ptr<SemanticDecisionRouter> router = configured();
    ASSERT_NE(router, nullptr);
    // Two candidates are the fewest a router will ask about; with one, nothing would reach the
    // relay.
    const SemanticChoiceRequest request{QStringLiteral("a.pdf"), QStringLiteral("Pick"),
                                        {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}}};

    test::FakeChatServer relay;
    ASSERT_TRUE(relay.start());
    test::ScopedEnv env;
    // Set after the router was built and changed again below for the same router, so the address
    // must be looked up for each request and not once at construction.
    env.set("ZELVO_RELAY_BASE_URL", relay.url().toUtf8());
    // A refusal, so that the application's hooks note it but start no quota refresh that would outlive the test.
    relay.enqueue(test::FakeChatServer::Reply::withStatus(503));
    // The relay's 503 is not passed on as an error: with no backup to turn to, the router gives no
    // decision.
    EXPECT_FALSE(test::waitForTask(router->choose(request)));
    ASSERT_EQ(relay.requests().size(), 1);
    EXPECT_EQ(relay.requests().first().path, "/v1/decisions");
    EXPECT_EQ(relay.requests().first().headers.value("authorization"), "Bearer " + kAssemblyInstallation.toUtf8());

    // This build has no relay: the client says it is not configured, sends nothing, and no decision is made.
    env.set("ZELVO_RELAY_BASE_URL", QByteArray());
    EXPECT_FALSE(test::waitForTask(router->choose(request)));
    // Still the one request from before, so the second question never left the client.
    EXPECT_EQ(relay.requests().size(), 1);
}

TEST(RuvExperimentTest, TheEnvironmentChoosesTheProviders)
{
    using Key = RuvExperiment::EnvironmentKey;
    const QString account = QStringLiteral("0123456789abcdef0123456789abcdef");
    const struct
    {
        const char *name;
        QMap<QString, QString> environment;
        // The three flags are separate because an enabled experiment gives a router even when no
        // provider can be made from the keys.
        bool router;
        bool primary;
        bool backup;
    } cases[] = {
        {"not enabled", {{Key::tessaryKey, QStringLiteral("k")}}, false, false, false},
        {"enabled as a word", {{Key::enabled, QStringLiteral("true")}, {Key::tessaryKey, QStringLiteral("k")}}, false,
         false, false},
        {"a space before the 1", {{Key::enabled, QStringLiteral(" 1")}, {Key::tessaryKey, QStringLiteral("k")}}, false,
         false, false},
        {"enabled without keys", {{Key::enabled, QStringLiteral("1")}}, true, false, false},
        {"the vendor's key", {{Key::enabled, QStringLiteral("1")}, {Key::tessaryKey, QStringLiteral("k")}}, true, true,
         false},
        {"an empty vendor key", {{Key::enabled, QStringLiteral("1")}, {Key::tessaryKey, QString()}}, true, false, false},
        {"the Cloudflare key without account",
         {{Key::enabled, QStringLiteral("1")}, {Key::cloudflareKey, QStringLiteral("c")}}, true, false, false},
        {"the Cloudflare key and account",
         {{Key::enabled, QStringLiteral("1")}, {Key::cloudflareKey, QStringLiteral("c")}, {Key::cloudflareAccount, account}},
         true, false, true},
        {"both",
         {{Key::enabled, QStringLiteral("1")},
          {Key::tessaryKey, QStringLiteral(" k ")},
          {Key::cloudflareKey, QStringLiteral("c")},
          {Key::cloudflareAccount, account}},
         true, true, true},
    };
    // Only the exact value "1" enables the experiment; "true" and " 1" do not. The vendor's key
    // makes the primary and an empty one counts as missing. The backup needs both the Cloudflare
    // key and the account, so the key alone leaves it out.
    for (const auto &c : cases) {
        const std::shared_ptr<SemanticDecisionRouter> router = RuvExperiment::router(c.environment);
        ASSERT_EQ(router != nullptr, c.router) << c.name;
        if (!router)
            continue;
        // Casting a null provider gives null, so a missing provider and one of another type both
        // count as absent here.
        const auto *primary = dynamic_cast<RuvDecisionProvider *>(router->primary().get());
        const auto *backup = dynamic_cast<RuvDecisionProvider *>(router->backup().get());
        EXPECT_EQ(primary != nullptr, c.primary) << c.name;
        EXPECT_EQ(backup != nullptr, c.backup) << c.name;
        if (primary) {
            EXPECT_EQ(primary->endpoint(), RuvDecisionProvider::Endpoint::tessary()) << c.name;
            // Used as it stands, untrimmed.
            EXPECT_EQ(primary->apiKey(), c.environment.value(Key::tessaryKey)) << c.name;
        }
        if (backup) {
            EXPECT_EQ(backup->endpoint(), RuvDecisionProvider::Endpoint::cloudflare(account)) << c.name;
            EXPECT_EQ(backup->apiKey(), QStringLiteral("c")) << c.name;
        }
    }
    EXPECT_EQ(RuvExperiment::configuredRouter(), nullptr);
}

TEST(RuvExperimentTest, ARouterWithoutProvidersDecidesNothing)
{
    const std::shared_ptr<SemanticDecisionRouter> router =
        RuvExperiment::router({{RuvExperiment::EnvironmentKey::enabled, QStringLiteral("1")}});
    ASSERT_NE(router, nullptr);
    // Two candidates pass the router's limit on their number, so the missing answer is due to the
    // missing providers.
    const SemanticChoiceRequest request{QStringLiteral("s"), QStringLiteral("i"),
                                        {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}}};
    EXPECT_FALSE(test::waitForTask(router->choose(request)));
}

} // namespace
} // namespace zelvo
