// The callbacks every understanding batch of a space hands to the service, the state they leave on the coordinator,
// and the understanding reads and user-field writes of the space.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/coordinator/core/command_gate_error.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/database/understanding_record.h"
#include "tests/support/expect_error.h"
#include "tests/support/task_wait.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace zelvo::test {
namespace {

/// A text model that answers every analysis with a purpose and counts the files it was asked about.
class CountingModel final : public ModelProvider
{
public:
    bool isAvailable() const override { return true; }
    // Ignores the request and gives a fixed answer, so the tests can tell an analysed file by the
    // purpose "notes" in its row. It never suspends: the task is finished when the call returns.
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override
    {
        Q_UNUSED(request);
        Q_UNUSED(stop);
        ++calls;
        // The callback is optional and empty by default, and calling an empty `std::function`
        // throws.
        if (onRequestCommitted)
            onRequestCommitted();
        co_return QStringLiteral(R"({"summary":"A note","purpose":"notes","topic":"work","entities":["Ann"]})");
    }
    // Atomic, so that a count made on another thread can be read from the test's thread.
    std::atomic<int> calls = 0;
};

// Gives a task without a result a value to wait for. An exception of the task comes out of the
// `co_await` and reaches the caller, which the tests of refused requests rely on. The task is
// taken by value, so it lives as long as this coroutine does.
QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// One open space with one file on the canvas. A test that needs the space archived changes the
// database and opens a second coordinator.
class UnderstandingTasksTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        coordinator = open();
        ref = addRef("/files/a.txt");
        addCard(ref);
    }

    // The callback answers through a task, so this waits for the answer and turns it into a plain
    // value.
    bool shouldContinue(const UnderstandingBatchCallbacks &callbacks)
    {
        return waitForTask(callbacks.shouldContinue());
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    QString ref;
};

// The callbacks are taken once and asked three times: the answer has to come from the state at the
// time of asking, not from when they were handed out.
TEST_F(UnderstandingTasksTest, ContinuesOnlyWhileTheSpaceAcceptsEdits)
{
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    EXPECT_TRUE(shouldContinue(callbacks));

    // An ingest that starts placing its files while the batch runs: the next check answers no.
    coordinator->editGate().beginIngestPlacement();
    EXPECT_FALSE(shouldContinue(callbacks));
    // The refusal lasts only as long as the placement; a check after its end answers yes again.
    coordinator->editGate().endIngestPlacement();
    EXPECT_TRUE(shouldContinue(callbacks));
}

TEST_F(UnderstandingTasksTest, ContinueAnswersNoInAnArchivedSpaceAndOnceTheSpaceIsClosed)
{
    // Taken while the space is open and used after it is gone, as a batch that outlives its space
    // would do. The callbacks must neither keep the coordinator alive nor touch it once it is
    // destroyed.
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    coordinator.reset();
    processEvents();
    EXPECT_FALSE(shouldContinue(callbacks));
    // The other two do nothing and do not crash.
    QCoro::waitFor(callbacks.onBatchLevelStop(ModelProviderError::of(ModelProviderError::Case::RateLimited)));
    QCoro::waitFor(callbacks.onUnderstood());

    // Archived in the database before the space is opened again, so the new coordinator starts out
    // read-only.
    SessionStore(queue).archive(sessionId, at(1));
    coordinator = open();
    EXPECT_FALSE(shouldContinue(coordinator->understandingBatchCallbacks()));
}

TEST_F(UnderstandingTasksTest, ABatchStopIsRecordedUntilTheNextFileIsUnderstood)
{
    // Watches from before the first callback, so the counts below are totals: one signal for
    // recording the stop and a second for clearing it.
    QSignalSpy changes(&coordinator->understanding(), &UnderstandingTasks::fieldChanged);
    const ModelProviderError quota = ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted);
    const UnderstandingBatchCallbacks first = coordinator->understandingBatchCallbacks();
    QCoro::waitFor(first.onBatchLevelStop(quota));
    EXPECT_EQ(coordinator->understanding().understandingBatchStopError(), quota);
    EXPECT_EQ(changes.count(), 1);

    // A later batch clears it with its first understood file.
    const UnderstandingBatchCallbacks later = coordinator->understandingBatchCallbacks();
    QCoro::waitFor(later.onUnderstood());
    EXPECT_EQ(coordinator->understanding().understandingBatchStopError(), std::nullopt);
    EXPECT_EQ(changes.count(), 2);
}

