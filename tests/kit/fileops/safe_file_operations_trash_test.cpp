/*
 * Moves files into the Trash of a temporary home or of a second volume and back again, and checks
 * the file, its ".trashinfo" record and the error returned. Trashing has stages that can be called
 * one by one: choosing a place, claiming it by creating the record, then moving the file, while a
 * reservation that was not used can be released. A name counts as taken when either the file or
 * the record exists. One test fails each file system call in turn and requires that the file is
 * then either fully in the Trash or fully in place.
 */
#include "kit/base/clock.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileops/trash_locations.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::fileTree;
using test::pathExists;
using test::readAll;
using test::TemporaryHome;
using Call = FileSystem::Call;
using Tree = std::map<QString, QByteArray>;

// Gives each test its own home, so the Trash starts out missing and the first operation has to
// create it.
class SafeFileOperationsTrash : public ::testing::Test
{
protected:
    QString trash() const { return m_home.dataHome() + QStringLiteral("/Trash"); }
    // An empty argument gives the folder path with a slash at its end, which the path pattern for
    // the record relies on.
    QString work(const QString &relative) const { return m_home.dir().filePath(QStringLiteral("work/") + relative); }
    QString writeWork(const QString &relative, const QByteArray &contents) const
    {
        return m_home.dir().writeFile(QStringLiteral("work/") + relative, contents);
    }

    TemporaryHome m_home;
};

// The name contains Chinese characters, a space and a percent sign. It stays as it is on disk,
// while the record must hold it percent-encoded.
TEST_F(SafeFileOperationsTrash, MovesIntoTheHomeTrashWithItsInfo)
{
    const QString path = writeWork(QStringLiteral("报告 1%.txt"), "report");
    SafeFileOperations ops;
    SafeFileOperations::TrashReservation reservation;

    ASSERT_EQ(ops.moveToTrash(path, &reservation), 0);

    EXPECT_EQ(reservation.filesPath, trash() + QStringLiteral("/files/报告 1%.txt"));
    EXPECT_EQ(reservation.infoPath, trash() + QStringLiteral("/info/报告 1%.txt.trashinfo"));
    EXPECT_FALSE(pathExists(path));
    EXPECT_EQ(readAll(reservation.filesPath), "report");
    const QString info = QString::fromUtf8(readAll(reservation.infoPath));
    // Slashes are kept unencoded, as the record needs them. The encoded folder ends with a slash,
    // so the file name can follow it directly in the pattern.
    const QString encodedFolder = QString::fromLatin1(QFile::encodeName(work(QString())).toPercentEncoding("/"));
    // QString::arg() fills only the place marker with the lowest number, here %1, so sequences
    // such as %8A, %20 and %25 stay as they are. The folder is escaped because a path may contain
    // characters with a meaning in a regular expression.
    const QRegularExpression layout(QStringLiteral("^\\[Trash Info\\]\nPath=%1%E6%8A%A5%E5%91%8A%201%25\\.txt\n"
                                                   "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                                        .arg(QRegularExpression::escape(encodedFolder)));
    EXPECT_TRUE(layout.match(info).hasMatch()) << info.toStdString();
    for (const QString &folder : {trash(), trash() + QStringLiteral("/files"), trash() + QStringLiteral("/info")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Deleted files may be private, so all three folders must be open to their owner alone,
        // whatever the permissions of the files in them.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_TRUE(TrashLocations::contains(reservation.filesPath));
}

// The record stores local time without a zone. Shanghai is eight hours ahead of UTC, so 20:30:15
// on 5 March becomes 04:30:15 on 6 March, and a time written in UTC would get the day wrong as
// well.
TEST_F(SafeFileOperationsTrash, DeletionDateIsTheClocksTimeInLocalTime)
{
    test::ScopedEnv environment;
    // The zone has to be set before the move, which converts the time when it writes the record.
    environment.set("TZ", "Asia/Shanghai");
    const auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(20, 30, 15), Qt::UTC));
    SafeFileOperations ops(FileSystem::posix(), clock);
    SafeFileOperations::TrashReservation reservation;

    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("old.txt"), "old"), &reservation), 0);

    EXPECT_TRUE(readAll(reservation.infoPath).endsWith("\nDeletionDate=2024-03-06T04:30:15\n"))
        << readAll(reservation.infoPath).toStdString();
}

