#include "app/settings/model_settings_view.h"

#include "app/settings/builtin_balance_panel.h"
#include "app/settings/model_endpoint_group.h"
#include "app/settings/model_notice_bar.h"
#include "app/settings/service_mode_card.h"
#include "app/settings/settings_context.h"
#include "app/settings/settings_field.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/model_known_endpoint.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/ai_status_localization.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QAccessible>
#include <QAtomicInt>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using test::FakeChatServer;

const QString kModelViewInvalidText = QStringLiteral("Base URL 格式不正确（示例：https://api.deepseek.com）");
const QString kModelViewClearText = QStringLiteral("非本机地址须使用 https，以免密钥明文发送");

QString modelViewCapability(AICapability capability)
{
    return capability == AICapability::Text ? QStringLiteral("text") : QStringLiteral("vision");
}

bool modelViewWaitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class ModelSettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
        m_secrets = std::make_shared<InMemorySecretStore>();
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
    }

    ModelSettingsServices services()
    {
        ModelSettingsServices services = ModelSettingsServices::inert(*m_prefs, m_secrets);
        services.forgetDecline = [this] { m_calls << QStringLiteral("forgetDecline"); };
        services.refreshAvailability = [this] { m_calls << QStringLiteral("refreshAvailability"); };
        services.reportSuccess = [this](AICapability c) { m_calls << QStringLiteral("success:") + modelViewCapability(c); };
        services.reportFailure = [this](const QString &description, AICapability c) {
            m_calls << QStringLiteral("failure:%1:%2").arg(modelViewCapability(c), description);
        };
        services.refreshQuota = [this](std::stop_token stop) {
            m_calls << QStringLiteral("refreshQuota");
            m_refreshStops.push_back(std::move(stop));
        };
        services.refreshQuotaIfStale = [this](std::chrono::seconds interval) {
            m_calls << QStringLiteral("refreshQuotaIfStale:%1").arg(interval.count());
        };
        // The product's descriptions, in the current localization.
        services.describe = [](std::exception_ptr error) {
            return ReportingProvider::describe(error, AIStatusLocalization::Context::current());
        };
        services.transferTimeout = std::chrono::milliseconds(5000);
        return services;
    }

    /// Own-key mode with a complete text endpoint on the fake server.
    void storeTextEndpoint(const QString &key = QStringLiteral("sk-test-1"))
    {
        m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
        m_prefs->setValue(ModelSettings::kTextBaseURLKey, m_server.url());
        m_prefs->setValue(ModelSettings::kTextModelKey, QStringLiteral("m-text"));
        if (!key.isEmpty())
            m_secrets->put(ModelSettings::kTextAccount, key.toUtf8());
    }
    void storeVisionEndpoint(const QString &key = QStringLiteral("sk-vision"))
    {
        m_prefs->setValue(ModelSettings::kVisionBaseURLKey, m_server.url());
        m_prefs->setValue(ModelSettings::kVisionModelKey, QStringLiteral("m-vision"));
        if (!key.isEmpty())
            m_secrets->put(ModelSettings::kVisionAccount, key.toUtf8());
    }

    std::unique_ptr<ModelSettingsView> makeView(std::optional<ModelSettingsServices> custom = std::nullopt)
    {
        SettingsContext context;
        context.preferences = m_prefs.get();
        auto view = std::make_unique<ModelSettingsView>(context, custom ? std::move(*custom) : services());
        view->resize(480, 900);
        EXPECT_TRUE(modelViewWaitUntil([&] { return view->keysLoaded(); }));
        m_calls.clear();
        return view;
    }

    static ModelEndpointGroup *group(ModelSettingsView &view, const QString &name)
    {
        return view.findChild<ModelEndpointGroup *>(QStringLiteral("settings.models.") + name);
    }
    /// Replaces a field's text as typing would, reporting one edit.
    static void type(SettingsField *field, const QString &text)
    {
        ASSERT_TRUE(field);
        field->lineEdit()->setText(text);
        Q_EMIT field->lineEdit()->textEdited(text);
    }
    /// Types a key and leaves the field, which stores it.
    static void typeKey(SettingsField *field, const QString &text)
    {
        type(field, text);
        Q_EMIT field->lineEdit()->editingFinished();
    }
    static void choosePreset(ModelEndpointGroup *group, const QString &id)
    {
        QComboBox *picker = group->presetPicker();
        const int index = picker->findData(id);
        ASSERT_GE(index, 0) << id.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
    /// Lets the keys' queue and its answers finish.
    static void settle(ModelSettingsView &view)
    {
        view.keyQueue().waitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static bool finished(ModelSettingsView &view, bool vision = false)
    {
        return modelViewWaitUntil([&] { return vision ? !view.visionTesting() : !view.textTesting(); });
    }

    test::TempDir m_dir;
    FakeChatServer m_server;
    std::unique_ptr<Preferences> m_prefs;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    QStringList m_calls;
    /// The stop tokens the tab handed to `refreshQuota`, in order.
    std::vector<std::stop_token> m_refreshStops;
};

// Connection tests -----------------------------------------------------------------------------------------------

TEST_F(ModelSettingsViewTest, TextTestSucceedsWithAnyReplyAndSendsTheStoredEndpoint)
{
    storeTextEndpoint();
    m_server.enqueue(FakeChatServer::Reply::content(QStringLiteral("not ok at all")));
    auto view = makeView();
    view->startTextTest();
    EXPECT_TRUE(view->textTesting());
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult(), ModelTestResult::success(QStringLiteral("连接成功")));
    EXPECT_EQ(group(*view, "text")->resultLabel()->text(), QStringLiteral("连接成功"));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("success:text"))) << m_calls.join(u',').toStdString();
    EXPECT_TRUE(m_calls.contains(QStringLiteral("forgetDecline")));
    ASSERT_EQ(m_server.requests().size(), 1);
    const FakeChatServer::Request &request = m_server.requests().first();
    EXPECT_EQ(request.path, QByteArray("/v1/chat/completions"));
    EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer sk-test-1"));
    const QJsonObject body = request.json();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("m-text"));
    EXPECT_EQ(body.value("messages").toArray().at(1).toObject().value("content").toString(), QStringLiteral("回复 ok"));
    EXPECT_FALSE(body.contains("temperature"));
    EXPECT_FALSE(request.headers.contains("x-zelvo-feature"));
}

