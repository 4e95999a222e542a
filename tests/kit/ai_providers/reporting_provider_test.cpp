// The reporting wrapper: what reaches the status centre and the usage events for each way a call ends, and the
// user-facing texts of AI errors.

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/telemetry/usage_telemetry.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "tests/support/fakes/mock_provider.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zelvo {
namespace {

using Case = ModelProviderError::Case;
using Indicator = AIStatusCenter::Indicator;
using Kind = UsageEvent::AIRequestKind;
using Result = UsageEvent::RequestResult;

/// Ends every call as scripted: runs `during` (a cancellation arriving mid-call), commits, then returns or throws.
class ScriptedProvider final : public ModelProvider
{
public:
    // Runs after the call is counted and before the commit callback, so a stop requested here
    // arrives while the call is under way. Left empty, it is skipped.
    std::function<void()> during;
    // Used only while error is null; an unset reply completes with an empty string.
    std::optional<QString> reply;
    // Takes precedence over reply and stays set between calls, so a test that wants a later
    // success must reset it.
    std::exception_ptr error;
    int calls = 0;

    bool isAvailable() const override { return true; }
    // The stop token is ignored on purpose: a call whose token has been stopped still replies or
    // throws as scripted. What is or isn't reported after a cancellation is therefore decided by
    // the wrapper, not by this fake.
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted,
                                  std::stop_token stop) override
    {
        Q_UNUSED(request);
        Q_UNUSED(stop);
        ++calls;
        if (during)
            during();
        if (onRequestCommitted)
            onRequestCommitted();
        // Checked after the commit callback, so a failing call has committed too. Because the body
        // is a coroutine, the exception is stored in the task and surfaces when the task is
        // awaited, not from the call to complete().
        if (error)
            std::rethrow_exception(error);
        co_return reply.value_or(QString());
    }
};

// Keeps events in the order they were recorded. The lock is there because one test runs the
// provider on a worker thread, and events() returns a copy so that assertions compare without
// holding it.
class RecordingSink final : public UsageEventSink
{
public:
    void record(const UsageEvent &event) override
    {
        const QMutexLocker locker(&m_mutex);
        m_events.push_back(event);
    }
    std::vector<UsageEvent> events() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_events;
    }

private:
    mutable QMutex m_mutex;
    std::vector<UsageEvent> m_events;
};

// Only the feature tag varies between tests; nullopt makes an untagged request, which is expected
// to be counted as Kind::Unknown.
ModelRequest requestFor(std::optional<ModelFeatureTag> tag)
{
    return ModelRequest::make(QStringLiteral("s"), QStringLiteral("u"), false, {}, std::nullopt,
                              ModelReasoningIntent::Background, tag, LocaleProvider::canonical(CanonicalLanguage::ZhHans));
}

// Looks texts up directly under "en", so English can be checked without changing the process-wide
// interface language. The bundle is captured by value because the closure outlives this function.
AIStatusLocalization::Context englishContext()
{
    const auto bundle = KitLocalization::bundle();
    return {QLocale(QLocale::English), [bundle](const char *source, std::optional<qint64> count) {
                return bundle->lookup(QStringLiteral("en"), source, count);
            }};
}

class ReportingProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texts reported are those of the current context: pin it to Chinese.
        previousLanguages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
        // The sink is installed process-wide, so TearDown has to remove it, or later tests would
        // record into this fixture's sink.
        UsageTelemetry::install(sink);
    }
    void TearDown() override
    {
        UsageTelemetry::install(nullptr);
        KitLocalization::replaceUiLanguagesForTesting(previousLanguages);
    }

    // The wrapper gets a plain pointer to the fixture's centre and must not outlive the fixture.
    // It shares inner, so a script changed after wrapping still applies to the next call.
    ReportingProvider wrap(AICapability capability = AICapability::Text)
    {
        ReportingProvider provider(inner, capability);
        provider.setCenter(&center);
        return provider;
    }

    /// Runs one call; the error it ended with, if any.
    std::exception_ptr run(ReportingProvider &provider, std::optional<ModelFeatureTag> tag, std::stop_token stop = {},
                           int *commits = nullptr)
    {
        try {
            test::waitForTask(provider.complete(requestFor(tag), [commits] { if (commits) ++*commits; }, stop));
        } catch (...) {
            // Catches everything, not just ModelProviderError, since a cancelled call ends with
            // ModelRequestCancelled.
            return std::current_exception();
        }
        // A null result means the call returned normally, so EXPECT_TRUE(run(...)) fails if an
        // expected error was swallowed.
        return nullptr;
    }

    std::optional<QStringList> previousLanguages;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<ScriptedProvider> inner = std::make_shared<ScriptedProvider>();
    AIStatusCenter center{[] { return true; }, AIStatusLocalization::Context::canonicalZhHans(),
                          std::make_shared<ManualClock>()};
};

