// The admission filter of new files: its decisions, and that it decides from memory between batches.

#include "watching_fixture.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/database/file_type.h"

namespace zelvo::test {
namespace {

// Checks which new paths are offered, at two levels. The first tests open a coordinator, hand
// batches to handleChanges() and read back the pending set; none of them starts the watch, so a
// reported path need not exist on disk. The later ones drive a bare WatchAdmission with made-up
// snapshots and probe it with filter(). There load() comes first, then a snapshot is noted, and
// only then can a later snapshot's changes be followed. The made-up references never reach the
// database, so a path refused there is refused because of a snapshot.
class WatchingAdmissionTest : public WatchingFixture
{
};

TEST_F(WatchingAdmissionTest, AdmitsOnlyUnknownUnignoredFilesOfTheSourceFolders)
{
    // A source folder nested in another one. Files below it fall under both, and the PDF cases
    // show which one decides: photos/a.pdf is refused by the nested folder's choice of images,
    // while other.pdf, beside that folder, passes.
    const QString photos = dir.makeDir("source/photos");
    SessionStore store(queue);
    store.addSourcePath(sessionId, photos);
    store.setSourceFileTypes(sessionId, photos, {FileType::Image});
    const QString known = dir.writeFile("source/known.txt", "k");
    addFileWithCard(known);
    // The ignores go straight into the store before the space opens, so the coordinator has to
    // find them by reading; it did not make these decisions itself.
    store.ignoreNewFile(sessionId, dir.filePath("source/ignored.txt"), at(1));
    store.ignoreDirectory(sessionId, dir.filePath("source/skipped"), at(1));
    auto coordinator = open();

    struct Case
    {
        QString path;
        bool admitted;
    };
    const Case cases[] = {
        {dir.filePath("source/new.txt"), true},
        {source, false},                                  // the source folder itself
        {dir.filePath("elsewhere/new.txt"), false},       // outside every source folder
        {dir.filePath("source/.hidden/new.txt"), false},  // below a hidden folder
        {dir.filePath("source/x.download/new.txt"), false},
        {dir.filePath("source/photos/a.jpg"), true},      // type allowed by the nested source
        {dir.filePath("source/photos/a.pdf"), false},     // type not chosen for that folder
        {dir.filePath("source/other.pdf"), true},         // the outer source restricts nothing
        {known, false},
        {dir.filePath("source/ignored.txt"), false},
        {dir.filePath("source/skipped"), false},          // the ignored folder itself
        {dir.filePath("source/skipped/deep/a.txt"), false},
        {dir.filePath("source/skippedx.txt"), true},      // only shares the folder's name
    };
    // The expected list is built in the order of the cases and compared as a list, so the filter
    // must also keep the order of its input. Of the 13 paths, 4 are expected back.
    QStringList paths;
    QStringList expected;
    for (const Case &c : cases) {
        paths.append(c.path);
        if (c.admitted)
            expected.append(c.path);
    }
    EXPECT_EQ(coordinator->watching().filterNewFilePathsAgainstCurrentDecisions(paths), expected);
}

TEST_F(WatchingAdmissionTest, ReportingAPendingPathAgainChangesNothing)
{
    auto coordinator = open();
    const QString a = dir.filePath("source/a.txt");
    const QString b = dir.filePath("source/b.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a, b}}});
    // The generation counts batches that brought something new, not files: two paths in one batch
    // raise it by one, and repeating a leaves it at 1.
    EXPECT_EQ(coordinator->watching().newFileArrivalGeneration(), 1);
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a}}});
    EXPECT_EQ(coordinator->watching().newFileArrivalGeneration(), 1);
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), (QSet<QString>{a, b}));
}

