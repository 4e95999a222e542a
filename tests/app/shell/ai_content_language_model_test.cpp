// The AI content-language model: preview, guarded change, and the regeneration job with pause, continue, progress,
// failures and its notices, against a temporary database with real files and a fake understanding service.

#include "app/shell/ai_content_language_model.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/ai_content_language_copy.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/pool_drain.h"
#include "tests/support/fakes/mock_provider.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

namespace zelvo::test {
namespace {

using Model = AIContentLanguageModel;

/// What the fake understanding service does, and what it was asked.
struct ContentLanguageFake
{
    // Must stay the first field: the fixture fills it by position with ContentLanguageFake{db}.
    std::shared_ptr<DatabaseQueue> db;
    // File ids in the order they were asked for, including those that later fail, stop or are
    // abandoned.
    QStringList calls;
    /// Files whose analysis fails (left queued as "analysis").
    QSet<QString> failing;
    /// Files at which the service stops the whole batch.
    QSet<QString> stopping;
    /// While set, each file waits for it before it is analysed.
    std::shared_ptr<QPromise<void>> hold;
    // One code and a space per call, so a single English file gives "en ".
    QString languages;
};

// Plays one file's analysis and returns true only once new content is stored. Both parameters are
// taken by value, so they live in the coroutine while it is suspended. The order of the checks
// counts: cancellation comes before the stop and failure sets, so an abandoned file gets no
// reason.
QCoro::Task<bool> contentLanguageFakeUnderstand(std::shared_ptr<ContentLanguageFake> fake, Model::FileStep step)
{
    const QString id = step.file.id;
    fake->calls.append(id);
    fake->languages.append(canonicalLanguageRawValue(step.language) + u' ');
    if (fake->hold) {
        // The future is fetched before the wait, so a test may replace or reset hold while this
        // file is still waiting on the old one.
        QFuture<void> released = fake->hold->future();
        co_await released;
    }
    // Abandoned: the file stays queued without a reason.
    if (step.cancelled.stop_requested())
        co_return false;
    if (fake->stopping.contains(id)) {
        // The stop is reported and awaited before the file ends. No row is touched, so the file
        // keeps its place in the queue.
        QCoro::Task<void> stopping =
            step.callbacks.onBatchLevelStop(ModelProviderError::of(ModelProviderError::Case::RateLimited));
        co_await stopping;
        co_return false;
    }
    if (fake->failing.contains(id)) {
        // The row stays and gains a reason, which the model later lists among its failures.
        fake->db->write([&](Database &db) {
            db.execute("UPDATE ai_language_updates SET reason = 'analysis' WHERE file_ref_id = ?", {id});
        });
        co_return false;
    }
    // Content and queue change in one write. Deleting the row is what takes the file out of the
    // remaining count.
    fake->db->write([&](Database &db) {
        db.execute("UPDATE understanding SET purpose = 'new', pipeline_stage = 'done' WHERE file_ref_id = ?", {id});
        db.execute("DELETE FROM ai_language_updates WHERE file_ref_id = ?", {id});
    });
    co_return true;
}

class AIContentLanguageModelTest : public ::testing::Test
{
protected:
    // The in-memory database starts without tables, so the migrations run before a test adds files
    // or builds the model.
    void SetUp() override { DatabaseManager::migrator().migrate(*db); }