// Numbering goes on until both the files and the info folder are free of a name. Plain "a.txt" is
// used by the first move, 2 is blocked by a record, 3 by a file, so the second move gets 4 and the
// third 5.
TEST_F(SafeFileOperationsTrash, TakenNamesAreSkipped)
{
    SafeFileOperations ops;
    SafeFileOperations::TrashReservation first, second, third;
    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("one/a.txt"), "1"), &first), 0);
    // A stray info without its file, and a file without its info: both names are taken.
    m_home.dir().writeFile(QStringLiteral(".local/share/Trash/info/a.txt.2.trashinfo"), "stray");
    m_home.dir().writeFile(QStringLiteral(".local/share/Trash/files/a.txt.3"), "orphan");
    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("two/a.txt"), "2"), &second), 0);
    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("three/a.txt"), "3"), &third), 0);

    EXPECT_EQ(first.filesPath, trash() + QStringLiteral("/files/a.txt"));
    EXPECT_EQ(second.filesPath, trash() + QStringLiteral("/files/a.txt.4"));
    EXPECT_EQ(second.infoPath, trash() + QStringLiteral("/info/a.txt.4.trashinfo"));
    EXPECT_EQ(third.filesPath, trash() + QStringLiteral("/files/a.txt.5"));
    // There is no "a.txt.2" here: the stray record blocked the name without being given a file,
    // and it keeps its contents below.
    EXPECT_EQ(fileTree(trash() + QStringLiteral("/files")),
              (Tree{{"a.txt", "1"}, {"a.txt.3", "orphan"}, {"a.txt.4", "2"}, {"a.txt.5", "3"}}));
    EXPECT_EQ(readAll(trash() + QStringLiteral("/info/a.txt.2.trashinfo")), "stray");
}

// The limit is 255 bytes for the record's name, whose suffix takes 10. 81 characters are 243 bytes
// and give 253, while 82 would give 256. The second file adds ".2" and lands on exactly 255, so
// both can keep 81 characters.
TEST_F(SafeFileOperationsTrash, LongNamesAreShortenedOnACharacterBoundary)
{
    // 84 three-byte characters: 252 bytes, a legal name, but too long with ".trashinfo" after it.
    const QString name = QString(84, QChar(0x6587));
    SafeFileOperations ops;
    SafeFileOperations::TrashReservation first, second;

    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("x/") + name, "1"), &first), 0);
    ASSERT_EQ(ops.moveToTrash(writeWork(QStringLiteral("y/") + name, "2"), &second), 0);

    for (const auto &reservation : {first, second}) {
        const QString infoName = QFileInfo(reservation.infoPath).fileName();
        EXPECT_LE(infoName.toUtf8().size(), 255);
        EXPECT_EQ(QFileInfo(reservation.filesPath).fileName() + QStringLiteral(".trashinfo"), infoName);
        // Takes the part before the first dot, without any number. It must be a true beginning of
        // the original name, which a cut through the middle of a character would not be.
        EXPECT_TRUE(name.startsWith(QFileInfo(reservation.filesPath).fileName().section(QLatin1Char('.'), 0, 0)));
    }
    EXPECT_EQ(QFileInfo(first.filesPath).fileName(), QString(81, QChar(0x6587)));
    EXPECT_EQ(QFileInfo(second.filesPath).fileName(), QString(81, QChar(0x6587)) + QStringLiteral(".2"));
    EXPECT_EQ(readAll(second.filesPath), "2");
}

// A refused restore has to leave the file and its record together in the Trash. Without the record
// the next attempt would no longer know where the file came from.
TEST_F(SafeFileOperationsTrash, RestoreRefusesAnOccupiedTargetAndKeepsTheInfo)
{
    const QString path = writeWork(QStringLiteral("doc.txt"), "original");
    SafeFileOperations ops;
    SafeFileOperations::TrashReservation reservation;
    ASSERT_EQ(ops.moveToTrash(path, &reservation), 0);
    // Another file takes the old name while the original is in the Trash.
    writeWork(QStringLiteral("doc.txt"), "new file with the old name");

    EXPECT_EQ(ops.restoreFromTrash(reservation.filesPath, path), EEXIST);
    EXPECT_EQ(readAll(path), "new file with the old name");
    EXPECT_EQ(readAll(reservation.filesPath), "original");
    EXPECT_TRUE(pathExists(reservation.infoPath));

    // The same reservation is used again with a free target. Now the file and its record must both
    // leave the Trash.
    const QString elsewhere = work(QStringLiteral("doc (restored).txt"));
    ASSERT_EQ(ops.restoreFromTrash(reservation.filesPath, elsewhere), 0);
    EXPECT_EQ(readAll(elsewhere), "original");
    EXPECT_FALSE(pathExists(reservation.filesPath));
    EXPECT_FALSE(pathExists(reservation.infoPath));
}

