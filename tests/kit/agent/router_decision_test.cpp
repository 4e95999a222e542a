/*
 * Checks how RouterDecision is read from JSON and written back. Fixed rows cover the invoke and
 * unsupported cases in both directions, a table of malformed inputs fixes the error kind, path and
 * message for each, and seeded random decisions go through text and back. The last test hands
 * fromJson a value that never went through StrictJsonReader, to show that fromJson limits nesting
 * by itself.
 */
#include "kit/agent/router_decision.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "tests/kit/agent/random_agent_values.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

using Kind = StrictJsonError::Kind;

// Takes any JSON value, not just an object, because a decision may carry a plain string as its
// parameters.
ToolParams decisionTestParams(const char *text)
{
    return ToolParams{JSONValue::fromJsonText(text)};
}

// Each row is checked both ways against the same literal: the text must decode to the expected
// decision, and that decision must encode to the same JSON. A mistake made alike in reader and
// writer would therefore still show.
TEST(RouterDecision, ReadsBothCasesAndWritesThemBack)
{
    struct Row
    {
        const char *text;
        RouterDecision expected;
    };
    const Row rows[] = {
        {R"({"invoke":{"toolId":"relocate","scope":{"wholeSpace":{}},"params":{}}})",
         RouterDecision::invoke("relocate", ScopeSpec::wholeSpace(), ToolParams::empty())},
        {R"({"invoke":{"params":{"groupName":"发票","n":2},"scope":{"predicate":{"name":{"contains":"发票"}}},"toolId":"group-into"}})",
         RouterDecision::invoke("group-into",
                                ScopeSpec::predicate(FilePredicate::leaf(
                                    Criterion::contains(Criterion::Field::Name, QStringLiteral("发票")))),
                                decisionTestParams(R"({"n":2,"groupName":"发票"})"))},
        // Any JSON value is a decision's parameters; the turn reader is the one that wants an object.
        {R"({"invoke":{"toolId":"","scope":{"currentSelection":{}},"params":"x"}})",
         RouterDecision::invoke("", ScopeSpec::currentSelection(), decisionTestParams(R"("x")"))},
        {R"({"unsupported":{"reason":"没有能删除文件的工具"}})", RouterDecision::unsupported(QStringLiteral("没有能删除文件的工具"))},
        {R"({"unsupported":{"reason":""}})", RouterDecision::unsupported("")},
    };
    for (const Row &row : rows) {
        const nlohmann::json text = StrictJsonReader::parse(row.text);
        const RouterDecision decoded = RouterDecision::fromJson(text);
        EXPECT_EQ(decoded, row.expected) << row.text;
        EXPECT_EQ(row.expected.toJson(), text) << row.text; // member order aside
    }
    // The checks above rely on equality noticing every difference. Here only the scope differs,
    // and on the next line only the case does, with "a" once as tool id and once as reason.
    EXPECT_NE(RouterDecision::invoke("a", ScopeSpec::wholeSpace()), RouterDecision::invoke("a", ScopeSpec::currentSelection()));
    EXPECT_NE(RouterDecision::invoke("a", ScopeSpec::wholeSpace()), RouterDecision::unsupported("a"));
}

