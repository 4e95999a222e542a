#include "kit/relations/relation_scanner_caches.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"
#include "kit/relations/relation_detectors_support.h"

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

/// The candidates of one size that need a whole read: those not known from the store whose first bytes equal
/// another candidate's. Looks at the first bytes of every candidate of the size, but only when one is unknown: from
/// the last pass's digest when the file's version is the same, else read. `digests` gets this pass's digests.
std::vector<ContentCandidate *> candidatesToRead(std::vector<ContentCandidate> &sameSize,
                                                const QSet<ContentIdentity> &known, PrefixDigests &digests)
{
    std::vector<ContentCandidate *> toRead;
    const bool anyUnknown = std::any_of(sameSize.begin(), sameSize.end(), [&](const ContentCandidate &candidate) {
        return !known.contains({candidate.version.device, candidate.version.inode});
    });
    if (!anyUnknown)
        return toRead;
    const PrefixDigests &last = lastPassPrefixDigests();
    std::vector<std::optional<std::size_t>> prefixDigests;
    prefixDigests.reserve(sameSize.size());
    QHash<std::size_t, int> prefixCounts;
    for (ContentCandidate &candidate : sameSize) {
        const ContentIdentity identity{candidate.version.device, candidate.version.inode};
        std::optional<std::size_t> digest;
        if (const auto found = last.find(identity); found != last.end() && found->second.version == candidate.version) {
            digest = found->second.digest;
        } else if (const std::optional<QByteArray> prefix = filePrefix(*candidate.path, kContentPrefixLength)) {
            digest = qHash(*prefix, 0);
        }
        if (digest) {
            ++prefixCounts[*digest];
            digests[identity] = ContentPrefixDigest{candidate.version, *digest};
        }
        prefixDigests.push_back(digest);
    }
    for (std::size_t index = 0; index < sameSize.size(); ++index) {
        ContentCandidate &candidate = sameSize[index];
        if (prefixDigests[index] && prefixCounts.value(*prefixDigests[index]) > 1
            && !known.contains({candidate.version.device, candidate.version.inode}))
            toRead.push_back(&candidate);
    }
    return toRead;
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
                                    const RelationScanner::ContentHasher &hasher)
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
    QHash<ContentIdentity, QString> hashedThisPass;
    PrefixDigests prefixDigests;
    for (auto &[size, sameSizeItems] : bySize) {
        if (sameSizeItems.size() < 2)
            continue;
        std::vector<ContentCandidate> sameSize;
        for (const RelationScanItem *item : sameSizeItems) {
            const auto path = pathByRef.constFind(item->refId);
            if (path == pathByRef.constEnd())
                continue;
            const std::optional<DiskFileVersion> version = regularFileVersion(*path);
            if (version && version->size == item->sizeBytes)
                sameSize.push_back({item, &*path, *version});
        }
        if (sameSize.size() < 2)
            continue;

        // Hashes stored for the same version of the same file.
        QSet<ContentIdentity> known;
        for (const ContentCandidate &candidate : sameSize) {
            const ContentIdentity identity{candidate.version.device, candidate.version.inode};
            const auto found = stored.find(identity);
            if (found != stored.end() && found->second.version == candidate.version && found->second.digest.size() == 32) {
                known.insert(identity);
                current.insert(identity);
                result.byRef.insert(candidate.item->refId, QString::fromLatin1(found->second.digest.toHex()));
            }
        }

        for (ContentCandidate *candidate : candidatesToRead(sameSize, known, prefixDigests)) {
            const ContentIdentity identity{candidate->version.device, candidate->version.inode};
            // Two references to one file read it once.
            if (const auto done = hashedThisPass.constFind(identity); done != hashedThisPass.constEnd()) {
                result.byRef.insert(candidate->item->refId, *done);
                continue;
            }
            const std::optional<QString> hash = hasher(*candidate->path, candidate->item->sizeBytes);
            // Kept only when the file is still the version that was looked at before the read.
            if (!hash || regularFileVersion(*candidate->path) != std::optional<DiskFileVersion>(candidate->version))
                continue;
            hashedThisPass.insert(identity, *hash);
            result.byRef.insert(candidate->item->refId, *hash);
            result.store.push_back({candidate->version, QByteArray::fromHex(hash->toLatin1())});
            current.insert(identity);
        }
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
