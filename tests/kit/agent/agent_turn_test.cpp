/*
 * Pins how a reply's text becomes an agent turn, how tool parameters are written back as text, and
 * how a result merges its steps. The decoding tests are tables: a row holds a reply with either
 * the turn it must give or the exact kind, path and description of the StrictJsonError it must
 * raise. Expected turns are built through the factories, so a match means equal structures and not
 * equal text. The tests share only a small parameter helper and no state, so they can run in any
 * order.
 */
#include "kit/agent/agent_result.h"
#include "kit/agent/agent_turn.h"
#include "kit/agent/strict_json_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

using Kind = StrictJsonError::Kind;

// Reads the expected parameters with JSONValue's own parser. Text it refuses throws
// StrictJsonError while the table is being built, which ends the test before a single row is
// checked.
ToolParams turnTestParams(const char *text)
{
    return ToolParams{JSONValue::fromJsonText(text)};
}

TEST(AgentTurn, FindsTheTurnInTheReplyAndReadsEachCase)
{
    // The structure that the "count" row spells as {"name":{"contains":"发票"}}; the two must change
    // together.
    const FilePredicate invoices = FilePredicate::leaf(Criterion::contains(Criterion::Field::Name, QStringLiteral("发票")));
    struct Row
    {
        const char *reply;
        AgentTurn expected;
    };
    // The object may sit in prose and a fenced block, stand bare, or touch its fences without a
    // newline or language tag. Key order does not matter: the second row gives limit before fields
    // while its expected parameters have them the other way round. An answer's message loses its
    // outer whitespace, so " \n 共有 3 个分组。\t\n" is read as "共有 3 个分组。".
    const Row rows[] = {
        {"好的，我先看看分组。\n```json\n{\"tool_call\":{\"toolId\":\"list_groups\",\"params\":{}}}\n```\n然后再决定。",
         AgentTurn::toolCall("list_groups", ToolParams::empty())},
        // The tool id is taken as written.
        {R"({"tool_call":{"params":{"limit":20,"fields":["name"]},"toolId":" query_cards "}})",
         AgentTurn::toolCall(" query_cards ", turnTestParams(R"({"fields":["name"],"limit":20})"))},
        {"{\"final\":{\"answer\":{\"message\":\" \\n 共有 3 个分组。\\t\\n\"}}}",
         AgentTurn::finalTurn(FinalTurn::answer(QStringLiteral("共有 3 个分组。")))},
        {R"({"final":{"invoke":{"toolId":"group-into","scope":{"wholeSpace":{}},"params":{"groupName":"发票"}}}})",
         AgentTurn::finalTurn(FinalTurn::decision(RouterDecision::invoke(
             "group-into", ScopeSpec::wholeSpace(), turnTestParams(R"({"groupName":"发票"})"))))},
        {R"({"final":{"invoke":{"toolId":"count","scope":{"predicate":{"name":{"contains":"发票"}}},"params":{}}}})",
         AgentTurn::finalTurn(
             FinalTurn::decision(RouterDecision::invoke("count", ScopeSpec::predicate(invoices), ToolParams::empty())))},
        {R"(```{"final":{"unsupported":{"reason":"不能删除文件"}}}```)",
         AgentTurn::finalTurn(FinalTurn::decision(RouterDecision::unsupported(QStringLiteral("不能删除文件"))))},
    };
    // A mismatch is reported with its reply and the loop goes on, but a StrictJsonError is not
    // caught here and would end the test at that row.
    for (const Row &row : rows)
        EXPECT_EQ(AgentTurn::decode(QString::fromUtf8(row.reply)), row.expected) << row.reply;
}

