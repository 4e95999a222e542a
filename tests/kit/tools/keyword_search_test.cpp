/*
 * Checks how a typed query becomes a file predicate and how the files found are put in order. The
 * compiler splits the query into words, gives each word one criterion per searched field, joins
 * those criteria with "or" and the words with "and". The ranking works on the same fields, in the
 * same order, and sorts file ids by where the words hit. The last test compares the two paths
 * field by field, so the order of the field criteria is a shared contract between them.
 */
#include "kit/agent/search_text_folding.h"
#include "kit/tools/keyword_ranking.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/tools/search_tool.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Field = Criterion::Field;

// Builds the expected "or" from fieldCriteria itself, so the compile checks cover just the and/or
// structure. The list of fields is pinned separately, against literal criteria.
FilePredicate keywordOr(const QString &token)
{
    std::vector<FilePredicate> leaves;
    for (const Criterion &criterion : KeywordSearchCompiler::fieldCriteria(token))
        leaves.push_back(FilePredicate::leaf(criterion));
    return FilePredicate::anyOf(std::move(leaves));
}

TEST(KeywordSearchCompilerTest, SplitsAtEveryWhiteSpaceAndKeepsRepeats)
{
    struct Case
    {
        QString query;
        QStringList tokens;
    };
    // Besides ASCII blanks, the ideographic space U+3000, the no-break space U+00A0 and the
    // paragraph separator U+2029 all split. Blank input gives no words. Neither case folding nor
    // removal of duplicates happens at this stage, so "Report report" stays two words.
    const Case cases[] = {
        {"", {}},
        {" \t\n\u3000 ", {}},
        {"合同", {"合同"}},
        {"  合同 2024\n", {"合同", "2024"}},
        {"合同\u30002024", {"合同", "2024"}},
        {"a\u00a0b\u2029c", {"a", "b", "c"}},
        {"Report report", {"Report", "report"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeywordSearchCompiler::tokens(c.query), c.tokens) << c.query.toStdString();
}

TEST(KeywordSearchCompilerTest, CompilesAnOrPerWordUnderAnAnd)
{
    const auto criteria = KeywordSearchCompiler::fieldCriteria("t");
    // The order is part of the check, because a field's position here is also its bit in the hit
    // mask tested below. Tags and entities hold lists, hence containsAny in place of contains.
    const Criterion expected[] = {
        Criterion::contains(Field::Name, "t"),    Criterion::contains(Field::DirName, "t"),
        Criterion::containsAny(Field::Tags, {"t"}), Criterion::containsAny(Field::Entities, {"t"}),
        Criterion::contains(Field::Purpose, "t"), Criterion::contains(Field::Topic, "t"),
        Criterion::contains(Field::Summary, "t"), Criterion::contains(Field::Note, "t"),
    };
    // The loop runs over the compiled criteria, so a new field needs a new row in the same
    // position of the expected list.
    for (std::size_t i = 0; i < criteria.size(); ++i)
        EXPECT_EQ(criteria[i], expected[i]) << i;

    // A blank query compiles to no predicate at all, which a caller must tell apart from one that
    // matches nothing.
    EXPECT_EQ(KeywordSearchCompiler::compile(u" \n "), std::nullopt);
    EXPECT_EQ(KeywordSearchCompiler::compile(u"合同"), keywordOr("合同")) << "one word: no and around it";
    const FilePredicate two = FilePredicate::allOf({keywordOr("合同"), keywordOr("2024")});
    EXPECT_EQ(KeywordSearchCompiler::compile(u"合同 2024"), two);
    EXPECT_EQ(KeywordSearchCompiler::compile(u"合同\u30002024"), two);
    EXPECT_EQ(KeywordSearchCompiler::compile(u"x x"), FilePredicate::allOf({keywordOr("x"), keywordOr("x")}));
}

// The name and the folder that the tests search both come from the path. Leaving out the last
// argument makes a file without any understanding.
FileFacts rankFacts(const QString &id, const QString &path, std::optional<UnderstandingFacts> understanding = {})
{
    FileFacts facts;
    facts.id = id;
    facts.setPath(path);
    facts.understanding = std::move(understanding);
    return facts;
}

// The default purpose "p" and the fixed topic do not contain "report", so in the ranking test they
// add no hits beyond the fields a row sets.
UnderstandingFacts understood(std::optional<QString> summary, QStringList tags, std::optional<QString> note,
                              std::optional<QString> purpose = QStringLiteral("p"))
{
    return UnderstandingFacts{std::move(purpose), QStringLiteral("topic"), {}, std::move(summary), std::move(tags),
                              std::move(note)};
}

TEST(SearchToolTest, RanksByBestFieldThenFieldCountThenNameThenId)
{
    const std::vector<FileFacts> facts{
        rankFacts("note", "/d/zzz.txt", understood({}, {}, "the report")),
        rankFacts("tags", "/d/aaa.txt", understood({}, {"Reports"}, {})),
        rankFacts("folder", "/report/x.txt"),
        rankFacts("plain", "/d/Report.pdf"),
        rankFacts("summary", "/d/report-final.pdf", understood("about the report", {}, {})),
        rankFacts("upper", "/d/B report.pdf"),
        rankFacts("lower", "/d/a report.pdf"),
        rankFacts("twin2", "/d/same report"),
        rankFacts("twin1", "/d/same report"),
        rankFacts("unread", "/d/report-draft", std::nullopt),
        rankFacts("none", "/d/other.txt"),
        rankFacts("none", "/d/report.txt"), // a second facts of the same id: the first counts
    };
    const QSet<QString> ids{"note", "tags",  "folder", "plain", "summary", "upper", "lower",
                            "twin1", "twin2", "none",   "facts-missing", "unread"};
    // Any name hit beats a folder hit, then come tags, then the note. "summary" leads because it
    // hits two fields. The other name hits tie and go by code point: B (0x42), R (0x52), a (0x61),
    // r (0x72), s (0x73). Ids without a hit are kept at the end, and there the empty name precedes
    // "other.txt".
    const QStringList expected{
        "summary", // name and summary
        "upper",   // "B report.pdf" before "Report.pdf": plain code-point order
        "plain", "lower", "unread", "twin1", "twin2", // then by name, then by id
        "folder", "tags", "note",
        "facts-missing", // no facts: an empty name
        "none",          // no hit, named
    };
    EXPECT_EQ(SearchTool::rank(ids, facts, QStringLiteral("report")), expected);
}

TEST(SearchToolTest, WithoutAQueryOrdersByNameThenId)
{
    // Names 4 and 5 are the same accented letter, composed and decomposed. Compared as raw code
    // points, 5 would come first, since e (0x65) is below U+00E9. Treated as equal, they fall back
    // to the id, which gives 4 and then 5.
    const std::vector<FileFacts> facts{rankFacts("2", "/d/b"), rankFacts("1", "/d/b"), rankFacts("3", "/d/a"),
                                       rankFacts("4", "/d/\u00e9"), rankFacts("5", "/d/e\u0301")};
    EXPECT_EQ(SearchTool::rank({"1", "2", "3", "4", "5"}, facts, std::nullopt),
              (QStringList{"3", "1", "2", "4", "5"}))
        << "composed and decomposed names compare equal";
    // A query of blanks holds no words and orders like no query at all.
    EXPECT_EQ(SearchTool::rank({"1", "2", "3"}, facts, QStringLiteral("   ")), (QStringList{"3", "1", "2"}));
}

TEST(SearchToolTest, AFileWithoutUnderstandingIsHitOnlyInNameAndFolder)
{
    // A note-only understanding: the purpose is unknown, never a hit.
    const std::vector<FileFacts> facts{
        rankFacts("bare", "/plan/x"),
        rankFacts("noted", "/d/x", UnderstandingFacts{std::nullopt, QString(), {}, std::nullopt, {}, "plan"}),
        rankFacts("named", "/d/plan"),
    };
    // The upper-case query hits lower-case text in all three files, so the order shows the fields
    // alone: name, then folder, then note.
    EXPECT_EQ(SearchTool::rank({"bare", "noted", "named"}, facts, QStringLiteral("PLAN")),
              (QStringList{"named", "bare", "noted"}));
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

// The ranking's quick test of a word against the eight fields must answer as the predicate engine does for each of
// the word's field criteria, or the search would list files that the compiled query does not select.
TEST(KeywordRankingTest, TokenHitsAgreeWithThePredicateEngine)
{
    const std::optional<UnderstandingFacts> understandings[] = {
        std::nullopt,
        UnderstandingFacts{"Plan", "Topic", {"ACME"}, "Summary é", {"tag"}, "note"},
        UnderstandingFacts{"Plan", QString(), {}, std::nullopt, {}, std::nullopt},       // analysed, sparse
        UnderstandingFacts{std::nullopt, QString(), {}, std::nullopt, {"plan"}, "plan"}, // stale or user-only
        UnderstandingFacts{std::nullopt, QString(), {"plan"}, "plan", {}, std::nullopt}, // summary only
    };
    // "e" and the lone combining accent U+0301 probe the accented letter in the name and summary,
    // where composed and decomposed text could make the two paths disagree. The expected answers
    // come from the engine, so none is written out here.
    const QString tokens[] = {"plan", "PLAN", "e", "acme", "top", "\u0301", "zzz", "tag", "note", "sum"};
    for (const std::optional<UnderstandingFacts> &understanding : understandings) {
        const FileFacts facts = rankFacts("id", "/plans/Note é.txt", understanding);
        // The facts are folded once per file and reused for every word; the word is folded
        // separately, just before the call below.
        const PredicateEngine::FoldedFacts folded = PredicateEngine::FoldedFacts::of(facts);
        for (const QString &token : tokens) {
            unsigned expected = 0;
            const auto criteria = KeywordSearchCompiler::fieldCriteria(token);
            // Bit i stands for criterion i: a hit in the name alone gives 1, in the folder alone
            // 2, in both 3. Any engine answer other than Hit leaves the bit clear.
            for (std::size_t i = 0; i < criteria.size(); ++i) {
                if (PredicateEngine::matches(criteria[i], facts, 0) == PredicateEngine::Match3::Hit)
                    expected |= 1u << i;
            }
            EXPECT_EQ(KeywordRanking::tokenHits(SearchTextFolding::fold(token), folded), expected)
                << token.toStdString() << " with understanding " << understanding.has_value();
        }
    }
}

} // namespace
} // namespace zelvo::test
