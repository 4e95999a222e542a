/*
 * Runs the update controller against a local fake server, with a clock moved by hand, preferences
 * in a temporary directory and a presenter that records what it is shown. A test queues replies or
 * sets a handler, starts a check, waits for `checkFinished`, and then compares the result with the
 * requests the server saw. Two kinds of time are at work: `clock->advance` drives the daily
 * schedule, while replies and the request timeout need the real event loop. Two tests need no
 * server: they check the result texts and the rule for feed addresses.
 */
#include "kit/updates/app_update_controller.h"
#include "kit/updates/app_update_feed.h"

#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using Kind = AppUpdateResult::Kind;
using std::chrono::hours;
using std::chrono::milliseconds;

// Keeps the results in the order shown, so a test can match them by index to its cases.
class RecordingUpdatePresenter final : public AppUpdatePresenter
{
public:
    void present(const AppUpdateResult &result) override { shown.append(result); }
    QList<AppUpdateResult> shown;
};

// Version and build are written as JSON strings. The values go in without escaping, so they must
// not contain quotes or backslashes. The default address is https, which lets a test that is not
// about the address get past that check.
QByteArray updateFeedJson(const char *version, const char *build, const char *url = "https://example.com/releases/x")
{
    return QStringLiteral(R"json({"version":"%1","build":"%2","url":"%3","notes":"Fixes."})json")
        .arg(QLatin1String(version), QLatin1String(build), QLatin1String(url))
        .toUtf8();
}

class AppUpdateControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(server.start());
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.conf")));
    }

    // The baseline for the expectations below: version 1.2.0, build 10, a production build with
    // the identifier the start gate accepts. Changing one of these values changes which feeds
    // count as newer.
    AppUpdateBuildInfo buildInfo(const QString &feedUrl) const
    {
        return {QStringLiteral("ai.zelvo.app"), true, QStringLiteral("1.2.0"), QStringLiteral("10"), feedUrl};
    }

    std::unique_ptr<AppUpdateController> makeController(AppUpdateBuildInfo info)
    {
        auto controller = std::make_unique<AppUpdateController>(*preferences, std::move(info), clock);
        controller->setPresenter(presenter);
        // Short, so that the test with a silent server ends quickly; the waits in this file allow
        // 20 seconds, far above it.
        controller->setTimeout(milliseconds(300));
        return controller;
    }

    std::unique_ptr<AppUpdateController> makeController()
    {
        return makeController(buildInfo(server.url(QStringLiteral("/feed.json"))));
    }

    /// Runs a user-initiated check and waits (with a generous bound) for its result.
    static AppUpdateResult checkNow(AppUpdateController &controller)
    {
        // The spy must exist before the check starts, because a check that is refused early may
        // finish inside the call.
        QSignalSpy finished(&controller, &AppUpdateController::checkFinished);
        controller.checkForUpdates();
        // Waiting after the signal has already come would run into the full bound, since `wait`
        // looks for a new emission. A fatal assertion cannot be used here, as the method returns a
        // value.
        if (finished.isEmpty())
            EXPECT_TRUE(finished.wait(20000));
        // After a timeout a default result goes back, which avoids reading the first element of an
        // empty list.
        return finished.isEmpty() ? AppUpdateResult{} : finished.first().first().value<AppUpdateResult>();
    }

    // Declared first and so destroyed last: the preferences file lies in this directory.
    test::TempDir dir;
    test::FakeChatServer server;
    std::unique_ptr<Preferences> preferences;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingUpdatePresenter> presenter = std::make_shared<RecordingUpdatePresenter>();
};

