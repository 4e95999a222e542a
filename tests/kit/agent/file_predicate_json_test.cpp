/*
 * Pins the JSON form of file predicates: which shapes are read, how they are written back, and
 * which error each bad shape raises. decodeText starts from text and decode from a value that is
 * already parsed, and both must stop at 64 levels of nesting. They report excess depth with the
 * same description but a different kind, Malformed for text and DataCorrupted for a value, so
 * callers that branch on the kind have to know which way the predicate came in.
 */
#include "kit/agent/file_predicate_json.h"
#include "kit/agent/strict_json_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

using Field = Criterion::Field;
using Kind = StrictJsonError::Kind;

// The tail shared by the rows with an unknown field. Adding it to a QString converts it from
// UTF-8. A new field changes this list and also the same text spelled out in the scope tests.
const char *const kFieldList = "（期望 name/dirName/ext/type/mtime/purpose/topic/entities/tags/note/summary/slot）";

TEST(FilePredicateJsonTest, ReadsTheModelsFormsAndWritesThemBack)
{
    struct Case
    {
        const char *text;
        FilePredicate expected;
    };
    // Reading is looser than admissibility: an empty "and", an empty containsAny and inLastDays of
    // -3 are all read, though isRouterAdmissible refuses predicates like these. An unsorted id of
    // " " is kept, since only the empty string is refused. The "before" row is the smallest 64-bit
    // integer, which must be read without loss.
    const Case cases[] = {
        {R"({"dirName":{"contains":"AAA"}})", FilePredicate::leaf(Criterion::contains(Field::DirName, "AAA"))},
        {R"({"and":[{"type":{"equals":"image"}},{"mtime":{"inLastDays":7}}]})",
         FilePredicate::allOf({FilePredicate::leaf(Criterion::typeEquals(FileType::Image)),
                               FilePredicate::leaf(Criterion::mtime(DateMatch::Op::InLastDays, 7))})},
        {R"({"or":[{"purpose":{"contains":"发票"}},{"topic":{"equals":"发票"}}]})",
         FilePredicate::anyOf({FilePredicate::leaf(Criterion::contains(Field::Purpose, "发票")),
                               FilePredicate::leaf(Criterion::equals(Field::Topic, "发票"))})},
        {R"({"slot":{"unsorted":"框架id"}})", FilePredicate::leaf(Criterion::slotUnsorted("框架id"))},
        {R"({"slot":{"unsorted":" "}})", FilePredicate::leaf(Criterion::slotUnsorted(" "))},
        {R"({"slot":{"stage":{"stageId":"s","blockId":"b"}}})", FilePredicate::leaf(Criterion::slotStage("b", "s"))},
        {R"({"and":[]})", FilePredicate::allOf({})},
        {R"({"or":[]})", FilePredicate::anyOf({})},
        {R"({"tags":{"containsAny":[]}})", FilePredicate::leaf(Criterion::containsAny(Field::Tags, {}))},
        {R"({"type":{"in":["doc","video"]}})",
         FilePredicate::leaf(Criterion::typeIn({FileType::Doc, FileType::Video}))},
        {R"({"mtime":{"inLastDays":-3}})", FilePredicate::leaf(Criterion::mtime(DateMatch::Op::InLastDays, -3))},
        {R"({"mtime":{"before":-9223372036854775808}})",
         FilePredicate::leaf(Criterion::mtime(DateMatch::Op::Before, std::numeric_limits<qint64>::min()))},
    };
    for (const Case &c : cases) {
        const FilePredicate decoded = FilePredicateJson::decodeText(c.text);
        EXPECT_EQ(decoded, c.expected) << c.text;
        // Goes once through encode and back, comparing predicates and not text, because the
        // written key order can differ from the one read.
        EXPECT_EQ(FilePredicateJson::decode(FilePredicateJson::encode(decoded)), decoded) << c.text;
    }
    // Picks rows by position, so a row inserted above them changes what is checked here. Each
    // object in row 1 has a single key, so its text can be compared as it stands.
    EXPECT_EQ(FilePredicateJson::encode(cases[1].expected).dump(), cases[1].text);
    // Row 5 gives stageId first, but keys are written sorted, so the expected text is spelled out
    // here.
    EXPECT_EQ(FilePredicateJson::encode(cases[5].expected).dump(), R"({"slot":{"stage":{"blockId":"b","stageId":"s"}}})");
}

