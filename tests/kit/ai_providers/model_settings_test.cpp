/*
 * Checks how model settings are stored, migrated and turned into providers. Plain settings live in
 * a preferences file and keys in a secret store, both fresh for each fixture test, and
 * ModelSettings reads from the two. ModelProviderSelector then builds a provider from the settings
 * at the moment of each call. The later tests cover the on-device provider, the observer that
 * reports quota refusals, and the store on the desktop keychain.
 */
#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/client/organize_quota_observer.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"

#include "tests/support/fakes/mock_provider.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zelvo {
namespace {

class ModelSettingsTest : public ::testing::Test
{
protected:
    QString prefsText() const
    {
        // Pending changes are flushed first, so that the text read below is what the preferences
        // really put on disk.
        preferences.sync();
        QFile file(preferences.filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The order of these members matters: the preferences need the directory's path, and the
    // settings need the preferences and the secrets. Destruction runs the other way, so the
    // directory goes last.
    test::TempDir dir;
    mutable Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    ModelSettings settings{preferences, secrets};
};

TEST_F(ModelSettingsTest, ServiceModeIsInferredOnceAndWrittenBack)
{
    struct Case
    {
        std::optional<QString> stored;
        QString textBaseURL;
        QString legacyBaseURL;
        AIServiceMode expected;
        /// Whether this build has a relay.
        bool relay = true;
    };
    // A stored mode counts only in its exact spelling. "Zelvo" with a capital is not recognized,
    // so the mode is inferred from the text URL and becomes own-key. An exact "zelvo" stands even
    // beside a URL or without a relay. A base URL of blanks counts as none, while a legacy URL is
    // a sign of a user with their own key.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("  \n"), QString(), AIServiceMode::Zelvo},
        // Without a relay a new user starts on their own key.
        {std::nullopt, QStringLiteral("  \n"), QString(), AIServiceMode::Byok, false},
        {std::nullopt, QString(), QStringLiteral("https://old.example/v1"), AIServiceMode::Byok},
        {QStringLiteral("Zelvo"), QStringLiteral("https://x.example/v1"), QString(), AIServiceMode::Byok},
        {QStringLiteral("zelvo"), QStringLiteral("https://x.example/v1"), QString(), AIServiceMode::Zelvo},
        {QStringLiteral("zelvo"), QString(), QString(), AIServiceMode::Zelvo, false},
    };
    for (const Case &c : cases) {
        test::ScopedEnv env;
        if (c.relay)
            env.set("ZELVO_RELAY_BASE_URL", "http://127.0.0.1:9/v1");
        else
            env.unset("ZELVO_RELAY_BASE_URL");
        // The settings object is shared by the rows and writes the inferred mode back, so without
        // this clearing one row's result would decide the next.
        for (const QString &key : preferences.keys())
            preferences.remove(key);
        if (c.stored)
            preferences.setValue(ModelSettings::kServiceModeKey, *c.stored);
        preferences.setValue(ModelSettings::kTextBaseURLKey, c.textBaseURL);
        preferences.setValue(ModelSettings::kLegacyBaseURLKey, c.legacyBaseURL);
        EXPECT_EQ(settings.serviceMode(), c.expected) << c.textBaseURL.toStdString();
        // The answer is now stored, so later calls read it instead of inferring it again.
        EXPECT_EQ(preferences.stringValue(ModelSettings::kServiceModeKey), aiServiceModeRawValue(c.expected));
    }
}

TEST_F(ModelSettingsTest, ByokConfigurationCountsStoredTextsAsTheyAre)
{
    // Three blanks count as a URL here, because the check does not trim. What is still missing is
    // the key, and the configuration is complete as soon as one is stored.
    settings.setTextBaseURL(QStringLiteral("   "));
    settings.setTextModel(QStringLiteral("m"));
    EXPECT_FALSE(settings.isTextBYOKConfigured());
    EXPECT_TRUE(settings.setTextAPIKey(QStringLiteral(" sk-1 ")));
    // The key comes back with its blanks: it is kept exactly as given.
    EXPECT_EQ(settings.textAPIKey(), QStringLiteral(" sk-1 "));
    EXPECT_TRUE(settings.isTextBYOKConfigured());
    // The key lives only in the secret store.
    EXPECT_FALSE(prefsText().contains(QStringLiteral("sk-1")));

    settings.setServiceMode(AIServiceMode::Byok);
    // Only the text side has been filled in, so own-key mode has nothing to use for vision.
    EXPECT_TRUE(settings.isVisionUnavailableInBYOK());
    EXPECT_TRUE(settings.setTextAPIKey(QString()));
    EXPECT_EQ(settings.textAPIKey(), std::nullopt);
    EXPECT_TRUE(settings.setTextAPIKey(QString())); // nothing stored: still true
    // An entry can exist and still hold no usable key. Empty bytes and bytes that are not UTF-8
    // both read as nullopt, the same as no entry.
    secrets->put(ModelSettings::kTextAccount, QByteArray());
    EXPECT_EQ(settings.textAPIKey(), std::nullopt);
    secrets->put(ModelSettings::kTextAccount, QByteArray("\xff\xfe", 2));
    EXPECT_EQ(settings.textAPIKey(), std::nullopt);
}

TEST_F(ModelSettingsTest, KeyStoreFailuresReadAsNoKeyAndFalse)
{
    EXPECT_TRUE(settings.setVisionAPIKey(QStringLiteral("v")));
    // The flags stand for read, write and remove. A failed read looks like a missing key, and a
    // failed write is reported as false.
    secrets->setFailing(true, true, false);
    EXPECT_EQ(settings.visionAPIKey(), std::nullopt);
    EXPECT_FALSE(settings.setVisionAPIKey(QStringLiteral("w")));
    secrets->setFailing(false, false, true);
    // An empty key asks for removal, which fails here. The old "v" must survive both this and the
    // failed write above.
    EXPECT_FALSE(settings.setVisionAPIKey(QString()));
    EXPECT_EQ(secrets->stored(ModelSettings::kVisionAccount), QByteArray("v"));
    secrets->setFailing(false, false, false);
    EXPECT_EQ(settings.reasoningProfile(), ModelReasoningProfile::Balanced);
    // The stored spelling must match exactly; an unknown one falls back to Balanced instead of
    // failing.
    preferences.setValue(ModelSettings::kReasoningProfileKey, QStringLiteral("Deep"));
    EXPECT_EQ(settings.reasoningProfile(), ModelReasoningProfile::Balanced);
    settings.setReasoningProfile(ModelReasoningProfile::Deep);
    EXPECT_EQ(settings.reasoningProfile(), ModelReasoningProfile::Deep);
}

TEST_F(ModelSettingsTest, LegacyMigration)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> oldKey;
        std::optional<QByteArray> textKey;
        QString textModel;
        bool moves;
    };
    // The old values move only if nothing would be overwritten or mixed. An old key may move when
    // the text account is empty or already holds the same key. A different text key, or a text
    // model already set, means that the current layout is in use, and then the old entries stay
    // where they are.
    const Case cases[] = {
        {"old key, no text key", QByteArray("old"), std::nullopt, QString(), true},
        {"same key in both", QByteArray("old"), QByteArray("old"), QString(), true},
        {"different text key", QByteArray("old"), QByteArray("new"), QString(), false},
        {"no old key, text key", std::nullopt, QByteArray("new"), QString(), false},
        {"current layout in use", QByteArray("old"), std::nullopt, QStringLiteral("current"), false},
    };
    for (const Case &c : cases) {
        // Preferences and both accounts are emptied because the rows share one fixture and an
        // earlier migration would otherwise show through.
        for (const QString &key : preferences.keys())
            preferences.remove(key);
        for (const QString &account : {ModelSettings::kLegacyAccount, ModelSettings::kTextAccount})
            secrets->remove(account);
        preferences.setValue(ModelSettings::kLegacyBaseURLKey, QStringLiteral("https://old.example/v1"));
        preferences.setValue(ModelSettings::kLegacyModelKey, QStringLiteral("old-model"));
        if (!c.textModel.isEmpty())
            preferences.setValue(ModelSettings::kTextModelKey, c.textModel);
        if (c.oldKey)
            secrets->put(ModelSettings::kLegacyAccount, *c.oldKey);
        if (c.textKey)
            secrets->put(ModelSettings::kTextAccount, *c.textKey);
        // The second run must change nothing, whether the first one moved the values or left them.
        for (int run = 0; run < 2; ++run)
            settings.migrateLegacyIfNeeded();
        EXPECT_EQ(settings.textBaseURL() == QStringLiteral("https://old.example/v1"), c.moves) << c.name;
        // A move takes the old entry away, while a refused move leaves it in place, so no value is
        // lost.
        EXPECT_EQ(preferences.contains(ModelSettings::kLegacyBaseURLKey), !c.moves) << c.name;
        EXPECT_EQ(secrets->stored(ModelSettings::kLegacyAccount).has_value(), !c.moves && c.oldKey) << c.name;
        if (c.moves) {
            EXPECT_EQ(settings.textModel(), QStringLiteral("old-model")) << c.name;
            EXPECT_EQ(secrets->stored(ModelSettings::kTextAccount), QByteArray("old")) << c.name;
        } else {
            EXPECT_EQ(secrets->stored(ModelSettings::kTextAccount), c.textKey) << c.name;
        }
        // The old layout fills only the text side.
        EXPECT_TRUE(settings.visionBaseURL().isEmpty());
    }
}

