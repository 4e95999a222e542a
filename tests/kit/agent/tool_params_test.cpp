/*
 * Covers the key check of ToolParams and its equality. The check runs over a table of JSON texts
 * that either pass or give an exact message, and equality is shown to depend on values and not on
 * their spelling.
 */
#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_params.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo::test {
namespace {

TEST(ToolParams, KnownKeysAreCheckedOnObjectsOnly)
{
    struct Row
    {
        const char *json;
        std::optional<QString> error;
    };
    // Arrays, strings and null pass, because this check concerns the members of an object and does
    // not demand one.
    const Row rows[] = {
        {"{}", std::nullopt},
        {R"({"name":"A","count":2})", std::nullopt},
        {"[1,2]", std::nullopt},
        {"\"text\"", std::nullopt},
        {"null", std::nullopt},
        {R"({"name":"A","colour":1})", QStringLiteral("未知参数键 colour（合法键：a/count/name）")},
        {R"({"name":null})", QStringLiteral("参数 name 不得为 null——省略该键或给出有效值")},
        // Members are visited in key order: "a" is named before "zz".
        {R"({"zz":1,"a":null})", QStringLiteral("参数 a 不得为 null——省略该键或给出有效值")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        const ToolParams params{JSONValue::fromJsonText(row.json)};
        try {
            // The order given here does not reach the message, which lists the keys as
            // a/count/name.
            params.requireKnownKeys({QStringLiteral("name"), QStringLiteral("count"), QStringLiteral("a")});
            EXPECT_FALSE(row.error) << "passed";
        } catch (const StrictJsonError &error) {
            // Stops before the row's message is read, since a row expected to pass has none.
            ASSERT_TRUE(row.error) << error.description().toStdString();
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
            EXPECT_EQ(error.path(), QString());
            EXPECT_EQ(error.description(), *row.error);
        }
    }
}

TEST(ToolParams, EmptyIsTheEmptyObjectAndEqualityIsTheValues)
{
    EXPECT_EQ(ToolParams::empty().json, JSONValue::fromObject({}));
    // Neither the order of the members nor 1 against 1.0 makes a difference.
    EXPECT_EQ(ToolParams{JSONValue::fromJsonText(R"({"a":1,"b":2})")},
              ToolParams{JSONValue::fromJsonText(R"({"b":2,"a":1.0})")});
    // A default JSONValue is something other than an empty object, so the two must not be mixed
    // up.
    EXPECT_FALSE(ToolParams::empty() == ToolParams{JSONValue()});
}

} // namespace
} // namespace zelvo::test
