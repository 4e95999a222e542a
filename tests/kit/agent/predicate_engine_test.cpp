/*
 * Checks how search text is folded, how facts about a file are drawn from its path and its stored
 * understanding, and how predicates over those facts come out as hit, miss or unknown. Tests of
 * single criteria and of and/or build one file with factsAt and pass it to
 * PredicateEngine::matches. The slot test instead gives PredicateEngine::eval a list of records
 * with lookup tables keyed by record id, and reads back the sets of hits and undetermined ids. The
 * engine receives the current time as an argument, so the fixed kNow keeps results independent of
 * the clock.
 */
#include "kit/agent/predicate_engine.h"
#include "kit/agent/search_text_folding.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/understanding_record.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using Field = Criterion::Field;
using Match3 = PredicateEngine::Match3;
// Times are in nanoseconds: 86,400 seconds times 1,000,000,000.
constexpr qint64 kDay = 86'400'000'000'000;
constexpr qint64 kNow = 1'700'000'000'000'000'000;

std::ostream &operator<<(std::ostream &out, Match3 match)
{
    return out << (match == Match3::Hit ? "hit" : match == Match3::Miss ? "miss" : "unknown");
}

// The file is a Doc modified exactly two days before kNow. Leaving out the second argument means
// the file has no understanding at all, which is different from having one with empty fields.
FileFacts factsAt(const QString &path, std::optional<UnderstandingFacts> understanding = std::nullopt)
{
    FileFacts facts;
    facts.id = QStringLiteral("F");
    facts.setPath(path);
    facts.type = FileType::Doc;
    facts.mtime = kNow - 2 * kDay;
    facts.understanding = std::move(understanding);
    return facts;
}

// The values follow the member order purpose, topic, entities, summary, tags, note. Purpose mixes
// Chinese with Latin letters and the summary has accents, so that folding is tested on stored text
// as well as on the searched value.
const UnderstandingFacts kAnalysed{QStringLiteral("报销 Invoice"), QStringLiteral("Travel"),
                                   {QStringLiteral("ACME Corp")}, QStringLiteral("A résumé of costs"),
                                   {QStringLiteral("urgent")}, QStringLiteral("call back")};
// Has no purpose and carries just a note, so questions about topic, purpose, summary and entities
// are expected to stay unknown.
const UnderstandingFacts kNoteOnly{std::nullopt, QString(), {}, std::nullopt, {}, QStringLiteral("my note")};
// Has a purpose, so it counts as analysed: its empty topic, entities and summary are known to be
// empty and give a miss, not unknown.
const UnderstandingFacts kEmptyTopic{QStringLiteral("p"), QString(), {}, std::nullopt, {}, std::nullopt};

