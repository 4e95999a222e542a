// A run of plans that is cut short at every single file operation, in turn, must lose nothing: a child process runs
// the plans and ends abruptly right after its N-th changing file call (or half-way through its N-th copy); the parent
// then does what the application does at its next start (recovery, then a retry of what is left) and checks every
// file and reference.

#include "kit/apply/apply_engine.h"
#include "kit/base/named_pools.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "tests/support/fakes/fault_injecting_file_system.h"

#include "tests/support/scoped_environment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

using Call = FileSystem::Call;
using Multiset = QMap<QByteArray, int>;

const QDateTime kKillNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

/// Exit codes of the child besides 0 (it ended itself right after the chosen call).
constexpr int kChildFinished = 10;
constexpr int kChildThrew = 20;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The contents of every file below the folders (hidden ones included), counted.
Multiset contentsBelow(const QStringList &folders)
{
    Multiset contents;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            ++contents[readAll(it.next())];
    }
    return contents;
}

/// A short readable name for a file's contents in failure messages.
std::string label(const QByteArray &contents)
{
    return contents.left(24).toStdString() + (contents.size() > 24 ? "… (" + std::to_string(contents.size()) + " bytes)" : "");
}

std::string describeDifference(const Multiset &expected, const Multiset &actual)
{
    std::string text;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.value(it.key()) != it.value())
            text += "\n  " + label(it.key()) + ": expected " + std::to_string(it.value()) + ", found "
                + std::to_string(actual.value(it.key()));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            text += "\n  " + label(it.key()) + ": not expected, found " + std::to_string(it.value());
    }
    return text;
}

QStringList temporariesBelow(const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral(".zelvo-*.tmp")},
                        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
    }
    return found;
}

/// A second file system for the cross-volume move: /dev/shm when it lies on another device than `root`.
std::unique_ptr<QTemporaryDir> otherVolumeFolder(const QString &root)
{
    struct stat rootStat = {};
    struct stat shmStat = {};
    if (::stat(QFile::encodeName(root).constData(), &rootStat) != 0 || ::stat("/dev/shm", &shmStat) != 0
        || rootStat.st_dev == shmStat.st_dev)
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zelvo-test-XXXXXX"));
    return folder->isValid() ? std::move(folder) : nullptr;
}

/// How the cross-volume move meets a second volume.
enum class OtherVolume {
    /// /dev/shm when it is another file system; otherwise a folder of the same file system that the file layer
    /// presents as another device and into which every plain rename fails with EXDEV, as a real volume behaves.
    SecondFileSystem,
    /// A folder into which renames fail with EXDEV although it lies on the same device: what two mount points of one
    /// file system look like (bind mounts, the folders a sandboxed application is given).
    SameDeviceOtherMount,
    /// No second volume: the "cross-volume" item is a plain move on the one disk.
    None,
};

/// Passes every call on to the real file system, but reports whatever lies below `folder` as being on another
/// device, so a folder of the temporary file system can stand in for a second volume.
class OtherDeviceFolder final : public FileSystem
{
public:
    explicit OtherDeviceFolder(QString folder) : m_folder(std::move(folder) + QLatin1Char('/')) {}

    int stat(const QString &path, FileIdentity *out) override
    {
        const int result = m_real->stat(path, out);
        if (result == 0 && out && path.startsWith(m_folder))
            out->deviceID ^= 0x5a5a5a;
        return result;
    }
    int renameNoReplace(const QString &from, const QString &to) override { return m_real->renameNoReplace(from, to); }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return m_real->renameOverOwnPlaceholder(from, to);
    }
    int link(const QString &from, const QString &to) override { return m_real->link(from, to); }
    int unlink(const QString &path) override { return m_real->unlink(path); }
    int makeDirectory(const QString &path) override { return m_real->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return m_real->createFile(path, contents);
    }
    int copyFile(const QString &from, const QString &to) override { return m_real->copyFile(from, to); }
    int syncDirectory(const QString &path) override { return m_real->syncDirectory(path); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

private:
    QString m_folder;
    std::shared_ptr<FileSystem> m_real = FileSystem::posix();
};

