/*
 * Pins how a command's scope is read from JSON, written back and refused, and which predicates may
 * serve as one. Reading and admissibility are separate questions: ScopeSpec::fromJson takes
 * {"predicate":{"and":[]}} as it stands, and isRouterAdmissible is what turns such a predicate
 * down. The tests are tables whose text or label is streamed on failure, so a mismatch names its
 * row.
 */
#include "kit/agent/command_scope.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

using Field = Criterion::Field;
using Kind = StrictJsonError::Kind;

TEST(ScopeSpec, ReadsEachSourceAndWritesItBack)
{
    struct Row
    {
        const char *text;
        ScopeSpec expected;
    };
    // Two of the sources carry nothing and are written with an empty object as payload; the third
    // carries a predicate.
    const Row rows[] = {
        {R"({"wholeSpace":{}})", ScopeSpec::wholeSpace()},
        {R"({"currentSelection":{}})", ScopeSpec::currentSelection()},
        {R"({"predicate":{"name":{"contains":"发票"}}})",
         ScopeSpec::predicate(FilePredicate::leaf(Criterion::contains(Field::Name, "发票")))},
        // Not tested for admissibility here.
        {R"({"predicate":{"and":[]}})", ScopeSpec::predicate(FilePredicate::allOf({}))},
    };
    for (const Row &row : rows) {
        // The parsed value serves both directions: it is what fromJson reads and what toJson must
        // give back. JSON values are compared, not text, so spacing and key order play no part.
        const nlohmann::json text = StrictJsonReader::parse(row.text);
        EXPECT_EQ(ScopeSpec::fromJson(text), row.expected) << row.text;
        EXPECT_EQ(row.expected.toJson(), text) << row.text;
    }
    // Both have an empty payload, so the source alone has to tell them apart.
    EXPECT_NE(ScopeSpec::wholeSpace(), ScopeSpec::currentSelection());
}

TEST(ScopeSpec, RefusesUnknownSourcesAndPayloadsWhereNoneBelongs)
{
    struct Row
    {
        const char *text;
        Kind kind;
        const char *path;
        const char *description;
    };
    // A wrong set of source keys is reported at "scope" itself, a wrong payload one step further,
    // as in scope.wholeSpace. Source names are case-sensitive, so "WholeSpace" is unknown. In the
    // "nam" row the message is the predicate reader's own, with a path that still starts from the
    // scope.
    const Row rows[] = {
        {R"({"wholeSpace":{"all":true}})", Kind::DataCorrupted, "scope.wholeSpace",
         R"(wholeSpace 须为空对象 {}，实得键 ["all"])"},
        {R"({"currentSelection":null})", Kind::TypeMismatch, "scope.currentSelection", "expected an object, found null"},
        {R"({"selection":{}})", Kind::DataCorrupted, "scope",
         "ScopeSpec 未知来源 selection（期望 predicate/currentSelection/wholeSpace）"},
        {R"({"WholeSpace":{}})", Kind::DataCorrupted, "scope",
         "ScopeSpec 未知来源 WholeSpace（期望 predicate/currentSelection/wholeSpace）"},
        {R"({})", Kind::DataCorrupted, "scope", "ScopeSpec 须恰好一个判别键，实得 []"},
        {R"({"wholeSpace":{},"predicate":{}})", Kind::DataCorrupted, "scope",
         R"(ScopeSpec 须恰好一个判别键，实得 ["predicate", "wholeSpace"])"},
        {R"({"predicate":{"nam":{"contains":"x"}}})", Kind::DataCorrupted, "scope.predicate",
         "Criterion 未知字段 nam（期望 name/dirName/ext/type/mtime/purpose/topic/entities/tags/note/summary/slot）"},
        {R"("wholeSpace")", Kind::TypeMismatch, "scope", "expected an object, found string"},
    };
    for (const Row &row : rows) {
        try {
            // Each row is well-formed JSON without repeated keys, so the parser lets it through
            // and the error comes from fromJson. The second argument is the path at which the
            // value is said to stand, and the reported paths begin with it.
            ScopeSpec::fromJson(StrictJsonReader::parse(row.text), "scope");
            ADD_FAILURE() << "accepted " << row.text;
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), row.kind) << row.text;
            EXPECT_EQ(error.path(), QString::fromUtf8(row.path)) << row.text;
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description)) << row.text;
        }
    }
}

TEST(FilePredicateAdmissibility, DegeneratePredicatesCannotScopeACommand)
{
    // Admissible by itself, so where a row combines it with another child and is refused, the
    // other child is the reason.
    const FilePredicate hit = FilePredicate::leaf(Criterion::contains(Field::Name, "a"));
    const auto leaf = [](Criterion criterion) { return FilePredicate::leaf(std::move(criterion)); };
    struct Row
    {
        const char *what;
        FilePredicate predicate;
        bool admissible;
    };
    // One inadmissible part spoils the tree: allOf({hit, anyOf({})}) is refused although hit
    // passes. Empty operands are not treated alike: note may equal "" but not contain it, and type
    // may be in an empty list while entities may not be matched against one. inLastDays is
    // accepted from 0 to 106,751, with the rows at -1 and 106,752 just outside. slotStage takes
    // the block id first and then the stage id.
    const Row rows[] = {
        {"and without children", FilePredicate::allOf({}), false},
        {"or without children", FilePredicate::anyOf({}), false},
        {"or of one admissible leaf", FilePredicate::anyOf({hit}), true},
        {"and with an empty contains", FilePredicate::allOf({hit, leaf(Criterion::contains(Field::Name, ""))}), false},
        {"nested empty or", FilePredicate::allOf({hit, FilePredicate::anyOf({})}), false},
        {"note equals empty", leaf(Criterion::equals(Field::Note, "")), true},
        {"note contains empty", leaf(Criterion::contains(Field::Note, "")), false},
        {"inLastDays 0", leaf(Criterion::mtime(DateMatch::Op::InLastDays, 0)), true},
        {"inLastDays 106751", leaf(Criterion::mtime(DateMatch::Op::InLastDays, 106'751)), true},
        {"inLastDays 106752", leaf(Criterion::mtime(DateMatch::Op::InLastDays, 106'752)), false},
        {"inLastDays -1", leaf(Criterion::mtime(DateMatch::Op::InLastDays, -1)), false},
        {"before any instant", leaf(Criterion::mtime(DateMatch::Op::Before, std::numeric_limits<qint64>::min())),
         true},
        {"entities of nothing", leaf(Criterion::containsAny(Field::Entities, {})), false},
        {"tags with an empty entry", leaf(Criterion::containsAny(Field::Tags, {"a", ""})), false},
        {"tags", leaf(Criterion::containsAny(Field::Tags, {"a"})), true},
        {"type in nothing", leaf(Criterion::typeIn({})), true},
        {"stage without stage id", leaf(Criterion::slotStage("b", "")), false},
        {"stage without block id", leaf(Criterion::slotStage("", "s")), false},
        {"stage", leaf(Criterion::slotStage("b", "s")), true},
        {"unsorted without block id", leaf(Criterion::slotUnsorted("")), false},
        {"unsorted", leaf(Criterion::slotUnsorted("b")), true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.predicate.isRouterAdmissible(), row.admissible) << row.what;
}

} // namespace
} // namespace zelvo::test
