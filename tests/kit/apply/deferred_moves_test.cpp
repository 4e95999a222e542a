// Moves to another volume whose copies wait to be finished together, among the other items of a run: an item that
// depends on a waiting move sees the disk as it is once that move is done, a failure among them stops the run before
// the next item, and a run stopped by the database leaves no copy of theirs behind. On a file system that takes
// concurrent calls, a finished batch's sources go while the next batch copies.

#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/base/clock.h"

#include <QDirIterator>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zelvo {
namespace {

// The real file system, with what lies below `folder` reported as another device that refuses renames from outside
// (EXDEV). `knownVolume`: whether it can make copies durable together.
class DeferringVolume final : public FileSystem
{
public:
    explicit DeferringVolume(QString folder) : m_folder(std::move(folder) + QLatin1Char('/')) {}

    bool knownVolume = true;
    int unsyncedCopies = 0;
    /// Whether the real file system's calls may run on several threads at once, as they may.
    bool concurrent = false;
    /// Runs after each copy left unsynced, with its target.
    std::function<void(const QString &to)> afterUnsyncedCopy;
    /// Decides each unlink before it runs: 0 lets it run, an errno fails it. Called on any thread.
    std::function<int(const QString &path)> beforeUnlink;

    bool takesConcurrentCalls() const override { return concurrent; }

    int stat(const QString &path, FileIdentity *out) override { return marked(path, out, m_real->stat(path, out)); }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        return inside(to) != inside(from) ? EXDEV : m_real->renameNoReplace(from, to);
    }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return inside(to) != inside(from) ? EXDEV : m_real->renameOverOwnPlaceholder(from, to);
    }
    int link(const QString &from, const QString &to) override { return m_real->link(from, to); }
    int unlink(const QString &path) override
    {
        if (beforeUnlink) {
            if (const int refused = beforeUnlink(path))
                return refused;
        }
        return m_real->unlink(path);
    }
    int makeDirectory(const QString &path) override { return m_real->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return m_real->createFile(path, contents);
    }
    int copyFile(const QString &from, const QString &to) override { return m_real->copyFile(from, to); }
    int copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy) override
    {
        return marked(to, copy, m_real->copyFileDescribingCopy(from, to, copy));
    }
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        ++unsyncedCopies;
        const int result = marked(to, copy, m_real->copyFileUnsynced(from, to, copy));
        if (afterUnsyncedCopy)
            afterUnsyncedCopy(to);
        return result;
    }
    int syncFile(const QString &path) override { return m_real->syncFile(path); }
    bool syncsCopiesTogether(const QString &) const override { return knownVolume; }
    int syncFileSystem(const QString &folder) override { return m_real->syncFileSystem(folder); }
    int syncDirectory(const QString &path) override { return m_real->syncDirectory(path); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

private:
    bool inside(const QString &path) const { return (path + QLatin1Char('/')).startsWith(m_folder); }
    int marked(const QString &path, FileIdentity *out, int result) const
    {
        if (result == 0 && out && inside(path))
            out->deviceID ^= 0x3c3c3c;
        return result;
    }

    QString m_folder;
    std::shared_ptr<FileSystem> m_real = FileSystem::posix();
};

class DeferredMovesTest : public test::ApplyEngineFixture
{
public:
    void SetUp() override
    {
        ApplyEngineFixture::SetUp();
        far = work.filePath(QStringLiteral("far"));
        QDir().mkpath(far + QStringLiteral("/inner"));
        volume = std::make_shared<DeferringVolume>(far);
        faults = std::make_shared<FaultInjectingFileSystem>(volume);
        files = std::make_shared<SafeFileOperations>(faults);
        engine = std::make_unique<ApplyEngine>(queue, files, [this] { return clockTime; });
    }

    /// The first move of a run to the other volume teaches it that moves there copy; those after it may wait.
    PlanBuilder::DraftItem primeItem(const QString &name = QStringLiteral("prime.txt"))
    {
        QString prime;
        const QString primeRef = addFile(name, "prime", &prime);
        return item(primeRef, Op::Move, prime, farPath(name));
    }
    QString farPath(QStringView name) const { return far + QLatin1Char('/') + name.toString(); }

