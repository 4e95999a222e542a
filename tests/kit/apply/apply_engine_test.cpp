/*
 * Runs plans of file operations on real files and checks that the disk, the rows of plans, items
 * and references, and the audit log agree afterwards. Items built on the fixture's files go
 * through `run`, or through freeze and execute by hand, and the plan id that comes back is then
 * given to retry, rollback, undo or recovery. What may follow depends on the plan's status: a
 * partial plan can be retried or rolled back, an applied one undone, so a file planted at a target
 * is the usual way here to get a partial plan. `faults` makes chosen file calls of the engine
 * fail, and `at(n)` supplies the times that the rows are compared with. The last tests cover
 * queries, progress, kept items, import folders and plans of several hundred items.
 */
#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/database/stored_date.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/telemetry/usage_telemetry.h"
#include "tests/support/space_builder.h"

#include <QDir>

namespace zelvo::test {
namespace {

using ApplyEngineTest = ApplyEngineFixture;

// One item of each kind that leaves the file in reach: a move into folders still to be made, a
// rename in place and a skip. The skip counts as done although no file is touched for it, so the
// three items give done 3, failed 0 and an applied plan.
TEST_F(ApplyEngineTest, RunsMovesRenamesAndSkipsWithAuditRowsAndMovedReferences)
{
    QString report, photo, keep;
    const QString reportRef = addFile(QStringLiteral("in/report.pdf"), "report", &report);
    const QString photoRef = addFile(QStringLiteral("in/photo.jpg"), "photo", &photo);
    const QString keepRef = addFile(QStringLiteral("in/keep.txt"), "keep", &keep);
    work.makeDir(QStringLiteral("A"));
    // Only "A" is there before the run, so this target needs "A/B" and "A/B/C" to be made. The
    // list of created folders checked below holds those two and not "A", because a later rollback
    // removes what the list names.
    const QString reportTarget = work.filePath(QStringLiteral("A/B/C/report.pdf"));
    const QString photoTarget = work.filePath(QStringLiteral("in/holiday.jpg"));

    ApplyEngine::ExecutionReport result;
    const QString planId = run({item(reportRef, Op::Move, report, reportTarget),
                                item(photoRef, Op::Rename, photo, photoTarget),
                                item(keepRef, Op::Skip, keep, keep)},
                               PlanRecord::Kind::Apply, &result);

    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 3, 0, 0, PlanStatus::Applied}));
    EXPECT_EQ(plan(planId).status, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(reportTarget), QByteArray("report"));
    EXPECT_EQ(contentsOf(photoTarget), QByteArray("photo"));
    EXPECT_FALSE(exists(report));
    EXPECT_FALSE(exists(photo));
    EXPECT_EQ(contentsOf(keep), QByteArray("keep"));

    const std::vector<PlanItemRecord> items = itemsOf(planId);
    ASSERT_EQ(items.size(), 3u);
    for (const PlanItemRecord &done : items) {
        EXPECT_EQ(done.status, ItemStatus::Done);
        // The execution time is the one passed to the run, the same for each item, and the skipped
        // item gets it too.
        EXPECT_EQ(done.executedAt, at(2));
        EXPECT_EQ(done.error, std::nullopt);
    }
    // Folders made for the target, deepest first; nothing for a rename into an existing folder.
    EXPECT_EQ(items[0].createdDirs,
              (QStringList{work.filePath(QStringLiteral("A/B/C")), work.filePath(QStringLiteral("A/B"))}));
    EXPECT_EQ(items[1].createdDirs, std::nullopt);

    EXPECT_EQ(ref(reportRef).currentPath, reportTarget);
    EXPECT_EQ(ref(photoRef).currentPath, photoTarget);
    EXPECT_EQ(ref(keepRef).currentPath, keep);

    const std::vector<AuditLogRecord> audit = auditOf(planId);
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].event, QStringLiteral("plan_frozen"));
    // The number counts the frozen items, so the skip is included: a move, a rename and a skip
    // give 3.
    EXPECT_EQ(audit[0].detail, QStringLiteral("{\"items\":3}"));
    EXPECT_EQ(audit[0].ts, at(1));
    EXPECT_EQ(audit[1].event, QStringLiteral("apply_started"));
    EXPECT_EQ(audit[1].detail, std::nullopt);
    EXPECT_EQ(audit[1].ts, at(2));
    EXPECT_EQ(audit[2].event, QStringLiteral("apply_finished"));
    EXPECT_EQ(audit[2].detail, QStringLiteral("{\"done\":3,\"failed\":0,\"pending\":0,\"status\":\"applied\"}"));
    // The finish row is stamped by the clock, the others by the caller's time.
    EXPECT_EQ(audit[2].ts, at(30));
    for (const AuditLogRecord &row : audit)
        EXPECT_EQ(row.sessionId, spaceId);
}

// Each case moves one file or folder and compares its reference with what lstat finds at the
// target, then resolves the stored bookmark by itself. Path, inode, device and bookmark are thus
// each held against the disk and not just against one another.
TEST_F(ApplyEngineTest, AMovedReferenceHoldsTheIdentityFoundAtItsNewPlace)
{
    // A rename keeps the file's inode, so the reference keeps it too; a copy across volumes gets a new one, which the
    // reference must then hold, as must its bookmark, or the next plan refuses the file as changed.
    struct Case
    {
        const char *name;
        bool folder;
        bool acrossVolumes;
    };
    const std::vector<Case> cases{
        {"file renamed", false, false},
        {"file copied across volumes", false, true},
        {"folder renamed", true, false},
        {"folder copied across volumes", true, true},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the rename fault set by a copy case, so that the plain folder rename that follows
        // one starts without it.
        faults->clearFaults();
        // Names of their own: no case finds a reference another case made.
        const QString name = QStringLiteral("in/%1-%2").arg(++number).arg(c.folder ? "folder" : "file.txt");
        QString source;
        QString refId;
        if (c.folder) {
            source = work.makeDir(name);
            work.writeFile(name + QStringLiteral("/inside.txt"), "inside");
            refId = refFor(source);
        } else {
            refId = addFile(name, "contents", &source);
        }
        // Taken before the run, since afterwards nothing is left at the source path to look at.
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(source).constData(), &before), 0);
        // EXDEV is what a rename reports when source and target lie on different file systems.
        // Both lie below the same work folder here, so the error is injected for this one source
        // to make the engine copy instead.
        if (c.acrossVolumes)
            faults->failCall(Call::RenameNoReplace, EXDEV, 0, [source](const QString &path) { return path == source; });
        const QString target = work.filePath(QStringLiteral("out/moved-%1").arg(number));
        const QString planId = run({item(refId, Op::Move, source, target)});
        ASSERT_EQ(plan(planId).status, PlanStatus::Applied);

        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &after), 0);
        // Compares two truth values: after a rename the inodes must be equal, after a copy they
        // must differ. The copy is made while its source still exists, so on one file system the
        // two cannot share a number.
        EXPECT_EQ(after.st_ino == before.st_ino, !c.acrossVolumes);
        const FileRefRecord moved = ref(refId);
        EXPECT_EQ(moved.currentPath, target);
        EXPECT_EQ(moved.inode, qint64(after.st_ino));
        EXPECT_EQ(moved.deviceID, qint64(after.st_dev));
        // The bookmark is resolved from its stored bytes alone. Leading to the target without
        // being stale shows that it was renewed with the move; a new path and inode in the other
        // columns would not reveal an old bookmark.
        const BookmarkRef::Resolution resolved = BookmarkRef::fromData(moved.bookmarkData).resolve();
        EXPECT_EQ(resolved.path, target);
        EXPECT_FALSE(resolved.isStale);
    }
}

// Passes a start detail and the value 2 to execute. The detail must come back unchanged in the
// start row, and the 2 ends up as the last key of the finish row. The retry further down passes 0
// and its finish row has no such key.
TEST_F(ApplyEngineTest, StartDetailAndNotExecutedBaseAreRecordedAsGiven)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const PlanRecord frozen = engine->freeze(
        draftOf({item(aRef, Op::Move, a, work.filePath(QStringLiteral("out/a.txt")))}), spaceId,
        PlanRecord::Kind::Export, at(1));
    engine->execute(frozen.id, QStringLiteral("{\"x\":1}"), 2, at(2));
    // The event names follow the plan's kind: an export writes export_started and export_finished
    // where an apply plan writes apply_started and apply_finished.
    EXPECT_EQ(detailOf(frozen.id, QStringLiteral("export_started")), QStringLiteral("{\"x\":1}"));
    EXPECT_EQ(detailOf(frozen.id, QStringLiteral("export_finished")),
              QStringLiteral("{\"done\":1,\"failed\":0,\"pending\":0,\"status\":\"applied\",\"not_executed_base\":2}"));
    // An export copies and leaves the reference where it was.
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(work.filePath(QStringLiteral("out/a.txt"))), QByteArray("a"));
    EXPECT_EQ(ref(aRef).currentPath, a);
}