// A batch running on a thread of its own reaches the coordinator on the GUI thread only.
TEST_F(UnderstandingTasksTest, CallbacksFromAnotherThreadHopToTheGuiThread)
{
    // Made on the GUI thread and called from the batch thread; everything they touch on the
    // coordinator has to happen on the former.
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    // Written on the batch thread and read on this one, hence atomic. Within this test the name
    // hides the helper function `finished`.
    std::atomic<bool> finished = false;
    std::atomic<bool> continued = false;
    QThread *batch = QThread::create([&] {
        // The batch thread needs a loop of its own, or a coroutine suspended there could not be
        // resumed on it.
        QEventLoop loop;
        // Kept in a variable because a coroutine made from a lambda reads its captures from the
        // lambda object, which must still exist when the coroutine resumes.
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> asking = callbacks.shouldContinue();
            continued = co_await asking;
            QCoro::Task<void> stopping =
                callbacks.onBatchLevelStop(ModelProviderError::of(ModelProviderError::Case::Unavailable));
            co_await stopping;
            finished = true;
            loop.quit();
        };
        // The task starts running at once and may be done before the next line. Its `quit()` would
        // then have come before `exec()` and have no effect, so the loop is entered only while
        // there is still something to wait for.
        QCoro::Task<void> task = run();
        if (!finished)
            loop.exec();
    });
    batch->start();
    // This thread has to keep handling events, since the callbacks hop to it; waiting for the
    // thread straight away would leave both sides waiting for each other.
    const QDeadlineTimer deadline(30000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // `finished` is set before the batch thread has left its loop, so the thread object can be
    // deleted only after this wait.
    batch->wait();
    delete batch;
    EXPECT_TRUE(continued);
    EXPECT_EQ(coordinator->understanding().understandingBatchStopError(),
              ModelProviderError::of(ModelProviderError::Case::Unavailable));
}

TEST_F(UnderstandingTasksTest, RetryingFilesAreObserved)
{
    // The set can be changed directly, without a real retry; a later test uses this to stand for a
    // retry that is still running.
    coordinator->understanding().setRetrying(ref, true);
    EXPECT_EQ(coordinator->understanding().retryingUnderstandingRefIds(), QSet<QString>{ref});
    coordinator->understanding().setRetrying(ref, false);
    EXPECT_TRUE(coordinator->understanding().retryingUnderstandingRefIds().isEmpty());
}

TEST_F(UnderstandingTasksTest, MetadataOfAFileNeverUnderstoodIsNone)
{
    // No row at all gives no value, in both reads, rather than an empty record or an error.
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
    EXPECT_EQ(waitForTask(coordinator->understandingError(ref)), std::nullopt);
}

TEST_F(UnderstandingTasksTest, MetadataDecodesTheStoredRow)
{
    // Entities and tags are stored as JSON text and must come back as lists, and the source 'ai'
    // as `Source::Ai`. Every column has a value of its own, so two swapped columns would show.
    execute("INSERT INTO understanding (file_ref_id, ai_summary, summary_source, purpose, topic, entities, note, "
            "tags, pipeline_stage, error) VALUES (?, 'S', 'ai', 'P', 'T', '[\"Ann\",\"Bob\"]', 'N', '[\"x\"]', "
            "'done', '理解失败：x')",
            {ref});
    const std::optional<SessionCoordinator::UnderstandingMetadata> metadata =
        waitForTask(coordinator->understandingMetadata(ref));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(*metadata, (SessionCoordinator::UnderstandingMetadata{"S", Source::Ai, "P", "T", {"Ann", "Bob"}, "N",
                                                                    {"x"}}));
    // The error is not part of the metadata; it has its own read, which returns the stored text
    // unchanged.
    EXPECT_EQ(waitForTask(coordinator->understandingError(ref)), "理解失败：x");
}