/// One space on disk and in a database file: six files, a move into new folders, a rename, a cross-volume move, a
/// move that overwrites an existing target, a trash, and an export copy in a plan of its own. Everything lives in a
/// temporary home whose Trash is the one the engine uses.
class Scenario
{
public:
    explicit Scenario(OtherVolume otherVolume)
        : m_otherVolume(otherVolume)
    {
        if (otherVolume == OtherVolume::SecondFileSystem)
            m_shm = otherVolumeFolder(m_home.home());
        m_crossVolumeForced = !m_shm && otherVolume != OtherVolume::None;
        m_crossRoot = m_shm ? m_shm->path() : m_home.home() + QStringLiteral("/other-volume");
        QDir().mkpath(m_crossRoot + QStringLiteral("/dest"));
        QDir().mkpath(folder(u"dst"));
        QDir().mkpath(folder(u"export"));

        const QString a = write(u"src/a.txt", "alpha, moved into folders that do not exist yet");
        const QString b = write(u"src/b.txt", "bravo, renamed in place");
        // Large enough that the copy across volumes takes more than one block.
        QByteArray charlie = "charlie, moved across volumes ";
        while (charlie.size() < 300 * 1024)
            charlie += QByteArray::number(charlie.size()) + ' ';
        const QString c = write(u"src/c.bin", charlie);
        const QString d = write(u"src/d.txt", "delta, replaces the old delta");
        write(u"dst/d.txt", "old delta, overwritten and so sent to the Trash");
        const QString e = write(u"src/e.txt", "echo, sent to the Trash");
        const QString f = write(u"src/f.txt", "foxtrot, exported");
        m_crossSource = c;

        auto queue = DatabaseQueue::open(databasePath());
        DatabaseManager::migrator().migrate(*queue);
        m_sessionId = SessionStore(queue).createSession(QStringLiteral("Kill"), {folder(u"src")}, kKillNow).id;
        FileRefStore store(queue, m_sessionId);
        store.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
        const std::vector<FileRefRecord> refs
            = store.reuseOrCreateRefs({a, b, c, d, e, f}, FileRefStore::ImportScope::FilesOnly);
        if (refs.size() != 6) {
            ADD_FAILURE() << "the scenario's references were not made";
            return;
        }
        using Op = PlanItemRecord::Op;
        m_applyDraft.items = {
            draftItem(refs[0], Op::Move, folder(u"dst/new/sub/a.txt")),
            draftItem(refs[1], Op::Rename, folder(u"src/b renamed.txt")),
            draftItem(refs[2], Op::Move, m_crossRoot + QStringLiteral("/dest/c.bin")),
            draftItem(refs[3], Op::Move, folder(u"dst/d.txt"), true),
            draftItem(refs[4], Op::Trash, {}),
        };
        m_exportDraft.items = {draftItem(refs[5], Op::Move, folder(u"export/Set/f.txt"))};
        m_exportCopies[readAll(f)] = 1;
        m_original = contentsBelow(scannedFolders());
        for (const QString &path : {a, b, c, d, folder(u"dst/d.txt"), e, f})
            m_originalFiles.insert(path, readAll(path));
        for (const FileRefRecord &ref : refs)
            m_originalRefPaths.insert(ref.id, ref.currentPath);
    }

    QString databasePath() const { return m_home.home() + QStringLiteral("/db.sqlite"); }
    const QString &sessionId() const { return m_sessionId; }
    const PlanBuilder::Draft &applyDraft() const { return m_applyDraft; }
    const PlanBuilder::Draft &exportDraft() const { return m_exportDraft; }
    /// Every file of the scenario (the overwritten target included) by its path before any plan ran.
    const QMap<QString, QByteArray> &originalFiles() const { return m_originalFiles; }
    /// The path of each reference before any plan ran.
    const QMap<QString, QString> &originalRefPaths() const { return m_originalRefPaths; }
    bool isCrossVolumeFile(const QString &path) const
    {
        return m_otherVolume != OtherVolume::None
            && (path.startsWith(m_crossRoot + QLatin1Char('/')) || path == m_crossSource);
    }
    bool isCrossVolumeTarget(const QString &path) const
    {
        return m_otherVolume != OtherVolume::None && path.startsWith(m_crossRoot + QLatin1Char('/'));
    }
    /// A folder of the home that no check scans, to hold files away from their places for a while.
    QString asideFolder() const { return folder(u"aside"); }

    /// The file layer of a run: counts the calls and, without a real second file system, refuses the cross-volume
    /// item's plain rename the way another mount would, so the copy path runs.
    std::shared_ptr<FaultInjectingFileSystem> fileSystem() const
    {
        if (!m_crossVolumeForced)
            return std::make_shared<FaultInjectingFileSystem>();
        auto fileSystem = std::make_shared<FaultInjectingFileSystem>(
            m_otherVolume == OtherVolume::SecondFileSystem ? std::make_shared<OtherDeviceFolder>(m_crossRoot)
                                                           : FileSystem::posix());
        const QString source = m_crossSource;
        fileSystem->failCall(Call::RenameNoReplace, EXDEV, 1, [source](const QString &path) { return path == source; });
        return fileSystem;
    }

    /// Sources, targets and the Trash's "files" folder: where every user file must be found afterwards.
    QStringList scannedFolders() const
    {
        return {folder(u"src"), folder(u"dst"), folder(u"export"), m_crossRoot,
                m_home.dataHome() + QStringLiteral("/Trash/files")};
    }
    /// Everywhere a temporary of the engine could be left.
    QStringList allFolders() const { return {m_home.home(), m_crossRoot}; }
    /// The Trash the engine uses for every file of the scenario.
    QString trashFolder() const { return m_home.dataHome() + QStringLiteral("/Trash"); }

