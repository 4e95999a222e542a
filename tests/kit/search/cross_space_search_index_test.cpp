#include "tests/kit/search/cross_space_search_fixture.h"

#include "kit/agent/search_text_folding.h"
#include "kit/database/database_error.h"
#include "kit/search/cross_space_search_index.h"
#include "kit/tools/keyword_ranking.h"
#include "kit/tools/keyword_search_compiler.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

namespace zelvo::test {
namespace {

using Field = CrossSpaceSearchResult::Field;

class CrossSpaceSearchIndexTest : public CrossSpaceSearchFixture
{
protected:
    CrossSpaceSearchIndex load()
    {
        return queue->read([](Database &db) { return CrossSpaceSearchIndex::load(db); });
    }

    /// A file with a card in `spaceId` alone, and the understanding `row` when there is one.
    QString understoodFile(const QString &spaceId, const QString &path, const std::optional<SearchUnderstandingRow> &row)
    {
        const QString id = file(path, {spaceId}, spaceId);
        if (row)
            understand(id, *row);
        return id;
    }

    /// The hits of `query` outside the space `open`, as the ranking's own rules give them file by file: each line is
    /// the name, the best field and the other spaces' names.
    static QStringList rankedLines(const CrossSpaceSearchIndex &index, const QString &query, const QString &open)
    {
        const QStringList tokens = SearchTextFolding::fold(KeywordSearchCompiler::tokens(query));
        QHash<QString, int> positionOf;
        for (int i = 0; i < index.spaces().size(); ++i)
            positionOf.insert(index.spaces().at(i).id, i);
        // Ordered by section (the first listed space that holds the file), then by the ranking.
        std::vector<std::tuple<int, KeywordRanking::Key, QString>> expected;
        for (const CrossSpaceSearchIndex::Entry &entry : index.entries()) {
            if (entry.spaceIDs.contains(open))
                continue;
            const PredicateEngine::FoldedFacts folded = PredicateEngine::FoldedFacts::of(entry.facts);
            unsigned fields = 0;
            bool every = true;
            for (const QString &token : tokens) {
                const unsigned hits = KeywordRanking::tokenHits(token, folded);
                every = every && hits != 0;
                fields |= hits;
            }
            if (!every)
                continue;
            std::vector<int> positions;
            for (const QString &spaceId : entry.spaceIDs)
                positions.push_back(positionOf.value(spaceId));
            std::sort(positions.begin(), positions.end());
            QStringList others;
            for (std::size_t p = 1; p < positions.size(); ++p)
                others.append(index.spaces().at(positions[p]).name);
            const KeywordRanking::Key key = KeywordRanking::keyOf(
                entry.facts.id, fields, entry.facts.name.normalized(QString::NormalizationForm_C));
            expected.emplace_back(positions.front(), key,
                                  index.spaces().at(positions.front()).name + QStringLiteral(": ") + entry.facts.name +
                                      QStringLiteral(" @") + crossSpaceSearchFieldName(Field(std::countr_zero(fields))) +
                                      (others.isEmpty() ? QString() : QStringLiteral(" +") + others.join(u'+')));
        }
        std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            if (std::get<0>(a) != std::get<0>(b))
                return std::get<0>(a) < std::get<0>(b);
            return KeywordRanking::before(std::get<1>(a), std::get<1>(b));
        });
        QStringList want;
        for (const auto &[position, key, line] : expected)
            want.append(line);
        return want;
    }

    /// The index's hits of `query` outside `open`, in the lines of `rankedLines`.
    static QStringList hitLines(const CrossSpaceSearchIndex &index, const QString &query, const QString &open)
    {
        return linesOf(index.search(query, open));
    }

    /// The hits of `result` in the lines of `rankedLines`.
    static QStringList linesOf(const CrossSpaceSearchResult &result)
    {
        QStringList got;
        for (const CrossSpaceSearchResult::Section &section : result.sections) {
            for (const CrossSpaceSearchResult::Hit &hit : section.hits) {
                QStringList others;
                for (const CrossSpaceSearchResult::Space &other : hit.otherSpaces)
                    others.append(other.name);
                got.append(section.space.name + QStringLiteral(": ") + hit.name + QStringLiteral(" @") +
                           crossSpaceSearchFieldName(hit.match->field) +
                           (others.isEmpty() ? QString() : QStringLiteral(" +") + others.join(u'+')));
            }
        }
        return got;
    }

