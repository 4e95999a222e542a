/*
 * Checks that a bookmark made from an item's path and stat data still leads to that item after
 * renames, replacement and moves, fails when the item is gone, and keeps its stored bytes
 * readable. Most fixture tests make real files in a temporary folder, bookmark one, change the
 * disk and compare the resolved path and stale flag. Others work on the bytes: streamedBookmark
 * and bookmarkBytes write the version 1 layout, create() yields version 2, and both must decode to
 * the same fields. The lookup for moved paths is static state of BookmarkRef, so the fixture
 * clears it after each test. The last two tests forge records around a real inode number to show
 * that the number alone does not prove identity.
 */
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"

#include "kit/database/file_stat.h"

#include "tests/support/temp_dir.h"

#include <QDir>
#include <QDataStream>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace zelvo {
namespace {

using test::TempDir;

// std::rename replaces an existing target, which the tests that swap one file for another depend
// on. The ASSERT needs a void function and leaves only this helper, so after a failed rename the
// calling test runs on with the failure recorded.
void renamePath(const QString &from, const QString &to)
{
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// Turns the thrown error into a value, so that a test can compare its case or the whole error.
BookmarkError resolveFailure(const BookmarkRef &bookmark)
{
    try {
        const BookmarkRef::Resolution resolution = bookmark.resolve();
        ADD_FAILURE() << "resolved to " << resolution.path.toStdString();
    } catch (const BookmarkError &error) {
        return error;
    }
    // Reached only when resolve() did not throw. The callers expect NotFound or MalformedData, so
    // CreationFailed cannot be mistaken for the failure they look for.
    return BookmarkError(BookmarkError::Case::CreationFailed, QString());
}

class BookmarkRefTest : public ::testing::Test
{
protected:
    // A lookup set by a test captures that test's locals by reference and would outlive them.
    // Clearing it here also covers a test that a fatal assertion ended early.
    void TearDown() override { BookmarkRef::setMovedPathLookup(nullptr); }

    TempDir dir;
};

TEST_F(BookmarkRefTest, UntouchedFileResolvesToItsPathWithoutRenewal)
{
    const QString path = dir.writeFile("a.txt", "hello");
    const BookmarkRef bookmark = BookmarkRef::create(path);
    EXPECT_EQ(bookmark.resolve(), (BookmarkRef::Resolution{path, false}));
    // The bytes alone carry everything: a copy read back from storage resolves the same.
    EXPECT_EQ(BookmarkRef::fromData(QByteArray(bookmark.data())).resolve(), (BookmarkRef::Resolution{path, false}));
}

TEST_F(BookmarkRefTest, RenameInItsFolderIsFollowedAndAsksForRenewal)
{
    const QString path = dir.writeFile("a.txt", "hello");
    // A second file in the folder, so that a search taking whatever file it meets there would give
    // the wrong answer.
    dir.writeFile("other.txt", "other");
    const BookmarkRef bookmark = BookmarkRef::create(path);

    // The bookmark is never renewed: it still holds a.txt when the file goes from b.txt to the
    // hidden name, so the second round must find it from the original record. The leading dot
    // matters because a folder listing that leaves out hidden entries would miss it.
    for (const QString &newName : {QStringLiteral("b.txt"), QStringLiteral(".hidden b.txt")}) {
        SCOPED_TRACE(newName.toStdString());
        const QString current = bookmark.resolve().path;
        renamePath(current, dir.filePath(newName));
        EXPECT_EQ(bookmark.resolve(), (BookmarkRef::Resolution{dir.filePath(newName), true}));
    }
}

TEST_F(BookmarkRefTest, NewFileAtTheSamePathWinsButAsksForRenewal)
{
    // A save that writes a new file and renames it over the old one: same path, another inode.
    const QString path = dir.writeFile("doc.txt", "v1");
    const BookmarkRef bookmark = BookmarkRef::create(path);
    // Written while the old file still exists, so the two must have different inodes. Deleting
    // first could let the new file get the old number back.
    const QString replacement = dir.writeFile("doc.txt.tmp", "v2");
    renamePath(replacement, path);
    EXPECT_EQ(bookmark.resolve(), (BookmarkRef::Resolution{path, true}));
}

TEST_F(BookmarkRefTest, DeletedOrUnreachableFileFailsToResolve)
{
    const QString path = dir.writeFile("sub/a.txt", "x");
    const BookmarkRef bookmark = BookmarkRef::create(path);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(resolveFailure(bookmark).errorCase(), BookmarkError::Case::NotFound);

    // The whole folder gone, as when the volume holding it is unmounted: a failure, not a wait.
    const QString other = dir.writeFile("vol/b.txt", "y");
    const BookmarkRef onVolume = BookmarkRef::create(other);
    ASSERT_TRUE(QDir(dir.filePath("vol")).removeRecursively());
    // Compares the whole error, so the path it carries must be the one the bookmark was made with.
    EXPECT_EQ(resolveFailure(onVolume), BookmarkError(BookmarkError::Case::NotFound, other));
}

TEST_F(BookmarkRefTest, MoveToAnotherFolderIsFoundOnlyThroughTheRecordOfMoves)
{
    const QString path = dir.writeFile("from/a.txt", "x");
    const QString target = dir.makeDir("to") + "/a.txt";
    const BookmarkRef bookmark = BookmarkRef::create(path);
    renamePath(path, target);
    EXPECT_EQ(resolveFailure(bookmark).errorCase(), BookmarkError::Case::NotFound);

    // Answers only for the path stored in the bookmark. Both strings are captured by reference, so
    // they must live as long as the lookup is in use.
    BookmarkRef::setMovedPathLookup([&](const QString &oldPath) -> std::optional<QString> {
        if (oldPath == path)
            return target;
        return std::nullopt;
    });
    EXPECT_EQ(bookmark.resolve(), (BookmarkRef::Resolution{target, true}));

    // A record that points at some other file is not believed.
    renamePath(dir.writeFile("to/a.txt.new", "another file"), target);
    // The lookup still names the target, but another file sits there now. It was written while the
    // bookmarked one existed, so its inode differs and the recorded path must be turned down.
    EXPECT_EQ(resolveFailure(bookmark).errorCase(), BookmarkError::Case::NotFound);
}

TEST_F(BookmarkRefTest, BytesThatAreNoBookmarkAreRefused)
{
    const QByteArray valid = BookmarkRef::create(dir.writeFile("a.txt", "x")).data();
    QByteArray newerVersion = valid;
    // Byte 4 is the version, straight after the four marker bytes, in the streamed and the compact
    // layout alike.
    newerVersion[4] = char(99);
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"empty", QByteArray()},
        {"one byte", QByteArray(1, '\0')},
        {"foreign bytes", QByteArrayLiteral("bplist00\x01\x02\x03")},
        {"truncated", valid.left(valid.size() - 3)},
        {"trailing bytes", valid + "x"},
        {"newer version", newerVersion},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolveFailure(BookmarkRef::fromData(bytes)).errorCase(), BookmarkError::Case::MalformedData);
    }
}

