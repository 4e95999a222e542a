// `kitctl agent texts` and `agent predicate describe` as processes: the tool and trace texts in each shipped
// language, and descriptions in a language and a time zone.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

// Both streams are parsed without exceptions, so the stream that stayed empty holds a discarded
// value.
struct AgentTextsRun
{
    int status = -1;
    nlohmann::json out;
    nlohmann::json error;
};

// There is no separate wait for the start: QProcess buffers what is written while the child is
// starting and closes the channel after the data has gone out. A child that fails to start is
// caught by the wait for its end.
AgentTextsRun runAgentTextsCommand(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("agent")} + args);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            nlohmann::json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

// Expects success and hands back the printed JSON; on failure the error report goes into the test
// message.
nlohmann::json runAgentTexts(const QStringList &args)
{
    const AgentTextsRun run = runAgentTextsCommand(QStringList{QStringLiteral("texts")} + args);
    EXPECT_EQ(run.status, 0) << run.error.dump();
    return run.out;
}

TEST(AgentTextsCommand, EachLanguageHasEveryToolAndTraceText)
{
    struct Row
    {
        const char *localization;
        bool raw;
        const char *listGroups;
        const char *separator;
        const char *understandingCap;
    };
    // The raw flag is true for Simplified Chinese and false for English. The separators differ as
    // well: a full-width semicolon against a semicolon with a space.
    const Row rows[] = {
        {"zh-Hans", true, "查组结构", "；", "一次最多 10 个 id"},
        {"en", false, "Look Up Groups", "; ", "at most 10 ids"},
    };
    for (const Row &row : rows) {
        const nlohmann::json out = runAgentTexts({QStringLiteral("--localization"), QString::fromLatin1(row.localization)});
        // Fatal, because the const value is indexed by key below, and operator[] on a const json
        // has no defined result when the key is absent.
        ASSERT_TRUE(out.is_object()) << row.localization;
        EXPECT_EQ(out["includesRawProtocolResult"], row.raw);
        // The size is fatal too, since positions 0, 14 and 16 are read next. Tool order is part of
        // what this test fixes.
        ASSERT_EQ(out["tools"].size(), 17u);
        EXPECT_EQ(out["tools"][0]["id"], "group-into");
        EXPECT_EQ(out["tools"][14]["id"], "list_groups");
        EXPECT_EQ(out["tools"][14]["displayName"], row.listGroups);
        EXPECT_NE(out["tools"][16]["summary"].get<std::string>().find(row.understandingCap), std::string::npos);
        EXPECT_EQ(out["trace"]["stepSeparator"], row.separator);
        // The text is printed as a template, with its second positional placeholder still
        // unfilled.
        EXPECT_NE(out["trace"]["exhausted"]["other"].get<std::string>().find("%2$@"), std::string::npos);
    }
}

TEST(AgentTextsCommand, DescribeInALanguageAndZone)
{
    // The after value counts nanoseconds: 1741217400 seconds is 23:30 UTC on 5 March 2025. That is
    // still 5 March in London, but 07:30 on 6 March in Shanghai and 08:30 in Tokyo, so the rows
    // tell whether the zone is applied.
    const QByteArray predicate = R"({"and":[{"name":{"contains":"报销"}},{"mtime":{"after":1741217400000000000}}]})";
    struct Row
    {
        QStringList args;
        QByteArray input;
        const char *text;
    };
    const Row rows[] = {
        {{"predicate", "describe", "--localization", "zh-Hans", "--tz", "Europe/London"}, predicate,
         "文件名含 \"报销\" 且 修改日期晚于 2025年3月5日"},
        {{"predicate", "describe", "--localization", "zh-Hans", "--tz", "Asia/Shanghai"}, predicate,
         "文件名含 \"报销\" 且 修改日期晚于 2025年3月6日"},
        {{"predicate", "describe", "--localization", "en", "--tz", "Asia/Tokyo"}, predicate,
         "Name contains “报销” and modified after Mar 6, 2025"},
    };
    for (const Row &row : rows) {
        const AgentTextsRun run = runAgentTextsCommand(row.args, row.input);
        // Without a successful run there is no text member to read.
        ASSERT_EQ(run.status, 0) << run.error.dump();
        EXPECT_EQ(run.out["text"], row.text) << row.args.join(u' ').toStdString();
    }

    // "and" and "or" side by side in one object are refused as a wrong shape, although the JSON
    // itself is well formed.
    const AgentTextsRun refused = runAgentTextsCommand({"predicate", "describe"}, R"({"and":[],"or":[]})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.error["error"]["kind"], "dataCorrupted");
    EXPECT_NE(runAgentTextsCommand({"predicate", "describe", "--tz", "Nowhere/Else"}, "{}").status, 0);
}

} // namespace
} // namespace zelvo