TEST_F(ModelSettingsViewTest, RateLimitedTestFailsAndIsReported)
{
    storeTextEndpoint();
    m_server.enqueue(FakeChatServer::Reply::withStatus(429, R"({"error":{"message":"slow down"}})"));
    auto view = makeView();
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult(), ModelTestResult::failure(QStringLiteral("失败：请求被限流")));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("failure:text:请求被限流"))) << m_calls.join(u',').toStdString();
    EXPECT_FALSE(m_calls.contains(QStringLiteral("success:text")));
}

TEST_F(ModelSettingsViewTest, PreconditionsFailWithoutAnyConnection)
{
    struct Case
    {
        const char *name;
        QString storedBaseURL;
        QString typedKey;
        QString typedModel;
        QString expected;
    };
    const QString url = QStringLiteral("http://127.0.0.1:9/v1");
    const QList<Case> cases{
        {"no scheme", QStringLiteral("api.example.com/v1"), QStringLiteral("k"), QStringLiteral("m"), kModelViewInvalidText},
        {"plain http elsewhere", QStringLiteral("http://api.example.com/v1"), QStringLiteral("k"), QStringLiteral("m"),
         kModelViewClearText},
        {"query", QStringLiteral("https://api.example.com/v1?x=1"), QStringLiteral("k"), QStringLiteral("m"), kModelViewInvalidText},
        {"empty key", url, QString(), QStringLiteral("m"), QStringLiteral("还没填密钥")},
        {"spaces key", url, QStringLiteral("   "), QStringLiteral("m"), QStringLiteral("还没填密钥")},
        {"line break model", url, QStringLiteral("k"), QStringLiteral("\n"), QStringLiteral("还没填模型名")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
        m_prefs->setValue(ModelSettings::kTextBaseURLKey, c.storedBaseURL);
        // The keychain still holds an older key: the form's field decides.
        m_secrets->put(ModelSettings::kTextAccount, "older");
        auto view = makeView();
        typeKey(group(*view, "text")->keyField(), c.typedKey);
        type(group(*view, "text")->modelField(), c.typedModel);
        settle(*view);
        m_prefs->setValue(ModelSettings::kTextBaseURLKey, c.storedBaseURL);
        m_calls.clear();
        view->startTextTest();
        ASSERT_TRUE(finished(*view));
        EXPECT_EQ(view->textResult(), ModelTestResult::failure(c.expected));
        EXPECT_FALSE(m_calls.join(u',').contains(QStringLiteral("failure:")));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ModelSettingsViewTest, KeychainDisagreementsFailBeforeSending)
{
    storeTextEndpoint(QStringLiteral("stored-key"));
    auto view = makeView();
    // Another key in the keychain than in the form (the new key's write did not take).
    m_secrets->put(ModelSettings::kTextAccount, "someone-elses");
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult().line, QStringLiteral("钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴"));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("refreshAvailability")));

    m_secrets->setFailing(true, false, false);
    m_calls.clear();
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult().line, QStringLiteral("Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置"));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("refreshAvailability")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ModelSettingsViewTest, KeyTypedWithSpacesPassesTheComparison)
{
    storeTextEndpoint(QString());
    m_server.enqueue(FakeChatServer::Reply::content(QStringLiteral("ok")));
    auto view = makeView();
    typeKey(group(*view, "text")->keyField(), QStringLiteral("  sk-spaced\t"));
    settle(*view);
    EXPECT_EQ(m_secrets->stored(ModelSettings::kTextAccount), QByteArray("sk-spaced"));
    EXPECT_EQ(view->textKey(), QStringLiteral("  sk-spaced\t"));
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult().kind, ModelTestResult::Kind::Success);
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests().first().headers.value("authorization"), QByteArray("Bearer sk-spaced"));
}

TEST_F(ModelSettingsViewTest, ASecondPressWhileRunningDoesNothing)
{
    storeTextEndpoint();
    FakeChatServer::Reply slow = FakeChatServer::Reply::content(QStringLiteral("ok"));
    slow.delayMs = 300;
    m_server.enqueue(slow);
    auto view = makeView();
    QPushButton *button = group(*view, "text")->testButton();
    QTest::mouseClick(button, Qt::LeftButton);
    const qint64 token = view->textTestToken();
    EXPECT_TRUE(view->textTesting());
    EXPECT_FALSE(button->isEnabled());
    view->startTextTest();
    EXPECT_EQ(view->textTestToken(), token);
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult().kind, ModelTestResult::Kind::Success);
    EXPECT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(ModelSettingsViewTest, AnEditDuringATestDiscardsItsAnswer)
{
    storeTextEndpoint();
    FakeChatServer::Reply slow = FakeChatServer::Reply::content(QStringLiteral("ok"));
    slow.delayMs = 400;
    m_server.enqueue(slow);
    auto view = makeView();
    view->startTextTest();
    ASSERT_TRUE(modelViewWaitUntil([&] { return m_server.requests().size() == 1; }));
    const qint64 token = view->textTestToken();
    typeKey(group(*view, "text")->keyField(), QStringLiteral("sk-new"));
    EXPECT_FALSE(view->textTesting());
    EXPECT_TRUE(view->textResult().isIdle());
    EXPECT_GT(view->textTestToken(), token);
    // Long after the server would have answered, nothing was written or reported.
    QElapsedTimer timer;
    timer.start();
    modelViewWaitUntil([&] { return timer.elapsed() > 700; });
    settle(*view);
    EXPECT_TRUE(view->textResult().isIdle());
    EXPECT_FALSE(view->textTesting());
    EXPECT_FALSE(m_calls.join(u',').contains(QStringLiteral("success:")));
    EXPECT_FALSE(m_calls.join(u',').contains(QStringLiteral("failure:")));
}