TEST_F(UnderstandingTasksTest, NoteTagsAndSummaryAreStoredAndATypedSummaryIsTheUsers)
{
    // Three writes in a row to the same file's row: the reads below also prove that no write wipes
    // what an earlier one stored.
    EXPECT_TRUE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_TRUE(waitForTask(coordinator->setTags(ref, {"a", "b"})));
    EXPECT_TRUE(waitForTask(coordinator->setFileSummary(ref, QString("mine"))));
    const auto metadata = waitForTask(coordinator->understandingMetadata(ref));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->note, "note");
    EXPECT_EQ(metadata->tags, QStringList({"a", "b"}));
    EXPECT_EQ(metadata->summary, "mine");
    // Nobody passes the source: storing a summary through this call marks it as the user's.
    EXPECT_EQ(metadata->summarySource, Source::User);
}

// A write that fails is reported to the caller, who keeps the user's text: never shown as saved.
TEST_F(UnderstandingTasksTest, AFailedWriteIsReported)
{
    // Makes every insert into the table fail. The file has no row yet, so each of the three writes
    // needs an insert and runs into it.
    execute("CREATE TRIGGER refuse_understanding_insert BEFORE INSERT ON understanding "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_FALSE(waitForTask(coordinator->setTags(ref, {"a"})));
    EXPECT_FALSE(waitForTask(coordinator->setFileSummary(ref, QString("mine"))));
    // After the failures there is still no row, so nothing was stored halfway.
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
}

TEST_F(UnderstandingTasksTest, AnEmptyTagListStoresNoTags)
{
    EXPECT_TRUE(waitForTask(coordinator->setTags(ref, {"a"})));
    // Takes the tags away but keeps the row, which the ASSERT below depends on.
    EXPECT_TRUE(waitForTask(coordinator->setTags(ref, {})));
    // Reads the record itself, because the point is how the column is stored: an empty list
    // becomes no value, not a list of length zero.
    const std::optional<UnderstandingRecord> stored =
        queue->read([&](Database &db) { return UnderstandingRecord::fetchOne(db, ref); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->tags, std::nullopt);
}

TEST_F(UnderstandingTasksTest, WritesAreRefusedInAnArchivedSpace)
{
    // The coordinator from the fixture opened the space while it was active; only one opened after
    // the archiving refuses.
    SessionStore(queue).archive(sessionId, at(1));
    coordinator = open();
    EXPECT_FALSE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
}

// Understanding on the user's word: the files of a request, with real files and a model of the test's own.
class UnderstandOnDemandTest : public CoordinatorFixture
{
protected:
    // Goes past the coordinator to the database, so the tests see what was stored and not what the
    // coordinator holds in memory.
    std::optional<UnderstandingRecord> row(const QString &refId)
    {
        return queue->read([&](Database &db) { return UnderstandingRecord::fetchOne(db, refId); });
    }
    // For requests that are expected to end normally; one that throws fails the test.
    void run(QCoro::Task<void> task) { EXPECT_TRUE(waitForTask(finished(std::move(task)))); }

    // Holds the files the requests read from disk. As a member it outlives the spaces, which are
    // local to the tests.
    TempDir work;
    std::shared_ptr<CountingModel> model = std::make_shared<CountingModel>();
};

TEST_F(UnderstandOnDemandTest, IsRefusedBeforeAnyWorkInAnArchivedSpaceOrWithoutAModel)
{
    QString ref;
    fileCard(work, "a.txt", std::nullopt, &ref);
    std::shared_ptr<SessionCoordinator> space = open();
    // The empty services carry no model. The space is still active here, so the missing model is
    // the only possible reason for the refusal.
    expectThrowsExactly<ModelProviderError>(
        [&] { waitForTask(finished(space->understanding().understandOnDemand({ref}, {}))); },
        ModelProviderError::of(ModelProviderError::Case::NotConfigured));

    SessionStore(queue).archive(sessionId, at(1));
    space = open();
    // Now with a model, so that the archived state alone is the reason; the two refusals differ in
    // type as well as in text.
    expectThrowsExactly<CommandGateError>(
        [&] { waitForTask(finished(space->understanding().understandOnDemand({ref}, {model, {}}))); },
        CommandGateError::rejected("已归档空间是只读的，不能补解读"));
    // Checked after both attempts: neither reached the model nor left a row behind.
    EXPECT_EQ(model->calls, 0);
    EXPECT_EQ(row(ref), std::nullopt);
}

// New files go in one batch; a file that failed before is understood again, forced, after them; a missing file is
// left out of the count.
TEST_F(UnderstandOnDemandTest, NewFilesFirstThenFailedOnesAgain)
{
    QString fresh;
    QString failed;
    fileCard(work, "fresh.txt", std::nullopt, &fresh);
    fileCard(work, "failed.txt", std::nullopt, &failed);
    const QString gone = addRef("/nowhere/gone.txt", "missing");
    addCard(gone);
    // An error without a purpose is what marks this file as failed before and sends it down the
    // retry path.
    execute("INSERT INTO understanding (file_ref_id, pipeline_stage, error) VALUES (?, 'done', '理解失败：HTTP 500')",
            {failed});
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    EXPECT_EQ(space->understanding().understandableRefIds({fresh, failed, gone}), QStringList({fresh, failed}));

    QList<QPair<int, int>> progress;
    QSet<QString> retried;
    // Collected at each change, because a file leaves the set when its retry ends and the set is
    // empty again once the request is done.
    QObject::connect(&space->understanding(), &UnderstandingTasks::fieldChanged, [&] {
        retried += space->understanding().retryingUnderstandingRefIds();
    });
    // Asks in a different order from the expected one and includes the missing file, so neither
    // can be passed through by accident.
    run(space->understanding().understandOnDemand({gone, failed, fresh}, {model, {}},
                                                  [&progress](int done, int total) { progress.append({done, total}); }));
    EXPECT_EQ(model->calls, 2);
    for (const QString &ref : {fresh, failed}) {
        const std::optional<UnderstandingRecord> stored = row(ref);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->purpose, "notes");
        EXPECT_EQ(stored->error, std::nullopt);
    }
    // The total is 2, as the missing file doesn't count: 0 when the batch starts, 1 once the fresh
    // file is done, 2 after the retry of the failed one.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(retried, QSet<QString>{failed}) << "only the failed file is retried one by one";
    EXPECT_TRUE(space->understanding().retryingUnderstandingRefIds().isEmpty());
    EXPECT_EQ(row(gone), std::nullopt);
}

TEST_F(UnderstandOnDemandTest, ARetryForcesTheFileAgainAndEndsSilentlyWhereItCannotRun)
{
    QString ref;
    fileCard(work, "a.txt", std::nullopt, &ref);
    // The file already has a purpose and no error, so only a forced run has a reason to analyse it
    // again.
    execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose) VALUES (?, 'done', 'old')", {ref});
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();

    // Two retries that can't run, first for want of a model and then because files are being
    // placed. Unlike a request on demand, a retry doesn't throw; the model stays unused and the
    // old row stands.
    run(space->understanding().retryUnderstanding(ref, {}));
    space->editGate().beginIngestPlacement();
    run(space->understanding().retryUnderstanding(ref, {model, {}}));
    space->editGate().endIngestPlacement();
    EXPECT_EQ(model->calls, 0);
    EXPECT_EQ(row(ref)->purpose, "old");

    // With a model and an open gate the same call replaces "old" by "notes".
    run(space->understanding().retryUnderstanding(ref, {model, {}}));
    EXPECT_EQ(model->calls, 1);
    EXPECT_EQ(row(ref)->purpose, "notes");
    EXPECT_TRUE(space->understanding().retryingUnderstandingRefIds().isEmpty());
}

