/*
 * Runs the checkForUpdates command through the command host, first with no update controller and
 * then with a real one. The host sends the check to the controller, which hands its result to the
 * presenter. Because the build has no feed, the whole path can be tested without a network.
 */
#include "app/shell/app_model_command_host.h"

#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "kit/updates/app_update_controller.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Keeps the kind of each result in order, so the final comparison also fails if a result is
// presented twice.
class RecordingUpdatePresenter final : public AppUpdatePresenter
{
public:
    void present(const AppUpdateResult &result) override { shown.append(result.kind); }
    QList<AppUpdateResult::Kind> shown;
};

TEST(UpdateCommand, RunsAUserCheckThroughTheApplicationsChecker)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("prefs.ini"));
    AppUpdateBuildInfo build;
    build.applicationId = QStringLiteral("ai.zelvo.app");
    build.version = QStringLiteral("1.0.0");
    AppUpdateController updates(preferences, build, std::make_shared<ManualClock>());
    auto presenter = std::make_shared<RecordingUpdatePresenter>();
    updates.setPresenter(presenter);

    AppModelCommandHost host([](const QUrl &) { return true; });
    // Without a checker the command is not offered and does nothing.
    EXPECT_FALSE(host.offersAppCommand(QStringLiteral("checkForUpdates")));
    EXPECT_FALSE(host.state().canCheckForUpdates);
    EXPECT_EQ(host.runAppCommand(QStringLiteral("checkForUpdates"), nlohmann::json::object()).value("ran", true), false);

    host.setUpdates(&updates);
    EXPECT_TRUE(host.offersAppCommand(QStringLiteral("checkForUpdates")));
    EXPECT_TRUE(host.state().canCheckForUpdates);
    QSignalSpy finished(&updates, &AppUpdateController::checkFinished);
    EXPECT_EQ(host.runAppCommand(QStringLiteral("checkForUpdates"), nlohmann::json::object()).value("ran", false), true);
    // The check may finish inside runAppCommand, and waiting would then miss a signal already
    // sent. The spy is created before the command, so it has recorded that case.
    if (finished.isEmpty())
        ASSERT_TRUE(finished.wait(5000));
    // No feed is configured in this build: the user is told so.
    EXPECT_EQ(presenter->shown, (QList<AppUpdateResult::Kind>{AppUpdateResult::Kind::NotConfigured}));
}

} // namespace
} // namespace zelvo