    /// The temporaries of ours left below the other volume's folder.
    QStringList leftTemporaries() const
    {
        QStringList found;
        QDirIterator it(far, {QStringLiteral(".zelvo-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }

    QString far;
    std::shared_ptr<DeferringVolume> volume;
};

// A folder whose file moved ahead of it, and a file moved again (or trashed) after its move to the other volume: each
// finds its source as the waiting move leaves it.
TEST_F(DeferredMovesTest, AnItemOnTheWaitingMovesPathsRunsAfterThem)
{
    struct Case
    {
        const char *name;
        std::function<std::vector<PlanBuilder::DraftItem>(DeferredMovesTest &)> items;
        /// The file or folder expected at the end, and what is gone.
        QString present;
        QString gone;
    };
    const std::vector<Case> cases{
        {"a folder after its file",
         [](DeferredMovesTest &t) {
             QString file;
             const QString fileRef = t.addFile(QStringLiteral("x/a.txt"), "a", &file);
             const QString folder = t.work.filePath(QStringLiteral("x"));
             const QString folderRef = t.refFor(folder);
             return std::vector<PlanBuilder::DraftItem>{t.primeItem(QStringLiteral("prime1.txt")),
                                                        item(fileRef, Op::Move, file, t.farPath(u"a.txt")),
                                                        item(folderRef, Op::Move, folder, t.farPath(u"x"))};
         },
         QStringLiteral("far/x"), QStringLiteral("x")},
        {"a file moved on",
         [](DeferredMovesTest &t) {
             QString file;
             const QString fileRef = t.addFile(QStringLiteral("b.txt"), "b", &file);
             return std::vector<PlanBuilder::DraftItem>{
                 t.primeItem(QStringLiteral("prime2.txt")), item(fileRef, Op::Move, file, t.farPath(u"b.txt")),
                 item(fileRef, Op::Move, t.farPath(u"b.txt"), t.work.filePath(QStringLiteral("c.txt")))};
         },
         QStringLiteral("c.txt"), QStringLiteral("far/b.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        volume->unsyncedCopies = 0;
        ApplyEngine::ExecutionReport report;
        const QString planId = run(c.items(*this), PlanRecord::Kind::Apply, &report);
        EXPECT_EQ(report.finalStatus, PlanStatus::Applied);
        for (const PlanItemRecord &ran : itemsOf(planId)) {
            EXPECT_EQ(ran.status, ItemStatus::Done) << ran.error.value_or(QString()).toStdString();
        }
        EXPECT_TRUE(exists(work.filePath(c.present)));
        EXPECT_FALSE(exists(work.filePath(c.gone)));
        EXPECT_GT(volume->unsyncedCopies, 0) << "no move waited";
        EXPECT_EQ(leftTemporaries(), QStringList());
    }
}

// A waiting move onto a name that is taken fails as any move onto a taken name does: the other file stays as it is, the source stays, no copy is left behind, and the run goes on.
TEST_F(DeferredMovesTest, AWaitingMoveOntoATakenNameLeavesBothFilesAndTheRunGoesOn)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    QFile theirs(farPath(u"a.txt"));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs");
    theirs.close();
    ApplyEngine::ExecutionReport report;
    const QString planId = run({primeItem(), item(aRef, Op::Move, a, farPath(u"a.txt")),
                                item(bRef, Op::Move, b, farPath(u"b.txt"))},
                               PlanRecord::Kind::Apply, &report);
    EXPECT_EQ(report.finalStatus, PlanStatus::Partial);
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].error.value_or(QString()), text(Key::TargetOccupied));
    EXPECT_FALSE(items[1].executedAt.has_value());
    EXPECT_EQ(items[2].status, ItemStatus::Done);
    EXPECT_EQ(contentsOf(farPath(u"a.txt")), QByteArray("theirs"));
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(farPath(u"b.txt")), QByteArray("b"));
    EXPECT_FALSE(exists(b));
    EXPECT_GT(volume->unsyncedCopies, 0) << "no move waited";
    EXPECT_EQ(leftTemporaries(), QStringList());
}

// A volume whose single sync cannot vouch for each file's data gets every copy synced on its own.
TEST_F(DeferredMovesTest, AVolumeNotKnownToSyncWholeGetsEachCopySynced)
{
    volume->knownVolume = false;
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    faults->resetCounts();
    ApplyEngine::ExecutionReport report;
    run({primeItem(), item(aRef, Op::Move, a, farPath(u"a.txt")), item(bRef, Op::Move, b, farPath(u"b.txt"))},
        PlanRecord::Kind::Apply, &report);
    EXPECT_EQ(report.finalStatus, PlanStatus::Applied);
    EXPECT_EQ(volume->unsyncedCopies, 0);
    EXPECT_EQ(faults->callCount(Call::SyncFileSystem), 0);
    EXPECT_EQ(contentsOf(farPath(u"b.txt")), QByteArray("b"));
}

// Each batch of waiting moves holds the other volume once, before the first of its copies is written, and syncs it
// once; the next batch takes a hold of its own.
TEST_F(DeferredMovesTest, EachBatchHoldsTheVolumeBeforeItsFirstCopyAndSyncsItOnce)
{
    std::vector<PlanBuilder::DraftItem> items{primeItem()};
    const auto moveTo = [&](const QString &name, const QString &to) {
        QString path;
        const QString ref = addFile(name, name.toUtf8(), &path);
        items.push_back(item(ref, Op::Move, path, to));
    };
    moveTo(QStringLiteral("a.txt"), farPath(u"a.txt"));
    moveTo(QStringLiteral("b.txt"), farPath(u"b.txt"));
    // A move on this volume cannot wait: the batch before it is finished first.
    moveTo(QStringLiteral("c.txt"), work.filePath(QStringLiteral("near/c.txt")));
    moveTo(QStringLiteral("d.txt"), farPath(u"inner/d.txt"));
    moveTo(QStringLiteral("e.txt"), farPath(u"inner/e.txt"));
    QStringList calls;
    faults->afterCall = [&](Call call, const QString &, int) {
        if (call == Call::HoldVolume)
            calls.append(QStringLiteral("hold"));
        else if (call == Call::SyncFileSystem)
            calls.append(QStringLiteral("sync volume"));
        else if (call == Call::CopyFile)
            calls.append(QStringLiteral("copy"));
    };
    ApplyEngine::ExecutionReport report;
    run(items, PlanRecord::Kind::Apply, &report);
    faults->afterCall = nullptr;
    EXPECT_EQ(report.finalStatus, PlanStatus::Applied);
    ASSERT_EQ(volume->unsyncedCopies, 4) << "the moves did not wait";
    // The first copy (of the move that learns the volumes differ) is synced on its own.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("copy"), QStringLiteral("hold"), QStringLiteral("copy"),
                                  QStringLiteral("copy"), QStringLiteral("sync volume"), QStringLiteral("hold"),
                                  QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("sync volume")}));
    for (const char *name : {"a.txt", "b.txt", "inner/d.txt", "inner/e.txt"})
        EXPECT_TRUE(exists(farPath(QString::fromUtf8(name)))) << qPrintable(name);
}