// Each case must throw its own error. The counts are taken after the five attempts together, so a
// plan, item or freeze row left behind by any one of them would show.
TEST_F(ApplyEngineTest, FreezeRefusesAndWritesNothing)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString otherSpace = SessionStore(queue).createSession(QStringLiteral("Other"), {}, at(0)).id;
    const QString foreignRef = refFor(work.writeFile(QStringLiteral("b.txt"), "b"), otherSpace);

    PlanBuilder::DraftItem blocked = item(aRef, Op::Move, a, work.filePath(QStringLiteral("x/a.txt")));
    // The issue is put on the item by hand; nothing on disk stands in the way of this move. The
    // refusal therefore comes from what the draft carries.
    blocked.issues.push_back(PlanBuilder::Issue::of(PlanBuilder::Issue::Kind::TargetNotWritable));

    struct Case
    {
        const char *name;
        PlanBuilder::Draft draft;
        QString sessionId;
        ApplyEngine::EngineError expected;
    };
    // In the "unknown ref" case a good item stands before the bad one. A freeze that wrote items
    // as it checked them would leave the first behind when it refuses the second.
    const std::vector<Case> cases{
        {"blocked", draftOf({blocked}), spaceId, ApplyEngine::EngineError::draftBlocked(1)},
        {"empty", draftOf({}), spaceId, ApplyEngine::EngineError::emptyDraft()},
        {"no session", draftOf({item(aRef, Op::Skip, a, a)}), QStringLiteral("NOPE"),
         ApplyEngine::EngineError::sessionNotFound(QStringLiteral("NOPE"))},
        {"unknown ref", draftOf({item(aRef, Op::Skip, a, a), item(QStringLiteral("GONE"), Op::Skip, a, a)}),
         spaceId, ApplyEngine::EngineError::refNotInSession(QStringLiteral("GONE"), spaceId)},
        {"foreign ref", draftOf({item(foreignRef, Op::Skip, a, a)}), spaceId,
         ApplyEngine::EngineError::refNotInSession(foreignRef, spaceId)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectEngineError([&] { engine->freeze(c.draft, c.sessionId, PlanRecord::Kind::Apply, at(1)); },
                          c.expected);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plans")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plan_items")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE event = 'plan_frozen'")), 0);

    // A reference of another space that a card of this space shows is accepted.
    queue->write([&](Database &db) {
        insertCard(db, {.space = spaceId, .ref = foreignRef});
    });
    const PlanRecord frozen = engine->freeze(draftOf({item(foreignRef, Op::Skip, a, a)}), spaceId,
                                             PlanRecord::Kind::Apply, at(1));
    // A plan has the status applying as soon as it is frozen, before anything has run. That is the
    // status execute asks for, so a plan frozen and never run can still be executed.
    EXPECT_EQ(frozen.status, PlanStatus::Applying);
    EXPECT_EQ(itemsOf(frozen.id).size(), 1u);
}

// The run has already ended the plan as applied, so another execute is refused, and the error
// names the status that was found. The number of audit rows, taken before both attempts, shows
// that a refusal adds no start row to the log.
TEST_F(ApplyEngineTest, ExecuteRefusesPlanThatIsNotApplying)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString planId = run({item(aRef, Op::Skip, a, a)});
    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM audit_log"));
    expectEngineError([&] { engine->execute(planId, std::nullopt, 0, at(3)); },
                      ApplyEngine::EngineError::planNotInExpectedStatus(planId, PlanStatus::Applied));
    expectEngineError([&] { engine->execute(QStringLiteral("NOPE"), std::nullopt, 0, at(3)); },
                      ApplyEngine::EngineError::planNotFound(QStringLiteral("NOPE")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log")), rows);
}

// One item in front of a control item that must still run; the first item meets a situation on disk.
TEST_F(ApplyEngineTest, ItemOutcomesThatLetTheRunGoOn)
{
    // One row of the table: `prepare` sets up the disk and returns the item to test, `status` and
    // `error` are what its row must hold afterwards, and `check` looks at the files. An empty
    // `error` stands for a row without one, and `check` may be left empty.
    struct Case
    {
        const char *name;
        std::function<PlanBuilder::DraftItem(ApplyEngineTest &)> prepare;
        ItemStatus status;
        QString error;
        std::function<void(ApplyEngineTest &)> check;
    };
    const std::vector<Case> cases{
        {"target occupied",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             // The item does not ask to overwrite, so a file at its target fails it and both files
             // stay. The case "overwrite of a file" below sets the flag on the same arrangement
             // and goes through.
             t.work.writeFile(QStringLiteral("d/a.txt"), "theirs");
             return item(id, Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")));
         },
         ItemStatus::Failed, text(Key::TargetOccupied),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/a.txt"))), QByteArray("mine"));
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("d/a.txt"))), QByteArray("theirs"));
         }},
        {"source missing",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             // The file goes after its reference was made, so the plan freezes without complaint
             // and the loss is met during the run.
             QFile::remove(from);
             return item(id, Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")));
         },
         ItemStatus::Failed, text(Key::SourceMissing), {}},
        {"source replaced by another file",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             QFile::remove(from);
             // A file system may give the inode of the removed file to the new one, so the new
             // content differs in length as well: 10 bytes where the reference was made for 4.
             t.work.writeFile(QStringLiteral("s/a.txt"), "a newcomer");
             return item(id, Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")));
         },
         ItemStatus::Failed, text(Key::SourceChanged),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/a.txt"))), QByteArray("a newcomer"));
             // Not even the folder "d" may be there: the source has to be judged before folders
             // are made for the target, or a refused item would leave empty folders behind.
             EXPECT_FALSE(exists(t.work.filePath(QStringLiteral("d"))));
         }},
        {"source edited since planning",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             // The path stays the same and the content grows from 4 bytes to 16. The user's edit
             // must not disappear into the Trash under a plan made for the earlier content.
             rewrite(from, "mine, longer now");
             return item(id, Op::Trash, from, QString());
         },
         ItemStatus::Failed, text(Key::SourceChanged),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/a.txt"))), QByteArray("mine, longer now"));
             EXPECT_TRUE(t.trashEntries().isEmpty());
             // A file in the Trash has two parts, the file itself and an info entry of the same
             // name with ".trashinfo" added. A refused item must leave neither, since an info
             // entry alone would list a file that is not there.
             EXPECT_TRUE(t.trashInfoEntries().isEmpty());
         }},
        {"source in the Trash",
         [](ApplyEngineTest &t) {
             // This source has to lie in the Trash itself, while addFile writes below the work
             // folder. So the file is written by hand and gets its reference from refFor; mkpath
             // also succeeds when the folder is already there.
             QDir().mkpath(t.trashFiles());
             const QString from = t.trashFiles() + QStringLiteral("/a.txt");
             QFile file(from);
             // An ASSERT would not compile here: it returns without a value, and this lambda
             // returns an item.
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("trashed");
             // Closed before refFor looks at the file, so that the buffered bytes are written and
             // the reference is made for the full 7 bytes.
             file.close();
             return item(t.refFor(from), Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")));
         },
         ItemStatus::Failed, text(Key::SourceInTrash),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.trashFiles() + QStringLiteral("/a.txt")), QByteArray("trashed"));
         }},
        {"overwrite of a folder",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             // Makes a folder named "a.txt" at the target, with a file inside. Permission to
             // overwrite covers a file only: the folder must not be sent to the Trash, and the
             // error is "target changed", not "target occupied".
             t.work.writeFile(QStringLiteral("d/a.txt/inside.txt"), "inside");
             return item(id, Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")), true);
         },
         ItemStatus::Failed, text(Key::TargetChanged),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("d/a.txt/inside.txt"))), QByteArray("inside"));
             EXPECT_TRUE(t.trashEntries().isEmpty());
         }},
        {"case change onto another file",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/Report.pdf"), "upper", &from);
             // Relies on a file system that tells upper from lower case, where these are two
             // files. A rename that changes nothing but case must not be waved through as a rename
             // of a file onto itself, or "lower" would be lost.
             t.work.writeFile(QStringLiteral("s/report.pdf"), "lower");
             return item(id, Op::Rename, from, t.work.filePath(QStringLiteral("s/report.pdf")));
         },
         ItemStatus::Failed, text(Key::TargetOccupied),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/Report.pdf"))), QByteArray("upper"));
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/report.pdf"))), QByteArray("lower"));
         }},
        {"trash",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             return item(id, Op::Trash, from, QString());
         },
         ItemStatus::Done, QString(),
         [](ApplyEngineTest &t) {
             EXPECT_FALSE(exists(t.work.filePath(QStringLiteral("s/a.txt"))));
             EXPECT_EQ(contentsOf(t.trashFiles() + QStringLiteral("/a.txt")), QByteArray("mine"));
             // The info entry carries the full file name plus its suffix, so "a.txt" gives
             // "a.txt.trashinfo".
             EXPECT_EQ(t.trashInfoEntries(), QStringList{QStringLiteral("a.txt.trashinfo")});
         }},
        {"overwrite of a file",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/a.txt"), "mine", &from);
             t.work.writeFile(QStringLiteral("d/a.txt"), "old");
             return item(id, Op::Move, from, t.work.filePath(QStringLiteral("d/a.txt")), true);
         },
         ItemStatus::Done, QString(),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("d/a.txt"))), QByteArray("mine"));
             EXPECT_EQ(contentsOf(t.trashFiles() + QStringLiteral("/a.txt")), QByteArray("old"));
         }},
        {"case change of one name",
         [](ApplyEngineTest &t) {
             QString from;
             const QString id = t.addFile(QStringLiteral("s/Report.pdf"), "upper", &from);
             // The same rename as in the case above, this time with no second file at the
             // lower-case name, so nothing is in the way.
             return item(id, Op::Rename, from, t.work.filePath(QStringLiteral("s/report.pdf")));
         },
         ItemStatus::Done, QString(),
         [](ApplyEngineTest &t) {
             EXPECT_EQ(contentsOf(t.work.filePath(QStringLiteral("s/report.pdf"))), QByteArray("upper"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The disk is cleared before `prepare` runs, because the cases reuse the names "s/a.txt"
        // and "d/a.txt" and one case's leftovers would occupy the next one's target.
        resetDisk();

        const PlanBuilder::DraftItem first = c.prepare(*this);
        QString control;
        // The control item comes second in the plan and must be done in each case. It shows that
        // none of these failures stops the run, unlike the I/O error injected in a later test.
        const QString controlRef = addFile(QStringLiteral("control.txt"), "control", &control);
        const QString controlTarget = work.filePath(QStringLiteral("moved/control.txt"));
        ApplyEngine::ExecutionReport result;
        const QString planId = run({first, item(controlRef, Op::Move, control, controlTarget)},
                                   PlanRecord::Kind::Apply, &result);
        const std::vector<PlanItemRecord> items = itemsOf(planId);
        EXPECT_EQ(items[0].status, c.status);
        EXPECT_EQ(items[0].error.value_or(QString()), c.error);
        EXPECT_EQ(items[1].status, ItemStatus::Done);
        EXPECT_EQ(contentsOf(controlTarget), QByteArray("control"));
        // With the control item done, the first item decides the end: both done makes the plan
        // applied, one failed and one done makes it partial.
        EXPECT_EQ(result.finalStatus, c.status == ItemStatus::Done ? PlanStatus::Applied : PlanStatus::Partial);
        // "source missing" has no check, and calling an empty std::function would throw.
        if (c.check)
            c.check(*this);
    }
}

// Files reach the Trash in two ways here, and both are recorded in `trashedPath`. A trash item
// records its own file and marks its reference as trashed. An overwriting move records the file it
// displaced, "old b", while its own reference goes on to the target.
TEST_F(ApplyEngineTest, TrashAndOverwriteRecordWhereTheFileWentAndMarkTheReference)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString occupied = work.writeFile(QStringLiteral("d/b.txt"), "old b");
    const QString planId = run({item(aRef, Op::Trash, a, QString()), item(bRef, Op::Move, b, occupied, true)});
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    EXPECT_EQ(items[0].trashedPath, trashFiles() + QStringLiteral("/a.txt"));
    EXPECT_EQ(ref(aRef).status, FileRefRecord::Status::Trashed);
    EXPECT_EQ(items[1].trashedPath, trashFiles() + QStringLiteral("/b.txt"));
    EXPECT_EQ(contentsOf(*items[1].trashedPath), QByteArray("old b"));
    EXPECT_EQ(ref(bRef).currentPath, occupied);
}

// Stands for a process that ended between moving a file and writing that down. The run finds the
// first item's source gone and its file already at the target, so it records the item as done with
// a note and moves the reference, where a plain look at the source would have failed it as
// missing. The second item runs as usual.
TEST_F(ApplyEngineTest, RerunAfterAnInterruptionRecognisesWorkAlreadyDone)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString aTarget = work.filePath(QStringLiteral("d/a.txt"));
    const PlanRecord frozen = engine->freeze(
        draftOf({item(aRef, Op::Move, a, aTarget), item(bRef, Op::Move, b, work.filePath(QStringLiteral("d/b.txt")))}),
        spaceId, PlanRecord::Kind::Apply, at(1));
    // The first move happened, its row was never written.
    moveByHand(a, aTarget);
    const ApplyEngine::ExecutionReport result = engine->execute(frozen.id, std::nullopt, 0, at(2));
    EXPECT_EQ(result.finalStatus, PlanStatus::Applied);
    const std::vector<PlanItemRecord> items = itemsOf(frozen.id);
    EXPECT_EQ(items[0].status, ItemStatus::Done);
    EXPECT_EQ(items[0].error, text(Key::RecoveredAtDestination));
    EXPECT_EQ(ref(aRef).currentPath, aTarget);
    EXPECT_EQ(contentsOf(aTarget), QByteArray("a"));
}