TEST_F(ModelSettingsTest, InstallationIdentifier)
{
    const QString upper = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    secrets->put(ModelSettings::kBuiltinIdentityAccount, upper.toUtf8());
    // The identifier is handed out in lower case, but the stored bytes are left in the case they
    // had.
    EXPECT_EQ(settings.builtinIdentityToken(), upper.toLower());
    EXPECT_EQ(secrets->stored(ModelSettings::kBuiltinIdentityAccount), upper.toUtf8());

    // The four values fail for different reasons: the nil UUID, a version digit of 9 at the start
    // of the third group, a variant digit of 7 at the start of the fourth, and a text that is no
    // UUID. In the good one above, these digits are 4 and 9.
    for (const char *unusable : {"00000000-0000-0000-0000-000000000000", "3f2504e0-4f89-91d3-9a0c-0305e82c3301",
                                 "3f2504e0-4f89-41d3-7a0c-0305e82c3301", "not a uuid"}) {
        secrets->put(ModelSettings::kBuiltinIdentityAccount, QByteArray(unusable));
        const std::optional<QString> made = settings.ensureBuiltinInstallationID();
        ASSERT_TRUE(made) << unusable;
        EXPECT_TRUE(ModelSettings::isInstallationIdentifier(*made));
        EXPECT_EQ(*made, made->toLower());
        // The replacement is stored as well as returned, which is why the second call below gives
        // the same identifier instead of making another.
        EXPECT_EQ(secrets->stored(ModelSettings::kBuiltinIdentityAccount), made->toUtf8());
        EXPECT_EQ(settings.ensureBuiltinInstallationID(), made);
    }
    secrets->remove(ModelSettings::kBuiltinIdentityAccount);
    // With no entry left and writes failing, a new identifier could not be found again later, so
    // none is handed out.
    secrets->setFailing(false, true, false);
    EXPECT_EQ(settings.builtinIdentityToken(), std::nullopt);
    EXPECT_FALSE(settings.isTextConfigured());
}

