// Trashing and exporting cards' files through the coordinator, against a database file, real files and the Trash of
// a temporary home.

#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/audit_testing.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/database.h"
#include "kit/database/plan_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/fakes/fault_injecting_file_system.h"

#include "tests/support/qstring_printer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

namespace zelvo::test {
namespace {

using Report = ApplyEngine::ExecutionReport;
using Status = PlanRecord::Status;

// Tests write references and cards straight to the database, then call openWith to put a
// coordinator on them, and usually settle so the snapshot matches. The checks compare separate
// witnesses of one run: the files on disk, the Trash folder, the stored rows, and what the
// coordinator publishes. A change that updates one but not the others shows up here.
class FileTransfersTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        // The queue is assigned before the base SetUp runs, so whatever the base stores through it
        // lands in this database file.
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"));
        CoordinatorFixture::SetUp();
        // The files live beside the home Trash, on one file system, as a user's files do.
        work = home.home() + "/work";
        QDir().mkpath(work);
        QDir().mkpath(home.dataHome());
    }
    void TearDown() override
    {
        // The coordinator was built on the base's queue and clock, so it is let go before the base
        // tears down.
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    // Calling this again in a loop replaces the coordinator; the new one is created before the
    // assignment releases the old one. Rows a test wants the coordinator to start from must be
    // written before this call.
    void openWith(std::shared_ptr<FileSystem> fileSystem = FileSystem::posix())
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        // The given file system sits underneath the file operations, so a fault injected there is
        // met by the trash or export run itself and not by the test's own QFile calls.
        services.fileOperations = std::make_shared<SafeFileOperations>(fileSystem);
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    }

    /// A file of the work folder with a reference of the space.
    QString fileRef(const QString &name, const QByteArray &contents = "x")
    {
        // The name may hold a subfolder, whose directories are made first. An existing file of
        // that name is truncated and rewritten, and it is closed before the store is asked for its
        // reference, so the contents are on disk by then.
        const QString path = work + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        FileRefStore store(queue, sessionId);
        // The lookup reports no volume, which keeps the reference independent of the disk the test
        // happens to run on.
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        return store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
    }

    // Rebuilds the published snapshot from the rows written directly by the test, then lets queued
    // events run so that what follows from the rebuild is delivered before the first check.
    void settle()
    {
        coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
        processEvents();
    }

    // Skips the request and confirmation steps and starts the run directly. waitFor keeps an event
    // loop turning until the task ends, so parts of the run that come back to this thread can
    // finish. An empty result means there is no report; whether that was an error is told by
    // transferFailure.
    std::optional<Report> trash(const QSet<QString> &cards)
    {
        return QCoro::waitFor(coordinator->transfers().trashFiles(cards));
    }
    // The names map goes from group id to subfolder name. An absent card set is different from an
    // empty one: the first leaves the choice of cards to the coordinator, the second asks for no
    // cards.
    std::optional<Report> exportCards(const std::optional<QSet<QString>> &cards, const QString &root,
                                      const QHash<QString, QString> &names)
    {
        return QCoro::waitFor(coordinator->transfers().exportSelection(cards, root, names));
    }

    // Reads the published snapshot and not the cards table, so it tells what the canvas is given,
    // which is what has to follow a trash or an undo.
    QSet<QString> shownCardIds() const
    {
        QSet<QString> ids;
        for (const CardRecord &card : coordinator->publisher().snapshot().cards)
            ids.insert(card.id);
        return ids;
    }
    // The stored status, read through a fresh store. The coordinator's edit gate is separate
    // state, and some tests change only one of the two.
    SessionRecord::Status spaceStatus() const { return SessionStore(queue).session(sessionId).status; }
    // Counts the plans of the whole database, without a session filter. Zero therefore shows that
    // a refused or empty request stopped before anything was recorded.
    qint64 planCount() const
    {
        return queue->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM plans")->toInt64(); });
    }
    // A Trash folder that does not exist yet lists as empty, so this can be called before anything
    // was trashed. Names come sorted, which lets callers compare whole lists.
    QStringList trashedNames() const { return QDir(home.dataHome() + "/Trash/files").entryList(QDir::Files); }

