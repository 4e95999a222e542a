/*
 * Runs FileRefStore::refresh against real files and checks both the outcome it returns and the row
 * it leaves in the database. A typical test adds a file, changes the disk or the stored row
 * directly, refreshes and reads the row again. The cases cover renames, edits, replacement,
 * trashing, remounts and the search of source folders by inode number. Helpers on the test class
 * alter rows, count row updates through a trigger, and slip a competing change in between the
 * store's read and its write.
 */
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"
#include "tests/kit/fileref/file_ref_store_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace zelvo {
namespace {

using Outcome = FileRefStore::RefreshOutcome;
using Lookup = FileRefStore::IdentityLookup;
using Status = FileRefRecord::Status;
using test::expectFileRefStoreError;

class FileRefStoreRefreshTest : public test::FileRefStoreFixture
{
protected:
    void setStatus(const QString &id, Status status)
    {
        FileRefRecord record = row(id);
        record.status = status;
        updateRow(record);
    }

    // Inserts a row with nothing but the reference id; the other columns, content_stale among
    // them, take their schema defaults.
    void addUnderstanding(const QString &refId)
    {
        queue->write([&](Database &db) {
            db.execute("INSERT INTO understanding (file_ref_id) VALUES (?)", {refId});
        });
    }

    // Call addUnderstanding for the id first: the query must find a row, because its result is
    // dereferenced straight away.
    bool contentStale(const QString &refId)
    {
        return queue->read([&](Database &db) {
            return db.fetchScalar("SELECT content_stale FROM understanding WHERE file_ref_id = ?", {refId})->toInt64()
                == 1;
        });
    }

    /// Makes the user exclude the reference while the next refresh works on the disk: the store's volume lookup
    /// runs between its reading of the row and its writing.
    void excludeDuringNextVolumeLookup(const QString &id)
    {
        // The flag is shared because the lambda outlives this method and is called later by the
        // store. It is cleared on the first lookup, so the exclusion happens once and later
        // lookups just answer with the UUID.
        auto armed = std::make_shared<bool>(true);
        store->setVolumeUUIDLookup([this, armed, id](const QString &) -> std::optional<QString> {
            if (*armed) {
                *armed = false;
                setStatus(id, Status::Excluded);
            }
            return QStringLiteral("UUID-WORK");
        });
    }

    /// Counts every change of a "file_refs" row from now on.
    void countRefWrites()
    {
        // Temporary tables and triggers belong to one SQLite connection, so the count covers
        // updates made through this one. The trigger fires for each updated row even when the new
        // values equal the old; inserts and deletes do not count. Call this before refWrites,
        // which needs the table.
        queue->inDatabase([](Database &db) {
            db.execute("CREATE TEMP TABLE IF NOT EXISTS ref_writes (n INTEGER)");
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS count_ref_writes AFTER UPDATE ON file_refs "
                       "BEGIN INSERT INTO ref_writes VALUES (1); END");
        });
    }
    qint64 refWrites()
    {
        return queue->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM ref_writes")->toInt64(); });
    }
};

TEST_F(FileRefStoreRefreshTest, UntouchedFileIsUnchangedWithoutAnyWrite)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    countRefWrites();
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
    // The outcome alone would not prove this: a refresh can also report unchanged after renewing a
    // column, as with a remounted volume.
    EXPECT_EQ(refWrites(), 0);
}

TEST_F(FileRefStoreRefreshTest, RenamedFileIsRelocatedWithTheNewPathsVolume)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    const QString renamed = dir.filePath("b.txt");
    rename(ref.currentPath, renamed);
    // Set after the row was stored, so UUID-AFTER can reach the row only through a lookup made
    // during the refresh.
    volumes = {{dir.path(), QStringLiteral("UUID-AFTER")}};

    EXPECT_EQ(store->refresh(ref.id), Outcome::relocated(renamed));
    const FileRefRecord stored = row(ref.id);
    EXPECT_EQ(stored.status, Status::Relocated);
    EXPECT_EQ(stored.currentPath, renamed);
    EXPECT_EQ(stored.originalPath, ref.originalPath);
    EXPECT_EQ(stored.volumeUUID, "UUID-AFTER");
    EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve(), (BookmarkRef::Resolution{renamed, false}));
    // Following it again finds nothing new.
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
}

