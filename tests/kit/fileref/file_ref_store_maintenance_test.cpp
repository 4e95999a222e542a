/*
 * Checks the upkeep operations of a file reference store against real files in a temporary folder
 * and rows in an in-memory database. A store test adds a file through the store, changes the row
 * or the disk directly, calls one operation and reads the row back. Records are plain copies, so
 * one taken before the call serves as the baseline, and comparing whole records also shows which
 * fields stayed put. The Trash tests use no database: they redirect the home or data folder and
 * ask a static function. The metadata tests swap in a fake extractor that works from file names,
 * so the files need not be real media.
 */
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/native_metadata.h"
#include "tests/kit/fileref/file_ref_store_fixture.h"
#include "tests/support/scoped_environment.h"

#include <QDir>

#include <unistd.h>

namespace zelvo {
namespace {

using Status = FileRefRecord::Status;
using test::expectFileRefStoreError;

class FileRefStoreMaintenanceTest : public test::FileRefStoreFixture
{
protected:
    // Writes the status straight into the row, so a test can start from Trashed or Missing while
    // the file is still in place. The returned copy carries the new status too and can be compared
    // with the row later.
    FileRefRecord addWithStatus(const QString &path, Status status)
    {
        FileRefRecord ref = addFile(path);
        ref.status = status;
        updateRow(ref);
        return ref;
    }
};

// Move recording ----------------------------------------------------------------------------------------------------

TEST_F(FileRefStoreMaintenanceTest, RecordedMoveTakesTheNewIdentity)
{
    // Starting from Trashed makes the return to Ok visible at the end.
    const FileRefRecord ref = addWithStatus(dir.writeFile("a.txt", "a"), Status::Trashed);
    const QString target = dir.makeDir("filed") + "/a.txt";
    dir.writeFile("filed/other.txt", "other");
    ASSERT_TRUE(QFile::copy(ref.currentPath, target)); // a new inode, as a move across volumes gives
    // The lookup reads this list when it is called, so the change reaches the store already made.
    // The target now matches the "filed" prefix and gives UUID-FILED, where the original path gave
    // UUID-WORK.
    volumes = {{dir.filePath("filed"), QStringLiteral("UUID-FILED")}};

    store->updateRefAfterMove(ref.id, target);
    const FileStat stat = FileStat::at(target);
    // Copied from the old record: each field not overwritten below must survive the move
    // unchanged.
    FileRefRecord expected = ref;
    expected.currentPath = target;
    expected.inode = stat.inode;
    expected.deviceID = stat.deviceID;
    expected.volumeUUID = QStringLiteral("UUID-FILED");
    expected.status = Status::Ok;
    FileRefRecord stored = row(ref.id);
    // The bookmark's bytes cannot be predicted here, so it is checked by what it resolves to. The
    // stored bytes are then copied into the expected record, which lets the full comparison cover
    // everything else.
    EXPECT_EQ(BookmarkRef::fromData(stored.bookmarkData).resolve(), (BookmarkRef::Resolution{target, false}));
    expected.bookmarkData = stored.bookmarkData;
    EXPECT_EQ(stored, expected) << "original path, size and time stay";
}

TEST_F(FileRefStoreMaintenanceTest, RecordedMoveKeepsStatusesOtherThanTrashed)
{
    const FileRefRecord ref = addWithStatus(dir.writeFile("a.txt", "a"), Status::Missing);
    const QString target = dir.filePath("b.txt");
    rename(ref.currentPath, target);
    // The file is readable at its new path, yet Missing stays: recording a move lifts Trashed but
    // does not reset this status.
    store->updateRefAfterMove(ref.id, target);
    EXPECT_EQ(row(ref.id).status, Status::Missing);
    EXPECT_EQ(row(ref.id).currentPath, target);
}

TEST_F(FileRefStoreMaintenanceTest, RecordedMoveToAnUnreadablePathChangesOnlyThePath)
{
    const FileRefRecord ref = addFile(dir.writeFile("a.txt", "a"));
    // The folder "nowhere" is never created, so nothing can be read at the target. Inode, device,
    // volume and bookmark must then keep their old values instead of being cleared.
    const QString nowhere = dir.filePath("nowhere/a.txt");
    store->updateRefAfterMove(ref.id, nowhere);
    FileRefRecord expected = ref;
    expected.currentPath = nowhere;
    EXPECT_EQ(row(ref.id), expected);

    store->updateRefAfterMove(QStringLiteral("NO-SUCH-REF"), nowhere); // ignored
    // Still the single row added above: an unknown id neither throws nor inserts.
    EXPECT_EQ(refCount(), 1);
}

// Exclusion ---------------------------------------------------------------------------------------------------------

TEST_F(FileRefStoreMaintenanceTest, ExclusionSetsTheStatusWithinTheStoresSpace)
{
    const FileRefRecord ref = addWithStatus(dir.writeFile("a.txt", "a"), Status::Missing);
    store->markExcluded(ref.id);
    FileRefRecord expected = ref;
    expected.status = Status::Excluded;
    EXPECT_EQ(row(ref.id), expected);

    // The second store shares the database but is bound to another space. It is a temporary that
    // lives until the end of this statement, long enough for addFile to use the raw pointer.
    const FileRefRecord theirs = addFile(dir.writeFile("b.txt", "b"), makeStore(insertSpace({})).get());
    expectFileRefStoreError([&] { store->markExcluded(theirs.id); },
                            FileRefStore::StoreError::refNotInSession(theirs.id, spaceId));
    EXPECT_EQ(row(theirs.id).status, Status::Ok);
    // An id with no row gives a different error from one that belongs to another space, whereas
    // updateRefAfterMove ignores unknown ids.
    expectFileRefStoreError([&] { store->markExcluded("NOPE"); }, FileRefStore::StoreError::refNotFound("NOPE"));
}

// Trash test --------------------------------------------------------------------------------------------------------

TEST(FileRefStoreTrashTest, PathsInTheUsersTrash)
{
    test::TemporaryHome home;
    const QString trash = home.dataHome() + "/Trash";
    // Only the folders are created. None of the a.txt files below exist, so each path is judged by
    // where it lies.
    QDir().mkpath(trash + "/files");
    const QString linkToTrash = home.home() + "/trash-link";
    ASSERT_EQ(::symlink(QFile::encodeName(trash + "/files").constData(), QFile::encodeName(linkToTrash).constData()),
              0);

    // Trash2 and Trashcan begin with the same characters as the real Trash path, so a bare string
    // prefix test would wrongly accept them. The ".." and link cases need the path resolved before
    // it is compared.
    const std::vector<std::pair<QString, bool>> cases{
        {trash, true},
        {trash + "/files/a.txt", true},
        {trash + "/files/not-there-yet.txt", true},
        {trash + "/files/../files/a.txt", true},
        {linkToTrash + "/a.txt", true}, // reached through a link
        {home.dataHome() + "/Trash2/a.txt", false},
        {home.dataHome() + "/Trashcan", false},
        {home.dataHome() + "/a.txt", false},
        {home.home() + "/Documents/Trash/a.txt", false},
    };
    for (const auto &[path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(FileRefStore::isInTrash(path), expected);
    }
}

TEST(FileRefStoreTrashTest, XdgDataHomeDecidesWhereTheUsersTrashIs)
{
    test::TemporaryHome home;
    test::ScopedEnv env;
    const QString elsewhere = home.home() + "/elsewhere";
    env.set("XDG_DATA_HOME", QFile::encodeName(elsewhere));
    EXPECT_TRUE(FileRefStore::isInTrash(elsewhere + "/Trash/files/a.txt"));
    // The variable replaces the default location rather than adding to it, so the former data
    // folder no longer counts.
    EXPECT_FALSE(FileRefStore::isInTrash(home.dataHome() + "/Trash/files/a.txt"));
    env.set("XDG_DATA_HOME", "relative/path"); // not absolute: the default applies
    EXPECT_TRUE(FileRefStore::isInTrash(home.home() + "/.local/share/Trash/files/a.txt"));
}

TEST(FileRefStoreTrashTest, TrashOfAnotherVolume)
{
    test::TempDir work;
    const std::unique_ptr<QTemporaryDir> shm = test::secondVolumeDir(work.path());
    if (!shm)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // A volume's Trash is named after the user id: for uid 1000 this is /dev/shm/.Trash-1000.
    const QString volumeTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    // The test deletes this folder recursively further down, so it must not run when the user
    // already has one.
    if (QFileInfo::exists(volumeTrash))
        GTEST_SKIP() << "a Trash already exists on /dev/shm; it is left alone";
    test::TemporaryHome home;

    // The same path is asked about before and after the folder is created, so only its existence
    // can change the answer.
    EXPECT_FALSE(FileRefStore::isInTrash(volumeTrash + "/files/a.txt")) << "not there: not a Trash";
    ASSERT_TRUE(QDir().mkpath(volumeTrash + "/files"));
    // Both answers are taken before the folder is removed and checked afterwards, so a failed
    // expectation leaves nothing behind on the shared volume.
    const bool inTrash = FileRefStore::isInTrash(volumeTrash + "/files/a.txt");
    const bool sibling = FileRefStore::isInTrash(shm->path() + "/a.txt");
    QDir(volumeTrash).removeRecursively();
    EXPECT_TRUE(inTrash);
    EXPECT_FALSE(sibling);
}

// Image aspect back-fill --------------------------------------------------------------------------------------------

TEST_F(FileRefStoreMaintenanceTest, ImageAspectBackfillFillsWhatItCanReadOnce)
{
    FileRefRecord renamed = addFile(writeImage(dir, "wide.png", 80, 20));
    FileRefRecord unreadable = addFile(dir.writeFile("broken.png", "not a png"));
    FileRefRecord excluded = addFile(writeImage(dir, "excluded.png", 20, 20));
    FileRefRecord trashed = addFile(writeImage(dir, "trashed.png", 20, 20));
    FileRefRecord doc = addFile(dir.writeFile("doc.txt", "d"));
    FileRefRecord hasOne = addFile(writeImage(dir, "has.png", 10, 10));
    // Clears whatever aspect was stored on adding. The loop goes through pointers so that the
    // local records change as well, since they are written again below.
    for (FileRefRecord *ref : {&renamed, &excluded, &trashed, &hasOne}) {
        ref->aspectRatio.reset();
        updateRow(*ref);
    }
    // A 10 by 10 image would give 1.0, so 7.0 surviving proves that an existing value is not
    // recomputed. The excluded and trashed images are readable and lack an aspect, which leaves
    // their status as the reason to skip them.
    hasOne.aspectRatio = 7.0;
    excluded.status = Status::Excluded;
    trashed.status = Status::Trashed;
    for (const FileRefRecord *ref : {&hasOne, &excluded, &trashed})
        updateRow(*ref);
    // Followed through its bookmark after a rename.
    rename(renamed.currentPath, dir.filePath("wider.png"));

    // Just the renamed image is filled: 80 / 20 = 4.0.
    EXPECT_EQ(store->backfillMissingImageAspects(), 1);
    EXPECT_EQ(row(renamed.id).aspectRatio, 4.0);
    EXPECT_EQ(row(unreadable.id).aspectRatio, std::nullopt);
    EXPECT_EQ(row(excluded.id).aspectRatio, std::nullopt);
    EXPECT_EQ(row(trashed.id).aspectRatio, std::nullopt);
    EXPECT_EQ(row(doc.id).aspectRatio, std::nullopt);
    EXPECT_EQ(row(hasOne.id).aspectRatio, 7.0);

    // The result counts rows filled, not rows tried: broken.png still has no aspect but adds
    // nothing.
    EXPECT_EQ(store->backfillMissingImageAspects(), 0);
}

// Native metadata back-fill -----------------------------------------------------------------------------------------

class FileRefStoreNativeMetaTest : public test::FileRefStoreFixture
{
protected:
    void SetUp() override
    {
        // The base version creates the schema, the space and the store, so it must run before the
        // extractor can be set.
        FileRefStoreFixture::SetUp();
        // Notes the file name, runs the hook, then answers by name or type. The hook therefore
        // acts after the store has chosen the reference and before it receives the result.
        store->setNativeMetaExtraction([this](const QString &path, FileType type) -> std::optional<NativeMeta> {
            extracted.append(QFileInfo(path).fileName());
            if (duringExtraction)
                duringExtraction(path);
            // Metadata with no field filled in, as opposed to no metadata at all below. The store
            // must treat both as nothing to save.
            if (QFileInfo(path).fileName().startsWith("blank"))
                return NativeMeta(VideoNativeMeta{});
            if (QFileInfo(path).fileName().startsWith("unreadable"))
                return std::nullopt;
            switch (type) {
            case FileType::Image:
                return NativeMeta(ImageNativeMeta{640, 480, std::nullopt, std::nullopt});
            case FileType::Video:
                return NativeMeta(VideoNativeMeta{12.5, 1920, 1080});
            case FileType::Audio:
                return NativeMeta(AudioNativeMeta{180.0, QStringLiteral("Song"), std::nullopt, std::nullopt});
            // Other types get usable metadata on purpose: if the store asked for one, the value
            // would be saved and the test would notice.
            default:
                return NativeMeta(ImageNativeMeta{1, 1, std::nullopt, std::nullopt});
            }
        });
    }

    // Gives nothing both for an empty column and for text that does not decode. Tests that must
    // tell these apart look at the row's nativeMeta directly.
    std::optional<NativeMeta> storedMeta(const QString &id)
    {
        const std::optional<QString> text = row(id).nativeMeta;
        return text ? NativeMeta::decode(*text) : std::nullopt;
    }

    // File names in call order, including those that yielded nothing. Tests clear it between runs.
    QStringList extracted;
    // Empty unless a test sets it; lets the test change a file or row while its extraction is
    // under way.
    std::function<void(const QString &)> duringExtraction;
};

TEST_F(FileRefStoreNativeMetaTest, StoresMetadataOfMediaReferencesOnly)
{
    const FileRefRecord image = addFile(dir.writeFile("a.jpg", "jpeg"));
    const FileRefRecord video = addFile(dir.writeFile("b.mp4", "video"));
    const FileRefRecord audio = addFile(dir.writeFile("c.mp3", "audio"));
    QStringList others;
    for (const char *name : {"d.pdf", "e.dmg", "f.zip", "g.bin"})
        others.append(addFile(dir.writeFile(name, "x")).id);
    const FileRefRecord theirs = addFile(dir.writeFile("h.mov", "video"), makeStore(insertSpace({})).get());

    // Four are filled: image, video, audio and the one from the other space. Unlike markExcluded,
    // this call accepts references outside the store's own space.
    EXPECT_EQ(store->backfillMissingNativeMeta(QStringList{image.id, video.id, audio.id, theirs.id} + others), 4);
    EXPECT_EQ(storedMeta(image.id), NativeMeta(ImageNativeMeta{640, 480, std::nullopt, std::nullopt}));
    EXPECT_EQ(storedMeta(video.id), NativeMeta(VideoNativeMeta{12.5, 1920, 1080}));
    EXPECT_EQ(storedMeta(audio.id)->kind(), NativeMeta::Kind::Audio);
    // Compares the raw text as well, so the column must hold exactly the encoder's output and not
    // merely something that decodes to an equal value.
    EXPECT_EQ(row(image.id).nativeMeta, NativeMeta(ImageNativeMeta{640, 480, std::nullopt, std::nullopt}).encodedJSON());
    EXPECT_EQ(storedMeta(theirs.id)->kind(), NativeMeta::Kind::Video) << "any space";
    for (const QString &id : others)
        EXPECT_EQ(row(id).nativeMeta, std::nullopt);
    EXPECT_FALSE(extracted.contains("d.pdf"));

    extracted.clear();
    EXPECT_EQ(store->backfillMissingNativeMeta({image.id, video.id}), 0) << "already there";
    EXPECT_TRUE(extracted.isEmpty());
}

TEST_F(FileRefStoreNativeMetaTest, SkipsWhatGivesNothingAndRetriesItLater)
{
    const FileRefRecord blank = addFile(dir.writeFile("blank.mp4", "v"));
    const FileRefRecord unreadable = addFile(dir.writeFile("unreadable.mp4", "v"));
    FileRefRecord damaged = addFile(dir.writeFile("damaged.mp4", "v"));
    damaged.nativeMeta = QStringLiteral("{not json");
    updateRow(damaged);
    FileRefRecord excluded = addFile(dir.writeFile("excluded.mp4", "v"));
    excluded.status = Status::Excluded;
    updateRow(excluded);

    const QStringList ids{blank.id, unreadable.id, damaged.id, excluded.id};
    // Only the damaged row is filled. The blank and unreadable ones keep an empty column, which is
    // what makes them eligible again on the next run.
    EXPECT_EQ(store->backfillMissingNativeMeta(ids), 1);
    EXPECT_EQ(row(blank.id).nativeMeta, std::nullopt);
    EXPECT_EQ(row(unreadable.id).nativeMeta, std::nullopt);
    EXPECT_EQ(storedMeta(damaged.id)->kind(), NativeMeta::Kind::Video) << "undecodable text counts as none";
    EXPECT_EQ(row(excluded.id).nativeMeta, std::nullopt);
    EXPECT_FALSE(extracted.contains("excluded.mp4"));

    extracted.clear();
    EXPECT_EQ(store->backfillMissingNativeMeta(ids), 0);
    // Sorted because the order of extraction is not part of what is checked.
    extracted.sort();
    EXPECT_EQ(extracted, (QStringList{"blank.mp4", "unreadable.mp4"})) << "tried again";
}

TEST_F(FileRefStoreNativeMetaTest, NothingIsWrittenForAFileThatChangedDuringExtraction)
{
    const FileRefRecord edited = addFile(dir.writeFile("edited.mp4", "v1"));
    const FileRefRecord excluded = addFile(dir.writeFile("excluded.mp4", "v1"));
    const FileRefRecord filled = addFile(dir.writeFile("filled.mp4", "v1"));
    const FileRefRecord kept = addFile(dir.writeFile("kept.mp4", "v1"));
    // Three files are disturbed in different ways during their own extraction, while kept.mp4 is
    // left alone to show that the rest of the batch still goes through.
    duringExtraction = [&](const QString &path) {
        if (path == edited.currentPath) {
            // The size goes from 2 to 18 bytes and the modification time is set explicitly, so
            // refresh sees a change even on a coarse clock.
            edit(path, "v2 with more bytes");
            EXPECT_EQ(store->refresh(edited.id), FileRefStore::RefreshOutcome::contentChanged());
        } else if (path == excluded.currentPath) {
            store->markExcluded(excluded.id);
        } else if (path == filled.currentPath) {
            FileRefRecord other = row(filled.id);
            // A duration of 1.0 differs from the extractor's 12.5, so the final check tells which
            // of the two values won.
            other.nativeMeta = NativeMeta(VideoNativeMeta{1.0, std::nullopt, std::nullopt}).encodedJSON();
            updateRow(other);
        }
    };
    EXPECT_EQ(store->backfillMissingNativeMeta({edited.id, excluded.id, filled.id, kept.id}), 1);
    EXPECT_EQ(row(edited.id).nativeMeta, std::nullopt);
    EXPECT_EQ(row(excluded.id).nativeMeta, std::nullopt);
    EXPECT_EQ(storedMeta(filled.id), NativeMeta(VideoNativeMeta{1.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(storedMeta(kept.id), NativeMeta(VideoNativeMeta{12.5, 1920, 1080}));
}

TEST_F(FileRefStoreNativeMetaTest, EmptyListTouchesNoDatabase)
{
    const auto closedQueue = DatabaseQueue::openInMemory(); // not migrated: any query would fail
    FileRefStore bare(closedQueue, QStringLiteral("S"));
    EXPECT_EQ(bare.backfillMissingNativeMeta({}), 0);
}

} // namespace
} // namespace zelvo