// The blocker fails the only item, so the plan ends partial. With the blocker gone the retry moves
// the file, clears the old error and ends the same plan as applied; its own start and finish rows
// join those of the first run in the log.
TEST_F(ApplyEngineTest, RetryRunsFailedAndPendingItemsOfAPartialPlanOnly)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString target = work.filePath(QStringLiteral("d/a.txt"));
    const QString blocker = work.writeFile(QStringLiteral("d/a.txt"), "blocker");
    const QString planId = run({item(aRef, Op::Move, a, target)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Partial);
    QFile::remove(blocker);

    const ApplyEngine::ExecutionReport result = engine->retryFailed(planId, 0, at(5));
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 1, 0, 0, PlanStatus::Applied}));
    EXPECT_EQ(itemsOf(planId)[0].error, std::nullopt);
    EXPECT_EQ(contentsOf(target), QByteArray("a"));
    EXPECT_EQ(eventsOf(planId), (QStringList{QStringLiteral("plan_frozen"), QStringLiteral("apply_started"),
                                             QStringLiteral("apply_finished"), QStringLiteral("retry_started"),
                                             QStringLiteral("retry_finished")}));
    EXPECT_EQ(detailOf(planId, QStringLiteral("retry_started")), std::nullopt);
    EXPECT_EQ(detailOf(planId, QStringLiteral("retry_finished")),
              QStringLiteral("{\"done\":1,\"failed\":0,\"pending\":0,\"status\":\"applied\"}"));

    // The retry left the plan applied, so there is nothing to run again and a further retry is
    // refused with that status.
    expectEngineError([&] { engine->retryFailed(planId, 0, at(6)); },
                      ApplyEngine::EngineError::planNotInExpectedStatus(planId, PlanStatus::Applied));
}

/// Files below the work folder, each moved aside while a plan of moves runs, so that every item of it fails with
/// "source missing"; then put back, the plan waiting partial for a retry.
struct FailedMoves
{
    QString planId;
    // The three lists run side by side: index i stands for the same file in each of them and for
    // the item at that place in the plan.
    QStringList sources;
    QStringList targets;
    QStringList refIds;
};

FailedMoves failedMovesOf(ApplyEngineFixture &fixture, const QStringList &names)
{
    FailedMoves made;
    std::vector<PlanBuilder::DraftItem> items;
    for (const QString &name : names) {
        QString source;
        // Each file holds its own name as content, so a test can tell from the content alone which
        // file ended up where.
        made.refIds.append(fixture.addFile(QStringLiteral("s/") + name, name.toUtf8(), &source));
        made.sources.append(source);
        made.targets.append(fixture.work.filePath(QStringLiteral("d/") + name));
        items.push_back(ApplyEngineFixture::item(made.refIds.back(), ApplyEngineFixture::Op::Move, source,
                                                 made.targets.back()));
    }
    // The references are made before the files go aside, and the files come back by a move, not by
    // being written again. They stay the files their references were made for; new files under the
    // old names would fail a retry as changed. The const view keeps the loop from detaching the
    // list.
    for (const QString &source : std::as_const(made.sources))
        ApplyEngineFixture::moveByHand(source, source + QStringLiteral(".aside"));
    made.planId = fixture.run(items);
    for (const QString &source : std::as_const(made.sources))
        ApplyEngineFixture::moveByHand(source + QStringLiteral(".aside"), source);
    return made;
}

// Before it moves anything, a retry has to turn the failed rows back to pending. Should the
// process end between a move and its record, a row still saying failed would describe a file that
// has in fact moved.
TEST_F(ApplyEngineTest, RetriedItemsAreOnRecordAsPendingWhileTheirFilesMove)
{
    const FailedMoves moves = failedMovesOf(*this, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_EQ(plan(moves.planId).status, PlanStatus::Partial);
    // What the rows say right after each move of the retry: what a process stopped there leaves to recovery, which
    // judges pending items only.
    std::vector<QStringList> seen;
    // Called after file calls of the engine; those other than the rename are passed over. Each of
    // the two files is moved by one rename, so two snapshots are expected. The rows are read in
    // the order they were inserted, which is the plan's order.
    faults->afterCall = [&](Call call, const QString &, int) {
        if (call != Call::RenameNoReplace)
            return;
        seen.push_back(queue->read([&](Database &db) {
            return db.fetchTexts(QStringLiteral("SELECT status FROM plan_items WHERE plan_id = ? ORDER BY rowid"),
                                 {moves.planId});
        }));
    };
    EXPECT_EQ(engine->retryFailed(moves.planId, 0, at(5)),
              (ApplyEngine::ExecutionReport{moves.planId, 2, 0, 0, PlanStatus::Applied}));
    // The hook refers to local variables of this test, so it is taken off before they go out of
    // scope.
    faults->afterCall = {};
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (QStringList{QStringLiteral("pending"), QStringLiteral("pending")}));
    // By the second move the first outcome may be written already or may still wait to be written
    // with others, so the first row can read done or pending. Just "failed" is ruled out.
    EXPECT_FALSE(seen[1].contains(QStringLiteral("failed"))) << seen[1].join(u',').toStdString();
    for (const PlanItemRecord &stored : itemsOf(moves.planId))
        EXPECT_EQ(stored.error, std::nullopt);
}

