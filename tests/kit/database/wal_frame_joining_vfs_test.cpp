/*
 * Tests a SQLite VFS that holds back the 24-byte header of a write-ahead log frame until its page
 * follows, then writes both with one call. RecordingVfs sits below it and notes the writes that
 * arrive, while OpenedFile and runStep drive files without a database. The sequence tests run the
 * same steps on a plain and a joined file and compare outcomes, bytes and calls. The later tests
 * use real databases and read them back through the system's VFS. A VFS object must outlive the
 * files and connections opened through it, as they keep pointers into it.
 */
#include "kit/database/wal_frame_joining_vfs.h"

#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace zelvo {
namespace {

struct RecordedWrite
{
    sqlite3_int64 offset;
    int amount;
    bool operator==(const RecordedWrite &) const = default;
};

// GoogleTest finds this by its name and argument type, so a failed comparison shows (32, 536) and
// not raw bytes.
void PrintTo(const RecordedWrite &write, std::ostream *out)
{
    *out << "(" << write.offset << ", " << write.amount << ")";
}

/// A VFS over the system's that records every write on the files it opens as write-ahead logs (or, with
/// `recordEveryFile`, on every file) and can make writes fail. Its files offer version 1 of the methods only.
class RecordingVfs
{
public:
    explicit RecordingVfs(std::string name)
        : m_name(std::move(name))
    {
        m_underlying = sqlite3_vfs_find("unix");
        m_vfs = *m_underlying;
        // The name and pAppData point into this object, so it must stay at its address for as long
        // as the VFS is in use.
        m_vfs.zName = m_name.c_str();
        // SQLite allocates this many bytes for each file, so it must cover this class's File and
        // the system's file placed behind it.
        m_vfs.szOsFile = int(kInnerOffset) + m_underlying->szOsFile;
        m_vfs.pAppData = this;
        // This is the link in SQLite's list of registered VFSs; the copied value would point into
        // that list although this VFS is not part of it yet.
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = open;
        // Every other call of the system's VFS ignores the VFS it is given or reads only what the copy keeps.
    }

    sqlite3_vfs *vfs() { return &m_vfs; }

    // In the order of the calls, including writes that failWritesWith turns away.
    std::vector<RecordedWrite> writes;
    bool recordEveryFile = false;
    // Any other code is returned by writes on all files of this VFS, recorded or not, and nothing
    // reaches the disk. It can be changed while files are open.
    int failWritesWith = SQLITE_OK;

private:
    struct File
    {
        // Must stay the first member: SQLite passes a pointer to it, and self() casts that pointer
        // to the whole File.
        sqlite3_file base;
        RecordingVfs *owner;
        sqlite3_file *inner;
        bool recorded;
    };
    // Rounded up to a multiple of 8 so that the system's file behind it is aligned: 28 would
    // become 32, and 32 stays 32.
    static constexpr size_t kInnerOffset = (sizeof(File) + 7) & ~size_t(7);