// Reserving writes only the record and leaves the file where it is. Committing moves the file.
TEST_F(SafeFileOperationsTrash, ReleasingAReservationRemovesOnlyAnUnusedInfo)
{
    const QString path = writeWork(QStringLiteral("doc.txt"), "doc");
    SafeFileOperations ops;
    SafeFileOperations::TrashReservation reservation;
    ASSERT_EQ(ops.reserveTrash(path, &reservation), 0);
    EXPECT_TRUE(pathExists(reservation.infoPath));
    EXPECT_TRUE(pathExists(path));

    ASSERT_EQ(ops.commitTrash(path, reservation), 0);
    // Releasing after a commit must do nothing, because the record now belongs to a trashed file.
    // Callers can therefore release on every way out without asking whether the commit went
    // through.
    ops.releaseTrashReservation(reservation);
    EXPECT_TRUE(pathExists(reservation.infoPath));

    const QString other = writeWork(QStringLiteral("other.txt"), "other");
    SafeFileOperations::TrashReservation unused;
    ASSERT_EQ(ops.reserveTrash(other, &unused), 0);
    // Nothing was moved into this place, so the record goes and the name is free again.
    ops.releaseTrashReservation(unused);
    EXPECT_FALSE(pathExists(unused.infoPath));
    EXPECT_EQ(readAll(other), "other");
}

// Choosing and claiming are separate steps, so a caller can note the chosen place before anything
// in the Trash carries its name.
TEST_F(SafeFileOperationsTrash, AChosenPlaceIsTakenOnlyByItsClaim)
{
    const QString path = writeWork(QStringLiteral("doc.txt"), "doc");
    SafeFileOperations ops;
    SafeFileOperations::TrashChoice choice;
    ASSERT_EQ(ops.chooseTrash(path, &choice), 0);
    EXPECT_EQ(choice.place.filesPath, trash() + QStringLiteral("/files/doc.txt"));
    // Choosing makes the Trash but takes no name in it, so a caller stopped here leaves nothing to clean.
    EXPECT_FALSE(pathExists(choice.place.infoPath));
    EXPECT_TRUE(QDir(trash() + QStringLiteral("/info")).isEmpty());

    ASSERT_EQ(ops.claimTrash(choice), 0);
    // The record's text was fixed when the place was chosen, and the claim writes exactly that
    // text.
    EXPECT_EQ(readAll(choice.place.infoPath), choice.info);
    // The record is created only if it does not exist yet, so one choice cannot be claimed twice,
    // neither by the same caller nor by two that chose the same name.
    EXPECT_EQ(ops.claimTrash(choice), EEXIST);
    EXPECT_EQ(readAll(path), "doc");

    // A ".trashinfo" without its file still holds its name.
    SafeFileOperations::TrashChoice next;
    // The file was never moved, so only the record from the claim blocks "doc.txt" and pushes the
    // next choice to number 2.
    ASSERT_EQ(ops.chooseTrash(path, &next), 0);
    EXPECT_EQ(next.place.filesPath, trash() + QStringLiteral("/files/doc.txt.2"));
}

// The name is free when it is chosen and taken when it is claimed. Unlike a bare claim, a
// reservation answers that by choosing again and not with EEXIST.
TEST_F(SafeFileOperationsTrash, AReservationChoosesAgainWhenItsNameIsTakenMeanwhile)
{
    const QString path = writeWork(QStringLiteral("doc.txt"), "doc");
    auto fs = std::make_shared<FaultInjectingFileSystem>();
    const QString theirs = trash() + QStringLiteral("/info/doc.txt.trashinfo");
    fs->beforeCall = [&](Call call, const QString &target) {
        // Written through the inner file system. Going through the injecting one would call this
        // hook again before the record exists.
        if (call == Call::CreateFile && target == theirs && !pathExists(theirs))
            fs->inner().createFile(theirs, "another program's record");
    };
    SafeFileOperations ops(fs);
    SafeFileOperations::TrashReservation reservation;
    ASSERT_EQ(ops.reserveTrash(path, &reservation), 0);
    EXPECT_EQ(reservation.filesPath, trash() + QStringLiteral("/files/doc.txt.2"));
    EXPECT_TRUE(pathExists(reservation.infoPath));
    // The other program's record must not be overwritten or removed while a new name is looked
    // for.
    EXPECT_EQ(readAll(theirs), "another program's record");
}