// An I/O error on the second of three moves ends the retry there, while a missing source would
// have let it go on. The third item was turned to pending for the retry and must get its old
// failure back. It counts as failed and not as pending: one done, two failed.
TEST_F(ApplyEngineTest, ARetryThatStopsEarlyLeavesTheItemsItDidNotReachAsTheyWere)
{
    const FailedMoves moves
        = failedMovesOf(*this, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    const QString second = moves.sources[1];
    faults->failCall(Call::RenameNoReplace, EIO, 1, [&](const QString &path) { return path == second; });
    EXPECT_EQ(engine->retryFailed(moves.planId, 0, at(5)),
              (ApplyEngine::ExecutionReport{moves.planId, 1, 2, 0, PlanStatus::Partial}));
    const std::vector<PlanItemRecord> items = itemsOf(moves.planId);
    EXPECT_EQ(items[0].status, ItemStatus::Done);
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].error, fileErrorDescription(EIO));
    // Never reached: failed as before, with the reason it failed for.
    EXPECT_EQ(items[2].status, ItemStatus::Failed);
    EXPECT_EQ(items[2].error, text(Key::SourceMissing));
    // The first run gave this item no execution time when it failed, and a retry that did not get
    // to it must not give it one.
    EXPECT_EQ(items[2].executedAt, std::nullopt);
    EXPECT_EQ(contentsOf(moves.sources[2]), QByteArray("c.txt"));
}

// A retry of an earlier build ran failed items under their old record: one whose file it moved before it stopped
// still says it failed. Start-up recovery finds the file at its target, and the reference follows it.
TEST_F(ApplyEngineTest, RecoveryFindsTheFileOfAFailedItemAtItsTarget)
{
    const FailedMoves moves = failedMovesOf(*this, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    PlanRecord stopped = plan(moves.planId);
    stopped.status = PlanStatus::Applying;
    // Recovery deals with plans left applying, so the partial plan is put into that state by hand.
    // The column list limits the update to the status.
    queue->write([&](Database &db) { stopped.update(db, {QStringLiteral("status")}); });
    moveByHand(moves.sources[0], moves.targets[0]);

    const ApplyEngine::RecoveryReport recovered = engine->recoverInterruptedRuns(at(6));
    ASSERT_EQ(recovered.closedPlans.size(), 1u);
    // The first file is at its target and counts as done, the second is still at its source and
    // keeps its failure and its reason. One done and one failed close the plan as partial.
    EXPECT_EQ(recovered.closedPlans[0], (ApplyEngine::ExecutionReport{moves.planId, 1, 1, 0, PlanStatus::Partial}));
    const std::vector<PlanItemRecord> items = itemsOf(moves.planId);
    EXPECT_EQ(items[0].status, ItemStatus::Done);
    EXPECT_EQ(items[0].error, text(Key::RecoveredAtDestination));
    EXPECT_EQ(ref(moves.refIds[0]).currentPath, moves.targets[0]);
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].error, text(Key::SourceMissing));
    EXPECT_EQ(ref(moves.refIds[1]).currentPath, moves.sources[1]);
}

// Rollback ----------------------------------------------------------------------------------------------------------

TEST_F(ApplyEngineTest, RollbackRevertsFromLastToFirstAndRemovesCreatedFolders)
{
    QString a, b, c, t;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString cRef = addFile(QStringLiteral("c.txt"), "c", &c);
    const QString tRef = addFile(QStringLiteral("t.txt"), "t", &t);
    // This file fails the move of "c.txt" and so makes the plan partial. Without it the plan would
    // end applied, and a rollback of an applied apply plan is refused.
    work.writeFile(QStringLiteral("taken/c.txt"), "taken");
    const QString aTarget = work.filePath(QStringLiteral("new/a.txt"));
    // The run makes "new" for the first item and "new/deeper" for this one. Were the first item
    // reverted first, "new" would still hold "deeper" and could not be removed as an empty folder.
    const QString bTarget = work.filePath(QStringLiteral("new/deeper/b.txt"));
    const QString planId = run({item(aRef, Op::Move, a, aTarget), item(bRef, Op::Move, b, bTarget),
                                item(cRef, Op::Move, c, work.filePath(QStringLiteral("taken/c.txt"))),
                                item(tRef, Op::Trash, t, QString())});
    ASSERT_EQ(plan(planId).status, PlanStatus::Partial);
    ASSERT_EQ(ref(tRef).status, FileRefRecord::Status::Trashed);

    const ApplyEngine::ExecutionReport result = engine->rollback(planId, at(7));
    // Three of the four items had been done and are reverted. The failed move of "c.txt" has
    // nothing to take back and counts neither as reverted nor as a failed revert.
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 3, 0, 0, PlanStatus::RolledBack}));
    // The trashed file is back, with its reference, and the Trash keeps no stale entry.
    EXPECT_EQ(contentsOf(t), QByteArray("t"));
    EXPECT_EQ(ref(tRef).status, FileRefRecord::Status::Ok);
    EXPECT_TRUE(trashEntries().isEmpty());
    EXPECT_TRUE(trashInfoEntries().isEmpty());
    EXPECT_EQ(plan(planId).status, PlanStatus::RolledBack);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(ref(aRef).currentPath, a);
    EXPECT_EQ(ref(bRef).currentPath, b);
    // "new/deeper" went before "new", so both are gone.
    EXPECT_FALSE(exists(work.filePath(QStringLiteral("new"))));
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    EXPECT_EQ(items[0].status, ItemStatus::Reverted);
    EXPECT_EQ(items[1].status, ItemStatus::Reverted);
    EXPECT_EQ(items[2].status, ItemStatus::Failed);
    const std::vector<AuditLogRecord> audit = auditOf(planId);
    EXPECT_EQ(audit.back().event, QStringLiteral("rollback_finished"));
    EXPECT_EQ(audit.back().detail, QStringLiteral("{\"reverted\":3,\"revert_failed\":0}"));
    EXPECT_EQ(audit.back().ts, at(30));
    EXPECT_EQ(audit[audit.size() - 2].event, QStringLiteral("rollback_started"));
    EXPECT_EQ(audit[audit.size() - 2].detail, std::nullopt);
}

// A retry stopped between a move and its row (as an earlier version could leave it) keeps a record that says failed
// for a file that has moved: the rollback puts that file back too, and counts only what it put back.
TEST_F(ApplyEngineTest, RollbackPutsBackAFileWhoseMoveWentUnrecorded)
{
    const FailedMoves moves = failedMovesOf(*this, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // Both rows say "source missing", which is now untrue of the first. The rollback has to look
    // at the files of failed items as well and cannot go by the status alone.
    moveByHand(moves.sources[0], moves.targets[0]);

    EXPECT_EQ(engine->rollback(moves.planId, at(7)),
              (ApplyEngine::ExecutionReport{moves.planId, 1, 0, 0, PlanStatus::RolledBack}));
    EXPECT_EQ(contentsOf(moves.sources[0]), QByteArray("a.txt"));
    EXPECT_FALSE(exists(moves.targets[0]));
    EXPECT_EQ(ref(moves.refIds[0]).currentPath, moves.sources[0]);
    EXPECT_EQ(contentsOf(moves.sources[1]), QByteArray("b.txt"));
    EXPECT_EQ(ref(moves.refIds[1]).currentPath, moves.sources[1]);
    const std::vector<PlanItemRecord> items = itemsOf(moves.planId);
    EXPECT_EQ(items[0].status, ItemStatus::Reverted);
    // Its file never moved: nothing to take back, and the record stays as it was.
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].error, text(Key::SourceMissing));
    EXPECT_EQ(detailOf(moves.planId, QStringLiteral("rollback_finished")),
              QStringLiteral("{\"reverted\":1,\"revert_failed\":0}"));
}

// A fully applied apply plan is taken back by an undo, which makes a plan of its own. The refused
// rollback must also leave the moved file at its target.
TEST_F(ApplyEngineTest, RollbackRefusesAnAppliedApplyPlan)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString planId = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("d/a.txt")))});
    expectEngineError([&] { engine->rollback(planId, at(3)); },
                      ApplyEngine::EngineError::planNotInExpectedStatus(planId, PlanStatus::Applied));
    EXPECT_TRUE(exists(work.filePath(QStringLiteral("d/a.txt"))));
}

