/*
 * Each overridden call that goes through `run` wraps its `m_inner` counterpart in a lambda. `run`
 * calls `beforeCall`, has `begin` count the call and pick a fault, then either runs the lambda or
 * returns the fault's errno, and ends with `afterCall`. The mutex covers the fault list and the
 * counts only, and is free while hooks and inner calls run, so a hook may add faults or read
 * counts. The hook members are read without it, so set them before other threads make calls.
 */
#include "tests/support/fakes/fault_injecting_file_system.h"

namespace zelvo {

// A null `inner` gets the real file system, the same as leaving the argument out.
FaultInjectingFileSystem::FaultInjectingFileSystem(std::shared_ptr<FileSystem> inner)
    : m_inner(inner ? std::move(inner) : FileSystem::posix())
{
}

void FaultInjectingFileSystem::addFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Matching starts at 0 here, so earlier calls don't count towards `onCall`: after three
    // renames, a new fault with `onCall` 1 fails the fourth.
    m_faults.push_back(ActiveFault{std::move(fault), 0});
}

void FaultInjectingFileSystem::failCall(Call call, int errorCode, int n,
                                        std::function<bool(const QString &)> pathMatches)
{
    Fault fault;
    fault.call = call;
    fault.errorCode = errorCode;
    fault.onCall = n;
    fault.pathMatches = std::move(pathMatches);
    addFault(std::move(fault));
}

void FaultInjectingFileSystem::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

int FaultInjectingFileSystem::callCount(Call call) const
{
    std::lock_guard lock(m_mutex);
    return m_counts[static_cast<int>(call)];
}

int FaultInjectingFileSystem::changingCallCount() const
{
    std::lock_guard lock(m_mutex);
    // Sums `m_counts` directly, since `callCount` would lock the non-recursive mutex a second
    // time.
    int total = 0;
    for (int kind = 0; kind < callKinds; ++kind) {
        if (changesDisk(static_cast<Call>(kind)))
            total += m_counts[kind];
    }
    return total;
}

void FaultInjectingFileSystem::resetCounts()
{
    std::lock_guard lock(m_mutex);
    // Faults keep their own `matched` numbers: one with `onCall` 3 that has seen two calls still
    // fires on the next.
    m_counts.fill(0);
}

bool FaultInjectingFileSystem::changesDisk(Call call)
{
    // Lists the kinds that leave the disk alone, so a kind added to `Call` counts as changing
    // until it is named here.
    return call != Call::Stat && call != Call::ReadFile && call != Call::SyncDirectory && call != Call::SyncFile
        && call != Call::SyncFileSystem && call != Call::HoldVolume && call != Call::CanonicalPath;
}

const char *FaultInjectingFileSystem::callName(Call call)
{
    switch (call) {
    case Call::Stat: return "stat";
    case Call::RenameNoReplace: return "renameNoReplace";
    case Call::RenameOverOwnPlaceholder: return "renameOverOwnPlaceholder";
    case Call::Link: return "link";
    case Call::Unlink: return "unlink";
    case Call::MakeDirectory: return "makeDirectory";
    case Call::RemoveDirectory: return "removeDirectory";
    case Call::CreateFile: return "createFile";
    case Call::CopyFile: return "copyFile";
    case Call::SyncDirectory: return "syncDirectory";
    case Call::ReadFile: return "readFile";
    case Call::SyncFile: return "syncFile";
    case Call::SyncFileSystem: return "syncFileSystem";
    case Call::HoldVolume: return "holdVolume";
    case Call::CanonicalPath: return "canonicalPath";
    }
    return "?";
}

std::optional<FaultInjectingFileSystem::Fault> FaultInjectingFileSystem::begin(Call call, const QString &from,
                                                                               const QString &to)
{
    std::lock_guard lock(m_mutex);
    ++m_counts[static_cast<int>(call)];
    std::optional<Fault> chosen;
    for (ActiveFault &active : m_faults) {
        if (active.fault.call != call)
            continue;
        const auto &matches = active.fault.pathMatches;
        // `to` is null for calls with one path, and the predicate must not be asked about a path
        // that isn't there.
        if (matches && !matches(from) && !(to.isNull() ? false : matches(to)))
            continue;
        // Counts even when an earlier fault was already chosen, so that later faults keep pace.
        // With two faults of one kind, `onCall` 1 and 2, the first call fails by the first and the
        // second call by the second; otherwise the second fault would wait for the third call.
        ++active.matched;
        // Chosen by copy, so the result outlives the lock even if another thread clears the
        // faults.
        if (!chosen && (active.fault.onCall == 0 || active.fault.onCall == active.matched))
            chosen = active.fault;
    }
    return chosen;
}