TEST(SearchTextFoldingTest, FoldsCaseAndDiacriticsButNotWidthOrHangul)
{
    struct Case
    {
        QString text;
        QString folded;
    };
    // An accented letter may be stored as one character or as a base letter plus a combining mark;
    // both spellings of "Café" must fold alike or they would not find each other. Taking marks off
    // by decomposing also splits Hangul syllables into letters, hence the row that expects them
    // whole again. Spaces are neither trimmed nor merged.
    const Case cases[] = {
        {QStringLiteral("Report.PDF"), QStringLiteral("report.pdf")},
        {QStringLiteral("Café"), QStringLiteral("cafe")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe")}, // decomposed
        {QStringLiteral("ÅNGSTRÖM"), QStringLiteral("angstrom")},
        {QStringLiteral("Ａｂ"), QStringLiteral("ａｂ")},         // full width stays full width
        {QStringLiteral("합의서"), QStringLiteral("합의서")},     // syllables recomposed
        {QStringLiteral("  two  words "), QStringLiteral("  two  words ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchTextFolding::fold(c.text), c.folded) << c.text.toStdString();
    // A syllable does not match a longer one that starts with the same letters.
    EXPECT_FALSE(SearchTextFolding::contains(SearchTextFolding::fold(u"각"), SearchTextFolding::fold(u"가")));
}

TEST(FileFactsTest, NameFolderAndExtensionComeFromThePath)
{
    struct Case
    {
        QString path;
        QString name, dirName, ext;
    };
    // The extension is what follows the last dot, so "Report.2024.PDF" gives "PDF", with its case
    // kept because folding is left to the comparison. A trailing slash is dropped before the name
    // is taken, and a file directly under the root has an empty folder name.
    const Case cases[] = {
        {"/Users/a/Invoices/Report.2024.PDF", "Report.2024.PDF", "Invoices", "PDF"},
        {"/Users/a/Invoices/README", "README", "Invoices", ""},
        {"/Users/a/Photos/", "Photos", "a", ""},
        {"/top.txt", "top.txt", "", "txt"},
    };
    for (const Case &c : cases) {
        FileFacts facts;
        facts.setPath(c.path);
        EXPECT_EQ(facts.name, c.name) << c.path.toStdString();
        EXPECT_EQ(facts.dirName, c.dirName) << c.path.toStdString();
        EXPECT_EQ(facts.ext, c.ext) << c.path.toStdString();
    }
}

TEST(PredicateEngineTest, CriteriaAnswerAsTheirFieldRulesSay)
{
    struct Case
    {
        const char *what;
        Criterion criterion;
        // Written as {} in the rows, this is an empty optional: the file has no understanding.
        std::optional<UnderstandingFacts> understanding;
        Match3 expected;
    };
    // Tags and note never come out unknown; without understanding they count as an empty list and
    // an empty string. That is why the empty value misses on tags, where there is no element to
    // compare, but hits on note, since an empty string contains an empty string. For entities,
    // unknown is settled before the value list is looked at: an empty list misses on an analysed
    // file but is unknown on the note-only one.
    const Case cases[] = {
        {"name contains ignores case", Criterion::contains(Field::Name, "report.pdf"), {}, Match3::Hit},
        {"name equals ignores diacritics", Criterion::equals(Field::Name, "REPORT.pdf"), {}, Match3::Hit},
        {"name equals needs the whole name", Criterion::equals(Field::Name, "report"), {}, Match3::Miss},
        {"empty contains hits every name", Criterion::contains(Field::Name, ""), {}, Match3::Hit},
        {"full width does not match half width", Criterion::contains(Field::Name, "ＲＥＰＯＲＴ"), {}, Match3::Miss},
        {"folder name", Criterion::contains(Field::DirName, "invoic"), {}, Match3::Hit},
        {"extension", Criterion::equals(Field::Ext, "pdf"), {}, Match3::Hit},
        {"type equals", Criterion::typeEquals(FileType::Doc), {}, Match3::Hit},
        {"type in other types", Criterion::typeIn({FileType::Image, FileType::Video}), {}, Match3::Miss},
        {"type in an empty list", Criterion::typeIn({}), {}, Match3::Miss},
        {"purpose without understanding", Criterion::contains(Field::Purpose, "x"), {}, Match3::Unknown},
        {"empty purpose value without understanding", Criterion::contains(Field::Purpose, ""), {}, Match3::Unknown},
        {"purpose folds CJK and Latin", Criterion::contains(Field::Purpose, "invoice"), kAnalysed, Match3::Hit},
        {"summary diacritics", Criterion::contains(Field::Summary, "resume"), kAnalysed, Match3::Hit},
        {"entities", Criterion::containsAny(Field::Entities, {"zzz", "acme"}), kAnalysed, Match3::Hit},
        {"entities with no values", Criterion::containsAny(Field::Entities, {}), kAnalysed, Match3::Miss},
        {"tags", Criterion::containsAny(Field::Tags, {"URG"}), kAnalysed, Match3::Hit},
        {"tags without understanding never unknown", Criterion::containsAny(Field::Tags, {""}), {}, Match3::Miss},
        {"note without understanding is empty", Criterion::contains(Field::Note, ""), {}, Match3::Hit},
        {"note", Criterion::contains(Field::Note, "call"), kAnalysed, Match3::Hit},
        {"note-only row: topic unknown", Criterion::contains(Field::Topic, "x"), kNoteOnly, Match3::Unknown},
        {"note-only row: purpose unknown", Criterion::contains(Field::Purpose, "x"), kNoteOnly, Match3::Unknown},
        {"note-only row: summary unknown", Criterion::contains(Field::Summary, "x"), kNoteOnly, Match3::Unknown},
        {"note-only row: entities unknown", Criterion::containsAny(Field::Entities, {}), kNoteOnly, Match3::Unknown},
        {"note-only row: note tested", Criterion::contains(Field::Note, "MY"), kNoteOnly, Match3::Hit},
        {"analysed empty topic misses even an empty value", Criterion::contains(Field::Topic, ""), kEmptyTopic,
         Match3::Miss},
        {"analysed without summary misses", Criterion::contains(Field::Summary, ""), kEmptyTopic, Match3::Miss},
        {"analysed without entities misses", Criterion::containsAny(Field::Entities, {""}), kEmptyTopic,
         Match3::Miss},
    };
    // The path is the same for all rows, so the name is "Report.PDF" and the folder "Invoices",
    // which is what "invoic" finds.
    for (const Case &c : cases)
        EXPECT_EQ(PredicateEngine::matches(c.criterion, factsAt("/Users/a/Invoices/Report.PDF", c.understanding), kNow),
                  c.expected)
            << c.what;
}

TEST(PredicateEngineTest, DatesCompareInstantsAndRollingWindows)
{
    using Op = DateMatch::Op;
    const qint64 mtime = kNow - 2 * kDay;
    struct Case
    {
        Op op;
        // An instant in nanoseconds for Before and After, but a number of days for InLastDays.
        qint64 value;
        std::optional<qint64> mtime;
        Match3 expected;
    };
    // Before and After are strict, so an equal instant misses both. InLastDays reaches back whole
    // 24-hour spans from now, not calendar days: 2 days gives kNow - 2 * kDay, exactly the file's
    // time, while 1 day gives a later cut-off and misses. There is no upper bound. The largest day
    // count times kDay does not fit in 64 bits, so the cut-off must not wrap round, or the oldest
    // possible file would miss. A file without a time misses whatever the operator.
    const Case cases[] = {
        {Op::Before, mtime, mtime, Match3::Miss},
        {Op::Before, mtime + 1, mtime, Match3::Hit},
        {Op::After, mtime, mtime, Match3::Miss},
        {Op::After, mtime - 1, mtime, Match3::Hit},
        {Op::InLastDays, 2, mtime, Match3::Hit}, // the cut-off itself is inside
        {Op::InLastDays, 1, mtime, Match3::Miss},
        {Op::InLastDays, 0, kNow, Match3::Hit},
        {Op::InLastDays, 0, kNow + 5, Match3::Hit}, // modified after now
        {Op::InLastDays, 0, kNow - 1, Match3::Miss},
        {Op::InLastDays, -1, kNow, Match3::Miss},
        {Op::InLastDays, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), Match3::Hit},
        {Op::InLastDays, 7, std::nullopt, Match3::Miss},
        {Op::Before, std::numeric_limits<qint64>::max(), std::nullopt, Match3::Miss},
    };
    for (const Case &c : cases) {
        FileFacts facts = factsAt("/a/b");
        // Replaces the time set by factsAt, also with an empty one.
        facts.mtime = c.mtime;
        EXPECT_EQ(PredicateEngine::matches(Criterion::mtime(c.op, c.value), facts, kNow), c.expected)
            << int(c.op) << " " << c.value;
    }
}

TEST(PredicateEngineTest, AndAndOrAreThreeValuedAndEmptyListsAreNeutral)
{
    // The file tested below has no understanding, so the purpose leaf is unknown while the two
    // name leaves are decided.
    const FilePredicate nameHit = FilePredicate::leaf(Criterion::contains(Field::Name, "report"));
    const FilePredicate nameMiss = FilePredicate::leaf(Criterion::contains(Field::Name, "nothing"));
    const FilePredicate unknown = FilePredicate::leaf(Criterion::contains(Field::Purpose, "x"));
    struct Case
    {
        const char *what;
        FilePredicate predicate;
        Match3 expected;
    };
    // In an "and" a miss outweighs unknown and unknown outweighs a hit; in an "or" a hit outweighs
    // unknown and unknown outweighs a miss. Two rows put the unknown member first on purpose of
    // order: stopping at it would return unknown before the deciding member is seen.
    const Case cases[] = {
        {"empty and", FilePredicate::allOf({}), Match3::Hit},
        {"empty or", FilePredicate::anyOf({}), Match3::Miss},
        {"hit and unknown", FilePredicate::allOf({nameHit, unknown}), Match3::Unknown},
        {"miss and unknown", FilePredicate::allOf({unknown, nameMiss}), Match3::Miss},
        {"hit or unknown", FilePredicate::anyOf({unknown, nameHit}), Match3::Hit},
        {"miss or unknown", FilePredicate::anyOf({nameMiss, unknown}), Match3::Unknown},
        {"nested", FilePredicate::anyOf({FilePredicate::allOf({nameHit, nameMiss}), nameHit}), Match3::Hit},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PredicateEngine::matches(c.predicate, factsAt("/x/Report.pdf"), kNow), c.expected) << c.what;
}

TEST(PredicateEngineTest, SlotsCompareIdsExactlyAndEvalTriesEveryPlacement)
{
    // The five records are copies that differ in id alone, so differences in the results can come
    // only from the tables keyed by that id.
    FileRefRecord unsorted;
    unsorted.id = QStringLiteral("U");
    unsorted.currentPath = QStringLiteral("/x/u.txt");
    FileRefRecord staged = unsorted;
    staged.id = QStringLiteral("S");
    FileRefRecord twice = unsorted;
    twice.id = QStringLiteral("T");
    FileRefRecord loose = unsorted;
    loose.id = QStringLiteral("L");
    FileRefRecord unread = unsorted;
    unread.id = QStringLiteral("N");
    // U has a slot in "B" without a stage, which is what slotUnsorted hits; S and T are in stage
    // "s1". L and N have no entry and so match no slot criterion.
    const QHash<QString, SlotFacts> slots{{"U", SlotFacts{"B", std::nullopt}}, {"S", SlotFacts{"B", "s1"}},
                                          {"T", SlotFacts{"B", "s1"}}};
    // Only T has more than one placement. Stage "s2" occurs here and not in slots, so a hit on it
    // shows that eval looks at the listed placements as well.
    const QHash<QString, QList<SlotFacts>> placements{{"T", {SlotFacts{"B", "s1"}, SlotFacts{"B", "s2"}}}};
    const QList<FileRefRecord> references{unsorted, staged, twice, loose, unread};

    // Understandings default to an empty table because slot criteria do not need them.
    const auto run = [&](const FilePredicate &predicate, const QHash<QString, UnderstandingFacts> &understandings = {}) {
        return PredicateEngine::eval(predicate, references, understandings, slots, placements, kNow);
    };
    EXPECT_EQ(run(FilePredicate::leaf(Criterion::slotUnsorted("B"))).hits, QSet<QString>{"U"});
    EXPECT_EQ(run(FilePredicate::leaf(Criterion::slotUnsorted("b"))).hits, QSet<QString>{}) << "ids are exact";
    EXPECT_EQ(run(FilePredicate::leaf(Criterion::slotStage("B", "s2"))).hits, QSet<QString>{"T"});
    // The extra parentheses are needed: the preprocessor would otherwise take the comma inside the
    // braces as separating macro arguments.
    EXPECT_EQ(run(FilePredicate::leaf(Criterion::slotStage("B", "s1"))).hits, (QSet<QString>{"S", "T"}));

    // "Plan" in U hits after folding, and S is a plain miss that appears in neither set. The three
    // ids without an entry end up undetermined.
    const PredicateEngine::EvalResult purpose =
        run(FilePredicate::leaf(Criterion::contains(Field::Purpose, "plan")),
            {{"U", UnderstandingFacts{QStringLiteral("Plan"), QString(), {}, std::nullopt, {}, std::nullopt}},
             {"S", UnderstandingFacts{QStringLiteral("other"), QString(), {}, std::nullopt, {}, std::nullopt}}});
    EXPECT_EQ(purpose.hits, QSet<QString>{"U"});
    EXPECT_EQ(purpose.undetermined, (QSet<QString>{"T", "L", "N"})) << "files without understanding";
    // An empty "or" misses every file, so both sets stay empty; the empty "and" below hits all
    // five.
    EXPECT_EQ(run(FilePredicate::anyOf({})), PredicateEngine::EvalResult{});
    EXPECT_EQ(run(FilePredicate::allOf({})).hits.size(), references.size());
}

TEST(UnderstandingFactsTest, AStaleRowKeepsOnlyWhatTheUserWrote)
{
    UnderstandingRecord analysed;
    analysed.purpose = QStringLiteral("p");
    analysed.topic = QStringLiteral("t");
    // Entities and tags are stored as JSON text and have to be parsed into lists.
    analysed.entities = QStringLiteral(R"(["E"])");
    analysed.aiSummary = QStringLiteral("s");
    // One element of the wrong type discards the whole list: the valid "x" is not kept either.
    analysed.tags = QStringLiteral(R"(["x", 3])"); // not a list of strings
    analysed.note = QStringLiteral("n");
    EXPECT_EQ(understandingFactsOf(analysed), (UnderstandingFacts{"p", "t", {"E"}, "s", {}, "n"}));

    UnderstandingRecord summaryOnly;
    summaryOnly.aiSummary = QStringLiteral("s");
    summaryOnly.entities = QStringLiteral(R"(["E"])");
    // An absent purpose stays absent while an absent topic becomes an empty string, so the two
    // can't be treated alike when reading the facts.
    EXPECT_EQ(understandingFactsOf(summaryOnly), (UnderstandingFacts{std::nullopt, "", {"E"}, "s", {}, std::nullopt}));

    UnderstandingRecord stale = analysed;
    stale.contentStale = true;
    // The copied tags would read as an empty list, so a valid list is needed to show that tags
    // outlive staleness. Purpose, topic, entities and summary are dropped.
    stale.tags = QStringLiteral(R"(["keep"])");
    EXPECT_EQ(understandingFactsOf(stale),
              (UnderstandingFacts{std::nullopt, "", {}, std::nullopt, {"keep"}, "n"}));

    // With tags and note cleared, a stale row has nothing left to keep. The result is then no
    // facts at all rather than empty ones, the same as for a blank record.
    UnderstandingRecord staleWithoutUserColumns = analysed;
    staleWithoutUserColumns.contentStale = true;
    staleWithoutUserColumns.tags.reset();
    staleWithoutUserColumns.note.reset();
    EXPECT_EQ(understandingFactsOf(staleWithoutUserColumns), std::nullopt);
    EXPECT_EQ(understandingFactsOf(UnderstandingRecord{}), std::nullopt);
}

} // namespace
} // namespace zelvo::test