// Five items, four of which are done by the run and then find their files, their places or their
// records changed before the rollback. Each is judged by itself, and one that cannot be reverted
// does not keep the others from being tried. The fifth fails in the run so that the plan is
// partial.
TEST_F(ApplyEngineTest, RollbackJudgesEachItemByWhatIsOnDisk)
{
    QString byHand, replaced, trashed, occupied;
    const QString byHandRef = addFile(QStringLiteral("s/byhand.txt"), "by hand", &byHand);
    const QString replacedRef = addFile(QStringLiteral("s/replaced.txt"), "replaced", &replaced);
    const QString trashedRef = addFile(QStringLiteral("s/trashed.txt"), "trashed", &trashed);
    const QString occupiedRef = addFile(QStringLiteral("s/occupied.txt"), "occupied", &occupied);
    const QString failing = work.writeFile(QStringLiteral("d/failing.txt"), "in the way");
    QString failer;
    const QString failerRef = addFile(QStringLiteral("s/failing.txt"), "failer", &failer);
    const QString byHandTarget = work.filePath(QStringLiteral("d/byhand.txt"));
    const QString replacedTarget = work.filePath(QStringLiteral("d/replaced.txt"));
    const QString occupiedTarget = work.filePath(QStringLiteral("d/occupied.txt"));
    const QString planId = run({item(byHandRef, Op::Move, byHand, byHandTarget),
                                item(replacedRef, Op::Move, replaced, replacedTarget),
                                item(trashedRef, Op::Trash, trashed, QString()),
                                item(occupiedRef, Op::Move, occupied, occupiedTarget),
                                item(failerRef, Op::Move, failer, failing)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Partial);

    // The user has already put this file back. The rollback finds it at its original place and
    // counts the item as reverted, with a note saying so, and the reference follows.
    moveByHand(byHandTarget, byHand);
    // Another file now sits where the plan put its file.
    moveByHand(replacedTarget, work.filePath(QStringLiteral("elsewhere/replaced.txt")));
    work.writeFile(QStringLiteral("d/replaced.txt"), "somebody else's");
    // The trash item lost its Trash path.
    queue->write([&](Database &db) {
        // Without this path nothing on record says which entry of the Trash belongs to the item.
        // The rollback must report that and leave the file in the Trash, not pick one by its name.
        db.execute(QStringLiteral("UPDATE plan_items SET trashed_path = NULL WHERE plan_id = ? AND op = 'trash'"),
                   {planId});
    });
    // The original place of a moved file is taken again.
    work.writeFile(QStringLiteral("s/occupied.txt"), "new tenant");

    const ApplyEngine::ExecutionReport result = engine->rollback(planId, at(7));
    // One revert succeeds, the file moved back by hand. Three fail: the file replaced at the
    // target, the lost Trash path and the original place taken again. The item that failed in the
    // run is in neither number, and the plan ends as rolled back all the same.
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 1, 3, 0, PlanStatus::RolledBack}));
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    EXPECT_EQ(items[0].status, ItemStatus::Reverted);
    EXPECT_EQ(items[0].error, text(Key::RecoveredAtOriginal));
    EXPECT_EQ(ref(byHandRef).currentPath, byHand);
    // A revert that fails leaves the item done, with the reason in its error. The status still
    // tells that the file is where the plan put it, which is how a later rollback knows what is
    // left to try.
    EXPECT_EQ(items[1].status, ItemStatus::Done);
    EXPECT_EQ(items[1].error, text(Key::RevertTargetChanged));
    EXPECT_EQ(items[2].status, ItemStatus::Done);
    EXPECT_EQ(items[2].error, text(Key::RevertMissingTrashHandle));
    EXPECT_EQ(items[3].status, ItemStatus::Done);
    EXPECT_EQ(items[3].error, text(Key::RevertFailed, fileErrorDescription(EEXIST)));
    // Every file is kept.
    EXPECT_EQ(contentsOf(work.filePath(QStringLiteral("d/replaced.txt"))), QByteArray("somebody else's"));
    EXPECT_EQ(contentsOf(work.filePath(QStringLiteral("elsewhere/replaced.txt"))), QByteArray("replaced"));
    EXPECT_EQ(contentsOf(trashFiles() + QStringLiteral("/trashed.txt")), QByteArray("trashed"));
    EXPECT_EQ(contentsOf(occupiedTarget), QByteArray("occupied"));
    EXPECT_EQ(contentsOf(occupied), QByteArray("new tenant"));
    EXPECT_EQ(detailOf(planId, QStringLiteral("rollback_finished")),
              QStringLiteral("{\"reverted\":1,\"revert_failed\":3}"));

    // A second rollback tries exactly the failed reverts again.
    QFile::remove(occupied);
    // A plan already rolled back accepts another rollback. With the new tenant gone, the occupied
    // item goes back; the replaced file and the lost Trash path fail again, which gives 1 and 2.
    // The item reverted the first time is not counted again.
    const ApplyEngine::ExecutionReport again = engine->rollback(planId, at(8));
    EXPECT_EQ(again, (ApplyEngine::ExecutionReport{planId, 1, 2, 0, PlanStatus::RolledBack}));
    EXPECT_EQ(contentsOf(occupied), QByteArray("occupied"));
}

// An export leaves its sources in place, so taking it back means removing the copies. Unlike an
// apply plan, it can be rolled back when fully applied.
TEST_F(ApplyEngineTest, RollbackOfAnExportSendsOurCopiesToTheTrashOnly)
{
    QString a, b, c;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString cRef = addFile(QStringLiteral("c.txt"), "c", &c);
    const QString aCopy = work.filePath(QStringLiteral("export/x/a.txt"));
    const QString bCopy = work.filePath(QStringLiteral("export/b.txt"));
    const QString cCopy = work.filePath(QStringLiteral("export/c.txt"));
    const QString planId = run({item(aRef, Op::Move, a, aCopy), item(bRef, Op::Move, b, bCopy),
                                item(cRef, Op::Move, c, cCopy)},
                               PlanRecord::Kind::Export);
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);
    // The user edited one copy: it is no longer ours to remove. Another copy is gone already.
    rewrite(bCopy, "edited copy");
    QFile::remove(cCopy);

    const ApplyEngine::ExecutionReport result = engine->rollback(planId, at(7));
    // The first copy goes to the Trash and the third is already gone, which counts as reverted
    // with a note. The edited copy stays and is the one failure, so the result is 2 and 1.
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 2, 1, 0, PlanStatus::RolledBack}));
    EXPECT_EQ(itemsOf(planId)[2].error, text(Key::RecoveredAtOriginal));
    EXPECT_EQ(contentsOf(c), QByteArray("c"));
    EXPECT_FALSE(exists(aCopy));
    // The folder "export/x" was made for the first copy and is empty once that copy has gone. The
    // edited copy still lies directly in "export".
    EXPECT_FALSE(exists(work.filePath(QStringLiteral("export/x"))));
    EXPECT_EQ(contentsOf(trashFiles() + QStringLiteral("/a.txt")), QByteArray("a"));
    EXPECT_EQ(contentsOf(bCopy), QByteArray("edited copy"));
    EXPECT_EQ(itemsOf(planId)[1].error, text(Key::RevertTargetChanged));
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
}

TEST_F(ApplyEngineTest, RollbackBringsAnOverwrittenTargetBack)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "new", &a);
    const QString target = work.writeFile(QStringLiteral("d/a.txt"), "old");
    QString failer;
    const QString failerRef = addFile(QStringLiteral("f.txt"), "f", &failer);
    // Takes no part in what is tested: it fails the second item so that the plan is partial and
    // can be rolled back.
    const QString taken = work.writeFile(QStringLiteral("d/f.txt"), "taken");
    const QString planId = run({item(aRef, Op::Move, a, target, true), item(failerRef, Op::Move, failer, taken)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Partial);
    // Two steps in a fixed order: the moved file has to leave the target before the old one can
    // return from the Trash to that very path. Afterwards neither the old file's entry nor its
    // info file may be left in the Trash.
    engine->rollback(planId, at(7));
    EXPECT_EQ(contentsOf(a), QByteArray("new"));
    EXPECT_EQ(contentsOf(target), QByteArray("old"));
    EXPECT_TRUE(trashEntries().isEmpty());
    EXPECT_TRUE(trashInfoEntries().isEmpty());
}

// Undo ----------------------------------------------------------------------------------------------------------------