TEST_F(UnderstandOnDemandTest, TheStopOfTheLastBatchIsTheReasonOfFilesThatCanBeUnderstood)
{
    QString here;
    fileCard(work, "a.txt", std::nullopt, &here);
    const QString gone = addRef("/nowhere/gone.txt", "missing");
    addCard(gone);
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    const ModelProviderError quota = ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted);
    // The stop is recorded for the space as a whole. Which files it explains is decided on
    // reading: it gives no reason for a missing file, whose trouble is a different one.
    QCoro::waitFor(space->understandingBatchCallbacks().onBatchLevelStop(quota));
    EXPECT_EQ(space->understanding().understandingBatchStopReason(here), quota);
    EXPECT_EQ(space->understanding().understandingBatchStopReason(gone), std::nullopt);
}

// The files a request can understand: those with cards in the order the canvas shows them, then those without a card
// by id; a file that is gone, in the trash or unknown to the snapshot never.
TEST_F(UnderstandOnDemandTest, UnderstandableFilesComeInCanvasOrderThenByIdWithoutGoneOrTrashedOnes)
{
    // Created in another order than they lie on the canvas, so the order of the rows can't pass
    // for the right one.
    const QString second = addRef("/f/second.txt");
    const QString first = addRef("/f/first.txt");
    const QString trashed = addRef("/f/trashed.txt", "trashed");
    const QString missing = addRef("/f/missing.txt", "missing");
    const QString relocated = addRef("/f/relocated.txt", "relocated");
    const QString cardless = addRef("/f/cardless.txt");
    const QString cardlessToo = addRef("/f/cardless-too.txt");
    // The first of two cards for this file; the other lies behind `second`. The file must appear
    // once, at the place of its first card.
    addCard(first, {}, 0, 0);
    addCard(trashed, {}, 100, 0);
    addCard(second, {}, 200, 0);
    addCard(first, {}, 300, 0);
    addCard(missing, {}, 400, 0);
    addCard(relocated, {}, 500, 0);
    // Files without a card are in the snapshot as the ends of a link; one outside the snapshot is unknown.
    addAssociation(cardless, cardlessToo);
    // Has neither a card nor a link, so it is in the database but not in the snapshot.
    const QString unknown = addRef("/f/unknown.txt");
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    // The expected order is read from the snapshot instead of being worked out from positions. A
    // file keeps the index of its first card.
    QStringList cardOrder;
    for (const CardRecord &card : space->publisher().snapshot().cards) {
        if (!cardOrder.contains(card.fileRefId))
            cardOrder.append(card.fileRefId);
    }
    // For files with a card only: any other has index -1 and would be sorted to the front.
    const auto onCanvas = [&](QStringList ids) {
        std::sort(ids.begin(), ids.end(),
                  [&](const QString &a, const QString &b) { return cardOrder.indexOf(a) < cardOrder.indexOf(b); });
        return ids;
    };
    // Sorted here because the test doesn't assume which of the two ids is the smaller.
    QStringList byId{cardless, cardlessToo};
    std::sort(byId.begin(), byId.end());

    // A relocated file counts as one that can be understood; trashed, missing and unknown ones
    // drop out silently, even when nothing is left.
    const struct
    {
        const char *name;
        QSet<QString> asked;
        QStringList expected;
    } cases[] = {
        {"cards first, then card-less ones by id",
         {cardlessToo, second, trashed, unknown, cardless, first, relocated},
         onCanvas({first, second, relocated}) + byId},
        {"a file with two cards once", {first}, {first}},
        {"only files that cannot be understood", {trashed, missing, unknown, "nowhere"}, {}},
        {"nothing asked", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(space->understanding().understandableRefIds(c.asked), c.expected) << c.name;
}

// Which files of a request count as failed before, and so are understood again one by one, forced, after the rest.
TEST_F(UnderstandOnDemandTest, OnlyARowWithoutPurposeAndWithAnErrorCountsAsFailedBefore)
{
    // A file counts as failed before only if its error holds more than white space and it has no
    // purpose. One with a purpose was understood, whatever its error says.
    const struct
    {
        const char *name;
        std::optional<QString> purpose;
        std::optional<QString> error;
        bool retried;
    } cases[] = {
        {"no row", std::nullopt, std::nullopt, false},
        {"an error", std::nullopt, QString("理解失败：HTTP 500"), true},
        {"an error of white space only", std::nullopt, QString(" \n\t "), false},
        {"an error beside a purpose", QString("old"), QString("理解失败：x"), false},
        {"no error", std::nullopt, QString(), false},
    };
    // Gives each case a file of its own, since all cases share one folder and one space.
    int index = 0;
    for (const auto &c : cases) {
        QString ref;
        fileCard(work, QStringLiteral("case%1.txt").arg(index++), std::nullopt, &ref);
        // Tells a file without a row from one whose row has neither purpose nor error text; the
        // first case needs the table left untouched.
        if (c.purpose || c.error) {
            execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose, error) VALUES (?, 'done', ?, ?)",
                    {ref, c.purpose ? SqlValue(*c.purpose) : SqlValue(), c.error ? SqlValue(*c.error) : SqlValue()});
        }
        // Opened anew for each case, after its file and row are in place.
        std::shared_ptr<SessionCoordinator> space = open();
        processEvents();
        QSet<QString> retried;
        // Connected before the request, as the set of files being retried is filled and emptied
        // again while it runs.
        QObject::connect(&space->understanding(), &UnderstandingTasks::fieldChanged,
                         [&] { retried += space->understanding().retryingUnderstandingRefIds(); });
        run(space->understanding().understandOnDemand({ref}, {model, {}}));
        EXPECT_EQ(retried.contains(ref), c.retried) << c.name;
    }
}