TEST(AgentTurn, EveryFaultOfAReplyIsOneDecodingError)
{
    // The brackets balance and the three outer objects are closed, so nothing but the depth is
    // wrong with this reply.
    const QByteArray deep = QByteArray(R"({"tool_call":{"toolId":"a","params":{"x":)") + QByteArray("[").repeated(100'000)
                            + QByteArray("]").repeated(100'000) + "}}}";
    // The reply is a QByteArray because the deep one is assembled at run time. An empty path means
    // that the error names no place inside the reply.
    struct Row
    {
        QByteArray reply;
        Kind kind;
        const char *path;
        const char *description;
    };
    // In "} 然后 {" the last "}" comes before the first "{", so there is no span to read. A wrong
    // set of keys is reported at the object that holds them: the extra "tone" gives final.answer.
    // A value of the wrong type is mostly reported at the value itself, so a message of 3 gives
    // final.answer.message, but a params array in a tool call is reported at tool_call. Keys are
    // listed sorted, whatever their order in the reply.
    const Row rows[] = {
        // Finding the object.
        {"我无法回答。", Kind::DataCorrupted, "", "输出中找不到 JSON 对象"},
        {R"({"final":)", Kind::DataCorrupted, "", "输出中找不到 JSON 对象"},
        {"} 然后 {", Kind::DataCorrupted, "", "输出中找不到 JSON 对象"},
        // Two objects are read from the first "{" to the last "}", which is no JSON.
        {R"({"tool_call":{"toolId":"list_groups","params":{}}} {"final":{"answer":{"message":"x"}}})", Kind::Malformed,
         "", "the text is not JSON"},
        // The turn's own shape.
        {R"({"tool_call":{"toolId":"a","params":{}},"final":{}})", Kind::DataCorrupted, "",
         R"(AgentTurn 须恰好一个判别键，实得 ["final", "tool_call"])"},
        {R"({"Final":{}})", Kind::DataCorrupted, "", "AgentTurn 未知分支 Final（期望 tool_call/final）"},
        {R"({"tool_call":{"toolId":"a","params":{},"why":"x"}})", Kind::DataCorrupted, "tool_call",
         R"(tool_call 含多余键 ["why"]（只接受 ["params", "toolId"]）)"},
        {R"({"tool_call":{"toolId":"a","params":[]}})", Kind::DataCorrupted, "tool_call",
         "tool_call.params 须是 JSON 对象"},
        {R"({"tool_call":{"params":{}}})", Kind::KeyNotFound, "tool_call", R"(no value for key "toolId")"},
        {R"({"tool_call":{"toolId":"a"}})", Kind::KeyNotFound, "tool_call", R"(no value for key "params")"},
        {R"({"tool_call":"list_groups"})", Kind::TypeMismatch, "tool_call", "expected an object, found string"},
        {R"({"final":{"answer":{"message":"a"},"invoke":{}}})", Kind::DataCorrupted, "final",
         R"(final 须恰好一个判别键，实得 ["answer", "invoke"])"},
        {R"({"final":{"reply":{}}})", Kind::DataCorrupted, "final", "final 未知分支 reply（期望 invoke/answer/unsupported）"},
        {R"({"final":{"Invoke":{}}})", Kind::DataCorrupted, "final", "final 未知分支 Invoke（期望 invoke/answer/unsupported）"},
        {"{\"final\":{\"answer\":{\"message\":\"  \\n\\t \"}}}", Kind::DataCorrupted, "final.answer",
         "answer.message 不得为空（含纯空白）"},
        {R"({"final":{"answer":{"message":"a","tone":"b"}}})", Kind::DataCorrupted, "final.answer",
         R"(answer 含多余键 ["tone"]（只接受 ["message"]）)"},
        {R"({"final":{"answer":{"message":3}}})", Kind::TypeMismatch, "final.answer.message",
         "expected a string, found number"},
        {R"({"final":{"invoke":{"toolId":"a","scope":{"wholeSpace":{}},"params":{},"note":""}}})", Kind::DataCorrupted,
         "final.invoke", R"(invoke 含多余键 ["note"]（只接受 ["params", "scope", "toolId"]）)"},
        {R"({"final":{"unsupported":{}}})", Kind::KeyNotFound, "final.unsupported", R"(no value for key "reason")"},
        // The shape of a final decision.
        {R"({"final":{"invoke":{"toolId":"a","scope":{"predicate":{"and":[]}},"params":{}}}})", Kind::DataCorrupted,
         "", "final 决策形状不合（params 非对象 / 退化谓词）"},
        {R"({"final":{"invoke":{"toolId":"a","scope":{"predicate":{"name":{"contains":""}}},"params":{}}}})",
         Kind::DataCorrupted, "", "final 决策形状不合（params 非对象 / 退化谓词）"},
        {R"({"final":{"invoke":{"toolId":"a","scope":{"wholeSpace":{}},"params":"x"}}})", Kind::DataCorrupted, "",
         "final 决策形状不合（params 非对象 / 退化谓词）"},
        // Hostile replies.
        {deep, Kind::DataCorrupted, "", "JSON nested deeper than 64 levels"},
        {R"({"final":{"answer":{"message":"a","message":"b"}}})", Kind::Malformed, "", R"(duplicate key "message")"},
        {R"({"tool_call":{"toolId":"a","params":{}},"tool_call":{"toolId":"b","params":{}}})", Kind::Malformed, "",
         R"(duplicate key "tool_call")"},
        {R"({"final":{"answer":{"message":"\ud800"}}})", Kind::Malformed, "", "the text is not JSON"},
        {R"({"final":{"answer":{"message":"\udc00\ud800"}}})", Kind::Malformed, "", "the text is not JSON"},
    };
    for (const Row &row : rows) {
        // Keeps the first 120 bytes, so that a failure on the deep row does not print some 200,000
        // brackets.
        const std::string shown = row.reply.left(120).toStdString();
        try {
            AgentTurn::decode(QString::fromUtf8(row.reply));
            // Reached only when decode returned. ADD_FAILURE records the failure without leaving
            // the loop, so later rows are still checked.
            ADD_FAILURE() << "accepted " << shown;
        } catch (const StrictJsonError &error) {
            // All three parts are compared exactly, so rewording a message means changing its row
            // as well.
            EXPECT_EQ(error.kind(), row.kind) << shown;
            EXPECT_EQ(error.path(), QString::fromUtf8(row.path)) << shown;
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description)) << shown;
        }
    }
}