    CrossSpaceSearchResult::Hit hitNamed(const CrossSpaceSearchResult &result, const QString &name)
    {
        for (const CrossSpaceSearchResult::Section &section : result.sections) {
            for (const CrossSpaceSearchResult::Hit &hit : section.hits) {
                if (hit.name == name)
                    return hit;
            }
        }
        ADD_FAILURE() << "no hit " << name.toStdString();
        return CrossSpaceSearchResult::Hit();
    }
};

TEST_F(CrossSpaceSearchIndexTest, EachFileIsListedOnceInTheFirstListedSpaceThatHoldsItArchivedLast)
{
    const QString old = space("Old", 0);
    const QString newest = space("New", 5);
    const QString p1 = space("P1", 1, 1);
    const QString p0 = space("P0", 2, 0);
    const QString open = space("Open", 3, 2);
    const QString archived = space("Arch", 9, std::nullopt, true);

    file("/a/Old and P0 match.txt", {p0, old}, old);
    file("/a/Arch and P1 match.txt", {archived, p1}, p1);
    file("/a/Open and New match.txt", {newest, open}, open);
    file("/a/only New match.txt", {newest}, newest);
    file("/a/trashed match.txt", {newest}, newest, "doc", "trashed");
    file("/a/no card match.txt", {}, newest);
    file("/a/folder match", {p0}, p0, "other", "ok", QStringLiteral("directory"));
    file("/a/file match", {p0}, p0, "weird type", "ok", QStringLiteral("file"));

    const CrossSpaceSearchIndex index = load();
    QStringList order;
    for (const CrossSpaceSearchResult::Space &s : index.spaces())
        order.append(s.name + (s.isArchived ? "*" : ""));
    EXPECT_EQ(order, (QStringList{"New", "Old", "P0", "P1", "Open", "Arch*"}))
        << "unplaced spaces newest first, then by position, archived last";

    const CrossSpaceSearchResult result = index.search(QStringLiteral("match"), open);
    EXPECT_EQ(outline(result), (QStringList{"New: only New match.txt", "Old: Old and P0 match.txt",
                                            "P0: file match, folder match", "P1: Arch and P1 match.txt"}));
    EXPECT_EQ(result.count(), 5);
    EXPECT_EQ(result.sections.front().space,
              (CrossSpaceSearchResult::Space{newest, "New", QStringLiteral("#New"), false}));

    const CrossSpaceSearchResult::Hit &shared = hitNamed(result, "Old and P0 match.txt");
    ASSERT_EQ(shared.otherSpaces.size(), 1);
    EXPECT_EQ(shared.otherSpaces.front().id, p0);
    EXPECT_EQ(shared.directory, "a");
    EXPECT_EQ(shared.match, (CrossSpaceSearchResult::Match{Field::Name, "Old and P0 match.txt"}));
    EXPECT_EQ(hitNamed(result, "Arch and P1 match.txt").otherSpaces.front().id, archived);
    EXPECT_TRUE(hitNamed(result, "folder match").isDirectory);
    EXPECT_FALSE(hitNamed(result, "file match").isDirectory);
    EXPECT_FALSE(hitNamed(result, "only New match.txt").isDirectory) << "NULL reads as a file";
    EXPECT_EQ(hitNamed(result, "file match").fileType, FileType::Other);

    // With no open space among them, the open space's files come back; a file held by the open space and two others
    // stays out while that space is open.
    const QStringList unknownExcluded = outline(index.search(QStringLiteral("match"), QStringLiteral("NO-SUCH")));
    EXPECT_EQ(unknownExcluded.front(), "New: Open and New match.txt, only New match.txt");
    card(p1, index.entries().front().facts.id);
    EXPECT_TRUE(outline(load().search(QStringLiteral("P0"), p0)).isEmpty());
}