// A waiting move that fails stops the run before the next item: that one is neither reported nor counted as run.
TEST_F(DeferredMovesTest, AnItemLeftUnreachedByAFailedWaitingMoveIsNotReported)
{
    QString a, b, c;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "bb", &b);
    const QString cRef = addFile(QStringLiteral("c.txt"), "c", &c);
    faults->failCall(Call::SyncFileSystem, EIO, 0);
    faults->failCall(Call::SyncFile, EIO, 0, [](const QString &path) { return QFileInfo(path).size() == 2; });
    std::vector<ApplyEngine::ItemProgress> seen;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &progress) { seen.push_back(progress); });
    ApplyEngine::ExecutionReport report;
    const QString planId = run({primeItem(), item(aRef, Op::Move, a, farPath(u"a.txt")),
                                item(bRef, Op::Move, b, farPath(u"b.txt")),
                                item(cRef, Op::Move, c, work.filePath(QStringLiteral("near/c.txt")))},
                               PlanRecord::Kind::Apply, &report);
    EXPECT_EQ(report.finalStatus, PlanStatus::Partial);
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].status, ItemStatus::Failed);
    EXPECT_EQ(items[3].status, ItemStatus::Pending);
    EXPECT_EQ(report.done, 2);
    EXPECT_EQ(report.pending, 1);
    ASSERT_EQ(seen.size(), 3u);
    for (const ApplyEngine::ItemProgress &progress : seen)
        EXPECT_NE(progress.itemId, items[3].id);
    EXPECT_EQ(seen.back().status, ItemStatus::Failed);
    EXPECT_TRUE(exists(c));
    EXPECT_TRUE(exists(b));
}