// Encodes the picture in memory instead of saving it to a path, so a caller can write the bytes
// into an existing file and keep its inode. The fill is needed because a QImage made from a size
// starts with undefined pixels.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(FileRefStoreRefreshTest, EditInPlaceRenewsFactsAndMarksUnderstandingStale)
{
    const QString path = writeImage(dir, "pic.png", 40, 20);
    FileRefRecord ref = addFile(path);
    ref.nativeMeta = QStringLiteral(R"({"kind":"image"})");
    updateRow(ref);
    addUnderstanding(ref.id);

    // The ratio goes from 40/20 = 2.0 to 10/40 = 0.25, so a value kept from the old picture would
    // be noticed.
    const QByteArray portrait = pngBytes(10, 40);
    edit(path, portrait); // same inode, new content and modification time
    EXPECT_EQ(store->refresh(ref.id), Outcome::contentChanged());
    const FileStat stat = FileStat::at(path);
    // Starting from the old record and changing just these fields makes the comparison cover the
    // rest of the row too: id, paths, status, inode and bookmark must come through an edit
    // unchanged.
    FileRefRecord expected = ref;
    expected.mtime = stat.mtimeNanos;
    expected.sizeBytes = portrait.size();
    expected.aspectRatio = 0.25;
    expected.nativeMeta.reset();
    EXPECT_EQ(row(ref.id), expected);
    EXPECT_TRUE(contentStale(ref.id));

    // Now unreadable as an image: the old aspect ratio stays.
    edit(path, "no longer an image", 1'700'000'500);
    EXPECT_EQ(store->refresh(ref.id), Outcome::contentChanged());
    EXPECT_EQ(row(ref.id).aspectRatio, 0.25);
    EXPECT_EQ(row(ref.id).sizeBytes, 18);
}

TEST_F(FileRefStoreRefreshTest, FileReplacedByASaveKeepsItsReferenceAndRecordsTheNewInode)
{
    const FileRefRecord ref = addFile(dir.writeFile("doc.txt", "version one"));
    // Acts like an editor that saves to a temporary file and renames it over the original. Both
    // files exist at the same time, so their inode numbers must differ.
    const QString temporary = dir.writeFile("doc.txt.sb-tmp", "version two!");
    edit(temporary, "version two!");
    rename(temporary, ref.currentPath);
    const FileStat stat = FileStat::at(ref.currentPath);
    ASSERT_NE(stat.inode, ref.inode);

    // Two writes in one refresh: the renewed bookmark, then the content; the second must not be refused.
    EXPECT_EQ(store->refresh(ref.id), Outcome::contentChanged());
    const FileRefRecord stored = row(ref.id);
    EXPECT_EQ(stored.inode, stat.inode);
    EXPECT_EQ(stored.mtime, stat.mtimeNanos);
    EXPECT_EQ(stored.sizeBytes, 12);
    EXPECT_EQ(stored.status, Status::Ok);
    EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve(),
              (BookmarkRef::Resolution{ref.currentPath, false}));
}

TEST_F(FileRefStoreRefreshTest, DeletedFileGoesMissingAndComesBackAtItsPath)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    // The file is parked, not deleted, so that the very same inode can return later.
    const QString parked = dir.filePath("parked");
    QDir().mkpath(parked);
    rename(ref.currentPath, parked + "/a.txt"); // not in any folder the refresh looks at

    EXPECT_EQ(store->refresh(ref.id), Outcome::missing());
    EXPECT_EQ(row(ref.id).status, Status::Missing);
    countRefWrites();
    EXPECT_EQ(store->refresh(ref.id), Outcome::missing());
    EXPECT_EQ(row(ref.id).status, Status::Missing);

    rename(parked + "/a.txt", ref.currentPath);
    // The stored path is the same as before, yet the way back from Missing is reported as a
    // relocation and the status becomes Relocated, not Ok.
    EXPECT_EQ(store->refresh(ref.id), Outcome::relocated(ref.currentPath));
    EXPECT_EQ(row(ref.id).status, Status::Relocated);
    EXPECT_EQ(row(ref.id).currentPath, ref.currentPath);
}

TEST_F(FileRefStoreRefreshTest, ExcludedReferenceIsNeverChecked)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    setStatus(ref.id, Status::Excluded);
    ASSERT_TRUE(QFile::remove(ref.currentPath));
    const FileRefRecord before = row(ref.id);
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
    EXPECT_EQ(row(ref.id), before);
}