TEST_F(ModelSettingsViewTest, VisionAnswerIsCutToTenCharacters)
{
    struct Case
    {
        QString answer;
        QString line;
    };
    const QList<Case> cases{
        {QStringLiteral("红色"), QStringLiteral("能看图：红色")},
        {QStringLiteral("0123456789abcdefghijklmno"), QStringLiteral("能看图：0123456789")},
        {QString(), QStringLiteral("能看图：")},
        // Ten user-perceived characters, each of two code units.
        {QStringLiteral("👍👍👍👍👍👍👍👍👍👍👍"), QStringLiteral("能看图：👍👍👍👍👍👍👍👍👍👍")},
    };
    storeTextEndpoint();
    storeVisionEndpoint();
    auto view = makeView();
    for (const Case &c : cases) {
        m_server.enqueue(FakeChatServer::Reply::content(c.answer));
        view->startVisionTest();
        ASSERT_TRUE(finished(*view, true));
        EXPECT_EQ(view->visionResult(), ModelTestResult::success(c.line));
    }
    EXPECT_TRUE(m_calls.contains(QStringLiteral("success:vision")));
    ASSERT_EQ(m_server.requests().size(), cases.size());
    const QJsonArray content = m_server.requests().first().json().value("messages").toArray().at(1).toObject()
                                   .value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_TRUE(content.at(1).toObject().value("image_url").toObject().value("url").toString()
                    .startsWith(QStringLiteral("data:image/jpeg;base64,")));
}

TEST_F(ModelSettingsViewTest, VisionFailureIsReportedAsVision)
{
    storeTextEndpoint();
    storeVisionEndpoint();
    m_server.enqueue(FakeChatServer::Reply::withStatus(429));
    auto view = makeView();
    view->startVisionTest();
    ASSERT_TRUE(finished(*view, true));
    EXPECT_EQ(view->visionResult(), ModelTestResult::failure(QStringLiteral("失败：请求被限流")));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("failure:vision:请求被限流")));
}

TEST_F(ModelSettingsViewTest, VisionProbeImageFailureSendsNothing)
{
    storeTextEndpoint();
    storeVisionEndpoint();
    ModelSettingsServices custom = services();
    custom.probeImage = [] { return std::optional<QByteArray>(); };
    auto view = makeView(std::move(custom));
    view->startVisionTest();
    ASSERT_TRUE(finished(*view, true));
    EXPECT_EQ(view->visionResult(), ModelTestResult::failure(QStringLiteral("失败：探针图生成失败")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ModelSettingsViewTest, ProbeImageIsA64PixelJpeg)
{
    const std::optional<QByteArray> jpeg = ModelSettingsServices::redProbeImage();
    ASSERT_TRUE(jpeg);
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(image.size(), QSize(64, 64));
    const QColor centre = image.pixelColor(32, 32);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
}

// Edit handlers ----------------------------------------------------------------------------------------------------

TEST_F(ModelSettingsViewTest, EditsAreStoredTrimmedAndDiscardTheirGroupOnly)
{
    storeTextEndpoint();
    storeVisionEndpoint();
    auto view = makeView();
    // Results to discard: precondition failures set at once.
    m_prefs->setValue(ModelSettings::kTextBaseURLKey, QStringLiteral("nope"));
    m_prefs->setValue(ModelSettings::kVisionBaseURLKey, QStringLiteral("nope"));
    view->startTextTest();
    view->startVisionTest();
    ASSERT_TRUE(finished(*view) && finished(*view, true));
    ASSERT_FALSE(view->textResult().isIdle());
    ASSERT_FALSE(view->visionResult().isIdle());

    ModelEndpointGroup *text = group(*view, "text");
    type(text->baseURLField(), QStringLiteral("  https://api.example.com/v1\t"));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kTextBaseURLKey), QStringLiteral("https://api.example.com/v1"));
    EXPECT_EQ(text->baseURLField()->text(), QStringLiteral("  https://api.example.com/v1\t"));
    EXPECT_TRUE(view->textResult().isIdle());
    EXPECT_FALSE(view->visionResult().isIdle());
    EXPECT_TRUE(m_calls.contains(QStringLiteral("refreshAvailability")));

    // Line breaks are not trimmed on store.
    type(text->modelField(), QStringLiteral(" m2\n"));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kTextModelKey), QStringLiteral("m2\n"));

    type(group(*view, "vision")->modelField(), QStringLiteral("\tv2 "));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kVisionModelKey), QStringLiteral("v2"));
    EXPECT_TRUE(view->visionResult().isIdle());

    // The reasoning profile is stored and discards nothing.
    m_prefs->setValue(ModelSettings::kTextBaseURLKey, QStringLiteral("nope"));
    view->startTextTest(); // fails at once on the stored address
    ASSERT_TRUE(finished(*view));
    ASSERT_FALSE(view->textResult().isIdle());
    const ModelTestResult before = view->textResult();
    auto *reasoning = view->findChild<QComboBox *>(QStringLiteral("settings.models.reasoningProfile"));
    ASSERT_TRUE(reasoning);
    const int deep = reasoning->findData(QStringLiteral("deep"));
    reasoning->setCurrentIndex(deep);
    Q_EMIT reasoning->activated(deep);
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kReasoningProfileKey), QStringLiteral("deep"));
    EXPECT_EQ(view->textResult(), before);
}

TEST_F(ModelSettingsViewTest, UserInfoIsNeverStored)
{
    storeTextEndpoint();
    auto view = makeView();
    type(group(*view, "text")->baseURLField(), QStringLiteral("https://alice:secret@api.example.com/v1"));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kTextBaseURLKey), QStringLiteral("https://api.example.com/v1"));
    // The field keeps what was typed and says the address is not usable.
    EXPECT_TRUE(view->textInvalidBaseURL());
    type(group(*view, "vision")->baseURLField(), QStringLiteral(" https://bob@api.example.com/v1 "));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kVisionBaseURLKey), QStringLiteral("https://api.example.com/v1"));
}