// The database fails while a move waits: the run stops, the waiting copy is taken away and its source stays.
TEST_F(DeferredMovesTest, ARunStoppedByTheDatabaseLeavesNoWaitingCopyBehind)
{
    QString a, d;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString dRef = addFile(QStringLiteral("d.txt"), "d", &d);
    // The item bound for the inner folder is the first whose mark is written after the waiting move's copy.
    const PlanRecord frozen = engine->freeze(draftOf({primeItem(), item(aRef, Op::Move, a, farPath(u"a.txt")),
                                                      item(dRef, Op::Move, d, farPath(u"inner/d.txt"))}),
                                             spaceId, PlanRecord::Kind::Apply, at(1));
    const QString dId = itemsOf(frozen.id)[2].id;
    queue->inDatabase([&](Database &db) {
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_mark BEFORE UPDATE ON plan_items WHEN NEW.id = '%1' "
                                  "AND NEW.executed_at IS NOT NULL BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                       .arg(dId));
    });
    EXPECT_ANY_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)));
    EXPECT_GT(volume->unsyncedCopies, 0) << "no move waited";
    EXPECT_EQ(leftTemporaries(), QStringList());
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(exists(farPath(u"a.txt")));
    EXPECT_TRUE(exists(d));
}

// On a file system that takes concurrent calls, a batch of waiting moves has its sources removed on other threads
// while the run copies the next batch. Every copy is made on the engine's clock, which moves a second with each, so a
// batch holds two moves: the prime item, then batches {1, 2}, {3, 4} and {5, 6}.
class OverlappedRemovalsTest : public DeferredMovesTest
{
public:
    void SetUp() override
    {
        DeferredMovesTest::SetUp();
        volume->concurrent = true;
        volume->afterUnsyncedCopy = [this](const QString &) { clock->advance(std::chrono::milliseconds(1000)); };
        files = std::make_shared<SafeFileOperations>(volume);
        engine = std::make_unique<ApplyEngine>(queue, files, clock, std::make_shared<OwnFileOperations>());
        engine->setProgressHandler([this](const ApplyEngine::ItemProgress &progress) { seen.push_back(progress); });
        items.push_back(primeItem());
        for (int index = 1; index <= 6; ++index) {
            const QString name = QStringLiteral("f%1.txt").arg(index);
            QString path;
            const QString ref = addFile(name, name.toUtf8(), &path);
            sources.append(path);
            items.push_back(item(ref, Op::Move, path, farPath(name)));
        }
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<PlanBuilder::DraftItem> items;
    QStringList sources;
    std::vector<ApplyEngine::ItemProgress> seen;
};

TEST_F(OverlappedRemovalsTest, ABatchsSourcesGoWhileTheNextBatchCopies)
{
    // The first source of the first batch is removed only once a copy of the next batch has been made (or, should
    // the run wait for the removals instead, after a long while, which the test then reports).
    std::mutex mutex;
    std::condition_variable copied;
    bool nextBatchCopied = false;
    std::atomic<bool> overlapped{false};
    volume->afterUnsyncedCopy = [&](const QString &) {
        clock->advance(std::chrono::milliseconds(1000));
        // The third copy left waiting is the first of the second batch.
        if (volume->unsyncedCopies >= 3) {
            const std::lock_guard lock(mutex);
            nextBatchCopied = true;
            copied.notify_all();
        }
    };
    volume->beforeUnlink = [&, first = sources.at(0)](const QString &path) {
        if (path == first) {
            std::unique_lock lock(mutex);
            overlapped = copied.wait_for(lock, std::chrono::seconds(20), [&] { return nextBatchCopied; });
        }
        return 0;
    };

    ApplyEngine::ExecutionReport report;
    const QString planId = run(items, PlanRecord::Kind::Apply, &report);
    EXPECT_TRUE(overlapped) << "the run waited for the first batch's removals before copying the next";
    EXPECT_EQ(report.finalStatus, PlanStatus::Applied);
    EXPECT_EQ(report.done, 7);
    for (int index = 1; index <= 6; ++index) {
        const QString name = QStringLiteral("f%1.txt").arg(index);
        EXPECT_FALSE(exists(sources.at(index - 1))) << qPrintable(name);
        EXPECT_EQ(contentsOf(farPath(name)), name.toUtf8()) << qPrintable(name);
    }
    EXPECT_EQ(leftTemporaries(), QStringList());
    // Every item reported once, in the order of the run.
    const std::vector<PlanItemRecord> records = itemsOf(planId);
    ASSERT_EQ(seen.size(), records.size());
    for (size_t index = 0; index < seen.size(); ++index) {
        EXPECT_EQ(seen[index].itemId, records[index].id) << index;
        EXPECT_EQ(seen[index].status, ItemStatus::Done) << index;
    }
}

// A source that cannot be removed while the next batch copies: its move is taken back (the source stays, no copy at
// the target), the moves copied meanwhile are finished, and the run stops before the items after them. Each item is
// then either done (its file at the target only) or not reached (its file at the source only).
TEST_F(OverlappedRemovalsTest, ASourceThatCannotGoStopsTheRunAfterTheMovesCopiedMeanwhile)
{
    volume->beforeUnlink = [first = sources.at(0)](const QString &path) { return path == first ? EACCES : 0; };
    ApplyEngine::ExecutionReport report;
    const QString planId = run(items, PlanRecord::Kind::Apply, &report);
    EXPECT_EQ(report.finalStatus, PlanStatus::Partial);
    const std::vector<PlanItemRecord> records = itemsOf(planId);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].status, ItemStatus::Done);
    EXPECT_EQ(records[1].status, ItemStatus::Failed);
    EXPECT_EQ(contentsOf(sources.at(0)), QByteArray("f1.txt"));
    EXPECT_FALSE(exists(farPath(u"f1.txt")));
    // The failure is known at the latest when the second batch is finished: nothing after it starts.
    EXPECT_EQ(records[2].status, ItemStatus::Done);
    EXPECT_EQ(records[5].status, ItemStatus::Pending);
    EXPECT_EQ(records[6].status, ItemStatus::Pending);
    size_t reported = 2;
    for (int index = 2; index <= 6; ++index) {
        const QString name = QStringLiteral("f%1.txt").arg(index);
        const PlanItemRecord &record = records[size_t(index)];
        ASSERT_TRUE(record.status == ItemStatus::Done || record.status == ItemStatus::Pending) << qPrintable(name);
        const bool done = record.status == ItemStatus::Done;
        reported += done ? 1 : 0;
        EXPECT_EQ(exists(sources.at(index - 1)), !done) << qPrintable(name);
        EXPECT_EQ(contentsOf(farPath(name)), done ? std::optional(name.toUtf8()) : std::nullopt) << qPrintable(name);
        if (done) {
            EXPECT_NE(records[size_t(index) - 1].status, ItemStatus::Pending) << "a done item after one not reached";
        }
    }
    EXPECT_EQ(leftTemporaries(), QStringList());
    ASSERT_EQ(seen.size(), reported);
    EXPECT_EQ(seen[1].status, ItemStatus::Failed);
}