    TemporaryHome home;
    TempDir dbDir;
    QString work;
    // Declared after the folders, so it would be destroyed before them even if TearDown had not
    // already released it.
    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(FileTransfersTest, AFileShownInThreeSpacesGoesToTheTrashEverywhereAndUndoBringsItBack)
{
    const QString aRef = fileRef("a.txt", "a");
    const QString bRef = fileRef("b.txt", "b");
    const QString a = addCard(aRef);
    const QString b = addCard(bRef);
    // The reference of a.txt gets one more card in each of "Two" and "Three", and one in "Four"
    // below. With the card in the fixture's own space set apart, that makes the 3 cards in other
    // spaces expected from the pending request.
    for (const QString &name : {"Two", "Three"}) {
        const QString other = SessionStore(queue).createSession(name, {}, at(0)).id;
        addCard(aRef, {}, 0, 0, other);
    }
    // Created outside the loop because its session id and card id are needed again, when this
    // space is opened after the trash.
    const QString third = SessionStore(queue).createSession("Four", {}, at(0)).id;
    const QString shownThere = addCard(aRef, {}, 0, 0, third);
    openWith();
    settle();
    // Both cards are selected so that the later check can tell removing the trashed card from
    // clearing the whole selection.
    coordinator->selection().selectCards({a, b});

    FileTransfers &transfers = coordinator->transfers();
    // The request only records the cards and counts those elsewhere; the file moves when the
    // request is confirmed. One file is trashed although four cards show it, so the report counts
    // 1.
    transfers.requestTrashCards({a});
    EXPECT_EQ(transfers.pendingTrashRequest(), QSet<QString>{a});
    EXPECT_EQ(transfers.pendingTrashOtherSpaceCardCount(), 3);

    const std::optional<Report> report = QCoro::waitFor(transfers.confirmPendingTrash());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 1);
    EXPECT_EQ(report->failed, 0);
    EXPECT_FALSE(transfers.pendingTrashRequest().has_value());
    EXPECT_EQ(transfers.pendingTrashOtherSpaceCardCount(), 0);
    EXPECT_FALSE(QFile::exists(work + "/a.txt"));
    EXPECT_EQ(trashedNames(), QStringList{"a.txt"});
    EXPECT_EQ(shownCardIds(), QSet<QString>{b});
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{b}) << "only the trashed card leaves the selection";
    // The second field is the number of files moved and the last the number that failed: 1 and 0
    // here, against 0 and 1 for a vanished file further down.
    EXPECT_EQ(coordinator->audit().lastFileMoveOutcome(),
              (FileMoveOutcome{report->planId, 1, FileMoveOutcome::Operation::Trash, 0}));
    EXPECT_FALSE(coordinator->audit().landedTimeline().isEmpty());
    // The trash can be undone as soon as it ended, read on the runner.
    ASSERT_FALSE(coordinator->audit().undoableApplyStack().empty());
    EXPECT_EQ(coordinator->audit().undoableApplyStack().back().id, report->planId);
    EXPECT_TRUE(coordinator->canUndo());
    EXPECT_FALSE(transfers.transferFailure().has_value());
    EXPECT_FALSE(transfers.transferRunning());
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
    {
        // The other spaces' canvases lose the card as well.
        SessionCoordinator::Services services;
        services.clock = clock;
        // A second coordinator is opened on space "Four" only now, so it starts from what the
        // trash left in the database. The loop has nothing to visit if the space is empty, which
        // is a pass, since its only card was the trashed one.
        const auto there = SessionCoordinator::create(queue, third, at(0), services);
        for (const CardRecord &card : there->publisher().snapshot().cards)
            EXPECT_NE(card.id, shownThere);
    }

    ASSERT_TRUE(QCoro::waitFor(coordinator->audit().undoLastApply()).has_value());
    EXPECT_TRUE(QFile::exists(work + "/a.txt"));
    EXPECT_TRUE(trashedNames().isEmpty());
    // The comparison is by id, so undo has to bring the card back under the id it had before, not
    // as a new card for the same file.
    EXPECT_EQ(shownCardIds(), (QSet<QString>{a, b}));
}