TEST_F(ModelSettingsViewTest, KeyEditsGoToTheKeychainAndARefusalIsShown)
{
    storeTextEndpoint();
    auto view = makeView();
    typeKey(group(*view, "text")->keyField(), QStringLiteral(" sk-new "));
    settle(*view);
    EXPECT_EQ(m_secrets->stored(ModelSettings::kTextAccount), QByteArray("sk-new"));
    EXPECT_TRUE(view->textResult().isIdle());

    // A key of spaces clears the item.
    typeKey(group(*view, "text")->keyField(), QStringLiteral("   "));
    settle(*view);
    EXPECT_FALSE(m_secrets->stored(ModelSettings::kTextAccount));
    EXPECT_TRUE(view->textMissingKey());
    EXPECT_EQ(group(*view, "text")->notice(), QStringLiteral("还没填密钥"));

    m_secrets->setFailing(false, true, false);
    typeKey(group(*view, "text")->keyField(), QStringLiteral("sk-refused"));
    settle(*view);
    EXPECT_EQ(view->textResult(), ModelTestResult::failure(QStringLiteral("Key 未能存入钥匙串（写入被拒），当前配置不会生效")));
    EXPECT_EQ(group(*view, "text")->keyField()->text(), QStringLiteral("sk-refused"));
    EXPECT_FALSE(m_secrets->stored(ModelSettings::kTextAccount));
}

/// Counts the writes that reach it, and what each one stored.
class CountingSecretStore final : public SecretStore
{
public:
    ReadResult read(const QString &account) override { return inner.read(account); }
    Status write(const QString &account, const QByteArray &data) override
    {
        const QMutexLocker locker(&mutex);
        writes << QString::fromUtf8(data);
        return inner.write(account, data);
    }
    Status remove(const QString &account) override
    {
        const QMutexLocker locker(&mutex);
        writes << QStringLiteral("<removed>");
        return inner.remove(account);
    }
    QStringList written()
    {
        const QMutexLocker locker(&mutex);
        return writes;
    }

    InMemorySecretStore inner;
    QMutex mutex;
    QStringList writes;
};

TEST_F(ModelSettingsViewTest, AKeyIsStoredOnlyWholeWhenTheFieldIsCommitted)
{
    storeTextEndpoint(QString());
    auto counting = std::make_shared<CountingSecretStore>();
    ModelSettingsServices custom = ModelSettingsServices::inert(*m_prefs, counting);
    custom.refreshAvailability = [this] { m_calls << QStringLiteral("refreshAvailability"); };
    auto view = makeView(std::move(custom));
    SettingsField *key = group(*view, "text")->keyField();
    QString typed;
    for (const QChar c : QStringLiteral("sk-whole")) {
        typed += c;
        type(key, typed);
        settle(*view);
    }
    // Typing writes nothing and asks for no availability: a crash now leaves no part of the key behind.
    EXPECT_TRUE(counting->written().isEmpty());
    EXPECT_FALSE(m_calls.contains(QStringLiteral("refreshAvailability")));

    struct Commit
    {
        const char *how;
        std::function<void()> commit;
    };
    const std::vector<Commit> commits{
        {"Return", [&] { QTest::keyClick(key->lineEdit(), Qt::Key_Return); }},
        {"again, unchanged", [&] { Q_EMIT key->lineEdit()->editingFinished(); }},
    };
    for (const Commit &commit : commits) {
        SCOPED_TRACE(commit.how);
        commit.commit();
        settle(*view);
    }
    EXPECT_EQ(counting->written(), QStringList({QStringLiteral("sk-whole")}));
    EXPECT_EQ(counting->inner.stored(ModelSettings::kTextAccount), QByteArray("sk-whole"));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("refreshAvailability")));

    // A connection test stores the key as typed before it reads it back.
    type(key, QStringLiteral("sk-tested"));
    settle(*view);
    EXPECT_EQ(counting->written().size(), 1);
    group(*view, "text")->testButton()->click();
    settle(*view);
    EXPECT_EQ(counting->written(), QStringList({QStringLiteral("sk-whole"), QStringLiteral("sk-tested")}));
    EXPECT_TRUE(finished(*view));
}

TEST_F(ModelSettingsViewTest, ARefusedKeyIsSaidUntilAKeyIsStoredEvenWhenTheUserTypesOn)
{
    storeTextEndpoint();
    auto view = makeView();
    m_secrets->setFailing(false, true, false);
    typeKey(group(*view, "text")->keyField(), QStringLiteral("sk-refused"));
    // The user goes on to the model field before the keychain answers; that clears any test result.
    type(group(*view, "text")->modelField(), QStringLiteral("m-other"));
    settle(*view);
    type(group(*view, "text")->modelField(), QStringLiteral("m-text"));
    const QString refused = QStringLiteral("Key 未能存入钥匙串（写入被拒），当前配置不会生效");
    EXPECT_EQ(group(*view, "text")->notice(), refused);

    m_secrets->setFailing(false, false, false);
    typeKey(group(*view, "text")->keyField(), QStringLiteral("sk-kept"));
    settle(*view);
    EXPECT_EQ(m_secrets->stored(ModelSettings::kTextAccount), QByteArray("sk-kept"));
    EXPECT_EQ(group(*view, "text")->notice(), std::nullopt);
}

TEST_F(ModelSettingsViewTest, TextNoticeShowsTheFirstThatHolds)
{
    struct Case
    {
        const char *name;
        QString baseURL;
        QString key;
        QString model;
        std::optional<QString> notice;
    };
    const QList<Case> cases{
        {"empty url", QString(), QString(), QString(), std::nullopt},
        {"invalid wins", QStringLiteral("ftp://x"), QString(), QString(), kModelViewInvalidText},
        {"clear text", QStringLiteral("http://api.example.com"), QString(), QString(), kModelViewClearText},
        {"loopback http", QStringLiteral("http://localhost:11434/v1"), QStringLiteral("k"), QStringLiteral("m"),
         std::nullopt},
        {"no key", QStringLiteral("https://api.example.com/v1"), QStringLiteral(" "), QStringLiteral("m"),
         QStringLiteral("还没填密钥")},
        {"no model", QStringLiteral("https://api.example.com/v1"), QStringLiteral("k"), QStringLiteral(" \n"),
         QStringLiteral("还没填模型名")},
        {"complete", QStringLiteral("https://api.example.com/v1/chat/completions"), QStringLiteral("k"),
         QStringLiteral("m"), std::nullopt},
    };
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
    auto view = makeView();
    ModelEndpointGroup *text = group(*view, "text");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(text->baseURLField(), c.baseURL);
        typeKey(text->keyField(), c.key);
        type(text->modelField(), c.model);
        EXPECT_EQ(text->notice(), c.notice);
    }
    settle(*view);
}