// First counts how often each kind of call occurs in an undisturbed run, then repeats the run once
// for every single call and every error in the list. New calls in the operations are covered
// without changing the test.
TEST_F(SafeFileOperationsTrash, FailuresLeaveTheFileWhereItWasAndNoReservation)
{
    // Learn the calls of a clean trash and restore.
    std::map<Call, int> trashCounts, restoreCounts;
    {
        // A separate home with the same layout as the ones below. The Trash is created in both, so
        // the counts learnt here fit the later runs.
        TemporaryHome home;
        const QString path = home.dir().writeFile(QStringLiteral("work/doc.txt"), "doc");
        auto fs = std::make_shared<FaultInjectingFileSystem>();
        SafeFileOperations ops(fs);
        SafeFileOperations::TrashReservation reservation;
        ASSERT_EQ(ops.moveToTrash(path, &reservation), 0);
        // Goes through the enumerators by number up to ReadFile, so a kind of call placed after
        // ReadFile would not be counted.
        for (int kind = 0; kind <= int(Call::ReadFile); ++kind)
            trashCounts[Call(kind)] = fs->callCount(Call(kind));
        // Separates the two phases: without it the calls of the trashing would be counted as calls
        // of the restore.
        fs->resetCounts();
        ASSERT_EQ(ops.restoreFromTrash(reservation.filesPath, path), 0);
        for (int kind = 0; kind <= int(Call::ReadFile); ++kind)
            restoreCounts[Call(kind)] = fs->callCount(Call(kind));
    }
    for (bool restoring : {false, true}) {
        for (const auto &[call, count] : restoring ? restoreCounts : trashCounts) {
            // Starts at 1 because the fault is aimed at the n-th call. Kinds that never occur have
            // a count of 0 and are skipped.
            for (int n = 1; n <= count; ++n) {
                for (int error : {ENOSPC, EIO, EACCES, ENOENT, EEXIST, EXDEV}) {
                    SCOPED_TRACE(std::string(restoring ? "restore: " : "trash: ")
                                 + FaultInjectingFileSystem::callName(call) + " #" + std::to_string(n) + " fails with "
                                 + std::to_string(error));
                    TemporaryHome home;
                    const QString path = home.dir().writeFile(QStringLiteral("work/doc.txt"), "doc");
                    const QString trashFolder = home.dataHome() + QStringLiteral("/Trash");
                    auto fs = std::make_shared<FaultInjectingFileSystem>();
                    SafeFileOperations ops(fs);
                    SafeFileOperations::TrashReservation reservation;
                    if (restoring) {
                        // The file is brought into the Trash before the fault is planned, so the
                        // fault cannot hit this preparation.
                        ASSERT_EQ(ops.moveToTrash(path, &reservation), 0);
                    }
                    fs->failCall(call, error, n);

                    const int result = restoring ? ops.restoreFromTrash(reservation.filesPath, path)
                                                 : ops.moveToTrash(path, &reservation);

                    const Tree trashed = fileTree(trashFolder + QStringLiteral("/files"));
                    const Tree infos = fileTree(trashFolder + QStringLiteral("/info"));
                    const bool inPlace = readAll(path) == "doc";
                    // A Trash folder that seems to exist but is not there is no usable Trash.
                    const int expected = call == Call::MakeDirectory && error == EEXIST ? EXDEV : error;
                    // The exact error is asked for only when a changing call failed. Failed
                    // reading calls may be answered in another way, and a result of 0 means that
                    // the operation found a way around the error.
                    if (FaultInjectingFileSystem::changesDisk(call) && result != 0) {
                        EXPECT_EQ(result, expected);
                    }
                    // True for a trashing that worked and for a restore that failed, the two
                    // outcomes that leave the file in the Trash. The other two leave it in its
                    // place, so four outcomes need only two sets of checks.
                    if ((result == 0) != restoring) {
                        // In the Trash with its info (under the next name when the first seemed taken), and nowhere
                        // else.
                        EXPECT_FALSE(pathExists(path));
                        // Fatal, because the next line reads the first entry of the tree.
                        ASSERT_EQ(trashed.size(), 1u);
                        EXPECT_EQ(trashed.begin()->second, "doc");
                        EXPECT_EQ(infos.size(), 1u);
                    } else {
                        EXPECT_TRUE(inPlace);
                        EXPECT_TRUE(trashed.empty());
                        // After a restore, failing to find or remove the info leaves a stale info at worst.
                        if (!(restoring && (call == Call::Unlink || call == Call::Stat))) {
                            // A trashing that failed must have taken its record back, and a
                            // restore that worked must have removed it.
                            EXPECT_TRUE(infos.empty());
                        }
                    }
                }
            }
        }
    }
}