    /// What must be found at the end: the original files, plus one more of each exported file.
    Multiset expectedContents() const
    {
        Multiset expected = m_original;
        for (auto it = m_exportCopies.cbegin(); it != m_exportCopies.cend(); ++it)
            expected[it.key()] += it.value();
        return expected;
    }

private:
    QString folder(QStringView relative) const { return m_home.home() + QLatin1Char('/') + relative.toString(); }

    QString write(QStringView relative, const QByteArray &contents) const
    {
        return m_home.dir().writeFile(relative.toString(), contents);
    }

    static PlanBuilder::DraftItem draftItem(const FileRefRecord &ref, PlanItemRecord::Op op, const QString &to,
                                            bool overwrite = false)
    {
        PlanBuilder::DraftItem item;
        item.fileRefId = ref.id;
        item.op = op;
        item.fromPath = ref.currentPath;
        item.toPath = to;
        item.overwrite = overwrite;
        return item;
    }

    OtherVolume m_otherVolume;
    test::TemporaryHome m_home;
    std::unique_ptr<QTemporaryDir> m_shm;
    bool m_crossVolumeForced = false;
    QString m_crossRoot;
    QString m_crossSource;
    QString m_sessionId;
    PlanBuilder::Draft m_applyDraft;
    PlanBuilder::Draft m_exportDraft;
    Multiset m_original;
    Multiset m_exportCopies;
    QMap<QString, QByteArray> m_originalFiles;
    QMap<QString, QString> m_originalRefPaths;
};

/// What the application does for one space: the apply plan, then the export plan, with the space marked as applying
/// around the runs.
void runPlans(const std::shared_ptr<DatabaseQueue> &queue, const std::shared_ptr<FileSystem> &fileSystem,
              const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem));
    SessionStore store(queue);
    store.beginApplying(scenario.sessionId());
    const PlanRecord apply = engine.freeze(scenario.applyDraft(), scenario.sessionId(), PlanRecord::Kind::Apply, kKillNow);
    engine.execute(apply.id, std::nullopt, 0, kKillNow);
    const PlanRecord exported
        = engine.freeze(scenario.exportDraft(), scenario.sessionId(), PlanRecord::Kind::Export, kKillNow);
    engine.execute(exported.id, std::nullopt, 0, kKillNow);
    store.endApplying(scenario.sessionId());
}

std::optional<PlanRecord> planOfKind(const std::vector<PlanRecord> &plans, PlanRecord::Kind kind)
{
    for (const PlanRecord &plan : plans) {
        if (plan.kind == kind)
            return plan;
    }
    return std::nullopt;
}

/// Takes everything back: the undo of the apply plan, then the rollback of the export, with the space marked as
/// applying around the runs.
void takeBack(const std::shared_ptr<DatabaseQueue> &queue, const std::shared_ptr<FileSystem> &fileSystem,
              const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem));
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    SessionStore store(queue);
    store.beginApplying(scenario.sessionId());
    engine.undo(planOfKind(plans, PlanRecord::Kind::Apply).value().id, kKillNow);
    engine.rollback(planOfKind(plans, PlanRecord::Kind::Export).value().id, kKillNow);
    store.endApplying(scenario.sessionId());
}

using Work = std::function<void(const std::shared_ptr<DatabaseQueue> &, const std::shared_ptr<FileSystem> &,
                                const Scenario &)>;

/// Where the child ends: right after its n-th changing file call, or in the middle of its n-th file copy (the copy
/// has written half of its data when the process ends).
struct Stop
{
    enum class Kind { AfterChangingCall, DuringCopy };
    Kind kind = Kind::AfterChangingCall;
    int number = 1;

    std::string describe() const
    {
        return (kind == Kind::AfterChangingCall ? "stopped after changing call " : "stopped during copy ")
            + std::to_string(number);
    }
};

/// Runs `work` in a child process that ends abruptly where `stop` says. Returns the child's exit code (0 when it
/// stopped there) and, in `stoppedAt`, the call it stopped at.
int runInChildUntil(const Scenario &scenario, const Work &work, Stop stop, std::string *stoppedAt)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        ::close(channel[0]);
        const int report = channel[1];
        try {
            // The child's own connection, opened after the fork.
            auto queue = DatabaseQueue::open(scenario.databasePath());
            auto fileSystem = scenario.fileSystem();
            if (stop.kind == Stop::Kind::DuringCopy)
                fileSystem->addFault({Call::CopyFile, EIO, stop.number, {}, true});
            int seen = 0;
            fileSystem->afterCall = [&](Call call, const QString &path, int result) {
                const bool counted = stop.kind == Stop::Kind::DuringCopy ? call == Call::CopyFile
                                                                         : FaultInjectingFileSystem::changesDisk(call);
                if (!counted || ++seen != stop.number)
                    return;
                const QByteArray note = QByteArray(FaultInjectingFileSystem::callName(call)) + ' '
                    + QFile::encodeName(path) + " → " + QByteArray::number(result);
                [[maybe_unused]] const ssize_t written = ::write(report, note.constData(), size_t(note.size()));
                ::_exit(0);
            };
            work(queue, fileSystem, scenario);
        } catch (const std::exception &error) {
            const QByteArray note = QByteArray("threw: ") + error.what();
            [[maybe_unused]] const ssize_t written = ::write(report, note.constData(), size_t(note.size()));
            ::_exit(kChildThrew);
        } catch (...) {
            ::_exit(kChildThrew);
        }
        ::_exit(kChildFinished);
    }

    ::close(channel[1]);
    // A child that hangs (it should never) is ended rather than hanging the test run.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd exited = {pidFd, POLLIN, 0};
        const int ready = ::poll(&exited, 1, 60 * 1000);
        ::close(pidFd);
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the child did not finish within a minute";
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    char buffer[4096];
    const ssize_t length = ::read(channel[0], buffer, sizeof buffer);
    ::close(channel[0]);
    *stoppedAt = length > 0 ? std::string(buffer, size_t(length)) : std::string();
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