TEST_F(WatchingAdmissionTest, FilesLeavingThePendingSetAreAnnouncedOnceTheSetChanges)
{
    struct Case
    {
        const char *name;
        QList<int> ignored; // indices of the three pending files; 3 is a file that is not pending
        QList<int> left;
        bool announced;
    };
    // In the second case file 0 is named twice. By the second mention it is already on its way
    // out, which must neither fail nor keep another file pending. In the third case nothing
    // pending is named, so the set stays whole and no signal is expected.
    const Case cases[] = {
        {"some", {0, 2}, {1}, true},
        {"all, one twice", {2, 0, 1, 0}, {}, true},
        {"none of them pending", {3}, {0, 1, 2}, false},
    };
    for (const Case &test : cases) {
        // The case name is part of each file name because the cases share one database: ignores
        // stored by an earlier case would otherwise refuse the files of the next one.
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files.append(dir.filePath(QStringLiteral("source/%1-%2.txt").arg(test.name).arg(i)));
        auto coordinator = open();
        // Only the first three files are reported. The fourth, index 3, is the one a case can
        // ignore without its being pending.
        coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{files.mid(0, 3)}});
        ASSERT_EQ(coordinator->watching().pendingNewFilePaths().size(), 3) << test.name;
        int announced = 0;
        // Connected after the arrival, so that the signal for the files coming in is not counted
        // as one for files leaving.
        QObject::connect(&coordinator->watching(), &WatchAndIngest::fieldChanged, [&](WatchAndIngest::Field field) {
            if (field == WatchAndIngest::Field::pendingNewFilePaths)
                ++announced;
        });
        QStringList ignored;
        for (int i : test.ignored)
            ignored.append(files[i]);
        coordinator->watching().ignoreNewFiles(ignored);
        QSet<QString> left;
        for (int i : test.left)
            left.insert(files[i]);
        EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), left) << test.name;
        // Only whether the set was announced is checked, not how often: several files leaving at
        // once may be told in one signal or in more.
        EXPECT_EQ(announced > 0, test.announced) << test.name;
    }
}

TEST_F(WatchingAdmissionTest, BatchesAreDecidedFromMemoryAndFollowRelocations)
{
    const QString moved = dir.writeFile("source/old.txt", "o");
    const QString refId = addFileWithCard(moved);
    auto coordinator = open();
    const QString first = dir.filePath("source/first.txt");
    // This batch is needed for more than its path: it makes the coordinator read references and
    // ignore lists while the tables still have their names. Without that state in memory, the
    // batches below would have to read and would admit nothing.
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{first}}});
    ASSERT_TRUE(coordinator->watching().pendingNewFilePaths().contains(first));

    // From here on the space's references and ignore lists cannot be read at all: a batch that re-read them would
    // admit nothing.
    execute("ALTER TABLE file_refs RENAME TO file_refs_away");
    execute("ALTER TABLE ignored_new_files RENAME TO ignored_new_files_away");

    // The reference moved: its new path is known, its old one is free again.
    const QString newPath = dir.filePath("source/new-place.txt");
    // The relocation and the paths it affects come in one batch, so the paths must be decided with
    // the move already applied. Decided on the old state, newPath would be offered and moved
    // refused, the reverse of what is expected.
    coordinator->watching().handleChanges(
        {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::relocated(newPath)},
         SessionWatcher::NewFilesDetected{{newPath, moved}}});
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(newPath));
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(moved));

    // The coordinator's own ignore is remembered without a read.
    execute("ALTER TABLE ignored_new_files_away RENAME TO ignored_new_files");
    // The ignore is written to its table, which therefore has its name back for this one call;
    // file_refs stays away throughout.
    coordinator->watching().ignoreNewFile(first);
    // Taken away again, so that the refusal of first below can only come from what the coordinator
    // remembered when it ignored the file.
    execute("ALTER TABLE ignored_new_files RENAME TO ignored_new_files_away");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{first}}});
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(first));
    execute("ALTER TABLE ignored_new_files_away RENAME TO ignored_new_files");
    execute("ALTER TABLE file_refs_away RENAME TO file_refs");
}