TEST_F(CrossSpaceSearchIndexTest, SeveralCardsOfAFileInOneSpaceCountThatSpaceOnce)
{
    const QString p = space("P", 0, 0);
    const QString q = space("Q", 0, 1);
    const QString open = space("Open", 0, 2);
    file("/a/twice in P match.txt", {p, p, q, q}, p);
    file("/a/twice in Open match.txt", {q, open, open}, q);

    const CrossSpaceSearchIndex index = load();
    ASSERT_EQ(index.entries().size(), 2u);
    for (const CrossSpaceSearchIndex::Entry &entry : index.entries())
        EXPECT_EQ(entry.spaceIDs.size(), 2) << entry.facts.name.toStdString();
    const CrossSpaceSearchResult result = index.search(QStringLiteral("match"), open);
    ASSERT_EQ(result.count(), 1);
    const CrossSpaceSearchResult::Hit &hit = result.sections.front().hits.front();
    EXPECT_EQ(result.sections.front().space.id, p);
    EXPECT_EQ(hit.name, QStringLiteral("twice in P match.txt"));
    ASSERT_EQ(hit.otherSpaces.size(), 1);
    EXPECT_EQ(hit.otherSpaces.front().id, q);
}

TEST_F(CrossSpaceSearchIndexTest, ArchivingTheFirstHolderMovesTheFileToTheNextSection)
{
    const QString a = space("A", 0, 0);
    const QString b = space("B", 0, 1);
    const QString open = space("Open", 0, 2);
    file("/x/shared.txt", {a, b}, a);
    EXPECT_EQ(outline(load().search(QStringLiteral("shared"), open)), QStringList{"A: shared.txt"});
    queue->write([&](Database &db) { db.execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {a}); });
    const CrossSpaceSearchResult result = load().search(QStringLiteral("shared"), open);
    EXPECT_EQ(outline(result), QStringList{"B: shared.txt"});
    EXPECT_EQ(result.sections.front().hits.front().otherSpaces.front().id, a);
}

TEST_F(CrossSpaceSearchIndexTest, RanksInsideASectionAndShowsTheFirstMatchingField)
{
    const QString s = space("S", 0, 0);
    const QString open = space("Open", 0, 1);
    const auto add = [&](const QString &path, std::optional<SearchUnderstandingRow> row = std::nullopt) {
        return understoodFile(s, path, row);
    };
    add("/d/a report.pdf");
    add("/d/B report.pdf");
    add("/d/report z.pdf", SearchUnderstandingRow{.purpose = "p", .summary = "the REPORT"});
    add("/report/in folder.txt");
    add("/d/tagged.txt", SearchUnderstandingRow{.tags = R"(["Q3", "Réports"])"});
    add("/d/stale note.txt", SearchUnderstandingRow{.purpose = "report", .topic = "report",
                                                    .entities = R"(["report"])", .summary = "report",
                                                    .tags = R"(["x"])", .note = "report", .stale = true});
    add("/d/stale summary.txt", SearchUnderstandingRow{.summary = "report", .tags = R"(["x"])", .stale = true});
    add("/d/bad lists.txt", SearchUnderstandingRow{.purpose = "p", .entities = "report", .tags = "{}"});
    add("/d/unrelated.txt");

    const CrossSpaceSearchResult result = load().search(QStringLiteral("report"), open);
    EXPECT_EQ(outline(result), QStringList{"S: report z.pdf, B report.pdf, a report.pdf, in folder.txt, tagged.txt, "
                                           "stale note.txt"});
    EXPECT_EQ(hitNamed(result, "in folder.txt").match, (CrossSpaceSearchResult::Match{Field::Directory, "report"}));
    EXPECT_EQ(hitNamed(result, "tagged.txt").match, (CrossSpaceSearchResult::Match{Field::Tags, "Q3, Réports"}));
    EXPECT_EQ(hitNamed(result, "stale note.txt").match, (CrossSpaceSearchResult::Match{Field::Note, "report"}));

    // Both words must hit, each in any field; the field of higher priority is the one shown.
    add("/2024/minutes.txt", SearchUnderstandingRow{.note = "Report draft"});
    add("/2023/minutes.txt", SearchUnderstandingRow{.note = "Report draft"});
    const CrossSpaceSearchResult both = load().search(QStringLiteral("report 2024"), open);
    EXPECT_EQ(outline(both), QStringList{"S: minutes.txt"});
    EXPECT_EQ(both.sections.front().hits.front().match, (CrossSpaceSearchResult::Match{Field::Directory, "2024"}));
}