// Every file failed before: no first batch, each file again on its own, forced, and the progress counts them.
TEST_F(UnderstandOnDemandTest, ABatchOfFilesThatAllFailedBeforeRetriesEachWithForce)
{
    QStringList refs;
    for (const char *name : {"a.txt", "b.txt"}) {
        QString ref;
        fileCard(work, name, std::nullopt, &ref);
        execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose, error) "
                "VALUES (?, 'done', NULL, '理解失败：x')",
                {ref});
        refs.append(ref);
    }
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    QList<QPair<int, int>> progress;
    run(space->understanding().understandOnDemand(refs, {model, {}},
                                                  [&progress](int done, int total) { progress.append({done, total}); }));
    // Starts at 1 and not at 0: the report of 0 comes with the first batch, and there is none
    // here. Each retry then adds one.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(model->calls, 2);
    for (const QString &ref : refs)
        EXPECT_EQ(row(ref)->purpose, "notes");
}

TEST_F(UnderstandOnDemandTest, ARetryOfAFileBeingRetriedReturnsAtOnceAndLeavesTheSetAsItWas)
{
    QString ref;
    fileCard(work, "a.txt", std::nullopt, &ref);
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    // Stands for a retry of this file that is still running.
    space->understanding().setRetrying(ref, true);
    // Set up after the mark above, so it counts only what the second retry signals, which must be
    // nothing.
    QSignalSpy changes(&space->understanding(), &UnderstandingTasks::fieldChanged);
    run(space->understanding().retryUnderstanding(ref, {model, {}}));
    // The mark belongs to the retry already running; if the second one cleared it on its way out,
    // the file would look finished too early.
    EXPECT_EQ(space->understanding().retryingUnderstandingRefIds(), QSet<QString>{ref});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model->calls, 0);
}