    static File *self(sqlite3_file *file) { return reinterpret_cast<File *>(file); }
    static sqlite3_file *inner(sqlite3_file *file) { return self(file)->inner; }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *owner = static_cast<RecordingVfs *>(vfs->pAppData);
        File *recording = self(file);
        // Clears pMethods, which tells SQLite whether there is a file to close.
        std::memset(recording, 0, sizeof(File));
        recording->owner = owner;
        recording->recorded = owner->recordEveryFile || (flags & SQLITE_OPEN_WAL);
        recording->inner = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kInnerOffset);
        const int rc = owner->m_underlying->xOpen(owner->m_underlying, name, recording->inner, flags, outFlags);
        // SQLite calls xClose whenever pMethods is set, even after a failed open. It is therefore
        // set exactly when the system's file has methods to forward to.
        if (recording->inner->pMethods)
            recording->base.pMethods = &kMethods;
        return rc;
    }
    // Only the system's file is closed. The memory of both belongs to whoever opened the file.
    static int close(sqlite3_file *f) { return inner(f)->pMethods->xClose(inner(f)); }
    static int read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset)
    {
        return inner(f)->pMethods->xRead(inner(f), data, amount, offset);
    }
    static int write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
    {
        // Recorded before the failure check, so that a refused write counts as an attempt.
        if (self(f)->recorded)
            self(f)->owner->writes.push_back({offset, amount});
        if (self(f)->owner->failWritesWith != SQLITE_OK)
            return self(f)->owner->failWritesWith;
        return inner(f)->pMethods->xWrite(inner(f), data, amount, offset);
    }
    static int truncate(sqlite3_file *f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); }
    static int sync(sqlite3_file *f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); }
    static int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return inner(f)->pMethods->xFileSize(inner(f), size); }
    static int lock(sqlite3_file *f, int level) { return inner(f)->pMethods->xLock(inner(f), level); }
    static int unlock(sqlite3_file *f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
    static int checkReservedLock(sqlite3_file *f, int *out)
    {
        return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
    }
    static int fileControl(sqlite3_file *f, int op, void *argument)
    {
        return inner(f)->pMethods->xFileControl(inner(f), op, argument);
    }
    static int sectorSize(sqlite3_file *f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
    static int deviceCharacteristics(sqlite3_file *f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }

    // Version 1 ends before the shared-memory and memory-mapping methods, hence the null entries.
    // A database over this VFS can use a write-ahead log only with exclusive locking.
    static constexpr sqlite3_io_methods kMethods = {
        1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
        deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

    std::string m_name;
    sqlite3_vfs *m_underlying = nullptr;
    sqlite3_vfs m_vfs{};
};

/// A file opened directly through a VFS, as SQLite opens its own.
class OpenedFile
{
public:
    OpenedFile(sqlite3_vfs *vfs, const QString &path, int flags)
        : m_vfs(vfs)
        , m_file(static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile)))
    {
        // SQLite's file names end with two zero bytes (no URI parameters follow).
        m_name = QFile::encodeName(path);
        m_name.append('\0');
        m_name.append('\0');
        // Leaves pMethods null if the open fails early, which close() relies on.
        std::memset(m_file, 0, size_t(vfs->szOsFile));
        m_openResult = vfs->xOpen(vfs, m_name.constData(), m_file, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr);
    }
    ~OpenedFile()
    {
        // The file is closed before its memory goes. After an explicit close this does nothing.
        close();
        sqlite3_free(m_file);
    }
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;

    int openResult() const { return m_openResult; }
    sqlite3_file *file() const { return m_file; }
    const sqlite3_io_methods &methods() const { return *m_file->pMethods; }
    // Clearing pMethods makes a second call return SQLITE_OK without touching the file.
    int close()
    {
        if (!m_file->pMethods)
            return SQLITE_OK;
        const int rc = m_file->pMethods->xClose(m_file);
        m_file->pMethods = nullptr;
        return rc;
    }

private:
    sqlite3_vfs *m_vfs;
    sqlite3_file *m_file;
    QByteArray m_name;
    int m_openResult = SQLITE_ERROR;
};

struct Step
{
    enum Kind { Write, Read, Sync, Truncate, Size } kind;
    // Doubles as the new size for Truncate. Sync and Size use neither number.
    sqlite3_int64 offset = 0;
    int amount = 0;
};

Step writeAt(sqlite3_int64 offset, int amount) { return {Step::Write, offset, amount}; }
Step readAt(sqlite3_int64 offset, int amount) { return {Step::Read, offset, amount}; }
Step syncFile() { return {Step::Sync}; }
Step truncateTo(sqlite3_int64 size) { return {Step::Truncate, size}; }
Step fileSize() { return {Step::Size}; }

/// What one step returned: its code, and the bytes read or the size.
struct StepOutcome
{
    int rc;
    QByteArray data;
    bool operator==(const StepOutcome &) const = default;
};