/// The next start: recovery, then each plan carried to its end (retried when partial, executed when still applying,
/// frozen and executed when the child never got to it).
void recoverAndFinish(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
    engine.recoverInterruptedRuns(kKillNow);
    const std::optional<SessionRecord> session
        = queue->read([&](Database &db) { return SessionRecord::fetchOne(db, scenario.sessionId()); });
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, SessionRecord::Status::Active) << "recovery leaves no space applying";

    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    for (const PlanRecord &plan : plans)
        EXPECT_NE(plan.status, PlanRecord::Status::Applying) << "recovery closes every interrupted plan";
    for (PlanRecord::Kind kind : {PlanRecord::Kind::Apply, PlanRecord::Kind::Export}) {
        std::optional<PlanRecord> plan = planOfKind(plans, kind);
        if (!plan) {
            ASSERT_EQ(kind, PlanRecord::Kind::Export) << "the child froze the apply plan before any file call";
            plan = engine.freeze(scenario.exportDraft(), scenario.sessionId(), kind, kKillNow);
        }
        if (plan->status == PlanRecord::Status::Partial)
            engine.retryFailed(plan->id, 0, kKillNow);
        else if (plan->status == PlanRecord::Status::Applying)
            engine.execute(plan->id, std::nullopt, 0, kKillNow);
    }
}

void expectIdentity(const FileRefRecord &ref, const QString &path, bool crossVolume)
{
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << "nothing at " << path.toStdString();
    const bool sameInode = ref.deviceID == qint64(st.st_dev) && ref.inode == qint64(st.st_ino);
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A copy across volumes is another inode; its size and modification time are the original's.
    const bool sameSizeAndTime = crossVolume && ref.sizeBytes == qint64(st.st_size) && ref.mtime == mtime;
    EXPECT_TRUE(sameInode || sameSizeAndTime) << "the reference " << ref.id.toStdString()
                                              << " does not describe the file at " << path.toStdString();
}

/// Every plan finished and every reference points at its file.
void expectPlansDoneAndReferencesTrue(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    ASSERT_EQ(plans.size(), 2u);
    for (const PlanRecord &plan : plans) {
        EXPECT_EQ(plan.status, PlanRecord::Status::Applied) << planKindRawValue(plan.kind).toStdString();
        for (const PlanItemRecord &item : engine.items(plan.id)) {
            SCOPED_TRACE(planItemOpRawValue(item.op).toStdString() + " " + item.fromPath.toStdString() + " → "
                         + item.toPath.toStdString());
            EXPECT_EQ(item.status, PlanItemRecord::Status::Done) << item.error.value_or(QString()).toStdString();
            const std::optional<FileRefRecord> ref
                = queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, item.fileRefId); });
            ASSERT_TRUE(ref);
            if (item.status != PlanItemRecord::Status::Done)
                continue;
            if (plan.kind == PlanRecord::Kind::Export) {
                // A copy leaves the reference on the original.
                EXPECT_EQ(ref->currentPath, item.fromPath);
                expectIdentity(*ref, item.fromPath, false);
                EXPECT_EQ(readAll(item.toPath), readAll(item.fromPath));
            } else if (item.op == PlanItemRecord::Op::Trash) {
                EXPECT_EQ(ref->status, FileRefRecord::Status::Trashed);
                ASSERT_TRUE(item.trashedPath);
                expectIdentity(*ref, *item.trashedPath, false);
                // The Trash started empty: a place an interrupted run took was given back, not left to push the
                // file to another name.
                EXPECT_EQ(QFileInfo(*item.trashedPath).fileName(), QFileInfo(item.fromPath).fileName());
            } else {
                EXPECT_EQ(ref->currentPath, item.toPath);
                expectIdentity(*ref, item.toPath, scenario.isCrossVolumeTarget(item.toPath));
            }
        }
    }
}