TEST_F(ModelSettingsViewTest, PresetRules)
{
    storeTextEndpoint();
    const QString openAI = modelKnownEndpointBaseURL(ModelKnownEndpoint::OpenAI);
    const QString deepSeek = modelKnownEndpointBaseURL(ModelKnownEndpoint::DeepSeek);
    auto view = makeView();
    ModelEndpointGroup *text = group(*view, "text");

    // A base URL naming no preset shows "custom"; choosing "custom" changes nothing.
    EXPECT_EQ(text->selectedPreset(), QStringLiteral("custom"));
    choosePreset(text, QStringLiteral("custom"));
    settle(*view);
    EXPECT_EQ(view->textKey(), QStringLiteral("sk-test-1"));

    // The same endpoint written differently: rewritten to the preset's form, key and result kept.
    const QString host = QUrl(openAI).host();
    type(text->baseURLField(), QString(openAI).replace(host, host.toUpper()) + u'/');
    settle(*view);
    EXPECT_EQ(text->selectedPreset(), QStringLiteral("openai"));
    choosePreset(text, QStringLiteral("openai"));
    settle(*view);
    EXPECT_EQ(view->textBaseURL(), openAI);
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kTextBaseURLKey), openAI);
    EXPECT_EQ(view->textKey(), QStringLiteral("sk-test-1"));
    EXPECT_EQ(m_secrets->stored(ModelSettings::kTextAccount), QByteArray("sk-test-1"));
    EXPECT_EQ(text->modelField()->lineEdit()->placeholderText(), QStringLiteral("模型（如 gpt-5.6）"));

    // Another endpoint: the key goes (field and keychain), the model stays.
    choosePreset(text, QStringLiteral("deepseek"));
    settle(*view);
    EXPECT_EQ(view->textBaseURL(), deepSeek);
    EXPECT_TRUE(view->textKey().isEmpty());
    EXPECT_FALSE(m_secrets->stored(ModelSettings::kTextAccount));
    EXPECT_EQ(view->textModel(), QStringLiteral("m-text"));
    EXPECT_EQ(text->selectedPreset(), QStringLiteral("deepseek"));

    // A key that cannot be removed keeps the group on its endpoint.
    typeKey(text->keyField(), QStringLiteral("sk-deep"));
    settle(*view);
    m_secrets->setFailing(false, false, true);
    choosePreset(text, QStringLiteral("ollama"));
    settle(*view);
    EXPECT_EQ(view->textResult(), ModelTestResult::failure(QStringLiteral("旧 Key 未能从钥匙串清除，已保留原平台配置")));
    EXPECT_EQ(view->textBaseURL(), deepSeek);
    EXPECT_EQ(view->textKey(), QStringLiteral("sk-deep"));
    EXPECT_EQ(text->selectedPreset(), QStringLiteral("deepseek"));

    // A local server changes the key placeholder and the model hint.
    m_secrets->setFailing(false, false, false);
    choosePreset(text, QStringLiteral("ollama"));
    settle(*view);
    EXPECT_EQ(text->keyField()->lineEdit()->placeholderText(), QStringLiteral("API Key（本地服务未开启鉴权时可填任意占位）"));
    EXPECT_EQ(text->modelField()->lineEdit()->placeholderText(), QStringLiteral("模型（本机已安装的模型名）"));
}

TEST_F(ModelSettingsViewTest, ModelHints)
{
    const QString generic = QStringLiteral("如 deepseek-v4-pro");
    EXPECT_EQ(ModelSettingsView::modelHint(std::nullopt, false, generic), generic);
    EXPECT_EQ(ModelSettingsView::modelHint(ModelProviderPreset::preset(QStringLiteral("lmstudio")), true, generic),
              QStringLiteral("本机已安装的模型名"));
    EXPECT_EQ(ModelSettingsView::modelHint(ModelProviderPreset::preset(QStringLiteral("deepseek")), true, generic),
              generic);
    EXPECT_EQ(ModelSettingsView::modelHint(ModelProviderPreset::preset(QStringLiteral("qwen")), true, generic),
              QStringLiteral("如 qwen3-vl-plus"));
    EXPECT_EQ(ModelSettingsView::modelHint(ModelProviderPreset::preset(QStringLiteral("qwen")), false, generic),
              QStringLiteral("如 qwen-plus"));
}

// Mode and lifecycle -----------------------------------------------------------------------------------------------

TEST_F(ModelSettingsViewTest, SwitchingModes)
{
    storeTextEndpoint();
    storeVisionEndpoint(QString());
    auto view = makeView();
    EXPECT_EQ(view->serviceMode(), AIServiceMode::Byok);
    EXPECT_TRUE(view->visionUnavailable());
    EXPECT_EQ(group(*view, "vision")->notice(),
              QStringLiteral("视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。"));
    m_prefs->setValue(ModelSettings::kTextBaseURLKey, QStringLiteral("nope"));
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    ASSERT_FALSE(view->textResult().isIdle());

    // Choosing the selected mode stores it again and refreshes availability, but resets nothing.
    m_calls.clear();
    view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.byok"))->click();
    EXPECT_EQ(m_calls, QStringList({"refreshAvailability"}));
    EXPECT_FALSE(view->textResult().isIdle());

    // Own key → relay: the decline is forgotten, tests reset, the quota refreshed if stale.
    m_calls.clear();
    view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.zelvo"))->click();
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kServiceModeKey), QStringLiteral("zelvo"));
    EXPECT_EQ(m_calls, QStringList({"forgetDecline", "refreshAvailability", "refreshQuotaIfStale:30"}));
    EXPECT_TRUE(view->textResult().isIdle());
    EXPECT_FALSE(view->visionUnavailable());
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("settings.models.byok"))->isHidden());
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("settings.models.zelvo"))->isHidden());

    // Relay → own key leaves a decline in place; nothing stored is touched by the round trip.
    m_calls.clear();
    view->selectServiceMode(AIServiceMode::Byok);
    EXPECT_EQ(m_calls, QStringList({"refreshAvailability"}));
    EXPECT_EQ(m_secrets->stored(ModelSettings::kTextAccount), QByteArray("sk-test-1"));
    EXPECT_EQ(view->textModel(), QStringLiteral("m-text"));
    EXPECT_EQ(m_prefs->stringValue(ModelSettings::kTextModelKey), QStringLiteral("m-text"));
}