TEST_F(ModelSettingsTest, SelectionFollowsTheSettingsAtEachCall)
{
    std::vector<std::pair<QString, AICapability>> builtinCalls;
    // The factory stands in for the relay and records the token and capability of each call, so
    // the test sees what the selector passes on.
    const ModelProviderSelector selector(settings, [&](const QString &token, ModelReasoningProfile, AICapability capability) {
        builtinCalls.emplace_back(token, capability);
        return std::make_shared<MockProvider>(true, QStringLiteral("relay"));
    });
    settings.setServiceMode(AIServiceMode::Zelvo);
    ASSERT_TRUE(selector.selectText());
    ASSERT_TRUE(selector.selectVision());
    ASSERT_EQ(builtinCalls.size(), 2u);
    // Both calls carry the same token, because the installation identifier is kept and not made
    // anew for each provider.
    EXPECT_EQ(builtinCalls[0].first, builtinCalls[1].first);
    EXPECT_EQ(builtinCalls[1].second, AICapability::Vision);
    // By default built-in mode yields the relay provider, unavailable while no relay address is configured.
    {
        test::ScopedEnv noRelay;
        // An empty address counts as no relay. The selector still returns a provider, and the
        // refusal shows only in isAvailable.
        noRelay.set("ZELVO_RELAY_BASE_URL", "");
        const std::shared_ptr<ModelProvider> relay = ModelProviderSelector(settings).selectText();
        ASSERT_TRUE(relay);
        EXPECT_FALSE(relay->isAvailable());
    }
    // A factory that answers none leaves built-in mode without a provider.
    EXPECT_FALSE(ModelProviderSelector(settings, [](const QString &, ModelReasoningProfile, AICapability) {
                     return std::shared_ptr<ModelProvider>();
                 }).selectText());

    settings.setServiceMode(AIServiceMode::Byok);
    settings.setTextBaseURL(QStringLiteral("https://api.example.com/v1"));
    settings.setTextModel(QStringLiteral("first"));
    // URL and model are there but the key is not, so no text provider is made.
    EXPECT_FALSE(selector.selectText());
    settings.setVisionBaseURL(QStringLiteral("https://api.example.com/v1"));
    settings.setVisionModel(QStringLiteral("v"));
    settings.setVisionAPIKey(QStringLiteral("vk"));
    // Vision has its own URL, model and key, and works while the text side still lacks its key.
    EXPECT_TRUE(selector.selectVision());
    settings.setTextAPIKey(QStringLiteral("tk"));
    // Whatever is handed out reports its calls.
    const auto unwrap = [](const std::shared_ptr<ModelProvider> &provider) {
        const auto reporting = std::dynamic_pointer_cast<ReportingProvider>(provider);
        return reporting ? std::dynamic_pointer_cast<OpenAICompatibleProvider>(reporting->inner()) : nullptr;
    };
    const auto first = unwrap(selector.selectText());
    settings.setTextModel(QStringLiteral("second"));
    const auto second = unwrap(selector.selectText());
    ASSERT_TRUE(first && second);
    // The first provider keeps the model it was built with; a change of settings reaches only
    // providers selected afterwards.
    EXPECT_EQ(first->model(), QStringLiteral("first"));
    EXPECT_EQ(second->model(), QStringLiteral("second"));
}