/// The Trash's records ("info/*.trashinfo") whose file is not in "files".
QStringList orphanTrashRecords(const Scenario &scenario)
{
    QStringList orphans;
    const QString info = scenario.trashFolder() + QStringLiteral("/info");
    for (const QString &name : QDir(info).entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden)) {
        const QString file = scenario.trashFolder() + QStringLiteral("/files/") + name.chopped(10);
        struct stat st = {};
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
            orphans.append(info + QLatin1Char('/') + name);
    }
    return orphans;
}

/// Every file once with its contents, no temporary, and no Trash record without its file: a place in the Trash is
/// on record before its ".trashinfo" is made, so even a run stopped right after making one leaves none behind.
void expectNothingLost(const Scenario &scenario)
{
    const Multiset found = contentsBelow(scenario.scannedFolders());
    EXPECT_EQ(found, scenario.expectedContents()) << describeDifference(scenario.expectedContents(), found);
    EXPECT_EQ(temporariesBelow(scenario.allFolders()), QStringList());
    EXPECT_EQ(orphanTrashRecords(scenario), QStringList()) << "Trash records without their file";
}

/// What recovery alone must leave, whatever it could finish: every reference describes the file at its path (or,
/// for a trashed one, the file in the Trash), besides everything `expectNothingLost` checks.
void expectReferencesTrue(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    QMap<QString, QString> trashedPaths;
    for (const PlanRecord &plan : engine.plans(scenario.sessionId())) {
        for (const PlanItemRecord &item : engine.items(plan.id)) {
            if (item.op == PlanItemRecord::Op::Trash && item.trashedPath)
                trashedPaths.insert(item.fileRefId, *item.trashedPath);
        }
    }
    for (auto it = scenario.originalRefPaths().cbegin(); it != scenario.originalRefPaths().cend(); ++it) {
        const std::optional<FileRefRecord> ref
            = queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, it.key()); });
        ASSERT_TRUE(ref);
        const QString path = ref->status == FileRefRecord::Status::Trashed ? trashedPaths.value(ref->id)
                                                                          : ref->currentPath;
        SCOPED_TRACE("reference of " + it.value().toStdString() + " at " + path.toStdString());
        expectIdentity(*ref, path, scenario.isCrossVolumeFile(path));
    }
}

/// The next start after an interrupted take-back: recovery, then the undo carried to its end (retried, executed, or
/// started when the child never got to it) and the export rolled back until none of its copies is left.
void recoverAndFinishTakingBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
    engine.recoverInterruptedRuns(kKillNow);
    expectReferencesTrue(queue, scenario);
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    const std::optional<PlanRecord> apply = planOfKind(plans, PlanRecord::Kind::Apply);
    const std::optional<PlanRecord> exported = planOfKind(plans, PlanRecord::Kind::Export);
    ASSERT_TRUE(apply && exported);
    if (const std::optional<PlanRecord> undo = planOfKind(plans, PlanRecord::Kind::Undo)) {
        if (undo->status == PlanRecord::Status::Partial)
            engine.retryFailed(undo->id, 0, kKillNow);
        else if (undo->status == PlanRecord::Status::Applying)
            engine.execute(undo->id, std::nullopt, 0, kKillNow);
    } else {
        engine.undo(apply->id, kKillNow);
    }
    // A rollback that was cut short leaves the plan's status as it was (items reverted so far stay reverted); the
    // user rolls back again.
    bool copiesLeft = false;
    for (const PlanItemRecord &item : engine.items(exported->id))
        copiesLeft = copiesLeft || item.status == PlanItemRecord::Status::Done;
    if (copiesLeft || exported->status != PlanRecord::Status::RolledBack)
        engine.rollback(exported->id, kKillNow);
}

void expectFilesAndReferencesBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario);

using ExpectedEnds = std::map<PlanRecord::Kind, std::pair<PlanRecord::Status, PlanItemRecord::Status>>;

/// Everything is back where it was before the plans ran, and every reference with it; the export's copy went to
/// the Trash. Each plan ended as `expected` says, every item of it too.
void expectEverythingBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario,
                          const ExpectedEnds &expected)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    ASSERT_EQ(plans.size(), expected.size());
    for (const PlanRecord &plan : plans) {
        SCOPED_TRACE(planKindRawValue(plan.kind).toStdString());
        EXPECT_EQ(plan.status, expected.at(plan.kind).first);
        for (const PlanItemRecord &item : engine.items(plan.id))
            EXPECT_EQ(item.status, expected.at(plan.kind).second)
                << item.fromPath.toStdString() << ": " << item.error.value_or(QString()).toStdString();
    }
    expectFilesAndReferencesBack(queue, scenario);
}

/// Every file of the scenario is back at its first place with its contents, and every reference with it.
void expectFilesAndReferencesBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    const QMap<QString, QByteArray> &files = scenario.originalFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_EQ(readAll(it.key()), it.value()) << it.key().toStdString();
    const QMap<QString, QString> &refPaths = scenario.originalRefPaths();
    for (auto it = refPaths.cbegin(); it != refPaths.cend(); ++it) {
        const std::optional<FileRefRecord> ref
            = queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, it.key()); });
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->currentPath, it.value());
        EXPECT_EQ(ref->status, FileRefRecord::Status::Ok) << it.value().toStdString();
        expectIdentity(*ref, it.value(), scenario.isCrossVolumeFile(it.value()));
    }
}

