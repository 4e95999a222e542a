/*
 * Drives the JSON argument checks from two sides: a schema's validate() either returns or throws a
 * CommandArgumentError holding a case and the path of the argument at fault, and CommandArguments
 * then reads typed values out of the same JSON. The refusal tests walk tables of rows, each wrong
 * in one way, so a failure points to one rule. A shared schema feeds the refusal, acceptance and
 * description tests, while the 64-bit limits have a schema of their own.
 */
#include "kit/commands/argument_schema.h"
#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_arguments.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace zelvo::test {
namespace {

using nlohmann::json;
using Case = CommandArgumentError::Case;

/// A schema with one argument of each kind the checks treat differently.
ArgumentSchema probeSchema()
{
    using T = ArgumentType;
    // Both fields are required, so a list item can fail by lacking "x" as well as by carrying an
    // extra key.
    const ArgumentSchema move({requiredArgument("cardId", T::Text), requiredArgument("x", T::Number)},
                              R"({"cardId": "c1", "x": 1})");
    // The order counts: DescribesEachArgument looks entries up by position. Only "group" is
    // required, so a row aimed at another argument must still supply it, or "group" would be
    // missing too.
    return ArgumentSchema({requiredArgument("group", T::Text), optionalArgument("steps", T::Integer).between(-12, 12),
                           optionalArgument("kind", T::Text).oneOf({"flow", "calendar"}),
                           optionalArgument("label", T::Text).orNull(),
                           optionalArgument("moves", T::Objects).withFields(move),
                           optionalArgument("frame", T::Frame), optionalArgument("cards", T::Ids),
                           optionalArgument("toGroups", T::IdMap)},
                          R"({"group": "g1"})");
}

TEST(ArgumentSchemaTest, RefusesArgumentsThatDoNotFitAndNamesTheArgument)
{
    struct Row
    {
        const char *name;
        json arguments;
        Case errorCase;
        // Path of the argument at fault, with zero-based list indexes: "moves[1].x" is the second
        // item's "x". Empty when the arguments as a whole are at fault.
        const char *argument;
    };
    const Row rows[] = {
        {"missing", json::object(), Case::Missing, "group"},
        {"wrong type", {{"group", 3}}, Case::WrongType, "group"},
        {"null where none is allowed", {{"group", nullptr}}, Case::WrongType, "group"},
        {"above the range", {{"group", "g"}, {"steps", 13}}, Case::OutOfRange, "steps"},
        {"below the range", {{"group", "g"}, {"steps", -13}}, Case::OutOfRange, "steps"},
        {"not whole", {{"group", "g"}, {"steps", 1.5}}, Case::WrongType, "steps"},
        {"not a choice", {{"group", "g"}, {"kind", "plain"}}, Case::OutOfRange, "kind"},
        {"unknown", {{"group", "g"}, {"grp", "g"}}, Case::Unknown, "grp"},
        {"missing in a list's object",
         {{"group", "g"}, {"moves", {{{"cardId", "c"}, {"x", 1}}, {{"cardId", "c"}}}}},
         Case::Missing,
         "moves[1].x"},
        {"unknown in a list's object",
         {{"group", "g"}, {"moves", {{{"cardId", "c"}, {"x", 1}, {"y", 2}}}}},
         Case::Unknown,
         "moves[0].y"},
        {"a list's item not an object", {{"group", "g"}, {"moves", {1}}}, Case::WrongType, "moves"},
        {"short frame", {{"group", "g"}, {"frame", {0, 0, 10}}}, Case::WrongType, "frame"},
        {"an id that is a number", {{"group", "g"}, {"cards", {"c1", 2}}}, Case::WrongType, "cards"},
        {"a map to a number", {{"group", "g"}, {"toGroups", {{"c1", 2}}}}, Case::WrongType, "toGroups"},
        {"not an object", json::array(), Case::WrongType, ""},
    };
    const ArgumentSchema schema = probeSchema();
    for (const Row &row : rows) {
        try {
            schema.validate(row.arguments);
            // Reached only when validate() returned. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const CommandArgumentError &error) {
            EXPECT_EQ(error.errorCase(), row.errorCase) << row.name << ": " << error.what();
            EXPECT_EQ(error.argument(), QString::fromLatin1(row.argument)) << row.name;
            // With an empty path there is no quoted name to look for in the message.
            if (*row.argument)
                EXPECT_NE(std::string(error.what()).find(std::string("\"") + row.argument + "\""), std::string::npos)
                    << row.name << ": " << error.what();
        }
    }
}

TEST(ArgumentSchemaTest, AcceptsWhatFitsAndDecodesIt)
{
    // The values sit at the edges of what fits: 2.0 is a float but whole, so it passes as an
    // integer where 1.5 is refused, and null passes only because "label" is declared orNull().
    const json arguments{{"group", "g1"},
                         {"steps", 2.0},
                         {"kind", "flow"},
                         {"label", nullptr},
                         {"moves", {{{"cardId", "c2"}, {"x", 1.5}}}},
                         {"frame", {1, 2, 3, 4}},
                         {"cards", {"b", "a", "b"}},
                         {"toGroups", {{"c1", "g1"}}}};
    const ArgumentSchema schema = probeSchema();
    EXPECT_NO_THROW(schema.validate(arguments));
    // A schema's example has to pass its own checks; this one gives just the required "group".
    EXPECT_NO_THROW(schema.validate(json::parse(schema.example().toStdString())));

    const CommandArguments decoded(arguments);
    EXPECT_EQ(decoded.text("group"), "g1");
    EXPECT_EQ(decoded.integer("steps"), 2);
    // An explicit null reads as no value, yet contains() still reports the key, so a command can
    // tell null from an argument left out.
    EXPECT_FALSE(decoded.optionalText("label"));
    EXPECT_TRUE(decoded.contains("label"));
    EXPECT_FALSE(decoded.boolean("absent"));
    EXPECT_TRUE(decoded.boolean("absent", true));
    EXPECT_EQ(decoded.frame("frame"), QRectF(1, 2, 3, 4));
    // One list read three ways: from b, a, b, idList() drops the repeat and keeps first-seen
    // order, ids() keeps all three, and idSet() gives up the order.
    EXPECT_EQ(decoded.idList("cards"), (QStringList{"b", "a"}));
    EXPECT_EQ(decoded.ids("cards"), (QStringList{"b", "a", "b"}));
    EXPECT_EQ(decoded.idSet("cards"), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(decoded.idMap("toGroups").value("c1"), "g1");
    const QList<CommandArguments> moves = decoded.objects("moves");
    // Fatal, because moves[0] is indexed next.
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].number("x"), 1.5);
    try {
        // An object taken from a list remembers where it came from, so a refusal of its "cardId"
        // is reported under the full path, in the form validate() uses.
        moves[0].refuse("cardId", "is not on the canvas");
        ADD_FAILURE() << "not refused";
    } catch (const CommandArgumentError &error) {
        EXPECT_EQ(error.errorCase(), Case::Invalid);
        EXPECT_EQ(error.argument(), "moves[0].cardId");
    }
}

