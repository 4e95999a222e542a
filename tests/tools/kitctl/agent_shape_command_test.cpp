// `kitctl agent turn|decision|scope|predicate` run as a process: what each reads, what it writes back, and the
// error report of a refused value.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Holds one finished run. A standard error that is empty or not JSON ends up as a discarded json
// value in error, because the parser is told not to throw; such a value equals no expected report.
struct AgentShapeRun
{
    int status = -1;
    std::string out;
    json error;
};

// Writes the whole input and then closes the channel, so the child sees the end of its input and
// can answer. Each wait gives up after 60 seconds. The checks are EXPECT and not ASSERT because
// gtest's fatal assertions cannot be used in a function that returns a value.
AgentShapeRun runAgentShape(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("agent")} + args);
    EXPECT_TRUE(process.waitForStarted(60000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string error = process.readAllStandardError().toStdString();
    // One trailing newline is cut, so "{}\n" compares as "{}". The empty check comes first because
    // back() on an empty string is undefined. The output stays text, which lets the tests pin key
    // order and spacing too.
    return {process.exitCode(), out.empty() || out.back() != '\n' ? out : out.substr(0, out.size() - 1),
            json::parse(error, nullptr, false)};
}

TEST(AgentShapeCommand, DecodesAndEncodesEachShape)
{
    struct Row
    {
        const char *shape;
        const char *mode;
        QByteArray input;
        const char *out;
    };
    // Decoding finds the object inside prose and a code fence, trims the message, and prints keys
    // in sorted order: toolId comes before params in the first input and after it in the output.
    // Encoding prints an object whose text member is the JSON as a string, hence the escaped inner
    // quotes.
    const Row rows[] = {
        {"turn", "decode", "好的：\n```json\n{\"tool_call\":{\"toolId\":\"list_groups\",\"params\":{}}}\n```",
         R"({"tool_call":{"params":{},"toolId":"list_groups"}})"},
        {"turn", "decode", R"({"final":{"answer":{"message":"  三个分组 "}}})", R"({"final":{"answer":{"message":"三个分组"}}})"},
        {"decision", "decode", R"({"invoke":{"toolId":"relocate","scope":{"wholeSpace":{}},"params":{}}})",
         R"({"invoke":{"params":{},"scope":{"wholeSpace":{}},"toolId":"relocate"}})"},
        {"decision", "encode", R"({"unsupported":{"reason":"不支持"}})", R"({"text":"{\"unsupported\":{\"reason\":\"不支持\"}}"})"},
        {"scope", "decode", R"({"currentSelection":{}})", R"({"currentSelection":{}})"},
        {"predicate", "encode", R"({"or":[{"tags":{"containsAny":["a"]}}]})",
         R"({"text":"{\"or\":[{\"tags\":{\"containsAny\":[\"a\"]}}]}"})"},
    };
    for (const Row &row : rows) {
        const AgentShapeRun run = runAgentShape({QString::fromLatin1(row.shape), QString::fromLatin1(row.mode)}, row.input);
        EXPECT_EQ(run.status, 0) << row.input.toStdString();
        EXPECT_EQ(run.out, row.out) << row.input.toStdString();
    }
}

TEST(AgentShapeCommand, ARefusedValuePrintsItsKindPathAndDescription)
{
    struct Row
    {
        const char *shape;
        QByteArray input;
        json error;
    };
    // Two kinds appear: malformed for text refused as JSON (a repeated key, too much nesting) and
    // dataCorrupted for text without an object or JSON of the wrong shape. The last input opens
    // 200,000 levels, two per repeat, and closes none; the depth limit must be what is reported.
    const Row rows[] = {
        {"turn", "没有对象", {{"kind", "dataCorrupted"}, {"path", ""}, {"description", "输出中找不到 JSON 对象"}}},
        {"turn", R"({"final":{"invoke":{"toolId":"a","scope":{"predicate":{"and":[]}},"params":{}}}})",
         {{"kind", "dataCorrupted"}, {"path", ""}, {"description", "final 决策形状不合（params 非对象 / 退化谓词）"}}},
        {"decision", R"({"invoke":{"toolId":"a","scope":{"wholeSpace":{}},"note":1}})",
         {{"kind", "dataCorrupted"},
          {"path", "invoke"},
          {"description", R"(invoke 含多余键 ["note"]（只接受 ["params", "scope", "toolId"]）)"}}},
        {"scope", R"({"wholeSpace":{},"wholeSpace":{}})",
         {{"kind", "malformed"}, {"path", ""}, {"description", R"(duplicate key "wholeSpace")"}}},
        {"predicate", QByteArray(R"({"and":[)").repeated(100'000),
         {{"kind", "malformed"}, {"path", ""}, {"description", "JSON nested deeper than 64 levels"}}},
    };
    for (const Row &row : rows) {
        const AgentShapeRun run = runAgentShape({QString::fromLatin1(row.shape), QStringLiteral("decode")}, row.input);
        EXPECT_EQ(run.status, 1) << row.shape;
        EXPECT_EQ(run.out, "") << row.shape;
        // The whole report is compared, so an additional member beside kind, path and description
        // would fail as well. Status 1 marks a refused value, while the usage errors below give 2.
        const json expected = {{"error", row.error}};
        EXPECT_EQ(run.error, expected) << row.shape;
    }
    // Turns have no writer; an unknown mode is a usage error like any other.
    EXPECT_EQ(runAgentShape({QStringLiteral("turn"), QStringLiteral("encode")}, "{}").status, 2);
    // Predicates have a describe mode; scopes do not.
    EXPECT_EQ(runAgentShape({QStringLiteral("scope"), QStringLiteral("describe")}, "{}").status, 2);
    EXPECT_EQ(runAgentShape({QStringLiteral("scope")}, "{}").status, 2);
}

} // namespace
} // namespace zelvo
