/*
 * Checks what FileStat reads from real files in a temporary directory, and what
 * FileInfoTimestamps::read and mayBeFileLastSeenAs conclude from such a reading. Expected values
 * come either from a direct stat() call through posixStat or from times that setMtime has just
 * written. Where a file system cannot hold a time that a test depends on, the test skips itself or
 * stops early. The fixture FileInfoTimestampsRead prepares one file, its FileStat and a record
 * pointing at it; tests then alter the record and compare the dates they get. FixedVolumes
 * replaces the lookup of volume UUIDs for the length of a scope.
 */
#include "kit/database/file_info_timestamps.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"
#include "kit/database/volume_identity.h"

#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

// Uses stat() and not lstat(), so a symbolic link yields its target. A failed call is reported as
// a non-fatal failure and the zeroed struct is returned, so the caller runs on with zeros.
struct stat posixStat(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

// Sets the modification time; false when the file system cannot hold it exactly.
bool setMtime(const QString &path, qint64 seconds, long nanos)
{
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanos}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        return false;
    // The time is read back because a file system with coarser timestamps rounds it while
    // utimensat still reports success.
    const struct stat info = posixStat(path);
    return info.st_mtim.tv_sec == seconds && info.st_mtim.tv_nsec == nanos;
}

TEST(FileStat, ReadsIdentityOfARealFile)
{
    test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("a.txt"), QByteArray(1234, 'x'));
    ASSERT_TRUE(setMtime(path, 1'700'000'123, 456'789'012));

    const FileStat stat = FileStat::at(path);
    const struct stat info = posixStat(path);
    EXPECT_EQ(stat.inode, qint64(info.st_ino));
    EXPECT_EQ(stat.deviceID, qint64(info.st_dev));
    EXPECT_EQ(stat.sizeBytes, 1234);
    // 1'700'000'123 s times 1'000'000'000 plus 456'789'012 ns gives this one number.
    EXPECT_EQ(stat.mtimeNanos, 1'700'000'123'456'789'012);
    // The fraction is 456.789012 ms and must come out as 457, so the date is rounded; cutting it
    // off would give 456.
    EXPECT_EQ(stat.modificationDate().toMSecsSinceEpoch(), 1'700'000'123'457);
    if (stat.creationDate) {
        // Where the file system keeps a birth time, it is that of a file made moments ago.
        EXPECT_LE(qAbs(stat.creationDate->secsTo(QDateTime::currentDateTimeUtc())), 600);
    }
    EXPECT_EQ(FileStat::at(path), stat);
}

TEST(FileStat, ModificationTimesBeforeNineteenSeventyStaySigned)
{
    test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("old.txt"));
    if (!setMtime(path, -2, 500'000'000))
        GTEST_SKIP() << "file system cannot store times before 1970";
    // The nanoseconds of a timespec count forward from its seconds even when those are negative:
    // -2 s + 0.5 s = -1.5 s.
    EXPECT_EQ(FileStat::at(path).mtimeNanos, -1'500'000'000);
}

TEST(FileStat, ModificationTimeOutsideNanosecondRangeIsRefused)
{
    test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("far.txt"));
    // 10'000'000'000 s is 10^19 ns, above the qint64 limit of about 9.22 * 10^18.
    if (!setMtime(path, 10'000'000'000, 0)) // the year 2286
        GTEST_SKIP() << "file system cannot store that time";
    try {
        FileStat::at(path);
        ADD_FAILURE() << "no error";
    } catch (const FileStatError &error) {
        // The stat() call itself succeeds here; EOVERFLOW reports that the time does not fit into
        // mtimeNanos.
        EXPECT_EQ(error, FileStatError(path, EOVERFLOW));
    }
}

TEST(FileStat, ModificationDateDividesNanoseconds)
{
    FileStat stat;
    stat.mtimeNanos = 1'500'000'000;
    // 1'500'000'000 ns divided by 1'000'000 is 1500 ms. Only the field is needed, so no file is
    // touched.
    EXPECT_EQ(stat.modificationDate(), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
}

TEST(FileStat, FailuresCarryPathAndErrno)
{
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("plain"));
    // The first path lacks its parent directory, which gives ENOENT; the second goes on below a
    // plain file, which gives ENOTDIR.
    const struct
    {
        QString path;
        int code;
    } cases[] = {
        {dir.filePath(QStringLiteral("nothing/here")), ENOENT},
        {file + QStringLiteral("/below"), ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            FileStat::at(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileStatError &error) {
            EXPECT_EQ(error.errorCase(), FileStatError::Case::StatFailed);
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.code(), c.code);
        }
    }
}

TEST(FileStat, SymbolicLinkGivesItsTarget)
{
    test::TempDir dir;
    const QString target = dir.writeFile(QStringLiteral("target.bin"), QByteArray(77, 'y'));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const FileStat viaLink = FileStat::at(link);
    // A link has an inode of its own, and its own size would be the length of the stored path, so
    // 77 can only come from the target.
    EXPECT_EQ(viaLink.inode, FileStat::at(target).inode);
    EXPECT_EQ(viaLink.sizeBytes, 77);
}

TEST(FileStat, NonAsciiNamesAreStated)
{
    test::TempDir dir;
    // QFile creates the file, so FileStat must turn the name into bytes the same way QFile does,
    // or it would find nothing.
    const QString path = dir.filePath(QStringLiteral("名前 ü.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    EXPECT_EQ(FileStat::at(path).sizeBytes, 3);
}

// A resolver that answers from a table, so that tests need no real disks.
class FixedVolumes final : public VolumeIdentityResolver
{
public:
    explicit FixedVolumes(std::optional<QString> answer) : m_answer(std::move(answer)) {}
    // The path is ignored: one answer serves for each file, and std::nullopt plays a volume whose
    // identity cannot be read.
    std::optional<QString> uuid(const QString &) const override { return m_answer; }

private:
    std::optional<QString> m_answer;
};

// Keeps a real file, its reading and a record with no inode, device or volume set here, so that
// each test adds just the part of the identity it is about.
class FileInfoTimestampsRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.writeFile(QStringLiteral("doc.pdf"), "pdf");
        // The time must be set before FileStat::at reads the file, or stat would hold the moment
        // of creation. A failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(setMtime(path, 1'600'000'000, 250'000'000));
        stat = FileStat::at(path);
        record.id = QStringLiteral("R");
        record.currentPath = path;
    }

    std::optional<FileInfoTimestamps> read() { return FileInfoTimestamps::read(record).result(); }

    test::TempDir dir;
    QString path;
    FileStat stat;
    FileRefRecord record;
};

TEST_F(FileInfoTimestampsRead, ReferenceWithoutIdentityGetsDatesOfWhateverIsThere)
{
    const auto dates = read();
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->modified, QDateTime::fromMSecsSinceEpoch(1'600'000'000'250, Qt::UTC));
    EXPECT_EQ(dates->created, stat.creationDate);
}

TEST_F(FileInfoTimestampsRead, NothingWhenStatusOrIdentityDoesNotMatch)
{
    ScopedVolumeIdentityResolver volumes(std::make_shared<FixedVolumes>(QStringLiteral("VOL-1")));
    // With a matching volume UUID, a device number that is off by one still gives dates; without a
    // UUID the same difference refuses them. A relocated reference is read like a live one, a
    // missing or trashed one is not.
    const struct
    {
        const char *name;
        std::function<void(FileRefRecord &)> change;
        bool expectDates;
    } cases[] = {
        {"missing", [](FileRefRecord &r) { r.status = FileRefRecord::Status::Missing; }, false},
        {"trashed", [](FileRefRecord &r) { r.status = FileRefRecord::Status::Trashed; }, false},
        {"relocated", [](FileRefRecord &r) { r.status = FileRefRecord::Status::Relocated; }, true},
        {"no file", [](FileRefRecord &r) { r.currentPath += QStringLiteral(".gone"); }, false},
        {"other inode", [&](FileRefRecord &r) { r.inode = stat.inode + 1; }, false},
        {"same inode", [&](FileRefRecord &r) { r.inode = stat.inode; }, true},
        {"other device", [&](FileRefRecord &r) { r.deviceID = stat.deviceID + 1; }, false},
        {"same volume, device ignored",
         [&](FileRefRecord &r) {
             r.volumeUUID = QStringLiteral("VOL-1");
             r.deviceID = stat.deviceID + 1;
         },
         true},
        {"other volume", [&](FileRefRecord &r) { r.volumeUUID = QStringLiteral("VOL-2"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the change of one does not leak into the next.
        FileRefRecord changed = record;
        c.change(changed);
        EXPECT_EQ(FileInfoTimestamps::read(changed).result().has_value(), c.expectDates);
    }
}

TEST_F(FileInfoTimestampsRead, StoredVolumeThatCanNoLongerBeReadGivesNothing)
{
    ScopedVolumeIdentityResolver volumes(std::make_shared<FixedVolumes>(std::nullopt));
    record.inode = stat.inode;
    record.volumeUUID = QStringLiteral("VOL-1");
    // The inode matches, but a stored volume that cannot be confirmed is enough to withhold the
    // dates.
    EXPECT_EQ(read(), std::nullopt);
}

TEST(FileStat, AFileFoundByItsNumberMayBeTheOneLastSeenOnlyIfItWasBornBeforeOrIsUnchanged)
{
    const qint64 second = 1'000'000'000;
    const qint64 lastSeen = 1'700'000'000 * second;
    // Birth times are kept in milliseconds, so the nanoseconds are divided by 1'000'000 and the
    // rest is dropped.
    const auto at = [](qint64 nanos) { return QDateTime::fromMSecsSinceEpoch(nanos / 1'000'000, Qt::UTC); };
    struct Case
    {
        const char *name;
        std::optional<QDateTime> born;
        qint64 size;
        qint64 mtime;
        std::optional<qint64> lastSize;
        std::optional<qint64> lastMtime;
        bool may;
    };
    // Size 9 against a recorded 5 marks a changed file. A changed file passes if it was born no
    // later than the recorded time, the same millisecond included; born 2 ms later it is refused.
    // An unchanged size and time pass whatever the birth time, and so does a record with nothing
    // to compare.
    const Case cases[] = {
        {"nothing recorded", at(lastSeen + second), 9, lastSeen + 5 * second, std::nullopt, std::nullopt, true},
        {"unchanged, born later (a copy that kept its time)", at(lastSeen + second), 5, lastSeen, 5, lastSeen, true},
        {"edited, born before", at(lastSeen - second), 9, lastSeen + 5 * second, 5, lastSeen, true},
        {"born in the millisecond last written", at(lastSeen), 9, lastSeen + second, 5, lastSeen, true},
        {"born after it was last seen", at(lastSeen + 2'000'000), 9, lastSeen + second, 5, lastSeen, false},
        {"changed, no birth time", std::nullopt, 9, lastSeen + second, 5, lastSeen, false},
        {"unchanged, no birth time", std::nullopt, 5, lastSeen, 5, lastSeen, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileStat stat;
        stat.creationDate = c.born;
        stat.sizeBytes = c.size;
        stat.mtimeNanos = c.mtime;
        EXPECT_EQ(mayBeFileLastSeenAs(stat, c.lastSize, c.lastMtime), c.may);
    }
}

} // namespace
} // namespace zelvo