TEST_F(ApplyEngineTest, UndoReversesDoneItemsInANewPlanAndOnlyOnce)
{
    QString a, b, keep;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString keepRef = addFile(QStringLiteral("keep.txt"), "keep", &keep);
    const QString aTarget = work.filePath(QStringLiteral("new/a.txt"));
    const QString bTarget = work.filePath(QStringLiteral("b2.txt"));
    const QString planId = run({item(aRef, Op::Move, a, aTarget), item(keepRef, Op::Skip, keep, keep),
                                item(bRef, Op::Rename, b, bTarget)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);

    // The undo runs as a new plan and leaves the first one applied. It covers the two items that
    // changed something; the skipped one gets no counterpart, so done is 2 and not 3.
    const ApplyEngine::ExecutionReport result = engine->undo(planId, at(10));
    EXPECT_EQ(result.finalStatus, PlanStatus::Applied);
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(plan(planId).status, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(ref(aRef).currentPath, a);
    EXPECT_FALSE(exists(work.filePath(QStringLiteral("new"))));

    const std::vector<PlanItemRecord> undoItems = itemsOf(result.planId);
    ASSERT_EQ(undoItems.size(), 2u);
    // The items of the undo stand in reverse order with their paths swapped: the rename, last in
    // the first plan, comes first. Reversing matters when a later item relied on what an earlier
    // one had done.
    EXPECT_EQ(undoItems[0].op, Op::Rename);
    EXPECT_EQ(undoItems[0].fromPath, bTarget);
    EXPECT_EQ(undoItems[0].toPath, b);
    EXPECT_EQ(undoItems[1].fromPath, aTarget);
    EXPECT_EQ(undoItems[1].toPath, a);
    EXPECT_EQ(plan(result.planId).kind, PlanRecord::Kind::Undo);
    // The start row of the undo names the plan it takes back, which ties the two plans together in
    // the log.
    EXPECT_EQ(detailOf(result.planId, QStringLiteral("undo_started")),
              QStringLiteral("{\"target_plan\":\"%1\"}").arg(planId));
    EXPECT_EQ(detailOf(result.planId, QStringLiteral("plan_frozen")), QStringLiteral("{\"items\":2}"));

    // The first plan is still applied, so its status alone would allow a second undo; the error
    // names the undo plan that already exists. The undo plan cannot be undone in turn, although it
    // is applied too.
    expectEngineError([&] { engine->undo(planId, at(11)); },
                      ApplyEngine::EngineError::alreadyUndone(planId, result.planId));
    expectEngineError([&] { engine->undo(result.planId, at(11)); },
                      ApplyEngine::EngineError::planNotInExpectedStatus(result.planId, PlanStatus::Applied));
}

// Both items left something in the Trash: the first its own file, the second the "old b" it
// displaced. The undo brings back both, and the moved "new b" has to leave the target before "old
// b" can take its place again.
TEST_F(ApplyEngineTest, UndoOfTrashAndOverwriteBringsEveryFileBack)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "new b", &b);
    const QString target = work.writeFile(QStringLiteral("d/b.txt"), "old b");
    const QString planId = run({item(aRef, Op::Trash, a, QString()), item(bRef, Op::Move, b, target, true)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);

    const ApplyEngine::ExecutionReport result = engine->undo(planId, at(10));
    EXPECT_EQ(result.finalStatus, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(ref(aRef).status, FileRefRecord::Status::Ok);
    EXPECT_EQ(ref(aRef).currentPath, a);
    EXPECT_EQ(contentsOf(b), QByteArray("new b"));
    EXPECT_EQ(contentsOf(target), QByteArray("old b"));
    EXPECT_TRUE(trashEntries().isEmpty());
    EXPECT_TRUE(trashInfoEntries().isEmpty());
}

TEST_F(ApplyEngineTest, APartialUndoIsFinishedByRetryingTheUndoPlan)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "new b", &b);
    const QString aTarget = work.filePath(QStringLiteral("d/a.txt"));
    const QString bTarget = work.writeFile(QStringLiteral("d/b.txt"), "old b");
    const QString planId = run({item(aRef, Op::Move, a, aTarget), item(bRef, Op::Move, b, bTarget, true)});
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);
    // Something took the overwriting file's old place: its undo fails, the other one runs.
    const QString squatter = work.writeFile(QStringLiteral("b.txt"), "squatter");

    // The undo starts with the overwriting move, the last item of the plan. That one fails because
    // its old place is taken, and the other still runs, so the undo ends partial. The failed item
    // keeps "new b" at the target, and "old b" stays in the Trash until the retry.
    const ApplyEngine::ExecutionReport undone = engine->undo(planId, at(10));
    EXPECT_EQ(undone.finalStatus, PlanStatus::Partial);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(bTarget), QByteArray("new b"));
    EXPECT_EQ(contentsOf(squatter), QByteArray("squatter"));
    // Even a partial undo counts as the undo of its plan, so asking for another is refused. The
    // error gives the id of the undo plan, which is the one to retry.
    expectEngineError([&] { engine->undo(planId, at(11)); },
                      ApplyEngine::EngineError::alreadyUndone(planId, undone.planId));

    QFile::remove(squatter);
    // The retry is given the id of the undo plan, not of the plan being undone. It must also
    // complete the second half of the failed item, the return of the displaced file.
    EXPECT_EQ(engine->retryFailed(undone.planId, 0, at(12)).finalStatus, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(b), QByteArray("new b"));
    // The file the undone move had replaced is back in its place.
    EXPECT_EQ(contentsOf(bTarget), QByteArray("old b"));
    EXPECT_TRUE(trashEntries().isEmpty());
    EXPECT_EQ(plan(planId).status, PlanStatus::Applied);
}

TEST_F(ApplyEngineTest, UndoRefusesPlansWithNothingToUndoOrOfAnotherKind)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString skipOnly = run({item(aRef, Op::Skip, a, a)});
    // The plan is applied, but a skip leaves nothing to reverse, so the undo would have no items
    // and is refused as an empty draft.
    expectEngineError([&] { engine->undo(skipOnly, at(3)); }, ApplyEngine::EngineError::emptyDraft());
    const QString exported = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("e/a.txt")))},
                                 PlanRecord::Kind::Export);
    // The export is refused for its kind, although the error is the one that names the status and
    // that status is applied. Copies of an export are removed by a rollback.
    expectEngineError([&] { engine->undo(exported, at(3)); },
                      ApplyEngine::EngineError::planNotInExpectedStatus(exported, PlanStatus::Applied));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plans WHERE kind = 'undo'")), 0);
}

// Queries ---------------------------------------------------------------------------------------------------------------

TEST(ApplyEngineStack, UndoableApplyStack)
{
    // Builds bare records in memory: the function under test is static and works on a list of
    // plans in the order they ran, without a database.
    const auto plan = [](const char *id, PlanRecord::Kind kind, PlanRecord::Status status) {
        PlanRecord made;
        made.id = QString::fromLatin1(id);
        made.kind = kind;
        made.status = status;
        return made;
    };
    using K = PlanRecord::Kind;
    using S = PlanRecord::Status;
    const PlanRecord a = plan("A", K::Apply, S::Applied);
    const PlanRecord b = plan("B", K::Apply, S::Applied);
    const PlanRecord c = plan("C", K::Apply, S::Partial);
    const PlanRecord e = plan("E", K::Export, S::Applied);
    const PlanRecord u = plan("U", K::Undo, S::Partial);
    const PlanRecord v = plan("V", K::Undo, S::Applied);
    const auto ids = [](const std::vector<PlanRecord> &plans) {
        QStringList found;
        for (const PlanRecord &p : plans)
            found << p.id;
        return found;
    };
    struct Case
    {
        const char *name;
        std::vector<PlanRecord> plans;
        // Maps the id of an undo plan to the id of the plan it undid. An undo without an entry
        // takes the top of the stack.
        QHash<QString, QString> targets;
        QStringList expected;
    };
    // First case: A and B are pushed, U has no target and pops the top, B, and C is partial and
    // never gets on the stack, so A is left. In the fourth case U names A, so A is taken from
    // below B. U is partial and pops all the same.
    const std::vector<Case> cases{
        {"undo pops the top", {a, b, u, c}, {}, {"A"}},
        {"export and partial apply change nothing", {e, a, c}, {}, {"A"}},
        {"undo on an empty stack is ignored", {u, a}, {}, {"A"}},
        {"undo pops the plan it undid", {a, b, u}, {{"U", "A"}}, {"B"}},
        {"undo of a plan not on the stack pops nothing", {a, b, u}, {{"U", "C"}}, {"A", "B"}},
        {"two undos", {a, b, u, v}, {{"U", "A"}, {"V", "B"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(ApplyEngine::undoableApplyStack(c.plans, c.targets)), c.expected);
        // Leaving the map out must give the same result as passing an empty one, so the cases
        // without targets are run through both forms.
        if (c.targets.isEmpty()) {
            EXPECT_EQ(ids(ApplyEngine::undoableApplyStack(c.plans)), c.expected);
        }
    }
}

TEST_F(ApplyEngineTest, UndoableStackOfASpaceFollowsTheUndoRelation)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const QString first = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("a2.txt")))});
    const QString second = run({item(bRef, Op::Move, b, work.filePath(QStringLiteral("b2.txt")))});
    // Undoes the older of the two plans, so that taking the top of the stack would give the wrong
    // answer: it would leave the first plan, which is already undone, and drop the second, whose
    // file is still at its new name.
    engine->undo(first, at(10));
    const std::vector<PlanRecord> stack = engine->undoableApplyStack(spaceId);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].id, second);
    EXPECT_EQ(contentsOf(work.filePath(QStringLiteral("b2.txt"))), QByteArray("b"));
}