TEST_F(FileRefStoreRefreshTest, TrashedReferenceRevivesOnlyWhenTheSameFileIsBack)
{
    const QString path = dir.writeFile("a.txt", "a");
    FileRefRecord ref = addFile(path);
    ref.status = Status::Trashed;
    ref.nativeMeta = QStringLiteral(R"({"kind":"image"})");
    updateRow(ref);
    const QString trash = dir.makeDir("Trash/files") + "/a.txt";
    rename(path, trash);

    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged()) << "still in the Trash";
    EXPECT_EQ(row(ref.id), ref);

    // The original still exists in the trash and holds its inode number, so this file is sure to
    // get a different one.
    dir.writeFile("a.txt", "another file");
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged()) << "another file at the path";
    EXPECT_EQ(row(ref.id).status, Status::Trashed);

    ASSERT_TRUE(QFile::remove(path));
    rename(trash, path);
    // The bytes are the same as before, but a revival counts as a content change: the stored
    // metadata is dropped along with the Trashed status.
    EXPECT_EQ(store->refresh(ref.id), Outcome::contentChanged());
    const FileRefRecord stored = row(ref.id);
    EXPECT_EQ(stored.status, Status::Ok);
    EXPECT_EQ(stored.nativeMeta, std::nullopt);
    EXPECT_EQ(stored.inode, ref.inode);
}

TEST_F(FileRefStoreRefreshTest, PathThroughALinkedFolderIsTheSamePath)
{
    const QString real = dir.writeFile("real/a.txt", "a");
    const QString linkFolder = dir.filePath("linked");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("real")).constData(), QFile::encodeName(linkFolder).constData()),
              0);
    FileRefRecord ref = addFile(linkFolder + "/a.txt");
    // The row names the real location while the bookmark still resolves through the link.
    ref.currentPath = real;
    updateRow(ref);
    // Compared as text the two paths differ, which would look like a relocation; they have to be
    // compared by the place they lead to.
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
    EXPECT_EQ(row(ref.id).currentPath, real);
}

TEST_F(FileRefStoreRefreshTest, RemountedVolumeRenewsTheDeviceOnly)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    FileRefRecord remounted = row(ref.id);
    // Adding 1 gives a number that surely differs from the real device, as after a remount. The
    // UUID is cleared so that the refresh has to look it up again.
    remounted.deviceID = *ref.deviceID + 1;
    remounted.volumeUUID.reset();
    updateRow(remounted);

    // Unchanged speaks of the file, not of the row: the device and UUID are written back without a
    // new status.
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
    EXPECT_EQ(row(ref.id).deviceID, ref.deviceID);
    EXPECT_EQ(row(ref.id).volumeUUID, "UUID-WORK");
    EXPECT_EQ(row(ref.id).status, Status::Ok);
}

TEST_F(FileRefStoreRefreshTest, InodeSearchLooksOnlyAtTheTopOfSourceFolders)
{
    const QString source = dir.makeDir("source");
    // The folder that does not exist comes first, so the search has to pass over it and still
    // reach the real one.
    setSourcePaths({dir.filePath("no-such-folder"), source});

    struct Case
    {
        const char *name;
        QString destination;
        Lookup lookup;
        Outcome expected;
    };
    const std::vector<Case> cases{
        {"top level", source + "/found.txt", Lookup::SourceFolders, Outcome::relocated(source + "/found.txt")},
        {"nested", source + "/deeper/found.txt", Lookup::SourceFolders, Outcome::missing()},
        {"hidden", source + "/.found.txt", Lookup::SourceFolders, Outcome::missing()},
        {"search skipped", source + "/found.txt", Lookup::Skip, Outcome::missing()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileRefRecord ref = addFile(dir.writeFile(QStringLiteral("elsewhere%1/a.txt").arg(n++), "a"));
        QDir().mkpath(QFileInfo(c.destination).path());
        rename(ref.currentPath, c.destination);
        EXPECT_EQ(store->refresh(ref.id, c.lookup), c.expected);
        const FileRefRecord stored = row(ref.id);
        if (c.expected.kind() == Outcome::Kind::Relocated) {
            EXPECT_EQ(stored.currentPath, c.destination);
            EXPECT_EQ(stored.status, Status::Relocated);
            EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve().path, c.destination);
        } else {
            EXPECT_EQ(stored.status, Status::Missing);
            EXPECT_EQ(stored.currentPath, ref.currentPath);
        }
        // The first and last cases share a destination, so it has to be free again before the next
        // round.
        ASSERT_TRUE(QFile::remove(c.destination));
    }
}

