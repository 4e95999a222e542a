/*
 * Drives the apply engine through failing file calls, files that appear or vanish during a run,
 * and runs that die half way, then checks the plan's rows against what is on disk. The fixture's
 * `faults` stands between engine and disk: a fault makes a chosen call return an error code, while
 * `beforeCall` and `afterCall` let a test change the disk, look into the database or throw at an
 * exact point of the run. Several hooks and path tests capture locals by reference, so they must
 * be taken off before those locals go. Tests that loop over cases reset the disk for each one,
 * because names and Trash entries of one case would change the next.
 */
#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/database/session_record.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelvo::test {
namespace {

// Its two helpers search the disk without regard to the plan's own records, so a wrong record
// cannot hide a lost file or a leftover temporary.
class ApplyEngineFaultTest : public ApplyEngineFixture
{
protected:
    /// The contents of every file below the work folder and in the Trash's "files", sorted: what the user owns.
    QList<QByteArray> userContents() const
    {
        // A move or a trip to the Trash leaves this list equal, while a lost, changed or doubled
        // file alters it. Comparing the list before and after a run therefore covers all files at
        // once, though it does not tell where each one lies.
        QList<QByteArray> found;
        for (const QString &root : {work.path(), trashFiles()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            // A file that cannot be read still adds an entry, so it shows up as a difference
            // instead of dropping out of the list.
            while (it.hasNext())
                found << contentsOf(it.next()).value_or(QByteArray("<unreadable>"));
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Looks at the last component of each path in the work tree, so a file counts only when its
    // own name begins with ".zelvo". The Trash and folders outside the work tree are not covered.
    QStringList temporaries() const
    {
        QStringList found;
        for (const QString &entry : workTree()) {
            if (entry.section(QLatin1Char('/'), -1).startsWith(QStringLiteral(".zelvo")))
                found << entry;
        }
        return found;
    }
};

// A plan of three items whose middle one meets an injected failure of one kind of call.
TEST_F(ApplyEngineFaultTest, InjectedFailuresGiveTheItemOutcomeAndKeepEveryFile)
{
    enum class Middle { Move, MoveIntoNewFolder, Trash, Overwrite, Export };
    // One row names the call to fail, the path it must touch and the outcome for the middle item
    // and the one after it. The first item has no column, since it must be done in each row.
    struct Case
    {
        const char *name;
        Middle middle;
        Call call;
        int code;
        /// Which path of the middle item the failing call must touch: "to", "from", "folder", "trash".
        const char *where;
        ItemStatus status;
        // Called only when the item is expected to fail, so the value given in the row that ends
        // as done is not compared with anything.
        std::function<QString()> error;
        /// The status of the item after it: pending when the run stopped.
        ItemStatus next;
        /// Also make the rename fail with EXDEV so the move goes through a copy.
        bool acrossVolumes = false;
        /// Which matching call fails (the overwrite's own trash move also touches the target path).
        int nth = 1;
    };
    // These return closures rather than texts, so a message is built at the moment it is compared.
    const auto describe = [](int code) { return [code] { return fileErrorDescription(code); }; };
    const auto stored = [](Key key) { return [key] { return text(key); }; };
    const auto storedWith = [](Key key, int code) { return [key, code] { return text(key, fileErrorDescription(code)); }; };
    // The rows follow one rule: an error of the disk or of permissions in a move or copy stops the
    // run and leaves the last item pending, whereas an occupied target or a refusal by the Trash
    // concerns that item alone and the run goes on. In the overwrite rows with `nth` 2, the first
    // rename that touches the target takes the old file to the Trash, and the second brings the
    // new file in.
    const std::vector<Case> cases{
        {"move ENOSPC", Middle::Move, Call::RenameNoReplace, ENOSPC, "to", ItemStatus::Failed, describe(ENOSPC), ItemStatus::Pending},
        {"move EIO", Middle::Move, Call::RenameNoReplace, EIO, "to", ItemStatus::Failed, describe(EIO), ItemStatus::Pending},
        {"move EACCES", Middle::Move, Call::RenameNoReplace, EACCES, "to", ItemStatus::Failed, describe(EACCES), ItemStatus::Pending},
        {"move ENOENT", Middle::Move, Call::RenameNoReplace, ENOENT, "to", ItemStatus::Failed, describe(ENOENT), ItemStatus::Pending},
        {"move EEXIST", Middle::Move, Call::RenameNoReplace, EEXIST, "to", ItemStatus::Failed, stored(Key::TargetOccupied), ItemStatus::Done},
        {"move EXDEV goes through a copy", Middle::Move, Call::RenameNoReplace, EXDEV, "to", ItemStatus::Done, stored(Key::UnknownReason), ItemStatus::Done},
        {"cross-volume copy ENOSPC", Middle::Move, Call::CopyFile, ENOSPC, "from", ItemStatus::Failed, describe(ENOSPC), ItemStatus::Pending, true},
        {"cross-volume copy EIO", Middle::Move, Call::CopyFile, EIO, "from", ItemStatus::Failed, describe(EIO), ItemStatus::Pending, true},
        {"cross-volume sync EIO", Middle::Move, Call::SyncDirectory, EIO, "folder", ItemStatus::Failed, describe(EIO), ItemStatus::Pending, true},
        {"cross-volume naming EIO", Middle::Move, Call::Link, EIO, "to", ItemStatus::Failed, describe(EIO), ItemStatus::Pending, true},
        {"cross-volume source removal EACCES", Middle::Move, Call::Unlink, EACCES, "from", ItemStatus::Failed, describe(EACCES), ItemStatus::Pending, true},
        {"folder EACCES", Middle::MoveIntoNewFolder, Call::MakeDirectory, EACCES, "folder", ItemStatus::Failed, describe(EACCES), ItemStatus::Pending},
        {"folder ENOSPC", Middle::MoveIntoNewFolder, Call::MakeDirectory, ENOSPC, "folder", ItemStatus::Failed, describe(ENOSPC), ItemStatus::Pending},
        {"trash reservation EIO", Middle::Trash, Call::CreateFile, EIO, "trash", ItemStatus::Failed, storedWith(Key::TrashFailed, EIO), ItemStatus::Done},
        {"trash reservation ENOSPC", Middle::Trash, Call::CreateFile, ENOSPC, "trash", ItemStatus::Failed, storedWith(Key::TrashFailed, ENOSPC), ItemStatus::Done},
        {"trash move EACCES", Middle::Trash, Call::RenameNoReplace, EACCES, "trash", ItemStatus::Failed, storedWith(Key::TrashFailed, EACCES), ItemStatus::Done},
        {"trash move EXDEV", Middle::Trash, Call::RenameNoReplace, EXDEV, "trash", ItemStatus::Failed, storedWith(Key::TrashFailed, EXDEV), ItemStatus::Done},
        {"overwrite trash EIO", Middle::Overwrite, Call::RenameNoReplace, EIO, "trash", ItemStatus::Failed, storedWith(Key::OverwriteTrashFailed, EIO), ItemStatus::Done},
        {"overwrite move EIO restores the target", Middle::Overwrite, Call::RenameNoReplace, EIO, "to", ItemStatus::Failed,
         [] { return fileErrorDescription(EIO) + text(Key::OverwrittenTargetRestored); }, ItemStatus::Pending, false, 2},
        {"overwrite move EEXIST restores the target", Middle::Overwrite, Call::RenameNoReplace, EEXIST, "to", ItemStatus::Failed,
         [] { return text(Key::TargetOccupied) + text(Key::OverwrittenTargetRestored); }, ItemStatus::Done, false, 2},
        {"export copy ENOSPC", Middle::Export, Call::CopyFile, ENOSPC, "from", ItemStatus::Failed, describe(ENOSPC), ItemStatus::Pending},
        {"export copy EACCES", Middle::Export, Call::CopyFile, EACCES, "from", ItemStatus::Failed, describe(EACCES), ItemStatus::Pending},
        {"export EEXIST", Middle::Export, Call::Link, EEXIST, "to", ItemStatus::Failed, stored(Key::TargetOccupied), ItemStatus::Done},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh disk, the files and Trash entries of the previous row would count in
        // this row's listings and could take the names it expects to be free.
        resetDisk();
        faults->clearFaults();

        QString first, middle, last;
        const QString firstRef = addFile(QStringLiteral("s/first.txt"), "first", &first);
        const QString middleRef = addFile(QStringLiteral("s/middle.txt"), "middle", &middle);
        const QString lastRef = addFile(QStringLiteral("s/last.txt"), "last", &last);
        const bool isExport = c.middle == Middle::Export;
        QString middleTarget = work.filePath(QStringLiteral("d/middle.txt"));
        work.makeDir(QStringLiteral("d"));
        // Suits the plain move and the export as it is; the switch below changes the item for the
        // other kinds.
        PlanBuilder::DraftItem middleItem = item(middleRef, Op::Move, middle, middleTarget);
        switch (c.middle) {
        case Middle::Move:
        case Middle::Export:
            break;
        case Middle::MoveIntoNewFolder:
            // Only "d" has been made, so the engine must create "d/new" itself, which is the call
            // these rows let fail.
            middleTarget = work.filePath(QStringLiteral("d/new/middle.txt"));
            middleItem.toPath = middleTarget;
            break;
        case Middle::Trash:
            middleItem = item(middleRef, Op::Trash, middle, QString());
            break;
        case Middle::Overwrite:
            work.writeFile(QStringLiteral("d/middle.txt"), "old target");
            middleItem.overwrite = true;
            break;
        }
        // Taken after the switch, so that the "old target" of an overwrite counts among the files
        // that must survive.
        const QList<QByteArray> before = userContents();

        // Derived from the final target: "d/new" for the new folder rows and "d" for the others.
        // The sync row relies on the latter, as it fails the sync of the target's folder.
        const QString middleFolder = QFileInfo(middleTarget).path();
        // Turns the row's `where` into a test on paths. The last branch takes any path below the
        // Trash, so it fits both the reservation's file and the move of the file itself; the row's
        // `call` decides which of them fails.
        const auto matches = [&, where = QString::fromLatin1(c.where)](const QString &path) {
            if (where == QLatin1String("to"))
                return path == middleTarget;
            if (where == QLatin1String("from"))
                return path == middle;
            if (where == QLatin1String("folder"))
                return path == middleFolder;
            return path.startsWith(home.dataHome() + QStringLiteral("/Trash/"));
        };
        // The 0 lets this fault hit every matching rename instead of a single one. The direct move
        // then cannot succeed, and the row's own fault strikes a later step of the copy that
        // replaces it.
        if (c.acrossVolumes)
            faults->failCall(Call::RenameNoReplace, EXDEV, 0, [&](const QString &path) { return path == middleTarget; });
        FaultInjectingFileSystem::Fault fault;
        fault.call = c.call;
        fault.errorCode = c.code;
        fault.onCall = c.nth;
        fault.pathMatches = matches;
        fault.afterPartialCopy = c.call == Call::CopyFile;
        faults->addFault(fault);

        ApplyEngine::ExecutionReport result;
        const QString planId
            = run({item(firstRef, Op::Move, first, work.filePath(QStringLiteral("d/first.txt"))), middleItem,
                   item(lastRef, Op::Move, last, work.filePath(QStringLiteral("d/last.txt")))},
                  isExport ? PlanRecord::Kind::Export : PlanRecord::Kind::Apply, &result);
        // The path tests refer to locals of this pass through the loop and must not outlive it.
        faults->clearFaults();

        const std::vector<PlanItemRecord> items = itemsOf(planId);
        EXPECT_EQ(items[0].status, ItemStatus::Done);
        EXPECT_EQ(items[1].status, c.status) << items[1].error.value_or(QString()).toStdString();
        if (c.status == ItemStatus::Failed) {
            EXPECT_EQ(items[1].error.value_or(QString()), c.error());
        }
        EXPECT_EQ(items[2].status, c.next);
        // The first item is done in every row, so the plan is applied exactly when the other two
        // are as well. A move that meets EEXIST gives failed and done, hence partial, although
        // nothing is pending.
        EXPECT_EQ(plan(planId).status,
                  c.status == ItemStatus::Done && c.next == ItemStatus::Done ? PlanStatus::Applied : PlanStatus::Partial);
        // Only the last item can be pending here, as the table expects the middle one to be either
        // done or failed.
        EXPECT_EQ(result.pending, c.next == ItemStatus::Pending ? 1 : 0);

        // No user file lost or changed, no temporary left behind; an export adds its copies and nothing else.
        QList<QByteArray> after = userContents();
        // A finished export leaves the source and its copy, so one instance of each copy's
        // contents is taken out before the comparison. In the EEXIST row "first" and "last" are
        // each found twice; removing one of each leaves the three sources.
        if (isExport) {
            for (const PlanItemRecord &done : items) {
                if (done.status == ItemStatus::Done)
                    after.removeOne(*contentsOf(done.toPath));
            }
        }
        // For the row where the source cannot be removed, this also proves that the finished copy
        // was taken away again, since "middle" would otherwise be listed twice.
        EXPECT_EQ(after, before);
        EXPECT_EQ(temporaries(), QStringList());
        // Beyond being somewhere, the file must still be at its old place after a failed move,
        // overwrite or trash.
        if (c.status == ItemStatus::Failed && c.middle != Middle::Export) {
            EXPECT_EQ(contentsOf(middle), QByteArray("middle"));
        }
        if (c.middle == Middle::Overwrite && c.status == ItemStatus::Failed && c.where == QLatin1String("trash")) {
            EXPECT_EQ(contentsOf(middleTarget), QByteArray("old target"));
        }
        // A failed trash must give up its reservation in both places, the ".trashinfo" on disk and
        // the path in the item's row. A path left behind would point at a file that never arrived.
        if (c.middle == Middle::Trash && c.status == ItemStatus::Failed) {
            EXPECT_TRUE(trashInfoEntries().isEmpty()) << trashInfoEntries().join(u',').toStdString();
            EXPECT_EQ(items[1].trashedPath, std::nullopt);
        }
    }
}

TEST_F(ApplyEngineFaultTest, FileAppearingAtTheTargetBeforeTheMoveIsNeverReplaced)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "mine", &a);
    const QString target = work.filePath(QStringLiteral("d/a.txt"));
    // The hook runs just before the rename, later than any look the engine took at the target
    // beforehand. So only a rename that itself refuses to replace can protect the file that
    // appears here.
    faults->beforeCall = [&](Call call, const QString &path) {
        if (call == Call::RenameNoReplace && path == target && !exists(target))
            work.writeFile(QStringLiteral("d/a.txt"), "intruder");
    };
    const QString planId = run({item(aRef, Op::Move, a, target)});
    faults->beforeCall = nullptr;
    EXPECT_EQ(itemsOf(planId)[0].status, ItemStatus::Failed);
    EXPECT_EQ(itemsOf(planId)[0].error, text(Key::TargetOccupied));
    EXPECT_EQ(contentsOf(target), QByteArray("intruder"));
    EXPECT_EQ(contentsOf(a), QByteArray("mine"));
    EXPECT_EQ(ref(aRef).currentPath, a);
}

// Items into a folder the run has already made do not look for it again. When the folder goes away before a later
// item moves, that item makes it again; when a file took its name, the item fails and the file is left alone.
TEST_F(ApplyEngineFaultTest, DestinationFolderGoneDuringTheRunIsMadeAgainOrRefused)
{
    struct Case
    {
        const char *name;
        bool fileTakesTheName;
        ItemStatus second;
    };
    for (const Case &c : {Case{"folder removed", false, ItemStatus::Done},
                          Case{"file in its place", true, ItemStatus::Failed}}) {
        SCOPED_TRACE(c.name);
        resetDisk();
        QString a, b;
        const QString aRef = addFile(QStringLiteral("s/a.txt"), "a", &a);
        const QString bRef = addFile(QStringLiteral("s/b.txt"), "b", &b);
        const QString folder = work.filePath(QStringLiteral("d/new"));
        const QString aTarget = folder + QStringLiteral("/a.txt");
        const QString bTarget = folder + QStringLiteral("/b.txt");
        // The test for `aTarget` limits this to one time: the first attempt to move b finds a in
        // the folder, and the hook then takes a away. When the engine makes the folder again and
        // repeats the rename, `aTarget` is missing and the hook returns without touching anything.
        faults->beforeCall = [&](Call call, const QString &path) {
            if (call != Call::RenameNoReplace || path != bTarget || !exists(aTarget))
                return;
            // The user takes the first file and the new folder away before the second move.
            moveByHand(aTarget, work.filePath(QStringLiteral("a-back.txt")));
            // rmdir removes only an empty folder, which is why the first file is moved out before
            // it. A failing ASSERT here leaves the hook, not the whole test.
            ASSERT_TRUE(QDir().rmdir(folder));
            if (c.fileTakesTheName)
                work.writeFile(QStringLiteral("d/new"), "not a folder");
        };
        const QString planId = run({item(aRef, Op::Move, a, aTarget), item(bRef, Op::Move, b, bTarget)});
        faults->beforeCall = nullptr;

        const std::vector<PlanItemRecord> items = itemsOf(planId);
        EXPECT_EQ(items[0].status, ItemStatus::Done);
        EXPECT_EQ(items[1].status, c.second);
        if (c.fileTakesTheName) {
            // A file under the folder's name is reported like an occupied target, and the source
            // stays where it was.
            EXPECT_EQ(items[1].error, text(Key::TargetOccupied));
            EXPECT_EQ(contentsOf(folder), QByteArray("not a folder"));
            EXPECT_EQ(contentsOf(b), QByteArray("b"));
        } else {
            EXPECT_EQ(contentsOf(bTarget), QByteArray("b"));
            // The item that makes the folder again records it as its own creation, even though the
            // first item had already made it once.
            EXPECT_EQ(items[1].createdDirs, std::optional<QStringList>(QStringList{folder}));
            EXPECT_EQ(ref(bRef).currentPath, bTarget);
        }
    }
}

TEST_F(ApplyEngineFaultTest, IntruderAfterAnOverwriteKeepsTheOldTargetInTheTrash)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "mine", &a);
    const QString target = work.writeFile(QStringLiteral("d/a.txt"), "old target");
    // While the old target is still in place the condition is false, so the move to the Trash goes
    // undisturbed. The intruder arrives between that move and the one that brings the new file in.
    faults->beforeCall = [&](Call call, const QString &path) {
        if (call == Call::RenameNoReplace && path == target && !exists(target))
            work.writeFile(QStringLiteral("d/a.txt"), "intruder");
    };
    const QString planId = run({item(aRef, Op::Move, a, target, true)});
    faults->beforeCall = nullptr;
    const PlanItemRecord failed = itemsOf(planId)[0];
    EXPECT_EQ(failed.status, ItemStatus::Failed);
    // The old target cannot go back to its place, since the intruder holds it. It therefore stays
    // in the Trash, the error names its entry there, and `trashedPath` keeps the full path; if
    // that were cleared, the record would no longer lead to the file.
    EXPECT_EQ(failed.error, text(Key::TargetOccupied) + text(Key::OverwrittenTargetInTrash, QStringLiteral("a.txt")));
    EXPECT_EQ(failed.trashedPath, trashFiles() + QStringLiteral("/a.txt"));
    EXPECT_EQ(contentsOf(target), QByteArray("intruder"));
    EXPECT_EQ(contentsOf(a), QByteArray("mine"));
    EXPECT_EQ(contentsOf(trashFiles() + QStringLiteral("/a.txt")), QByteArray("old target"));
}