TEST_F(CrossSpaceSearchIndexTest, FieldsAndOrderAgreeWithTheKeywordRankingFileByFile)
{
    // The pass finds each word's fields in one text per file; the ranking's own rules, field by field, must give
    // the same hits, best fields and order: for words in several fields and list elements, words that run across
    // two fields, names with line breaks, and a word that folds to nothing.
    const QString s = space("S", 0, 0);
    const QString open = space("Open", 0, 1);
    const auto add = [&](const QString &path, std::optional<SearchUnderstandingRow> row = std::nullopt) {
        return understoodFile(s, path, row);
    };
    add("/report/report.txt");
    add("/ab/c.txt");
    add("/d/line\nreport.txt");
    add("/d/plain.txt", SearchUnderstandingRow{.purpose = "plan the report", .topic = "budget",
                                                .entities = R"(["ACME", "Report Ltd"])", .summary = "a résumé",
                                                .tags = R"(["q3", "draft", "report"])", .note = "see budget"});
    add("/d/tags only.txt", SearchUnderstandingRow{.tags = R"(["", "rep", "report"])"});
    add("/d/topic.txt", SearchUnderstandingRow{.topic = "Report", .note = "résumé"});
    add("/d/stale.txt", SearchUnderstandingRow{.purpose = "report", .summary = "report", .tags = R"(["report"])",
                                                .note = "report", .stale = true});
    add("/d/empty understanding.txt", SearchUnderstandingRow{.tags = "[]"});
    add("/d/no purpose.txt", SearchUnderstandingRow{.topic = "", .entities = R"(["q3"])", .summary = "plan"});
    file("/d/open report.txt", {s, open}, s);

    const CrossSpaceSearchIndex index = load();
    for (const QString &query : {QStringLiteral("report"), QStringLiteral("rep e"), QStringLiteral("t"),
                                 QStringLiteral("bc"), QStringLiteral("c.txt"), QStringLiteral("RESUME budget"),
                                 QStringLiteral("q3"), QStringLiteral("\u0301"), QStringLiteral("\u0301 plan"),
                                 QStringLiteral("nothing")}) {
        EXPECT_EQ(hitLines(index, query, open), rankedLines(index, query, open)) << query.toStdString();
    }
}

/// A library of names in Latin with and without accents (composed and decomposed), Chinese, mixed scripts, names
/// whose code-point order differs from their UTF-16 order, understood files and files the open space shares.
class CrossSpaceSearchLibraryTest : public CrossSpaceSearchIndexTest
{
protected:
    void SetUp() override
    {
        CrossSpaceSearchIndexTest::SetUp();
        a = space("A", 0, 0);
        b = space("B", 0, 1);
        open = space("Open", 0, 2);
        archived = space("Old", 0, std::nullopt, true);
        const QStringList names = {
            "Résumé 2024.pdf", "Re\u0301sume\u0301 draft.pdf", "RESUME final.doc", "resume.txt", "合同 2024.pdf",
            "报销单 三月.xlsx", "合同-Résumé mixed.md", "Straße Plan.pdf", "ÆØÅ notes.txt", "\U0001F600 smile.png",
            "\uFF01 bang.txt", "e.txt", "E", "report", "Report", "report 2013 budget.pdf", "budget plan final.xls",
            "İstanbul trip.jpg", "naïve café.md", "ab", "a b", "invoice 2007 合同.pdf",
        };
        int n = 0;
        for (const QString &name : names) {
            const QString folder = QStringList{"/lib/Reports/", "/lib/合同/", "/lib/Café/", "/lib/x/"}.at(n % 4);
            QStringList holders{n % 2 ? a : b};
            if (n % 3 == 0)
                holders.append(n % 2 ? b : archived);
            if (n % 5 == 0)
                holders.append(open);
            const QString id = file(folder + name, holders, holders.front());
            if (n % 4 == 1) {
                understand(id, SearchUnderstandingRow{.purpose = "plan the résumé", .topic = n % 8 == 1 ? "合同" : "",
                                                      .entities = R"(["ACME 报销", "Zoë"])", .summary = "a report",
                                                      .tags = R"(["q3", "Budget"])", .note = "see final"});
            } else if (n % 4 == 3) {
                understand(id, SearchUnderstandingRow{.tags = R"(["e"])", .note = "résumé", .stale = n % 8 == 3});
            }
            ++n;
        }
    }

    /// Latin, accents typed both ways, Chinese, mixed, one character, words that fold to nothing, no match.
    static QStringList queries()
    {
        return {"report", "RESUME", "résumé", "re\u0301sume\u0301", "合同", "报销", "合同 résumé", "budget plan final",
                "e", "E", "a", "合", "2024", "ss", "strasse", "straße", "istanbul", "naive", "cafe", "\U0001F600",
                "\uFF01", "a b", "ab", "\u0301", "\u0301 report", "zoe", "q3 plan", "nothing-matches", "pdf", "."};
    }

