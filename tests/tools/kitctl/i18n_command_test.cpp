// `kitctl i18n catalogs` run as a process: the shipped catalogs, a folder with undone entries, and refusals.

#include "tests/tools/kitctl/kitctl_path.h"

#include "tests/support/temp_dir.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Status starts at -1, which is neither of the exit codes used for success or refusal in these
// tests.
struct I18nRun
{
    int status = -1;
    std::vector<json> lines;
    json error;
};

// Runs the real binary with "i18n" put before the arguments, waits up to 60 seconds, then parses
// standard output as one JSON value per line and the last line of standard error as the report.
I18nRun runI18nKitctl(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("i18n")} + args);
    EXPECT_TRUE(process.waitForFinished(60000));
    // A usage error writes the usage line before its report: the report is the last line.
    const QList<QByteArray> errorLines = process.readAllStandardError().trimmed().split('\n');
    // Parsing with exceptions turned off gives a discarded value for text that is not JSON, so a
    // successful run with nothing on standard error does not throw here.
    I18nRun run{process.exitCode(), {}, json::parse(errorLines.constLast().toStdString(), nullptr, false)};
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // The newline that ends the output leaves an empty last piece after the split; it is no
        // result line.
        if (!line.isEmpty())
            run.lines.push_back(json::parse(line.toStdString(), nullptr, false));
    }
    return run;
}

// Wraps message elements in a minimal Qt Linguist file with a single context, so a test spells out
// only the entries it is about.
QByteArray i18nTs(const char *language, const QByteArray &messages)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TS version=\"2.1\" language=\"") + language
        + "\">\n<context>\n<name>Kit</name>\n" + messages + "</context>\n</TS>\n";
}

TEST(I18nCommand, TheShippedCatalogsLackNothing)
{
    const I18nRun run = runI18nKitctl({QStringLiteral("catalogs")});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0]["catalog"], "app");
    EXPECT_EQ(run.lines[1]["catalog"], "kit");
    for (const json &line : run.lines) {
        // The lower bound keeps a catalog that was read as nearly empty from passing, since its
        // three lists would be empty too.
        EXPECT_GT(line["entries"].get<int>(), 100) << line.dump();
        for (const char *list : {"withoutEnglish", "withoutChinese", "placeholdersDiffer"})
            EXPECT_EQ(line[list], json::array()) << line.dump();
    }
}

// Two files with the same stem, side_en and side_zh-Hans, are audited as one catalog named "side".
// "%@ 个" is unfinished in English and absent from the Chinese file, so it lacks both. "完成" has
// both translations, but the Chinese one adds a %@ that the source does not have.
TEST(I18nCommand, NamesTheEntriesOfAnotherFolderThatAreUndone)
{
    test::TempDir dir;
    dir.writeFile(QStringLiteral("side_en.ts"),
                  i18nTs("en", "<message><source>完成</source><translation>Done</translation></message>"
                               "<message><source>%@ 个</source><translation type=\"unfinished\">%@ of</translation>"
                               "</message>"));
    dir.writeFile(QStringLiteral("side_zh-Hans.ts"),
                  i18nTs("zh_CN", "<message><source>完成</source><translation>完成 %@</translation></message>"));
    const I18nRun run = runI18nKitctl({QStringLiteral("catalogs"), QStringLiteral("--dir"), dir.path()});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    ASSERT_EQ(run.lines.size(), 1u);
    // The whole object is compared, so an additional or missing field fails as well. Two entries
    // are counted although the files hold three messages, because "完成" occurs in both.
    EXPECT_EQ(run.lines[0], (json{{"catalog", "side"},
                                  {"entries", 2},
                                  {"withoutEnglish", {"%@ 个"}},
                                  {"withoutChinese", {"%@ 个"}},
                                  {"placeholdersDiffer", {"完成"}}}));
}

TEST(I18nCommand, RefusesWhatItCannotAudit)
{
    test::TempDir empty;
    test::TempDir broken;
    broken.writeFile(QStringLiteral("kit_en.ts"), "<TS><context><message>");
    // Status 2 marks a wrong command line, status 1 a well-formed command whose folder cannot be
    // audited. The truncated XML in the broken folder stands for the unreadable case.
    const struct
    {
        const char *name;
        QStringList args;
        int status;
        const char *kind;
    } cases[] = {
        {"no subcommand", {}, 2, "usage"},
        {"an unknown subcommand", {QStringLiteral("entries")}, 2, "usage"},
        {"a stray word", {QStringLiteral("catalogs"), QStringLiteral("kit")}, 2, "usage"},
        {"a folder without catalogs", {QStringLiteral("catalogs"), QStringLiteral("--dir"), empty.path()}, 1,
         "noCatalogs"},
        {"a file that is no catalog", {QStringLiteral("catalogs"), QStringLiteral("--dir"), broken.path()}, 1,
         "unreadableCatalog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const I18nRun run = runI18nKitctl(c.args);
        EXPECT_EQ(run.status, c.status);
        // A refusal writes nothing to standard output, so a reader of the results never gets a
        // partial audit.
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(run.error["error"]["kind"], c.kind) << run.error.dump();
    }
}

} // namespace
} // namespace zelvo