TEST_F(ApplyEngineFaultTest, ATrashPlaceIsOnRecordBeforeItsInfoIsMadeAndATakenNameIsChosenAgain)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "mine", &a);
    const QString theirs = trashInfo() + QStringLiteral("/a.txt.trashinfo");
    // What another connection reads from the item at the moment each ".trashinfo" is made.
    auto other = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")), {.readOnly = true});
    QStringList recordedAtClaim;
    // The foreign record is written through `inner()`, past the hooks, so it does not count as one
    // of the engine's claims. Its `exists` test limits the intrusion to the first claim.
    faults->beforeCall = [&](Call call, const QString &path) {
        if (call != Call::CreateFile || !path.startsWith(trashInfo()))
            return;
        // A second connection sees only what is committed, so a path read here proves that the
        // place was on record before its ".trashinfo" was made. The plan has one item, hence no
        // WHERE; a place not yet recorded would read as an empty text.
        recordedAtClaim << other->read([](Database &db) {
            return db.fetchTexts(QStringLiteral("SELECT ifnull(trashed_path, '') FROM plan_items")).value(0);
        });
        // Another program takes the first name between the choice and the claim.
        if (path == theirs && !exists(theirs))
            faults->inner().createFile(theirs, "their record");
    };
    const QString planId = run({item(aRef, Op::Trash, a, {})});
    faults->beforeCall = nullptr;

    const PlanItemRecord done = itemsOf(planId)[0];
    EXPECT_EQ(done.status, ItemStatus::Done);
    EXPECT_EQ(done.trashedPath, trashFiles() + QStringLiteral("/a.txt.2"));
    // Two claims, two records: the engine must replace the first path with the new choice before
    // it tries again. If it kept "a.txt" on record while claiming "a.txt.2", a run that died in
    // between would leave a row pointing at the other program's entry.
    EXPECT_EQ(recordedAtClaim, (QStringList{trashFiles() + QStringLiteral("/a.txt"),
                                            trashFiles() + QStringLiteral("/a.txt.2")}));
    EXPECT_EQ(contentsOf(theirs), QByteArray("their record"));
    EXPECT_EQ(contentsOf(trashFiles() + QStringLiteral("/a.txt.2")), QByteArray("mine"));
    EXPECT_TRUE(exists(trashInfo() + QStringLiteral("/a.txt.2.trashinfo")));
}

