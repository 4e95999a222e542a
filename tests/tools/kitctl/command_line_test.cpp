/*
 * Checks how `parseArguments` turns a word list and a `CommandSpec` into a database path,
 * positionals, options and flags, or throws `UsageError`. A table of cases runs through one
 * parameterized test that handles both outcomes, with the expected error text deciding which one
 * is right. Separate tests cover repeated values, an optional database and options that take a
 * list of words. They start from the same small spec and change single fields where needed.
 */
#include "tools/kitctl/command_line.h"

#include <gtest/gtest.h>

namespace zelvo::kitctl {
namespace {

// Builds the spec the tests share: `name` and `source` take a value, `force` is a bare flag.
// `minimum` and `maximum` bound the number of positionals, and a maximum of -1 means no upper
// bound.
CommandSpec spec(qsizetype minimum, qsizetype maximum, DatabaseUse use = DatabaseUse::Existing)
{
    return CommandSpec{QStringLiteral("usage: kitctl test"), {QStringLiteral("name"), QStringLiteral("source")},
                       {QStringLiteral("force")}, minimum, maximum, use};
}

// One table row. `database` and `positional` matter only for a line that parses, so refused rows
// leave them out.
struct ParseCase
{
    // Also becomes the test's name once cleaned up, so it must stay unique within the table.
    const char *label;
    QStringList args;
    CommandSpec spec;
    /// Empty when the line parses; else the start of the usage error's message.
    QString error;
    QString database = {};
    QStringList positional = {};
};

class CommandLineTable : public testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineTable, ParsesOrRefuses)
{
    const ParseCase &c = GetParam();
    try {
        const ParsedArguments parsed = parseArguments(c.args, c.spec);
        // Reached only when nothing was thrown; a row that expects an error fails here.
        EXPECT_TRUE(c.error.isEmpty()) << "parsed although expected: " << c.error.toStdString();
        EXPECT_EQ(parsed.database, c.database);
        EXPECT_EQ(parsed.positional, c.positional);
    } catch (const UsageError &error) {
        // Needed beside the prefix check, since every message starts with an empty string and an
        // unexpected refusal would pass that check.
        EXPECT_FALSE(c.error.isEmpty()) << "refused: " << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(c.error)) << error.what();
    }
}

const QString db = QStringLiteral("/tmp/x.sqlite");