TEST_F(WatchingAdmissionTest, AFailedReadAdmitsNothingAndTheNextBatchTriesAgain)
{
    auto coordinator = open();
    // Renamed before the first batch, so the read that batch needs fails. An unreadable ignore
    // list must not pass for an empty one, or files from ignored folders would be offered.
    execute("ALTER TABLE ignored_directories RENAME TO ignored_directories_away");
    const QString path = dir.filePath("source/a.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{path}}});
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    execute("ALTER TABLE ignored_directories_away RENAME TO ignored_directories");
    // The same path again: the failure must not have been kept, neither as a refusal of this path
    // nor as a loaded state with an empty list.
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{path}}});
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(path));
}

TEST_F(WatchingAdmissionTest, IgnoringAFolderKeepsAFileThatOnlySharesItsName)
{
    auto coordinator = open();
    const QString inside = dir.filePath("source/b/in.txt");
    const QString beside = dir.filePath("source/bc.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{inside, beside}}});
    // The path source/b is also a plain text prefix of source/bc.txt. The match has to end at a
    // folder separator, or the file beside the folder would leave the pending set too.
    coordinator->watching().ignoreDirectory(dir.filePath("source/b"));
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), QSet<QString>{beside});
}

TEST_F(WatchingAdmissionTest, RevertRestoresFilesIgnoredBeforeTheOutcomeBegan)
{
    SessionStore store(queue);
    const QString folder = dir.makeDir("source/f");
    const QString b = dir.writeFile("source/f/b.txt", "b"); // ignored before this outcome began
    const QString a = dir.writeFile("source/f/a.txt", "a");
    store.ignoreNewFile(sessionId, b, at(1));
    auto coordinator = open();
    // Only a is reported, so it is pending when it gets ignored. The file and then its folder are
    // ignored one after the other, and the single revert below takes back both.
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a}}});
    coordinator->watching().ignoreNewFile(a);
    coordinator->watching().ignoreDirectory(folder);
    ASSERT_TRUE(coordinator->watching().lastIgnoreOutcome());
    // The folder's ignore covers a and b, but only b counts as ignored beforehand, since a was
    // ignored within this same outcome. Keeping them apart lets the revert free a and leave b
    // ignored.
    EXPECT_EQ(coordinator->watching().lastIgnoreOutcome()->coveredPreexistingFilePaths, QSet<QString>{b});

    coordinator->watching().revertLastIgnore();
    EXPECT_EQ(store.ignoredNewFilePaths(sessionId), QSet<QString>{b});
    EXPECT_TRUE(store.ignoredDirectories(sessionId).isEmpty());
    // The file may come back only after the call returns, hence the wait. The check of b follows
    // it on purpose: made earlier, it could pass merely because nothing had come back yet.
    EXPECT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().contains(a); }));
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(b));
}

TEST_F(WatchingAdmissionTest, ToastFollowsArrivalsAndDismissal)
{
    auto coordinator = open();
    const QString a = dir.filePath("source/a.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a}}});
    EXPECT_TRUE(coordinator->watching().newFileToastVisible());
    coordinator->watching().dismissNewFileToast();
    EXPECT_FALSE(coordinator->watching().newFileToastVisible());
    // A different path is needed here: reporting a again would be no arrival, and so no reason to
    // show the toast after it was dismissed.
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{dir.filePath("source/b.txt")}}});
    EXPECT_TRUE(coordinator->watching().newFileToastVisible());
    coordinator->watching().ignoreAllNewFiles();
    EXPECT_FALSE(coordinator->watching().newFileToastVisible());
}

