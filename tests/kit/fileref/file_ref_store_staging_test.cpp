/*
 * Checks what happens when paths are handed to a FileRefStore for import: stageRecords builds
 * records from the disk without saving them, and reuseOrCreateRefs either finds a live row for the
 * same file or saves a new one. Many tests import a file, change the disk or the row, import again
 * and compare ids to see which way the store went. The matching weighs path, inode, volume UUID,
 * device number, size and modification time. The last tests cover which space a reference belongs
 * to and which store may read it.
 */
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"
#include "tests/kit/fileref/file_ref_store_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

namespace zelvo {
namespace {

using Scope = FileRefStore::ImportScope;
using Status = FileRefRecord::Status;
using test::expectFileRefStoreError;

class FileRefStoreStagingTest : public test::FileRefStoreFixture
{
};

TEST_F(FileRefStoreStagingTest, StagedRecordCarriesTheFileFacts)
{
    const QString image = writeImage(dir, "photo.png", 60, 30);
    const QString doc = dir.writeFile("notes.txt", "twelve bytes");
    const std::vector<FileRefRecord> staged = store->stageRecords({image, doc}, Scope::FilesOnly);
    ASSERT_EQ(staged.size(), 2u);

    const FileStat docStat = FileStat::at(doc);
    // Records come back in the order of the given paths, so index 1 is the text file.
    const FileRefRecord &record = staged[1];
    EXPECT_EQ(record.sessionId, spaceId);
    EXPECT_EQ(record.currentPath, doc);
    EXPECT_EQ(record.originalPath, doc);
    EXPECT_EQ(record.inode, docStat.inode);
    EXPECT_EQ(record.deviceID, docStat.deviceID);
    EXPECT_EQ(record.sizeBytes, 12);
    EXPECT_EQ(record.mtime, docStat.mtimeNanos);
    EXPECT_EQ(record.volumeUUID, "UUID-WORK");
    EXPECT_EQ(record.fileType, FileType::Doc);
    EXPECT_EQ(record.status, Status::Ok);
    EXPECT_EQ(record.itemKind, FileRefRecord::ItemKind::File);
    EXPECT_EQ(record.aspectRatio, std::nullopt);
    EXPECT_EQ(record.nativeMeta, std::nullopt);
    EXPECT_EQ(BookmarkRef::fromData(record.bookmarkData).resolve().path, doc);

    EXPECT_EQ(staged[0].fileType, FileType::Image);
    EXPECT_EQ(staged[0].aspectRatio, 2.0);
    EXPECT_NE(staged[0].id, staged[1].id);
    EXPECT_EQ(staged[0].id, staged[0].id.toUpper());
    EXPECT_EQ(refCount(), 0) << "staging writes nothing";
}

// Staging asks for a volume once per device; each record still gets the volume of its own device.
TEST_F(FileRefStoreStagingTest, VolumeIsLookedUpOncePerDevice)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths.append(dir.writeFile(QStringLiteral("f%1.txt").arg(i), "x"));
    QTemporaryDir shm(QStringLiteral("/dev/shm/zelvo-staging-XXXXXX"));
    // Where /dev/shm is absent or is the same file system as the working directory, the test goes
    // on with one device instead of being skipped.
    const bool twoDevices = shm.isValid() && FileStat::at(shm.path()).deviceID != FileStat::at(paths[0]).deviceID;
    if (twoDevices) {
        QFile other(shm.filePath(QStringLiteral("other.txt")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("y");
        other.close();
        // Placed between files of the first device, giving f0, f1, other, f2, f3. A store that
        // remembered just the last device would ask three times, not two.
        paths.insert(2, other.fileName());
    }
    QStringList asked;
    store->setVolumeUUIDLookup([&](const QString &path) -> std::optional<QString> {
        asked.append(path);
        return path.startsWith(QStringLiteral("/dev/shm/")) ? QStringLiteral("UUID-SHM") : QStringLiteral("UUID-WORK");
    });

    const std::vector<FileRefRecord> staged = store->stageRecords(paths, Scope::FilesOnly);
    ASSERT_EQ(staged.size(), size_t(paths.size()));
    EXPECT_EQ(asked.size(), twoDevices ? 2 : 1);
    for (const FileRefRecord &record : staged)
        EXPECT_EQ(record.volumeUUID,
                  record.currentPath.startsWith(QStringLiteral("/dev/shm/")) ? "UUID-SHM" : "UUID-WORK")
            << record.currentPath.toStdString();
}

TEST_F(FileRefStoreStagingTest, DuplicatesAndFoldersFollowTheScope)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString folder = dir.makeDir("Album.zip");

    // The second a is a duplicate and the folder is out of scope, so three paths leave one record.
    const std::vector<FileRefRecord> filesOnly = store->stageRecords({a, folder, a}, Scope::FilesOnly);
    ASSERT_EQ(filesOnly.size(), 1u);
    EXPECT_EQ(filesOnly[0].currentPath, a);

    // Three paths become two records in order of first appearance: the folder, then a. The folder
    // is listed first so that a change of order would show.
    const std::vector<FileRefRecord> withFolders = store->stageRecords({folder, a, folder}, Scope::FilesAndDirectories);
    ASSERT_EQ(withFolders.size(), 2u);
    EXPECT_EQ(withFolders[0].currentPath, folder);
    EXPECT_EQ(withFolders[0].itemKind, FileRefRecord::ItemKind::Directory);
    EXPECT_EQ(withFolders[0].fileType, FileType::Archive) << "type comes from the name";
    EXPECT_EQ(withFolders[1].itemKind, FileRefRecord::ItemKind::File);
}

TEST_F(FileRefStoreStagingTest, OriginalPathsMapWhereACopiedFileCameFrom)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString b = dir.writeFile("b.txt", "b");
    // The map is keyed by the current path. An entry replaces the original path of that file, and
    // a, which has no entry, gets its current path as the original.
    const std::vector<FileRefRecord> refs
        = store->reuseOrCreateRefs({a, b}, Scope::FilesOnly, {{b, QStringLiteral("/elsewhere/b.txt")}});
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(row(refs[0].id).originalPath, a);
    EXPECT_EQ(row(refs[1].id).originalPath, "/elsewhere/b.txt");
    EXPECT_EQ(row(refs[1].id).currentPath, b);
}

TEST_F(FileRefStoreStagingTest, AVanishedFileFailsTheWholeBatchWithItsStatError)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString gone = dir.filePath("gone.txt");
    try {
        // The good file comes first, so a store that saved rows one by one would leave a row
        // behind; the count of zero below rules that out.
        store->reuseOrCreateRefs({a, gone}, Scope::FilesOnly);
        ADD_FAILURE() << "nothing thrown";
    } catch (const FileStatError &error) {
        EXPECT_EQ(error, FileStatError(gone, ENOENT));
    }
    EXPECT_EQ(refCount(), 0);
}

