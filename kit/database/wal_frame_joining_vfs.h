#pragma once

#include <memory>
#include <string>

struct sqlite3_vfs;

namespace zelvo {

/// An SQLite VFS over another one that writes each write-ahead log frame with one write call instead of two.
///
/// SQLite writes a frame as its 24-byte header at offset X and then its page at X + 24, two system calls. On a file
/// opened as a write-ahead log, this VFS holds a 24-byte write (a copy of it) and, when the very next call on that
/// file is a write at the held offset + 24, sends both down as one write of the joined bytes at the held offset.
/// Any other next call (another write, a read, sync, truncate, size, lock, file control, close, ...) first writes
/// the held bytes as they were, then goes on. Every other file (the database itself, journals, temporary files) is
/// the underlying VFS's own file, untouched.
class WalFrameJoiningVfs
{
public:
    /// Name under which `installAsDefault` registers it.
    static constexpr const char *kName = "wal-frame-joining";

    /// A VFS named `name` over `underlying`, which must outlive it. Not registered: that is the caller's.
    WalFrameJoiningVfs(sqlite3_vfs *underlying, std::string name);
    ~WalFrameJoiningVfs();
    WalFrameJoiningVfs(const WalFrameJoiningVfs &) = delete;
    WalFrameJoiningVfs &operator=(const WalFrameJoiningVfs &) = delete;

    sqlite3_vfs *vfs() const { return m_vfs.get(); }

    /// Registers one over SQLite's current default VFS as the new default, for every later open of the process.
    /// Runs once per process (later calls do nothing); initialises SQLite, so it comes after any `sqlite3_config`.
    /// Returns whether it is the default now.
    static bool installAsDefault();

private:
    std::string m_name;
    std::unique_ptr<sqlite3_vfs> m_vfs;
};

} // namespace zelvo