// The request carries our agent, no query and no cookie, even after the feed tried to set one.
TEST_F(AppUpdateControllerTest, SendsAPlainGetWithOurAgentAndNoCookies)
{
    // Only the first reply sets a cookie. The second check is the one that would send it back if
    // the controller kept cookies.
    test::FakeChatServer::Reply first;
    first.body = updateFeedJson("1.2.0", "10");
    first.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "visitor=abc123; Path=/"));
    server.enqueue(first);
    server.enqueue(test::FakeChatServer::Reply::withStatus(200, updateFeedJson("1.2.0", "10")));
    auto controller = makeController();
    EXPECT_EQ(checkNow(*controller).kind, Kind::UpToDate);
    EXPECT_EQ(checkNow(*controller).kind, Kind::UpToDate);

    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.method, QByteArray("GET"));
        EXPECT_EQ(request.path, QByteArray("/feed.json"));
        EXPECT_EQ(request.headers.value("user-agent"), QByteArray("Zelvo-Rozidedor-UpdateCheck"));
        EXPECT_FALSE(request.headers.contains("cookie"));
    }
}

// Versions are compared part by part as numbers: 1.10 beats 1.2.0 because 10 is above 2, though as
// text it sorts lower. A missing part counts as zero, so 1.2 equals 1.2.0 and the builds decide:
// 11 is newer than 10, 9 is not. An older version loses whatever its build, as with 1.1.9 and
// build 99.
TEST_F(AppUpdateControllerTest, ComparesVersionsAsNumbersThenBuilds)
{
    const struct
    {
        const char *label;
        int status;
        QByteArray body;
        Kind expected;
    } cases[] = {
        {"newer version", 200, updateFeedJson("1.3.0", "1"), Kind::Available},
        {"newer by number, not by text", 200, updateFeedJson("1.10", "1"), Kind::Available},
        {"equal version and build", 200, updateFeedJson("1.2", "10"), Kind::UpToDate},
        {"equal version, newer build", 200, updateFeedJson("1.2.0", "11"), Kind::Available},
        {"equal version, older build", 200, updateFeedJson("1.2.0", "9"), Kind::UpToDate},
        {"older version, higher build", 200, updateFeedJson("1.1.9", "99"), Kind::UpToDate},
        {"build as a JSON number", 200, QByteArray(R"json({"version":"1.2.0","build":12,"url":"https://e.com/r"})json"),
         Kind::Available},
        {"malformed JSON", 200, QByteArray(R"json({"version":"1.3.0",)json"), Kind::Failed},
        {"version not numeric", 200, updateFeedJson("1.3.0-beta", "1"), Kind::Failed},
        {"no release page", 200, QByteArray(R"json({"version":"1.3.0","build":"1"})json"), Kind::Failed},
        {"release page over http", 200, updateFeedJson("1.3.0", "1", "http://example.com/r"), Kind::Failed},
        {"not found", 404, QByteArray("<html>not here</html>"), Kind::Failed},
        {"server error", 503, updateFeedJson("1.3.0", "1"), Kind::Failed},
    };
    // One controller serves all cases, which also shows that a failed check leaves it able to run
    // the next.
    auto controller = makeController();
    for (const auto &c : cases) {
        server.enqueue(test::FakeChatServer::Reply::withStatus(c.status, c.body));
        const AppUpdateResult result = checkNow(*controller);
        EXPECT_EQ(result.kind, c.expected) << c.label << ": " << result.reason.toStdString();
        if (c.expected == Kind::Failed)
            EXPECT_FALSE(result.reason.isEmpty()) << c.label;
    }
    // Every result of a user-initiated check is shown; the 404 is told as such.
    ASSERT_EQ(presenter->shown.size(), std::size(cases));
    EXPECT_EQ(presenter->shown.at(0).url, QStringLiteral("https://example.com/releases/x"));
    EXPECT_EQ(presenter->shown.at(0).version, QStringLiteral("1.3.0"));
    // Index 11 is the "not found" case, counted from zero; inserting a case above it shifts this
    // number.
    EXPECT_EQ(presenter->shown.at(11).reason, QStringLiteral("HTTP 404"));
}

// The server accepts the request and stays silent, so the controller's own timeout has to end the
// check and make a new one possible.
TEST_F(AppUpdateControllerTest, AFeedThatNeverAnswersFailsAndTheCheckCanRunAgain)
{
    test::FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &AppUpdateController::changed);
    QElapsedTimer elapsed;
    elapsed.start();
    controller->checkForUpdates();
    EXPECT_FALSE(controller->canCheckForUpdates());
    controller->checkForUpdates(); // ignored while the first runs
    // Connecting the spy this late is fine: the request is still open, and its timeout cannot fire
    // until `wait` turns the event loop.
    QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_LT(elapsed.elapsed(), 20000);
    EXPECT_EQ(finished.first().first().value<AppUpdateResult>().kind, Kind::Failed);
    EXPECT_TRUE(controller->canCheckForUpdates());
    // A single request proves that the second call was dropped, not put off until the first had
    // ended.
    EXPECT_EQ(server.requests().size(), 1);
    // Observers need a signal when the check begins and another when it ends, since
    // `canCheckForUpdates` flips both times.
    EXPECT_GE(changed.size(), 2);
}