    QString a, b, open, archived;
};

TEST_F(CrossSpaceSearchLibraryTest, EveryQueryGivesTheHitsAndOrderOfAPlainScan)
{
    const CrossSpaceSearchIndex index = load();
    for (const QString &query : queries()) {
        EXPECT_EQ(hitLines(index, query, open), rankedLines(index, query, open)) << query.toStdString();
        EXPECT_EQ(hitLines(index, query, a), rankedLines(index, query, a)) << query.toStdString();
    }
    for (const QString &empty : {QString(), QStringLiteral("  ")})
        EXPECT_EQ(index.search(empty, open), CrossSpaceSearchResult::empty());
}

TEST_F(CrossSpaceSearchLibraryTest, AQueryTypedKeyByKeyGivesWhatItGivesTypedAtOnce)
{
    const CrossSpaceSearchIndex index = load();
    for (const QString &query : queries() + QStringList{"résumé 2024 pdf", "合同 2024", "report 2013 budget"}) {
        CrossSpaceSearchIndex::Narrowing narrowing;
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            const QString prefix = query.first(typed);
            ASSERT_EQ(index.search(prefix, open, &narrowing), index.search(prefix, open))
                << query.toStdString() << " typed up to " << prefix.toStdString();
        }
        // Back again, key by key: each shorter query widens what the previous one found.
        for (qsizetype typed = query.size() - 1; typed >= 1; --typed) {
            const QString prefix = query.first(typed);
            ASSERT_EQ(index.search(prefix, open, &narrowing), index.search(prefix, open))
                << query.toStdString() << " erased down to " << prefix.toStdString();
        }
    }
}

TEST_F(CrossSpaceSearchLibraryTest, ANarrowingFromAnotherSpaceOrIndexIsNotUsed)
{
    const CrossSpaceSearchIndex index = load();
    CrossSpaceSearchIndex::Narrowing narrowing;
    (void)index.search(QStringLiteral("re"), open, &narrowing);
    // The same words outside another space: the open space's files come back.
    EXPECT_EQ(index.search(QStringLiteral("report"), a, &narrowing), index.search(QStringLiteral("report"), a));
    // A file added since is found by the index loaded after it, whatever the previous search on the old one found.
    (void)index.search(QStringLiteral("report"), open, &narrowing);
    file("/lib/new/report fresh.txt", {a}, a);
    const CrossSpaceSearchIndex reloaded = load();
    const CrossSpaceSearchResult found = reloaded.search(QStringLiteral("report f"), open, &narrowing);
    EXPECT_EQ(found, reloaded.search(QStringLiteral("report f"), open));
    EXPECT_TRUE(outline(found).join(u'\n').contains(QStringLiteral("report fresh.txt")));
}

TEST_F(CrossSpaceSearchLibraryTest, AnAnswerKeepsItsHitsAfterItsIndexIsLetGoOf)
{
    // An answer reads its hits from the index it came from when they are read, also once the index itself was let
    // go of (as the engine does when it loads a newer one).
    std::optional<CrossSpaceSearchIndex> index = load();
    const QStringList want = rankedLines(*index, QStringLiteral("résumé"), open);
    ASSERT_FALSE(want.isEmpty());
    const CrossSpaceSearchResult kept = index->search(QStringLiteral("résumé"), open);
    CrossSpaceSearchIndex::releaseInBackground(std::move(*index));
    index.reset();
    EXPECT_EQ(linesOf(kept), want);
    EXPECT_EQ(kept, load().search(QStringLiteral("résumé"), open));
}

