#include "kit/database/wal_frame_joining_vfs.h"

#include "kit/base/log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstring>

// Why holding a frame's header is safe: SQLite writes a frame's header and then its page from one function, with no
// other call on the log file in between, and only after both writes (and the sync, when the commit asks for one)
// does it record the frame in the log index. Readers, in this process or another, read a frame only once the index
// says it is committed, so none of them can look at the bytes while they are held. Durability is promised only at
// a sync, and a sync (like every call other than the page's write) first writes whatever is held. The held bytes
// never outlive a return to SQLite except between a header and its page.

namespace zelvo {

namespace {

constexpr int kWalJoinHeaderSize = 24;

/// A write-ahead log file: the underlying file lives in the same allocation, right after this.
struct WalJoinFile
{
    sqlite3_file base;
    sqlite3_file *underlying;
    unsigned char held[kWalJoinHeaderSize];
    sqlite3_int64 heldOffset;
    bool holding;
    unsigned char *joined;
    sqlite3_int64 joinedCapacity;
};

constexpr int kWalJoinUnderlyingOffset = int((sizeof(WalJoinFile) + 7) & ~size_t(7));

sqlite3_vfs *walJoinUnderlyingVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

WalJoinFile *walJoinFile(sqlite3_file *file)
{
    return reinterpret_cast<WalJoinFile *>(file);
}

sqlite3_file *walJoinInner(sqlite3_file *file)
{
    return walJoinFile(file)->underlying;
}

/// Writes the held header, if any, as it was; nothing is held afterwards.
int walJoinFlush(WalJoinFile *file)
{
    if (!file->holding)
        return SQLITE_OK;
    file->holding = false;
    return file->underlying->pMethods->xWrite(file->underlying, file->held, kWalJoinHeaderSize, file->heldOffset);
}

/// For the calls that cannot report an error: a header that could not be written stays held, so that the next call
/// that can report retries it and says so.
void walJoinFlushOrKeep(WalJoinFile *file)
{
    if (walJoinFlush(file) != SQLITE_OK) {
        qCWarning(lcDatabase) << "[WalFrameJoiningVfs] a held log frame header could not be written yet";
        file->holding = true;
    }
}

int walJoinWriteJoined(WalJoinFile *file, const void *data, int amount)
{
    const sqlite3_int64 total = sqlite3_int64(kWalJoinHeaderSize) + amount;
    if (total > file->joinedCapacity) {
        auto *grown = static_cast<unsigned char *>(sqlite3_realloc64(file->joined, sqlite3_uint64(total)));
        if (!grown) {
            // Without the room to join them, the two writes go down one after the other as they came.
            const sqlite3_int64 offset = file->heldOffset;
            const int rc = walJoinFlush(file);
            return rc != SQLITE_OK ? rc
                                   : file->underlying->pMethods->xWrite(file->underlying, data, amount,
                                                                        offset + kWalJoinHeaderSize);
        }
        file->joined = grown;
        file->joinedCapacity = total;
    }
    std::memcpy(file->joined, file->held, kWalJoinHeaderSize);
    std::memcpy(file->joined + kWalJoinHeaderSize, data, size_t(amount));
    file->holding = false;
    return file->underlying->pMethods->xWrite(file->underlying, file->joined, int(total), file->heldOffset);
}

int walJoinClose(sqlite3_file *file)
{
    WalJoinFile *self = walJoinFile(file);
    const int flushed = walJoinFlush(self);
    const int closed = self->underlying->pMethods->xClose(self->underlying);
    sqlite3_free(self->joined);
    self->joined = nullptr;
    self->joinedCapacity = 0;
    return flushed != SQLITE_OK ? flushed : closed;
}

int walJoinRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xRead(walJoinInner(file), data, amount, offset);
}

int walJoinWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    WalJoinFile *self = walJoinFile(file);
    if (self->holding && offset == self->heldOffset + kWalJoinHeaderSize)
        return walJoinWriteJoined(self, data, amount);
    if (const int rc = walJoinFlush(self); rc != SQLITE_OK)
        return rc;
    if (amount == kWalJoinHeaderSize) {
        std::memcpy(self->held, data, kWalJoinHeaderSize);
        self->heldOffset = offset;
        self->holding = true;
        return SQLITE_OK;
    }
    return self->underlying->pMethods->xWrite(self->underlying, data, amount, offset);
}

int walJoinTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xTruncate(walJoinInner(file), size);
}