// Only https, or plain http to this machine; a redirect must keep to the same rule.
TEST_F(AppUpdateControllerTest, RefusesFeedsAndRedirectsThatAreNotHttps)
{
    // The feed address comes from the build information, so each address needs a controller of its
    // own.
    for (const char *address : {"http://example.com/feed.json", "ftp://example.com/feed.json", "file:///etc/hostname",
                                "not a url"}) {
        auto controller = makeController(buildInfo(QString::fromLatin1(address)));
        const AppUpdateResult result = checkNow(*controller);
        EXPECT_EQ(result.kind, Kind::Failed) << address;
    }

    // The first check gets a redirect to plain http on another host and must fail. The second is
    // sent to this server, which the loopback rule allows, and must follow it to the newer
    // release.
    test::FakeChatServer::Reply outward = test::FakeChatServer::Reply::withStatus(302);
    outward.headers.append(std::pair<QByteArray, QByteArray>("Location", "http://example.com/feed.json"));
    server.enqueue(outward);
    test::FakeChatServer::Reply local = test::FakeChatServer::Reply::withStatus(302);
    local.headers.append(std::pair<QByteArray, QByteArray>("Location", server.url(QStringLiteral("/moved.json")).toUtf8()));
    server.enqueue(local);
    server.enqueue(test::FakeChatServer::Reply::withStatus(200, updateFeedJson("2.0", "1")));
    auto controller = makeController();
    EXPECT_EQ(checkNow(*controller).kind, Kind::Failed);
    EXPECT_EQ(checkNow(*controller).kind, Kind::Available);
    // One request for the refused redirect and two for the followed one; the last is the
    // redirect's target.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().at(2).path, QByteArray("/moved.json"));
}

// An empty feed address is a state of its own, `NotConfigured`, and not a failed request, so the
// user reads the reason.
TEST_F(AppUpdateControllerTest, ABuildWithoutAFeedSaysSoWithoutAnyRequest)
{
    auto texts = test::ScopedKitTexts::chinese();
    auto controller = makeController(buildInfo(QString()));
    EXPECT_EQ(controller->feedUrlString(), QString());
    const AppUpdateResult result = checkNow(*controller);
    EXPECT_EQ(result.kind, Kind::NotConfigured);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(AppUpdateCopy::message(result), QStringLiteral("无法检查更新：未配置更新源"));

#ifdef ZELVO_UPDATE_TEST_FEED
    // A test feed set later takes over from the empty address on the same controller. The count of
    // one holds because the check above sent nothing.
    server.enqueue(test::FakeChatServer::Reply::withStatus(200, updateFeedJson("1.2.0", "10")));
    controller->setTestFeed(QUrl(server.url(QStringLiteral("/test-feed.json"))));
    EXPECT_EQ(checkNow(*controller).kind, Kind::UpToDate);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, QByteArray("/test-feed.json"));
