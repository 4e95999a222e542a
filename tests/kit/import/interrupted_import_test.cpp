// An import killed mid-copy leaves its copy under the in-progress name inside its import folder; the next start
// sweeps such leftovers and nothing else. The kill sweep ends a child process right after each changing file call
// of an import in turn (and half-way through each file copy), then sweeps as the next start does.

#include "kit/apply/apply_engine.h"
#include "kit/base/named_pools.h"
#include "kit/import/external_file_import.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::TempDir;
using Call = FileSystem::Call;

constexpr char kInProgress[] = ".zelvo-copy-in-progress";

QString interruptedNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray interruptedContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

/// Every path below `root` that carries the in-progress name.
QStringList inProgressCopies(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == QLatin1String(kInProgress))
            found.append(path);
    }
    return found;
}

TEST(InterruptedImportSweepTest, RemovesOnlyCopiesLeftInProgressInImportFolders)
{
    TempDir root;
    const QString imports = root.filePath(QStringLiteral("imports"));
    // Killed while copying a file, and while copying a folder.
    const QString killedFile = interruptedNewUuid();
    root.writeFile(QStringLiteral("imports/%1/%2").arg(killedFile, QLatin1String(kInProgress)), QByteArray(4096, 'p'));
    const QString killedFolder = interruptedNewUuid();
    root.writeFile(QStringLiteral("imports/%1/%2/sub/a.txt").arg(killedFolder, QLatin1String(kInProgress)), "a");
    // A finished copy; a folder holding something besides the leftover; folders that are no import folders.
    const QString finished = interruptedNewUuid();
    const QString finishedCopy = root.writeFile(QStringLiteral("imports/%1/photo.jpg").arg(finished), "photo");
    const QString shared = interruptedNewUuid();
    root.writeFile(QStringLiteral("imports/%1/%2").arg(shared, QLatin1String(kInProgress)), "partial");
    const QString sharedOther = root.writeFile(QStringLiteral("imports/%1/notes.txt").arg(shared), "notes");
    const QString usersFolder =
        root.writeFile(QStringLiteral("imports/Photos/%1").arg(QLatin1String(kInProgress)), "the user's");
    const QString elsewhere = interruptedNewUuid();
    const QString linkedLeftover =
        root.writeFile(QStringLiteral("elsewhere/%1/%2").arg(elsewhere, QLatin1String(kInProgress)), "behind a link");
    const QString link = QStringLiteral("%1/%2").arg(imports, interruptedNewUuid());
    ASSERT_EQ(::symlink(QFile::encodeName(root.filePath(QStringLiteral("elsewhere/") + elsewhere)).constData(),
                        QFile::encodeName(link).constData()),
              0);
    // A copy still being made (its folder is locked) is left alone.
    const QString copying = interruptedNewUuid();
    const QString copyingPartial =
        root.writeFile(QStringLiteral("imports/%1/%2").arg(copying, QLatin1String(kInProgress)), "still copying");
    const int lock = ::open(QFile::encodeName(QStringLiteral("%1/%2").arg(imports, copying)).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    EXPECT_EQ(ApplyEngine::sweepInterruptedExternalImports(imports), 3);
    ::close(lock);

    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%1/%2").arg(imports, killedFile)));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%1/%2").arg(imports, killedFolder)));
    EXPECT_EQ(interruptedContents(finishedCopy), "photo");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%1/%2/%3").arg(imports, shared, QLatin1String(kInProgress))));
    EXPECT_EQ(interruptedContents(sharedOther), "notes");
    EXPECT_EQ(interruptedContents(usersFolder), "the user's");
    EXPECT_EQ(interruptedContents(linkedLeftover), "behind a link");
    EXPECT_EQ(interruptedContents(copyingPartial), "still copying");
    // Once swept, a second start finds nothing more; a missing import folder holds nothing.
    EXPECT_EQ(ApplyEngine::sweepInterruptedExternalImports(imports), 1); // the copy no longer locked
    EXPECT_EQ(ApplyEngine::sweepInterruptedExternalImports(imports), 0);
    EXPECT_EQ(ApplyEngine::sweepInterruptedExternalImports(root.filePath(QStringLiteral("none"))), 0);
}