int walJoinSync(sqlite3_file *file, int flags)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xSync(walJoinInner(file), flags);
}

int walJoinFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xFileSize(walJoinInner(file), size);
}

int walJoinLock(sqlite3_file *file, int level)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xLock(walJoinInner(file), level);
}

int walJoinUnlock(sqlite3_file *file, int level)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xUnlock(walJoinInner(file), level);
}

int walJoinCheckReservedLock(sqlite3_file *file, int *reserved)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xCheckReservedLock(walJoinInner(file), reserved);
}

int walJoinFileControl(sqlite3_file *file, int op, void *argument)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xFileControl(walJoinInner(file), op, argument);
}

int walJoinSectorSize(sqlite3_file *file)
{
    walJoinFlushOrKeep(walJoinFile(file));
    return walJoinInner(file)->pMethods->xSectorSize(walJoinInner(file));
}

int walJoinDeviceCharacteristics(sqlite3_file *file)
{
    walJoinFlushOrKeep(walJoinFile(file));
    return walJoinInner(file)->pMethods->xDeviceCharacteristics(walJoinInner(file));
}

int walJoinShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **address)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xShmMap(walJoinInner(file), region, size, extend, address);
}

int walJoinShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xShmLock(walJoinInner(file), offset, count, flags);
}

void walJoinShmBarrier(sqlite3_file *file)
{
    walJoinFlushOrKeep(walJoinFile(file));
    walJoinInner(file)->pMethods->xShmBarrier(walJoinInner(file));
}

int walJoinShmUnmap(sqlite3_file *file, int deleteFlag)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xShmUnmap(walJoinInner(file), deleteFlag);
}

int walJoinFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **page)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xFetch(walJoinInner(file), offset, amount, page);
}

int walJoinUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    if (const int rc = walJoinFlush(walJoinFile(file)); rc != SQLITE_OK)
        return rc;
    return walJoinInner(file)->pMethods->xUnfetch(walJoinInner(file), offset, page);
}

/// The log file's methods with the underlying file's version (1 to 3): what a version lacks stays null.
constexpr sqlite3_io_methods walJoinMethods(int version)
{
    sqlite3_io_methods methods{};
    methods.iVersion = version;
    methods.xClose = walJoinClose;
    methods.xRead = walJoinRead;
    methods.xWrite = walJoinWrite;
    methods.xTruncate = walJoinTruncate;
    methods.xSync = walJoinSync;
    methods.xFileSize = walJoinFileSize;
    methods.xLock = walJoinLock;
    methods.xUnlock = walJoinUnlock;
    methods.xCheckReservedLock = walJoinCheckReservedLock;
    methods.xFileControl = walJoinFileControl;
    methods.xSectorSize = walJoinSectorSize;
    methods.xDeviceCharacteristics = walJoinDeviceCharacteristics;
    if (version >= 2) {
        methods.xShmMap = walJoinShmMap;
        methods.xShmLock = walJoinShmLock;
        methods.xShmBarrier = walJoinShmBarrier;
        methods.xShmUnmap = walJoinShmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = walJoinFetch;
        methods.xUnfetch = walJoinUnfetch;
    }
    return methods;
}

constexpr sqlite3_io_methods kWalJoinMethods[3] = {walJoinMethods(1), walJoinMethods(2), walJoinMethods(3)};

int walJoinOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    // Every other file is the underlying VFS's own, at the start of the room SQLite gives: its calls go straight to
    // the underlying methods.
    if (!(flags & SQLITE_OPEN_WAL))
        return underlying->xOpen(underlying, name, file, flags, outFlags);
    WalJoinFile *self = walJoinFile(file);
    std::memset(self, 0, sizeof(WalJoinFile));
    self->underlying = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kWalJoinUnderlyingOffset);
    const int rc = underlying->xOpen(underlying, name, self->underlying, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening failed; so ours are set exactly when the
    // underlying file's are.
    if (const sqlite3_io_methods *inner = self->underlying->pMethods)
        self->base.pMethods = &kWalJoinMethods[std::clamp(inner->iVersion, 1, 3) - 1];
    return rc;
}

int walJoinDelete(sqlite3_vfs *vfs, const char *name, int syncDirectory)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xDelete(underlying, name, syncDirectory);
}

int walJoinAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xAccess(underlying, name, flags, result);
}

int walJoinFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xFullPathname(underlying, name, size, out);
}

void *walJoinDlOpen(sqlite3_vfs *vfs, const char *name)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xDlOpen(underlying, name);
}