TEST_F(FileRefStoreStagingTest, KnownFileKeepsItsReferenceInAnySpace)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString otherSpace = insertSpace({});
    const FileRefRecord first = addFile(a, makeStore(otherSpace).get());

    const FileRefRecord again = addFile(a);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.sessionId, otherSpace) << "the reference stays with its space";
    EXPECT_EQ(refCount(), 1);

    // Only the device differs (the volume was remounted): the identity columns are renewed, nothing else.
    FileRefRecord changed = row(first.id);
    changed.deviceID = 4242;
    // A time that does not match the file on disk. It has to survive the import, because reuse
    // renews the identity columns and leaves the content facts alone.
    changed.mtime = 5;
    updateRow(changed);
    const FileRefRecord afterRemount = addFile(a);
    EXPECT_EQ(afterRemount.id, first.id);
    FileRefRecord expected = changed;
    expected.deviceID = first.deviceID;
    EXPECT_EQ(row(first.id), expected);
    EXPECT_EQ(afterRemount, expected);
}

TEST_F(FileRefStoreStagingTest, FileReplacedAtItsPathGetsANewReference)
{
    const QString a = dir.writeFile("a.txt", "old");
    const FileRefRecord old = addFile(a);
    // Written beside the old file, then renamed over it: surely another inode.
    rename(dir.writeFile("a.txt.new", "new"), a);
    ASSERT_NE(FileStat::at(a).inode, old.inode);

    // Path and volume match but the inode does not, so this counts as another file; two rows now
    // share one path.
    const FileRefRecord fresh = addFile(a);
    EXPECT_NE(fresh.id, old.id);
    EXPECT_EQ(row(old.id), old) << "the old reference is left as it was";
    EXPECT_EQ(refCount(), 2);
}

