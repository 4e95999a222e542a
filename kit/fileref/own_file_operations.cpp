/*
 * Remembers for a limited time which operations were announced for which path, and tells whether
 * an event's change bits are all explained by them. Recording files an entry under the path as
 * written and, if its folder resolves elsewhere, under the real path too; a query tries the same
 * two forms. One mutex guards the entries, another the cache of resolved folders, and an atomic
 * count of recorded paths spares queries the lock while there are none. An operation must be
 * recorded before its event is queried.
 */
#include "kit/fileref/own_file_operations.h"

#include "kit/base/clock.h"
#include "kit/fileref/fs_events_watcher.h"
#include "kit/base/path_normalization.h"
#include "kit/fileref/resolved_folder_path.h"

#include <QDir>

namespace zelvo {

namespace {

using Flag = FSEventsWatcher::Flag;

/// The event bits one operation can cause at its path.
quint32 coveredChanges(OwnFileOperations::Kind kind)
{
    switch (kind) {
    case OwnFileOperations::Kind::Create:
        return Flag::created | Flag::modified | Flag::inodeMeta | Flag::chown | Flag::xattr;
    case OwnFileOperations::Kind::Write:
        return Flag::modified | Flag::inodeMeta;
    case OwnFileOperations::Kind::MoveSource:
        return Flag::renamed | Flag::removed;
    case OwnFileOperations::Kind::MoveTarget:
        return Flag::renamed | Flag::created | Flag::modified | Flag::inodeMeta | Flag::chown | Flag::xattr;
    case OwnFileOperations::Kind::Remove:
        return Flag::removed;
    case OwnFileOperations::Kind::Attributes:
        return Flag::inodeMeta | Flag::chown | Flag::xattr;
    }
    return 0;
}

} // namespace

OwnFileOperations::OwnFileOperations(std::shared_ptr<Clock> clock, std::chrono::milliseconds lifetime)
    : m_clock(clock ? std::move(clock) : Clock::system()), m_lifetime(lifetime.count())
{
}

OwnFileOperations::~OwnFileOperations() = default;

const std::shared_ptr<OwnFileOperations> &OwnFileOperations::shared()
{
    static const auto instance = std::make_shared<OwnFileOperations>();
    return instance;
}

std::shared_ptr<OwnFileOperations> OwnFileOperations::unread()
{
    // With `m_keeps` off, recording returns before reading the clock, so `m_size` stays 0 and
    // `isOwnEvent` stops at its first test.
    auto made = std::make_shared<OwnFileOperations>();
    made->m_keeps = false;
    return made;
}

void OwnFileOperations::record(Kind kind, const QString &path)
{
    if (!m_keeps)
        return;
    add(kind, path, m_clock->monotonicMilliseconds() + m_lifetime);
}

void OwnFileOperations::recordMove(const QString &from, const QString &to)
{
    if (!m_keeps)
        return;
    // One clock reading gives both ends of the move the same expiry.
    const qint64 expiresAt = m_clock->monotonicMilliseconds() + m_lifetime;
    add(Kind::MoveSource, from, expiresAt);
    add(Kind::MoveTarget, to, expiresAt);
}

void OwnFileOperations::add(Kind kind, const QString &path, qint64 expiresAt)
{
    if (path.isEmpty())
        return;
    const QString literal = QDir::cleanPath(path);
    // Subtracting the lifetime gives back the time of recording: expiry 12000 with lifetime 5000
    // means 7000. Resolved before locking, since it may touch the disk.
    const QString physical = physicalPathOf(literal, expiresAt - m_lifetime);
    std::lock_guard lock(m_mutex);
    purgeExpiredLocked(expiresAt - m_lifetime);
    m_entries[literal].push_back({kind, expiresAt});
    if (physical != literal)
        m_entries[physical].push_back({kind, expiresAt});
    // Counts paths, not entries, and is written under the mutex so that it matches the table.
    m_size.store(int(m_entries.size()), std::memory_order_release);
}

QString OwnFileOperations::physicalPathOf(const QString &literal, qint64 now) const
{
    constexpr qint64 kFolderLifetimeMilliseconds = 1000;
    const qsizetype slash = literal.lastIndexOf(QLatin1Char('/'));
    // Without a slash, or with the only one in front ("/a"), there is no folder to resolve.
    if (slash <= 0)
        return literal;
    const QString folder = literal.left(slash);
    // A real folder that is the root already ends in a slash: "/link/a" becomes "/a" when "/link"
    // resolves to "/", and "/data/a" when it resolves to "/data".
    const auto joined = [&](const QString &physicalFolder) {
        return physicalFolder.endsWith(QLatin1Char('/')) ? physicalFolder + literal.mid(slash + 1)
                                                         : physicalFolder + literal.mid(slash);
    };
    {
        std::lock_guard lock(m_foldersMutex);
        const auto it = m_resolvedFolders.constFind(folder);
        if (it != m_resolvedFolders.cend() && now < it->until)
            return joined(it->physical);
    }
    // Resolving touches the disk: outside the lock.
    const QString physicalFolder = normalizePath(folder);
    std::lock_guard lock(m_foldersMutex);
    // Outdated folders are not removed one by one; clearing the whole table bounds it, at the cost
    // of resolving again.
    if (m_resolvedFolders.size() > 256)
        m_resolvedFolders.clear();
    m_resolvedFolders.insert(folder, ResolvedFolder{physicalFolder, now + kFolderLifetimeMilliseconds});
    return joined(physicalFolder);
}

bool OwnFileOperations::isOwnEvent(const QString &path, quint32 flags) const
{
    // Watchers ask for every event; the record is almost always empty.
    if (m_size.load(std::memory_order_acquire) == 0 || (flags & Flag::kernelDropped))
        return false;
    const quint32 changes = flags & Flag::changeMask;
    const QString literal = QDir::cleanPath(path);
    const qint64 now = m_clock->monotonicMilliseconds();
    {
        std::lock_guard lock(m_mutex);
        purgeExpiredLocked(now);
        // The purge may have emptied the table, which saves resolving the folder.
        if (m_entries.isEmpty())
            return false;
        if (coveredLocked(literal, changes, now))
            return true;
    }
    // Resolving the folder touches the disk: do it outside the lock.
    const QString physical = withResolvedFolder(literal);
    if (physical == literal)
        return false;
    // The mutex was released meanwhile, so the entries are looked up afresh.
    std::lock_guard lock(m_mutex);
    return coveredLocked(physical, changes, now);
}

void OwnFileOperations::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_size.store(0, std::memory_order_release);
}