TEST_F(CrossSpaceSearchIndexTest, AnswersAreEqualExactlyWhenTheirHitsAre)
{
    // Answers compare by their hits: of one index or of two, kept compact or made hit by hit.
    const QString s = space("S", 0, 0);
    const QString open = space("Open", 0, 1);
    file("/alpha/beta one.txt", {s}, s);
    file("/alpha/beta two.txt", {s}, s);
    const CrossSpaceSearchIndex first = load();
    const CrossSpaceSearchIndex second = load();
    const auto made = [](CrossSpaceSearchResult result) {
        for (CrossSpaceSearchResult::Section &section : result.sections) {
            CrossSpaceSearchResult::HitList hits;
            for (const CrossSpaceSearchResult::Hit &hit : section.hits)
                hits.append(hit);
            section.hits = hits;
        }
        return result;
    };
    const auto renamed = [](CrossSpaceSearchResult result) {
        CrossSpaceSearchResult::Hit hit = result.sections.front().hits.at(1);
        hit.name += QStringLiteral(" (changed)");
        result.sections.front().hits.replace(1, hit);
        return result;
    };
    const CrossSpaceSearchResult inFolder = first.search(QStringLiteral("alpha"), open);
    const CrossSpaceSearchResult byName = first.search(QStringLiteral("beta"), open);
    ASSERT_EQ(inFolder.count(), 2);
    ASSERT_EQ(byName.count(), 2);
    // Whether they are equal, and whether the GUI thread's cheap comparison knows it without making hits.
    const struct
    {
        const char *what;
        CrossSpaceSearchResult a, b;
        bool equal;
        bool knownEqual;
    } cases[] = {
        {"one index, two searches", inFolder, first.search(QStringLiteral("ALPHA"), open), true, true},
        {"two indexes", inFolder, second.search(QStringLiteral("alpha"), open), true, false},
        {"compact and made", inFolder, made(inFolder), true, false},
        {"made and made", made(inFolder), made(second.search(QStringLiteral("alpha"), open)), true, true},
        {"the same files matched in other fields, one index", inFolder, byName, false, false},
        {"the same files matched in other fields, two indexes", inFolder, second.search(QStringLiteral("beta"), open),
         false, false},
        {"a hit changed", inFolder, renamed(inFolder), false, false},
        {"fewer hits", inFolder, first.search(QStringLiteral("alpha one"), open), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        EXPECT_EQ(CrossSpaceSearchResult::knownEqual(c.a, c.b), c.knownEqual) << c.what;
        EXPECT_EQ(CrossSpaceSearchResult::knownEqual(c.b, c.a), c.knownEqual) << c.what;
    }
}

TEST_F(CrossSpaceSearchIndexTest, AWordThatFoldsToNothingRanksByTheFieldsTheRankingLooksAt)
{
    // Such a word is held by every text, so it hits every field the ranking looks at: which those are decides the
    // order. A ladder of files with one to six more fields, named to sort before and after every other file, puts
    // each file below a rung that holds one field more; a file that counted a field wrongly would cross a rung.
    const QString s = space("S", 0, 0);
    const QString open = space("Open", 0, 1);
    const auto add = [&](const QString &name, std::optional<SearchUnderstandingRow> row) {
        understoodFile(s, QStringLiteral("/d/") + name, row);
    };
    const SearchUnderstandingRow ladder[] = {
        {.tags = R"(["t"])"},
        {.entities = R"(["e"])", .tags = R"(["t"])"},
        {.purpose = "p", .entities = R"(["e"])", .tags = R"(["t"])"},
        {.purpose = "p", .topic = "t", .entities = R"(["e"])", .tags = R"(["t"])"},
        {.purpose = "p", .topic = "t", .entities = R"(["e"])", .summary = "s", .tags = R"(["t"])", .note = "n"},
    };
    add(QStringLiteral("a rung 0.txt"), std::nullopt);
    add(QStringLiteral("z rung 0.txt"), std::nullopt);
    int rung = 1;
    for (const SearchUnderstandingRow &row : ladder) {
        add(QStringLiteral("a rung %1.txt").arg(rung), row);
        add(QStringLiteral("z rung %1.txt").arg(rung), row);
        ++rung;
    }
    // Fields present but empty, present but stale, and absent.
    add(QStringLiteral("m empty topic.txt"), SearchUnderstandingRow{.topic = ""});
    add(QStringLiteral("m empty lists.txt"), SearchUnderstandingRow{.entities = "[]", .tags = "[]"});
    add(QStringLiteral("m empty purpose and summary.txt"), SearchUnderstandingRow{.purpose = "", .summary = ""});
    add(QStringLiteral("m note only.txt"), SearchUnderstandingRow{.note = "n"});
    add(QStringLiteral("m entities only.txt"), SearchUnderstandingRow{.entities = R"(["e"])"});
    add(QStringLiteral("m stale.txt"), SearchUnderstandingRow{.purpose = "p", .topic = "t", .entities = R"(["e"])",
                                                               .summary = "s", .tags = R"(["t"])", .stale = true});
    add(QStringLiteral("m stale without tags.txt"),
        SearchUnderstandingRow{.purpose = "p", .topic = "t", .summary = "s", .stale = true});

    const CrossSpaceSearchIndex index = load();
    for (const QString &query : {QStringLiteral("\u0301"), QStringLiteral("\u0301 \u0308"), QStringLiteral("\u0301 txt")}) {
        const QStringList want = rankedLines(index, query, open);
        EXPECT_EQ(want.size(), 19) << query.toStdString();
        EXPECT_EQ(hitLines(index, query, open), want) << query.toStdString();
    }
}

TEST_F(CrossSpaceSearchIndexTest, AQueryWithoutWordsFindsNothing)
{
    const QString s = space("S", 0, 0);
    file("/d/a b.txt", {s}, s);
    const CrossSpaceSearchIndex index = load();
    for (const QString query : {QString(), QStringLiteral(" "), QStringLiteral("\t\u3000\n")})
        EXPECT_EQ(index.search(query, QString()), CrossSpaceSearchResult::empty());
    EXPECT_EQ(CrossSpaceSearchResult::empty().count(), 0);
}

TEST_F(CrossSpaceSearchIndexTest, CopiesShareTheirDataAndOutliveTheOriginal)
{
    const QString s = space("S", 0, 0);
    file("/d/kept.txt", {s}, s);
    std::optional<CrossSpaceSearchIndex> original = load();
    const CrossSpaceSearchIndex copy = *original;
    original.reset();
    EXPECT_EQ(outline(copy.search(QStringLiteral("KEPT"), QString())), QStringList{"S: kept.txt"});
}

TEST_F(CrossSpaceSearchIndexTest, ALargeIndexGivesEveryHitOnceInRankOrderWithItsOtherSpaces)
{
    // Enough files that a search passes over the index in several parts at once: the parts' hits must join into
    // the same sections, ranks and other spaces as one pass gives.
    const QString a = space("A", 0, 0);
    const QString b = space("B", 0, 1);
    const QString open = space("Open", 0, 2);
    constexpr int files = 40000;
    QMap<QString, QStringList> nameHits; // section -> names, in code-point order
    QMap<QString, QStringList> folderHits;
    QHash<QString, QString> otherOf;
    queue->write([&](Database &db) {
        for (int i = 0; i < files; ++i) {
            const QString owner = i % 2 ? a : b;
            const QString other = i % 2 ? b : a;
            const bool inFolder = i % 3 == 0;
            const QString name = QStringLiteral("n%1%2.txt").arg(i, 5, 10, QLatin1Char('0'))
                                     .arg(inFolder ? QString() : QStringLiteral(" match"));
            const QString path = (inFolder ? QStringLiteral("/match/") : QStringLiteral("/d/")) + name;
            const QString id = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type)"
                       " VALUES (?, ?, x'00', ?, ?, 'doc')",
                       {id, owner, path, path});
            QStringList holders{owner};
            if (i % 5 == 0)
                holders.append(other);
            if (i % 7 == 0)
                holders.append(open);
            for (const QString &holder : holders) {
                db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                           {newIdentifier(), holder, id});
            }
            if (i % 7 == 0)
                continue; // the open space's files stay out
            // A is listed first, so a file both hold is A's hit with B as its other space.
            const QString section = holders.contains(a) ? QStringLiteral("A") : QStringLiteral("B");
            (inFolder ? folderHits : nameHits)[section].append(name);
            if (i % 5 == 0)
                otherOf.insert(name, section == QLatin1String("A") ? b : a);
        }
    });

    const CrossSpaceSearchResult result = load().search(QStringLiteral("MATCH"), open);
    ASSERT_EQ(result.sections.size(), 2);
    for (const CrossSpaceSearchResult::Section &section : result.sections) {
        // Names hit before folders; each group by name. The names sort as their numbers do.
        QStringList expected = nameHits.value(section.space.name);
        expected.sort();
        QStringList inFolders = folderHits.value(section.space.name);
        inFolders.sort();
        expected.append(inFolders);
        QStringList names;
        qsizetype misplaced = 0;
        for (const CrossSpaceSearchResult::Hit &hit : section.hits) {
            names.append(hit.name);
            const QString other = otherOf.value(hit.name);
            const QStringList others = [&] {
                QStringList ids;
                for (const CrossSpaceSearchResult::Space &space : hit.otherSpaces)
                    ids.append(space.id);
                return ids;
            }();
            if (others != (other.isEmpty() ? QStringList() : QStringList{other}))
                ++misplaced;
            const Field field = hit.name.contains(QStringLiteral("match")) ? Field::Name : Field::Directory;
            if (hit.match != (CrossSpaceSearchResult::Match{field, field == Field::Name ? hit.name : "match"}))
                ++misplaced;
        }
        EXPECT_EQ(names, expected) << section.space.name.toStdString();
        EXPECT_EQ(misplaced, 0) << "hits with the wrong other spaces or match in " << section.space.name.toStdString();
    }
    EXPECT_EQ(result.count(), files - (files + 6) / 7);
}