TEST_F(FileTransfersTest, CancellingOrConfirmingWithoutARequestTrashesNothing)
{
    const QString a = addCard(fileRef("a.txt"));
    openWith();
    settle();
    FileTransfers &transfers = coordinator->transfers();
    transfers.requestTrashCards({a});
    transfers.cancelPendingTrash();
    EXPECT_FALSE(transfers.pendingTrashRequest().has_value());
    EXPECT_EQ(transfers.pendingTrashOtherSpaceCardCount(), 0);
    // After the cancel there is no request left to confirm, so the confirmation ends without a
    // report and without a plan. The earlier request must not be remembered.
    EXPECT_FALSE(QCoro::waitFor(transfers.confirmPendingTrash()).has_value());
    EXPECT_TRUE(QFile::exists(work + "/a.txt"));
    EXPECT_EQ(planCount(), 0);
}

// Nothing to trash is no failure: no plan, nothing published, the space never left active.
TEST_F(FileTransfersTest, RequestsThatFindNothingToTrashDoNothing)
{
    struct Case
    {
        const char *name;
        // A function and not a ready set, because the first case has to create its card and delete
        // it again inside the loop, before the coordinator opens. What it returns is then the id
        // of a card that no longer exists.
        std::function<QSet<QString>()> prepare;
    };
    const std::vector<Case> cases = {
        {"a card removed before the confirmation",
         [this] {
             const QString card = addCard(fileRef("gone-card.txt"));
             execute("DELETE FROM cards WHERE id = ?", {card});
             return QSet<QString>{card};
         }},
        {"no cards", [] { return QSet<QString>(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> cards = c.prepare();
        openWith();
        EXPECT_FALSE(trash(cards).has_value());
        EXPECT_EQ(planCount(), 0);
        EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
        EXPECT_FALSE(coordinator->transfers().transferFailure().has_value());
        EXPECT_FALSE(coordinator->audit().lastFileMoveOutcome().has_value());
    }
}

// A file that vanished before the confirmation is no file trashed: the report says so, nothing else moves.
TEST_F(FileTransfersTest, AFileThatVanishedIsReportedAsNotTrashed)
{
    const QString gone = addCard(fileRef("vanished.txt"));
    const QString kept = addCard(fileRef("kept.txt"));
    // Only the file goes; its card and reference stay in the database. That is why a report with
    // one failure is expected here, while a card that is missing altogether gives no report and no
    // plan.
    QFile::remove(work + "/vanished.txt");
    openWith();
    settle();

    const std::optional<Report> report = trash({gone});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 0);
    EXPECT_EQ(report->failed, 1);
    EXPECT_TRUE(trashedNames().isEmpty());
    EXPECT_TRUE(QFile::exists(work + "/kept.txt"));
    EXPECT_TRUE(shownCardIds().contains(kept));
    EXPECT_EQ(coordinator->audit().lastFileMoveOutcome(),
              (FileMoveOutcome{report->planId, 0, FileMoveOutcome::Operation::Trash, 1}));
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
}

TEST_F(FileTransfersTest, AVolumeThatRefusesTheTrashFailsOnlyItsFilesAndNothingIsDeleted)
{
    const QString a = addCard(fileRef("a.txt", "a"));
    const QString b = addCard(fileRef("b.txt", "b"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // EXDEV is what a rename across file systems answers. The condition limits it to paths ending
    // in /b.txt, so a.txt is trashed normally. The original b.txt must still be readable with its
    // contents afterwards: a refused rename may not turn into a delete.
    files->failCall(FileSystem::Call::RenameNoReplace, EXDEV, 0,
                    [](const QString &path) { return path.endsWith("/b.txt"); });
    openWith(files);
    settle();

    const std::optional<Report> report = trash({a, b});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 1);
    EXPECT_EQ(report->failed, 1);
    EXPECT_FALSE(QFile::exists(work + "/a.txt"));
    QFile kept(work + "/b.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("b"));
    EXPECT_EQ(shownCardIds(), QSet<QString>{b});
    EXPECT_EQ(coordinator->audit().lastFileMoveOutcome(),
              (FileMoveOutcome{report->planId, 1, FileMoveOutcome::Operation::Trash, 1}));
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
}

// A trash that stops with an error is published for the notices; files that had already gone leave the canvas.
TEST_F(FileTransfersTest, ATrashStoppedPartWayIsReportedAndTheCanvasShowsWhatWent)
{
    const QString a = addCard(fileRef("a.txt"));
    const QString b = addCard(fileRef("b.txt"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // Throwing differs from the failed call of the test before: a failed call is counted against
    // its file and the run goes on to a report, while an exception ends the run without one. The
    // checks below need a.txt to have been handled before b.txt, so that something has already
    // gone when the run stops.
    files->beforeCall = [](FileSystem::Call call, const QString &path) {
        if (call == FileSystem::Call::RenameNoReplace && path.endsWith("/b.txt"))
            throw std::runtime_error("the disk went away");
    };
    openWith(files);
    settle();
    QSignalSpy published(&coordinator->publisher(), &SnapshotPublisher::fieldChanged);

    EXPECT_FALSE(trash({a, b}).has_value());
    const std::optional<TransferFailure> failure = coordinator->transfers().transferFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, TransferFailure::Operation::Trash);
    ASSERT_TRUE(failure->errorDescription.has_value());
    // The user reads the general text in their language; the platform's words stay in the log.
    EXPECT_EQ(*failure->errorDescription,
              ReportedError::userMessage(std::make_exception_ptr(std::runtime_error("the disk went away"))));
    EXPECT_FALSE(failure->errorDescription->contains("the disk went away"));
    EXPECT_FALSE(QFile::exists(work + "/a.txt"));
    // There is no report, yet the snapshot has to drop the card of a.txt, because its file really
    // left the work folder.
    EXPECT_EQ(shownCardIds(), QSet<QString>{b});
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
    EXPECT_FALSE(coordinator->transfers().transferRunning());

    coordinator->transfers().dismissTransferFailure();
    EXPECT_FALSE(coordinator->transfers().transferFailure().has_value());
}

// A space another run holds applying refuses the trash, and stays applying: the refusal does not end the other
// run's status.
TEST_F(FileTransfersTest, ASpaceBusyApplyingElsewhereRefusesTheTrashAndStaysApplying)
{
    const QString a = addCard(fileRef("a.txt"));
    openWith();
    settle();
    // Written through a store of the test's own, after the coordinator has settled, as another run
    // would do it. The refused trash must therefore leave the status as it found it, or the other
    // run would lose its hold.
    SessionStore(queue).beginApplying(sessionId);

    EXPECT_FALSE(trash({a}).has_value());
    ASSERT_TRUE(coordinator->transfers().transferFailure().has_value());
    EXPECT_EQ(coordinator->transfers().transferFailure()->errorDescription,
              KitLocalization::text("这个空间正在移动文件，请等它结束后再试"));
    EXPECT_TRUE(QFile::exists(work + "/a.txt"));
    EXPECT_EQ(planCount(), 0);
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Applying);
}

// The run that holds the space applying ends that status itself. Archiving the space meanwhile is refused, so the
// finished trash is reported as done and its undo offered; deleting it is refused too (it is not archived).
TEST_F(FileTransfersTest, ATrashUnderWayKeepsItsSpaceAndEndsAsDone)
{
    const QString a = addCard(fileRef("a.txt"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // The hook below runs on the apply runner while the test's thread waits, so the refusals and
    // the status are written and read under this lock.
    std::mutex triedMutex;
    QStringList refusals;
    std::optional<SessionRecord::Status> statusMeanwhile;
    files->beforeCall = [&](FileSystem::Call call, const QString &path) {
        // On the apply runner, right before the file goes.
        if (call != FileSystem::Call::RenameNoReplace || !path.endsWith("/a.txt"))
            return;
        const std::lock_guard lock(triedMutex);
        // The status is set last in the hook and doubles as the mark that the attempts were made.
        // A further matching rename returns here, which keeps the list at exactly two entries.
        if (statusMeanwhile)
            return;
        // Archiving is tried before deleting. The delete is refused because the space is not
        // archived, so its expected message also depends on the first attempt having been refused.
        // An attempt that goes through is noted as "accepted" and fails the comparison.
        SessionStore store(queue);
        for (const std::function<void()> &attempt : std::initializer_list<std::function<void()>>{
                 [&] { store.archive(sessionId, at(5)); }, [&] { store.deleteSession(sessionId); }}) {
            try {
                attempt();
                refusals << QStringLiteral("accepted");
            } catch (const SessionStore::StoreError &error) {
                refusals << error.description();
            }
        }
        statusMeanwhile = store.session(sessionId).status;
    };
    openWith(files);
    settle();

    const std::optional<Report> report = trash({a});
    {
        const std::lock_guard lock(triedMutex);
        EXPECT_EQ(refusals, QStringList({QStringLiteral("sessionApplying(\"%1\")").arg(sessionId),
                                         QStringLiteral("sessionNotArchived(\"%1\")").arg(sessionId)}));
        EXPECT_EQ(statusMeanwhile, SessionRecord::Status::Applying);
    }
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 1);
    EXPECT_EQ(report->finalStatus, Status::Applied);
    EXPECT_FALSE(coordinator->transfers().transferFailure().has_value());
    EXPECT_EQ(trashedNames(), QStringList{"a.txt"});
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
    EXPECT_FALSE(coordinator->editGate().isArchived());
    ASSERT_FALSE(coordinator->audit().undoableApplyStack().empty());
    EXPECT_EQ(coordinator->audit().undoableApplyStack().back().id, report->planId);
    EXPECT_TRUE(coordinator->canUndo());
    const qint64 archivedEvents = queue->read([&](Database &db) {
        return db.fetchScalar("SELECT COUNT(*) FROM audit_log WHERE session_id = ? AND event = 'archived'",
                              {sessionId})
            ->toInt64();
    });
    // The refused attempt to archive must not leave an event in the audit log either, as if the
    // space had been archived.
    EXPECT_EQ(archivedEvents, 0);
}

// One transfer at a time: a second one asked for while the first runs does not start, and says so.
TEST_F(FileTransfersTest, ASecondTransferWhileOneRunsIsRefusedAndReported)
{
    const QString a = addCard(fileRef("a.txt"));
    const QString b = addCard(fileRef("b.txt"));
    openWith();
    settle();
    // A QCoro task starts running when it is called, not when it is awaited, so the transfer is
    // already marked as running on the next line. The task is kept and awaited only after the
    // second one has been refused.
    QCoro::Task<std::optional<Report>> first = coordinator->transfers().trashFiles({a});
    EXPECT_TRUE(coordinator->transfers().transferRunning());
    EXPECT_FALSE(QCoro::waitFor(coordinator->transfers().trashFiles({b})).has_value());
    ASSERT_TRUE(coordinator->transfers().transferFailure().has_value());
    EXPECT_EQ(coordinator->transfers().transferFailure()->operation, TransferFailure::Operation::Trash);
    EXPECT_EQ(coordinator->transfers().transferFailure()->errorDescription,
              KitLocalization::text("这个空间的另一项文件操作还在进行，请等它结束后再试"));

    // Being refused, the second request must not disturb the first: it still ends with its one
    // file done, and b.txt stays. The task can only be moved, hence the std::move.
    const std::optional<Report> report = QCoro::waitFor(std::move(first));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 1);
    EXPECT_TRUE(QFile::exists(work + "/b.txt"));
    EXPECT_FALSE(coordinator->transfers().transferRunning());
}

TEST_F(FileTransfersTest, TheEditGateAndAShownApplyResultRefuseTheTrash)
{
    const QString a = addCard(fileRef("a.txt"));
    openWith();
    // The two reasons are tried one at a time. The gate is set back to active before the result
    // summary is put up, so the second refusal can only come from the summary.
    coordinator->editGate().markArchived();
    EXPECT_FALSE(trash({a}).has_value());
    coordinator->editGate().markActive();
    AuditTesting::setApplyResultSummary(coordinator->audit(), ApplyResultSummary{1, 0, 0});
    EXPECT_FALSE(trash({a}).has_value());
    EXPECT_TRUE(QFile::exists(work + "/a.txt"));
    EXPECT_EQ(planCount(), 0);
}

// Export ------------------------------------------------------------------------------------------------------------

TEST_F(FileTransfersTest, SubfolderNamesAreUniqueIgnoringCaseAndAvoidWhatTheRootHolds)
{
    struct Case
    {
        const char *name;
        QStringList groupNames;
        QStringList taken;
        QStringList expected;
        bool english = false;
    };
    // Worked through: "photos" clashes with "Photos" when case is ignored and keeps its own
    // spelling as "photos 2". With both "Photos" and "Notes" taken in the root, each group counts
    // from 2 by itself, so the second becomes "Notes 2" and not "Notes 3".
    const std::vector<Case> cases = {
        {"names differing only in case", {"Photos", "photos"}, {}, {"Photos", "photos 2"}},
        {"a name the root already holds", {"Photos"}, {"Photos"}, {"Photos 2"}},
        {"numbering starts again for each group", {"Photos", "Notes"}, {"Photos", "Notes"}, {"Photos 2", "Notes 2"}},
        {"separators become underscores", {"a/b"}, {}, {"a_b"}},
        {"an empty name is the untitled group", {""}, {}, {"未命名组"}},
        {"an empty name under the English anchor", {""}, {}, {"Untitled Group"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const QString &taken : c.taken)
            QDir().mkpath(root.filePath(taken));
        // One database serves the whole loop, so the cards and groups of the previous case are
        // removed, as is the language anchor, which decides the name given to an untitled group.
        // Cards go first because they point at groups.
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        execute("DELETE FROM app_meta WHERE key = 'language_anchor'");
        if (c.english)
            SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::English);
        QStringList groupIds;
        for (const QString &name : c.groupNames) {
            const QString group = addGroup();
            execute("UPDATE groups SET name = ? WHERE id = ?", {name, group});
            // The number of groups made so far names the file: 0.txt, then 1.txt. Each group thus
            // holds one card with a file of its own.
            addCard(fileRef(QString::number(groupIds.size()) + ".txt"), group);
            groupIds.append(group);
        }
        openWith();
        const std::optional<QHash<QString, QString>> names =
            coordinator->transfers().suggestedSubdirNames(std::nullopt, root.path());
        ASSERT_TRUE(names.has_value());
        // The names come in a hash without a dependable order, so they are collected in the order
        // the groups were created to match the expected list.
        QStringList got;
        for (const QString &group : groupIds)
            got.append(names->value(group));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(FileTransfersTest, AnExportCopiesIntoGroupSubfoldersAndKeepsWhatFailedOutOfTheReport)
{
    const QString group = addGroup();
    const QString inGroup = addCard(fileRef("photo.jpg", "p"), group);
    const QString loose = addCard(fileRef("note.txt", "n"));
    const QString failing = addCard(fileRef("broken.txt", "b"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // Only copies whose path contains "broken" fail, so one run holds both outcomes: 2 done and 1
    // failed.
    files->failCall(FileSystem::Call::CopyFile, EIO, 0, [](const QString &path) { return path.contains("broken"); });
    openWith(files);
    settle();
    TempDir root;

    // Only the grouped card needs a name from the map. The loose cards have no group and go
    // straight into the chosen root.
    const std::optional<Report> report =
        exportCards(QSet<QString>{inGroup, loose, failing}, root.path(), {{group, "Pictures"}});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 2);
    EXPECT_EQ(report->failed, 1);
    EXPECT_TRUE(QFile::exists(root.filePath("Pictures/photo.jpg")));
    EXPECT_TRUE(QFile::exists(root.filePath("note.txt")));
    EXPECT_FALSE(QFile::exists(root.filePath("broken.txt")));
    EXPECT_TRUE(QFile::exists(work + "/photo.jpg")) << "an export never moves the original";
    EXPECT_EQ(coordinator->transfers().recentExportReport(), report);
    // A partly failed export sets both the report and a failure. The failure then carries a count
    // and no description, since the run itself did not stop with an error.
    EXPECT_EQ(coordinator->transfers().transferFailure(),
              (TransferFailure{TransferFailure::Operation::Export, 1, std::nullopt}));
    QStringList exported;
    for (const QUrl &url : coordinator->transfers().exportedURLs(report->planId))
        exported.append(url.toLocalFile());
    // Sorted because the order of the URLs is not part of what is tested; "Pictures" comes before
    // "note.txt" since capitals sort first. The failed copy must not be listed.
    exported.sort();
    EXPECT_EQ(exported, (QStringList{root.filePath("Pictures/photo.jpg"), root.filePath("note.txt")}));
    EXPECT_EQ(spaceStatus(), SessionRecord::Status::Active);
    EXPECT_EQ(shownCardIds().size(), 3) << "the canvas does not change";
}

TEST_F(FileTransfersTest, AnExportWhoseCopiesAllFailIsReportedButLeavesTheLastReport)
{
    const QString card = addCard(fileRef("a.txt"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // No condition is given, so the fault is not tied to a path and the only copy fails as on a
    // full disk.
    files->failCall(FileSystem::Call::CopyFile, ENOSPC, 0);
    openWith(files);
    // Planted as the last report so that an overwrite can be noticed. With nothing copied the new
    // report is returned to the caller, but the remembered one has to stay "P0"; in the test
    // above, two finished copies were enough to replace it.
    const Report earlier{QStringLiteral("P0"), 3, 0, 0, Status::Applied};
    FileTransfersTesting::setRecentExportReport(coordinator->transfers(), earlier);
    TempDir root;

    const std::optional<Report> report = exportCards(QSet<QString>{card}, root.path(), {});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, 0);
    EXPECT_EQ(coordinator->transfers().recentExportReport(), earlier);
    ASSERT_TRUE(coordinator->transfers().transferFailure().has_value());
    EXPECT_EQ(coordinator->transfers().transferFailure()->failedCount, 1);
}

TEST_F(FileTransfersTest, ExportsThatCannotRunWriteNothing)
{
    const QString group = addGroup();
    const QString inGroup = addCard(fileRef("a.txt"), group);
    openWith();
    TempDir root;

    // A group without a subfolder name refuses the whole export before anything is built.
    EXPECT_FALSE(exportCards(QSet<QString>{inGroup}, root.path(), {}).has_value());
    ASSERT_TRUE(coordinator->transfers().transferFailure().has_value());
    EXPECT_EQ(coordinator->transfers().transferFailure()->errorDescription,
              KitLocalization::text("无法为导出的卡片确定子文件夹名称，未导出任何文件。"));
    EXPECT_EQ(planCount(), 0);

    // Nothing selected that has a file: no plan, no failure.
    coordinator->transfers().dismissTransferFailure();
    // The failure of the first attempt was dismissed just before, otherwise it would still be
    // there and hide whether this empty export publishes one of its own.
    EXPECT_FALSE(exportCards(QSet<QString>{}, root.path(), {}).has_value());
    EXPECT_FALSE(coordinator->transfers().transferFailure().has_value());

    // An archived space exports nothing.
    coordinator->editGate().markArchived();
    EXPECT_FALSE(coordinator->transfers().canExportSelectedCards());
    // The group is given a name this time, so a missing subfolder name cannot be the reason for
    // the refusal.
    EXPECT_FALSE(exportCards(std::nullopt, root.path(), {{group, "G"}}).has_value());
    EXPECT_EQ(planCount(), 0);
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}

TEST_F(FileTransfersTest, ExportingNeedsSelectedCardsAndNoMarqueeOfGroups)
{
    const QString group = addGroup();
    const QString card = addCard(fileRef("a.txt"), group);
    openWith();
    settle();
    FileTransfers &transfers = coordinator->transfers();
    EXPECT_FALSE(transfers.canExportSelectedCards());
    coordinator->selection().selectCards({card});
    EXPECT_TRUE(transfers.canExportSelectedCards());
    // The card was selected just before and could be exported; selecting its group on the canvas
    // is what takes that away.
    coordinator->selection().selectSpatialGroups({group});
    EXPECT_FALSE(transfers.canExportSelectedCards());
}

// A trash request is refused, silently, while the space refuses edits, for no cards, or while a result page is open.
TEST_F(FileTransfersTest, ATrashRequestIsRefusedWhileTheSpaceCannotTakeIt)
{
    const QString a = addCard(fileRef("a.txt"));
    const struct
    {
        const char *name;
        bool archived;
        bool resultOpen;
        QSet<QString> cards;
    } cases[] = {
        {"no cards", false, false, {}},
        {"an archived space", true, false, {a}},
        {"an apply result page open", false, true, {a}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Here the status is stored before the coordinator opens, so it has to learn of the
        // archived space from the database and not from a call to its gate. The other cases write
        // "active", which also undoes the case before.
        execute("UPDATE sessions SET status = ? WHERE id = ?", {c.archived ? "archived" : "active", sessionId});
        openWith();
        settle();
        // A summary with default values is enough: what counts is that one is present, not its
        // numbers.
        if (c.resultOpen)
            AuditTesting::setApplyResultSummary(coordinator->audit(), ApplyResultSummary{});
        coordinator->transfers().requestTrashCards(c.cards);
        EXPECT_FALSE(coordinator->transfers().pendingTrashRequest().has_value());
        EXPECT_EQ(coordinator->transfers().pendingTrashOtherSpaceCardCount(), 0);
    }
}

} // namespace
} // namespace zelvo::test