// A run that stops while a batch's sources are being removed records the moves whose sources went as done, as the
// batch's end would have, instead of leaving their rows for the next start's recovery; a move whose source stayed
// is left as it was, for recovery. (With the engine's clock as the fixture moves it, the prime item's outcome ends
// the first batch early: the batches are {1}, {2, 3}, {4, 5} and {6}.)
class StopWhileSourcesGoTest : public OverlappedRemovalsTest
{
public:
    struct Stop
    {
    };

    /// Runs the plan, which the arranged stop ends. Returns the items' records right after the stop, each checked
    /// against the disk: done with its file at the target only, or pending with its file at the source only. Then
    /// recovery runs, which changes none of them and leaves no temporary behind.
    std::vector<PlanItemRecord> runToTheStop()
    {
        const PlanRecord frozen = engine->freeze(draftOf(items), spaceId, PlanRecord::Kind::Apply, at(1));
        EXPECT_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)), Stop);
        volume->afterUnsyncedCopy = nullptr;
        volume->beforeUnlink = nullptr;

        const std::vector<PlanItemRecord> stopped = itemsOf(frozen.id);
        EXPECT_EQ(stopped.size(), 7u);
        for (size_t index = 1; index < stopped.size(); ++index) {
            const QString name = QStringLiteral("f%1.txt").arg(index);
            const PlanItemRecord &record = stopped[index];
            EXPECT_TRUE(record.status == ItemStatus::Done || record.status == ItemStatus::Pending) << qPrintable(name);
            const bool done = record.status == ItemStatus::Done;
            EXPECT_EQ(exists(sources.at(int(index) - 1)), !done) << qPrintable(name);
            EXPECT_EQ(contentsOf(farPath(name)), done ? std::optional(name.toUtf8()) : std::nullopt)
                << qPrintable(name);
            if (done) {
                EXPECT_EQ(ref(record.fileRefId).currentPath, farPath(name)) << qPrintable(name);
            }
        }

        engine->recoverInterruptedRuns(at(3));
        const std::vector<PlanItemRecord> recovered = itemsOf(frozen.id);
        for (size_t index = 1; index < recovered.size() && index < stopped.size(); ++index)
            EXPECT_EQ(recovered[index].status, stopped[index].status) << index;
        EXPECT_EQ(leftTemporaries(), QStringList());
        return stopped;
    }
};