/// A kind of work that is interrupted at every call in turn, and what the next start must make of it.
struct Sweep
{
    /// Work done in the parent before the child starts (uninterrupted).
    Work prepare;
    /// The work of the child.
    Work work;
    std::function<void(const std::shared_ptr<DatabaseQueue> &, const Scenario &)> finish;
    std::function<void(const std::shared_ptr<DatabaseQueue> &, const Scenario &)> check;
};

/// The calls of an uninterrupted run (which must itself end well).
struct CallCounts
{
    int changing = 0;
    int copies = 0;
};

CallCounts callsOfFullRun(OtherVolume otherVolume, const Sweep &sweep)
{
    Scenario scenario(otherVolume);
    auto fileSystem = scenario.fileSystem();
    {
        auto queue = DatabaseQueue::open(scenario.databasePath());
        if (sweep.prepare)
            sweep.prepare(queue, scenario.fileSystem(), scenario);
        sweep.work(queue, fileSystem, scenario);
        sweep.check(queue, scenario);
    }
    expectNothingLost(scenario);
    return {fileSystem->changingCallCount(), fileSystem->callCount(Call::CopyFile)};
}

/// One interruption: the child stops where `stop` says; the next start must finish the work.
void checkInterrupted(OtherVolume otherVolume, const Sweep &sweep, Stop stop, int of)
{
    Scenario scenario(otherVolume);
    if (sweep.prepare) {
        auto queue = DatabaseQueue::open(scenario.databasePath());
        sweep.prepare(queue, scenario.fileSystem(), scenario);
    } // closed before the fork: the child opens its own connection
    std::string stoppedAt;
    const int exitCode = runInChildUntil(scenario, sweep.work, stop, &stoppedAt);
    SCOPED_TRACE(stop.describe() + " of " + std::to_string(of) + ": " + stoppedAt);
    ASSERT_EQ(exitCode, 0) << (exitCode == kChildFinished ? "the child's run made fewer calls" : "the child's run failed");
    {
        auto queue = DatabaseQueue::open(scenario.databasePath());
        ASSERT_NO_FATAL_FAILURE(sweep.finish(queue, scenario));
        sweep.check(queue, scenario);
    }
    expectNothingLost(scenario);
}

void interruptAtEveryCall(OtherVolume otherVolume, const Sweep &sweep)
{
    // A fork copies only the calling thread: let no pooled task of an earlier test hold a lock across it.
    NamedPools::drain();
    const CallCounts calls = callsOfFullRun(otherVolume, sweep);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the uninterrupted run must succeed first";
    ASSERT_GT(calls.changing, 6);
    ASSERT_GE(calls.copies, 1) << "the move across volumes copies";
    for (int n = 1; n <= calls.changing; ++n)
        checkInterrupted(otherVolume, sweep, {Stop::Kind::AfterChangingCall, n}, calls.changing);
    for (int n = 1; n <= calls.copies; ++n)
        checkInterrupted(otherVolume, sweep, {Stop::Kind::DuringCopy, n}, calls.copies);
}

const Sweep kRunningPlans{{}, runPlans, recoverAndFinish, expectPlansDoneAndReferencesTrue};
const Sweep kTakingBack{runPlans, takeBack, recoverAndFinishTakingBack,
                        [](const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario) {
                            expectEverythingBack(
                                queue, scenario,
                                {{PlanRecord::Kind::Apply, {PlanRecord::Status::Applied, PlanItemRecord::Status::Done}},
                                 {PlanRecord::Kind::Undo, {PlanRecord::Status::Applied, PlanItemRecord::Status::Done}},
                                 {PlanRecord::Kind::Export,
                                  {PlanRecord::Status::RolledBack, PlanItemRecord::Status::Reverted}}});
                        }};

/// The plans run, and the apply plan ends partial (as when one of its items failed), so that it can be rolled back.
void runPlansEndingPartial(const std::shared_ptr<DatabaseQueue> &queue, const std::shared_ptr<FileSystem> &fileSystem,
                           const Scenario &scenario)
{
    runPlans(queue, fileSystem, scenario);
    PlanRecord apply = planOfKind(ApplyEngine(queue, nullptr).plans(scenario.sessionId()), PlanRecord::Kind::Apply).value();
    apply.status = PlanRecord::Status::Partial;
    queue->write([&](Database &db) { apply.update(db, {QStringLiteral("status")}); });
}