/// The bytes earlier builds wrote for these fields: a QDataStream of version Qt_6_0 writing them in order.
QByteArray streamedBookmark(const QByteArray &path, const FileStat &stat, const std::optional<QString> &volumeUUID,
                            bool directory, quint8 version = 1)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Must come before the first write, since the version decides how the stream encodes what
    // follows.
    out.setVersion(QDataStream::Qt_6_0);
    // The order is the format. The stream is big-endian, so the marker comes out as the bytes
    // "ZBMK". Without a volume, the flag is false and a null string still follows, taking four
    // bytes for its length marker, so the directory flag stays the last byte.
    out << quint32(0x5a424d4b) << version << path << stat.deviceID << stat.inode << stat.sizeBytes << stat.mtimeNanos
        << bool(volumeUUID) << volumeUUID.value_or(QString()) << directory;
    return data;
}

TEST_F(BookmarkRefTest, EarlierBuildsBytesAndTheCompactFormCarryTheSameFields)
{
    FileStat stat;
    stat.deviceID = 0x10302;
    stat.inode = qint64(0xfedcba9876543210ull); // an unsigned inode number above the signed range
    // Too large for 32 bits, so a reader that narrows the size would be caught.
    stat.sizeBytes = 5'000'000'000;
    stat.mtimeNanos = -1'000'000'123; // before 1970
    struct Case
    {
        const char *name;
        QString path;
        std::optional<QString> volumeUUID;
        bool directory;
    };
    // The volume texts cover the ways a volume can be stored. Sixteen raw bytes hold a UUID but
    // not a mix of upper and lower case, so mixed text must come back by another form. A lone
    // surrogate (0xd800) has no UTF-8 encoding. An empty text must stay a present volume and not
    // turn into none.
    const std::vector<Case> cases{
        {"file without volume", QStringLiteral("/a/b.txt"), std::nullopt, false},
        {"folder on a volume with a short id", QStringLiteral("/media/disk/photos"), QStringLiteral("1234-ABCD"), true},
        {"non-ASCII names", QStringLiteral("/home/u/文件/été 🐢.pdf"), QStringLiteral("卷-é"), false},
        {"empty volume text", QStringLiteral("/x"), QString(QLatin1String("")), false},
        {"lower-case UUID", QStringLiteral("/srv/a"), QStringLiteral("3f1b2c4d-0a9e-4c1b-8d2e-5f6a7b8c9d0e"), false},
        {"upper-case UUID", QStringLiteral("/srv/b"), QStringLiteral("3F1B2C4D-0A9E-4C1B-8D2E-5F6A7B8C9D0E"), true},
        {"UUID of digits only", QStringLiteral("/srv/c"), QStringLiteral("12345678-1234-1234-1234-123456789012"), false},
        {"UUID text of mixed case", QStringLiteral("/srv/d"), QStringLiteral("3f1b2c4d-0A9E-4c1b-8d2e-5f6a7b8c9d0e"), false},
        {"UUID-long text that is no UUID", QStringLiteral("/srv/e"), QStringLiteral("3f1b2c4d+0a9e-4c1b-8d2e-5f6a7b8c9d0e"), false},
        {"volume text UTF-8 cannot carry", QStringLiteral("/srv/f"), QString(QChar(0xd800)) + QStringLiteral("x"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BookmarkRef::Contents expected{QFile::encodeName(c.path), stat.deviceID, stat.inode, stat.sizeBytes,
                                             stat.mtimeNanos, c.volumeUUID, c.directory};
        const QByteArray stored = streamedBookmark(QFile::encodeName(c.path), stat, c.volumeUUID, c.directory);
        EXPECT_EQ(BookmarkRef::fromData(stored).contents(), expected);
        const BookmarkRef compact = BookmarkRef::create(c.path, stat, c.directory, c.volumeUUID);
        EXPECT_EQ(compact.contents(), expected);
        EXPECT_EQ(BookmarkRef::fromData(QByteArray(compact.data())).contents(), expected);
        // For "/a/b.txt" without a volume, the stream takes 4+1+4+8+32+1+4+1 = 55 bytes. The
        // compact form takes 7 bytes up to the path, 8 for the path, then 3, 10, 5 and 5 for the
        // varints, which makes 38.
        EXPECT_LT(compact.data().size(), stored.size());
    }

    // Zero and the extremes of each integer come back too.
    for (const qint64 value : {qint64(0), qint64(1), qint64(-1), std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(value);
        FileStat extreme;
        extreme.deviceID = value;
        extreme.inode = value;
        extreme.sizeBytes = value;
        extreme.mtimeNanos = value;
        // As unsigned varints, negative device and inode values need all 64 bits, which is ten
        // bytes, so this also tries the longest varints.
        const std::optional<BookmarkRef::Contents> read
            = BookmarkRef::create(QStringLiteral("/v"), extreme, false, std::nullopt).contents();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->deviceID, value);
        EXPECT_EQ(read->inode, value);
        EXPECT_EQ(read->sizeBytes, value);
        EXPECT_EQ(read->mtimeNanos, value);
    }
}

TEST_F(BookmarkRefTest, CompactBytesAreFixed)
{
    // Stored data: the layout must not drift. "ZBMK", version 2, flags, path length and bytes, then device, inode,
    // size and modification time as varints (the last two zigzagged), then the volume.
    FileStat stat;
    // Gives 82 86 04: seven bits at a time, lowest first (2, 6, 4), with the high bit set while
    // more bytes follow.
    stat.deviceID = 0x10302;
    stat.inode = 5;
    stat.sizeBytes = 0;
    // Zigzag maps 0 to 0, -1 to 1 and 1 to 2, so a small negative time still fits in one byte.
    stat.mtimeNanos = -1;
    EXPECT_EQ(BookmarkRef::create(QStringLiteral("/a"), stat, false, std::nullopt).data().toHex(),
              QByteArray("5a424d4b020002" "2f61" "828604" "05" "00" "01"));
    // Flags 05 are the folder bit 01 plus 04 for an upper-case UUID, which follows as sixteen raw
    // bytes without a length.
    EXPECT_EQ(BookmarkRef::create(QStringLiteral("/a"), stat, true,
                                  QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"))
                  .data()
                  .toHex(),
              QByteArray("5a424d4b020502" "2f61" "828604" "05" "00" "01" "00112233445566778899aabbccddeeff"));
    // Flags 06 mark a volume kept as text: its length, 04, comes before the bytes of "AB-1".
    EXPECT_EQ(BookmarkRef::create(QStringLiteral("/a"), stat, false, QStringLiteral("AB-1")).data().toHex(),
              QByteArray("5a424d4b020602" "2f61" "828604" "05" "00" "01" "04" "41422d31"));
}

TEST_F(BookmarkRefTest, DamagedCompactBytesAreRefused)
{
    const QString path = dir.writeFile("a.txt", "x");
    const QByteArray valid = BookmarkRef::create(path).data();
    // The offsets below hold for version 2 only: byte 5 is the flags and byte 6 the path length.
    ASSERT_EQ(valid[4], char(2));
    const auto changed = [&](qsizetype at, char byte) {
        QByteArray bytes = valid;
        bytes[at] = byte;
        return bytes;
    };
    QByteArray withUuid = BookmarkRef::create(path, FileStat::at(path), false,
                                              QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"))
                              .data();
    // The hand-written entries follow the compact layout up to their one defect. Nine ff bytes
    // already carry 63 bits, so a tenth may add only one, and 02 goes past it. The final 81
    // promises another byte that never comes. The UTF-16 volume claims 7f, or 127, units with a
    // single byte left.
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"unknown flag", changed(5, char(0x10))},
        {"unknown volume form", changed(5, char(0x0e))},
        {"volume announced but absent", changed(5, char(0x02))},
        {"path longer than the data", changed(6, char(0x7f))},
        {"empty path", QByteArray::fromHex("5a424d4b020000" "01" "05" "00" "01")},
        {"varint longer than 64 bits", QByteArray::fromHex("5a424d4b020001" "2f" "ffffffffffffffffff02" "05" "00" "01")},
        {"varint running off the end", QByteArray::fromHex("5a424d4b020001" "2f" "01" "05" "00" "81")},
        {"UUID cut short", withUuid.left(withUuid.size() - 1)},
        {"UTF-16 volume of more units than bytes", QByteArray::fromHex("5a424d4b020801" "2f" "01" "05" "00" "01" "7f00")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Both ways of reading must refuse: contents() by giving nothing, resolve() by throwing.
        EXPECT_FALSE(BookmarkRef::fromData(bytes).contents().has_value());
        EXPECT_EQ(resolveFailure(BookmarkRef::fromData(bytes)).errorCase(), BookmarkError::Case::MalformedData);
    }
}

TEST_F(BookmarkRefTest, BookmarksWrittenByEarlierBuildsResolve)
{
    const QString path = dir.writeFile("kept/a.txt", "hello");
    // Taken before the rename further down, which leaves inode, size and modification time as they
    // are, so the same record serves both halves of the test.
    const FileStat stat = FileStat::at(path);
    // VOL-1 is an invented id; the file must still resolve at its stored path, without asking for
    // renewal.
    for (const std::optional<QString> &volumeUUID : {std::optional<QString>(), std::optional<QString>(QStringLiteral("VOL-1"))}) {
        const QByteArray old = streamedBookmark(QFile::encodeName(path), stat, volumeUUID, false);
        EXPECT_EQ(BookmarkRef::fromData(old).resolve(), (BookmarkRef::Resolution{path, false}));
    }
    // Renamed in its folder: the stored inode (read from the old bytes) still finds it.
    const QString renamed = dir.path() + QStringLiteral("/kept/b.txt");
    renamePath(path, renamed);
    EXPECT_EQ(BookmarkRef::fromData(streamedBookmark(QFile::encodeName(path), stat, std::nullopt, false)).resolve(),
              (BookmarkRef::Resolution{renamed, true}));

    // What a stream refused stays refused: a string of an odd number of bytes, a path longer than the data.
    QByteArray oddString = streamedBookmark(QFile::encodeName(renamed), stat, QStringLiteral("VOL"), false);
    const qsizetype uuidLengthAt = oddString.size() - 1 - 6 - 4; // before "VOL" in UTF-16 and the last bool
    // The length is big-endian, so its lowest byte is the fourth. It drops from 6 to 5, which
    // would end in the middle of a UTF-16 unit.
    oddString[uuidLengthAt + 3] = char(5);
    QByteArray longPath = streamedBookmark(QFile::encodeName(renamed), stat, std::nullopt, false);
    // Offset 5 is the highest byte of the path length, so the path now claims more than two
    // billion bytes. The reader must check that against the data it has.
    longPath[5] = char(0x7f);
    for (const QByteArray &bytes : {oddString, longPath})
        EXPECT_EQ(resolveFailure(BookmarkRef::fromData(bytes)).errorCase(), BookmarkError::Case::MalformedData);
}

TEST_F(BookmarkRefTest, CreationFailsForAPathThatCannotBeStated)
{
    const QString file = dir.writeFile("plain.txt", "x");
    // A missing name and a path that goes on below a plain file fail with different system codes,
    // and the error must carry the right one.
    const std::vector<std::pair<QString, int>> cases{
        {dir.filePath("absent.txt"), ENOENT},
        {file + "/below", ENOTDIR},
    };
    for (const auto &[path, code] : cases) {
        SCOPED_TRACE(path.toStdString());
        try {
            BookmarkRef::create(path);
            ADD_FAILURE() << "created";
        } catch (const BookmarkError &error) {
            EXPECT_EQ(error, BookmarkError(BookmarkError::Case::CreationFailed, path, code));
        }
    }
}

TEST_F(BookmarkRefTest, FolderBookmarkFollowsARenamedFolder)
{
    const QString folder = dir.makeDir("photos");
    const BookmarkRef bookmark = BookmarkRef::create(folder);
    renamePath(folder, dir.filePath("pictures"));
    EXPECT_EQ(bookmark.resolve(), (BookmarkRef::Resolution{dir.filePath("pictures"), true}));
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

/// Bookmark bytes as earlier builds wrote them (the streamed form), for an item whose number is taken by another one
/// now.
QByteArray bookmarkBytes(const QString &path, const struct stat &info, bool directory, qint64 sizeBytes,
                         qint64 mtimeNanos)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The device and inode come from a real item, while path, kind, size and time are the caller's
    // choice, so a test can make a record that agrees with the item in some fields only. The casts
    // keep each number eight bytes wide, as the format needs.
    out << quint32(0x5a424d4b) << quint8(1) << QFile::encodeName(path) << qint64(info.st_dev) << qint64(info.st_ino)
        << sizeBytes << mtimeNanos << false << QString() << directory;
    return data;
}

qint64 mtimeNanosOf(const struct stat &info)
{
    // Widened before the multiplication, so the product is worked out in 64 bits: 2 s and 5 ns
    // give 2'000'000'005.
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

TEST(BookmarkRefInodeReuse, AFolderThatTookAGoneFilesNumberIsNotThatFile)
{
    test::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/sub").constData(), &info), 0);

    // Inode, size and time all match the folder "sub"; only the kind differs, so the kind alone
    // must rule it out.
    const BookmarkRef goneFile = BookmarkRef::fromData(
        bookmarkBytes(dir.path() + "/gone.txt", info, false, qint64(info.st_size), mtimeNanosOf(info)));
    EXPECT_THROW(goneFile.resolve(), BookmarkError);

    // The same record with the directory flag set is accepted, which shows that the refusal above
    // came from the kind and not from some other field.
    const BookmarkRef renamedFolder = BookmarkRef::fromData(
        bookmarkBytes(dir.path() + "/old-name", info, true, qint64(info.st_size), mtimeNanosOf(info)));
    const BookmarkRef::Resolution resolution = renamedFolder.resolve();
    EXPECT_EQ(resolution.path, dir.path() + "/sub");
    EXPECT_TRUE(resolution.isStale);
}

TEST(BookmarkRefInodeReuse, AFileFoundByItsNumberMustHaveBeenBornBeforeTheGoneFileWasLastSeen)
{
    // A file that took a deleted file's number in the same folder is not that file; the gone file renamed and
    // edited since is (it was born before its last recorded change).
    test::TempDir dir;
    const QString holder = dir.writeFile("holder.txt", "the newcomer");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(holder).constData(), &info), 0);
    // struct stat has no birth time on Linux, hence the second query through FileStat.
    const std::optional<QDateTime> born = FileStat::at(holder).creationDate;
    if (!born)
        GTEST_SKIP() << "the file system keeps no birth time";
    // Only whole milliseconds survive here, so the cases below stay ten seconds away from the
    // birth time on either side, where the rounding cannot matter.
    const qint64 bornNanos = born->toMSecsSinceEpoch() * 1'000'000;

    struct Case
    {
        const char *name;
        qint64 lastSeenMtime;
        bool found;
    };
    const Case cases[] = {
        {"last seen before the holder was born", bornNanos - 10'000'000'000, false},
        {"last seen after the holder was born", bornNanos + 10'000'000'000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The size is one byte off, so the record cannot pass as an unchanged file and the birth
        // time has to decide. A record last changed ten seconds before the holder was born must
        // belong to an earlier file.
        const BookmarkRef gone = BookmarkRef::fromData(
            bookmarkBytes(dir.path() + "/gone.txt", info, false, qint64(info.st_size) + 1, c.lastSeenMtime));
        if (c.found)
            EXPECT_EQ(gone.resolve(), (BookmarkRef::Resolution{holder, true}));
        else
            EXPECT_THROW(gone.resolve(), BookmarkError);
    }

    // Unchanged since it was last seen (a copy that kept an old modification time, then renamed): found.
    const BookmarkRef untouched = BookmarkRef::fromData(
        bookmarkBytes(dir.path() + "/gone.txt", info, false, qint64(info.st_size), mtimeNanosOf(info)));
    EXPECT_EQ(untouched.resolve().path, holder);
}

} // namespace
} // namespace zelvo