TEST_F(ReportingProviderTest, ASuccessClearsTheFailureAndCountsOneEvent)
{
    // Seeded so that the ready indicator checked below has to come from the successful call and
    // not from the centre's starting state.
    center.reportFailure(QStringLiteral("old"), AICapability::Text);
    inner->reply = QStringLiteral("hello");
    ReportingProvider provider = wrap();
    int commits = 0;
    const QString reply = test::waitForTask(
        provider.complete(requestFor(ModelFeatureTag::Rename), [&] { ++commits; }));
    EXPECT_EQ(reply, QStringLiteral("hello"));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(center.indicator(), Indicator::ready());
    EXPECT_EQ(sink->events(), std::vector<UsageEvent>{UsageEvent::aiRequestCompleted(Kind::Rename, Result::Success)});
}

TEST_F(ReportingProviderTest, AFailureIsReportedUnderItsCapabilityAndRethrownUnchanged)
{
    // The padding tells the two paths apart: the status text shows the trimmed "not json", while
    // the rethrown error must still equal the original, spaces and newline included.
    const ModelProviderError error = ModelProviderError::invalidResponse(QStringLiteral("  not json \n"));
    inner->error = std::make_exception_ptr(error);
    ReportingProvider provider = wrap(AICapability::Vision);
    const std::exception_ptr thrown = run(provider, std::nullopt);
    ASSERT_TRUE(thrown);
    try {
        std::rethrow_exception(thrown);
    } catch (const ModelProviderError &caught) {
        EXPECT_EQ(caught, error);
    }
    EXPECT_EQ(center.failureDetail(AICapability::Vision), QStringLiteral("响应无法解析：not json"));
    // The indicator puts the capability's name in front of the text that failureDetail() returns
    // alone.
    EXPECT_EQ(center.indicator(), Indicator::recentFailure(QStringLiteral("视觉模型：响应无法解析：not json")));
    EXPECT_EQ(sink->events(), std::vector<UsageEvent>{UsageEvent::aiRequestCompleted(Kind::Unknown, Result::Failure)});
}