StepOutcome runStep(sqlite3_file *file, const Step &step, int index)
{
    switch (step.kind) {
    case Step::Write: {
        // The bytes depend on the step's index, so two writes to the same place differ, while the
        // plain and the joined file get the same data for the same step. Step 1 starts with 38,
        // 49, 60.
        QByteArray bytes(step.amount, Qt::Uninitialized);
        for (int i = 0; i < step.amount; ++i)
            bytes[i] = char((index * 37 + i * 11 + 1) & 0xff);
        return {file->pMethods->xWrite(file, bytes.constData(), step.amount, step.offset), {}};
    }
    case Step::Read: {
        // Filled with zeros so that the compared bytes are defined even when the read fails.
        QByteArray bytes(step.amount, '\0');
        const int rc = file->pMethods->xRead(file, bytes.data(), step.amount, step.offset);
        return {rc, bytes};
    }
    case Step::Sync:
        return {file->pMethods->xSync(file, SQLITE_SYNC_NORMAL), {}};
    case Step::Truncate:
        return {file->pMethods->xTruncate(file, step.offset), {}};
    case Step::Size: {
        // Stays -1 when the call reports no size, which no real file could have.
        sqlite3_int64 size = -1;
        const int rc = file->pMethods->xFileSize(file, &size);
        return {rc, QByteArray::number(size)};
    }
    }
    // Reached only with a kind outside the enumeration.
    return {SQLITE_ERROR, {}};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

struct SequenceCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    int flags;
    std::vector<Step> steps;
    /// The write calls that reach the file through the joining VFS.
    std::vector<RecordedWrite> writes;
};

constexpr int kWal = SQLITE_OPEN_WAL;
constexpr int kMain = SQLITE_OPEN_MAIN_DB;

class WalFrameJoiningSequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(WalFrameJoiningSequence, LeavesTheSameBytesAsPlainWritesWithTheExpectedCalls)
{
    const SequenceCase &sequence = GetParam();
    test::TempDir dir;
    // The log's permissions are taken from its database, which must exist.
    dir.writeFile(QStringLiteral("plain.db"));
    dir.writeFile(QStringLiteral("joined.db"));
    // The system's VFS finds the database by cutting this suffix off the log's name, so each log
    // is named after its own database file.
    const QString suffix = sequence.flags == kWal ? QStringLiteral("-wal") : QString();
    const QString plainPath = dir.filePath(QStringLiteral("plain.db") + suffix);
    const QString joinedPath = dir.filePath(QStringLiteral("joined.db") + suffix);

    // The VFS objects are declared before the files, so they are destroyed after them.
    RecordingVfs plainVfs("recording-plain");
    RecordingVfs joinedBelow("recording-joined");
    // The main database case opens its file without the log flag, and its writes would otherwise
    // go unrecorded.
    joinedBelow.recordEveryFile = true;
    WalFrameJoiningVfs joining(joinedBelow.vfs(), "joining-over-recording");

    std::vector<StepOutcome> plainOutcomes;
    std::vector<StepOutcome> joinedOutcomes;
    {
        OpenedFile plain(plainVfs.vfs(), plainPath, sequence.flags);
        OpenedFile joined(joining.vfs(), joinedPath, sequence.flags);
        ASSERT_EQ(plain.openResult(), SQLITE_OK);
        ASSERT_EQ(joined.openResult(), SQLITE_OK);
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            // Both files get the same index and so the same bytes.
            plainOutcomes.push_back(runStep(plain.file(), sequence.steps[i], int(i)));
            joinedOutcomes.push_back(runStep(joined.file(), sequence.steps[i], int(i)));
        }
        // Closed before anything is compared, because closing can still write a held header and
        // its return code counts too.
        EXPECT_EQ(plain.close(), SQLITE_OK);
        EXPECT_EQ(joined.close(), SQLITE_OK);
    }
    // Outcomes include the bytes read and the sizes, so a held header must look as if it were in
    // the file. In HeaderThenSize both files must report 32 + 24 = 56 bytes.
    EXPECT_EQ(joinedOutcomes, plainOutcomes);
    for (const StepOutcome &outcome : joinedOutcomes)
        EXPECT_EQ(outcome.rc, SQLITE_OK);
    EXPECT_EQ(contents(joinedPath), contents(plainPath));
    EXPECT_EQ(joinedBelow.writes, sequence.writes);
}