TEST_F(CrossSpaceSearchIndexTest, APassThatSkipsToTheLongestWordKeepsEveryHitAcrossItsParts)
{
    // A pass looks for its longest word through one text of all files and judges only the files where it stops; the
    // index is cut into parts. Words placed at the first and last file, around the cut between parts, in a file of
    // the open space just before a hit, and in list elements must give the same hits as the ranking file by file.
    const QString a = space("A", 0, 0);
    const QString b = space("B", 0, 1);
    const QString open = space("Open", 0, 2);
    constexpr int files = 20000;
    const auto pathOf = [](int i) {
        QString name = QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'));
        if (i == 0 || i == files - 1 || i == files / 2 - 1 || i == files / 2)
            name += QStringLiteral(" edgeword");
        if (i % 97 == 0)
            name += QStringLiteral(" 合同");
        if (i % 1000 == 1)
            name += QStringLiteral(" Résumé");
        return QStringLiteral("/lib/dir%1/%2.txt").arg(i % 13).arg(name);
    };
    queue->write([&](Database &db) {
        for (int i = 0; i < files; ++i) {
            const QString id = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString path = pathOf(i);
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type)"
                       " VALUES (?, ?, x'00', ?, ?, 'doc')",
                       {id, a, path, path});
            QStringList holders{i % 2 ? a : b};
            if (i % 5 == 0)
                holders.append(i % 2 ? b : a);
            // The open space holds a file with the rare word right before one that is a hit.
            if (i % 11 == 0 || i == 4998)
                holders.append(open);
            for (const QString &holder : holders) {
                db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                           {newIdentifier(), holder, id});
            }
            if (i == 4998 || i == 4999 || i % 3001 == 7) {
                db.execute("INSERT INTO understanding (file_ref_id, tags, entities, note) VALUES (?, ?, ?, ?)",
                           {id, QStringLiteral(R"(["x", "tagword"])"), QStringLiteral(R"(["Acme 报销"])"),
                            QStringLiteral("a longer note about tagword")});
            }
        }
    });

    const CrossSpaceSearchIndex index = load();
    for (const QString &query :
         {QStringLiteral("edgeword"), QStringLiteral("f 合同"), QStringLiteral("合同"), QStringLiteral("RESUME"),
          QStringLiteral("tagword"), QStringLiteral("报销 acme"), QStringLiteral("d dir1"), QStringLiteral("e"),
          QStringLiteral("txt edgeword"), QStringLiteral("\u0301 tagword"), QStringLiteral("edgeword 合同"),
          QStringLiteral("absent-word")}) {
        const QStringList want = rankedLines(index, query, open);
        EXPECT_EQ(hitLines(index, query, open), want) << query.toStdString();
    }
    EXPECT_EQ(rankedLines(index, QStringLiteral("edgeword"), open).size(), 2)
        << "the first file and the last before the cut are the open space's";
}

TEST_F(CrossSpaceSearchIndexTest, ADamagedRowReadInAnyPartFailsTheLoadWithItsError)
{
    // The files are read in parts at once: a row that cannot be decoded, far enough in to be another part's, fails
    // the load with the row's error on the caller.
    const QString a = space("A", 0, 0);
    constexpr int files = 17000;
    queue->write([&](Database &db) {
        for (int i = 0; i < files; ++i) {
            const QString id = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString path = QStringLiteral("/lib/f%1.txt").arg(i);
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type,"
                       " mtime) VALUES (?, ?, x'00', ?, ?, 'doc', ?)",
                       {id, a, path, path, i == files - 2 ? SqlValue(QStringLiteral("not a time")) : SqlValue(qint64(i))});
            db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                       {newIdentifier(), a, id});
        }
    });
    EXPECT_THROW(load(), RowDecodingError);
}

} // namespace
} // namespace zelvo::test