void walJoinDlError(sqlite3_vfs *vfs, int size, char *message)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    underlying->xDlError(underlying, size, message);
}

void (*walJoinDlSym(sqlite3_vfs *vfs, void *library, const char *symbol))(void)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xDlSym(underlying, library, symbol);
}

void walJoinDlClose(sqlite3_vfs *vfs, void *library)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    underlying->xDlClose(underlying, library);
}

int walJoinRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xRandomness(underlying, size, out);
}

int walJoinSleep(sqlite3_vfs *vfs, int microseconds)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xSleep(underlying, microseconds);
}

int walJoinCurrentTime(sqlite3_vfs *vfs, double *now)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xCurrentTime(underlying, now);
}

int walJoinGetLastError(sqlite3_vfs *vfs, int size, char *message)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xGetLastError(underlying, size, message);
}

int walJoinCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xCurrentTimeInt64(underlying, now);
}

int walJoinSetSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xSetSystemCall(underlying, name, call);
}

sqlite3_syscall_ptr walJoinGetSystemCall(sqlite3_vfs *vfs, const char *name)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xGetSystemCall(underlying, name);
}

const char *walJoinNextSystemCall(sqlite3_vfs *vfs, const char *name)
{
    sqlite3_vfs *underlying = walJoinUnderlyingVfs(vfs);
    return underlying->xNextSystemCall(underlying, name);
}

} // namespace

WalFrameJoiningVfs::WalFrameJoiningVfs(sqlite3_vfs *underlying, std::string name)
    : m_name(std::move(name))
    , m_vfs(std::make_unique<sqlite3_vfs>())
{
    assert(underlying && underlying->iVersion >= 1);
    sqlite3_vfs &vfs = *m_vfs;
    vfs = sqlite3_vfs{};
    // Our version is the underlying one's (up to the three this SQLite knows), so SQLite asks for what it offers.
    vfs.iVersion = std::min(underlying->iVersion, 3);
    vfs.szOsFile = kWalJoinUnderlyingOffset + underlying->szOsFile;
    vfs.mxPathname = underlying->mxPathname;
    vfs.zName = m_name.c_str();
    vfs.pAppData = underlying;
    vfs.xOpen = walJoinOpen;
    vfs.xDelete = walJoinDelete;
    vfs.xAccess = walJoinAccess;
    vfs.xFullPathname = walJoinFullPathname;
    vfs.xDlOpen = underlying->xDlOpen ? walJoinDlOpen : nullptr;
    vfs.xDlError = underlying->xDlError ? walJoinDlError : nullptr;
    vfs.xDlSym = underlying->xDlSym ? walJoinDlSym : nullptr;
    vfs.xDlClose = underlying->xDlClose ? walJoinDlClose : nullptr;
    vfs.xRandomness = walJoinRandomness;
    vfs.xSleep = walJoinSleep;
    vfs.xCurrentTime = walJoinCurrentTime;
    vfs.xGetLastError = underlying->xGetLastError ? walJoinGetLastError : nullptr;
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = underlying->xCurrentTimeInt64 ? walJoinCurrentTimeInt64 : nullptr;
    if (vfs.iVersion >= 3) {
        vfs.xSetSystemCall = underlying->xSetSystemCall ? walJoinSetSystemCall : nullptr;
        vfs.xGetSystemCall = underlying->xGetSystemCall ? walJoinGetSystemCall : nullptr;
        vfs.xNextSystemCall = underlying->xNextSystemCall ? walJoinNextSystemCall : nullptr;
    }
}

WalFrameJoiningVfs::~WalFrameJoiningVfs() = default;

bool WalFrameJoiningVfs::installAsDefault()
{
    static const bool installed = [] {
        sqlite3_vfs *current = sqlite3_vfs_find(nullptr);
        if (!current) {
            qCWarning(lcDatabase) << "[WalFrameJoiningVfs] SQLite has no default VFS to build on";
            return false;
        }
        // Never freed: SQLite keeps using a registered VFS until the process ends, worker threads included.
        static WalFrameJoiningVfs *const joining = new WalFrameJoiningVfs(current, kName);
        if (const int rc = sqlite3_vfs_register(joining->vfs(), 1); rc != SQLITE_OK) {
            qCWarning(lcDatabase) << "[WalFrameJoiningVfs] SQLite refused the VFS:" << rc;
            return false;
        }
        return true;
    }();
    return installed;
}

} // namespace zelvo