TEST_F(ApplyEngineFaultTest, AFailedClaimOfATrashPlaceTakesItOffTheRecord)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "mine", &a);
    // The 1 makes only the first matching create fail. EACCES, unlike a name that is already
    // taken, is no reason to choose another name, so the item fails.
    faults->failCall(Call::CreateFile, EACCES, 1, [&](const QString &path) { return path.startsWith(trashInfo()); });
    const QString planId = run({item(aRef, Op::Trash, a, {})});

    const PlanItemRecord failed = itemsOf(planId)[0];
    EXPECT_EQ(failed.status, ItemStatus::Failed);
    EXPECT_FALSE(failed.trashedPath);
    // Asks the table itself, so that the column is known to be NULL and not merely read as absent.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM plan_items WHERE trashed_path IS NOT NULL")), 0);
    EXPECT_EQ(contentsOf(a), QByteArray("mine"));
    EXPECT_EQ(trashEntries(), QStringList());
    EXPECT_EQ(trashInfoEntries(), QStringList());
}

TEST_F(ApplyEngineFaultTest, FailingBookkeepingAfterTheMoveLeavesTheItemForRecovery)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString target = work.filePath(QStringLiteral("d/a.txt"));
    const PlanRecord frozen = engine->freeze(draftOf({item(aRef, Op::Move, a, target)}), spaceId,
                                             PlanRecord::Kind::Apply, at(1));
    // A TEMP trigger exists only in the connection that made it, so it has to be created through
    // `queue`, which the engine uses too. It aborts any update that would set an item to done,
    // which strikes after the file has already moved.
    queue->inDatabase([](Database &db) {
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_done BEFORE UPDATE ON plan_items WHEN NEW.status = 'done' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    });
    // A failure to record is not the item's failure: it must leave `execute` as an exception
    // instead of being written down as a failed move.
    EXPECT_ANY_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)));
    // The file moved; the row is not relabelled and nothing moved the file back.
    EXPECT_EQ(itemsOf(frozen.id)[0].status, ItemStatus::Pending);
    // Staying in the applying state is what marks the plan as unfinished, so that a later run
    // judges its items again.
    EXPECT_EQ(plan(frozen.id).status, PlanStatus::Applying);
    EXPECT_EQ(contentsOf(target), QByteArray("a"));
    EXPECT_FALSE(exists(a));

    queue->inDatabase([](Database &db) { db.execute(QStringLiteral("DROP TRIGGER refuse_done")); });
    // The second run finds the file at its destination and no longer at its source, so it records
    // the item as done with a note instead of trying a move that would fail with ENOENT.
    const ApplyEngine::ExecutionReport again = engine->execute(frozen.id, std::nullopt, 0, at(3));
    EXPECT_EQ(again.finalStatus, PlanStatus::Applied);
    EXPECT_EQ(itemsOf(frozen.id)[0].error, text(Key::RecoveredAtDestination));
    EXPECT_EQ(ref(aRef).currentPath, target);
}