// With the log's own 32-byte header in front, the first frame header is at 32 and its page at 56;
// the second header is at 568 and its page at 592.
constexpr int kPage = 512;
constexpr int kHeader = 24;

// The second list of each case holds the calls that must reach the file. A page that directly
// follows the held header goes out with it as one call of 24 + 512 = 536 bytes; any other step
// first writes the header alone. A page at 1000 does not follow a header that ends at 56, so two
// calls are expected. Truncating to 40 also writes the header first, although only 8 of its bytes
// remain.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WalFrameJoiningSequence,
    ::testing::Values(
        SequenceCase{"HeaderThenPage", kWal, {writeAt(0, 32), writeAt(32, kHeader), writeAt(56, kPage)},
                     {{0, 32}, {32, kHeader + kPage}}},
        SequenceCase{"FramesOneAfterAnother", kWal,
                     {writeAt(32, kHeader), writeAt(56, kPage), writeAt(568, kHeader), writeAt(592, kPage)},
                     {{32, kHeader + kPage}, {568, kHeader + kPage}}},
        SequenceCase{"HeaderThenWriteElsewhere", kWal, {writeAt(32, kHeader), writeAt(1000, kPage)},
                     {{32, kHeader}, {1000, kPage}}},
        SequenceCase{"HeaderThenReadOfIt", kWal, {writeAt(32, kHeader), readAt(32, kHeader), writeAt(56, kPage)},
                     {{32, kHeader}, {56, kPage}}},
        SequenceCase{"HeaderThenSync", kWal, {writeAt(32, kHeader), syncFile(), writeAt(56, kPage)},
                     {{32, kHeader}, {56, kPage}}},
        SequenceCase{"HeaderThenSize", kWal, {writeAt(32, kHeader), fileSize()}, {{32, kHeader}}},
        SequenceCase{"HeaderThenClose", kWal, {writeAt(0, 32), writeAt(32, kHeader)}, {{0, 32}, {32, kHeader}}},
        SequenceCase{"HeaderThenTruncate", kWal, {writeAt(0, 32), writeAt(32, kHeader), truncateTo(40), fileSize()},
                     {{0, 32}, {32, kHeader}}},
        SequenceCase{"TwoHeadersInARow", kWal, {writeAt(32, kHeader), writeAt(568, kHeader), writeAt(592, kPage)},
                     {{32, kHeader}, {568, kHeader + kPage}}},
        SequenceCase{"PageAloneOverAnEarlierFrame", kWal,
                     {writeAt(32, kHeader), writeAt(56, kPage), writeAt(56, kPage), writeAt(32, kHeader), fileSize()},
                     {{32, kHeader + kPage}, {56, kPage}, {32, kHeader}}},
        SequenceCase{"MainDatabaseFileIsNotHeld", kMain, {writeAt(32, kHeader), writeAt(56, kPage)},
                     {{32, kHeader}, {56, kPage}}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

TEST(WalFrameJoiningVfs, FailedWritesReportTheUnderlyingCode)
{
    struct Case
    {
        const char *name;
        int code;
        // The step that forces the held header out, and so the one that must report the failure.
        Step next;
    };
    const Case cases[] = {
        {"joined page", SQLITE_FULL, writeAt(56, kPage)},
        {"header written before a sync", SQLITE_IOERR_WRITE, syncFile()},
        {"header written before a read", SQLITE_IOERR_WRITE, readAt(0, 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.writeFile(QStringLiteral("db"));
        RecordingVfs below("recording-failing");
        WalFrameJoiningVfs joining(below.vfs(), "joining-over-failing");
        OpenedFile joined(joining.vfs(), dir.filePath(QStringLiteral("db-wal")), kWal);
        ASSERT_EQ(joined.openResult(), SQLITE_OK);
        // Succeeds because the header is only held at this point. The failure is switched on
        // afterwards, so it can show up only in the next step.
        EXPECT_EQ(runStep(joined.file(), writeAt(32, kHeader), 0).rc, SQLITE_OK);
        below.failWritesWith = c.code;
        EXPECT_EQ(runStep(joined.file(), c.next, 1).rc, c.code);
        below.failWritesWith = SQLITE_OK;
        // Nothing is left held to be written later.
        EXPECT_EQ(joined.close(), SQLITE_OK);
        // The one refused attempt, whether header and page together or the header alone. A retry
        // on closing would make it two.
        EXPECT_EQ(below.writes.size(), 1u);
    }
}

TEST(WalFrameJoiningVfs, LogFilesOfferTheUnderlyingFilesMethodVersion)
{
    test::TempDir dir;
    dir.writeFile(QStringLiteral("db"));
    RecordingVfs versionOne("recording-version-one");
    WalFrameJoiningVfs overVersionOne(versionOne.vfs(), "joining-over-version-one");
    WalFrameJoiningVfs overSystem(sqlite3_vfs_find("unix"), "joining-over-system");
    OpenedFile first(overVersionOne.vfs(), dir.filePath(QStringLiteral("db-wal")), kWal);
    ASSERT_EQ(first.openResult(), SQLITE_OK);
    // SQLite uses the shared-memory methods from version 2 and the mapping ones from version 3.
    // Offering more than the file below has would make it call methods that are not there.
    EXPECT_EQ(first.methods().iVersion, 1);
    EXPECT_EQ(first.methods().xShmMap, nullptr);
    EXPECT_EQ(first.methods().xFetch, nullptr);
    // Closed first, as the second file is opened on the same path.
    first.close();
    OpenedFile second(overSystem.vfs(), dir.filePath(QStringLiteral("db-wal")), kWal);
    ASSERT_EQ(second.openResult(), SQLITE_OK);
    EXPECT_EQ(second.methods().iVersion, 3);
    EXPECT_NE(second.methods().xShmMap, nullptr);
    EXPECT_NE(second.methods().xFetch, nullptr);
}

// --- Real databases ---------------------------------------------------------------------------------------------

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    // SQLite allocates the message, and freeing a null pointer does nothing.
    sqlite3_free(error);
}

QByteArray textOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QByteArray text;
    // Takes the first column of the first row; without a row the result stays empty.
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

sqlite3 *openWith(const QString &path, const char *vfs)
{
    sqlite3 *db = nullptr;
    // A null VFS name selects the process's default one, and a name must belong to a registered
    // VFS.
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              vfs),
              SQLITE_OK);
    return db;
}

/// Three committed transactions of 300 rows with 1 KB values, and one rolled back in between.
void writeRowsInTransactions(sqlite3 *db)
{
    exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, value BLOB)");
    for (int round = 0; round < 4; ++round) {
        exec(db, "BEGIN");
        // Random values make the rows differ, so a page taken from the wrong frame shows up when
        // contents are compared.
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO t (value) SELECT randomblob(1000) FROM n");
        // Rounds 0, 1 and 3 are committed and round 2 is undone, leaving 3 * 300 = 900 rows.
        exec(db, round == 2 ? "ROLLBACK" : "COMMIT");
    }
}

