// The launch's telemetry, in a child process of its own (the controller and the handlers are once per process): a
// consenting user's launch reaches the analytics address as "app_launched", and without a crash address no channel
// and no handler are set up.

#include "app/shell/app_delegate.h"
#include "app/shell/main_window.h"
#include "kit/base/preferences.h"
#include "kit/crash_reports/crash_capture.h"
#include "kit/database/database_opening.h"
#include "kit/telemetry/analytics/usage_analytics_client.h"
#include "kit/telemetry/analytics/usage_telemetry_controller.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "tests/support/child_test_process.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace zelvo {
namespace {

// Run only as a child, with its folders and addresses in the environment the parent gives it.
TEST(LaunchTelemetryChild, DISABLED_ConsentingLaunch)
{
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const test::FakeChatServer::Request &) { return test::FakeChatServer::Reply::withStatus(202); });
    qputenv("ZELVO_USAGE_ANALYTICS_URL", server.url(QStringLiteral("/signals")).toUtf8());
    qputenv("ZELVO_USAGE_ANALYTICS_APP_ID", "0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F90");
    Preferences &prefs = Preferences::standard();
    prefs.setValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), true);

    MainWindow window;
    AppDelegate::Options options;
    options.opener = [] { return DatabaseManager::makeInMemoryQueue(); };
    AppDelegate delegate(&window, prefs, options);
    delegate.finishLaunching(false, true);

    EXPECT_FALSE(CrashCapture::isInstalled());
    UsageTelemetryController &controller = UsageTelemetryController::shared();
    EXPECT_EQ(controller.state(), UsageTelemetryController::State::Live);
    EXPECT_EQ(controller.gateGeneration(), 1);
    controller.client().flush();
    std::atomic<bool> settled = false;
    controller.client().whenSettled([&settled] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.load(); }, 10000));
    ASSERT_EQ(server.requests().size(), 1);
    const nlohmann::json body = nlohmann::json::parse(server.requests().front().body.toStdString());
    EXPECT_EQ(body["signals"], nlohmann::json::parse(R"([{"name":"app_launched","parameters":{"launch":"cold"}}])"));
}

TEST(LaunchTelemetry, AConsentingLaunchSendsTheLaunchEventAndNoCrashAddressSetsUpNothing)
{
    test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), dir.makeDir(QString::fromLatin1(name)));
    env.remove(QStringLiteral("ZELVO_CRASH_REPORT_URL"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    test::startTestInChild(child, QStringLiteral("LaunchTelemetryChild.DISABLED_ConsentingLaunch"), env);
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // No crash address: not even the spool folder.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("XDG_DATA_HOME/ai.zelvo.app/CrashReports"))).exists());
}

} // namespace
} // namespace zelvo
