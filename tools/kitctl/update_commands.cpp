// `kitctl update start|check --prefs FILE [--feed URL] [--app-id ID --production 0|1] [--version V]`: the update
// checker on a preferences file. `start` passes the start gate or not (and carries the legacy setting over);
// `check` runs one check, which the gate does not hold back, and waits for its result.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "kit/updates/app_update_controller.h"

#include <QEventLoop>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

constexpr const char *updateUsage = "usage: kitctl update start|check --prefs FILE [--feed URL] [--app-id ID "
                                    "--production 0|1] [--version V]";

// The preferences sit behind a pointer, so their address stays the same when this struct is handed
// over. The controller is built on a reference to them, so the struct must outlive it; both
// callers declare it first.
struct UpdateRun
{
    std::unique_ptr<Preferences> preferences;
    AppUpdateBuildInfo buildInfo;
    std::optional<QString> feed;
};

// Shared by both verbs. The build information starts from the running build, and only the options
// given replace a field of it, so --version alone leaves the id and the production flag as they
// are.
UpdateRun updateRun(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(updateUsage),
               {QStringLiteral("prefs"), QStringLiteral("feed"), QStringLiteral("app-id"), QStringLiteral("production"),
                QStringLiteral("version")},
               {},
               0,
               0,
               DatabaseUse::None});
    const auto prefs = arguments.option(QStringLiteral("prefs"));
    if (!prefs || prefs->isEmpty())
        throw UsageError(QString::fromLatin1(updateUsage));
    // A relative path is resolved against the working directory: "p.ini" in /tmp becomes
    // /tmp/p.ini.
    UpdateRun run{std::make_unique<Preferences>(QFileInfo(*prefs).absoluteFilePath()), AppUpdateBuildInfo::current(),
                  arguments.option(QStringLiteral("feed"))};
    if (const auto id = arguments.option(QStringLiteral("app-id")))
        run.buildInfo.applicationId = *id;
    if (const auto production = arguments.option(QStringLiteral("production"))) {
        // Only these two digits are accepted, so "true" is an error instead of quietly counting as
        // not production.
        if (*production != QLatin1String("0") && *production != QLatin1String("1"))
            throw UsageError(QStringLiteral("--production takes 0 or 1"));
        run.buildInfo.production = *production == QLatin1String("1");
    }
    if (const auto version = arguments.option(QStringLiteral("version")))
        run.buildInfo.version = *version;
#ifndef ZELVO_UPDATE_TEST_FEED
    // Without the test-feed build option a given --feed is an error for both verbs, not silently
    // ignored, so a caller cannot believe another feed was checked.
    if (run.feed)
        throw UsageError(QStringLiteral("a production build checks only its own feed: --feed is not available"));
#endif
    return run;
}

// The five keys are present in each report, and "result", "version" and "url" stay null when no
// check was run. "reason" is added only for a failed check.
nlohmann::json updateReport(const AppUpdateController &controller, bool started,
                            const std::optional<AppUpdateResult> &result)
{
    // An empty text is reported as null, so a reader of the report needs one test for a missing
    // version or address.
    const auto text = [](const QString &value) { return value.isEmpty() ? nlohmann::json() : nlohmann::json(value.toStdString()); };
    nlohmann::json report{{"started", started},
                          {"automaticChecks", controller.automaticChecksEnabled()},
                          {"result", nullptr},
                          {"version", nullptr},
                          {"url", nullptr}};
    if (result) {
        report["result"] = AppUpdateResult::kindName(result->kind).toStdString();
        report["version"] = text(result->version);
        report["url"] = text(result->url);
        if (result->kind == AppUpdateResult::Kind::Failed)
            report["reason"] = result->reason.toStdString();
    }
    return report;
}

int runUpdateStart(const QStringList &args)
{
    UpdateRun run = updateRun(args);
    AppUpdateController controller(*run.preferences, run.buildInfo, Clock::system());
    controller.start();
    // Comes after start(), so that a setting carried over by it is included, and before the report
    // is printed.
    run.preferences->sync();
    printLine(updateReport(controller, controller.isStarted(), std::nullopt).dump());
    return kExitSuccess;
}

int runUpdateCheck(const QStringList &args)
{
    UpdateRun run = updateRun(args);
    AppUpdateController controller(*run.preferences, run.buildInfo, Clock::system());
#ifdef ZELVO_UPDATE_TEST_FEED
    if (run.feed)
        controller.setTestFeed(QUrl(*run.feed, QUrl::StrictMode));
#endif
    std::optional<AppUpdateResult> result;
    QEventLoop loop;
    // Connected before the check begins, since a result delivered during the call itself would
    // otherwise be missed. The loop is the context object, so the connection ends with it.
    QObject::connect(&controller, &AppUpdateController::checkFinished, &loop, [&](const AppUpdateResult &finished) {
        result = finished;
        loop.quit();
    });
    controller.checkForUpdates();
    // A result that has already arrived called quit() on a loop that was not running; entering the
    // loop then would never return.
    if (!result)
        loop.exec();
    run.preferences->sync();
    // This verb never calls start(), so "started" is answered by asking the gate about the build
    // information rather than by asking the controller.
    printLine(updateReport(controller, AppUpdateController::passesStartGate(run.buildInfo), result).dump());
    return kExitSuccess;
}

int runUpdate(const QStringList &args)
{
    // The same usage text serves the group and the argument errors in updateRun, so both verbs
    // have to be described in it.
    return dispatchSubcommand("update", updateUsage,
                              {{QStringLiteral("start"), runUpdateStart}, {QStringLiteral("check"), runUpdateCheck}},
                              args);
}

const Registrar updateCommand({"update", "starts the update checker or runs one check on a preferences file", runUpdate});

} // namespace

} // namespace zelvo::kitctl
