/*
 * Checks how the store carries a language change from preview to finished queue. A caller reads
 * the status and the affected file count, then passes both to a change, which refuses them if the
 * database has moved on; otherwise it clears the AI fields, queues the eligible files and starts a
 * new generation. Queue rows without a reason are waiting and rows with one have failed, and
 * pruning drops the rows of files that are gone. The last tests cover the claims that let one
 * holder at a time work on a file of a database.
 */
#include "tests/kit/understanding/ai_language_fixture.h"

#include "kit/store/store_error.h"
#include "kit/understanding/language_update_claims.h"
#include "tests/support/expect_error.h"

#include <QRegularExpression>

#include <functional>
#include <thread>

namespace zelvo::test {
namespace {

using Status = AIContentLanguageStore::Status;

class AIContentLanguageStoreTest : public AILanguageFixture
{
};

TEST_F(AIContentLanguageStoreTest, FreshDatabaseHasNoLanguageAndTheInitialGeneration)
{
    const Status status = store.status();
    // In order: no language, the generation, total and remaining. With no generation stored the
    // store answers "initial", so work begun before the first change has a generation to compare
    // with.
    EXPECT_EQ(status, (Status{std::nullopt, QStringLiteral("initial"), 0, 0}));
    EXPECT_TRUE(store.isCurrent(QStringLiteral("initial")));
    // Generations are compared exactly, letter case included.
    EXPECT_FALSE(store.isCurrent(QStringLiteral("INITIAL")));
    EXPECT_EQ(store.affectedFileCount(), 0);
}

TEST_F(AIContentLanguageStoreTest, StatusReadsTheStoredValuesAndRefusesAnUnknownAnchor)
{
    setMeta("language_anchor", "en");
    setMeta("ai_language_generation", "G1");
    setMeta("ai_language_total", "4");
    // The total is the stored number, while the remaining count comes from the queue rows: 4
    // stored and 1 queued leave 3 completed.
    queueRow(addAnalysed("/a"));
    EXPECT_EQ(store.status(), (Status{CanonicalLanguage::English, "G1", 4, 1}));
    EXPECT_EQ(store.status().completed(), 3);

    // An anchor outside the known languages is an error that names the value. It is not read as
    // "no language", which would look like a fresh database.
    setMeta("language_anchor", "fr");
    expectThrowsExactly<SessionStore::StoreError>([&] { store.status(); },
                                                  SessionStore::StoreError::unknownLanguageAnchor("fr"));
}

TEST_F(AIContentLanguageStoreTest, CompletedIsNeverNegative)
{
    // Remaining can exceed the total: 5 - 7 would be -2 and is held at 0, while 7 - 5 gives the
    // plain 2.
    EXPECT_EQ((Status{std::nullopt, "g", 5, 7}.completed()), 0);
    EXPECT_EQ((Status{std::nullopt, "g", 7, 5}.completed()), 2);
}

// Which files a change resets and queues.
TEST_F(AIContentLanguageStoreTest, EligibleCandidates)
{
    struct Case
    {
        const char *name;
        AILanguageRow row;
        bool queuedBefore;
        bool eligible;
    };
    // A file is eligible when its kind is unset or "file", its status is "ok", it has an
    // understanding row, and it either holds AI content or is queued already. A summary counts as
    // AI content unless its source is "user", so one without a source counts too. Half of the
    // fourteen cases qualify.
    const Case cases[] = {
        {"purpose", {.path = "/1", .purpose = "P"}, false, true},
        {"topic", {.path = "/2", .topic = "T"}, false, true},
        {"extracted text", {.path = "/3", .extractedText = "X"}, false, true},
        {"AI summary", {.path = "/4", .summary = "S", .summarySource = "ai"}, false, true},
        {"summary without source", {.path = "/5", .summary = "S"}, false, true},
        {"user summary only", {.path = "/6", .summary = "S", .summarySource = "user"}, false, false},
        {"note only", {.path = "/7", .note = "N"}, false, false},
        {"queued without content", {.path = "/8"}, true, true},
        {"explicit file kind", {.path = "/9", .itemKind = "file", .purpose = "P"}, false, true},
        {"folder", {.path = "/10", .itemKind = "folder", .purpose = "P"}, false, false},
        {"trashed", {.path = "/11", .status = "trashed", .purpose = "P"}, false, false},
        {"excluded", {.path = "/12", .status = "excluded", .purpose = "P"}, false, false},
        {"missing", {.path = "/13", .status = "missing", .purpose = "P"}, false, false},
        {"no understanding row", {.path = "/14", .understood = false}, false, false},
    };
    QStringList expected;
    for (const Case &c : cases) {
        // Identifiers are generated, so their order has nothing to do with the table's. The
        // expected list is sorted further down to match queued(), which orders by id.
        const QString id = addFile(c.row);
        if (c.queuedBefore)
            queueRow(id, "analysis");
        if (c.eligible)
            expected.append(id);
    }
    std::sort(expected.begin(), expected.end());
    // The count shown beforehand and the rows queued by the change have to follow the same rule,
    // as the change compares the count it is given with its own.
    EXPECT_EQ(store.affectedFileCount(), expected.size());
    const Status before = store.status();
    store.change(CanonicalLanguage::ZhHans, before, expected.size());
    // The file queued beforehand appears once: the change does not add a second row for it.
    EXPECT_EQ(queued(), expected);
}

TEST_F(AIContentLanguageStoreTest, ChangeOnADatabaseWithoutAnchorResetsAndQueues)
{
    const QString analysed = addFile({.path = "/a",
                                      .purpose = "P",
                                      .topic = "T",
                                      .extractedText = "X",
                                      .summary = "AI",
                                      .summarySource = "ai",
                                      .note = "mine"});
    // This file is affected because of its purpose; the summary typed by the user would not make
    // it so.
    const QString userSummary =
        addFile({.path = "/b", .purpose = "P", .summary = "typed", .summarySource = "user"});
    const QString trashed = addFile({.path = "/c", .status = "trashed", .purpose = "P", .summary = "AI"});

    const Status before = store.status();
    // The files at /a and /b count, the trashed one does not. The same 2 is then handed to the
    // change as the confirmed count.
    ASSERT_EQ(store.affectedFileCount(), 2);
    const Status after = store.change(CanonicalLanguage::ZhHans, before, 2);

    EXPECT_EQ(after.language, CanonicalLanguage::ZhHans);
    // A new generation is a UUID in upper case without braces. The form matters because
    // generations are compared as exact text.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(after.generation)
                    .hasMatch())
        << after.generation.toStdString();
    EXPECT_EQ(after.total, 2);
    EXPECT_EQ(after.remaining, 2);
    EXPECT_EQ(after.completed(), 0);
    EXPECT_EQ(meta("language_anchor"), "zh-Hans");
    EXPECT_EQ(meta("ai_language_total"), "2");