    void TearDown() override
    {
        // A file still waiting on the promise could not end otherwise, and its coroutine would
        // stay suspended after the test.
        if (fake->hold)
            fake->hold->finish();
        model.reset();
        // Finished pool work can post events, and those can start more work, so a single round
        // might leave something behind.
        for (int turn = 0; turn < 3; ++turn) {
            test::drainPoolsServingEvents();
            QCoreApplication::processEvents();
            // processEvents() alone can leave objects given to deleteLater() in place, so their
            // deletion is asked for explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The lambdas that capture this read the fixture's flags when they are called, so a test can
    // switch a service or a blocker on or off after make().
    Model::Services services()
    {
        Model::Services s;
        s.textProvider = [this]() -> std::shared_ptr<ModelProvider> {
            if (!textConfigured)
                return nullptr;
            // The provider has only to exist: the analysis itself goes to understandFile, which
            // the fake answers.
            return std::make_shared<MockProvider>(true, ModelProviderError::of(ModelProviderError::Case::Unavailable));
        };
        s.visionProvider = [] { return nullptr; };
        // Holds its own reference to the fake, so a file still in progress can use it whatever the
        // fixture does.
        s.understandFile = [fake = fake](Model::FileStep step) {
            return contentLanguageFakeUnderstand(fake, std::move(step));
        };
        s.coordinatorBlocker = [this](const DatabaseQueue *queue) {
            EXPECT_EQ(queue, db.get());
            return blocked;
        };
        s.commandBarBlocker = [this] { return commandBarBlocked; };
        s.refreshSpaces = [this](const DatabaseQueue *) { ++refreshes; };
        s.clock = clock;
        // Fixed, so that the displayed language does not depend on the machine that runs the
        // tests.
        s.interfaceLanguage = [] { return CanonicalLanguage::ZhHans; };
        return s;
    }

    // May be called again within a test: the new model starts on the same database, with whatever
    // files and language are stored there.
    void make()
    {
        model = std::make_unique<Model>(db, services());
        settle(model->reload());
    }

    /// Runs the event loop until the task ended and the model's worker is idle.
    void settle(QCoro::Task<void> task)
    {
        // Set when the given task has ended. A regeneration job which that task started may still
        // be running; use waitForJobEnd() for that.
        bool done = false;
        // The coroutine reads its captures through this closure, so the closure is a named local
        // that lives until the spin below is over.
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        QCoro::Task<void> waiting = waiter();
        spinUntil([&] { return done; });
    }

    void spinUntil(const std::function<bool()> &condition)
    {
        const QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asks once more after the loop, so a condition met right at the 30 second limit still
        // passes. A failure returns from this helper only.
        ASSERT_TRUE(condition()) << "timed out";
    }

    // Returns at once if no job is running, so call it after the confirm or resume that starts
    // one.
    void waitForJobEnd()
    {
        spinUntil([&] { return !model->isRunning(); });
    }

    /// A real file with an analysis in Chinese; its reference id.
    QString analysedFile(const QString &name)
    {
        // The file has to exist on disk, as the model doesn't hand a missing one to the fake.
        const QString path = dir.writeFile(name, "content");
        const QString id = newIdentifier();
        db->write([&](Database &database) {
            insertRef(database, {.id = id, .path = path});
            database.execute("INSERT INTO understanding (file_ref_id, purpose, ai_summary, summary_source, "
                             "pipeline_stage) VALUES (?, '旧', '旧摘要', 'ai', 'done')",
                             {id});
        });
        return id;
    }

    // Gives nullopt both for a missing row and for a NULL purpose; the tests read it as a cleared
    // text.
    std::optional<QString> purpose(const QString &id)
    {
        return db->read([&](Database &database) {
            const auto value = database.fetchScalar("SELECT purpose FROM understanding WHERE file_ref_id = ?", {id});
            return value && !value->isNull() ? std::optional(value->toText()) : std::nullopt;
        });
    }

    /// Chooses English and confirms it.
    void changeToEnglish()
    {
        // Selecting only prepares a preview; confirm() then acts on it. A refusal therefore shows
        // after the second step, while the preview itself is required even for a library with
        // nothing to regenerate.
        settle(model->select(CanonicalLanguage::English));
        ASSERT_TRUE(model->preview());
        settle(model->confirm());
    }

    TempDir dir;
    // Declared before fake, whose initialiser copies this pointer.
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    std::shared_ptr<ContentLanguageFake> fake = std::make_shared<ContentLanguageFake>(ContentLanguageFake{db});
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Model> model;
    bool textConfigured = true;
    bool blocked = false;
    bool commandBarBlocked = false;
    int refreshes = 0;
};

TEST_F(AIContentLanguageModelTest, ReloadReadsTheStatusAndAFailedReadLeavesNothingEditable)
{
    make();
    ASSERT_TRUE(model->status());
    EXPECT_EQ(model->status()->generation, "initial");
    EXPECT_TRUE(model->canEdit());
    EXPECT_EQ(model->displayedLanguage(), CanonicalLanguage::ZhHans);

    // Takes away a table the status is read from, to make the next reload fail. The status loaded
    // before must go as well, so that nobody edits on old numbers.
    db->write([](Database &database) { database.execute("DROP TABLE ai_language_updates"); });
    settle(model->reload());
    EXPECT_FALSE(model->status());
    EXPECT_FALSE(model->canEdit());
    EXPECT_EQ(model->message(), AIContentLanguageCopy::readFailed());
    settle(model->select(CanonicalLanguage::English));
    EXPECT_FALSE(model->preview());
}

// While no language is stored the setting shows the interface's language, the one the texts are shown in (also
// under a plain "C" locale, where the interface is Chinese); a stored language wins.
TEST_F(AIContentLanguageModelTest, WithNoLanguageStoredTheInterfaceLanguageIsShown)
{
    const struct
    {
        // Languages in order of preference. The first supported one wins: with de-DE, zh-CN, en-US
        // German is passed over and Chinese is taken before English.
        QStringList ui;
        CanonicalLanguage shown;
    } cases[] = {
        {{QStringLiteral("C")}, CanonicalLanguage::ZhHans},
        {{QStringLiteral("zh-Hans-CN")}, CanonicalLanguage::ZhHans},
        {{QStringLiteral("zh_CN.UTF-8")}, CanonicalLanguage::ZhHans},
        {{QStringLiteral("de-DE"), QStringLiteral("zh-CN"), QStringLiteral("en-US")}, CanonicalLanguage::ZhHans},
        {{QStringLiteral("en-US")}, CanonicalLanguage::English},
        {{QStringLiteral("fr-FR"), QStringLiteral("en-GB")}, CanonicalLanguage::English},
    };
    const auto makeFollowingTheInterface = [this] {
        Model::Services s = services();
        // Without this callback the model follows the language the texts are shown in, instead of
        // the fixture's fixed one.
        s.interfaceLanguage = nullptr;
        model = std::make_unique<Model>(db, std::move(s));
        settle(model->reload());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ui.join(u',').toStdString());
        // In force before the model is built, and for this case only.
        ScopedKitTexts texts(c.ui);
        makeFollowingTheInterface();
        ASSERT_TRUE(model->status());
        EXPECT_EQ(model->status()->language, std::nullopt);
        EXPECT_EQ(model->displayedLanguage(), c.shown);
        EXPECT_EQ(KitLocalization::currentLocalization(),
                  QString::fromLatin1(c.shown == CanonicalLanguage::English ? "en" : "zh-Hans"));
    }

    // Interface and stored language differ here on purpose, so English can come only from the
    // stored choice.
    ScopedKitTexts chinese = ScopedKitTexts::chinese();
    makeFollowingTheInterface();
    changeToEnglish();
    EXPECT_EQ(model->displayedLanguage(), CanonicalLanguage::English);
}

TEST_F(AIContentLanguageModelTest, ChoosingTheDisplayedLanguageMakesNoPreviewAndKeepsTheNotice)
{
    make();
    settle(model->select(CanonicalLanguage::ZhHans));
    EXPECT_FALSE(model->preview());

    analysedFile("a.txt");
    settle(model->select(CanonicalLanguage::English));
    ASSERT_TRUE(model->preview());
    EXPECT_EQ(model->preview()->count, 1);
    EXPECT_EQ(model->preview()->language, CanonicalLanguage::English);
    // A preview for the same language after a dismissal is a new one with a new id, so the two can
    // be told apart.
    const QUuid first = model->preview()->id;
    model->dismissPreview();
    EXPECT_FALSE(model->preview());
    settle(model->select(CanonicalLanguage::English));
    ASSERT_TRUE(model->preview());
    EXPECT_NE(model->preview()->id, first);
}

TEST_F(AIContentLanguageModelTest, ALibraryWithoutAIContentOnlyStoresTheLanguage)
{
    make();
    // There is nothing to regenerate, yet the change still goes through a preview and a
    // confirmation. It ends without a job and without a notice.
    changeToEnglish();
    ASSERT_TRUE(model->status());
    EXPECT_EQ(model->status()->language, CanonicalLanguage::English);
    EXPECT_EQ(model->status()->total, 0);
    EXPECT_FALSE(model->isRunning());
    EXPECT_TRUE(fake->calls.isEmpty());
    EXPECT_EQ(model->message(), std::nullopt);
}

TEST_F(AIContentLanguageModelTest, BlockersRefuseTheChange)
{
    // One blocker at a time, so each must be enough by itself. The second pass starts from the
    // same stored state, since the refused first change left no language behind; a.txt is still
    // there beside b.txt.
    for (const bool coordinator : {true, false}) {
        make();
        analysedFile(coordinator ? "a.txt" : "b.txt");
        blocked = coordinator;
        commandBarBlocked = !coordinator;
        changeToEnglish();
        EXPECT_FALSE(model->preview());
        EXPECT_EQ(model->message(), AIContentLanguageCopy::blocked());
        EXPECT_EQ(model->status()->language, std::nullopt);
        EXPECT_TRUE(fake->calls.isEmpty());
    }
}

TEST_F(AIContentLanguageModelTest, AStalePreviewIsRefusedAndClearsNothing)
{
    make();
    const QString a = analysedFile("a.txt");
    settle(model->select(CanonicalLanguage::English));
    ASSERT_TRUE(model->preview());
    analysedFile("b.txt"); // understood by an open space meanwhile
    // The preview counted one file and the library now holds two, so the confirmation no longer
    // matches what the user was shown.
    settle(model->confirm());
    EXPECT_FALSE(model->preview());
    EXPECT_EQ(model->message(), AIContentLanguageCopy::stalePreview());
    EXPECT_EQ(model->status()->language, std::nullopt);
    // The refusal comes before the old texts are cleared.
    EXPECT_EQ(purpose(a), "旧");
}

TEST_F(AIContentLanguageModelTest, WithoutATextServiceTheChangeIsStoredAndContinueWorksLater)
{
    textConfigured = false;
    make();
    const QString a = analysedFile("a.txt");
    changeToEnglish();
    EXPECT_EQ(model->status()->language, CanonicalLanguage::English);
    EXPECT_EQ(model->status()->remaining, 1);
    // The old text goes at the change itself, not when its replacement is ready. The file waits in
    // the queue with an empty purpose until a service exists.
    EXPECT_EQ(purpose(a), std::nullopt);
    EXPECT_EQ(model->message(), AIContentLanguageCopy::noService());
    EXPECT_FALSE(model->isRunning());

    textConfigured = true;
    // Picks up the stored queue with no new preview; the language comes from the earlier change,
    // as "en " below shows.
    settle(model->resume());
    waitForJobEnd();
    EXPECT_EQ(purpose(a), "new");
    EXPECT_EQ(fake->languages, "en ");
    EXPECT_EQ(model->status()->remaining, 0);
    EXPECT_EQ(model->message(), std::nullopt);
}

// Files one after another: a readable file analysed, one that fails, and one that is gone from disk; the run goes on
// past both and ends waiting with the incomplete notice and both reasons listed.
TEST_F(AIContentLanguageModelTest, RegenerationMarksUnreadableAndFailedFilesAndGoesOn)
{
    make();
    const QString good = analysedFile("good.txt");
    const QString bad = analysedFile("bad.txt");
    const QString gone = analysedFile("gone.txt");
    // The reference stays in the database, so the file is still queued and counted in the total of
    // 3.
    ASSERT_TRUE(QFile::remove(dir.filePath("gone.txt")));
    fake->failing.insert(bad);
    bool sawRunning = false;
    // Watches from the signal because a short job could be over before the test gets to look at
    // isRunning().
    QObject::connect(model.get(), &Model::changed, [&] {
        if (model->isRunning()) {
            sawRunning = true;
            EXPECT_FALSE(model->canEdit());
        }
    });
    changeToEnglish();
    waitForJobEnd();
    EXPECT_TRUE(sawRunning);

    EXPECT_EQ(purpose(good), "new");
    // A file that can't be read is set aside before the understanding service is asked.
    EXPECT_FALSE(fake->calls.contains(gone));
    EXPECT_EQ(model->status()->total, 3);
    EXPECT_EQ(model->status()->remaining, 2);
    // Completed is what has left the queue: 3 in total less 2 remaining.
    EXPECT_EQ(model->status()->completed(), 1);
    // Checked with ASSERT because the entries are read by index next.
    ASSERT_EQ(model->failures().size(), 2u);
    EXPECT_EQ(model->failures()[0].name(), "bad.txt");
    EXPECT_EQ(model->failures()[0].reason, "analysis");
    EXPECT_EQ(model->failures()[1].name(), "gone.txt");
    EXPECT_EQ(model->failures()[1].reason, "unavailable");
    EXPECT_EQ(model->message(), AIContentLanguageCopy::incomplete());
    EXPECT_TRUE(model->canEdit());

    // The file comes back and the analysis works now: continue finishes the queue and clears the notice.
    dir.writeFile("gone.txt", "back");
    // Both causes are removed before continuing, so the two queued files can finish and their
    // reasons disappear with them.
    fake->failing.clear();
    settle(model->resume());
    waitForJobEnd();
    EXPECT_EQ(model->status()->remaining, 0);
    EXPECT_TRUE(model->failures().empty());
    EXPECT_EQ(model->message(), std::nullopt);
}

TEST_F(AIContentLanguageModelTest, PauseStopsAfterTheFileInProgressAndContinueFinishes)
{
    make();
    const QString a = analysedFile("a.txt");
    const QString b = analysedFile("b.txt");
    fake->hold = std::make_shared<QPromise<void>>();
    fake->hold->start();
    changeToEnglish();
    // Now the first file is inside the fake and waiting, so the pause falls in the middle of a
    // file.
    spinUntil([&] { return fake->calls.size() == 1; });

    model->pause();
    // Pausing and running hold together: the job ends when the file in progress returns, not at
    // the call to pause().
    EXPECT_TRUE(model->isPausing());
    EXPECT_TRUE(model->isRunning());
    // Lets the waiting file go on; it finds the stop request and gives up without storing
    // anything. The reset after it keeps the continued run from waiting on a promise.
    fake->hold->finish();
    fake->hold.reset();
    waitForJobEnd();
    EXPECT_FALSE(model->isPausing());
    EXPECT_EQ(model->message(), AIContentLanguageCopy::paused());
    // The second file was not started after the pause.
    EXPECT_EQ(fake->calls.size(), 1);
    // The abandoned file stays queued, without a failure.
    EXPECT_EQ(model->status()->remaining, 2);
    EXPECT_TRUE(model->failures().empty());

    settle(model->resume());
    // The paused notice goes when the run starts again, without waiting for its end.
    EXPECT_EQ(model->message(), std::nullopt);
    waitForJobEnd();
    EXPECT_EQ(purpose(a), "new");
    EXPECT_EQ(purpose(b), "new");
    EXPECT_EQ(model->status()->remaining, 0);
    EXPECT_EQ(model->message(), std::nullopt);
}

TEST_F(AIContentLanguageModelTest, AServiceStopEndsTheRunWithItsNotice)
{
    make();
    // Whichever file comes first stops the batch.
    fake->stopping = {analysedFile("a.txt"), analysedFile("b.txt")};
    changeToEnglish();
    waitForJobEnd();
    // One call for two files shows that a service stop ends the batch, whereas a failed file lets
    // it go on.
    EXPECT_EQ(fake->calls.size(), 1);
    EXPECT_EQ(model->message(), AIContentLanguageCopy::serviceStopped());
    // The file that met the stop counts as remaining too, so a later continue can take both.
    EXPECT_EQ(model->status()->remaining, 2);
}

TEST_F(AIContentLanguageModelTest, TrashedWhileQueuedLeavesTheQueueAndTheTotal)
{
    make();
    analysedFile("a.txt");
    const QString b = analysedFile("b.txt");
    // With no text service the change queues both files and no job empties the queue, which gives
    // the test time to trash one.
    textConfigured = false;
    changeToEnglish();
    ASSERT_EQ(model->status()->total, 2);
    // Changes the row behind the model's back; the new counts appear with the reload.
    db->write([&](Database &database) { database.execute("UPDATE file_refs SET status = 'trashed' WHERE id = ?", {b}); });
    settle(model->reload());
    EXPECT_EQ(model->status()->total, 1);
    EXPECT_EQ(model->status()->remaining, 1);
}

// Spaces rebuild once at the change, at most once a second while files get new content, and once at the end.
TEST_F(AIContentLanguageModelTest, SpacesRefreshAtMostOnceASecondDuringARun)
{
    make();
    for (int i = 0; i < 4; ++i)
        analysedFile(QStringLiteral("f%1.txt").arg(i));
    fake->hold = std::make_shared<QPromise<void>>();
    fake->hold->start();
    changeToEnglish();
    // The first refresh belongs to the change itself, and the first file is still held back at
    // this point.
    EXPECT_EQ(refreshes, 1);
    // Release the files one by one, 600 ms apart on the manual clock.
    for (int i = 0; i < 4; ++i) {
        spinUntil([&] { return fake->calls.size() == i + 1; });
        // The next promise is in place before this one finishes, otherwise the following file
        // would find nothing to wait for and run straight through. After the fourth file none is
        // needed.
        auto released = fake->hold;
        if (i < 3) {
            fake->hold = std::make_shared<QPromise<void>>();
            fake->hold->start();
        } else {
            fake->hold.reset();
        }
        // The waiting file resumes from the event loop, so the clock has already moved when it
        // stores its content: files end at 600, 1200, 1800 and 2400 ms. Measured from the last
        // refresh, 1200 and 2400 are only 600 ms on, while 1800 is 1200 ms on.
        released->finish();
        clock->advance(std::chrono::milliseconds(600));
        if (i < 3)
            spinUntil([&] { return fake->calls.size() == i + 2; });
    }
    waitForJobEnd();
    // At 600 ms (first file) and 1800 ms (third); the second and fourth fall within a second of them; plus the one
    // at the end, which follows the job's last reload.
    spinUntil([&] { return refreshes >= 4; });
    // Gives a surplus refresh the chance to arrive before the exact count is compared; the wait
    // above would accept more than four.
    settle(model->reload());
    EXPECT_EQ(refreshes, 1 + 2 + 1);
}

} // namespace
} // namespace zelvo::test