TEST_F(ApplyEngineFaultTest, FailingReferenceUpdateIsFinishedByTheNextRun)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString target = work.filePath(QStringLiteral("d/a.txt"));
    const PlanRecord frozen = engine->freeze(
        draftOf({item(aRef, Op::Move, a, target), item(bRef, Op::Move, b, work.filePath(QStringLiteral("d/b.txt")))}),
        spaceId, PlanRecord::Kind::Apply, at(1));
    // Here it is the file's own record that cannot be updated, whichever column changes. The
    // item's move on disk has happened by then, while the reference still names the old path.
    queue->inDatabase([](Database &db) {
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_ref BEFORE UPDATE ON file_refs "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    });
    EXPECT_ANY_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)));
    EXPECT_EQ(ref(aRef).currentPath, a);
    // The run ends at the first item, and the second has not been started.
    EXPECT_EQ(itemsOf(frozen.id)[1].status, ItemStatus::Pending);
    queue->inDatabase([](Database &db) { db.execute(QStringLiteral("DROP TRIGGER refuse_ref")); });

    // One more run both brings the reference of the moved file up to date and carries out the move
    // that was left.
    EXPECT_EQ(engine->execute(frozen.id, std::nullopt, 0, at(3)).finalStatus, PlanStatus::Applied);
    EXPECT_EQ(ref(aRef).currentPath, target);
    EXPECT_EQ(ref(bRef).currentPath, work.filePath(QStringLiteral("d/b.txt")));
}