// A Trash that is a file, or whose files or info folder is a symbolic link, is not used at all.
// Following such a link would put deleted files somewhere else.
TEST(SafeFileOperationsHomeTrash, UnusableTrashFailsAndTouchesNothing)
{
    enum class Setup { TrashIsAFile, FilesIsALink, InfoIsALink };
    for (Setup setup : {Setup::TrashIsAFile, Setup::FilesIsALink, Setup::InfoIsALink}) {
        SCOPED_TRACE(int(setup));
        TemporaryHome home;
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        const QString elsewhere = home.dir().makeDir(QStringLiteral("elsewhere"));
        switch (setup) {
        case Setup::TrashIsAFile: home.dir().writeFile(QStringLiteral(".local/share/Trash"), "not a folder"); break;
        case Setup::FilesIsALink:
        case Setup::InfoIsALink:
            home.dir().makeDir(QStringLiteral(".local/share/Trash"));
            // Only one of the two folders is made as a link and the other stays missing, so each
            // link has to be noticed by itself.
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                                QFile::encodeName(trash + (setup == Setup::FilesIsALink ? "/files" : "/info"))
                                    .constData()),
                      0);
            break;
        }
        const QString path = home.dir().writeFile(QStringLiteral("work/doc.txt"), "doc");
        // Covers the whole home, with the folder the link points to. Equality later means that
        // nothing was written through the link and that no missing Trash folder was left behind.
        const Tree before = fileTree(home.dir().path());
        SafeFileOperations ops;
        SafeFileOperations::TrashReservation reservation;

        EXPECT_EQ(ops.moveToTrash(path, &reservation), EXDEV);
        EXPECT_EQ(fileTree(home.dir().path()), before);
    }
}