TEST(ArgumentSchemaTest, AnIntegerIsReadOnlyWhenItFitsSixtyFourBits)
{
    using T = ArgumentType;
    // "step" declares no bounds, so only the limits of qint64 can refuse a whole number there;
    // "position" adds a minimum of 0.
    const ArgumentSchema schema({optionalArgument("position", T::Integer).atLeast(0),
                                 optionalArgument("step", T::Integer), optionalArgument("scale", T::Number)});
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    struct Row
    {
        const char *name;
        const char *argument;
        json value;
        /// Accepted when empty, with `decoded` as the value read.
        std::optional<Case> refused;
        // Compared only for accepted rows; refused rows leave it at 0.
        qint64 decoded = 0;
    };
    // A double holds 2^63 exactly but not 2^63 - 1, which rounds up to it. A check against the
    // largest qint64 converted to double would therefore let 9223372036854775808.0 through, one
    // past the limit. On the negative side -2^63 is itself the smallest qint64 and must be
    // accepted. Huge floats such as 1e30 are whole, so they count as out of range, not as the
    // wrong type.
    const Row rows[] = {
        {"the largest", "position", largest, std::nullopt, largest},
        {"one past the largest, unsigned", "position", quint64(largest) + 1, Case::OutOfRange},
        {"the largest unsigned", "step", std::numeric_limits<quint64>::max(), Case::OutOfRange},
        {"below the declared minimum", "position", -1, Case::OutOfRange},
        {"a fraction", "position", 1.5, Case::WrongType},
        {"a huge whole float", "step", 1e30, Case::OutOfRange},
        {"a huge negative whole float", "step", -1e30, Case::OutOfRange},
        {"two to the 63 as a float", "step", 9223372036854775808.0, Case::OutOfRange},
        {"the smallest", "step", smallest, std::nullopt, smallest},
        {"the smallest as a float", "step", -9223372036854775808.0, std::nullopt, smallest},
        {"a whole float", "position", 42.0, std::nullopt, 42},
        {"infinity for a number", "scale", std::numeric_limits<double>::infinity(), Case::WrongType},
        {"not a number", "scale", std::numeric_limits<double>::quiet_NaN(), Case::WrongType},
    };
    for (const Row &row : rows) {
        const json arguments{{row.argument, row.value}};
        try {
            schema.validate(arguments);
            EXPECT_FALSE(row.refused) << row.name << ": accepted";
            // A row accepted by mistake has no expected value to compare, so it is not read back.
            if (!row.refused && std::string(row.argument) != "scale")
                EXPECT_EQ(CommandArguments(arguments).integer(row.argument), row.decoded) << row.name;
        } catch (const CommandArgumentError &error) {
            // Has to be fatal: the next line dereferences the optional.
            ASSERT_TRUE(row.refused) << row.name << ": " << error.what();
            EXPECT_EQ(error.errorCase(), *row.refused) << row.name << ": " << error.what();
            EXPECT_EQ(error.argument(), QString::fromLatin1(row.argument)) << row.name;
        }
    }
}

TEST(ArgumentSchemaTest, DescribesEachArgument)
{
    const json described = probeSchema().describe();
    ASSERT_EQ(described.size(), 8u);
    // Compares the whole object, so an argument without restrictions must not gain keys such as
    // "minimum" or "nullable".
    EXPECT_EQ(described[0], (json{{"name", "group"}, {"type", "text"}, {"required", true}}));
    EXPECT_EQ(described[1]["minimum"], -12);
    EXPECT_EQ(described[1]["maximum"], 12);
    // Two plain strings in braces make a JSON array; an object would need each element to be a key
    // and value pair.
    EXPECT_EQ(described[2]["choices"], (json{"flow", "calendar"}));
    EXPECT_EQ(described[3]["nullable"], true);
    EXPECT_EQ(described[4]["fields"][1]["name"], "x");
    // Each type name written out must also be one that argumentTypeFromRawValue() can read back.
    for (const json &argument : described)
        EXPECT_TRUE(argumentTypeFromRawValue(QString::fromStdString(argument["type"].get<std::string>())));
}

} // namespace
} // namespace zelvo::test