TEST_F(ApplyEngineFaultTest, MoveToAnotherFileSystemAndUndoItBack)
{
    struct stat shm {};
    struct stat here {};
    // Two different device numbers are needed: on a single file system the rename would simply
    // succeed, and no copy would be tested.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(work.path()).constData(), &here) != 0
        || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir other(QStringLiteral("/dev/shm/zelvo-apply-XXXXXX"));
    ASSERT_TRUE(other.isValid());

    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), QByteArray(100000, 'x'), &a);
    // "sub" does not exist yet, so the run has to create it, and the undo further down has to
    // remove it again.
    const QString target = other.path() + QStringLiteral("/sub/a.txt");
    const QString planId = run({item(aRef, Op::Move, a, target)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(contentsOf(target), QByteArray(100000, 'x'));
    EXPECT_EQ(ref(aRef).currentPath, target);
    // `temporaries()` looks only at the work folder, so the folder on the other file system is
    // listed here, hidden names included.
    EXPECT_EQ(QDir(other.path() + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("a.txt")});

    EXPECT_EQ(engine->undo(planId, at(10)).finalStatus, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(a), QByteArray(100000, 'x'));
    // The undo crosses the file systems in the other direction and also removes the folder that
    // the run had made.
    EXPECT_FALSE(exists(other.path() + QStringLiteral("/sub")));
    EXPECT_EQ(temporaries(), QStringList());
}

TEST_F(ApplyEngineFaultTest, ExportCopyStoppedAfterItsLastStepIsRecognisedButAForeignCopyIsNot)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString aCopy = work.filePath(QStringLiteral("out/a.txt"));
    const QString bCopy = work.filePath(QStringLiteral("out/b.txt"));
    // The user made a copy of b with the same data and time before: it is not this plan's work.
    work.makeDir(QStringLiteral("out"));
    ASSERT_TRUE(QFile::copy(b, bCopy));
    struct stat source {};
    ASSERT_EQ(::stat(QFile::encodeName(b).constData(), &source), 0);
    // Taken over to the nanosecond, because a plain copy gets times of its own. With contents,
    // size and modification time all equal, the file alone cannot show who made it, and the engine
    // has to go by its own record.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(bCopy).constData(), times, 0), 0);

    const PlanRecord frozen = engine->freeze(draftOf({item(aRef, Op::Move, a, aCopy), item(bRef, Op::Move, b, bCopy)}),
                                             spaceId, PlanRecord::Kind::Export, at(1));
    // Thrown from a hook to leave `execute` at an exact point; having its own type, it cannot be
    // mistaken for an error of the engine.
    struct Stop
    {
    };
    // The copy of a is complete and named; the run dies when its temporary name has just gone.
    faults->afterCall = [](Call call, const QString &path, int result) {
        if (call == Call::Unlink && result == 0 && path.contains(QStringLiteral("/.zelvo-")))
            throw Stop{};
    };
    // The run dies with the copy of a complete but its item not yet recorded as done, and before b
    // has been started.
    EXPECT_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)), Stop);
    faults->afterCall = nullptr;

    engine->recoverInterruptedRuns(at(3));
    std::vector<PlanItemRecord> items = itemsOf(frozen.id);
    // The copy of a had been started according to its row, so the file at its destination is
    // accepted as this plan's work. The one for b had not, so its equal file proves nothing and
    // the item stays pending.
    EXPECT_EQ(items[0].status, ItemStatus::Done);
    EXPECT_EQ(items[0].error, text(Key::RecoveredAtDestination));
    EXPECT_EQ(items[1].status, ItemStatus::Pending);

    // Now b is really tried, meets the user's file under the target name and fails without
    // replacing it.
    engine->retryFailed(frozen.id, 0, at(4));
    items = itemsOf(frozen.id);
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].error, text(Key::TargetOccupied));
    EXPECT_EQ(contentsOf(aCopy), QByteArray("a"));
    EXPECT_EQ(contentsOf(bCopy), QByteArray("b"));
    EXPECT_EQ(temporaries(), QStringList());

    // Rolling the export back takes our copy to the Trash and leaves the user's copy alone.
    engine->rollback(frozen.id, at(5));
    // Only a is done, so the plan has only that copy to take back.
    EXPECT_FALSE(exists(aCopy));
    EXPECT_EQ(contentsOf(bCopy), QByteArray("b"));
}