TEST_F(ModelSettingsViewTest, AModeStoredElsewhereIsFollowed)
{
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    auto view = makeView();
    view->startVisionTest(); // fails at once: nothing configured
    ASSERT_TRUE(finished(*view, true));
    ASSERT_FALSE(view->visionResult().isIdle());
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
    EXPECT_EQ(view->serviceMode(), AIServiceMode::Byok);
    EXPECT_TRUE(view->visionResult().isIdle());
    EXPECT_TRUE(view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.byok"))->isChecked());
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("settings.models.byok"))->isHidden());
    // All three vision fields empty: the notice shows, and a test fails on the address.
    EXPECT_TRUE(view->visionUnavailable());
    view->startVisionTest();
    ASSERT_TRUE(finished(*view, true));
    EXPECT_EQ(view->visionResult(), ModelTestResult::failure(kModelViewInvalidText));
}

TEST_F(ModelSettingsViewTest, ComingOnScreenRefreshesTheQuotaInRelayModeOnly)
{
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    {
        auto view = makeView();
        view->show();
        EXPECT_EQ(m_calls.count(QStringLiteral("refreshQuota")), 1);
        view->hide();
        view->show();
        EXPECT_EQ(m_calls.count(QStringLiteral("refreshQuota")), 2);
    }
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
    auto view = makeView();
    view->show();
    EXPECT_FALSE(m_calls.contains(QStringLiteral("refreshQuota")));
}

TEST_F(ModelSettingsViewTest, TheRefreshOfComingOnScreenIsCalledOffWhenTheTabLeavesTheScreen)
{
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    enum class Leave { Hidden, OtherTab, Closed, Destroyed };
    for (const Leave leave : {Leave::Hidden, Leave::OtherTab, Leave::Closed, Leave::Destroyed}) {
        SCOPED_TRACE(int(leave));
        m_refreshStops.clear();
        // The tab as the settings window holds it: one page of a tab view in a window.
        auto tabs = std::make_unique<QTabWidget>();
        SettingsContext context;
        context.preferences = m_prefs.get();
        auto *view = new ModelSettingsView(context, services(), tabs.get());
        tabs->addTab(view, QStringLiteral("AI"));
        tabs->addTab(new QWidget, QStringLiteral("关于"));
        ASSERT_TRUE(modelViewWaitUntil([&] { return view->keysLoaded(); }));
        tabs->show();
        ASSERT_EQ(m_refreshStops.size(), 1u);
        EXPECT_TRUE(m_refreshStops[0].stop_possible());
        EXPECT_FALSE(m_refreshStops[0].stop_requested());
        switch (leave) {
        case Leave::Hidden:
            view->hide();
            break;
        case Leave::OtherTab:
            tabs->setCurrentIndex(1);
            break;
        case Leave::Closed:
            tabs->close();
            break;
        case Leave::Destroyed:
            tabs.reset();
            break;
        }
        EXPECT_TRUE(m_refreshStops[0].stop_requested());
        if (!tabs)
            continue;
        // Back on screen: a new refresh of its own, not called off.
        if (leave == Leave::OtherTab)
            tabs->setCurrentIndex(0);
        else if (leave == Leave::Hidden)
            view->show();
        else
            tabs->show();
        ASSERT_EQ(m_refreshStops.size(), 2u);
        EXPECT_FALSE(m_refreshStops[1].stop_requested());
    }
    // The balance panel's refresh control is not tied to the screen.
    auto view = makeView();
    m_refreshStops.clear();
    view->refreshQuota();
    ASSERT_EQ(m_refreshStops.size(), 1u);
    EXPECT_FALSE(m_refreshStops[0].stop_possible());
}

TEST_F(ModelSettingsViewTest, TheStandardRefreshStartsNothingOnceCalledOff)
{
    test::ScopedEnv env;
    env.set("ZELVO_RELAY_BASE_URL", m_server.url().toUtf8());
    BuiltinAIQuotaCenter &shared = BuiltinAIQuotaCenter::shared();
    enum class Stop { BeforeTheCall, WhileTheTokenIsRead, Never };
    struct Case
    {
        Stop stop;
        bool tokenRead;
        bool fetched;
    };
    // The fetch that is let through comes last, so that nothing is in flight for the others.
    const Case cases[] = {
        {Stop::BeforeTheCall, false, false},
        {Stop::WhileTheTokenIsRead, true, false},
        {Stop::Never, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.stop));
        m_secrets = std::make_shared<InMemorySecretStore>();
        const ModelSettingsServices standard = ModelSettingsServices::standard(*m_prefs, m_secrets);
        const qint64 generation = shared.generation();
        std::stop_source stop;
        if (c.stop == Stop::BeforeTheCall)
            stop.request_stop();
        standard.refreshQuota(stop.get_token());
        // The token arrives on the GUI thread: calling off now is before the fetch could start.
        if (c.stop == Stop::WhileTheTokenIsRead)
            stop.request_stop();
        if (c.fetched) {
            EXPECT_TRUE(modelViewWaitUntil([&] { return shared.generation() != generation; }));
            continue;
        }
        if (c.tokenRead)
            ASSERT_TRUE(modelViewWaitUntil(
                [&] { return m_secrets->stored(ModelSettings::kBuiltinIdentityAccount).has_value(); }));
        test::settle();
        EXPECT_EQ(shared.generation(), generation);
        EXPECT_EQ(m_secrets->stored(ModelSettings::kBuiltinIdentityAccount).has_value(), c.tokenRead);
    }
    test::settle();
}