TEST(OnDeviceProvider, IsNeverAvailable)
{
    AppleFMProvider provider;
    EXPECT_FALSE(AppleFMProvider::isSupported());
    EXPECT_FALSE(provider.isAvailable());
    int commits = 0;
    try {
        test::waitForTask(provider.complete(ModelRequest::textConnectionProbe(), [&] { ++commits; }));
        ADD_FAILURE() << "no error";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, ModelProviderError::of(ModelProviderError::Case::Unavailable));
    }
    // The refusal comes before the commit, so a caller never takes the request as sent.
    EXPECT_EQ(commits, 0);
}

TEST(QuotaObserver, ReportsQuotaRefusalsOnTheGuiThreadBeforeRethrowing)
{
    using Case = ModelProviderError::Case;
    struct Row
    {
        Case inner;
        std::optional<BuiltinQuotaRecoveryReason> reason;
    };
    // Three refusals have something the user can do or wait for and carry a reason. The other
    // three, among them an ordinary rate limit, pass through without a report.
    const Row rows[] = {
        {Case::BuiltinQuotaExhausted, BuiltinQuotaRecoveryReason::Exhausted},
        {Case::BuiltinTopupRequired, BuiltinQuotaRecoveryReason::TopupRequired},
        {Case::BuiltinPaused, BuiltinQuotaRecoveryReason::Maintenance},
        {Case::BuiltinPoolExhausted, std::nullopt},
        {Case::BuiltinConsentDeclined, std::nullopt},
        {Case::RateLimited, std::nullopt},
    };
    for (const Row &row : rows) {
        std::vector<BuiltinQuotaRecoveryReason> seen;
        bool onGuiThread = false;
        // The inner provider is marked unavailable to show that the observer passes that answer on
        // unchanged.
        OrganizeQuotaObserver observer(std::make_shared<MockProvider>(false, ModelProviderError::of(row.inner)),
                                       [&](BuiltinQuotaRecoveryReason reason) {
                                           seen.push_back(reason);
                                           onGuiThread = QThread::currentThread() == qApp->thread();
                                       });
        EXPECT_FALSE(observer.isAvailable());
        try {
            test::waitForTask(observer.complete(ModelRequest::textConnectionProbe()));
            ADD_FAILURE() << "no error";
        } catch (const ModelProviderError &error) {
            EXPECT_EQ(error, ModelProviderError::of(row.inner));
            // Counted inside the handler: the report must already have been made when the error
            // reaches the caller, not some time later.
            EXPECT_EQ(seen.size(), row.reason ? 1u : 0u);
        }
        if (row.reason) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], *row.reason);
            EXPECT_TRUE(onGuiThread);
        }
    }
    int calls = 0;
    std::stop_source stopped;
    // The stop is requested before the call starts. The inner refusal still comes through as an
    // error, but nobody is waiting for it any more, so nothing is reported.
    stopped.request_stop();
    OrganizeQuotaObserver observer(
        std::make_shared<MockProvider>(true, ModelProviderError::of(Case::BuiltinQuotaExhausted)),
        [&](BuiltinQuotaRecoveryReason) { ++calls; });
    EXPECT_THROW(test::waitForTask(observer.complete(ModelRequest::textConnectionProbe(), {}, stopped.get_token())),
                 ModelProviderError);
    EXPECT_EQ(calls, 0);
    OrganizeQuotaObserver fine(std::make_shared<MockProvider>(true, QStringLiteral("ok")),
                               [&](BuiltinQuotaRecoveryReason) { ++calls; });
    // A successful reply passes through untouched and leaves the count at zero.
    EXPECT_EQ(test::waitForTask(fine.complete(ModelRequest::textConnectionProbe())), QStringLiteral("ok"));
    EXPECT_EQ(calls, 0);
}