/// Stops the engine right after one changing file call, as if the process had died there.
struct Stop
{
};

TEST_F(ApplyEngineFaultTest, StartUpRecoveryJudgesPlansLeftApplying)
{
    // A move, a trash and an overwrite; the run dies after the call named by each case.
    struct Case
    {
        const char *name;
        Call call;
        // Counts successful calls of the given kind only, starting from 1.
        int nth;
        /// Expected item statuses after recovery.
        std::vector<ItemStatus> statuses;
    };
    // The whole run makes four renames: a to its target, b to the Trash, the old c to the Trash,
    // and the new c into its place. The first created file is the reservation for b. A stop after
    // the third rename is the delicate one: the old c has left its place and nothing has replaced
    // it, so recovery must bring it back and leave the item pending.
    const std::vector<Case> cases{
        {"after the first move", Call::RenameNoReplace, 1, {ItemStatus::Done, ItemStatus::Pending, ItemStatus::Pending}},
        {"after the trash reservation", Call::CreateFile, 1, {ItemStatus::Done, ItemStatus::Pending, ItemStatus::Pending}},
        {"after the trash", Call::RenameNoReplace, 2, {ItemStatus::Done, ItemStatus::Done, ItemStatus::Pending}},
        {"after the overwritten target went to the Trash", Call::RenameNoReplace, 3,
         {ItemStatus::Done, ItemStatus::Done, ItemStatus::Pending}},
        {"after the overwriting move", Call::RenameNoReplace, 4, {ItemStatus::Done, ItemStatus::Done, ItemStatus::Done}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetDisk();
        QString a, b, cPath;
        const QString aRef = addFile(QStringLiteral("s/a.txt"), "a", &a);
        const QString bRef = addFile(QStringLiteral("s/b.txt"), "b", &b);
        const QString cRef = addFile(QStringLiteral("s/c.txt"), "c", &cPath);
        const QString occupied = work.writeFile(QStringLiteral("d/c.txt"), "old c");
        // Written in sorted order, as it is compared with sorted lists further down.
        const QList<QByteArray> before = [&] {
            QList<QByteArray> found{"a", "b", "c", "old c"};
            return found;
        }();
        const PlanRecord frozen = engine->freeze(
            draftOf({item(aRef, Op::Move, a, work.filePath(QStringLiteral("d/a.txt"))),
                     item(bRef, Op::Trash, b, QString()), item(cRef, Op::Move, cPath, occupied, true)}),
            spaceId, PlanRecord::Kind::Apply, at(1));
        // `execute` is called directly here, so the test itself puts the session into the applying
        // state. Recovery has to return it to active.
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("UPDATE sessions SET status = 'applying' WHERE id = ?"), {spaceId});
        });

        int seen = 0;
        faults->resetCounts();
        // The count goes up only for a matching call that succeeded, because && stops before
        // `++seen` otherwise.
        faults->afterCall = [&](Call call, const QString &, int result) {
            if (call == c.call && result == 0 && ++seen == c.nth)
                throw Stop{};
        };
        EXPECT_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)), Stop);
        faults->afterCall = nullptr;

        // Recovery has only the rows and the disk to go by: the run was cut off after a file call
        // and before its result could be recorded.
        const ApplyEngine::RecoveryReport recovered = engine->recoverInterruptedRuns(at(3));
        EXPECT_EQ(recovered.reactivatedSessionIds, QStringList{spaceId});
        EXPECT_EQ(SessionStore(queue).session(spaceId).status, SessionRecord::Status::Active);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        const std::vector<PlanItemRecord> items = itemsOf(frozen.id);
        for (size_t index = 0; index < items.size(); ++index)
            EXPECT_EQ(items[index].status, c.statuses[index]) << "item " << index;
        // An overwrite that did not finish leaves the file it was to replace at its place, not in the Trash.
        if (items[2].status != ItemStatus::Done) {
            EXPECT_EQ(contentsOf(occupied), QByteArray("old c"));
            EXPECT_EQ(items[2].trashedPath, std::nullopt);
        }
        // Recovery alone can complete a plan when the stop came after the last file call; in the
        // other cases the plan closes as partial and waits for a retry.
        const bool allDone = std::all_of(c.statuses.begin(), c.statuses.end(),
                                         [](ItemStatus s) { return s == ItemStatus::Done; });
        EXPECT_EQ(plan(frozen.id).status, allDone ? PlanStatus::Applied : PlanStatus::Partial);
        EXPECT_EQ(eventsOf(frozen.id).last(), QStringLiteral("apply_finished"));
        EXPECT_EQ(temporaries(), QStringList());

        // Whatever remained runs on retry, and every file is somewhere, once.
        if (!allDone) {
            EXPECT_EQ(engine->retryFailed(frozen.id, 0, at(4)).finalStatus, PlanStatus::Applied);
        }
        const std::vector<PlanItemRecord> finished = itemsOf(frozen.id);
        // The two paths mean different things: for the second item it is where the file itself
        // went, for the third where the file it replaced went. Both are dereferenced below, hence
        // the ASSERT.
        ASSERT_TRUE(finished[1].trashedPath && finished[2].trashedPath);
        QList<QByteArray> after;
        // These are the four places where the data must be in the end, whichever call the run died
        // after.
        for (const QString &path : {work.filePath(QStringLiteral("d/a.txt")), *finished[1].trashedPath, occupied,
                                    *finished[2].trashedPath})
            after << contentsOf(path).value_or(QByteArray("<missing>"));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        // The check above proves that the expected places are filled; this one proves that there
        // is no fifth file, such as a second copy left by the retry.
        EXPECT_EQ(userContents(), before);
        EXPECT_EQ(ref(aRef).currentPath, work.filePath(QStringLiteral("d/a.txt")));
        EXPECT_EQ(ref(bRef).status, FileRefRecord::Status::Trashed);
        EXPECT_EQ(ref(cRef).currentPath, occupied);
        // Each file in the Trash keeps its ".trashinfo", so a file manager can put it back.
        EXPECT_TRUE(exists(SafeFileOperations::trashInfoPathFor(*finished[1].trashedPath)));
        EXPECT_TRUE(exists(SafeFileOperations::trashInfoPathFor(*finished[2].trashedPath)));
    }
}

