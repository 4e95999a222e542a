// `kitctl onboarding` as a process on a scratch preferences file: each step's flags and held action, kept across
// runs, and its usage errors.

#include "tests/tools/kitctl/kitctl_path.h"

#include "tests/support/temp_dir.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Runs the onboarding subcommand as a child process and checks the flags it prints and the errors
// it reports. One test walks through a table of steps on a single preferences file, so each run
// sees what the earlier ones stored and the order of the rows matters. The other gives bad
// arguments and reads the error report from standard error.
struct OnboardingRun
{
    int status = -1;
    json out;
    /// The error report's object, from the last line of standard error.
    json error;
};

OnboardingRun runOnboarding(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("onboarding")} + args);
    // A blocking wait is enough here, as nothing in this process has to answer the child.
    EXPECT_TRUE(process.waitForFinished(60000));
    // Trimming removes the final newline, which would otherwise make the last piece empty. With no
    // error output the split still gives one empty piece, so last() is valid and the parse gives a
    // discarded value.
    const QList<QByteArray> errorLines = process.readAllStandardError().trimmed().split('\n');
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(errorLines.last().toStdString(), nullptr, false)};
}

TEST(OnboardingCommand, EachStepPrintsTheFlagsAndTheHeldAction)
{
    test::TempDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    struct Step
    {
        const char *verb;
        bool welcome, organize, proposal, apply;
        json pending;
    };
    // The held action lives in memory only: a later run shows none.
    const Step steps[] = {
        {"show", false, false, false, false, nullptr},
        {"start", true, false, false, false, "started"},
        {"show", true, false, false, false, nullptr},
        {"skip", true, true, true, true, "skipped"},
        {"show", true, true, true, true, nullptr},
        {"replay", false, false, false, false, nullptr},
        {"show", false, false, false, false, nullptr},
    };
    // The first show runs before the preferences file exists, so its row also checks the defaults.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.verb);
        const OnboardingRun run = runOnboarding({QString::fromLatin1(step.verb), QStringLiteral("--prefs"), prefs});
        // Ends the whole test, because every later row builds on what this step stored.
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.out["welcomeSeen"], step.welcome);
        EXPECT_EQ(run.out["organizeHintSeen"], step.organize);
        EXPECT_EQ(run.out["proposalHintSeen"], step.proposal);
        EXPECT_EQ(run.out["applyHintSeen"], step.apply);
        EXPECT_EQ(run.out["pendingOnboardingAction"], step.pending);
        // Skipping sets the four hint flags but leaves this one alone, so it is false after every
        // step.
        EXPECT_EQ(run.out["consentPromptSeen"], false);
    }
}

TEST(OnboardingCommand, RefusesAMissingStoreOrAnUnknownStep)
{
    test::TempDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    // The three cases are a missing --prefs, an unknown step, and --prefs without a value.
    for (const QStringList &args : {QStringList{QStringLiteral("show")},
                                    QStringList{QStringLiteral("finish"), QStringLiteral("--prefs"), prefs},
                                    QStringList{QStringLiteral("start"), QStringLiteral("--prefs")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const OnboardingRun run = runOnboarding(args);
        EXPECT_EQ(run.status, 2);
        ASSERT_TRUE(run.error.is_object());
        EXPECT_EQ(run.error["error"]["kind"], "usage");
    }
}

} // namespace
} // namespace zelvo