/// Rolls back the apply plan (a move across volumes, a rename, an overwrite, a trash) and the export.
void rollBack(const std::shared_ptr<DatabaseQueue> &queue, const std::shared_ptr<FileSystem> &fileSystem,
              const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem));
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    SessionStore store(queue);
    store.beginApplying(scenario.sessionId());
    engine.rollback(planOfKind(plans, PlanRecord::Kind::Apply).value().id, kKillNow);
    engine.rollback(planOfKind(plans, PlanRecord::Kind::Export).value().id, kKillNow);
    store.endApplying(scenario.sessionId());
}

/// The next start after an interrupted rollback: recovery alone must leave every file once and every reference
/// true; then the user rolls back again whatever is not rolled back yet.
void recoverAndFinishRollingBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
    engine.recoverInterruptedRuns(kKillNow);
    expectReferencesTrue(queue, scenario);
    for (const PlanRecord &plan : engine.plans(scenario.sessionId())) {
        bool left = false;
        for (const PlanItemRecord &item : engine.items(plan.id))
            left = left || item.status == PlanItemRecord::Status::Done;
        if (left || plan.status != PlanRecord::Status::RolledBack)
            engine.rollback(plan.id, kKillNow);
    }
}

const Sweep kRollingBack{runPlansEndingPartial, rollBack, recoverAndFinishRollingBack,
                         [](const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario) {
                             expectEverythingBack(queue, scenario,
                                                  {{PlanRecord::Kind::Apply,
                                                    {PlanRecord::Status::RolledBack, PlanItemRecord::Status::Reverted}},
                                                   {PlanRecord::Kind::Export,
                                                    {PlanRecord::Status::RolledBack,
                                                     PlanItemRecord::Status::Reverted}}});
                         }};

/// The plans run while every source is away, so each of their items fails ("source missing"); then the sources are
/// back and both plans wait, partial, for a retry.
void runPlansWhileSourcesAreAway(const std::shared_ptr<DatabaseQueue> &queue,
                                 const std::shared_ptr<FileSystem> &fileSystem, const Scenario &scenario)
{
    QStringList sources;
    for (const PlanBuilder::Draft *draft : {&scenario.applyDraft(), &scenario.exportDraft()}) {
        for (const PlanBuilder::DraftItem &item : draft->items)
            sources.append(item.fromPath);
    }
    QDir().mkpath(scenario.asideFolder());
    const auto aside = [&](const QString &path) {
        return scenario.asideFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
    };
    for (const QString &source : sources)
        ASSERT_TRUE(QFile::rename(source, aside(source))) << source.toStdString();
    runPlans(queue, fileSystem, scenario);
    for (const QString &source : sources)
        ASSERT_TRUE(QFile::rename(aside(source), source)) << source.toStdString();
    ApplyEngine engine(queue, nullptr);
    for (const PlanRecord &plan : engine.plans(scenario.sessionId())) {
        ASSERT_EQ(plan.status, PlanRecord::Status::Partial) << planKindRawValue(plan.kind).toStdString();
        for (const PlanItemRecord &item : engine.items(plan.id))
            ASSERT_EQ(item.status, PlanItemRecord::Status::Failed) << item.fromPath.toStdString();
    }
}

/// What the user does next: retry both plans, with the space marked as applying around the runs.
void retryPlans(const std::shared_ptr<DatabaseQueue> &queue, const std::shared_ptr<FileSystem> &fileSystem,
                const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem));
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    SessionStore store(queue);
    store.beginApplying(scenario.sessionId());
    engine.retryFailed(planOfKind(plans, PlanRecord::Kind::Apply).value().id, 0, kKillNow);
    engine.retryFailed(planOfKind(plans, PlanRecord::Kind::Export).value().id, 0, kKillNow);
    store.endApplying(scenario.sessionId());
}

/// Each item's record says where its file is: a moved or renamed item that is done has its reference at the
/// target, one that is not done at its source; a trash item that is done has its reference trashed. With
/// `expectReferencesTrue` (the reference describes the file at its path) the records tell the disk as it is.
void expectItemRecordsTrue(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    const std::optional<PlanRecord> apply = planOfKind(engine.plans(scenario.sessionId()), PlanRecord::Kind::Apply);
    ASSERT_TRUE(apply);
    for (const PlanItemRecord &item : engine.items(apply->id)) {
        SCOPED_TRACE(planItemStatusRawValue(item.status).toStdString() + " " + item.fromPath.toStdString() + " → "
                     + item.toPath.toStdString() + ": " + item.error.value_or(QString()).toStdString());
        EXPECT_NE(item.status, PlanItemRecord::Status::Reverted);
        const std::optional<FileRefRecord> ref
            = queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, item.fileRefId); });
        ASSERT_TRUE(ref);
        const bool done = item.status == PlanItemRecord::Status::Done;
        if (item.op == PlanItemRecord::Op::Trash) {
            EXPECT_EQ(ref->status == FileRefRecord::Status::Trashed, done);
            if (!done) {
                EXPECT_EQ(ref->currentPath, item.fromPath);
            }
        } else {
            EXPECT_EQ(ref->currentPath, done ? item.toPath : item.fromPath);
        }
    }
}

