// `kitctl settings about` run as a process: the version text and line of the running build or of the values given,
// and the About tab's three links.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// One run of the command: its exit code and its standard output parsed as JSON. Output that is not
// JSON leaves a discarded value here, for which is_object() is false.
struct SettingsAboutRun
{
    int status = -1;
    json report;
};

// HOME and XDG_CONFIG_HOME both point into a fresh temporary directory, so settings of the person
// running the tests do not reach the child process.
SettingsAboutRun settingsAbout(const QStringList &args)
{
    test::TempDir dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("settings"), QStringLiteral("about")} + args);
    // EXPECT_ and not ASSERT_, because a fatal assertion can only return from a function whose
    // result is void.
    EXPECT_TRUE(process.waitForFinished(60000));
    // The false argument makes a parse error return a discarded value in place of throwing, so a
    // refused run that prints no JSON still hands back its exit code.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false)};
}

TEST(SettingsAboutCommand, VersionsAndLinks)
{
    // An empty build drops the parentheses ("2.0"), while an empty short version keeps the space
    // before them (" (9)").
    const struct
    {
        QStringList args;
        const char *versionText;
    } cases[] = {
        {{"--short", "1.4", "--build", "318"}, "1.4 (318)"},
        {{"--short", "2.0", "--build", ""}, "2.0"},
        {{"--short", "", "--build", "9"}, " (9)"},
    };
    for (const auto &c : cases) {
        const SettingsAboutRun run = settingsAbout(c.args);
        ASSERT_EQ(run.status, 0) << c.versionText;
        // Fatal, since value() throws on anything that is not an object.
        ASSERT_TRUE(run.report.is_object()) << c.versionText;
        EXPECT_EQ(run.report.value("versionText", ""), c.versionText);
        const std::string line = run.report.value("versionLine", "");
        EXPECT_NE(line.find(c.versionText), std::string::npos) << line;
        const QUrl feedback(QString::fromStdString(run.report.value("feedbackURL", "")));
        EXPECT_EQ(feedback.scheme(), QStringLiteral("mailto"));
        // The subject is percent-encoded inside the mailto URL, so it is fully decoded before the
        // search for text such as "1.4 (318)".
        EXPECT_TRUE(QUrlQuery(feedback).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded)
                        .contains(QString::fromUtf8(c.versionText)));
        EXPECT_EQ(QUrl(QString::fromStdString(run.report.value("helpURL", ""))).scheme(), QStringLiteral("https"));
        EXPECT_EQ(QUrl(QString::fromStdString(run.report.value("privacyURL", ""))).scheme(), QStringLiteral("https"));
    }
    // The running build: its own version, no option needed.
    const SettingsAboutRun running = settingsAbout({});
    EXPECT_EQ(running.status, 0);
    EXPECT_FALSE(running.report.value("versionText", "").empty());
    // A stray argument is refused.
    EXPECT_NE(settingsAbout({QStringLiteral("--nonsense")}).status, 0);
}

} // namespace
} // namespace zelvo