TEST_F(WatchingAdmissionTest, ASnapshotsReferencesAreNotedOnceAndNotKept)
{
    WatchAdmission admission;
    admission.load(queue, sessionId);
    const auto refsAt = [](const QString &id, const QString &path) {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        return QHash<QString, FileRefRecord>{{id, ref}};
    };
    const QString first = normalizePath(dir.filePath("source/first.txt"));
    const QString second = normalizePath(dir.filePath("source/second.txt"));
    // The starting point: with nothing noted both paths pass, so the refusals that follow are due
    // to the snapshots.
    ASSERT_EQ(admission.filter({first, second}), (QStringList{first, second}));

    // Held in a variable so that its sharing can be tested. QHash shares its data between copies,
    // and isDetached() is true only while no other copy refers to the same data.
    const QHash<QString, FileRefRecord> published = refsAt(QStringLiteral("REF-1"), first);
    // The number tells publications apart: 1 given again below is passed over without a new
    // revision, while 2 is taken in.
    admission.noteSnapshotRefs(published, 1);
    EXPECT_EQ(admission.filter({first, second}), QStringList{second});
    // Nothing of the snapshot is held: once another replaces it, its records go.
    EXPECT_TRUE(published.isDetached());

    // The same snapshot again costs nothing and changes nothing; the next one is noted.
    const quint64 revision = admission.revision();
    admission.noteSnapshotRefs(published, 1);
    EXPECT_EQ(admission.revision(), revision);
    admission.noteSnapshotRefs(refsAt(QStringLiteral("REF-2"), second), 2);
    EXPECT_NE(admission.revision(), revision);
    // The second table holds REF-2 alone, yet first is still refused: noting a table adds the
    // paths it has and does not free those of references it lacks.
    EXPECT_TRUE(admission.filter({first, second}).isEmpty());
}

// A published snapshot of one card for each reference (id, path), its changes worked out against `basis` when given.
CanvasSnapshot publishedSnapshot(const QList<QPair<QString, QString>> &refs, const CanvasSnapshot *basis = nullptr)
{
    CanvasSnapshot snapshot;
    for (const auto &[id, path] : refs) {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        snapshot.refsById.insert(id, ref);
        CardRecord card;
        card.id = QStringLiteral("CARD-") + id;
        card.fileRefId = id;
        snapshot.cards.append(card);
    }
    // Without a basis the snapshot carries no changes. With one, they name the basis by its
    // serial, so the basis must itself come from this function and have its serial already.
    if (basis)
        snapshot.recordChanges = CanvasRecordChanges::between(*basis, snapshot);
    snapshot.serial = nextCanvasSnapshotSerial();
    return snapshot;
}