TEST_F(ModelSettingsViewTest, TheModeCardsAreOneRadioGroupForAssistiveTechnologies)
{
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    auto view = makeView();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *zelvo = view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.zelvo"));
    auto *byok = view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.byok"));
    ASSERT_TRUE(zelvo && byok);
    QAccessibleInterface *group =
        QAccessible::queryAccessibleInterface(view->findChild<QWidget *>(QStringLiteral("settings.models.modeCards")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("AI"));
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->object(), zelvo);
    EXPECT_EQ(group->child(1)->object(), byok);
    const auto checkedModes = [&] {
        QList<AIServiceMode> checked;
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface *card = group->child(i);
            EXPECT_EQ(card->role(), QAccessible::RadioButton);
            EXPECT_TRUE(card->state().checkable);
            if (card->state().checked)
                checked.append(static_cast<ServiceModeCard *>(card->object())->mode());
        }
        return checked;
    };
    EXPECT_EQ(group->child(0)->text(QAccessible::Name),
              QStringLiteral("Zelvo AI, 开箱即用，按次消耗 credit；含快速分类。"));
    EXPECT_EQ(group->child(1)->text(QAccessible::Name),
              QStringLiteral("自己的密钥, 连接你自己的模型服务，费用由服务商直接结算。"));
    EXPECT_EQ(checkedModes(), QList<AIServiceMode>{AIServiceMode::Zelvo});

    // The arrow keys move the choice within the group, and stop at its ends.
    struct Step
    {
        ServiceModeCard *from;
        Qt::Key key;
        AIServiceMode mode;
        ServiceModeCard *focused;
    };
    const Step steps[] = {
        {zelvo, Qt::Key_Down, AIServiceMode::Byok, byok},
        {byok, Qt::Key_Down, AIServiceMode::Byok, byok},
        {byok, Qt::Key_Up, AIServiceMode::Zelvo, zelvo},
        {zelvo, Qt::Key_Up, AIServiceMode::Zelvo, zelvo},
        {zelvo, Qt::Key_Right, AIServiceMode::Byok, byok},
        {byok, Qt::Key_Left, AIServiceMode::Zelvo, zelvo},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(int(step.key));
        step.from->setFocus();
        QTest::keyClick(step.from, step.key);
        EXPECT_EQ(view->serviceMode(), step.mode);
        EXPECT_EQ(ModelSettings(*m_prefs, m_secrets).serviceMode(), step.mode);
        EXPECT_EQ(checkedModes(), QList<AIServiceMode>{step.mode});
        EXPECT_TRUE(step.focused->hasFocus());
    }

    // Choosing through assistive technology runs the same selection as a click; a mode written elsewhere moves
    // the checked card too.
    group->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view->serviceMode(), AIServiceMode::Byok);
    EXPECT_EQ(checkedModes(), QList<AIServiceMode>{AIServiceMode::Byok});
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("settings.models.byok"))->isHidden());
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    EXPECT_EQ(checkedModes(), QList<AIServiceMode>{AIServiceMode::Zelvo});
}

TEST_F(ModelSettingsViewTest, ActivationRefreshesOnlyWhileTheWindowIsShownInRelayMode)
{
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    QWidget window;
    SettingsContext context;
    context.preferences = m_prefs.get();
    auto *view = new ModelSettingsView(context, services(), &window);
    ASSERT_TRUE(modelViewWaitUntil([&] { return view->keysLoaded(); }));
    m_calls.clear();
    // Hidden window: nothing.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(m_calls.isEmpty());
    window.show();
    m_calls.clear();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(m_calls, QStringList({"refreshQuotaIfStale:30"}));
    view->selectServiceMode(AIServiceMode::Byok);
    m_calls.clear();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(ModelSettingsViewTest, TheBuiltInCardAndItsContentFollowWhetherThisBuildHasARelay)
{
    const QString notConfigured = QStringLiteral("此版本未配置，无法使用；请改用自己的密钥。");
    const QString described = QStringLiteral("开箱即用，按次消耗 credit；含快速分类。");
    for (const bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "with a relay" : "without a relay");
        m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
        // A centre that would reach the fake relay, with consent given: anything asked for is counted there.
        BuiltinAIQuotaCenter::Options options;
        options.relayBaseURL = m_server.url();
        options.consentGranted = [] { return true; };
        BuiltinAIQuotaCenter quota(options);
        ModelSettingsServices custom = services();
        custom.quotaCenter = &quota;
        custom.relayConfigured = relay;
        QWidget window;
        SettingsContext context;
        context.preferences = m_prefs.get();
        auto *view = new ModelSettingsView(context, std::move(custom), &window);
        ASSERT_TRUE(modelViewWaitUntil([&] { return view->keysLoaded(); }));
        m_calls.clear();
        window.show();
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        view->selectServiceMode(AIServiceMode::Byok);
        view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.zelvo"))->click();

        // The built-in card stays selectable either way.
        auto *card = view->findChild<ServiceModeCard *>(QStringLiteral("settings.models.mode.zelvo"));
        EXPECT_EQ(view->serviceMode(), AIServiceMode::Zelvo);
        EXPECT_TRUE(card->isChecked());
        EXPECT_TRUE(card->isEnabled());
        EXPECT_EQ(card->description(), relay ? described : notConfigured);
        EXPECT_TRUE(card->accessibleName().endsWith(relay ? described : notConfigured));
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("settings.models.pricingNote"))->isVisible(), relay);
        auto *panel = view->findChild<BuiltinBalancePanel *>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->content() == BuiltinBalancePanel::Content::NotConfigured, !relay);
        EXPECT_EQ(panel->refreshButton() != nullptr, relay);
        const QStringList asked = {"refreshQuota", "refreshQuotaIfStale:30", "refreshQuotaIfStale:30"};
        QStringList quotaCalls;
        for (const QString &call : std::as_const(m_calls)) {
            if (call.startsWith(QStringLiteral("refreshQuota")))
                quotaCalls.append(call);
        }
        EXPECT_EQ(quotaCalls, relay ? asked : QStringList());
        if (!relay) {
            // Nothing reached the relay or the centre, and no text speaks of a passing failure.
            test::settle();
            EXPECT_EQ(quota.generation(), 0);
            EXPECT_TRUE(m_server.requests().isEmpty());
            for (const QLabel *label : view->findChildren<QLabel *>()) {
                if (label->isVisible())
                    EXPECT_FALSE(label->text().contains(QStringLiteral("暂时"))) << label->text().toStdString();
            }
        }
    }
}

