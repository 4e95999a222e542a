/*
 * Pins what the strict JSON reader accepts, how it classifies numbers, and how the shape helpers
 * word their refusals. Refused input has to throw a StrictJsonError, whose kind and description
 * are compared exactly. The shape checks build on the reader: a parsed object yields its single
 * key, and that key's payload is then required to be empty.
 */
#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

using Kind = StrictJsonError::Kind;

TEST(StrictJsonReader, RefusesDuplicateKeysDeepNestingAndWhatIsNotJson)
{
    struct Case
    {
        QByteArray text;
        Kind kind;
        QString description;
    };
    // One level beyond the limit, with the brackets balanced, so that depth is the sole reason to
    // refuse it.
    const QByteArray sixtyFive = QByteArray("[").repeated(65) + QByteArray("]").repeated(65);
    const Case cases[] = {
        {R"({"a":1,"a":1})", Kind::Malformed, R"(duplicate key "a")"},
        {R"({"x":[{"b":{},"c":2,"b":true}]})", Kind::Malformed, R"(duplicate key "b")"},
        {sixtyFive, Kind::DataCorrupted, "JSON nested deeper than 64 levels"},
        // About ten bytes a level, far beyond any stack a recursive reader has.
        {QByteArray(R"({"and":[)").repeated(100'000), Kind::DataCorrupted, "JSON nested deeper than 64 levels"},
        {QByteArray("[").repeated(1'000'000), Kind::DataCorrupted, "JSON nested deeper than 64 levels"},
        {R"("\ud800")", Kind::Malformed, "the text is not JSON"},
        {"\"\xff\"", Kind::Malformed, "the text is not JSON"},
        {R"({"a":1} {"b":2})", Kind::Malformed, "the text is not JSON"},
        {"", Kind::Malformed, "the text is not JSON"},
        {"1e400", Kind::Malformed, "the text is not JSON"},
    };
    for (const Case &c : cases) {
        try {
            // The result is dropped because a row passes only by throwing; returning normally
            // reaches the failure below.
            StrictJsonReader::parse(c.text);
            // The message is cut to 40 bytes, since the longest row holds a million.
            ADD_FAILURE() << "accepted " << c.text.left(40).toStdString();
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), c.kind) << c.text.left(40).toStdString();
            EXPECT_EQ(error.description(), c.description) << c.text.left(40).toStdString();
        }
    }
}

TEST(StrictJsonReader, ReadsSixtyFourLevelsAndKeysThatRepeatOnlyAcrossObjects)
{
    // The deepest nesting still accepted. Together with the refused 65 levels above it fixes the
    // limit from both sides.
    const QByteArray sixtyFour = QByteArray("[").repeated(64) + QByteArray("]").repeated(64);
    EXPECT_TRUE(StrictJsonReader::parse(sixtyFour).is_array());
    // The key "a" stands in four different objects here, one inside another and two side by side.
    // Duplicates are counted per object, so none of them clashes.
    EXPECT_EQ(StrictJsonReader::parse(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})"),
              nlohmann::json::parse(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})"));
    // Brackets inside strings are no nesting.
    EXPECT_EQ(StrictJsonReader::parse("\"" + QByteArray("[{").repeated(1000) + "\"").get<std::string>().size(), 2000u);
}

