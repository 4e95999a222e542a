/*
 * Pins two types that stand between JSON and the agent's tools: JSONValue, which sorts a JSON
 * value into one of a fixed set of cases, and JSONSchema, which describes parameters and is
 * written as compact text. Each is read from JSON, compared with a value built through its
 * factories, and written back. Bad input raises StrictJsonError from either type. For JSONValue
 * the tests also tie equality to hashing, as hash containers need.
 */
#include "kit/agent/json_schema.h"
#include "kit/agent/json_value.h"
#include "kit/agent/strict_json_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

namespace zelvo::test {
namespace {

using Case = JSONValue::Case;

TEST(JSONValue, ReadsEachCaseFromText)
{
    struct Row
    {
        const char *text;
        JSONValue expected;
    };
    const Row rows[] = {
        {"1", JSONValue::fromInt(1)},
        {"1.0", JSONValue::fromInt(1)},
        {"1e2", JSONValue::fromInt(100)},
        {"1.5", JSONValue::fromDouble(1.5)},
        {"true", JSONValue::fromBool(true)},
        {"\"1\"", JSONValue::fromString("1")},
        {"null", JSONValue()},
        {"9223372036854775808", JSONValue::fromDouble(9223372036854775808.0)},
        {"-1e30", JSONValue::fromDouble(-1e30)},
        {"[]", JSONValue::fromArray({})},
        {"{}", JSONValue::fromObject({})},
        {R"({"a":null,"b":[false,"x"]})",
         JSONValue::fromObject({{"a", JSONValue()},
                                {"b", JSONValue::fromArray({JSONValue::fromBool(false), JSONValue::fromString("x")})}})},
        {R"("\u53d1\ud83d\ude00")", JSONValue::fromString(QStringLiteral("发😀"))},
    };
    for (const Row &row : rows) {
        const JSONValue read = JSONValue::fromJsonText(row.text);
        EXPECT_EQ(read, row.expected) << row.text;
        EXPECT_EQ(read.valueCase(), row.expected.valueCase()) << row.text;
        // Writing and reading again must give the same case too, so a double such as -1e30 may not
        // come back as an integer.
        EXPECT_EQ(JSONValue::fromJson(read.toJson()), read) << row.text;
    }
    // A member whose value is null is kept, not dropped.
    const JSONValue withNull = JSONValue::fromJsonText(R"({"a":null})");
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(withNull.objectValue(), nullptr);
    EXPECT_EQ(withNull.objectValue()->count("a"), 1u);
    EXPECT_EQ(withNull.toJson().dump(), R"({"a":null})");
}

TEST(JSONValue, EqualityAndHashFollowCasesNotNotation)
{
    const JSONValue one = JSONValue::fromInt(1);
    // The factory keeps the double case even for a whole number; only reading from JSON turns 1.0
    // into an integer.
    const JSONValue oneDouble = JSONValue::fromDouble(1.0);
    EXPECT_NE(one, oneDouble);
    EXPECT_EQ(JSONValue::fromDouble(0.0), JSONValue::fromDouble(-0.0));
    // The two zeros compare equal but differ in their bits, so a hash of the raw bits would break
    // the rule that equal values have equal hashes.
    EXPECT_EQ(qHash(JSONValue::fromDouble(0.0)), qHash(JSONValue::fromDouble(-0.0)));

    const JSONValue ab = JSONValue::fromJsonText(R"({"a":1,"b":[1,2],"c":{"x":"y","z":null}})");
    // The same members as above in another order, in the outer object and in "c" alike.
    const JSONValue ba = JSONValue::fromJsonText(R"({"c":{"z":null,"x":"y"},"b":[1,2],"a":1})");
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(qHash(ab), qHash(ba));
    EXPECT_EQ(std::hash<JSONValue>()(ab), std::hash<JSONValue>()(ba));
    EXPECT_NE(JSONValue::fromJsonText("[1,2]"), JSONValue::fromJsonText("[2,1]"));
    EXPECT_NE(JSONValue::fromJsonText("[]"), JSONValue::fromJsonText("{}"));
    // Without a check of the case, values that are merely empty or zero could pass as equal.
    EXPECT_NE(JSONValue::fromJsonText("false"), JSONValue::fromJsonText("0"));

    // Six values go in and five remain, since ab and ba are equal. The integer 1, the double 1.0
    // and the string "1" all stay apart.
    const std::unordered_set<JSONValue> distinct = {one, oneDouble, JSONValue(), JSONValue::fromString("1"), ab, ba};
    EXPECT_EQ(distinct.size(), 5u);
}

TEST(JSONValue, RefusesDuplicateKeysDeepValuesAndWhatHasNoCase)
{
    struct Row
    {
        QByteArray text;
        StrictJsonError::Kind kind;
        const char *description;
    };
    // The second text never closes its brackets and is still refused for its depth, so the limit
    // is met before the missing end is noticed. The third holds half of a surrogate pair, which
    // stands for no character.
    const Row rows[] = {
        {R"({"a":1,"a":2})", StrictJsonError::Kind::Malformed, R"(duplicate key "a")"},
        {QByteArray("[").repeated(100'000), StrictJsonError::Kind::DataCorrupted, "JSON nested deeper than 64 levels"},
        {R"(["\udc00"])", StrictJsonError::Kind::Malformed, "the text is not JSON"},
    };
    for (const Row &row : rows) {
        try {
            JSONValue::fromJsonText(row.text);
            // Prints 40 bytes at most, as one of the texts is 100,000 brackets long.
            ADD_FAILURE() << "accepted " << row.text.left(40).toStdString();
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description));
        }
    }

    // A value parsed by another reader is bounded here too, and binary has no case.
    nlohmann::json deep = nlohmann::json::array();
    // Follows the array added last. Each array receives just one element, so no array grows after
    // the pointer has moved into its content.
    nlohmann::json *innermost = &deep;
    for (int i = 0; i < 100'000; ++i)
        innermost = &innermost->emplace_back(nlohmann::json::array());
    // Bytes and NaN cannot be written in JSON text, so these values can only be built in code.
    // Both sit inside a container, which means that the refusal has to reach members and elements
    // too.
    const nlohmann::json binary = {{"blob", nlohmann::json::binary({1, 2, 3})}};
    const nlohmann::json notANumber = {1, std::numeric_limits<double>::quiet_NaN()};
    // Holds pointers, because a table of values would copy them, and copying the deep one recurses
    // through its 100,000 levels.
    const std::pair<const nlohmann::json *, const char *> values[] = {
        {&deep, "JSON nested deeper than 64 levels"},
        {&binary, "无法解码为 JSONValue 的值"},
        {&notANumber, "无法解码为 JSONValue 的值"},
    };
    for (const auto &[value, description] : values) {
        try {
            JSONValue::fromJson(*value, "params");
            ADD_FAILURE() << description;
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
            EXPECT_EQ(error.description(), QString::fromUtf8(description));
        }
    }
}

TEST(JSONSchema, WritesOnlyPresentFieldsAndReadsThemBack)
{
    const JSONSchema none = JSONSchema::object({}, {});
    // Properties and required lists that are given but empty are still written, as {} and [].
    EXPECT_EQ(none.toJson(), nlohmann::json::parse(R"({"type":"object","properties":{},"required":[]})"));
    EXPECT_EQ(JSONSchema::string().text(), QStringLiteral(R"({"type":"string"})"));

    const JSONSchema tool = JSONSchema::object(
        {{"ids", JSONSchema::array(JSONSchema::string(QStringLiteral("文件 id")), QStringLiteral("要处理的文件"))},
         {"count", JSONSchema::integer()},
         {"mode", JSONSchema::string(QStringLiteral("只允许 open、preview、reveal"))},
         {"ratio", JSONSchema::number()},
         {"all", JSONSchema::boolean(QStringLiteral("是否全部"))}},
        {QStringLiteral("mode"), QStringLiteral("ids")}, QStringLiteral("打开文件"));
    const nlohmann::json written = tool.toJson();
    // written is const, so looking up a key cannot insert it, and the key must already be there
    // for the lookup to be valid.
    EXPECT_EQ(written["properties"]["ids"],
              nlohmann::json::parse(R"({"type":"array","description":"要处理的文件","items":{"type":"string",)"
                                    R"("description":"文件 id"}})"));
    // Required names keep the order in which they were given and are not sorted.
    EXPECT_EQ(written["required"], nlohmann::json::parse(R"(["mode","ids"])"));
    // An absent description leaves no key behind, neither null nor an empty string.
    EXPECT_FALSE(written["properties"]["count"].contains("description"));
    // The prompt's text is compact.
    EXPECT_EQ(nlohmann::json::parse(tool.text().toStdString()), written);
    // Looks for the space that a looser layout puts after a colon or a comma. This works only
    // while no description in the schema contains those same characters.
    EXPECT_FALSE(tool.text().contains(QStringLiteral("\": ")) || tool.text().contains(QStringLiteral(", \"")));
    EXPECT_FALSE(tool.text().contains(u'\n'));

    EXPECT_EQ(JSONSchema::fromJson(written), tool);
    // Kind and description agree here, so the properties and the required list have to take part
    // in the comparison.
    EXPECT_NE(JSONSchema::fromJson(written), JSONSchema::object({}, {}, QStringLiteral("打开文件")));
    EXPECT_NE(JSONSchema::array(JSONSchema::string()), JSONSchema::array(JSONSchema::integer()));
    // Naming only the kind is not the same as giving empty properties and an empty required list.
    EXPECT_NE(JSONSchema(JSONSchema::Kind::Object), none);

    // Copies share nothing: the element schema of a copy is its own.
    JSONSchema copy = tool;
    const JSONSchema *items = copy.properties()->at("ids").items();
    ASSERT_NE(items, nullptr);
    EXPECT_NE(items, tool.properties()->at("ids").items());
    // Replaces the copy's whole content, so items must not be used from here on. The original has
    // to come through unchanged.
    copy = JSONSchema::string();
    EXPECT_EQ(JSONSchema::fromJson(written), tool);
}

TEST(JSONSchema, ReadingRefusesAnUnknownOrMissingType)
{
    struct Row
    {
        const char *text;
        StrictJsonError::Kind kind;
        const char *path;
        const char *description;
    };
    // A missing "type" is reported at the schema that lacks it (properties.a), a bad one at the
    // value itself (items.type). A null type counts as present with the wrong type, not as
    // missing. Type names are case-sensitive, so "Integer" is refused.
    const Row rows[] = {
        {R"({"type":"enum"})", StrictJsonError::Kind::DataCorrupted, "type",
         "Cannot initialize Kind from invalid String value enum"},
        {R"({"description":"x"})", StrictJsonError::Kind::KeyNotFound, "", R"(no value for key "type")"},
        {R"({"type":"array","items":{"type":"Integer"}})", StrictJsonError::Kind::DataCorrupted, "items.type",
         "Cannot initialize Kind from invalid String value Integer"},
        {R"({"type":"object","properties":{"a":{}}})", StrictJsonError::Kind::KeyNotFound, "properties.a",
         R"(no value for key "type")"},
        {R"({"type":"object","required":"a"})", StrictJsonError::Kind::TypeMismatch, "required",
         "expected an array, found string"},
        {R"({"type":null})", StrictJsonError::Kind::TypeMismatch, "type", "expected a string, found null"},
    };
    for (const Row &row : rows) {
        try {
            JSONSchema::fromJson(nlohmann::json::parse(row.text));
            ADD_FAILURE() << "accepted " << row.text;
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), row.kind) << row.text;
            EXPECT_EQ(error.path(), QString::fromUtf8(row.path)) << row.text;
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description)) << row.text;
        }
    }
    // Each name must map to a kind and back to the same text. A kind added later is covered only
    // once its name is in this list.
    for (const char *kind : {"object", "string", "number", "integer", "boolean", "array"})
        EXPECT_EQ(jsonSchemaKindRawValue(*jsonSchemaKindFromRawValue(QString::fromLatin1(kind))), QLatin1String(kind));
}

} // namespace
} // namespace zelvo::test