TEST_F(ModelSettingsViewTest, TheStandardServicesFollowTheRelayAddress)
{
    {
        test::ScopedEnv env;
        env.set("ZELVO_RELAY_BASE_URL", m_server.url().toUtf8());
        EXPECT_TRUE(ModelSettingsServices::standard(*m_prefs, m_secrets).relayConfigured);
    }
    test::ScopedEnv env;
    env.set("ZELVO_RELAY_BASE_URL", "");
    const ModelSettingsServices standard = ModelSettingsServices::standard(*m_prefs, m_secrets);
    EXPECT_FALSE(standard.relayConfigured);
    // Its quota hooks leave the shared centre alone: no request starts, not even one that fails at once.
    BuiltinAIQuotaCenter &shared = BuiltinAIQuotaCenter::shared();
    const qint64 generation = shared.generation();
    standard.refreshQuota({});
    standard.refreshQuotaIfStale(std::chrono::seconds(30));
    test::settle();
    EXPECT_EQ(shared.generation(), generation);
    EXPECT_FALSE(m_secrets->stored(ModelSettings::kBuiltinIdentityAccount).has_value());
}

TEST_F(ModelSettingsViewTest, WithoutAnAppModelThereIsNoContentLanguageSection)
{
    auto view = makeView();
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("settings.models.contentLanguage")), nullptr);
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("settings.models.balancePanel")), nullptr);
}

/// Passes every call on to an in-memory store and remembers whether any came from the GUI thread.
class ModelViewThreadCheckingStore final : public SecretStore
{
public:
    ReadResult read(const QString &account) override
    {
        note();
        return m_inner.read(account);
    }
    Status write(const QString &account, const QByteArray &data) override
    {
        note();
        return m_inner.write(account, data);
    }
    Status remove(const QString &account) override
    {
        note();
        return m_inner.remove(account);
    }
    int calls() const { return m_calls.loadRelaxed(); }
    bool calledOnGuiThread() const { return m_onGui.loadRelaxed() != 0; }

private:
    void note()
    {
        m_calls.fetchAndAddRelaxed(1);
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            m_onGui.storeRelaxed(1);
    }
    InMemorySecretStore m_inner;
    QAtomicInt m_calls;
    QAtomicInt m_onGui;
};

TEST_F(ModelSettingsViewTest, TheKeychainIsNeverAskedOnTheGuiThread)
{
    storeTextEndpoint(QString());
    auto store = std::make_shared<ModelViewThreadCheckingStore>();
    ModelSettingsServices custom = ModelSettingsServices::inert(*m_prefs, store);
    custom.transferTimeout = std::chrono::milliseconds(5000);
    m_server.enqueue(FakeChatServer::Reply::content(QStringLiteral("ok")));
    auto view = makeView(std::move(custom));
    ModelEndpointGroup *text = group(*view, "text");
    typeKey(text->keyField(), QStringLiteral("sk-1"));
    settle(*view);
    view->startTextTest();
    ASSERT_TRUE(finished(*view));
    EXPECT_EQ(view->textResult().kind, ModelTestResult::Kind::Success);
    choosePreset(text, QStringLiteral("openai"));
    typeKey(group(*view, "vision")->keyField(), QStringLiteral("sk-2"));
    settle(*view);
    EXPECT_EQ(view->textBaseURL(), modelKnownEndpointBaseURL(ModelKnownEndpoint::OpenAI));
    EXPECT_GE(store->calls(), 5);
    EXPECT_FALSE(store->calledOnGuiThread());
}

// Pictures for looking at: the AI tab in built-in mode with and without a relay, light and dark, kept only with
// ZELVO_SCREENSHOT_DIR set (tools/settings_tabs_screenshot.sh).
TEST_F(ModelSettingsViewTest, Screenshots)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    m_prefs->setValue(ModelSettings::kServiceModeKey, QStringLiteral("zelvo"));
    const QByteArray report = "{\"identityKind\":\"installation\",\"creditsGranted\":1100,\"creditsUsed\":70,"
                              "\"creditsRemaining\":1030,\"exhausted\":false,\"poolExhausted\":false,"
                              "\"month\":\"2026-12\",\"gift\":{\"granted\":100,\"used\":70,\"remaining\":30},"
                              "\"paid\":{\"granted\":1000,\"used\":0,\"remaining\":1000}}";
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        for (const bool relay : {true, false}) {
            BuiltinAIQuotaCenter::Options options;
            options.relayBaseURL = m_server.url();
            options.consentGranted = [] { return true; };
            BuiltinAIQuotaCenter quota(options);
            if (relay) {
                m_server.enqueue(FakeChatServer::Reply{200, report});
                QCoro::Task<> refreshing = quota.refresh(QStringLiteral("screenshot-token"));
                ASSERT_TRUE(modelViewWaitUntil([&] { return quota.state().isAvailable(); }));
            }
            ModelSettingsServices custom = services();
            custom.quotaCenter = &quota;
            custom.relayConfigured = relay;
            auto view = makeView(std::move(custom));
            view->resize(560, 760);
            view->show();
            test::settle();
            view->grab().save(QDir(out).filePath(QStringLiteral("ai-tab-%1-%2.png")
                                                     .arg(relay ? QLatin1String("relay") : QLatin1String("norelay"),
                                                          dark ? QLatin1String("dark") : QLatin1String("light"))));
        }
    }
}

} // namespace
} // namespace zelvo