TEST(WalFrameJoiningVfs, ProcessDefaultIsTheJoiningVfs)
{
    // The test main configures SQLite as the application does.
    ASSERT_NE(sqlite3_vfs_find(nullptr), nullptr);
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, WalFrameJoiningVfs::kName);
    // Installing it again when it is already the default must also report success.
    EXPECT_TRUE(WalFrameJoiningVfs::installAsDefault());
}

TEST(WalFrameJoiningVfs, DatabaseWritesEachLogFrameWithOneCall)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("frames.db"));
    RecordingVfs below("recording-database");
    WalFrameJoiningVfs joining(below.vfs(), "joining-database");
    // Opening by name needs a registered VFS. The 0 keeps the process's default unchanged for the
    // other tests.
    ASSERT_EQ(sqlite3_vfs_register(below.vfs(), 0), SQLITE_OK);
    ASSERT_EQ(sqlite3_vfs_register(joining.vfs(), 0), SQLITE_OK);
    sqlite3 *db = openWith(path, "joining-database");
    // Its files have no shared-memory methods: the log's index is kept in this connection's memory.
    exec(db, "PRAGMA locking_mode = EXCLUSIVE");
    // Comes after the locking mode on purpose: without shared-memory methods SQLite can enter this
    // mode only when exclusive locking is already set.
    EXPECT_EQ(textOf(db, "PRAGMA journal_mode = WAL"), "wal");
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    writeRowsInTransactions(db);
    const int pageSize = textOf(db, "PRAGMA page_size").toInt();
    // The log's own 32-byte header, then frames of one call each.
    int frames = 0;
    // Only log writes are recorded here. With 4096-byte pages each frame must be a single call of
    // 4120 bytes, so a header written alone, 24 bytes, fails the check.
    for (const RecordedWrite &write : below.writes) {
        EXPECT_TRUE(write.amount == 32 || write.amount == kHeader + pageSize) << write.offset << " " << write.amount;
        if (write.amount == kHeader + pageSize)
            ++frames;
    }
    // Keeps the loop above from passing on a log that is nearly empty.
    EXPECT_GT(frames, 200);
    // The length matches only if each counted frame took a new place in the log. This needs
    // automatic checkpoints off, since after one the log could be written again from its start.
    EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 32 + qint64(frames) * (kHeader + pageSize));
    EXPECT_EQ(textOf(db, "PRAGMA integrity_check"), "ok");
    // The last connection moves the log into the database file as it closes, so the reader below
    // finds the rows there. Both VFSs are unregistered only after this, because the connection
    // still uses them.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    sqlite3_vfs_unregister(joining.vfs());
    sqlite3_vfs_unregister(below.vfs());

    sqlite3 *reader = openWith(path, "unix");
    EXPECT_EQ(textOf(reader, "SELECT count(*) FROM t"), "900");
    EXPECT_EQ(textOf(reader, "PRAGMA integrity_check"), "ok");
    sqlite3_close(reader);
}

