// The callbacks every understanding batch of a space hands to the service, the state they leave on the coordinator,
// and the understanding reads and user-field writes of the space.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/understanding/understanding_tasks.h"
#include "tests/support/task_wait.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace zelvo::test {
namespace {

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

    bool shouldContinue(const UnderstandingBatchCallbacks &callbacks)
    {
        return waitForTask(callbacks.shouldContinue());
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    QString ref;
};

TEST_F(UnderstandingTasksTest, ContinuesOnlyWhileTheSpaceAcceptsEdits)
{
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    EXPECT_TRUE(shouldContinue(callbacks));

    // An ingest that starts placing its files while the batch runs: the next check answers no.
    coordinator->editGate().beginIngestPlacement();
    EXPECT_FALSE(shouldContinue(callbacks));
    coordinator->editGate().endIngestPlacement();
    EXPECT_TRUE(shouldContinue(callbacks));
}

TEST_F(UnderstandingTasksTest, ContinueAnswersNoInAnArchivedSpaceAndOnceTheSpaceIsClosed)
{
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    coordinator.reset();
    processEvents();
    EXPECT_FALSE(shouldContinue(callbacks));
    // The other two do nothing and do not crash.
    QCoro::waitFor(callbacks.onBatchLevelStop(ModelProviderError::of(ModelProviderError::Case::RateLimited)));
    QCoro::waitFor(callbacks.onUnderstood());

    SessionStore(queue).archive(sessionId, at(1));
    coordinator = open();
    EXPECT_FALSE(shouldContinue(coordinator->understandingBatchCallbacks()));
}

TEST_F(UnderstandingTasksTest, ABatchStopIsRecordedUntilTheNextFileIsUnderstood)
{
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
    const UnderstandingBatchCallbacks callbacks = coordinator->understandingBatchCallbacks();
    std::atomic<bool> finished = false;
    std::atomic<bool> continued = false;
    QThread *batch = QThread::create([&] {
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> asking = callbacks.shouldContinue();
            continued = co_await asking;
            QCoro::Task<void> stopping =
                callbacks.onBatchLevelStop(ModelProviderError::of(ModelProviderError::Case::Unavailable));
            co_await stopping;
            finished = true;
            loop.quit();
        };
        QCoro::Task<void> task = run();
        if (!finished)
            loop.exec();
    });
    batch->start();
    const QDeadlineTimer deadline(30000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    batch->wait();
    delete batch;
    EXPECT_TRUE(continued);
    EXPECT_EQ(coordinator->understanding().understandingBatchStopError(),
              ModelProviderError::of(ModelProviderError::Case::Unavailable));
}

TEST_F(UnderstandingTasksTest, RetryingFilesAreObserved)
{
    coordinator->understanding().setRetrying(ref, true);
    EXPECT_EQ(coordinator->understanding().retryingUnderstandingRefIds(), QSet<QString>{ref});
    coordinator->understanding().setRetrying(ref, false);
    EXPECT_TRUE(coordinator->understanding().retryingUnderstandingRefIds().isEmpty());
}

TEST_F(UnderstandingTasksTest, MetadataOfAFileNeverUnderstoodIsNone)
{
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
    EXPECT_EQ(waitForTask(coordinator->understandingError(ref)), std::nullopt);
}

TEST_F(UnderstandingTasksTest, MetadataDecodesTheStoredRow)
{
    execute("INSERT INTO understanding (file_ref_id, ai_summary, summary_source, purpose, topic, entities, note, "
            "tags, pipeline_stage, error) VALUES (?, 'S', 'ai', 'P', 'T', '[\"Ann\",\"Bob\"]', 'N', '[\"x\"]', "
            "'done', '理解失败：x')",
            {ref});
    const std::optional<SessionCoordinator::UnderstandingMetadata> metadata =
        waitForTask(coordinator->understandingMetadata(ref));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(*metadata, (SessionCoordinator::UnderstandingMetadata{"S", Source::Ai, "P", "T", {"Ann", "Bob"}, "N",
                                                                    {"x"}}));
    EXPECT_EQ(waitForTask(coordinator->understandingError(ref)), "理解失败：x");
}

TEST_F(UnderstandingTasksTest, NoteTagsAndSummaryAreStoredAndATypedSummaryIsTheUsers)
{
    EXPECT_TRUE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_TRUE(waitForTask(coordinator->setTags(ref, {"a", "b"})));
    EXPECT_TRUE(waitForTask(coordinator->setFileSummary(ref, QString("mine"))));
    const auto metadata = waitForTask(coordinator->understandingMetadata(ref));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->note, "note");
    EXPECT_EQ(metadata->tags, QStringList({"a", "b"}));
    EXPECT_EQ(metadata->summary, "mine");
    EXPECT_EQ(metadata->summarySource, Source::User);
}

// A write that fails is reported to the caller, who keeps the user's text: never shown as saved.
TEST_F(UnderstandingTasksTest, AFailedWriteIsReported)
{
    execute("CREATE TRIGGER refuse_understanding_insert BEFORE INSERT ON understanding "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_FALSE(waitForTask(coordinator->setTags(ref, {"a"})));
    EXPECT_FALSE(waitForTask(coordinator->setFileSummary(ref, QString("mine"))));
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
}

TEST_F(UnderstandingTasksTest, WritesAreRefusedInAnArchivedSpace)
{
    SessionStore(queue).archive(sessionId, at(1));
    coordinator = open();
    EXPECT_FALSE(waitForTask(coordinator->setNote(ref, QString("note"))));
    EXPECT_EQ(waitForTask(coordinator->understandingMetadata(ref)), std::nullopt);
}

} // namespace
} // namespace zelvo::test
