#include "kit/relations/relation_scanner_caches.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"
#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_scan_workers.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::relation_scanner {

namespace {

/// Bytes compared before a whole file is read: files of one size that differ here cannot be identical.
constexpr qint64 kContentPrefixLength = 4096;

using ContentIdentity = std::pair<qint64, qint64>;

struct ContentIdentityHash
{
    std::size_t operator()(const ContentIdentity &identity) const
    {
        return std::hash<qint64>()(identity.first) * 31u ^ std::hash<qint64>()(identity.second);
    }
};

using StoredByIdentity = std::unordered_map<ContentIdentity, StoredContentHash, ContentIdentityHash>;

StoredByIdentity readStoredContentHashes(DatabaseQueue &db)
{
    const std::vector<Row> rows = db.read([](Database &database) {
        return database.fetchAll(
            QStringLiteral("SELECT device, inode, size_bytes, mtime_ns, sha256 FROM content_hashes"));
    });
    StoredByIdentity stored;
    stored.reserve(rows.size());
    for (const Row &row : rows) {
        StoredContentHash entry{{row.int64(u"device"), row.int64(u"inode"), row.int64(u"size_bytes"),
                                 row.int64(u"mtime_ns")},
                                row.blob(u"sha256")};
        stored.emplace(ContentIdentity{entry.version.device, entry.version.inode}, std::move(entry));
    }
    return stored;
}

/// One scanned reference that is a hashing candidate, with the version of its file found on disk.
struct ContentCandidate
{
    const RelationScanItem *item;
    const QString *path;
    DiskFileVersion version;
};

/// A digest of a file version's first bytes. Files of one size whose first bytes differ are never hashed, so they
/// are never known from the store: without these, every pass would read their first bytes again (a number that
/// grows with the square of the files, as more of them share a size). Equal first bytes give equal digests; two
/// different ones that meet only cost a whole read, whose hash decides.
struct ContentPrefixDigest
{
    DiskFileVersion version;
    std::size_t digest = 0;
};
using PrefixDigests = std::unordered_map<ContentIdentity, ContentPrefixDigest, ContentIdentityHash>;

/// The digests of the last pass; touched only by a pass (passes never overlap).
PrefixDigests &lastPassPrefixDigests()
{
    static PrefixDigests digests;
    return digests;
}

/// The candidates of one size, with what the pass knows of them.
struct ContentSizeGroup
{
    std::vector<ContentCandidate> candidates;
    /// Identities whose stored hash is for the version on disk.
    QSet<ContentIdentity> known;
    /// Whether any candidate's hash is unknown: only then are the first bytes of the group looked at.
    bool anyUnknown = false;
};

/// One candidate whose first bytes are looked at, and what the look gave.
struct ContentPrefixLook
{
    ContentCandidate *candidate = nullptr;
    std::optional<std::size_t> digest;
};

/// One file read whole, and what the read gave.
struct ContentWholeRead
{
    ContentCandidate *candidate = nullptr;
    std::optional<QString> hash;
};

/// The digests of the first bytes of every candidate of the groups with an unknown hash: from the last pass's digest
/// when the file's version is the same, else read (on the workers). `digests` gets this pass's digests.
std::vector<ContentPrefixLook> lookAtPrefixes(std::vector<ContentSizeGroup> &groups, PrefixDigests &digests,
                                              const ContentHashingWork &work, bool &complete)
{
    const PrefixDigests &last = lastPassPrefixDigests();
    std::vector<ContentPrefixLook> looks;
    std::vector<std::size_t> toRead;
    for (ContentSizeGroup &group : groups) {
        if (!group.anyUnknown)
            continue;
        for (ContentCandidate &candidate : group.candidates) {
            ContentPrefixLook look{&candidate, std::nullopt};
            const auto found = last.find({candidate.version.device, candidate.version.inode});
            if (found != last.end() && found->second.version == candidate.version)
                look.digest = found->second.digest;
            else
                toRead.push_back(looks.size());
            looks.push_back(look);
        }
    }
    const bool finished = forEachOnScanWorkers(
        toRead.size(), work.threads,
        [&](std::size_t index) {
            ContentPrefixLook &look = looks[toRead[index]];
            if (const std::optional<QByteArray> prefix = filePrefix(*look.candidate->path, kContentPrefixLength))
                look.digest = qHash(*prefix, 0);
        },
        work.keepGoing);
    if (!finished)
        throw RelationScanner::Cancelled();
    for (const ContentPrefixLook &look : looks) {
        const ContentCandidate &candidate = *look.candidate;
        if (look.digest)
            digests[{candidate.version.device, candidate.version.inode}] = ContentPrefixDigest{candidate.version, *look.digest};
        else
            complete = false; // a later pass looks again
    }
    return looks;
}

/// The candidates that need a whole read: those not known from the store whose first bytes equal another candidate's
/// of the same size. `looks` holds the groups' candidates group after group, in order.
std::vector<ContentCandidate *> candidatesToRead(std::vector<ContentSizeGroup> &groups,
                                                const std::vector<ContentPrefixLook> &looks)
{
    std::vector<ContentCandidate *> toRead;
    std::size_t next = 0;
    for (ContentSizeGroup &group : groups) {
        if (!group.anyUnknown)
            continue;
        QHash<std::size_t, int> prefixCounts;
        for (std::size_t index = 0; index < group.candidates.size(); ++index) {
            if (const std::optional<std::size_t> &digest = looks[next + index].digest)
                ++prefixCounts[*digest];
        }
        for (std::size_t index = 0; index < group.candidates.size(); ++index) {
            const ContentPrefixLook &look = looks[next + index];
            Q_ASSERT(look.candidate == &group.candidates[index]);
            const ContentCandidate &candidate = group.candidates[index];
            if (look.digest && prefixCounts.value(*look.digest) > 1
                && !group.known.contains({candidate.version.device, candidate.version.inode}))
                toRead.push_back(&group.candidates[index]);
        }
        next += group.candidates.size();
    }
    return toRead;
}

/// Reads each of `toRead` whole (two references to one file read it once), on the workers when the hasher may be
/// called from several threads. A hash is kept only when the file is still the version looked at before the read.
std::vector<ContentWholeRead> readWhole(const std::vector<ContentCandidate *> &toRead,
                                        const RelationScanner::ContentHasher &hasher, const ContentHashingWork &work)
{
    std::vector<ContentWholeRead> reads;
    QSet<ContentIdentity> seen;
    for (ContentCandidate *candidate : toRead) {
        if (!seen.contains({candidate->version.device, candidate->version.inode})) {
            seen.insert({candidate->version.device, candidate->version.inode});
            reads.push_back({candidate, std::nullopt});
        }
    }
    const bool finished = forEachOnScanWorkers(
        reads.size(), work.hasherIsThreadSafe ? work.threads : 1,
        [&](std::size_t index) {
            ContentWholeRead &read = reads[index];
            const ContentCandidate &candidate = *read.candidate;
            std::optional<QString> hash = hasher(*candidate.path, candidate.item->sizeBytes);
            if (hash && regularFileVersion(*candidate.path) == std::optional<DiskFileVersion>(candidate.version))
                read.hash = std::move(hash);
        },
        work.keepGoing);
    if (!finished)
        throw RelationScanner::Cancelled();
    return reads;
}

} // namespace