int doneItems(const std::vector<PlanItemRecord> &items)
{
    return int(std::count_if(items.begin(), items.end(),
                             [](const PlanItemRecord &item) { return item.status == PlanItemRecord::Status::Done; }));
}

/// The next start after an interrupted retry: recovery alone, which must close every run the child left open.
void recoverRetried(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
    engine.recoverInterruptedRuns(kKillNow);
    for (const PlanRecord &plan : engine.plans(scenario.sessionId()))
        EXPECT_NE(plan.status, PlanRecord::Status::Applying) << "recovery closes every interrupted plan";
}

/// After a retry, whole or cut short and recovered: every record is true (each file where its item and reference
/// say); then the user takes everything back, and each take-back says exactly what it put back. The apply plan is
/// rolled back when partial and undone when applied; the export is finished, then rolled back.
void expectTrueRecordsAndAnHonestTakeBack(const std::shared_ptr<DatabaseQueue> &queue, const Scenario &scenario)
{
    ASSERT_NO_FATAL_FAILURE(expectReferencesTrue(queue, scenario));
    ASSERT_NO_FATAL_FAILURE(expectItemRecordsTrue(queue, scenario));

    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
    const std::vector<PlanRecord> plans = engine.plans(scenario.sessionId());
    const std::optional<PlanRecord> apply = planOfKind(plans, PlanRecord::Kind::Apply);
    const std::optional<PlanRecord> exported = planOfKind(plans, PlanRecord::Kind::Export);
    ASSERT_TRUE(apply && exported);
    const int applyDone = doneItems(engine.items(apply->id));
    if (apply->status == PlanRecord::Status::Partial) {
        const ApplyEngine::ExecutionReport report = engine.rollback(apply->id, kKillNow);
        EXPECT_EQ(report.done, applyDone) << "the rollback counts what it put back";
        EXPECT_EQ(report.failed, 0);
        EXPECT_EQ(doneItems(engine.items(apply->id)), 0) << "a rollback that reports success leaves nothing done";
    } else {
        ASSERT_EQ(apply->status, PlanRecord::Status::Applied);
        const ApplyEngine::ExecutionReport report = engine.undo(apply->id, kKillNow);
        EXPECT_EQ(report.done, applyDone);
        EXPECT_EQ(report.failed, 0);
    }
    if (exported->status == PlanRecord::Status::Partial) {
        EXPECT_EQ(engine.retryFailed(exported->id, 0, kKillNow).finalStatus, PlanRecord::Status::Applied);
    }
    const ApplyEngine::ExecutionReport report = engine.rollback(exported->id, kKillNow);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.failed, 0);
    expectFilesAndReferencesBack(queue, scenario);
}

const Sweep kRetrying{runPlansWhileSourcesAreAway, retryPlans, recoverRetried, expectTrueRecordsAndAnHonestTakeBack};

TEST(ApplyKill, everyInterruptedRunRecoversWithoutLosingAFile)
{
    if (!otherVolumeFolder(QDir::tempPath()))
        std::printf("[   NOTE   ] /dev/shm is not another file system here: the second volume is simulated\n");
    interruptAtEveryCall(OtherVolume::SecondFileSystem, kRunningPlans);
}

TEST(ApplyKill, everyInterruptedUndoAndRollbackRecoversWithoutLosingAFile)
{
    // A simulated second volume disagrees with the references about devices once a file has moved onto it.
    if (!otherVolumeFolder(QDir::tempPath()))
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
    interruptAtEveryCall(OtherVolume::SecondFileSystem, kTakingBack);
}

TEST(ApplyKill, everyInterruptedRollbackRecoversWithoutLosingAFile)
{
    // As for the undo: the references must agree with a real second file system about devices.
    if (!otherVolumeFolder(QDir::tempPath()))
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
    interruptAtEveryCall(OtherVolume::SecondFileSystem, kRollingBack);
}

// Disabled while it fails: a copy is marked as started only when the two folders report different devices, so a
// move between two mounts of one file system that stops after its copy's last step (the temporary's removal) is
// judged "source missing" at the next start and the reference keeps the old path. No file is lost.
TEST(ApplyKill, everyInterruptedRunAcrossMountsOfOneFileSystemRecovers)
{
    interruptAtEveryCall(OtherVolume::SameDeviceOtherMount, kRunningPlans);
}

TEST(ApplyKill, everyInterruptedRetryOnOneDiskLeavesTrueRecordsAndAnHonestRollback)
{
    interruptAtEveryCall(OtherVolume::None, kRetrying);
}

TEST(ApplyKill, everyInterruptedRetryAcrossFileSystemsLeavesTrueRecordsAndAnHonestRollback)
{
    // The take-back needs the references to agree with a real second file system about devices.
    if (!otherVolumeFolder(QDir::tempPath()))
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
    interruptAtEveryCall(OtherVolume::SecondFileSystem, kRetrying);
}

} // namespace
} // namespace zelvo