TEST_F(WatchingAdmissionTest, FollowingASnapshotsChangesDecidesAsWalkingAllOfIt)
{
    const QString a = normalizePath(dir.filePath("source/a.txt"));
    const QString b = normalizePath(dir.filePath("source/b.txt"));
    const QString c = normalizePath(dir.filePath("source/c.txt"));
    const QString moved = normalizePath(dir.filePath("source/moved.txt"));
    // Every path that any case uses is probed, so a path wrongly freed or wrongly kept shows up
    // even where the case does not mention it.
    const QStringList probes{a, b, c, moved};
    using Refs = QList<QPair<QString, QString>>;
    struct Case
    {
        const char *name;
        Refs before;
        Refs after;
        /// The admission is read again between the two snapshots.
        bool reloaded = false;
    };
    // The replaced reference is the delicate case: R1 goes and R2 comes at the same path, so
    // dropping R1 must not free a path that R2 now holds.
    const Case cases[] = {
        {"ref added", {{"R1", a}}, {{"R1", a}, {"R2", b}}},
        {"refs added to none", {}, {{"R1", a}, {"R2", b}}},
        {"ref removed", {{"R1", a}, {"R2", b}}, {{"R1", a}}},
        {"path changed", {{"R1", a}}, {{"R1", moved}}},
        {"path changed and one added", {{"R1", a}}, {{"R1", moved}, {"R3", c}}},
        {"ref replaced by another at its path", {{"R1", a}}, {{"R2", a}, {"R3", c}}},
        {"reload between", {{"R1", a}}, {{"R1", a}, {"R2", b}}, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const CanvasSnapshot before = publishedSnapshot(test.before);
        const CanvasSnapshot after = publishedSnapshot(test.after, &before);
        // Without changes the followed admission would have to walk the snapshot as well, and the
        // comparison below would prove nothing.
        ASSERT_TRUE(after.recordChanges);

        WatchAdmission followed;
        followed.load(queue, sessionId);
        followed.noteSnapshot(before, 1);
        WatchAdmission walked;
        walked.load(queue, sessionId);
        walked.noteSnapshotRefs(before.refsById, 1);
        // The load reads the database, which knows none of these references, so a is forgotten.
        // Following only the change that adds R2 would then admit a, while the walk refuses both;
        // the reload must therefore end the following.
        if (test.reloaded) {
            followed.load(queue, sessionId);
            walked.load(queue, sessionId);
        }
        followed.noteSnapshot(after, 2);
        walked.noteSnapshotRefs(after.refsById, 2);
        EXPECT_EQ(followed.filter(probes), walked.filter(probes));
    }
}

TEST_F(WatchingAdmissionTest, OnlyTheReferencesTheChangesNameAreVisitedWhileTheyFollowTheNotedSnapshot)
{
    const QString a = normalizePath(dir.filePath("source/a.txt"));
    const QString b = normalizePath(dir.filePath("source/b.txt"));
    const QString c = normalizePath(dir.filePath("source/c.txt"));
    const CanvasSnapshot before = publishedSnapshot({{"R1", a}});
    CanvasSnapshot after = publishedSnapshot({{"R1", a}, {"R2", b}, {"R3", c}});
    // Changes that name one of the two references that came: what they leave out is not looked at.
    const auto changesNaming = [&](quint64 basisSerial) {
        // These changes are incomplete on purpose. They name R2 and leave out R3, while the counts
        // are those of the whole snapshot, so whether c is admitted tells which way the admission
        // went.
        auto changes = std::make_shared<CanvasRecordChanges>();
        changes->basisSerial = basisSerial;
        changes->addedRefIds = {QStringLiteral("R2")};
        changes->cardCount = after.cards.size();
        changes->refCount = after.refsById.size();
        return changes;
    };

    struct Case
    {
        const char *name;
        /// The serial the changes say they follow; 0 for the noted snapshot's.
        quint64 basisSerial;
        bool withChanges;
        QStringList admitted;
    };
    // In the first case c is admitted because R3 was never visited. In the other two the changes
    // cannot be used, the whole snapshot is walked, R3 is found and nothing is admitted.
    const Case cases[] = {
        {"changes against the noted snapshot", 0, true, {c}},
        {"changes against another snapshot", before.serial + 1000, true, {}},
        {"no changes", 0, false, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The snapshot is shared by the cases, so the changes of the one before are cleared; the
        // case without changes depends on it.
        after.recordChanges.reset();
        if (test.withChanges)
            after.recordChanges = changesNaming(test.basisSerial ? test.basisSerial : before.serial);
        WatchAdmission admission;
        admission.load(queue, sessionId);
        admission.noteSnapshot(before, 1);
        admission.noteSnapshot(after, 2);
        EXPECT_EQ(admission.filter({a, b, c}), test.admitted);
    }

    // References noted from a table alone name no snapshot a later one's changes could follow.
    after.recordChanges = changesNaming(before.serial);
    WatchAdmission fromTable;
    fromTable.load(queue, sessionId);
    fromTable.noteSnapshotRefs(before.refsById, 1);
    fromTable.noteSnapshot(after, 2);
    // Had the changes been followed, c would be admitted as in the first case above. An empty
    // result shows that all three references were walked.
    EXPECT_TRUE(fromTable.filter({a, b, c}).isEmpty());
}

TEST_F(WatchingAdmissionTest, PublishedSnapshotsAreFollowedWhileTheirChangesChain)
{
    const QString a = normalizePath(dir.filePath("source/a.txt"));
    const QString b = normalizePath(dir.filePath("source/b.txt"));
    const QString c = normalizePath(dir.filePath("source/c.txt"));
    // The first three form a chain, each one's changes being worked out against the one before.
    // The fourth has the same references as the third but no changes, so only the missing link
    // sets it apart.
    const CanvasSnapshot first = publishedSnapshot({{"R1", a}});
    const CanvasSnapshot second = publishedSnapshot({{"R1", a}, {"R2", b}}, &first);
    const CanvasSnapshot third = publishedSnapshot({{"R1", a}, {"R2", b}, {"R3", c}}, &second);
    const CanvasSnapshot unrelated = publishedSnapshot({{"R1", a}, {"R2", b}, {"R3", c}});

    WatchAdmission admission;
    // An unloaded state follows nothing: its load reads everything.
    EXPECT_FALSE(admission.followPublishedSnapshot(first, 1));
    admission.load(queue, sessionId);
    admission.noteSnapshot(first, 1);
    // Each call moves the noted snapshot on, which is why second must be followed before third:
    // the changes of third count from second.
    EXPECT_TRUE(admission.followPublishedSnapshot(second, 2));
    EXPECT_TRUE(admission.followPublishedSnapshot(third, 3));
    EXPECT_TRUE(admission.filter({a, b, c}).isEmpty());
    // The same publication again changes nothing.
    const quint64 revision = admission.revision();
    // The changes of third start from second, not from third itself, so the repeat has to be
    // recognised as already taken in; judged by the chain alone it would be turned down.
    EXPECT_TRUE(admission.followPublishedSnapshot(third, 3));
    EXPECT_EQ(admission.revision(), revision);

    // A break in the chain is left to the next batch, which walks the snapshot.
    WatchAdmission broken;
    broken.load(queue, sessionId);
    broken.noteSnapshot(first, 1);
    EXPECT_FALSE(broken.followPublishedSnapshot(third, 3));
    // A refused follow leaves the state as it was. Taking in only the changes of third would have
    // made c known and left b, which came with second, on offer.
    EXPECT_EQ(broken.filter({a, b, c}), (QStringList{b, c}));
    broken.noteSnapshot(third, 3);
    EXPECT_TRUE(broken.filter({a, b, c}).isEmpty());
    // Nor is a snapshot without changes followed.
    EXPECT_FALSE(broken.followPublishedSnapshot(unrelated, 4));

    // Nor one that brings more files than a publication's turn should normalize: the next batch takes them in.
    QList<QPair<QString, QString>> many{{"R1", a}};
    QStringList manyPaths;
    // The bound is inclusive, so the loop adds one file more than the limit allows.
    for (qsizetype i = 0; i <= WatchAdmission::mostFollowedAtPublication; ++i) {
        manyPaths.append(normalizePath(dir.filePath(QStringLiteral("source/many-%1.txt").arg(i))));
        many.append({QStringLiteral("M%1").arg(i), manyPaths.last()});
    }
    // The changes do follow first, so the number of added files is the only reason left for
    // turning this snapshot down.
    const CanvasSnapshot large = publishedSnapshot(many, &first);
    WatchAdmission ingesting;
    ingesting.load(queue, sessionId);
    ingesting.noteSnapshot(first, 1);
    EXPECT_FALSE(ingesting.followPublishedSnapshot(large, 2));
    // All of them still pass: the limit refuses the snapshot as a whole and does not take in the
    // files up to it. Noting the snapshot afterwards has no such limit.
    EXPECT_EQ(ingesting.filter(manyPaths), manyPaths);
    ingesting.noteSnapshot(large, 2);
    EXPECT_TRUE(ingesting.filter(manyPaths).isEmpty());
}

} // namespace
} // namespace zelvo::test