bool OwnFileOperations::coveredLocked(const QString &key, quint32 changes, qint64 now) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return false;
    quint32 covered = 0;
    bool any = false;
    for (const Entry &entry : *it) {
        // Purging runs only now and then, so expired entries can still be here.
        if (entry.expiresAt <= now)
            continue;
        any = true;
        covered |= coveredChanges(entry.kind);
    }
    // The entries of a path explain an event together: after a Write alone, modified with xattr is
    // not own, but Write plus Attributes covers both. `any` keeps an event without change bits
    // from matching when every entry has expired.
    return any && (changes & ~covered) == 0;
}

void OwnFileOperations::purgeExpiredLocked(qint64 now) const
{
    if (now < m_nextPurge)
        return;
    // Sweeps the table at most once per half lifetime, every 2500 ms for 5000; the minimum of 1
    // keeps the step positive for tiny lifetimes.
    m_nextPurge = now + std::max<qint64>(m_lifetime / 2, 1);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        std::erase_if(it.value(), [&](const Entry &entry) { return entry.expiresAt <= now; });
        // Paths left without entries must go, or `m_size` would not return to 0.
        it = it.value().empty() ? m_entries.erase(it) : std::next(it);
    }
    m_size.store(int(m_entries.size()), std::memory_order_release);
}

} // namespace zelvo