TEST_F(FileRefStoreStagingTest, FileMovedOutsideTheProgramIsTakenOverFromItsNewPath)
{
    const QString a = dir.writeFile("inbox/a.txt", "a");
    const FileRefRecord old = addFile(a);
    const QString moved = dir.makeDir("archive") + "/renamed.txt";
    rename(a, moved);

    // No row holds the new path, so the old one is found through inode and volume, and its former
    // path no longer leads to the file.
    const FileRefRecord taken = addFile(moved);
    EXPECT_EQ(taken.id, old.id);
    const FileRefRecord stored = row(old.id);
    EXPECT_EQ(stored.status, Status::Relocated);
    EXPECT_EQ(stored.currentPath, moved);
    EXPECT_EQ(stored.originalPath, a);
    // A rename changes neither modification time nor size, so the stored facts still hold.
    EXPECT_EQ(stored.mtime, old.mtime);
    EXPECT_EQ(stored.sizeBytes, old.sizeBytes);
    EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve().path, moved);
    EXPECT_EQ(stored, taken);
    EXPECT_EQ(refCount(), 1);
}

TEST_F(FileRefStoreStagingTest, OldPathHoldingAnotherFileStillLetsTheMovedFileBeTakenOver)
{
    const QString a = dir.writeFile("a.txt", "a");
    const FileRefRecord old = addFile(a);
    const QString moved = dir.filePath("b.txt");
    rename(a, moved);
    // The old path exists again but with another inode. A check for mere existence would take the
    // moved file for a second link and give it a new reference.
    dir.writeFile("a.txt", "a new file where the old one was");

    EXPECT_EQ(addFile(moved).id, old.id);
}

TEST_F(FileRefStoreStagingTest, SecondHardLinkGetsItsOwnReference)
{
    const QString a = dir.writeFile("a.txt", "a");
    const FileRefRecord first = addFile(a);
    const QString link = dir.filePath("link.txt");
    // Both names share one inode and volume, as after a move, but the first path still leads to
    // the file, so its reference is in use and is not taken over.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(link).constData()), 0);

    const FileRefRecord second = addFile(link);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(row(first.id), first);
}

TEST_F(FileRefStoreStagingTest, RelocationIsNotTakenAcrossVolumes)
{
    const QString a = dir.writeFile("a.txt", "a");
    const FileRefRecord old = addFile(a);
    const QString moved = dir.filePath("b.txt");
    rename(a, moved);

    // The old row says it lives on another volume: an equal inode number there is another file.
    FileRefRecord elsewhere = row(old.id);
    elsewhere.volumeUUID = QStringLiteral("UUID-OTHER");
    updateRow(elsewhere);
    // The inode is equal, so the volume UUID alone keeps the old row from being taken over.
    EXPECT_NE(addFile(moved).id, old.id);
}