int FaultInjectingFileSystem::run(Call call, const QString &from, const QString &to, const std::function<int()> &body)
{
    const QString &subject = to.isNull() ? from : to;
    if (beforeCall)
        beforeCall(call, subject);
    // Comes after `beforeCall`, so a fault that hook adds or clears already affects this call.
    // `callCount` leaves this call out when read in `beforeCall` and includes it in `afterCall`.
    const std::optional<Fault> fault = begin(call, from, to);
    int result;
    if (!fault) {
        result = body();
    } else {
        if (fault->afterPartialCopy && call == Call::CopyFile) {
            FileIdentity source;
            QByteArray data;
            // These go straight to `m_inner`, so they are neither counted, hooked nor faulted. The
            // limit rounds down: 7 bytes give 3. If the source can't be read, no target is made,
            // and the caller gets the fault's errno either way.
            if (m_inner->stat(from, &source) == 0 && m_inner->readFile(from, &data, source.sizeBytes / 2) == 0)
                m_inner->createFile(to, data);
        }
        result = fault->errorCode;
    }
    if (afterCall)
        afterCall(call, subject, result);
    return result;
}

// A faulted call never runs the lambda, so `*out` keeps what the caller had in it.
int FaultInjectingFileSystem::stat(const QString &path, FileIdentity *out)
{
    return run(Call::Stat, path, {}, [&] { return m_inner->stat(path, out); });
}

int FaultInjectingFileSystem::renameNoReplace(const QString &from, const QString &to)
{
    return run(Call::RenameNoReplace, from, to, [&] { return m_inner->renameNoReplace(from, to); });
}

int FaultInjectingFileSystem::renameOverOwnPlaceholder(const QString &from, const QString &to)
{
    return run(Call::RenameOverOwnPlaceholder, from, to, [&] { return m_inner->renameOverOwnPlaceholder(from, to); });
}

int FaultInjectingFileSystem::link(const QString &from, const QString &to)
{
    return run(Call::Link, from, to, [&] { return m_inner->link(from, to); });
}

int FaultInjectingFileSystem::unlink(const QString &path)
{
    return run(Call::Unlink, path, {}, [&] { return m_inner->unlink(path); });
}

int FaultInjectingFileSystem::makeDirectory(const QString &path)
{
    return run(Call::MakeDirectory, path, {}, [&] { return m_inner->makeDirectory(path); });
}

int FaultInjectingFileSystem::removeDirectory(const QString &path)
{
    return run(Call::RemoveDirectory, path, {}, [&] { return m_inner->removeDirectory(path); });
}

int FaultInjectingFileSystem::createFile(const QString &path, const QByteArray &contents)
{
    return run(Call::CreateFile, path, {}, [&] { return m_inner->createFile(path, contents); });
}

int FaultInjectingFileSystem::copyFile(const QString &from, const QString &to)
{
    return run(Call::CopyFile, from, to, [&] { return m_inner->copyFile(from, to); });
}

// All three copy methods count as `CopyFile`, so a fault for the second copy fires on the second
// call of whichever form. When it fires, `*copy` is left as it was.
int FaultInjectingFileSystem::copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy)
{
    return run(Call::CopyFile, from, to, [&] { return m_inner->copyFileDescribingCopy(from, to, copy); });
}

int FaultInjectingFileSystem::copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy)
{
    return run(Call::CopyFile, from, to, [&] { return m_inner->copyFileUnsynced(from, to, copy); });
}

int FaultInjectingFileSystem::syncFile(const QString &path)
{
    return run(Call::SyncFile, path, {}, [&] { return m_inner->syncFile(path); });
}

int FaultInjectingFileSystem::syncFileSystem(const QString &folder)
{
    return run(Call::SyncFileSystem, folder, {}, [&] { return m_inner->syncFileSystem(folder); });
}

std::shared_ptr<VolumeHold> FaultInjectingFileSystem::holdVolume(const QString &folder)
{
    std::shared_ptr<VolumeHold> hold;
    // `run` deals in int results, so the hold leaves through the captured variable. A null hold
    // becomes `EIO` so that `afterCall` sees a failure; the caller sees only null, whatever the
    // error code.
    const int result = run(Call::HoldVolume, folder, {}, [&] {
        hold = m_inner->holdVolume(folder);
        return hold ? 0 : EIO;
    });
    return result == 0 ? hold : nullptr;
}

int FaultInjectingFileSystem::syncHeldVolume(const VolumeHold &hold)
{
    return run(Call::SyncFileSystem, hold.folder(), {}, [&] { return m_inner->syncHeldVolume(hold); });
}

int FaultInjectingFileSystem::canonicalPath(const QString &path, QString *out)
{
    return run(Call::CanonicalPath, path, {}, [&] { return m_inner->canonicalPath(path, out); });
}

int FaultInjectingFileSystem::syncDirectory(const QString &path)
{
    return run(Call::SyncDirectory, path, {}, [&] { return m_inner->syncDirectory(path); });
}

int FaultInjectingFileSystem::readFile(const QString &path, QByteArray *out, qint64 limit)
{
    return run(Call::ReadFile, path, {}, [&] { return m_inner->readFile(path, out, limit); });
}

} // namespace zelvo