TEST(SecretServiceKeychain, TestServiceNameIsTheProcessOwn)
{
    EXPECT_EQ(byokKeychainServiceName(false), QStringLiteral("com.vossel.quillmate.byok"));
    // The process id keeps test runs that go on at the same time apart, and away from the entries
    // under the regular name.
    EXPECT_EQ(byokKeychainServiceName(true),
              QStringLiteral("com.vossel.quillmate.byok.tests.pid") + QString::number(::getpid()));
}

TEST(SecretServiceKeychain, RoundTripOnTheDesktopKeychain)
{
    // Needs a Secret Service (gnome-keyring under dbus-run-session); elsewhere the store reports failures.
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()
        || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no Secret Service in this session";
    const std::shared_ptr<KeychainSecretStore> store = KeychainSecretStore::forService(byokKeychainServiceName(true));
    const QString account = QStringLiteral("round-trip");
    ASSERT_EQ(store->write(account, QByteArray("secret")), SecretStore::Status::Success);
    // Without this the read could be answered from memory and would prove nothing about the
    // keychain. The same goes for the removal below.
    store->forgetCached();
    EXPECT_EQ(store->read(account).data, QByteArray("secret"));
    EXPECT_EQ(store->remove(account), SecretStore::Status::Success);
    store->forgetCached();
    EXPECT_EQ(store->read(account).status, SecretStore::Status::NotFound);
}

} // namespace
} // namespace zelvo