TEST(FilePredicateJsonTest, RefusesEveryMalformedShapeWithItsMessage)
{
    // The path and description are QStrings because some descriptions are joined at run time from
    // a literal and the field list.
    struct Case
    {
        const char *text;
        Kind kind;
        QString path;
        QString description;
    };
    // Paths name list positions, as in and[0].name. "not" is no combinator, so it is taken for a
    // field and refused as an unknown one. 9223372036854775808 is one more than the largest signed
    // 64-bit integer and must be refused, not wrapped to a negative instant. Empty slot ids are
    // refused already on reading. In the last row the quote inside the key a"b is escaped in the
    // message, so that the key list stays unambiguous.
    const Case cases[] = {
        {"{}", Kind::DataCorrupted, "", "FilePredicate 须恰好一个判别键，实得 []"},
        {R"({"or":[],"and":[]})", Kind::DataCorrupted, "", R"(FilePredicate 须恰好一个判别键，实得 ["and", "or"])"},
        {R"({"Name":{"contains":"x"}})", Kind::DataCorrupted, "", QStringLiteral("Criterion 未知字段 Name") + kFieldList},
        {R"({"not":{"name":{"contains":"x"}}})", Kind::DataCorrupted, "",
         QStringLiteral("Criterion 未知字段 not") + kFieldList},
        {R"({"and":[{"name":{"contains":"a","equals":"b"}}]})", Kind::DataCorrupted, "and[0].name",
         R"(StringMatch 须恰好一个判别键，实得 ["contains", "equals"])"},
        {R"({"name":{"startsWith":"a"}})", Kind::DataCorrupted, "name",
         "StringMatch 未知操作符 startsWith（期望 contains/equals）"},
        {R"({"type":{"equals":"pdf"}})", Kind::DataCorrupted, "type.equals",
         "Cannot initialize FileType from invalid String value pdf"},
        {R"({"type":{"is":"doc"}})", Kind::DataCorrupted, "type", "TypeMatch 未知操作符 is（期望 equals/in）"},
        {R"({"mtime":{"before":1.5}})", Kind::TypeMismatch, "mtime.before", "expected an integer, found number"},
        {R"({"mtime":{"after":9223372036854775808}})", Kind::TypeMismatch, "mtime.after",
         "the number does not fit a 64-bit integer"},
        {R"({"mtime":{"since":1}})", Kind::DataCorrupted, "mtime",
         "DateMatch 未知操作符 since（期望 before/after/inLastDays）"},
        {R"({"entities":{"any":[]}})", Kind::DataCorrupted, "entities",
         "EntitiesMatch 未知操作符 any（期望 containsAny）"},
        {R"({"slot":{"stage":{"blockId":"b"}}})", Kind::DataCorrupted, "slot.stage",
         QStringLiteral(R"(SlotMatch.stage 须是 {"blockId":"框架id","stageId":"阶段id"}（恰好两键），实得 ["blockId"])")},
        {R"({"slot":{"stage":{"blockId":"b","stageId":"s","x":1}}})", Kind::DataCorrupted, "slot.stage",
         QStringLiteral(R"(SlotMatch.stage 须是 {"blockId":"框架id","stageId":"阶段id"}（恰好两键），实得 ["blockId", "stageId", "x"])")},
        {R"({"slot":{"stage":{"blockId":"","stageId":"s"}}})", Kind::DataCorrupted, "slot.stage",
         "SlotMatch.stage 的 blockId / stageId 不得为空串（取自组数据节或 list_groups）"},
        {R"({"slot":{"unsorted":""}})", Kind::DataCorrupted, "slot",
         "SlotMatch.unsorted 不得为空串（框架 id 取自 list_groups）"},
        {R"({"slot":{"stage":"b"}})", Kind::TypeMismatch, "slot.stage", "expected an object, found string"},
        {R"({"slot":{"lane":"b"}})", Kind::DataCorrupted, "slot", "SlotMatch 未知操作符 lane（期望 stage/unsorted）"},
        {R"({"or":[{"note":{"contains":3}}]})", Kind::TypeMismatch, "or[0].note.contains",
         "expected a string, found number"},
        {R"({"and":{}})", Kind::TypeMismatch, "and", "expected an array, found object"},
        {R"([1])", Kind::TypeMismatch, "", "expected an object, found array"},
        {R"({"name":)", Kind::Malformed, "", "the text is not JSON"},
        {R"({"a\"b":1,"c":2})", Kind::DataCorrupted, "", R"(FilePredicate 须恰好一个判别键，实得 ["a\"b", "c"])"},
    };
    for (const Case &c : cases) {
        try {
            FilePredicateJson::decodeText(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const StrictJsonError &error) {
            // Kind and path are checked besides the message, because one kind covers many faults
            // and the path shows how far reading got.
            EXPECT_EQ(error.kind(), c.kind) << c.text;
            EXPECT_EQ(error.path(), c.path) << c.text;
            EXPECT_EQ(error.description(), c.description) << c.text;
        }
    }
}