// Recognising a Trash matters because the result names a file that gets removed on restore. An
// empty result means that the path is no direct entry of a Trash.
TEST(SafeFileOperationsTrashInfo, InfoPathBelongsOnlyToTrashLayouts)
{
    TemporaryHome home;
    const QString trash = home.dataHome() + QStringLiteral("/Trash");
    struct Case
    {
        QString trashed;
        QString info;
    };
    // In the accepted layouts "files" turns into "info" and the name gets ".trashinfo" added. The
    // /media paths are not created by the test, so the answer cannot depend on the files being
    // there.
    const Case cases[] = {
        {trash + QStringLiteral("/files/a.txt"), trash + QStringLiteral("/info/a.txt.trashinfo")},
        {QStringLiteral("/media/usb/.Trash-1000/files/b"), QStringLiteral("/media/usb/.Trash-1000/info/b.trashinfo")},
        {QStringLiteral("/media/usb/.Trash/1000/files/c"), QStringLiteral("/media/usb/.Trash/1000/info/c.trashinfo")},
        // A user's own "files" folder beside an "info" folder is no Trash.
        {QStringLiteral("/home/u/project/files/report.txt"), QString()},
        // Inside a trashed folder: only the folder itself has an info.
        {trash + QStringLiteral("/files/folder/inner.txt"), QString()},
        {trash + QStringLiteral("/info/a.txt.trashinfo"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeFileOperations::trashInfoPathFor(c.trashed), c.info) << c.trashed.toStdString();
}

// A volume other than the one holding the home Trash: /dev/shm on most Linux systems. Its top-level Trash folders
// are made only when none exist yet, and removed again.
class SafeFileOperationsVolumeTrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_volume = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zelvo-test-XXXXXX"));
        struct stat here {}, there {};
        // The home and this folder must have different device numbers. On one file system the home
        // Trash would be used and the volume's own Trash never reached.
        if (!m_volume->isValid() || ::stat(QFile::encodeName(m_home.dataHome()).constData(), &here) != 0
            || ::stat(QFile::encodeName(m_volume->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        const std::optional<QString> top = TrashLocations::mountTopOf(m_volume->path());
        if (!top)
            GTEST_SKIP() << "no volume top";
        m_top = *top;
        m_shared = m_top + QStringLiteral("/.Trash");
        // The second candidate is the user's private folder at the volume top. The first lies
        // inside the shared ".Trash", whose own path is kept separately because the test sets its
        // permissions.
        m_private = TrashLocations::volumeTrashCandidates(m_top).at(1);
        if (pathExists(m_shared) || pathExists(m_private))
            GTEST_SKIP() << "the volume already has Trash folders; they are not ours to change";
    }

    void TearDown() override
    {
        for (const QString &folder : {m_shared, m_private}) {
            if (!folder.isEmpty() && pathExists(folder)) {
                // A link is removed as a link, so the folder it points to keeps its contents.
                if (QFileInfo(folder).isSymLink())
                    QFile::remove(folder);
                else
                    QDir(folder).removeRecursively();
            }
        }
    }

    TemporaryHome m_home;
    std::unique_ptr<QTemporaryDir> m_volume;
    QString m_top;
    QString m_shared;
    QString m_private;
};

// A shared Trash is used only with the sticky bit, which keeps users from removing each other's
// entries. Without the bit the private folder is used instead, and a private folder that is a link
// makes the move fail.
TEST_F(SafeFileOperationsVolumeTrash, ChoosesTheVolumesTrashAndRefusesAnUnsafeOne)
{
    enum class Setup { Nothing, StickySharedTrash, SharedTrashWithoutStickyBit, PrivateTrashIsALink };
    for (Setup setup : {Setup::Nothing, Setup::StickySharedTrash, Setup::SharedTrashWithoutStickyBit,
                        Setup::PrivateTrashIsALink}) {
        SCOPED_TRACE(int(setup));
        // The fixture covers all four setups in one test, so the Trash folders of the round before
        // have to go first.
        TearDown();
        const QString decoy = m_volume->path() + QStringLiteral("/decoy");
        switch (setup) {
        case Setup::Nothing: break;
        case Setup::StickySharedTrash:
        case Setup::SharedTrashWithoutStickyBit:
            ASSERT_EQ(::mkdir(QFile::encodeName(m_shared).constData(), 0777), 0);
            // The mode given to mkdir is reduced by the umask, so the exact bits are set in a
            // second step.
            ASSERT_EQ(::chmod(QFile::encodeName(m_shared).constData(),
                              setup == Setup::StickySharedTrash ? 01777 : 0777),
                      0);
            break;
        case Setup::PrivateTrashIsALink:
            // The decoy lies on the same volume as the file. A refusal is therefore due to the
            // link and not to a device boundary.
            ASSERT_TRUE(QDir().mkpath(decoy));
            ASSERT_EQ(::symlink(QFile::encodeName(decoy).constData(), QFile::encodeName(m_private).constData()), 0);
            break;
        }
        const QString path = m_volume->path() + QStringLiteral("/sub/doc.txt");
        ASSERT_TRUE(QDir().mkpath(m_volume->path() + QStringLiteral("/sub")));
        {
            // The inner scope closes the file, so its contents are written out before it is moved.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("on the volume");
        }
        SafeFileOperations ops;
        SafeFileOperations::TrashReservation reservation;

        const int result = ops.moveToTrash(path, &reservation);

        if (setup == Setup::PrivateTrashIsALink) {
            EXPECT_EQ(result, EXDEV);
            EXPECT_EQ(readAll(path), "on the volume");
            EXPECT_TRUE(fileTree(decoy).empty());
            QFile::remove(path);
            // The checks below expect a trashed file, and there is none in this setup.
            continue;
        }
        ASSERT_EQ(result, 0);
        const QString root = setup == Setup::StickySharedTrash ? TrashLocations::volumeTrashCandidates(m_top).at(0)
                                                               : m_private;
        EXPECT_EQ(reservation.filesPath, root + QStringLiteral("/files/doc.txt"));
        EXPECT_EQ(readAll(reservation.filesPath), "on the volume");
        // On a volume the record holds the path relative to the volume top, so it stays right when
        // the volume is mounted elsewhere. With the top at /dev/shm, the extra 1 also drops the
        // slash and leaves a path starting with the temporary folder's name.
        const QString relative = (m_volume->path() + QStringLiteral("/sub/doc.txt")).mid(m_top.size() + 1);
        EXPECT_TRUE(readAll(reservation.infoPath).startsWith("[Trash Info]\nPath=" + relative.toUtf8() + "\n"))
            << readAll(reservation.infoPath).toStdString();
        EXPECT_TRUE(TrashLocations::contains(reservation.filesPath));
        // The relative path in the record does not matter here, because the caller names the
        // target in full.
        EXPECT_EQ(ops.restoreFromTrash(reservation.filesPath, path), 0);
        EXPECT_EQ(readAll(path), "on the volume");
        QFile::remove(path);
    }
}

} // namespace
} // namespace zelvo
