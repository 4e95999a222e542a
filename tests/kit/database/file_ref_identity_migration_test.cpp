/*
 * Runs FileRefIdentityMigration::run on small in-memory databases and checks which duplicate rows
 * of a file are folded together, which groups are left alone, and what is printed. The fixture
 * holds one queue that every step of a test goes through: the schema and two spaces are made
 * first, given() commits the rows of the case, runMerge() runs the merge and hands back its
 * output, and texts() or snapshot() read the result. Tests that go through a table of cases build
 * a new database for each one, because the cases reuse the same ids. The last test takes the path
 * through the real migrations instead, with a file on disk.
 */
#include "kit/database/database_manager.h"
#include "kit/database/database_migrator.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/file_ref_identity_migration.h"

#include "tests/kit/database/identity_test_schema.h"
#include "tests/support/temp_dir.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using test::IdentityRows;
using Ref = IdentityRows::Ref;
using Understanding = IdentityRows::Understanding;

// Two spaces, the first one older; the rows of a test are added on top.
class FileRefIdentityMerge : public ::testing::Test
{
protected:
    // Starts each test with unique cards enforced; a test that needs another schema, or several
    // databases, calls makeDatabase() again.
    void SetUp() override { makeDatabase(true); }

    // Replaces the whole database, so rows given earlier are gone. With uniqueCards false the
    // schema accepts two cards for the same file in one space, which the duplicate_cards case
    // needs in order to insert its rows.
    void makeDatabase(bool uniqueCards)
    {
        queue = DatabaseQueue::openInMemory();
        queue->write([&](Database &db) {
            test::createIdentityTestSchema(db, uniqueCards);
            IdentityRows rows{db};
            // S1 is from 2023 and S2 from 2024. The merge keeps the row of the older space, so
            // these dates decide which id the tests expect to survive.
            rows.session(QStringLiteral("S1"), QDateTime(QDate(2023, 5, 1), QTime(8, 0), QTimeZone::utc()));
            rows.session(QStringLiteral("S2"), QDateTime(QDate(2024, 2, 1), QTime(8, 0), QTimeZone::utc()));
        });
    }

    // Adds rows in a write transaction of their own, finished before the merge starts. A merge
    // that rolls back therefore leaves these rows in place.
    void given(const std::function<void(IdentityRows &)> &fill)
    {
        queue->write([&](Database &db) {
            IdentityRows rows{db};
            fill(rows);
        });
    }