TEST_F(ReportingProviderTest, ACancelledCallReportsNothing)
{
    // This entry detects both kinds of unwanted report: a success would clear it and a failure
    // would replace it.
    center.reportFailure(QStringLiteral("kept"), AICapability::Text);
    std::stop_source stop;
    // The first call stops the token midway. The same source serves all three calls, so the second
    // and third start with a token that is already stopped.
    inner->during = [&] { stop.request_stop(); };
    ReportingProvider provider = wrap();

    inner->reply = QStringLiteral("late reply");
    EXPECT_EQ(test::waitForTask(provider.complete(requestFor(ModelFeatureTag::Summary), {}, stop.get_token())),
              QStringLiteral("late reply"));

    // An ordinary error after a stop still reaches the caller but counts as part of the
    // cancellation. The reply set earlier is still there, but error wins.
    inner->error = std::make_exception_ptr(ModelProviderError::of(Case::RateLimited));
    EXPECT_TRUE(run(provider, ModelFeatureTag::Summary, stop.get_token()));

    inner->error = std::make_exception_ptr(ModelRequestCancelled());
    EXPECT_TRUE(run(provider, ModelFeatureTag::Summary, stop.get_token()));

    EXPECT_EQ(center.failureDetail(AICapability::Text), QStringLiteral("kept"));
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(ReportingProviderTest, ACallOnAWorkerReportsOnTheCentresThread)
{
    inner->error = std::make_exception_ptr(ModelProviderError::of(Case::BuiltinQuotaExhausted));
    const auto provider = std::make_shared<ReportingProvider>(wrap());
    QThread *worker = QThread::create([provider] {
        // An exception leaving the thread function would terminate the process, so the expected
        // failure is caught here.
        try {
            test::waitForTask(provider->complete(requestFor(ModelFeatureTag::Organize)));
        } catch (const ModelProviderError &) {
        }
    });
    worker->start();
    // wait() blocks this thread without running its event loop, so a report queued for the centre
    // is still pending afterwards. That is why the detail is nullopt first and appears only after
    // processEvents().
    worker->wait();
    delete worker;
    // Nothing reached the centre from the worker itself.
    EXPECT_EQ(center.failureDetail(AICapability::Text), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(center.failureDetail(AICapability::Text), QStringLiteral("Zelvo 内置额度已用完"));
    EXPECT_EQ(sink->events(),
              std::vector<UsageEvent>{UsageEvent::aiRequestCompleted(Kind::Organize, Result::Failure)});
}

TEST_F(ReportingProviderTest, AvailabilityIsTheInnerProvidersAndKindsFollowTheFeature)
{
    EXPECT_FALSE(ReportingProvider(std::make_shared<MockProvider>(false, QString()), AICapability::Text).isAvailable());
    EXPECT_TRUE(ReportingProvider(std::make_shared<MockProvider>(true, QString()), AICapability::Text).isAvailable());
    const std::pair<std::optional<ModelFeatureTag>, Kind> rows[] = {
        {ModelFeatureTag::Understanding, Kind::Understanding}, {ModelFeatureTag::Organize, Kind::Organize},
        {ModelFeatureTag::Rename, Kind::Rename},               {ModelFeatureTag::Groupname, Kind::Groupname},
        {ModelFeatureTag::Relocate, Kind::Relocate},           {ModelFeatureTag::Summary, Kind::Summary},
        {ModelFeatureTag::Agent, Kind::Agent},                 {std::nullopt, Kind::Unknown},
    };
    for (const auto &[tag, kind] : rows)
        EXPECT_EQ(ReportingProvider::usageKind(tag), kind);
    // Raw values are matched exactly: "groupname" is accepted, while the capitalised "Organize"
    // and an empty string give nullopt.
    EXPECT_EQ(UsageEvent::aiRequestKindFromRawValue(u"groupname"), Kind::Groupname);
    EXPECT_EQ(UsageEvent::aiRequestKindFromRawValue(u"Organize"), std::nullopt);
    EXPECT_EQ(UsageEvent::aiRequestKindFromRawValue(u""), std::nullopt);
}

TEST(ReportingProviderDescribe, EveryCaseInBothLanguages)
{
    struct Row
    {
        ModelProviderError error;
        const char *chinese;
        const char *english;
    };
    // An invalidRequest detail must not be shown: "secret detail" appears in neither language. An
    // invalidResponse detail is reduced first: the JSON body yields its error message, "  quota
    // \n", trimmed to "quota", and a detail of only whitespace leaves the base text without a
    // colon.
    const Row rows[] = {
        // A network detail is shown whole: neither trimmed nor capped.
        {ModelProviderError::network(QStringLiteral(" timed out ")), "网络错误： timed out ", "Network error:  timed out "},
        {ModelProviderError::invalidRequest(QStringLiteral("secret detail")), "请求无法构造",
         "The request couldn't be built"},
        {ModelProviderError::invalidResponse(QStringLiteral("{\"error\":{\"message\":\"  quota \\n\"}}")),
         "响应无法解析：quota", "The response couldn't be read: quota"},
        {ModelProviderError::invalidResponse(QStringLiteral(" \n\t ")), "响应无法解析", "The response couldn't be read"},
        {ModelProviderError::invalidResponse(QStringLiteral("\n<html>bad</html> ")), "响应无法解析：<html>bad</html>",
         "The response couldn't be read: <html>bad</html>"},
        {ModelProviderError::responseDefect(ResponseDefect::NotHTTP), "响应无法解析", "The response couldn't be read"},
        {ModelProviderError::of(Case::NotConfigured), "模型未配置", "Model not configured"},
        {ModelProviderError::of(Case::Unavailable), "模型不可用", "Model unavailable"},
        {ModelProviderError::of(Case::RateLimited), "请求被限流", "Rate limited"},
        {ModelProviderError::of(Case::BuiltinConsentDeclined), "未启用 Zelvo 内置额度",
         "Zelvo's built-in allowance isn't enabled"},
        {ModelProviderError::of(Case::BuiltinQuotaExhausted), "Zelvo 内置额度已用完",
         "Zelvo's built-in allowance is used up"},
        {ModelProviderError::of(Case::BuiltinPoolExhausted), "Zelvo 本月免费额度已用完",
         "Zelvo's free allowance for this month is used up"},
        {ModelProviderError::of(Case::BuiltinTopupRequired), "Zelvo AI 已暂停，充值后恢复。",
         "Zelvo AI is paused and resumes once you top up."},
        {ModelProviderError::of(Case::BuiltinPaused), "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。",
         "Zelvo AI is under maintenance. Please try again later, or use your own key."},
    };
    for (const Row &row : rows) {
        // Names the failing row, as all rows share the same two assertions.
        SCOPED_TRACE(row.error.what());
        EXPECT_EQ(ReportingProvider::describe(row.error, AIStatusLocalization::Context::canonicalZhHans()),
                  QString::fromUtf8(row.chinese));
        EXPECT_EQ(ReportingProvider::describe(row.error, englishContext()), QString::fromUtf8(row.english));
    }
    // Other errors give their own description, in any context.
    EXPECT_EQ(ReportingProvider::describe(std::runtime_error("disk full"), englishContext()), QStringLiteral("disk full"));
    // A thrown value that isn't a std::exception has no description to give, so it gets the same
    // text as Case::Unavailable.
    EXPECT_EQ(ReportingProvider::describe(std::make_exception_ptr(42), AIStatusLocalization::Context::canonicalZhHans()),
              QStringLiteral("模型不可用"));
    // The current context follows the interface language; the canonical one stays Chinese.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-GB")});
    const ModelProviderError limited = ModelProviderError::of(Case::RateLimited);
    EXPECT_EQ(ReportingProvider::describe(limited), QStringLiteral("Rate limited"));
    EXPECT_EQ(ReportingProvider::describe(limited, AIStatusLocalization::Context::canonicalZhHans()),
              QStringLiteral("请求被限流"));
    // Restored by hand because this test has no fixture. The checks before it are EXPECTs, which
    // carry on after a failure; an ASSERT could return early and leave English set for later
    // tests.
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

TEST(ReportingProviderDescribe, SanitizedDetails)
{
    const QString exactly300 = QString(300, u'a');
    // Characters outside the basic plane count once each.
    QString astral;
    // Each emoji takes two UTF-16 units, so 301 of them make a string of 602. The limit of 300
    // characters therefore keeps 600 units, which is the left(600) expected below.
    for (int index = 0; index < 301; ++index)
        astral += QString::fromUcs4(U"😀", 1);
    // An empty JSON message falls back to the whole trimmed detail, while a blank or null detail
    // gives nullopt. At the limit, 300 characters pass unchanged; with one more, the first 300 are
    // kept and an ellipsis is added, making 301.
    const std::pair<QString, std::optional<QString>> rows[] = {
        {QStringLiteral("{\"error\":{\"message\":\"  rate  \"}}"), QStringLiteral("rate")},
        {QStringLiteral(" {\"error\":{\"message\":\"\"}} "), QStringLiteral("{\"error\":{\"message\":\"\"}}")},
        {QStringLiteral("\n\t "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("  plain text\n"), QStringLiteral("plain text")},
        {exactly300, exactly300},
        {exactly300 + u'b', exactly300 + QStringLiteral("…")},
        {astral, astral.left(600) + QStringLiteral("…")},
    };
    for (const auto &[detail, expected] : rows)
        EXPECT_EQ(ReportingProvider::sanitizedDetail(detail), expected) << detail.left(40).toStdString();
}

} // namespace
} // namespace zelvo