TEST_F(ApplyEngineTest, LandedTimelineHasTheFinishedRunsInOrder)
{
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString planId = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("a2.txt")))});
    const ApplyEngine::ExecutionReport undone = engine->undo(planId, at(10));
    const std::vector<LandedTimelineStep> steps = engine->landedTimeline(spaceId);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].planId, planId);
    EXPECT_EQ(steps[0].kind, LandedTimelineStep::Kind::Apply);
    EXPECT_EQ(steps[1].planId, undone.planId);
    EXPECT_EQ(steps[1].kind, LandedTimelineStep::Kind::Undo);
    // Checked with an ASSERT because the next line reads through it.
    ASSERT_TRUE(steps[0].result);
    EXPECT_EQ(steps[0].result->completed, 1);
}

// A skipped item is reported like any other and as done. Positions count from 1, so the two items
// are reported as 1 of 2 and 2 of 2, in the plan's order.
TEST_F(ApplyEngineTest, ProgressIsReportedForEachItemRun)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    std::vector<ApplyEngine::ItemProgress> seen;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &progress) { seen.push_back(progress); });
    const QString planId = run({item(aRef, Op::Skip, a, a), item(bRef, Op::Trash, b, QString())});
    ASSERT_EQ(seen.size(), 2u);
    const std::vector<PlanItemRecord> items = itemsOf(planId);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(seen[size_t(index)].planId, planId);
        EXPECT_EQ(seen[size_t(index)].itemId, items[size_t(index)].id);
        EXPECT_EQ(seen[size_t(index)].position, index + 1);
        EXPECT_EQ(seen[size_t(index)].total, 2);
        EXPECT_EQ(seen[size_t(index)].status, ItemStatus::Done);
    }
}

// The items a run hands over are the rows it leaves, item for item; a run that cannot vouch for that hands over
// nothing, and its caller reads the rows.
TEST_F(ApplyEngineTest, KeptItemsOfARunAreItsRows)
{
    QString moved, missing, skipped, blocked, trashed;
    const QString movedRef = addFile(QStringLiteral("s/moved.txt"), "moved", &moved);
    const QString missingRef = addFile(QStringLiteral("s/missing.txt"), "missing", &missing);
    const QString skippedRef = addFile(QStringLiteral("s/skipped.txt"), "skipped", &skipped);
    const QString blockedRef = addFile(QStringLiteral("s/blocked.txt"), "blocked", &blocked);
    const QString trashedRef = addFile(QStringLiteral("s/trashed.txt"), "trashed", &trashed);
    // Removed after its reference was made, so that this item fails in the run. With the blocked
    // target that makes two failures next to a move, a skip and a trash that succeed.
    QFile::remove(missing);
    const QString blocker = work.writeFile(QStringLiteral("d/blocked.txt"), "theirs");
    engine->setKeepsRanItems(true);
    const PlanRecord frozen = engine->freeze(
        draftOf({item(movedRef, Op::Move, moved, work.filePath(QStringLiteral("d/new/moved.txt"))),
                 item(missingRef, Op::Move, missing, work.filePath(QStringLiteral("d/missing.txt"))),
                 item(skippedRef, Op::Skip, skipped, skipped),
                 item(blockedRef, Op::Move, blocked, work.filePath(QStringLiteral("d/blocked.txt"))),
                 item(trashedRef, Op::Trash, trashed, QString())}),
        spaceId, PlanRecord::Kind::Apply, at(1));
    // A time with milliseconds, as a real clock gives.
    const ApplyEngine::ExecutionReport report = engine->execute(frozen.id, std::nullopt, 0, at(2).addMSecs(789));
    ASSERT_EQ(report, (ApplyEngine::ExecutionReport{frozen.id, 3, 2, 0, PlanStatus::Partial}));

    EXPECT_EQ(engine->takeRanItems(QStringLiteral("another plan")), std::nullopt);
    // The setting outlasts a single run: it is not set again before the retry below, whose items
    // are kept as well.
    engine->setKeepsRanItems(true);
    engine->execute(engine->freeze(draftOf({item(skippedRef, Op::Skip, skipped, skipped)}), spaceId,
                                   PlanRecord::Kind::Apply, at(3)).id,
                    std::nullopt, 0, at(3));
    // Only the last run's items are kept: the first plan's are gone with the second run.
    EXPECT_EQ(engine->takeRanItems(frozen.id), std::nullopt);

    // Again, from the partial plan: retried items and those the retry passes over, all as their rows.
    QFile::remove(blocker);
    const ApplyEngine::ExecutionReport retried = engine->retryFailed(frozen.id, 0, at(4).addMSecs(5));
    // Counts the whole plan and not just what the retry ran: the three items done before and the
    // one no longer blocked make 4, and the missing file is still the one failure.
    ASSERT_EQ(retried, (ApplyEngine::ExecutionReport{frozen.id, 4, 1, 0, PlanStatus::Partial}));
    const std::optional<std::vector<PlanItemRecord>> kept = engine->takeRanItems(frozen.id);
    ASSERT_TRUE(kept);
    const std::vector<PlanItemRecord> rows = itemsOf(frozen.id);
    ASSERT_EQ(kept->size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*kept)[i], rows[i]);
        // The times are also compared in the text form used for storage, which shows a difference
        // that comparing the records themselves might let pass.
        EXPECT_EQ((*kept)[i].executedAt ? formatStoredDate(*(*kept)[i].executedAt) : QString(),
                  rows[i].executedAt ? formatStoredDate(*rows[i].executedAt) : QString());
    }
    EXPECT_EQ(rows[0].createdDirs, QStringList{work.filePath(QStringLiteral("d/new"))});
    EXPECT_EQ(rows[3].status, ItemStatus::Done);
    EXPECT_TRUE(rows[4].trashedPath);
    // Handed over once.
    EXPECT_EQ(engine->takeRanItems(frozen.id), std::nullopt);
}

// Kept items would spare the caller a read of the rows, so handing over stale ones is worse than
// handing over none. Each part here brings about a run, or something after it, that leaves the
// kept items short of the rows.
TEST_F(ApplyEngineTest, ARunThatCannotVouchForItsItemsKeepsNone)
{
    struct Case
    {
        const char *name;
        std::function<void(ApplyEngineTest &, const QStringList &sources)> prepare;
    };
    const std::vector<Case> cases{
        // A failure that stops the run: the items after it are never reached.
        {"stopped early",
         [](ApplyEngineTest &t, const QStringList &sources) {
             // The name is copied into the predicate because the list passed to `prepare` is a
             // temporary that is gone by the time the run calls it. A refused permission on the
             // first move ends the run, so the second and third items are not reached.
             t.faults->failCall(Call::RenameNoReplace, EACCES, 0,
                                [first = sources.first()](const QString &path) { return path == first; });
         }},
        // A copy across volumes marks the next copies into its folder ahead of their turn.
        {"marks ahead",
         [](ApplyEngineTest &t, const QStringList &sources) {
             // All three sources are made to fail the rename, so all three files are copied, and
             // into the same folder. The list is captured by copy, as the one passed in does not
             // live until the run.
             t.faults->failCall(Call::RenameNoReplace, EXDEV, 0,
                                [sources](const QString &path) { return sources.contains(path); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetDisk();
        faults->clearFaults();
        QString a, b, d;
        const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
        const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
        const QString dRef = addFile(QStringLiteral("d.txt"), "d", &d);
        // Has to come after the files exist, since the faults are set by their paths, and before
        // the run that is to meet them.
        c.prepare(*this, {a, b, d});
        engine->setKeepsRanItems(true);
        const QString planId = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("out/a.txt"))),
                                    item(bRef, Op::Move, b, work.filePath(QStringLiteral("out/b.txt"))),
                                    item(dRef, Op::Move, d, work.filePath(QStringLiteral("out/d.txt")))});
        EXPECT_EQ(engine->takeRanItems(planId), std::nullopt);
    }

    // A rollback changes the rows of the plan whose run was kept.
    resetDisk();
    faults->clearFaults();
    QString e;
    const QString eRef = addFile(QStringLiteral("e.txt"), "e", &e);
    work.writeFile(QStringLiteral("out/e.txt"), "blocker");
    engine->setKeepsRanItems(true);
    const QString planId = run({item(eRef, Op::Move, e, work.filePath(QStringLiteral("out/e.txt")))});
    ASSERT_EQ(plan(planId).status, PlanStatus::Partial);
    // The run itself could have been kept; it is the rollback after it that makes the kept items
    // out of date, so they must be dropped without being asked for.
    engine->rollback(planId, at(5));
    EXPECT_EQ(engine->takeRanItems(planId), std::nullopt);
}