#endif
}

TEST(AppUpdateCopy, TellsEachResult)
{
    auto texts = test::ScopedKitTexts::chinese();
    AppUpdateResult available{Kind::Available, QStringLiteral("1.3.0")};
    AppUpdateResult failed{Kind::Failed};
    failed.reason = QStringLiteral("HTTP 404");
    EXPECT_EQ(AppUpdateCopy::message(available), QStringLiteral("发现新版本 1.3.0"));
    EXPECT_EQ(AppUpdateCopy::message({Kind::UpToDate}), QStringLiteral("已是最新版本"));
    EXPECT_EQ(AppUpdateCopy::message(failed), QStringLiteral("无法检查更新：HTTP 404"));
    // Made while the Chinese texts are still in place, it takes over from them. The same
    // `available` result now reads in English, so the wording is chosen when `message` is called,
    // not when the result is made.
    auto english = test::ScopedKitTexts::english();
    EXPECT_EQ(AppUpdateCopy::message(available), QStringLiteral("Version 1.3.0 is available"));
}

TEST(AppUpdateFeedUrl, HttpsOrLoopbackOnly)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/feed.json", true}, {"http://127.0.0.1:8080/feed", true},
        {"http://[::1]:8080/feed", true},                {"http://localhost/feed", true},
        {"http://127.0.0.1.example.com/feed", false},    {"http://192.168.1.2/feed", false},
        {"HTTP://example.com/feed", false},              {"https:///feed", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAllowedUpdateFeedUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

// The start gate and the one-time carry-over of the legacy automatic-check wish.
TEST_F(AppUpdateControllerTest, StartGate)
{
    // Without a start the setting reads true, as nothing is stored. On a first start the legacy
    // wish replaces the stored setting: legacy false turns a stored true into false, and an absent
    // wish counts as on, turning a stored false into true. Once the migration mark is set, the
    // stored value stands.
    const struct
    {
        const char *label;
        const char *applicationId;
        bool production;
        std::optional<bool> legacy;
        std::optional<bool> stored;
        bool migratedBefore;
        bool started;
        bool automaticChecks;
    } cases[] = {
        {"another identifier", "ai.zelvo.app.dev", true, false, std::nullopt, false, false, true},
        {"not a production build", "ai.zelvo.app", false, false, std::nullopt, false, false, true},
        {"legacy wish off", "ai.zelvo.app", true, false, true, false, true, false},
        {"legacy wish absent", "ai.zelvo.app", true, std::nullopt, false, false, true, true},
        {"already carried over", "ai.zelvo.app", true, false, true, true, true, true},
    };
    for (const auto &c : cases) {
        // A file per case keeps the keys of one case, above all the migration mark, out of the
        // next.
        preferences = std::make_unique<Preferences>(dir.filePath(QString::fromLatin1(c.label) + ".conf"));
        if (c.legacy)
            preferences->setValue(QLatin1String(AppUpdateController::legacyAutomaticCheckKey), *c.legacy);
        if (c.stored)
            preferences->setValue(QLatin1String(AppUpdateController::automaticChecksKey), *c.stored);
        if (c.migratedBefore)
            preferences->setValue(QLatin1String(AppUpdateController::migratedKey), true);
        // Taken after the case's own keys are set, so any difference later comes from the
        // controller.
        const QStringList keysBefore = preferences->keys();

        // With no feed address, a check begun by the start sends no request, and the case stays
        // about the preferences.
        AppUpdateBuildInfo info = buildInfo(QString());
        info.applicationId = QString::fromLatin1(c.applicationId);
        info.production = c.production;
        auto controller = makeController(info);
        controller->start();
        EXPECT_EQ(controller->isStarted(), c.started) << c.label;
        EXPECT_EQ(controller->automaticChecksEnabled(), c.automaticChecks) << c.label;
        if (!c.started)
            EXPECT_EQ(preferences->keys(), keysBefore) << c.label << ": nothing is written";
        else
            EXPECT_TRUE(preferences->boolValue(QLatin1String(AppUpdateController::migratedKey), false)) << c.label;
        // The legacy key is never written.
        EXPECT_EQ(preferences->contains(QLatin1String(AppUpdateController::legacyAutomaticCheckKey)),
                  c.legacy.has_value())
            << c.label;

        // Later changes of the legacy key and a second start change nothing.
        preferences->setValue(QLatin1String(AppUpdateController::legacyAutomaticCheckKey), !c.automaticChecks);
        // The legacy key now holds the opposite wish. If the start read it again, the setting
        // would flip, for example from false to true in the "legacy wish off" case.
        controller->start();
        EXPECT_EQ(controller->automaticChecksEnabled(), c.automaticChecks) << c.label;
    }
}

// Automatic checks: at once when none ran in the last day, then once a day; only a new release is shown.
TEST_F(AppUpdateControllerTest, ChecksByItselfAtMostOnceADay)
{
    // A handler answers however many requests come, so a surplus check would show in the count.
    server.setHandler([](const test::FakeChatServer::Request &) {
        return test::FakeChatServer::Reply::withStatus(200, updateFeedJson("1.2.0", "10"));
    });
    // The last check lies 2 hours back, so the next is due in 22: nothing after 21 hours, and the
    // request goes out after one more.
    preferences->setValue(QLatin1String(AppUpdateController::lastCheckKey),
                          clock->now().addSecs(-2 * 3600).toString(Qt::ISODateWithMs));
    auto controller = makeController();
    QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
    controller->start();
    clock->advance(hours(21));
    EXPECT_TRUE(server.requests().isEmpty());
    clock->advance(hours(1));
    // Moving the clock only starts the request; its answer arrives through the real event loop.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(presenter->shown.isEmpty()) << "an automatic check does not say that nothing is new";

    server.setHandler([](const test::FakeChatServer::Request &) {
        return test::FakeChatServer::Reply::withStatus(200, updateFeedJson("1.3.0", "1"));
    });
    // The day now counts from the check that just ran: 23 hours are too few, the 24th brings the
    // next one.
    clock->advance(hours(23));
    EXPECT_EQ(server.requests().size(), 1);
    clock->advance(hours(1));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 2);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().kind, Kind::Available);

    // Turned off, nothing more is asked.
    controller->setAutomaticChecksEnabled(false);
    clock->advance(hours(72));
    // Gives a request started by mistake the chance to go out before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 2);
    // Turning the checks off must also remove the waiting timer, not just ignore it when it fires.
    EXPECT_EQ(clock->pendingCount(), 0);
}

// A check the user asked for counts toward the day: the automatic one waits a day from it.
TEST_F(AppUpdateControllerTest, AUserCheckPostponesTheAutomaticOne)
{
    server.setHandler([](const test::FakeChatServer::Request &) {
        return test::FakeChatServer::Reply::withStatus(200, updateFeedJson("1.2.0", "10"));
    });
    // The last check lies 20 hours back, so without the user's check the automatic one would come
    // in 4 hours. The user checks after 2. Three hours later the old due time has passed, but only
    // 3 of the new 24 hours have.
    preferences->setValue(QLatin1String(AppUpdateController::lastCheckKey),
                          clock->now().addSecs(-20 * 3600).toString(Qt::ISODateWithMs));
    auto controller = makeController();
    controller->start();
    clock->advance(hours(2));
    EXPECT_EQ(checkNow(*controller).kind, Kind::UpToDate);
    clock->advance(hours(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1) << "no automatic check within a day of the user's";
    QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
    // 3 and 21 hours make the full day since the user's check, so the automatic one is due now.
    clock->advance(hours(21));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace zelvo