// A number is an integer when its written digits stand for one exactly, whatever the notation.
TEST(StrictJsonReader, NumbersAreJudgedByTheirDigits)
{
    struct Case
    {
        const char *text;
        // Holds the expected int64, or nothing where the number has to become a float.
        std::optional<std::int64_t> integer;
    };
    // The digits decide, not a detour through double. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, and 922337203685477580.7e1 becomes 9223372036854775807 once the point moves one
    // place. A zero stays zero under any exponent, while 1e-2 leaves a fraction and 1e19 exceeds
    // int64.
    const Case cases[] = {
        {"1", 1},
        {"1.0", 1},
        {"1e2", 100},
        {"1E+2", 100},
        {"100e-2", 1},
        {"-0.0", 0},
        {"0e999999999999999999999", 0},
        {"9007199254740993.0", 9007199254740993},
        {"922337203685477580.7e1", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808.000", std::numeric_limits<std::int64_t>::min()},
        {"1.5", std::nullopt},
        {"1e-2", std::nullopt},
        {"9223372036854775808.0", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"1e19", std::nullopt},
        {"1e-99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        const nlohmann::json value = StrictJsonReader::parse(c.text);
        if (c.integer) {
            // In nlohmann::json is_number_integer() is true for unsigned values as well, so the
            // second condition is what requires signed storage.
            ASSERT_TRUE(value.is_number_integer() && !value.is_number_unsigned()) << c.text << " → " << value.dump();
            EXPECT_EQ(value.get<std::int64_t>(), *c.integer) << c.text;
        } else {
            EXPECT_TRUE(value.is_number_float()) << c.text << " → " << value.dump();
        }
    }
    // A whole number beyond int64 stays unsigned, so that integer readers can say it is out of range.
    EXPECT_TRUE(StrictJsonReader::parse("9223372036854775808").is_number_unsigned());
}

TEST(StrictJsonShapes, ExtraKeysAndPayloadsOfVariantsWithout)
{
    using StrictJsonShapes::rejectExtraKeys;
    using StrictJsonShapes::requireEmptyPayload;
    // Turns a check into the error it threw, or nullopt if it passed, so that accepted and refused
    // rows share one loop. Another exception type is not caught and fails the test.
    const auto failure = [](const auto &check) -> std::optional<StrictJsonError> {
        try {
            check();
        } catch (const StrictJsonError &error) {
            return error;
        }
        return std::nullopt;
    };

    struct ExtraCase
    {
        std::vector<std::string> keys;
        std::set<std::string> known;
        const char *what;
        // Null marks a row whose keys are accepted.
        const char *description;
    };
    // Unexpected keys are reported sorted and once each: z, a, z comes out as ["a", "z"]. The
    // accepted keys are listed in sorted order too, and an empty set prints as [].
    const ExtraCase extraCases[] = {
        {{"toolId", "params", "why"}, {"toolId", "params"}, "tool_call",
         R"(tool_call 含多余键 ["why"]（只接受 ["params", "toolId"]）)"},
        {{"z", "a", "z"}, {}, "list_groups", R"(list_groups 含多余键 ["a", "z"]（只接受 []）)"},
        {{"toolId", "params"}, {"toolId", "params"}, "tool_call", nullptr},
        {{}, {}, "list_groups", nullptr},
    };
    for (const ExtraCase &c : extraCases) {
        const auto error = failure([&] { rejectExtraKeys(c.keys, c.known, QString::fromUtf8(c.what), "turn.tool_call"); });
        // Must stop the test on a mismatch: with an unexpected error and a null description, the
        // comparison below would have no text to compare with.
        ASSERT_EQ(error.has_value(), c.description != nullptr) << c.description;
        if (error) {
            EXPECT_EQ(error->kind(), Kind::DataCorrupted);
            // The path passed in comes back unchanged, because the fault lies in the object itself
            // and not in one member.
            EXPECT_EQ(error->path(), QStringLiteral("turn.tool_call"));
            EXPECT_EQ(error->description(), QString::fromUtf8(c.description));
        }
    }

    struct PayloadCase
    {
        const char *scope;
        // Without a value the payload is accepted, and the path and description of the row are not
        // looked at.
        std::optional<Kind> kind;
        const char *path;
        const char *description;
    };
    // Only {} passes. Null and an array are a wrong type, whereas an object with members has the
    // right type but corrupt data, and its keys are listed in sorted order.
    const PayloadCase payloadCases[] = {
        {R"({"wholeSpace":{}})", std::nullopt, "", ""},
        {R"({"wholeSpace":{"b":1,"a":2}})", Kind::DataCorrupted, "scope.wholeSpace",
         R"(wholeSpace 须为空对象 {}，实得键 ["a", "b"])"},
        {R"({"currentSelection":null})", Kind::TypeMismatch, "scope.currentSelection", "expected an object, found null"},
        {R"({"wholeSpace":[]})", Kind::TypeMismatch, "scope.wholeSpace", "expected an object, found array"},
    };
    for (const PayloadCase &c : payloadCases) {
        const nlohmann::json scope = StrictJsonReader::parse(c.scope);
        // Each scope has exactly one member, so this yields its name, for example "wholeSpace".
        // The payload check then looks up that key and reports it as "scope.wholeSpace".
        const std::string key = StrictJsonShapes::singleDiscriminant(scope, "ScopeSpec", "scope");
        const auto error = failure([&] { requireEmptyPayload(scope, key, "scope"); });
        ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.scope;
        if (error) {
            EXPECT_EQ(error->kind(), *c.kind) << c.scope;
            EXPECT_EQ(error->path(), QString::fromUtf8(c.path)) << c.scope;
            EXPECT_EQ(error->description(), QString::fromUtf8(c.description)) << c.scope;
        }
    }
}

} // namespace
} // namespace zelvo::test