TEST_F(FileRefStoreRefreshTest, InodeSearchNeedsAStoredIdentity)
{
    const QString source = dir.makeDir("source");
    setSourcePaths({source});
    // Each file is moved to the top of the source folder, where an intact identity would lead to
    // it. An inode number means something only together with a volume, so both parts must be
    // stored and must match.
    const std::vector<std::pair<const char *, std::function<void(FileRefRecord &)>>> cases{
        {"no inode", [](FileRefRecord &r) { r.inode.reset(); }},
        {"neither uuid nor device", [](FileRefRecord &r) { r.volumeUUID.reset(); r.deviceID.reset(); }},
        {"other volume", [](FileRefRecord &r) { r.volumeUUID = QStringLiteral("UUID-OTHER"); }},
    };
    int n = 0;
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        FileRefRecord ref = addFile(dir.writeFile(QStringLiteral("a%1.txt").arg(n++), "a"));
        change(ref);
        updateRow(ref);
        const QString moved = source + "/moved.txt";
        rename(ref.currentPath, moved);
        EXPECT_EQ(store->refresh(ref.id), Outcome::missing());
        ASSERT_TRUE(QFile::remove(moved));
    }
}

TEST_F(FileRefStoreRefreshTest, InodeSearchPassesOverAFolderWithTheFilesNumber)
{
    // Linux hands a deleted file's inode number to the next new item at once; a folder that took it is not the file.
    const QString source = dir.makeDir("source");
    setSourcePaths({source});
    // Made before the file below, so the folder is the older of the two and its age gives no
    // reason to reject it; being a folder has to be the reason.
    const QString folder = dir.makeDir("source/folder");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    FileRefRecord ref = addFile(dir.writeFile("gone.txt", "a"));
    ASSERT_TRUE(QFile::remove(ref.currentPath));
    ref.inode = qint64(info.st_ino);
    ref.deviceID = qint64(info.st_dev);
    ref.volumeUUID.reset();
    updateRow(ref);
    EXPECT_EQ(store->refresh(ref.id), Outcome::missing());
    EXPECT_EQ(row(ref.id).currentPath, ref.currentPath);
}

TEST_F(FileRefStoreRefreshTest, InodeSearchTakesOnlyAFileBornBeforeTheGoneOneWasLastSeen)
{
    // The reference's file is gone and a file in a source folder holds its inode number: a newcomer that took the
    // number is not the file; the file itself, moved there and edited, or moved untouched, is.
    const QString source = dir.makeDir("source");
    setSourcePaths({source});
    const QString holder = dir.writeFile("source/holder.txt", "holder");
    const FileStat held = FileStat::at(holder);
    if (!held.creationDate)
        GTEST_SKIP() << "the file system keeps no birth time";
    // Milliseconds to nanoseconds, the unit of the stored modification time. The conversion loses
    // less than a millisecond, far below the 10-second margins in the cases.
    const qint64 bornNanos = held.creationDate->toMSecsSinceEpoch() * 1'000'000;

    struct Case
    {
        const char *name;
        qint64 lastSize;
        qint64 lastMtime;
        Outcome expected;
    };
    // Take a birth time of 100 s. A row last modified at 90 s cannot describe a file born at 100
    // s, so the holder is rejected; one last modified at 110 s can, even though the size differs
    // by a byte. In the third case size and modification time both equal the holder's, which marks
    // the file as untouched.
    const Case cases[] = {
        {"a newcomer born after", held.sizeBytes + 1, bornNanos - 10'000'000'000, Outcome::missing()},
        {"moved and edited", held.sizeBytes + 1, bornNanos + 10'000'000'000, Outcome::relocated(holder)},
        {"moved untouched with an older time", held.sizeBytes, held.mtimeNanos, Outcome::relocated(holder)},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRefRecord ref = addFile(dir.writeFile(QStringLiteral("gone%1.txt").arg(n++), "gone"));
        ASSERT_TRUE(QFile::remove(ref.currentPath));
        ref.inode = held.inode;
        ref.deviceID = held.deviceID;
        ref.volumeUUID.reset();
        ref.sizeBytes = c.lastSize;
        ref.mtime = c.lastMtime;
        updateRow(ref);
        EXPECT_EQ(store->refresh(ref.id), c.expected);
        EXPECT_EQ(row(ref.id).currentPath, c.expected.kind() == Outcome::Kind::Relocated ? holder : ref.currentPath);
    }
}

TEST_F(FileRefStoreRefreshTest, ForeignBookmarkBytesDoNotLoseAFileThatIsThere)
{
    FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    // QByteArrayLiteral takes its length from the literal, so the zero bytes inside are kept and
    // the value is 4 + 4 + 4 = 12 bytes long.
    ref.bookmarkData = QByteArrayLiteral("book\x00\x00\x00\x00mark");
    updateRow(ref);
    EXPECT_EQ(store->refresh(ref.id), Outcome::unchanged());
    const FileRefRecord stored = row(ref.id);
    EXPECT_EQ(stored.status, Status::Ok);
    EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve(), (BookmarkRef::Resolution{ref.currentPath, false}));
}

TEST_F(FileRefStoreRefreshTest, ConcurrentChangeSupersedesTheRefresh)
{
    // Add the file before arming the lookup: importing asks for a volume too and would use up the
    // single exclusion.
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    rename(ref.currentPath, dir.filePath("b.txt"));

    // The user excludes the file while the refresh works on the disk (the volume lookup runs in between).
    excludeDuringNextVolumeLookup(ref.id);
    EXPECT_EQ(store->refresh(ref.id), Outcome::superseded());
    const FileRefRecord stored = row(ref.id);
    EXPECT_EQ(stored.status, Status::Excluded);
    // The whole result is dropped, not merged: the new path b.txt is not stored either.
    EXPECT_EQ(stored.currentPath, ref.currentPath);
}

TEST_F(FileRefStoreRefreshTest, ExclusionWhileATrashedFileIsCheckedIsKept)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    setStatus(ref.id, Status::Trashed);
    // The file is back at its path, but the user excludes it while the refresh looks at the disk.
    excludeDuringNextVolumeLookup(ref.id);
    // A row that is already excluded gives unchanged, but here the exclusion arrives after the row
    // was read, so the refresh reports that it was overtaken.
    EXPECT_EQ(store->refresh(ref.id), Outcome::superseded());
    EXPECT_EQ(row(ref.id).status, Status::Excluded);
}