    const UnderstandingRecord a = understanding(analysed);
    EXPECT_EQ(a.purpose, std::nullopt);
    EXPECT_EQ(a.topic, std::nullopt);
    // addFile writes entities whenever a purpose is given, so there was a value here to clear.
    EXPECT_EQ(a.entities, std::nullopt);
    EXPECT_EQ(a.extractedText, std::nullopt);
    EXPECT_EQ(a.aiSummary, std::nullopt);
    // The fixture writes each understanding row at stage "done"; the reset takes it back to "note"
    // and leaves the user's note alone.
    EXPECT_EQ(a.pipelineStage, "note");
    EXPECT_EQ(a.note, "mine");
    // The user's own summary outlives the reset of the row around it.
    EXPECT_EQ(understanding(userSummary).aiSummary, "typed");
    // Not queued, but its AI fields are cleared all the same.
    EXPECT_EQ(understanding(trashed).purpose, std::nullopt);
    EXPECT_EQ(understanding(trashed).aiSummary, std::nullopt);
    EXPECT_FALSE(store.isPending(trashed));
    EXPECT_TRUE(store.isPending(analysed));
    EXPECT_TRUE(store.isCurrent(after.generation));
    EXPECT_FALSE(store.isCurrent("initial"));
}

TEST_F(AIContentLanguageStoreTest, ChangeToTheStoredLanguageWritesNothing)
{
    setMeta("language_anchor", "en");
    setMeta("ai_language_generation", "G1");
    setMeta("ai_language_total", "3");
    const QString file = addAnalysed("/a");
    const Status before = store.status();
    // One file would be eligible and the count given is right, yet choosing the stored language
    // again returns the old status: same generation, same total of 3, nothing queued or cleared.
    EXPECT_EQ(store.change(CanonicalLanguage::English, before, 1), before);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(understanding(file).purpose, "P");
}

// A change against a preview the database no longer matches writes nothing.
TEST_F(AIContentLanguageStoreTest, StalePreviewChangesNothing)
{
    struct Case
    {
        const char *name;
        // Runs between reading the preview and using it. Everything comes by reference, so a case
        // can alter the database through the fixture or falsify the preview or the count.
        std::function<void(AILanguageFixture &, Status &, qint64 &)> between;
    };
    const Case cases[] = {
        {"a file understood meanwhile", [](AILanguageFixture &f, Status &, qint64 &) { f.addAnalysed("/new"); }},
        {"another generation",
         [](AILanguageFixture &f, Status &, qint64 &) { f.setMeta("ai_language_generation", "OTHER"); }},
        {"a language stored meanwhile",
         [](AILanguageFixture &f, Status &, qint64 &) { f.setMeta("language_anchor", "zh-Hans"); }},
        {"preview expects a language", [](AILanguageFixture &, Status &s, qint64 &) { s.language = CanonicalLanguage::ZhHans; }},
        {"preview count off", [](AILanguageFixture &, Status &, qint64 &count) { ++count; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a database of its own, or files and meta values of the previous one
        // would spoil the count. The order matters: the new queue first, then a store over it,
        // then SetUp to create the tables in it.
        TearDown();
        queue = DatabaseQueue::openInMemory();
        store = AIContentLanguageStore(queue);
        SetUp();
        const QString file = addAnalysed("/a");
        Status preview = store.status();
        qint64 count = store.affectedFileCount();
        c.between(*this, preview, count);
        // Read after the interfering step, because two of the cases write these values themselves.
        // What has to survive is the state the refused change found.
        const auto metaBefore = std::tuple(meta("language_anchor"), meta("ai_language_generation"));
        expectThrowsExactly<AIContentLanguageStore::ChangeError>(
            [&] { store.change(CanonicalLanguage::English, preview, count); },
            AIContentLanguageStore::ChangeError::stalePreview());
        EXPECT_EQ(std::tuple(meta("language_anchor"), meta("ai_language_generation")), metaBefore);
        // The queue and the purpose show that a refused change leaves no partial reset behind.
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(understanding(file).purpose, "P");
    }
}

TEST_F(AIContentLanguageStoreTest, TotalAndRemainingAreNotComparedByAChange)
{
    addAnalysed("/a");
    Status preview = store.status();
    // Both numbers are really 0 here, yet the change goes through and counts its total afresh as
    // 1. Only the language, the generation and the affected count have to match the database.
    preview.total = 99;
    preview.remaining = 42;
    EXPECT_EQ(store.change(CanonicalLanguage::English, preview, 1).total, 1);
}

TEST_F(AIContentLanguageStoreTest, ALaterChangeRequeuesFailedFilesOfTheOldGeneration)
{
    const QString a = addAnalysed("/a");
    const Status first = store.change(CanonicalLanguage::English, store.status(), 1);
    store.recordUnavailable(a);
    // The first change already cleared the purpose, so the file counts as affected only through
    // its queue row. The second change also removes the recorded failure, and the file waits
    // again.
    const Status second = store.change(CanonicalLanguage::ZhHans, first, 1);
    EXPECT_NE(second.generation, first.generation);
    EXPECT_EQ(queued(), QStringList{a});
    EXPECT_TRUE(store.failures().empty());
}

TEST_F(AIContentLanguageStoreTest, PruneDropsGoneFilesAndLowersTheTotalNeverBelowZero)
{
    const QString a = addAnalysed("/a");
    const QString b = addAnalysed("/b");
    const QString c = addAnalysed("/c");
    store.change(CanonicalLanguage::English, store.status(), 3);
    setStatus(a, "trashed");
    setStatus(b, "missing");
    store.pruneExcludedFiles();
    EXPECT_EQ(queued(), QStringList{c});
    // Two of three rows are dropped and the total falls with them, 3 - 2 = 1. The one file left is
    // still waiting, so dropped files do not show up as completed ones.
    EXPECT_EQ(store.status().total, 1);
    EXPECT_EQ(store.status().completed(), 0);

    // Two more rows go while the total is only 1: 1 - 2 would be -1, and 0 is stored.
    setMeta("ai_language_total", "1");
    queueRow(a);
    queueRow(b);
    store.pruneExcludedFiles();
    EXPECT_EQ(store.status().total, 0);
}

TEST_F(AIContentLanguageStoreTest, PruneWithNothingGoneWritesNothing)
{
    queueRow(addAnalysed("/a"));
    // Any rewriting of the total would replace this text with a number, so finding it intact
    // proves that nothing was written.
    setMeta("ai_language_total", "not a number");
    store.pruneExcludedFiles();
    EXPECT_EQ(meta("ai_language_total"), "not a number");
}

TEST_F(AIContentLanguageStoreTest, FailuresListFailedRowsByPathAndLeaveWaitingOnesOut)
{
    const QString z = addAnalysed("/dir/z.txt");
    const QString a = addAnalysed("/dir/a.pdf");
    const QString waiting = addAnalysed("/dir/m.txt");
    // One row failed from the start, one waiting and about to be marked unavailable, and one left
    // waiting.
    queueRow(z, "analysis");
    queueRow(a);
    queueRow(waiting);
    store.recordUnavailable(a);
    const QString notQueued = addAnalysed("/dir/b.txt");
    // Recording a failure for a file that is not queued creates no row, as the last expectation
    // confirms.
    store.recordUnavailable(notQueued);

    const auto failures = store.failures();
    ASSERT_EQ(failures.size(), 2u);
    // Ordered by path: a.pdf comes first although z.txt was queued before it.
    EXPECT_EQ(failures[0], (AIContentLanguageStore::PendingFailure{a, "/dir/a.pdf", "unavailable"}));
    EXPECT_EQ(failures[0].name(), "a.pdf");
    EXPECT_EQ(failures[1], (AIContentLanguageStore::PendingFailure{z, "/dir/z.txt", "analysis"}));
    EXPECT_FALSE(store.isPending(notQueued));
}

TEST_F(AIContentLanguageStoreTest, PendingFilesAreEveryQueuedFileById)
{
    const QString a = addAnalysed("/a");
    const QString b = addAnalysed("/b", "trashed");
    addAnalysed("/c");
    queueRow(a, "analysis");
    queueRow(b);
    QStringList ids;
    // Neither a failure reason nor the trashed status keeps a queued file out of this list;
    // eligibility is a separate question, asked by isEligiblePending.
    for (const FileRefRecord &record : store.pendingFiles())
        ids.append(record.id);
    QStringList expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(AIContentLanguageStoreTest, EligiblePendingNeedsAQueueRowAndAPresentFile)
{
    const QString present = addAnalysed("/a");
    const QString trashed = addAnalysed("/b");
    const QString notQueued = addAnalysed("/c");
    queueRow(present, "analysis");
    queueRow(trashed);
    setStatus(trashed, "trashed");
    // These functions are static and take the open database, so a caller can ask them inside its
    // own read. A failed row still counts as pending, but a queued file that is no longer present
    // does not.
    queue->read([&](Database &db) {
        EXPECT_TRUE(AIContentLanguageStore::isEligiblePending(present, db));
        EXPECT_FALSE(AIContentLanguageStore::isEligiblePending(trashed, db));
        EXPECT_FALSE(AIContentLanguageStore::isEligiblePending(notQueued, db));
        EXPECT_EQ(AIContentLanguageStore::generation(db), "initial");
    });
}

// Claims ------------------------------------------------------------------------------------------------------------

TEST(LanguageUpdateClaimsTest, OneClaimPerFileAndDatabaseUntilReleased)
{
    LanguageUpdateClaims claims;
    const auto first = DatabaseQueue::openInMemory();
    const auto second = DatabaseQueue::openInMemory();
    // A claim is keyed by database and file id together and lasts as long as somebody holds the
    // returned object. An empty result means the file is taken.
    auto held = claims.claim(first.get(), "A");
    ASSERT_TRUE(held);
    EXPECT_FALSE(claims.claim(first.get(), "A"));
    auto other = claims.claim(second.get(), "A");
    EXPECT_TRUE(other);
    // This claim is a temporary and is released again at the end of the statement.
    EXPECT_TRUE(claims.claim(first.get(), "B"));
    // A second holder keeps the claim.
    auto copy = held;
    held.reset();
    EXPECT_FALSE(claims.claim(first.get(), "A"));
    copy.reset();
    EXPECT_FALSE(claims.isClaimed(first.get(), "A"));
    EXPECT_TRUE(claims.claim(first.get(), "A"));
}

TEST(LanguageUpdateClaimsTest, ReleasedOnAnyThreadAndSafeAfterTheClaimsAreGone)
{
    const auto db = DatabaseQueue::openInMemory();
    auto claims = std::make_unique<LanguageUpdateClaims>();
    auto claim = claims->claim(db.get(), "A");
    // The lambda owns the claim and has to be mutable to reset it. Joining makes sure the release
    // has happened before the file is claimed again.
    std::thread([moved = std::move(claim)]() mutable { moved.reset(); }).join();
    EXPECT_TRUE(claims->claim(db.get(), "A"));
    auto kept = claims->claim(db.get(), "B");
    // The order is the point here: the claims object goes first, and the claim still held is
    // released afterwards without reaching into it.
    claims.reset();
    kept.reset();
}

TEST(LanguageUpdateClaimsTest, SharedIsOneInstance)
{
    // One instance for all callers; with separate ones, two workers could each claim the same
    // file.
    EXPECT_EQ(&LanguageUpdateClaims::shared(), &LanguageUpdateClaims::shared());
}

} // namespace
} // namespace zelvo::test