// With a write-ahead log a run's commits are relaxed, except the ones a file operation relies on: the started mark
// of a copy across volumes and the Trash place of a file about to go there must be committed, and synced, before
// the operation begins.
TEST_F(ApplyEngineFaultTest, WritesThatAFileOperationReliesOnAreSyncedBeforeIt)
{
    // The distinction tested here exists only with a write-ahead log, so a database that cannot
    // use one ends the test at once.
    ASSERT_TRUE(queue->useWriteAheadLog());
    QString moved;
    QString trashed;
    const QString movedRef = addFile(QStringLiteral("far.txt"), QByteArray(5000, 'f'), &moved);
    const QString trashedRef = addFile(QStringLiteral("gone.txt"), "gone", &trashed);
    // EXDEV on each rename of this source sends the move through a copy, the kind of operation
    // that needs a started mark first.
    faults->failCall(Call::RenameNoReplace, EXDEV, 0, [&](const QString &path) { return path == moved; });

    // A separate connection sees only committed rows, so it cannot be misled by a change that the
    // engine has written but not yet committed.
    auto observer = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")), {.readOnly = true});
    struct Seen
    {
        qint64 synchronous = -1;
        std::optional<Row> row;
    };
    std::optional<Seen> atCopy;
    std::optional<Seen> atTrash;
    const auto look = [&](const QString &refId) {
        Seen seen;
        seen.synchronous
            = queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA synchronous"))->toInt64(); });
        seen.row = observer->read([&](Database &db) {
            return db.fetchOne(QStringLiteral("SELECT status, executed_at, trashed_path FROM plan_items WHERE file_ref_id = ?"),
                               {refId});
        });
        return seen;
    };
    // Only the first look of each kind is kept, taken just before the copy or the move to the
    // Trash begins. Later calls may come when the setting has been relaxed again.
    faults->beforeCall = [&](Call call, const QString &path) {
        if (call == Call::CopyFile && !atCopy)
            atCopy = look(movedRef);
        if (call == Call::RenameNoReplace && path.contains(QStringLiteral("/Trash/files/")) && !atTrash)
            atTrash = look(trashedRef);
    };

    const QString planId = run({item(movedRef, Op::Move, moved, work.path() + QStringLiteral("/dest/far.txt")),
                                item(trashedRef, Op::Trash, trashed, QString())});
    faults->beforeCall = nullptr;
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);

    ASSERT_TRUE(atCopy && atCopy->row);
    // In SQLite 2 stands for FULL, which syncs the write-ahead log at every commit; NORMAL, 1,
    // does not.
    EXPECT_EQ(atCopy->synchronous, 2) << "the started mark was committed without a sync";
    EXPECT_EQ(atCopy->row->text(u"status"), QStringLiteral("pending"));
    // A time of execution on an item that is still pending is the started mark. After a crash it
    // tells a copy that may have begun from one that was never tried.
    EXPECT_TRUE(atCopy->row->optionalText(u"executed_at").has_value());
    ASSERT_TRUE(atTrash && atTrash->row);
    EXPECT_EQ(atTrash->synchronous, 2) << "the Trash place was committed without a sync";
    EXPECT_EQ(atTrash->row->text(u"status"), QStringLiteral("pending"));
    EXPECT_TRUE(atTrash->row->text(u"trashed_path").contains(QStringLiteral("/Trash/files/")));
}

