// The admission filter of new files: its decisions, and that it decides from memory between batches.

#include "watching_fixture.h"

#include "kit/coordinator/watching/watch_admission.h"
#include "kit/database/file_type.h"

namespace zelvo::test {
namespace {

class WatchingAdmissionTest : public WatchingFixture
{
};

TEST_F(WatchingAdmissionTest, AdmitsOnlyUnknownUnignoredFilesOfTheSourceFolders)
{
    const QString photos = dir.makeDir("source/photos");
    SessionStore store(queue);
    store.addSourcePath(sessionId, photos);
    store.setSourceFileTypes(sessionId, photos, {FileType::Image});
    const QString known = dir.writeFile("source/known.txt", "k");
    addFileWithCard(known);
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
    const Case cases[] = {
        {"some", {0, 2}, {1}, true},
        {"all, one twice", {2, 0, 1, 0}, {}, true},
        {"none of them pending", {3}, {0, 1, 2}, false},
    };
    for (const Case &test : cases) {
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files.append(dir.filePath(QStringLiteral("source/%1-%2.txt").arg(test.name).arg(i)));
        auto coordinator = open();
        coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{files.mid(0, 3)}});
        ASSERT_EQ(coordinator->watching().pendingNewFilePaths().size(), 3) << test.name;
        int announced = 0;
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
        EXPECT_EQ(announced > 0, test.announced) << test.name;
    }
}

TEST_F(WatchingAdmissionTest, BatchesAreDecidedFromMemoryAndFollowRelocations)
{
    const QString moved = dir.writeFile("source/old.txt", "o");
    const QString refId = addFileWithCard(moved);
    auto coordinator = open();
    const QString first = dir.filePath("source/first.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{first}}});
    ASSERT_TRUE(coordinator->watching().pendingNewFilePaths().contains(first));

    // From here on the space's references and ignore lists cannot be read at all: a batch that re-read them would
    // admit nothing.
    execute("ALTER TABLE file_refs RENAME TO file_refs_away");
    execute("ALTER TABLE ignored_new_files RENAME TO ignored_new_files_away");

    // The reference moved: its new path is known, its old one is free again.
    const QString newPath = dir.filePath("source/new-place.txt");
    coordinator->watching().handleChanges(
        {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::relocated(newPath)},
         SessionWatcher::NewFilesDetected{{newPath, moved}}});
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(newPath));
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(moved));

    // The coordinator's own ignore is remembered without a read.
    execute("ALTER TABLE ignored_new_files_away RENAME TO ignored_new_files");
    coordinator->watching().ignoreNewFile(first);
    execute("ALTER TABLE ignored_new_files RENAME TO ignored_new_files_away");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{first}}});
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(first));
    execute("ALTER TABLE ignored_new_files_away RENAME TO ignored_new_files");
    execute("ALTER TABLE file_refs_away RENAME TO file_refs");
}

TEST_F(WatchingAdmissionTest, AFailedReadAdmitsNothingAndTheNextBatchTriesAgain)
{
    auto coordinator = open();
    execute("ALTER TABLE ignored_directories RENAME TO ignored_directories_away");
    const QString path = dir.filePath("source/a.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{path}}});
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    execute("ALTER TABLE ignored_directories_away RENAME TO ignored_directories");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{path}}});
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(path));
}

TEST_F(WatchingAdmissionTest, IgnoringAFolderKeepsAFileThatOnlySharesItsName)
{
    auto coordinator = open();
    const QString inside = dir.filePath("source/b/in.txt");
    const QString beside = dir.filePath("source/bc.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{inside, beside}}});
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
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a}}});
    coordinator->watching().ignoreNewFile(a);
    coordinator->watching().ignoreDirectory(folder);
    ASSERT_TRUE(coordinator->watching().lastIgnoreOutcome());
    EXPECT_EQ(coordinator->watching().lastIgnoreOutcome()->coveredPreexistingFilePaths, QSet<QString>{b});

    coordinator->watching().revertLastIgnore();
    EXPECT_EQ(store.ignoredNewFilePaths(sessionId), QSet<QString>{b});
    EXPECT_TRUE(store.ignoredDirectories(sessionId).isEmpty());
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
    ASSERT_EQ(admission.filter({first, second}), (QStringList{first, second}));

    const QHash<QString, FileRefRecord> published = refsAt(QStringLiteral("REF-1"), first);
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
    EXPECT_TRUE(admission.filter({first, second}).isEmpty());
}

} // namespace
} // namespace zelvo::test