TEST_F(FileRefStoreRefreshTest, OnlyTheStoresOwnReferencesAreRefreshed)
{
    const QString otherSpace = insertSpace({});
    // The temporary store lives until the end of the full expression, so the raw pointer stays
    // valid for the whole addFile call.
    const FileRefRecord theirs = addFile(dir.writeFile("a.txt", "a"), makeStore(otherSpace).get());
    // The error names the space of the asking store, not the one that owns the reference.
    expectFileRefStoreError([&] { store->refresh(theirs.id); },
                            FileRefStore::StoreError::refNotInSession(theirs.id, spaceId));
    expectFileRefStoreError([&] { store->refresh("NOPE"); }, FileRefStore::StoreError::refNotFound("NOPE"));
}

TEST_F(FileRefStoreRefreshTest, SecondVolumeFollowsItsOwnDevice)
{
    const std::unique_ptr<QTemporaryDir> shm = test::secondVolumeDir(dir.path());
    if (!shm)
        GTEST_SKIP() << "no second file system at /dev/shm";
    volumes.clear(); // no UUIDs: the device numbers alone tell the volumes apart
    const QString shmRoot = FileRefStore::realPath(shm->path()).value();
    QDir().mkpath(shmRoot + "/inbox");
    QDir().mkpath(shmRoot + "/source");
    setSourcePaths({dir.makeDir("source"), shmRoot + "/source"});

    // Moved within the second volume into a source folder: found by inode on that device.
    const QString original = shmRoot + "/inbox/a.txt";
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("on tmpfs");
    file.close();
    const FileRefRecord ref = addFile(original);
    ASSERT_NE(ref.deviceID, FileStat::at(dir.path()).deviceID);
    rename(original, shmRoot + "/source/a.txt");
    EXPECT_EQ(store->refresh(ref.id), Outcome::relocated(shmRoot + "/source/a.txt"));

    // The same inode number on another device is another file. (The bookmark is one that no longer resolves, so
    // that the inode search decides.)
    const QString vanished = dir.writeFile("vanished.txt", "v");
    FileRefRecord wrongDevice = row(ref.id);
    wrongDevice.deviceID = FileStat::at(dir.path()).deviceID;
    wrongDevice.bookmarkData = BookmarkRef::create(vanished).data();
    updateRow(wrongDevice);
    ASSERT_TRUE(QFile::remove(vanished));
    // Now neither the stored path nor the bookmark leads anywhere. b.txt has the right inode but
    // sits on the second device while the row names the first, so the file counts as missing.
    rename(shmRoot + "/source/a.txt", shmRoot + "/source/b.txt");
    EXPECT_EQ(store->refresh(ref.id), Outcome::missing());
    EXPECT_EQ(row(ref.id).currentPath, shmRoot + "/source/a.txt");
}

} // namespace
} // namespace zelvo