// A predicate the model nests beyond 64 levels is refused before it is read; 64 levels read.
TEST(FilePredicateJson, NestingBeyondSixtyFourLevelsIsRefused)
{
    // Each "and" is two levels (its object and its list); the leaf is two more.
    const auto nested = [](int ands) {
        // The depth is twice the number of "and"s plus two: nested(31) has 64 levels and
        // nested(32) has 66.
        return QByteArray(R"({"and":[)").repeated(ands) + R"({"name":{"contains":"x"}})"
               + QByteArray("]}").repeated(ands);
    };
    const FilePredicate deepest = FilePredicateJson::decodeText(nested(31));
    // Only the outermost node is checked; the point is that 64 levels are read at all.
    EXPECT_EQ(deepest.kind, FilePredicate::Kind::And);
    // The last input is 50,000 opening brackets that are never closed. It must be refused for its
    // depth and not as broken JSON, so the limit has to act before the end of the text is reached.
    for (const QByteArray &text : {nested(32), nested(25'000), QByteArray("[").repeated(50'000)}) {
        try {
            FilePredicateJson::decodeText(text);
            // Prints the size and not the text, which runs to about 250,000 bytes for
            // nested(25'000).
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::Malformed);
            EXPECT_EQ(error.description(), QStringLiteral("JSON nested deeper than 64 levels"));
        }
    }
}

// A value read by another reader reaches the decoder unbounded: the decoder measures it before it recurses.
TEST(FilePredicateJson, DeepValuesFromAnyReaderAreRefusedNotRecursedInto)
{
    // Builds the same shape as a value, again with twice the "and"s plus two levels. It goes from
    // the outside in with a loop, so that making the input does not itself recurse.
    const auto nested = [](int ands) {
        nlohmann::json root = nlohmann::json::object();
        // Points at the innermost object so far. It stays valid because each list gets its one
        // element at once and is not grown after the pointer has moved into it.
        nlohmann::json *at = &root;
        for (int i = 0; i < ands; ++i) {
            (*at)["and"] = nlohmann::json::array({nlohmann::json::object()});
            at = &(*at)["and"][0];
        }
        (*at)["name"] = {{"contains", "x"}};
        return root;
    };
    EXPECT_EQ(FilePredicateJson::decode(nested(31)).kind, FilePredicate::Kind::And);
    // 32 gives 66 levels, just over the limit, while 100'000 is deep enough that a decoder
    // recursing without a bound could exhaust the stack.
    for (const int ands : {32, 100'000}) {
        try {
            FilePredicateJson::decode(nested(ands), "params.predicate");
            ADD_FAILURE() << "accepted " << ands << " levels";
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
            // The path is the one passed in, unextended: the depth fault is reported for the value
            // as a whole and not at the level where the limit was crossed.
            EXPECT_EQ(error.path(), QStringLiteral("params.predicate"));
            EXPECT_EQ(error.description(), QStringLiteral("JSON nested deeper than 64 levels"));
        }
    }
}

// The model's predicate text is read strictly: a repeated key is not resolved by keeping one of them.
TEST(FilePredicateJson, RepeatedKeysMakeTheTextMalformed)
{
    // The second text repeats a key inside an object within a list, so the check has to cover
    // nested objects and not only the outermost one. nlohmann::json::parse by itself accepts
    // repeated keys.
    for (const char *text : {R"({"name":{"contains":"a"},"name":{"contains":"b"}})",
                             R"({"and":[{"ext":{"equals":"pdf","equals":"png"}}]})"}) {
        try {
            FilePredicateJson::decodeText(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::Malformed) << text;
        }
    }
}

} // namespace
} // namespace zelvo::test