TEST_F(StopWhileSourcesGoTest, StoppedWhileTheNextBatchCopiesOnceTheSourcesWent)
{
    volume->afterUnsyncedCopy = [this](const QString &) {
        clock->advance(std::chrono::milliseconds(1000));
        // The third copy left waiting is made while the first batch's source is being removed: the stop comes once
        // it is gone.
        if (volume->unsyncedCopies != 3)
            return;
        for (int wait = 0; wait < 2000 && exists(sources.at(0)); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        throw Stop{};
    };
    const std::vector<PlanItemRecord> stopped = runToTheStop();
    ASSERT_EQ(stopped.size(), 7u);
    EXPECT_EQ(stopped[1].status, ItemStatus::Done);
}

TEST_F(StopWhileSourcesGoTest, ARemovalThatThrowsAfterOthersOfItsBatchWent)
{
    volume->beforeUnlink = [third = sources.at(2)](const QString &path) -> int {
        if (path == third)
            throw Stop{};
        return 0;
    };
    const std::vector<PlanItemRecord> stopped = runToTheStop();
    ASSERT_EQ(stopped.size(), 7u);
    EXPECT_EQ(stopped[2].status, ItemStatus::Done);
    EXPECT_EQ(stopped[3].status, ItemStatus::Pending);
}

// A removal that stops after its source went but before its temporary name did: the move is recorded done, and its
// second name does not stay beside the file (recovery, which only looks at unfinished moves, would never see it).
TEST_F(StopWhileSourcesGoTest, ARemovalThatStopsBetweenTheSourceAndItsTemporaryLeavesNoSecondName)
{
    const QString second = sources.at(1);
    auto removedSecond = std::make_shared<std::atomic<std::thread::id>>();
    volume->beforeUnlink = [second, removedSecond](const QString &path) -> int {
        if (path == second) {
            removedSecond->store(std::this_thread::get_id());
        } else if (path.contains(QStringLiteral(".zelvo-")) && removedSecond->load() == std::this_thread::get_id()) {
            removedSecond->store(std::thread::id());
            throw Stop{};
        }
        return 0;
    };
    const std::vector<PlanItemRecord> stopped = runToTheStop();
    ASSERT_EQ(stopped.size(), 7u);
    EXPECT_EQ(stopped[2].status, ItemStatus::Done);
}

} // namespace
} // namespace zelvo