TEST_F(ApplyEngineTest, ARunCheckpointsTheLogAfterItsEndAndGivesTheSettingBack)
{
    const auto checkpointPages = [&] {
        // SQLite keeps wal_autocheckpoint for each connection: the number of pages in the
        // write-ahead log at which a commit starts a checkpoint. The value read is that of the
        // connection inDatabase hands over.
        return queue->inDatabase(
            [](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint"))->toInt64(); });
    };
    const qint64 before = checkpointPages();
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    std::vector<qint64> during;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &) { during.push_back(checkpointPages()); });
    const QString planId = run({item(aRef, Op::Move, a, work.filePath(QStringLiteral("d/a.txt"))),
                                item(bRef, Op::Move, b, work.filePath(QStringLiteral("d/b.txt")))});
    // Round brackets make this two elements of 16384, one for each item reported; braces would
    // make the two elements 2 and 16384. The raised value holds during the run only and the next
    // line expects the earlier one back.
    EXPECT_EQ(during, std::vector<qint64>(2, 16384));
    EXPECT_EQ(checkpointPages(), before);

    // A run that stops early gives it back too.
    faults->failCall(Call::RenameNoReplace, EIO);
    QString c;
    const QString cRef = addFile(QStringLiteral("c.txt"), "c", &c);
    // The fault is set without a path, so the rename of this single item meets it and the run ends
    // early. The setting has to be given back on that way out as well, or the log would go on
    // growing under later writes.
    const QString stopped = run({item(cRef, Op::Move, c, work.filePath(QStringLiteral("e/c.txt")))});
    EXPECT_EQ(itemsOf(stopped)[0].status, ItemStatus::Failed);
    EXPECT_EQ(checkpointPages(), before);
    EXPECT_EQ(itemsOf(planId)[1].status, ItemStatus::Done);
}

namespace {
// Keeps the events in the order they arrive. The test holds the sink through its own shared
// pointer, so it can read them after the sink has been taken out again.
struct RecordingSink : UsageEventSink
{
    void record(const UsageEvent &event) override { events.push_back(event); }
    std::vector<UsageEvent> events;
};
} // namespace

TEST_F(ApplyEngineTest, OnlyAFirstRunRecordsAUsageSignal)
{
    auto sink = std::make_shared<RecordingSink>();
    UsageTelemetry::install(sink);
    QString a;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString taken = work.writeFile(QStringLiteral("d/a.txt"), "taken");
    const QString planId = run({item(aRef, Op::Move, a, taken)});
    QFile::remove(taken);
    engine->retryFailed(planId, 0, at(3));
    // The sink is installed for the whole process. It is taken out before the first ASSERT, which
    // would leave the test on failure and let later tests record into it.
    UsageTelemetry::install(nullptr);
    ASSERT_EQ(sink->events.size(), 1u);
    // The only item failed, so the count is zero and the outcome partial. The retry then succeeds
    // without adding an event, which is why exactly one is expected.
    EXPECT_EQ(sink->events[0],
              UsageEvent::planExecuted(UsageEvent::PlanKind::Apply, UsageEvent::CountBucket::Zero,
                                       UsageEvent::PlanOutcome::Partial));
}

// Import folders ----------------------------------------------------------------------------------------------------

TEST_F(ApplyEngineTest, DiscardExternalImportDirectoryRemovesOnlyUuidFoldersAndNeverFollowsLinks)
{
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const QString outside = work.writeFile(QStringLiteral("outside/precious.txt"), "precious");
    const QString importFolder = work.makeDir(QStringLiteral("imports/") + uuid);
    work.writeFile(QStringLiteral("imports/") + uuid + QStringLiteral("/sub/file.txt"), "imported");
    // Plants a link to the outside folder within the import folder. Removing the folder must
    // remove the link itself; following it would delete "precious.txt".
    ASSERT_EQ(::symlink(QFile::encodeName(work.filePath(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(importFolder + QStringLiteral("/link")).constData()),
              0);
    const QString importRoot = work.filePath(QStringLiteral("imports"));
    // The trailing slash is part of the test: the folder must still be recognised by its UUID name
    // and as lying in the import root.
    ApplyEngine::discardExternalImportDirectory(importFolder + QStringLiteral("/"), importRoot);
    EXPECT_FALSE(exists(importFolder));
    EXPECT_EQ(contentsOf(outside), QByteArray("precious"));

    // Not a UUID: left alone.
    const QString named = work.writeFile(QStringLiteral("imports/photos/a.txt"), "a");
    ApplyEngine::discardExternalImportDirectory(work.filePath(QStringLiteral("imports/photos")), importRoot);

    // A UUID-named folder of the user's outside the import folder: left alone, even when it is named as the root.
    const QString usersOwn = work.writeFile(QStringLiteral("documents/") + uuid + QStringLiteral("/notes.txt"), "n");
    ApplyEngine::discardExternalImportDirectory(work.filePath(QStringLiteral("documents/") + uuid), importRoot);
    ApplyEngine::discardExternalImportDirectory(work.filePath(QStringLiteral("documents/") + uuid), QString());
    EXPECT_TRUE(exists(usersOwn));
    EXPECT_TRUE(exists(named));

    // A link named like a UUID: neither the link nor what it points to goes.
    const QString linkName = work.filePath(QStringLiteral("imports/") + uuid);
    // The folder of this name was removed by the first call, so the path is free for a link.
    ASSERT_EQ(::symlink(QFile::encodeName(work.filePath(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(linkName).constData()),
              0);
    // Passed without a trailing slash, since a slash would make the path stand for the folder
    // behind the link and not for the link.
    ApplyEngine::discardExternalImportDirectory(linkName, importRoot);
    EXPECT_TRUE(exists(linkName));
    EXPECT_EQ(contentsOf(outside), QByteArray("precious"));
}

// A run reads its items in batches as it reaches them: a retry whose failed items lie in several batches, at their
// edges included, runs each of them once, in the plan's order, at its place in the plan.
TEST_F(ApplyEngineTest, RetryOverSeveralBatchesRunsEachFailedItemOnceAtItsPlace)
{
    constexpr int kItems = 600;
    // Takes in the first and the last item and the neighbours 256 and 257, so that failed items
    // lie side by side as well as far apart. The 255 items between 257 and 513 are done already
    // and must be passed over without losing count.
    const std::vector<int> failing{1, 256, 257, 513, 600}; // positions in the plan, from 1
    QStringList paths;
    for (int i = 1; i <= kItems; ++i)
        paths.append(work.writeFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray::number(i)));
    FileRefStore store(queue, spaceId);
    // The lookup answers without a UUID for each path, so the references do not depend on the
    // volume the work folder lies on.
    store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
    const std::vector<FileRefRecord> refs = store.reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly);
    // The items are built from these references in order, and the rest of the test takes
    // `paths[position - 1]` for the file of the item at that position. So there must be one
    // reference for each path, in the same order.
    ASSERT_EQ(int(refs.size()), kItems);
    std::vector<PlanBuilder::DraftItem> items;
    for (const FileRefRecord &r : refs)
        items.push_back(item(r.id, Op::Move, r.currentPath,
                             work.filePath(QStringLiteral("dst/") + QFileInfo(r.currentPath).fileName())));
    // Positions count from 1 as the engine reports them, lists from 0, hence the minus one:
    // position 256 is `paths[255]`.
    const auto aside = [&](int position) { return paths[position - 1] + QStringLiteral(".aside"); };
    // Renamed and not deleted, so that after the way back each is still the file its reference was
    // made for and the retry accepts it.
    for (int position : failing)
        ASSERT_TRUE(QFile::rename(paths[position - 1], aside(position)));

    ApplyEngine::ExecutionReport first;
    const QString planId = run(items, PlanRecord::Kind::Apply, &first);
    EXPECT_EQ(first.done, kItems - int(failing.size()));
    EXPECT_EQ(first.failed, int(failing.size()));

    for (int position : failing)
        ASSERT_TRUE(QFile::rename(aside(position), paths[position - 1]));
    std::vector<ApplyEngine::ItemProgress> seen;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &progress) { seen.push_back(progress); });
    const ApplyEngine::ExecutionReport retried = engine->retryFailed(planId, 0, at(5));
    // The report covers the whole plan: 595 items done by the first run and the 5 retried ones
    // make 600.
    EXPECT_EQ(retried.done, kItems);
    EXPECT_EQ(retried.finalStatus, PlanStatus::Applied);
    const std::vector<PlanItemRecord> stored = itemsOf(planId);
    ASSERT_EQ(seen.size(), failing.size());
    for (size_t i = 0; i < failing.size(); ++i) {
        SCOPED_TRACE(failing[i]);
        // The position is the item's place in the plan, not its turn in the retry: the second item
        // retried is reported as 256 of 600, not as 2 of 5.
        EXPECT_EQ(seen[i].position, failing[i]);
        EXPECT_EQ(seen[i].total, kItems);
        EXPECT_EQ(seen[i].itemId, stored[size_t(failing[i] - 1)].id);
        EXPECT_EQ(seen[i].status, ItemStatus::Done);
    }
    for (int i = 1; i <= kItems; ++i)
        ASSERT_TRUE(QFile::exists(work.filePath(QStringLiteral("dst/f%1.txt").arg(i)))) << i;
}

} // namespace
} // namespace zelvo::test