TEST(WalFrameJoiningVfs, AnotherConnectionReadsEveryCommittedRowFromTheLog)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.db"));
    // The null name picks the process's default, so this test covers the joining VFS as it is
    // installed and not one built for the test.
    sqlite3 *writer = openWith(path, nullptr);
    EXPECT_EQ(textOf(writer, "PRAGMA journal_mode = WAL"), "wal");
    exec(writer, "PRAGMA synchronous = FULL");
    // Every committed page stays in the log for the reader to find there.
    exec(writer, "PRAGMA wal_autocheckpoint = 0");
    writeRowsInTransactions(writer);
    // Rewrites pages that already have frames in the log, so the reader must pick the newest
    // version of each.
    exec(writer, "UPDATE t SET value = zeroblob(10) WHERE id % 7 = 0");
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));

    // The system's own VFS, as another program would read it.
    sqlite3 *reader = openWith(path, "unix");
    EXPECT_EQ(textOf(reader, "SELECT count(*) FROM t"), "900");
    // The undone round's ids are used again, so ids run from 1 to 900 and both counts should be
    // 128.
    EXPECT_EQ(textOf(reader, "SELECT count(*) FROM t WHERE length(value) = 10"),
              textOf(writer, "SELECT count(*) FROM t WHERE id % 7 = 0"));
    // Folds each row's id and first eight bytes into one text, so a missing, extra or stale row
    // makes the two sides differ.
    const char *everyRow = "SELECT group_concat(id || ':' || hex(substr(value, 1, 8))) FROM (SELECT * FROM t ORDER BY id)";
    EXPECT_EQ(textOf(reader, everyRow), textOf(writer, everyRow));
    EXPECT_EQ(textOf(reader, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(textOf(writer, "PRAGMA integrity_check"), "ok");
    sqlite3_close(reader);
    sqlite3_close(writer);
}

} // namespace
} // namespace zelvo
