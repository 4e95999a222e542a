// The readers with which tools decode their parameters: a typed decoder's rules, every failure a StrictJsonError.

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Parses a literal into parameters. The text need not be an object, which the last test relies on.
ToolParams decodingParams(const char *text)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(text))};
}

TEST(ToolParamDecodingTest, RequiredAndOptionalStrings)
{
    // Runs both readers on the same parameters. They differ on a missing key and on null: the
    // required reader throws, with KeyNotFound for the one and TypeMismatch for the other, while
    // the optional reader returns nothing. An empty string is a value to both, and a number or an
    // array fails in both.
    const struct
    {
        const char *params;
        /// The required "groupName", or the kind of its failure.
        std::optional<QString> required;
        std::optional<StrictJsonError::Kind> requiredFailure;
        std::optional<QString> optional;
        // Separates a refusal from an absent value, since `optional` is empty in either case.
        bool optionalFails;
    } cases[] = {
        {R"({"groupName":"报告","color":3})", "报告", std::nullopt, "报告", false},
        {R"({"groupName":""})", "", std::nullopt, "", false},
        {R"({})", std::nullopt, StrictJsonError::Kind::KeyNotFound, std::nullopt, false},
        {R"({"groupName":null})", std::nullopt, StrictJsonError::Kind::TypeMismatch, std::nullopt, false},
        {R"({"groupName":1})", std::nullopt, StrictJsonError::Kind::TypeMismatch, std::nullopt, true},
        {R"({"groupName":["a"]})", std::nullopt, StrictJsonError::Kind::TypeMismatch, std::nullopt, true},
    };
    const QString key = QStringLiteral("groupName");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        // Kept in a named variable so that the reference taken next cannot outlive the object it
        // may point into.
        const ToolParams params = decodingParams(c.params);
        const JSONValue::Object &members = ToolParamDecoding::members(params);
        if (c.required) {
            EXPECT_EQ(ToolParamDecoding::requiredString(members, key), *c.required);
        } else {
            try {
                // Only the exception matters here, so the decoded value is ignored.
                ToolParamDecoding::requiredString(members, key);
                ADD_FAILURE() << "decoded";
            } catch (const StrictJsonError &error) {
                EXPECT_EQ(error.kind(), *c.requiredFailure);
                // The path names the bare key, as the parameters are the root.
                EXPECT_EQ(error.path(), key);
            }
        }
        if (c.optionalFails)
            EXPECT_THROW(ToolParamDecoding::optionalString(members, key), StrictJsonError);
        else
            EXPECT_EQ(ToolParamDecoding::optionalString(members, key), c.optional);
    }
}

TEST(ToolParamDecodingTest, ParametersMustBeAnObject)
{
    // Each text is valid JSON whose top level is something other than an object.
    for (const char *text : {"[]", "\"groupName\"", "null", "1", "true"}) {
        SCOPED_TRACE(text);
        try {
            const ToolParams params = decodingParams(text);
            ToolParamDecoding::members(params);
            ADD_FAILURE() << "decoded";
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::TypeMismatch);
            // The fault is the root value itself, so there is no key to name.
            EXPECT_TRUE(error.path().isEmpty());
        }
    }
    // No parameters still means an object, one without members, so tools that take none pass the
    // same reader.
    const ToolParams empty = ToolParams::empty();
    EXPECT_TRUE(ToolParamDecoding::members(empty).empty());
}

} // namespace
} // namespace zelvo::test