// Paths start from the root name passed to fromJson and grow with each step down, as in
// "final.invoke.scope.predicate.and[0]". A missing key is reported at the object that lacks it, a
// value of the wrong type at the value itself.
TEST(RouterDecision, RefusesEveryMalformedShapeWithItsText)
{
    struct Row
    {
        const char *text;
        Kind kind;
        const char *path;
        const char *description;
    };
    // Keys in messages are sorted: the row with two cases writes "unsupported" first, but the
    // message lists "invoke" first.
    const Row rows[] = {
        {R"({"Invoke":{"toolId":"a","scope":{"wholeSpace":{}},"params":{}}})", Kind::DataCorrupted, "final",
         "RouterDecision 未知分支 Invoke（期望 invoke/unsupported）"},
        {R"({})", Kind::DataCorrupted, "final", "RouterDecision 须恰好一个判别键，实得 []"},
        {R"({"unsupported":{"reason":"r"},"invoke":{}})", Kind::DataCorrupted, "final",
         R"(RouterDecision 须恰好一个判别键，实得 ["invoke", "unsupported"])"},
        // The extra key is reported before the missing one is noticed.
        {R"({"invoke":{"toolId":"a","scope":{"wholeSpace":{}},"note":"n"}})", Kind::DataCorrupted, "final.invoke",
         R"(invoke 含多余键 ["note"]（只接受 ["params", "scope", "toolId"]）)"},
        {R"({"unsupported":{"reason":"r","detail":"d"}})", Kind::DataCorrupted, "final.unsupported",
         R"(unsupported 含多余键 ["detail"]（只接受 ["reason"]）)"},
        {R"({"invoke":{"scope":{"wholeSpace":{}},"params":{}}})", Kind::KeyNotFound, "final.invoke",
         R"(no value for key "toolId")"},
        {R"({"invoke":{"toolId":"a","params":{}}})", Kind::KeyNotFound, "final.invoke", R"(no value for key "scope")"},
        {R"({"invoke":{"toolId":"a","scope":{"wholeSpace":{}}}})", Kind::KeyNotFound, "final.invoke",
         R"(no value for key "params")"},
        {R"({"unsupported":{}})", Kind::KeyNotFound, "final.unsupported", R"(no value for key "reason")"},
        {R"({"invoke":{"toolId":7,"scope":{"wholeSpace":{}},"params":{}}})", Kind::TypeMismatch,
         "final.invoke.toolId", "expected a string, found number"},
        {R"({"unsupported":{"reason":null}})", Kind::TypeMismatch, "final.unsupported.reason",
         "expected a string, found null"},
        {R"({"invoke":[]})", Kind::TypeMismatch, "final.invoke", "expected an object, found array"},
        {R"({"unsupported":"r"})", Kind::TypeMismatch, "final.unsupported", "expected an object, found string"},
        {R"("invoke")", Kind::TypeMismatch, "final", "expected an object, found string"},
        {R"({"invoke":{"toolId":"a","scope":{"wholeSpace":{"all":true}},"params":{}}})", Kind::DataCorrupted,
         "final.invoke.scope.wholeSpace", R"(wholeSpace 须为空对象 {}，实得键 ["all"])"},
        {R"({"invoke":{"toolId":"a","scope":{"selection":{}},"params":{}}})", Kind::DataCorrupted,
         "final.invoke.scope", "ScopeSpec 未知来源 selection（期望 predicate/currentSelection/wholeSpace）"},
        {R"({"invoke":{"toolId":"a","scope":{"predicate":{"and":[{}]}},"params":{}}})", Kind::DataCorrupted,
         "final.invoke.scope.predicate.and[0]", "FilePredicate 须恰好一个判别键，实得 []"},
    };
    for (const Row &row : rows) {
        try {
            // The result is dropped, since just the error matters here.
            RouterDecision::fromJson(StrictJsonReader::parse(row.text), "final");
            ADD_FAILURE() << "accepted " << row.text;
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), row.kind) << row.text;
            EXPECT_EQ(error.path(), QString::fromUtf8(row.path)) << row.text;
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description)) << row.text;
        }
    }
}

TEST(RouterDecision, RandomDecisionsReadBackEqualFromTheirText)
{
    // The fixed seed gives the same decisions on each run. Their nesting is small, a few levels
    // for scope and parameters, so none comes near the depth limit tested below.
    RandomAgentValues random(89);
    for (int i = 0; i < 400; ++i) {
        const RouterDecision decision = random.decision();
        const std::string text = decision.toJson().dump();
        // Going through dumped text, not just a JSON value, also tests the escaping of quotes,
        // control characters and characters outside the basic plane. A failure prints the text
        // that did not survive.
        EXPECT_EQ(RouterDecision::fromJson(StrictJsonReader::parse(QByteArray::fromStdString(text))), decision)
            << text;
    }
}

// A value built by some other reader than the strict one is bounded before any recursive walk meets it.
TEST(RouterDecision, DeepParametersFromAnyReaderAreRefusedNotRecursedInto)
{
    nlohmann::json deep = nlohmann::json::array();
    // Wraps the value from the inside out, moving it each time. Copying would walk the whole nest
    // on every round, and would recurse through it as well.
    for (int i = 0; i < 100'000; ++i)
        deep = nlohmann::json::array({std::move(deep)});
    nlohmann::json decision = {{"invoke", {{"toolId", "a"}, {"scope", {{"wholeSpace", nlohmann::json::object()}}}}}};
    // Moved in for the same reason: copying 100,000 levels could exhaust the stack before fromJson
    // is even called.
    decision["invoke"]["params"] = std::move(deep);
    try {
        // No StrictJsonReader::parse comes first, so the limit of 64 levels has to be enforced
        // inside fromJson.
        RouterDecision::fromJson(decision);
        // Unlike the tests above, this message leaves out the text, because dumping a value this
        // deep would recurse too.
        ADD_FAILURE() << "accepted";
    } catch (const StrictJsonError &error) {
        EXPECT_EQ(error.kind(), Kind::DataCorrupted);
        EXPECT_EQ(error.description(), "JSON nested deeper than 64 levels");
    }
}

} // namespace
} // namespace zelvo::test
