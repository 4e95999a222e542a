#pragma once

#include "kit/fileops/file_system.h"

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvo {

/// A `FileSystem` for tests that passes every call on to another one (the real file system by default) and can
/// make chosen calls fail, watch them, or stop the program around them.
///
/// - Faults: `failCall` makes the n-th call of one kind (counted from 1, among the calls whose paths match the
///   fault's predicate) return an errno instead of running; `onCall` 0 fails every matching call. A failed call
///   does nothing, except a `CopyFile` fault with `afterPartialCopy`, which first leaves the target holding half of
///   the source's data, as a copy that ran out of space would.
/// - Hooks: `beforeCall` runs before a call is passed on (for example to put a file at a target between a check
///   and the rename); `afterCall` runs after it with its result (for example to end the process after the n-th
///   changing call, or to throw so that the caller stops exactly there). Hooks run for failed calls too.
/// - Counts of calls per kind, including failed ones.
///
/// The path a hook receives is the name a call creates or acts on: the target of `RenameNoReplace`,
/// `RenameOverOwnPlaceholder`, `Link` and `CopyFile`, the only path of the others. A fault's predicate is asked
/// about every path of the call and matches when it accepts any of them.
class FaultInjectingFileSystem final : public FileSystem
{
public:
    struct Fault
    {
        Call call = Call::RenameNoReplace;
        int errorCode = EIO;
        /// Which matching call fails, counted from 1; 0 fails every matching call.
        int onCall = 1;
        /// Restricts the fault to calls with a matching path; empty matches every call.
        std::function<bool(const QString &path)> pathMatches;
        /// For `CopyFile`: write half of the data into the target before failing.
        bool afterPartialCopy = false;
    };

    explicit FaultInjectingFileSystem(std::shared_ptr<FileSystem> inner = FileSystem::posix());

    /// Adds a fault; several may be active at once (the first that applies to a call decides).
    void addFault(Fault fault);
    /// Shorthand for a fault of the `n`-th call of `call` (0: every call), optionally only for matching paths.
    void failCall(Call call, int errorCode, int n = 1, std::function<bool(const QString &)> pathMatches = {});
    void clearFaults();

    std::function<void(Call call, const QString &path)> beforeCall;
    std::function<void(Call call, const QString &path, int result)> afterCall;

    /// Calls of a kind made so far, failed ones included.
    int callCount(Call call) const;
    /// Calls so far of the kinds that change the disk (see `changesDisk`).
    int changingCallCount() const;
    void resetCounts();

    /// Whether calls of this kind change what is on disk; `Stat`, `ReadFile`, `HoldVolume`, `CanonicalPath` and the
    /// syncs do not.
    static bool changesDisk(Call call);
    /// The kind's name, for test messages.
    static const char *callName(Call call);

    FileSystem &inner() const { return *m_inner; }

    int stat(const QString &path, FileIdentity *out) override;
    int renameNoReplace(const QString &from, const QString &to) override;
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override;
    int link(const QString &from, const QString &to) override;
    int unlink(const QString &path) override;
    int makeDirectory(const QString &path) override;
    int removeDirectory(const QString &path) override;
    int createFile(const QString &path, const QByteArray &contents) override;
    int copyFile(const QString &from, const QString &to) override;
    int copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy) override;
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override;
    int syncFile(const QString &path) override;
    int syncFileSystem(const QString &folder) override;
    /// Counted and faulted as a `HoldVolume` of the folder; a failed one holds nothing.
    std::shared_ptr<VolumeHold> holdVolume(const QString &folder) override;
    /// Counted and faulted as a `SyncFileSystem` of the held folder.
    int syncHeldVolume(const VolumeHold &hold) override;
    bool syncsCopiesTogether(const QString &folder) const override { return m_inner->syncsCopiesTogether(folder); }
    /// Counted and faulted as a `CanonicalPath` of the path; a failed one leaves `*out` alone.
    int canonicalPath(const QString &path, QString *out) override;
    int syncDirectory(const QString &path) override;
    int readFile(const QString &path, QByteArray *out, qint64 limit) override;

private:
    static constexpr int callKinds = static_cast<int>(Call::CanonicalPath) + 1;

    struct ActiveFault
    {
        Fault fault;
        int matched = 0;
    };

    // Counts the call and returns the fault that applies to it, if any.
    std::optional<Fault> begin(Call call, const QString &from, const QString &to);
    int run(Call call, const QString &from, const QString &to, const std::function<int()> &body);

    std::shared_ptr<FileSystem> m_inner;
    mutable std::mutex m_mutex;
    std::vector<ActiveFault> m_faults;
    std::array<int, callKinds> m_counts{};
};

} // namespace zelvo