TEST_F(FileRefStoreStagingTest, WithoutVolumeUUIDsSizeAndTimeDecide)
{
    volumes.clear();
    const QString a = dir.writeFile("a.txt", "same size");
    edit(a, "same size", 1'600'000'000);
    const FileRefRecord old = addFile(a);
    ASSERT_EQ(old.volumeUUID, std::nullopt);

    // Replaced by another inode with equal size and modification time: taken as the same file.
    const QString replacement = dir.writeFile("a.txt.new", "SAME SIZE");
    edit(replacement, "SAME SIZE", 1'600'000'000);
    rename(replacement, a);
    ASSERT_NE(FileStat::at(a).inode, old.inode);
    // Both texts are 9 bytes long and the content differs, so the match rests on size and time,
    // not on comparing bytes.
    EXPECT_EQ(addFile(a).id, old.id);

    // Different modification time: another file.
    edit(a, "SAME SIZE", 1'600'000'100);
    // The size is still 9 bytes; the time alone separates the two.
    EXPECT_NE(addFile(a).id, old.id);
}

TEST_F(FileRefStoreStagingTest, VolumeUUIDRuleAgainstRowsWithAndWithoutUUID)
{
    const QString a = dir.writeFile("a.txt", "a");
    // Staged but not saved, so the table holds no matching row until a case inserts its altered
    // copy.
    const FileRefRecord stagedTemplate = store->stageRecords({a}, Scope::FilesOnly).at(0);

    struct Case
    {
        const char *name;
        std::function<void(FileRefRecord &)> change;
        bool reused;
    };
    // The file on disk has UUID-WORK throughout. A row with a UUID must match in both UUID and
    // inode. For a row without one, an equal device is enough even when the time differs (1 in the
    // fifth case); with another device, size and time must both agree, so one nanosecond more is a
    // different file.
    const std::vector<Case> cases{
        {"same uuid and inode", [](FileRefRecord &) {}, true},
        {"other uuid", [](FileRefRecord &r) { r.volumeUUID = QStringLiteral("UUID-OTHER"); }, false},
        {"other inode", [](FileRefRecord &r) { *r.inode += 1; }, false},
        {"no inode", [](FileRefRecord &r) { r.inode.reset(); }, false},
        {"no uuid, same device", [](FileRefRecord &r) { r.volumeUUID.reset(); r.mtime = 1; }, true},
        {"no uuid, other device, same size and time",
         [](FileRefRecord &r) { r.volumeUUID.reset(); *r.deviceID += 1; }, true},
        {"no uuid, other device, other time",
         [](FileRefRecord &r) { r.volumeUUID.reset(); *r.deviceID += 1; *r.mtime += 1; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row left from an earlier case could match and hide the result of this one.
        queue->write([](Database &db) { db.execute("DELETE FROM file_refs"); });
        FileRefRecord existing = stagedTemplate;
        existing.id = newIdentifier();
        c.change(existing);
        queue->write([&](Database &db) { existing.insert(db); });
        const FileRefRecord result = addFile(a);
        EXPECT_EQ(result.id == existing.id, c.reused);
    }
}

TEST_F(FileRefStoreStagingTest, ReferencesThatAreNotLiveAreNeverReused)
{
    const QString a = dir.writeFile("a.txt", "a");
    for (const Status status : {Status::Missing, Status::Excluded, Status::Trashed}) {
        SCOPED_TRACE(fileRefStatusRawValue(status).toStdString());
        // Adds a new row in every round, since the rows from earlier rounds are no longer live.
        FileRefRecord old = addFile(a);
        old.status = status;
        updateRow(old);
        const FileRefRecord fresh = addFile(a);
        EXPECT_NE(fresh.id, old.id);
        EXPECT_EQ(row(old.id), old);
        // Leave the new one out of the next round too.
        FileRefRecord retired = fresh;
        retired.status = Status::Excluded;
        updateRow(retired);
    }
}

TEST_F(FileRefStoreStagingTest, AStoreOfAVanishedSpaceWritesNothing)
{
    const QString a = dir.writeFile("a.txt", "a");
    const std::unique_ptr<FileRefStore> orphan = makeStore(QStringLiteral("NO-SUCH-SPACE"));
    // A store can be made for a space that has no row; the import is what fails.
    expectFileRefStoreError([&] { orphan->reuseOrCreateRefs({a}, Scope::FilesOnly); },
                            FileRefStore::StoreError::sessionNotFound("NO-SUCH-SPACE"));
    EXPECT_EQ(refCount(), 0);
}

TEST_F(FileRefStoreStagingTest, UnboundStoreSavesReferencesOfNoSpace)
{
    const QString a = dir.writeFile("a.txt", "a");
    // No space id means the reference is saved with a null session rather than refused.
    const std::unique_ptr<FileRefStore> shelf = makeStore(std::nullopt);
    const FileRefRecord saved = addFile(a, shelf.get());
    EXPECT_EQ(row(saved.id).sessionId, std::nullopt);
}

TEST_F(FileRefStoreStagingTest, LookupsStayInsideTheStoresSpace)
{
    const QString otherSpace = insertSpace({});
    const FileRefRecord mine = addFile(dir.writeFile("mine.txt", "m"));
    const FileRefRecord theirs = addFile(dir.writeFile("theirs.txt", "t"), makeStore(otherSpace).get());
    const std::unique_ptr<FileRefStore> shelf = makeStore(std::nullopt);
    const FileRefRecord shelved = addFile(dir.writeFile("shelved.txt", "s"), shelf.get());

    EXPECT_EQ(store->ref(mine.id), mine);
    expectFileRefStoreError([&] { store->ref(theirs.id); },
                            FileRefStore::StoreError::refNotInSession(theirs.id, spaceId));
    // A store without a space does not see everything: it finds references that have no space and
    // refuses those that do.
    expectFileRefStoreError([&] { shelf->ref(mine.id); },
                            FileRefStore::StoreError::refNotInSession(mine.id, std::nullopt));
    expectFileRefStoreError([&] { store->ref(shelved.id); },
                            FileRefStore::StoreError::refNotInSession(shelved.id, spaceId));
    expectFileRefStoreError([&] { store->ref("NOPE"); }, FileRefStore::StoreError::refNotFound("NOPE"));

    // Listing filters by space just as the single lookup does, but here foreign rows are left out
    // without an error.
    EXPECT_EQ(store->allRefs(), std::vector<FileRefRecord>{mine});
    EXPECT_EQ(shelf->allRefs(), std::vector<FileRefRecord>{shelved});
}

} // namespace
} // namespace zelvo