// The space's language cannot be read: the request is refused with the text the user sees, a retry leaves nothing
// marked as being retried.
TEST_F(UnderstandOnDemandTest, AnUnreadableLanguageRefusesTheRequestAndEndsTheRetry)
{
    QString ref;
    fileCard(work, "a.txt", std::nullopt, &ref);
    // Replaces any stored language with one that can't be read. Written before the space opens.
    execute("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('language_anchor', 'xx')");
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    // The request throws while the retry below returns normally, because a retry ends silently
    // where it can't run. In both cases the model is not asked and no row appears.
    expectThrowsExactly<CommandGateError>(
        [&] { waitForTask(finished(space->understanding().understandOnDemand({ref}, {model, {}}))); },
        CommandGateError::rejected("空间数据暂时无法写入，命令已取消，请稍后重试"));
    run(space->understanding().retryUnderstanding(ref, {model, {}}));
    EXPECT_TRUE(space->understanding().retryingUnderstandingRefIds().isEmpty());
    EXPECT_EQ(model->calls, 0);
    EXPECT_EQ(row(ref), std::nullopt);
}

// The space closes while the request reads the disk: the request ends without touching it or the model.
TEST_F(UnderstandOnDemandTest, ARequestOutlivingItsSpaceEndsQuietly)
{
    QString ref;
    fileCard(work, "a.txt", std::nullopt, &ref);
    std::shared_ptr<SessionCoordinator> space = open();
    processEvents();
    // The task starts at the call and runs until it first has to wait, so it is already under way
    // when the next line closes the space.
    QCoro::Task<void> request = space->understanding().understandOnDemand({ref}, {model, {}});
    // Gives up the test's only hold on the coordinator while the request is still pending.
    space.reset();
    processEvents();
    run(std::move(request));
    // Lets work still queued in the pools finish first, so that a late call to the model would be
    // counted.
    NamedPools::drain();
    EXPECT_EQ(model->calls, 0);
}

} // namespace
} // namespace zelvo::test