// A turn read from a value of another reader is bounded too, and the decision shape is decode's alone.
TEST(AgentTurn, ReadingAValueChecksTheTurnShapeOnly)
{
    // fromJson must return an "or" without children as it stands, while decode refuses the
    // matching "and":[] in the table above.
    const nlohmann::json degenerate = nlohmann::json::parse(
        R"({"final":{"invoke":{"toolId":"a","scope":{"predicate":{"or":[]}},"params":{}}}})");
    // invoke is called without parameters, yet must equal a turn read from "params":{}, so leaving
    // them out has to mean an empty object.
    EXPECT_EQ(AgentTurn::fromJson(degenerate),
              AgentTurn::finalTurn(FinalTurn::decision(
                  RouterDecision::invoke("a", ScopeSpec::predicate(FilePredicate::anyOf({}))))));
    // Built from the inside out: each pass wraps the value so far in {"x": ...}. Without the move,
    // each pass would copy the whole chain built before it.
    nlohmann::json deep = nlohmann::json::object();
    for (int i = 0; i < 100'000; ++i)
        deep = nlohmann::json{{"x", std::move(deep)}};
    try {
        // The depth lies under params, so the bound has to cover the whole value and not just the
        // keys that a turn itself uses.
        AgentTurn::fromJson(nlohmann::json{{"tool_call", {{"toolId", "a"}, {"params", std::move(deep)}}}});
        ADD_FAILURE() << "accepted";
    } catch (const StrictJsonError &error) {
        EXPECT_EQ(error.description(), "JSON nested deeper than 64 levels");
    }
}

TEST(AgentStep, ParametersAreWrittenCompactWithKeysInCodePointOrder)
{
    struct Row
    {
        ToolParams params;
        const char *expected;
    };
    // The results are compared as text, so spacing, key order and number format all count. Sorting
    // reaches nested objects: {"d":null,"c":true} is written {"c":true,"d":null}, and the null
    // member stays. In the last row U+1F600 begins with the UTF-16 unit 0xD83D, which is below
    // 0xFF5A, so sorting by units would put it first; UTF-8 bytes (0xEF before 0xF0) agree with
    // code point order.
    const Row rows[] = {
        {ToolParams::empty(), "{}"},
        {turnTestParams(R"({"scope":{"wholeSpace":{}},"limit":20,"fields":["name","tags"]})"),
         R"({"fields":["name","tags"],"limit":20,"scope":{"wholeSpace":{}}})"},
        {turnTestParams(R"({"b":{"d":null,"c":true},"a":1.5,"名":"发票"})"), R"({"a":1.5,"b":{"c":true,"d":null},"名":"发票"})"},
        // U+FF5A comes before U+1F600 by code point, though not by UTF-16 unit.
        {turnTestParams("{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\x9A\":2}"), "{\"\xEF\xBD\x9A\":2,\"\xF0\x9F\x98\x80\":1}"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(AgentStep::canonicalParamsJSON(row.params), QString::fromUtf8(row.expected)) << row.expected;
}

TEST(AgentResult, UndeterminedFilesAreTheUnionOfTheSteps)
{
    // A result without steps must give an empty set.
    AgentResult result{AgentOutcome::answered(QStringLiteral("x")), {}};
    EXPECT_TRUE(result.undeterminedRefIds().isEmpty());
    AgentStep first;
    first.index = 1;
    first.undeterminedRefIds = {QStringLiteral("a")};
    AgentStep second;
    second.index = 2;
    second.undeterminedRefIds = {QStringLiteral("a"), QStringLiteral("b")};
    // Disclosed ids are kept apart: "c" must not turn up in the union below.
    second.disclosedRefIds = {QStringLiteral("c")};
    result.trace = {first, second};
    // "a" occurs in both steps and counts once.
    EXPECT_EQ(result.undeterminedRefIds(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // The text is the same, so only the kind of outcome can make these differ.
    EXPECT_NE(AgentOutcome::answered(QStringLiteral("x")), AgentOutcome::exhausted(QStringLiteral("x")));
}

} // namespace
} // namespace zelvo::test