    /// Runs the merge in one write transaction and returns what it printed.
    std::string runMerge(const QString &event = QStringLiteral("test_merge"))
    {
        ::testing::internal::CaptureStdout();
        // The capture has to be ended on a throw too: GoogleTest allows one stdout capture at a
        // time, so the next runMerge() in a loop of failing cases could not start its own.
        try {
            queue->write([&](Database &db) { FileRefIdentityMigration::run(db, event); });
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            // Passed on unchanged, so that a test can catch MigrationError and look at its check
            // name.
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    // Each query selects a single text expression, so one list entry stands for one row. Comparing
    // the list with an expected one checks the number of rows as well as their values.
    QStringList texts(const QString &sql)
    {
        return queue->read([&](Database &db) { return db.fetchTexts(sql); });
    }

    /// Everything the merge may change, as one comparable text.
    QString snapshot()
    {
        // Every query has an ORDER BY, so two snapshots differ only when the data does. Joining
        // columns with || gives NULL as soon as one part is NULL, hence the COALESCE: an
        // understanding of R-A with neither note nor purpose reads "R-A:-:-".
        QStringList lines;
        for (const char *sql : {"SELECT id || '|' || session_id FROM file_refs ORDER BY id",
                                "SELECT id || '>' || file_ref_id FROM cards ORDER BY id",
                                "SELECT id || '>' || file_ref_id FROM plan_items ORDER BY id",
                                "SELECT file_ref_id || ':' || COALESCE(note, '-') || ':' || COALESCE(purpose, '-') "
                                "FROM understanding ORDER BY file_ref_id"})
            lines += texts(QString::fromUtf8(sql));
        return lines.join(QLatin1Char('\n'));
    }

    // Shared by all helpers; makeDatabase() sets it and must have run before any of them.
    std::shared_ptr<DatabaseQueue> queue;
};

// Two rows of one file in two spaces, each with a card there.
void twoSpacesOneFile(IdentityRows &rows)
{
    // Path, device, inode, size and mtime are left at the defaults of Ref, which makes both rows
    // the same file. R-A comes first by id and by insertion but lies in the newer space, so a
    // surviving R-B shows that the age of the space decided.
    rows.ref({.id = QStringLiteral("R-A"), .sessionId = QStringLiteral("S2")});
    rows.ref({.id = QStringLiteral("R-B"), .sessionId = QStringLiteral("S1")});
    // One card per space: when both point to R-B after the merge, no space holds two cards of one
    // file, and the group stays mergeable.
    rows.card(QStringLiteral("C-A"), QStringLiteral("S2"), QStringLiteral("R-A"));
    rows.card(QStringLiteral("C-B"), QStringLiteral("S1"), QStringLiteral("R-B"));
}

// Checks that the output is one line ending in a newline, then parses it. The first newline must
// also be the last character: for "{}\n" the size is 3 and find() gives 2. Text that is not JSON
// makes parse() throw, which fails the test.
nlohmann::json parseLine(const std::string &output)
{
    EXPECT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "exactly one line";
    return nlohmann::json::parse(output);
}

// Two paths form no group, so nothing is printed. A group that is found but skipped does give a
// line, with merged_count 0.
TEST_F(FileRefIdentityMerge, NothingSharedMeansNoChangeAndNoLog)
{
    given([](IdentityRows &rows) {
        rows.ref({.id = QStringLiteral("R-A"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/a")});
        rows.ref({.id = QStringLiteral("R-B"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/b")});
    });
    const QString before = snapshot();
    EXPECT_EQ(runMerge(), "");
    EXPECT_EQ(snapshot(), before);
}

// R-A is the redundant row here, so its card, plan item and understanding must all end up at R-B.
TEST_F(FileRefIdentityMerge, MergesIntoRowOfOlderSpaceAndRepointsEverything)
{
    given([](IdentityRows &rows) {
        twoSpacesOneFile(rows);
        // R-X is an unrelated row with its own path; its card must be untouched.
        rows.ref({.id = QStringLiteral("R-X"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/other")});
        // The id resembles C-A but the card belongs to R-X, so repointing must go by file_ref_id.
        rows.card(QStringLiteral("C-A2"), QStringLiteral("S1"), QStringLiteral("R-X"));
        // An applied plan whose item is done does not hold the merge back; other states do, as the
        // skipping test shows.
        rows.plan(QStringLiteral("P2"), QStringLiteral("S2"), QStringLiteral("applied"));
        rows.planItem(QStringLiteral("I-A"), QStringLiteral("P2"), QStringLiteral("R-A"), QStringLiteral("done"));
        rows.understanding({.fileRefId = QStringLiteral("R-A"), .note = QStringLiteral("mine")});
    });

    const std::string output = runMerge(QStringLiteral("qxt135_v15_file_ref_identity_merge"));

    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM file_refs ORDER BY id")),
              QStringList({QStringLiteral("R-B"), QStringLiteral("R-X")}));
    // C-A has moved from R-A to R-B, C-B was there already, and C-A2 still points to R-X.
    EXPECT_EQ(texts(QStringLiteral("SELECT id || '>' || file_ref_id FROM cards ORDER BY id")),
              QStringList({QStringLiteral("C-A>R-B"), QStringLiteral("C-A2>R-X"), QStringLiteral("C-B>R-B")}));
    EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id FROM plan_items")), QStringList({QStringLiteral("R-B")}));
    EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id || ':' || note FROM understanding")),
              QStringList({QStringLiteral("R-B:mine")}));
    // Compared as text, not as parsed JSON, to pin the exact line: no spaces, the keys in this
    // order, and an empty object when nothing was skipped.
    EXPECT_EQ(output, R"({"event":"qxt135_v15_file_ref_identity_merge","merged_count":1,"skipped":{}})"
                      "\n");
}

// Each case starts from a pair that could be merged and adds one obstacle. The merge must then
// change nothing and name the pair under the expected reason.
TEST_F(FileRefIdentityMerge, GroupsThatCannotBeMergedSafelyAreLeftAlone)
{
    struct Case
    {
        const char *name;
        std::function<void(IdentityRows &)> fill;
        // The key expected under "skipped" in the printed line.
        const char *reason;
    };
    // Builds a filler for two rows of one file and lets changeB spoil only the second. The
    // function is captured by value because the filler runs long after sameFile() has returned.
    // With an empty changeB the pair stays mergeable, so a skip must come from what the case adds
    // afterwards.
    auto sameFile = [](std::function<void(Ref &)> changeB) {
        return [changeB](IdentityRows &rows) {
            Ref a{.id = QStringLiteral("R-A"), .sessionId = QStringLiteral("S1")};
            Ref b{.id = QStringLiteral("R-B"), .sessionId = QStringLiteral("S2")};
            changeB(b);
            rows.ref(a);
            rows.ref(b);
        };
    };
    // Puts the two texts either in the notes or, with userSummaries, in the summaries, and leaves
    // the other field null, so only one kind of content can conflict. The source is "user" in both
    // rows, which marks a summary as the user's own.
    auto withNotes = [&](std::optional<QString> noteA, std::optional<QString> noteB, bool userSummaries = false) {
        return [=](IdentityRows &rows) {
            sameFile([](Ref &) {})(rows);
            rows.understanding({.fileRefId = QStringLiteral("R-A"),
                                .aiSummary = userSummaries ? noteA : std::nullopt,
                                .note = userSummaries ? std::nullopt : noteA,
                                .summarySource = QStringLiteral("user")});
            rows.understanding({.fileRefId = QStringLiteral("R-B"),
                                .aiSummary = userSummaries ? noteB : std::nullopt,
                                .note = userSummaries ? std::nullopt : noteB,
                                .summarySource = QStringLiteral("user")});
        };
    };
    // Hangs a plan item on R-B, the row of the newer space and so the one a merge would remove.
    auto withPlan = [&](const char *planStatus, const char *itemStatus) {
        return [=](IdentityRows &rows) {
            sameFile([](Ref &) {})(rows);
            rows.plan(QStringLiteral("P"), QStringLiteral("S2"), QString::fromUtf8(planStatus));
            rows.planItem(QStringLiteral("I"), QStringLiteral("P"), QStringLiteral("R-B"), QString::fromUtf8(itemStatus));
        };
    };
    // A difference of 1 in mtime or size is enough to refuse. Notes are compared exactly: "A" and
    // "A " conflict although only a space differs. For plans, a pending or failed item blocks even
    // under an applied plan, and an applying or partial plan blocks even when its item is done.
    const std::vector<Case> cases = {
        {"no device", sameFile([](Ref &b) { b.deviceID.reset(); }), "incomplete_identity"},
        {"no inode", sameFile([](Ref &b) { b.inode.reset(); }), "incomplete_identity"},
        {"other mtime", sameFile([](Ref &b) { *b.mtime += 1; }), "incomplete_identity"},
        {"other size", sameFile([](Ref &b) { *b.sizeBytes += 1; }), "incomplete_identity"},
        {"missing", sameFile([](Ref &b) { b.status = QStringLiteral("missing"); }), "incomplete_identity"},
        {"excluded", sameFile([](Ref &b) { b.status = QStringLiteral("excluded"); }), "incomplete_identity"},
        {"notes A and B", withNotes(QStringLiteral("A"), QStringLiteral("B")), "user_conflict"},
        {"notes A and A+space", withNotes(QStringLiteral("A"), QStringLiteral("A ")), "user_conflict"},
        {"user summaries differ", withNotes(QStringLiteral("S"), QStringLiteral("T"), true), "user_conflict"},
        {"two cards in one space",
         [&](IdentityRows &rows) {
             sameFile([](Ref &) {})(rows);
             // Both cards lie in S1 on different rows, which is allowed before the merge. Pointing
             // them to one row would give S1 two cards of the same file.
             rows.card(QStringLiteral("C-A"), QStringLiteral("S1"), QStringLiteral("R-A"));
             rows.card(QStringLiteral("C-B"), QStringLiteral("S1"), QStringLiteral("R-B"));
         },
         "same_session_duplicate_card"},
        {"pending item", withPlan("applied", "pending"), "actionable_plan"},
        {"failed item", withPlan("applied", "failed"), "actionable_plan"},
        {"applying plan", withPlan("applying", "done"), "actionable_plan"},
        {"partial plan", withPlan("partial", "done"), "actionable_plan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case inserts R-A and R-B again, so it needs an empty database.
        makeDatabase(true);
        given(c.fill);
        const QString before = snapshot();
        const nlohmann::json line = parseLine(runMerge());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(line["merged_count"], 0);
        // For "user_conflict" this builds {"user_conflict":{"count":1,"ref_ids":[["R-A","R-B"]]}}.
        // Comparing the whole object also rules out a second reason beside the expected one.
        EXPECT_EQ(line["skipped"], nlohmann::json::parse(std::string(R"({")") + c.reason
                                                          + R"(":{"count":1,"ref_ids":[["R-A","R-B"]]}})"));
    }
}

// A note of whitespace only counts as no note, so it neither conflicts with "A" nor replaces it.
TEST_F(FileRefIdentityMerge, FinishedPlansAndAgreeingUserContentDoNotBlock)
{
    // The real note sits on R-B in the first pass and on R-A in the second; both must end as
    // "R-B:A".
    for (const bool noteOnRedundant : {false, true}) {
        SCOPED_TRACE(noteOnRedundant ? "note on the redundant row" : "note on the survivor");
        makeDatabase(true);
        given([&](IdentityRows &rows) {
            twoSpacesOneFile(rows);
            rows.plan(QStringLiteral("P"), QStringLiteral("S2"), QStringLiteral("applied"));
            // The item points to the redundant row, so the merge has to move it and not merely
            // tolerate it.
            rows.planItem(QStringLiteral("I"), QStringLiteral("P"), QStringLiteral("R-A"), QStringLiteral("done"));
            rows.understanding({.fileRefId = QStringLiteral("R-A"),
                                .note = noteOnRedundant ? QStringLiteral("A") : QStringLiteral("  \n")});
            rows.understanding({.fileRefId = QStringLiteral("R-B"),
                                .note = noteOnRedundant ? QStringLiteral(" ") : QStringLiteral("A")});
        });
        EXPECT_EQ(parseLine(runMerge())["merged_count"], 1);
        EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id || ':' || note FROM understanding")),
                  QStringList({QStringLiteral("R-B:A")}));
        EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id FROM plan_items")), QStringList({QStringLiteral("R-B")}));
    }
}

TEST_F(FileRefIdentityMerge, MergedUnderstandingTakesBestBaseAndTheUserContent)
{
    // R-B survives (older space). R-A has the analysis (purpose); R-C failed analysis with a purpose; the user's
    // tags and summary live on rows that are not the base.
    given([](IdentityRows &rows) {
        // Together with R-C this makes a group of three rows, which still counts as one merge.
        twoSpacesOneFile(rows);
        rows.ref({.id = QStringLiteral("R-C"), .sessionId = QStringLiteral("S2")});
        // The length is given because the bytes contain a zero; without it the array would end
        // after the first byte.
        rows.understanding({.fileRefId = QStringLiteral("R-A"),
                            .extractedText = QStringLiteral("text of A"),
                            .renameAccepted = true,
                            .embedding = QByteArray("\x01\x00\x02", 3),
                            .purpose = QStringLiteral("invoice"),
                            .topic = QStringLiteral("tax"),
                            .summarySource = QStringLiteral("ai")});
        // A purpose of spaces does not count as an analysis, so R-B is not the base although it
        // survives. Its tags and its own summary must still reach the merged row.
        rows.understanding({.fileRefId = QStringLiteral("R-B"),
                            .aiSummary = QStringLiteral(" my words "),
                            .purpose = QStringLiteral("   "),
                            .tags = QStringLiteral("[\"x\"]"),
                            .summarySource = QStringLiteral("user")});
        // R-C has a real purpose, but its error ranks it behind R-A.
        rows.understanding({.fileRefId = QStringLiteral("R-C"),
                            .error = QStringLiteral("timeout"),
                            .purpose = QStringLiteral("other")});
    });
    EXPECT_EQ(parseLine(runMerge())["merged_count"], 1);

    const auto row = queue->read([](Database &db) {
        return db.fetchAll(QStringLiteral("SELECT * FROM understanding"));
    });
    // Stops the test here if the row count is wrong, since front() must not be called on an empty
    // vector.
    ASSERT_EQ(row.size(), 1u);
    const Row &u = row.front();
    EXPECT_EQ(u.text(u"file_ref_id"), QStringLiteral("R-B"));
    EXPECT_EQ(u.text(u"extracted_text"), QStringLiteral("text of A"));
    EXPECT_EQ(u.text(u"purpose"), QStringLiteral("invoice"));
    EXPECT_EQ(u.text(u"topic"), QStringLiteral("tax"));
    // The "timeout" of R-C must not leak into a row whose base was analysed without error.
    EXPECT_EQ(u.optionalText(u"error"), std::nullopt);
    EXPECT_TRUE(u.boolean(u"rename_accepted"));
    EXPECT_EQ(u.blob(u"embedding"), QByteArray("\x01\x00\x02", 3));
    EXPECT_EQ(u.text(u"tags"), QStringLiteral("[\"x\"]"));
    // The user's summary is taken over as it was written, outer spaces included.
    EXPECT_EQ(u.text(u"ai_summary"), QStringLiteral(" my words "));
    EXPECT_EQ(u.text(u"summary_source"), QStringLiteral("user"));
    EXPECT_EQ(u.optionalText(u"note"), std::nullopt);
}

// Both rows carry just a topic, so neither is the better base and the survivor wins. R-A is
// inserted first and has the lower id; picking by either would give "from A".
TEST_F(FileRefIdentityMerge, BaseRowPrefersSurvivorAmongEquals)
{
    given([](IdentityRows &rows) {
        twoSpacesOneFile(rows);
        rows.understanding({.fileRefId = QStringLiteral("R-A"), .topic = QStringLiteral("from A")});
        rows.understanding({.fileRefId = QStringLiteral("R-B"), .topic = QStringLiteral("from B")});
    });
    runMerge();
    EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id || ':' || topic FROM understanding")),
              QStringList({QStringLiteral("R-B:from B")}));
}

// R-B has no understanding to merge into, so the content of R-A must end up under the survivor's
// id and not vanish with R-A.
TEST_F(FileRefIdentityMerge, OnlyRedundantRowHadUnderstanding)
{
    given([](IdentityRows &rows) {
        twoSpacesOneFile(rows);
        rows.understanding({.fileRefId = QStringLiteral("R-A"), .topic = QStringLiteral("t")});
    });
    runMerge();
    EXPECT_EQ(texts(QStringLiteral("SELECT file_ref_id || ':' || topic FROM understanding")),
              QStringList({QStringLiteral("R-B:t")}));
}

// Groups are what the counts refer to, not rows: five rows in two mergeable groups give
// merged_count 2, although three rows disappear.
TEST_F(FileRefIdentityMerge, LogListsEverySkippedGroupAndCountsMergedGroups)
{
    given([](IdentityRows &rows) {
        // Two mergeable groups of three and two rows.
        for (const char *id : {"M1", "M2", "M3"})
            rows.ref({.id = QString::fromUtf8(id), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/m")});
        for (const char *id : {"N1", "N2"})
            rows.ref({.id = QString::fromUtf8(id), .sessionId = QStringLiteral("S2"), .path = QStringLiteral("/n")});
        // Two groups skipped for incomplete identity.
        rows.ref({.id = QStringLiteral("X2"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/x")});
        // X1 is inserted after X2 but expected before it below, so the ids within a group must
        // come out sorted.
        rows.ref({.id = QStringLiteral("X1"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/x"),
                  .inode = std::nullopt});
        rows.ref({.id = QStringLiteral("Y1"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/y")});
        rows.ref({.id = QStringLiteral("Y2"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/y"),
                  .status = QStringLiteral("trashed")});
    });
    const nlohmann::json line = parseLine(runMerge(QStringLiteral("qxt142_v16_file_ref_identity_merge")));
    EXPECT_EQ(line["event"], "qxt142_v16_file_ref_identity_merge");
    EXPECT_EQ(line["merged_count"], 2);
    // Both skipped groups share one reason, so there is a single key. The assertion guards the
    // lookups that follow.
    ASSERT_EQ(line["skipped"].size(), 1u);
    EXPECT_EQ(line["skipped"]["incomplete_identity"]["count"], 2);
    auto groups = line["skipped"]["incomplete_identity"]["ref_ids"].get<std::vector<std::vector<std::string>>>();
    // Only the order of the groups is evened out here; the order of the ids inside each group is
    // left as printed and is checked.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"X1", "X2"}, {"Y1", "Y2"}}));
    // The rows of each group share a space, so its age cannot choose between them; M1 and N1, the
    // lowest ids, remain.
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM file_refs WHERE current_path IN ('/m', '/n') ORDER BY id")),
              QStringList({QStringLiteral("M1"), QStringLiteral("N1")}));
}

TEST_F(FileRefIdentityMerge, SecondRunChangesNothing)
{
    given([](IdentityRows &rows) {
        twoSpacesOneFile(rows);
        rows.understanding({.fileRefId = QStringLiteral("R-A"), .note = QStringLiteral("n")});
        rows.ref({.id = QStringLiteral("R-Q"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/q")});
        // The differing mtime keeps this pair from ever merging, so the second run still finds a
        // group to report.
        rows.ref({.id = QStringLiteral("R-R"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/q"),
                  .mtime = 5});
    });
    runMerge();
    const QString afterFirst = snapshot();
    // A line is printed even though nothing changes: the first pair is gone as a group, while the
    // /q pair is skipped again.
    const nlohmann::json second = parseLine(runMerge());
    EXPECT_EQ(snapshot(), afterFirst);
    EXPECT_EQ(second["merged_count"], 0);
    EXPECT_EQ(second["skipped"]["incomplete_identity"]["count"], 1);
}

// Each case leaves the R-A and R-B pair mergeable but plants something that a check after the
// merge must catch. The exception has to undo the rows already merged.
TEST_F(FileRefIdentityMerge, FailedCheckRollsBackTheWholeMerge)
{
    struct Case
    {
        const char *name;
        bool uniqueCards;
        // Runs after the normal rows are in and before the snapshot is taken, so the damage itself
        // is part of the state to be restored.
        std::function<void(Database &)> damage;
        const char *check;
    };
    const std::vector<Case> cases = {
        {"orphan card elsewhere", true,
         [](Database &db) {
             db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
             IdentityRows{db}.card(QStringLiteral("C-ORPHAN"), QStringLiteral("S1"), QStringLiteral("R-GONE"));
             db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
         },
         "foreign_key_check"},
        {"two cards of one file in one space elsewhere", false,
         [](Database &db) {
             // R-D is alone on its path and takes no part in a merge, so the check has to look
             // beyond the merged groups.
             IdentityRows rows{db};
             rows.ref({.id = QStringLiteral("R-D"), .sessionId = QStringLiteral("S1"), .path = QStringLiteral("/d")});
             rows.card(QStringLiteral("C-D1"), QStringLiteral("S1"), QStringLiteral("R-D"));
             rows.card(QStringLiteral("C-D2"), QStringLiteral("S1"), QStringLiteral("R-D"));
         },
         "duplicate_cards"},
        {"merged understanding altered behind the merge's back", true,
         [](Database &db) {
             // The note goes in before the trigger exists, so it stays "n". A row the merge
             // inserts afterwards becomes "changed" and no longer matches what was to be written.
             IdentityRows{db}.understanding({.fileRefId = QStringLiteral("R-A"), .note = QStringLiteral("n")});
             db.execute(QStringLiteral("CREATE TRIGGER tamper AFTER INSERT ON understanding BEGIN "
                                       "UPDATE understanding SET note = 'changed' WHERE file_ref_id = NEW.file_ref_id; "
                                       "END"));
         },
         "understanding_merge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeDatabase(c.uniqueCards);
        given(twoSpacesOneFile);
        queue->inDatabase(c.damage);
        const QString before = snapshot();
        try {
            runMerge();
            // Reached only when no exception came. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "the merge did not fail";
        } catch (const FileRefIdentityMigration::MigrationError &error) {
            EXPECT_EQ(error.checkName(), QString::fromUtf8(c.check));
            EXPECT_EQ(error.localizedDescription(),
                      QStringLiteral("QXT-135 历史身份合并后校验失败：") + QString::fromUtf8(c.check));
        }
        // R-A must be back and C-A must point to it again, so no part of the merge outlives the
        // failed check.
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// The merge against the schema the real migrations build: duplicates of a file on disk, written before the device
// column existed, are merged when "v15" fills that column.
TEST(FileRefIdentityMergeInMigrations, DeviceMigrationMergesRowsOfOneFileOnDisk)
{
    test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("report.pdf"), "pdf");
    // Inode, size and mtime come from the real file, so the stored rows agree with what is on disk
    // when the migration looks for the device.
    const FileStat stat = FileStat::at(path);

    auto queue = DatabaseQueue::openInMemory();
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    // Stops one step early, so that the rows can be inserted while the table still has its older
    // form.
    migrator.migrate(*queue, QStringLiteral("v14"));
    queue->write([&](Database &db) {
        IdentityRows rows{db};
        rows.session(QStringLiteral("S1"), QDateTime(QDate(2023, 5, 1), QTime(8, 0), QTimeZone::utc()));
        rows.session(QStringLiteral("S2"), QDateTime(QDate(2024, 2, 1), QTime(8, 0), QTimeZone::utc()));
        for (const auto &[id, space] : {std::pair{"R-A", "S2"}, std::pair{"R-B", "S1"}}) {
            // Written as plain SQL that names the columns, because device_id cannot be filled yet
            // at this version.
            db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path, "
                                      "current_path, file_type, status, size_bytes, mtime) "
                                      "VALUES (?, ?, x'00', ?, ?, ?, 'doc', 'ok', ?, ?)"),
                       {id, space, stat.inode, path, path, stat.sizeBytes, stat.mtimeNanos});
        }
        rows.card(QStringLiteral("C-A"), QStringLiteral("S2"), QStringLiteral("R-A"));
        rows.card(QStringLiteral("C-B"), QStringLiteral("S1"), QStringLiteral("R-B"));
    });

    ::testing::internal::CaptureStdout();
    // The capture starts only after the step to v14, so the output holds nothing but what v15
    // prints.
    migrator.migrate(*queue, QStringLiteral("v15"));
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, R"({"event":"qxt135_v15_file_ref_identity_merge","merged_count":1,"skipped":{}})"
                      "\n");
    queue->read([&](Database &db) {
        // One row is left, and its device id is that of the file on disk: the column was filled
        // and the duplicates merged in the same step.
        EXPECT_EQ(db.fetchTexts(QStringLiteral("SELECT id || ':' || device_id FROM file_refs")),
                  QStringList({QStringLiteral("R-B:") + QString::number(stat.deviceID)}));
        // Both cards are kept and point to R-B, the row of the older space.
        EXPECT_EQ(db.fetchTexts(QStringLiteral("SELECT file_ref_id FROM cards ORDER BY id")),
                  QStringList({QStringLiteral("R-B"), QStringLiteral("R-B")}));
    });
}

} // namespace
} // namespace zelvo