// Each row isolates one rule. With spec(1, 1), `A --db FILE` and `--db FILE A` give the same
// result, so order is free. A count outside the bounds is answered with the spec's usage text:
// `--db FILE` alone under spec(1, 2) has 0 positionals where 1 is the least. After `--`, a word
// such as `--not-an-option` counts as a positional.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    testing::Values(
        ParseCase{"db before positionals", {QStringLiteral("--db"), db, QStringLiteral("A")}, spec(1, 1), {}, db,
                  {QStringLiteral("A")}},
        ParseCase{"db after positionals", {QStringLiteral("A"), QStringLiteral("--db"), db}, spec(1, 1), {}, db,
                  {QStringLiteral("A")}},
        ParseCase{"missing db", {QStringLiteral("A")}, spec(1, 1), QStringLiteral("missing --db FILE")},
        ParseCase{"db without value", {QStringLiteral("A"), QStringLiteral("--db")}, spec(1, 1),
                  QStringLiteral("missing value for --db")},
        ParseCase{"db given twice", {QStringLiteral("--db"), db, QStringLiteral("--db"), db}, spec(0, 0),
                  QStringLiteral("--db given twice")},
        ParseCase{"empty db", {QStringLiteral("--db"), QString()}, spec(0, 0), QStringLiteral("empty value for --db")},
        ParseCase{"unknown option", {QStringLiteral("--db"), db, QStringLiteral("--bogus"), QStringLiteral("1")},
                  spec(0, 0), QStringLiteral("unknown option: --bogus")},
        ParseCase{"db where none is taken", {QStringLiteral("--db"), db}, spec(0, 0, DatabaseUse::None),
                  QStringLiteral("unknown option: --db")},
        ParseCase{"too few positionals", {QStringLiteral("--db"), db}, spec(1, 2), QStringLiteral("usage: kitctl test")},
        ParseCase{"too many positionals", {QStringLiteral("--db"), db, QStringLiteral("A"), QStringLiteral("B")},
                  spec(1, 1), QStringLiteral("usage: kitctl test")},
        ParseCase{"unbounded positionals",
                  {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("--db"), db},
                  spec(1, -1), {}, db, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        ParseCase{"double dash ends the options",
                  {QStringLiteral("--db"), db, QStringLiteral("--"), QStringLiteral("--not-an-option")}, spec(1, 1), {},
                  db, {QStringLiteral("--not-an-option")}},
        ParseCase{"value option without value", {QStringLiteral("--db"), db, QStringLiteral("--name")}, spec(0, 0),
                  QStringLiteral("missing value for --name")}),
    [](const testing::TestParamInfo<ParseCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "db given
        // twice" becomes "db_given_twice".
        std::string name = info.param.label;
        for (char &ch : name) {
            // The cast matters because `isalnum` is undefined for negative values, which a plain
            // `char` can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(CommandLine, KeepsRepeatedValuesAndFlags)
{
    // `--force` sits between the two sources to show that a flag takes no value. Under spec(0, 0)
    // a word left over as a positional would make the parse throw.
    const ParsedArguments parsed = parseArguments(
        {QStringLiteral("--source"), QStringLiteral("/a"), QStringLiteral("--force"), QStringLiteral("--source"),
         QStringLiteral("/b"), QStringLiteral("--name"), QStringLiteral("N"), QStringLiteral("--db"), db},
        spec(0, 0));
    // Repeats add up in the order given, unlike `--db`, where a second one is refused.
    EXPECT_EQ(parsed.values(QStringLiteral("source")), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(parsed.option(QStringLiteral("name")), QStringLiteral("N"));
    // A name that was not given yields an empty optional, which callers can tell from a given
    // value.
    EXPECT_FALSE(parsed.option(QStringLiteral("missing")).has_value());
    EXPECT_TRUE(parsed.flag(QStringLiteral("force")));
}

TEST(CommandLine, AnOptionalDatabaseMayBeLeftOut)
{
    CommandSpec optional = spec(1, 1);
    // Without this the same line is refused with "missing --db FILE", as the table shows.
    optional.databaseOptional = true;
    EXPECT_EQ(parseArguments({QStringLiteral("A")}, optional).database, QString());
    // Optional does not mean ignored: a path that is given is still stored.
    EXPECT_EQ(parseArguments({QStringLiteral("A"), QStringLiteral("--db"), db}, optional).database, db);
}

TEST(CommandLine, AListOptionTakesEveryWordUpToTheNextOption)
{
    CommandSpec listing = spec(0, 1);
    // `source` is also among the spec's value options; listing it here lets one `--source` take
    // several words.
    listing.listOptions = {QStringLiteral("source")};
    // The first `--source` takes /a and /b and stops at `--force`; the second adds /c and stops at
    // `--db`. `--` then frees P to be a positional instead of a fourth source.
    const ParsedArguments parsed = parseArguments(
        {QStringLiteral("--source"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("--force"),
         QStringLiteral("--source"), QStringLiteral("/c"), QStringLiteral("--db"), db, QStringLiteral("--"),
         QStringLiteral("P")},
        listing);
    EXPECT_EQ(parsed.values(QStringLiteral("source")),
              (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
    EXPECT_TRUE(parsed.flag(QStringLiteral("force")));
    EXPECT_EQ(parsed.positional, QStringList{QStringLiteral("P")});
    // A list needs at least one word, whether the line ends after `--source` or another option
    // follows directly.
    for (const QStringList &args : {QStringList{QStringLiteral("--db"), db, QStringLiteral("--source")},
                                    QStringList{QStringLiteral("--source"), QStringLiteral("--db"), db}}) {
        try {
            parseArguments(args, listing);
            // Reached only if the parse did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << args.join(u' ').toStdString() << ": parsed";
        } catch (const UsageError &error) {
            EXPECT_STREQ(error.what(), "missing value for --source");
        }
    }
}

} // namespace
} // namespace zelvo::kitctl