// A run of copies into one folder commits the started marks of the following items with the first copy's mark: each
// copy still finds its own mark on disk before it begins, and a run that stops early takes back the marks of the items
// it never reached.
TEST_F(ApplyEngineFaultTest, EachCopyFindsItsMarkOnDiskAndAStoppedRunTakesBackUnusedMarks)
{
    ASSERT_TRUE(queue->useWriteAheadLog());
    constexpr int kFiles = 5;
    std::vector<PlanBuilder::DraftItem> items;
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) {
        QString source;
        const QString refId = addFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray(10 + i, 'x'), &source);
        sources.append(source);
        items.push_back(item(refId, Op::Move, source, work.path() + QStringLiteral("/far/f%1.txt").arg(i)));
    }
    const QString sourceFolder = work.path() + QStringLiteral("/src/");
    // Each rename out of "src" fails, so all five moves become copies. The slash at the end of the
    // prefix keeps the folder itself, and names that merely begin alike, out of it.
    faults->failCall(Call::RenameNoReplace, EXDEV, 0,
                     [&](const QString &path) { return path.startsWith(sourceFolder); });
    // The third copy runs out of space: the run stops there.
    faults->failCall(Call::CopyFile, ENOSPC, 3);

    auto observer = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")), {.readOnly = true});
    std::vector<bool> markedBeforeCopy;
    // The hook runs before the injected error, so the copy that fails is looked at as well.
    faults->beforeCall = [&](Call call, const QString &) {
        if (call != Call::CopyFile)
            return;
        // The number of looks so far serves as the index, which relies on the copies being made in
        // the order of the plan.
        const QString from = sources.at(qsizetype(markedBeforeCopy.size()));
        markedBeforeCopy.push_back(observer->read([&](Database &db) {
            return !db.fetchScalar(QStringLiteral("SELECT executed_at FROM plan_items WHERE from_path = ?"), {from})
                        ->isNull();
        }));
    };

    const QString planId = run(std::move(items));
    faults->beforeCall = nullptr;
    // Three entries for five items: two copies succeed, the third meets ENOSPC, and the run stops
    // before the fourth and fifth.
    EXPECT_EQ(markedBeforeCopy, std::vector<bool>(3, true));
    const std::vector<PlanItemRecord> after = itemsOf(planId);
    ASSERT_EQ(after.size(), size_t(kFiles));
    EXPECT_EQ(after[0].status, PlanItemRecord::Status::Done);
    EXPECT_EQ(after[1].status, PlanItemRecord::Status::Done);
    EXPECT_EQ(after[2].status, PlanItemRecord::Status::Failed);
    // The failed copy loses its mark as well, since its outcome is known and there is nothing left
    // for recovery to judge.
    EXPECT_FALSE(after[2].executedAt.has_value());
    for (int i = 3; i < kFiles; ++i) {
        EXPECT_EQ(after[size_t(i)].status, PlanItemRecord::Status::Pending) << "item " << i;
        // A mark left here would claim that a copy had begun, and recovery could then take a
        // foreign file at the target for this plan's work.
        EXPECT_FALSE(after[size_t(i)].executedAt.has_value()) << "item " << i << " kept a mark it never used";
        EXPECT_TRUE(exists(sources.at(i)));
    }
}

// More copies into one folder than a group of commits holds: the first copy's synced commit carries the marks of all
// of them (one synced commit for the marks of a batch the size of the copies that wait for one sync), and each copy
// still finds its own mark on disk before it begins.
TEST_F(ApplyEngineFaultTest, OneSyncedCommitCarriesTheMarksOfABatchLargerThanAGroup)
{
    ASSERT_TRUE(queue->useWriteAheadLog());
    constexpr int kFiles = 300; // more than a group's 256 items
    std::vector<PlanBuilder::DraftItem> items;
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) {
        QString source;
        const QString refId = addFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray(1 + i % 7, 'x'), &source);
        sources.append(source);
        items.push_back(item(refId, Op::Move, source, work.path() + QStringLiteral("/far/f%1.txt").arg(i)));
    }
    const QString sourceFolder = work.path() + QStringLiteral("/src/");
    faults->failCall(Call::RenameNoReplace, EXDEV, 0,
                     [&](const QString &path) { return path.startsWith(sourceFolder); });

    auto observer = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")), {.readOnly = true});
    // The value must be dereferenced, so a row for `from` has to exist; true means that its mark
    // is committed, as seen from a second connection.
    const auto markedOnDisk = [&](const QString &from) {
        return observer->read([&](Database &db) {
            return !db.fetchScalar(QStringLiteral("SELECT executed_at FROM plan_items WHERE from_path = ?"), {from})
                        ->isNull();
        });
    };
    // Stays empty when no copy is made at all, so that case is told apart from a missing mark.
    std::optional<bool> lastMarkedAtFirstCopy;
    int copies = 0;
    int copiesUnmarked = 0;
    faults->beforeCall = [&](Call call, const QString &) {
        if (call != Call::CopyFile)
            return;
        // At the first copy the item furthest away, f299, is asked for. It lies beyond the first
        // 256, so finding its mark already there shows that the marks are not cut off at the size
        // of a group.
        if (!lastMarkedAtFirstCopy)
            lastMarkedAtFirstCopy = markedOnDisk(sources.last());
        // `copies` both counts the calls and picks the source, so this too relies on one copy per
        // item in plan order. A surplus copy would run past the end of the list.
        if (!markedOnDisk(sources.at(copies++)))
            ++copiesUnmarked;
    };
    ApplyEngine::ExecutionReport report;
    run(std::move(items), PlanRecord::Kind::Apply, &report);
    faults->beforeCall = nullptr;

    EXPECT_EQ(report.done, kFiles);
    EXPECT_EQ(copies, kFiles);
    EXPECT_EQ(copiesUnmarked, 0);
    ASSERT_TRUE(lastMarkedAtFirstCopy);
    EXPECT_TRUE(*lastMarkedAtFirstCopy) << "the last item's mark waited for a later synced commit";
    // A sample is enough after the counts above: steps of 37 look at nine files, from 0 to 296,
    // and so reach both sides of the group's border.
    for (int i = 0; i < kFiles; i += 37)
        EXPECT_FALSE(exists(sources.at(i))) << "item " << i;
}

} // namespace
} // namespace zelvo::test