std::optional<DiskFileVersion> regularFileVersion(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return DiskFileVersion{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                           qint64(status.st_mtim.tv_sec) * 1'000'000'000 + qint64(status.st_mtim.tv_nsec)};
}

std::optional<QByteArray> filePrefix(const QString &path, qint64 length)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 total = 0;
    bool failed = false;
    while (total < length) {
        const ssize_t count = ::read(fd, bytes.data() + total, std::size_t(length - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            failed = true;
            break;
        }
        if (count == 0)
            break;
        total += count;
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    bytes.truncate(total);
    return bytes;
}

PassContentHashes passContentHashes(DatabaseQueue &db, const std::vector<RelationScanItem> &items,
                                    const QHash<QString, QString> &pathByRef, qint64 largeFileHashThreshold,
                                    const RelationScanner::ContentHasher &hasher, const ContentHashingWork &work)
{
    // Candidates by size: only files another candidate could equal, found on disk with the stored size. A file
    // that changed since its reference was refreshed is not hashed; the next pass tries again.
    std::unordered_map<qint64, std::vector<const RelationScanItem *>> bySize;
    for (const RelationScanItem &item : items) {
        if (item.sizeBytes > 0 && item.sizeBytes <= largeFileHashThreshold && relation_detectors::isCandidate(item))
            bySize[item.sizeBytes].push_back(&item);
    }
    StoredByIdentity stored = readStoredContentHashes(db);
    PassContentHashes result;
    QSet<ContentIdentity> current;
    std::vector<ContentSizeGroup> groups;
    for (auto &[size, sameSizeItems] : bySize) {
        if (sameSizeItems.size() < 2)
            continue;
        ContentSizeGroup group;
        for (const RelationScanItem *item : sameSizeItems) {
            const auto path = pathByRef.constFind(item->refId);
            if (path == pathByRef.constEnd())
                continue;
            const std::optional<DiskFileVersion> version = regularFileVersion(*path);
            result.looked.emplace_back(*path, version);
            if (version && version->size == item->sizeBytes)
                group.candidates.push_back({item, &*path, *version});
        }
        if (group.candidates.size() < 2)
            continue;

        // Hashes stored for the same version of the same file.
        for (const ContentCandidate &candidate : group.candidates) {
            const ContentIdentity identity{candidate.version.device, candidate.version.inode};
            const auto found = stored.find(identity);
            if (found != stored.end() && found->second.version == candidate.version && found->second.digest.size() == 32) {
                group.known.insert(identity);
                current.insert(identity);
                result.byRef.insert(candidate.item->refId, QString::fromLatin1(found->second.digest.toHex()));
            } else {
                group.anyUnknown = true;
            }
        }
        groups.push_back(std::move(group));
    }

    PrefixDigests prefixDigests;
    const std::vector<ContentPrefixLook> looks = lookAtPrefixes(groups, prefixDigests, work, result.complete);
    const std::vector<ContentCandidate *> toRead = candidatesToRead(groups, looks);
    QHash<ContentIdentity, QString> hashedThisPass;
    for (const ContentWholeRead &read : readWhole(toRead, hasher, work)) {
        if (!read.hash) {
            result.complete = false; // a later pass reads it again
            continue;
        }
        const ContentCandidate &candidate = *read.candidate;
        hashedThisPass.insert({candidate.version.device, candidate.version.inode}, *read.hash);
        result.store.push_back({candidate.version, QByteArray::fromHex(read.hash->toLatin1())});
        current.insert({candidate.version.device, candidate.version.inode});
    }
    for (const ContentCandidate *candidate : toRead) {
        const auto hash = hashedThisPass.constFind({candidate->version.device, candidate->version.inode});
        if (hash != hashedThisPass.constEnd())
            result.byRef.insert(candidate->item->refId, *hash);
    }
    for (const auto &[identity, entry] : stored) {
        if (!current.contains(identity))
            result.forget.push_back(identity);
    }
    lastPassPrefixDigests() = std::move(prefixDigests);
    return result;
}

void forgetPrefixDigests()
{
    lastPassPrefixDigests().clear();
}

void writePassContentHashes(Database &db, const PassContentHashes &hashes)
{
    for (const ContentIdentity &identity : hashes.forget)
        db.execute(QStringLiteral("DELETE FROM content_hashes WHERE device = ? AND inode = ?"),
                   SqlArguments{identity.first, identity.second});
    for (const StoredContentHash &entry : hashes.store)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO content_hashes (device, inode, size_bytes, mtime_ns, sha256) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   SqlArguments{entry.version.device, entry.version.inode, entry.version.size, entry.version.mtimeNs,
                                entry.digest});
}

} // namespace zelvo::relation_scanner
