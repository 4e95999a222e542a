/*
 * Tests how the spaces a transfer can go to are listed and told apart, how a creation date is
 * written, and how an empty file is created without replacing anything. The list is checked
 * through a table with a plain time formatter passed in, so its expectations don't depend on
 * locale data; the real formatter has its own test. File creation runs against real files in a
 * temporary folder and compares its results and errors with what the system reports.
 */
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/transfer_destinations.h"

#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

// All spaces are created on one day at 9 o'clock UTC, so `minute` alone decides the time shown: 5
// gives "09:05".
SessionRecord space(const QString &id, const QString &name, int minute,
                    SessionRecord::Status status = SessionRecord::Status::Active)
{
    SessionRecord s;
    s.id = id;
    s.name = name;
    s.status = status;
    s.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, minute), QTimeZone::utc());
    return s;
}

// A plain formatter keeps the expectations readable; the real one is checked apart.
QString minuteOf(const QDateTime &date)
{
    return date.toString(QStringLiteral("HH:mm"));
}

using Dest = CanvasTransferDestination;

// The open space is left out by its id, and so is every space in these cases that is archived or
// applying. The rest keep the order they came in.
TEST(TransferDestinations, Table)
{
    using S = SessionRecord::Status;
    struct Case
    {
        const char *name;
        QList<SessionRecord> sessions;
        QList<Dest> expected;
    };
    // The third value of a destination is given only where the name alone is not enough. An
    // archived namesake doesn't count, so "Work" stays bare. Three spaces "A" from 09:05 get
    // "09:05", "09:05 (2)" and "09:05 (3)". In the last case the name "A · 09:05" occurs once, but
    // reads the same as the first space with its time, so it gets "(2)".
    const QList<Case> cases = {
        {"empty list", {}, {}},
        {"only the open, archived and applying spaces",
         {space("open", "A", 0), space("ar", "B", 0, S::Archived), space("ap", "C", 0, S::Applying)},
         {}},
        {"three of one name, another name, an archived namesake",
         {space("1", "Photos", 1), space("open", "Photos", 9), space("2", "Photos", 2), space("x", "Work", 3),
          space("3", "Photos", 3), space("ar", "Work", 4, S::Archived)},
         {{"1", "Photos", "09:01"}, {"2", "Photos", "09:02"}, {"x", "Work", std::nullopt}, {"3", "Photos", "09:03"}}},
        {"letter case makes different names",
         {space("1", "photos", 1), space("2", "Photos", 2)},
         {{"1", "photos", std::nullopt}, {"2", "Photos", std::nullopt}}},
        {"same name in the same minute",
         {space("1", "A", 5), space("2", "A", 5), space("3", "A", 5)},
         {{"1", "A", "09:05"}, {"2", "A", "09:05 (2)"}, {"3", "A", "09:05 (3)"}}},
        {"a name equal to a composed label gets the bare suffix",
         {space("1", "A", 5), space("2", "A", 6), space("3", "A · 09:05", 7)},
         {{"1", "A", "09:05"}, {"2", "A", "09:06"}, {"3", "A · 09:05", "(2)"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TransferDestinations::from(c.sessions, "open", minuteOf), c.expected) << c.name;
}

TEST(TransferDestinations, CreationDateIsMediumDateShortTime)
{
    // The texts are searched for their parts and not compared whole, as the joining words and
    // spaces come from locale data that can change.
    const QDateTime date(QDate(2024, 5, 1), QTime(9, 7), QTimeZone::utc());
    const QString en = TransferDestinations::formatCreationDate(date, "en", "UTC");
    EXPECT_TRUE(en.contains(QLatin1String("May 1, 2024"))) << en.toStdString();
    EXPECT_TRUE(en.contains(QLatin1String("9:07"))) << en.toStdString();
    const QString zh = TransferDestinations::formatCreationDate(date, "zh-Hans", "UTC");
    EXPECT_TRUE(zh.contains(QString::fromUtf8("2024年5月1日"))) << zh.toStdString();
    // One minute later must read differently, which proves that the time goes down to the minute.
    EXPECT_NE(TransferDestinations::formatCreationDate(date.addSecs(60), "en", "UTC"), en);
}

TEST(CreateEmptyFileExclusively, CreatesAnEmptyFileWithItsIdentity)
{
    test::TempDir dir;
    const QString path = dir.filePath("new.txt");
    const CreatedEmptyFileIdentity identity = createEmptyFileExclusivelyWithOpen(path);
    // `lstat` describes the path itself and would show a link as a link, so the regular-file check
    // below can't be met by a link's target.
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // The identity is the inode number and then the device; the two together tell this file from
    // another one later put at the same path.
    EXPECT_EQ(identity, (CreatedEmptyFileIdentity{quint64(info.st_ino), qint64(info.st_dev)}));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(CreateEmptyFileExclusively, RefusesEveryTakenPathAndLeavesItUntouched)
{
    test::TempDir dir;
    const QString file = dir.writeFile("taken.txt", "keep me");
    const QString folder = dir.makeDir("folder");
    const QString dangling = dir.filePath("dangling");
    // A link to nothing is the hard case: `QFileInfo::exists` says false for it, yet the path is
    // taken.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("nowhere")).constData(), QFile::encodeName(dangling).constData()),
              0);

    // All three must fail with EEXIST and carry the path that was asked for, whether a file, a
    // folder or a link is in the way.
    for (const QString &path : {file, folder, dangling}) {
        test::expectThrowsExactly<PosixError>([&] { createEmptyFileExclusivelyWithOpen(path); },
                                              PosixError(EEXIST, path));
    }
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere"))); // nothing was created through the link
}

TEST(CreateEmptyFileExclusively, ReportsMissingAndReadOnlyFolders)
{
    test::TempDir dir;
    const QString missing = dir.filePath("no-such-folder/new.txt");
    test::expectThrowsExactly<PosixError>([&] { createEmptyFileExclusivelyWithOpen(missing); },
                                          PosixError(ENOENT, missing));
    // Root is not held back by folder permissions, so EACCES can't be provoked. The skip comes
    // this late so that the missing folder is still tested.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString readOnly = dir.makeDir("read-only");
    // Read and search stay allowed and only writing is taken away, so the refusal comes from
    // creating the entry and not from reaching the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString path = readOnly + "/new.txt";
    test::expectThrowsExactly<PosixError>([&] { createEmptyFileExclusivelyWithOpen(path); }, PosixError(EACCES, path));
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

} // namespace
} // namespace zelvo