/// Where the child ends: right after its n-th changing call, or half-way through its n-th file copy.
struct InterruptedImportStop
{
    bool duringCopy = false;
    int number = 0;
};

/// Runs the import of `sources` into `imports` in a child process that ends abruptly at `stop`. Answers whether
/// it ended there (not earlier by finishing or failing).
bool importInChildUntil(const QStringList &sources, const QString &imports, const ExternalFileImportPolicy &policy,
                        InterruptedImportStop stop)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        auto files = std::make_shared<FaultInjectingFileSystem>();
        if (stop.duringCopy)
            files->addFault({Call::CopyFile, EIO, stop.number, {}, true});
        int seen = 0;
        files->afterCall = [&](Call call, const QString &, int) {
            const bool counted = stop.duringCopy ? call == Call::CopyFile : FaultInjectingFileSystem::changesDisk(call);
            if (counted && ++seen == stop.number)
                ::_exit(0);
        };
        try {
            ExternalFileImport::prepare(sources, imports, policy, false, {}, files);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InterruptedImportSweepTest, AnImportKilledAtAnyStepLeavesNothingInProgressAfterTheSweep)
{
    TempDir work;
    const QString scratch = work.filePath(QStringLiteral("scratch"));
    const QString single = work.writeFile(QStringLiteral("scratch/report.pdf"), QByteArray(200 * 1024, 'r'));
    work.writeFile(QStringLiteral("scratch/album/one.jpg"), QByteArray(64 * 1024, '1'));
    work.writeFile(QStringLiteral("scratch/album/two/three.jpg"), QByteArray(32 * 1024, '3'));
    const QString album = work.filePath(QStringLiteral("scratch/album"));
    const ExternalFileImportPolicy policy{{scratch}, false, work.path()};

    // The calls of one uninterrupted import.
    int changing = 0;
    int copies = 0;
    {
        auto files = std::make_shared<FaultInjectingFileSystem>();
        ExternalFileImport::prepare({single, album}, work.filePath(QStringLiteral("counted")), policy, false, {}, files);
        changing = files->changingCallCount();
        copies = files->callCount(Call::CopyFile);
    }
    ASSERT_GT(changing, 4);
    ASSERT_GE(copies, 3);
    // A fork copies only the calling thread: let no pooled task hold a lock across it.
    NamedPools::drain();

    std::vector<InterruptedImportStop> stops;
    for (int n = 1; n <= changing; ++n)
        stops.push_back({false, n});
    for (int n = 1; n <= copies; ++n)
        stops.push_back({true, n});
    int stopsThatLeftACopy = 0;
    for (const InterruptedImportStop &stop : stops) {
        SCOPED_TRACE((stop.duringCopy ? "half-way through copy " : "after changing call ") + std::to_string(stop.number));
        const QString imports = work.filePath(QStringLiteral("imports-%1-%2").arg(stop.duringCopy).arg(stop.number));
        ASSERT_TRUE(importInChildUntil({single, album}, imports, policy, stop)) << "the child did not stop there";
        const int left = int(inProgressCopies(imports).size());
        stopsThatLeftACopy += left > 0 ? 1 : 0;

        EXPECT_EQ(ApplyEngine::sweepInterruptedExternalImports(imports), left);
        EXPECT_EQ(inProgressCopies(imports), QStringList());
        // What stays is either a whole copy under its own name or an import folder that never held any data.
        const QStringList folders = QDir(imports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &folder : folders) {
            const QStringList inside =
                QDir(imports + QLatin1Char('/') + folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            ASSERT_LE(inside.size(), 1) << qPrintable(folder);
            if (inside == QStringList{QStringLiteral("report.pdf")})
                EXPECT_EQ(interruptedContents(imports + QLatin1Char('/') + folder + QStringLiteral("/report.pdf")),
                          interruptedContents(single));
            else if (!inside.isEmpty())
                EXPECT_EQ(inside, QStringList{QStringLiteral("album")});
        }
        // The sources are untouched.
        EXPECT_EQ(interruptedContents(single), QByteArray(200 * 1024, 'r'));
    }
    // The sweep had leftovers to find: kills mid-copy leave them.
    EXPECT_GT(stopsThatLeftACopy, 0);
}

} // namespace
} // namespace zelvo
