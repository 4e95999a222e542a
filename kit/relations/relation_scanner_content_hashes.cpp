#include "kit/relations/relation_scanner_caches.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"
#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_scan_workers.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <unordered_map>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::relation_scanner {

// The types of the hashing of a pass; internal to this file.

using ContentIdentity = std::pair<qint64, qint64>;

struct ContentIdentityHash
{
    std::size_t operator()(const ContentIdentity &identity) const
    {
        return std::hash<qint64>()(identity.first) * 31u ^ std::hash<qint64>()(identity.second);
    }
};

using StoredByIdentity = std::unordered_map<ContentIdentity, StoredContentHash, ContentIdentityHash>;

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

/// The references of one size, and what the pass learns of their files: the work of one helper step.
struct ContentSizeGroup
{
    std::vector<const RelationScanItem *> items;
    /// Each item's path and the version found there (nothing: no regular file).
    std::vector<std::pair<QString, std::optional<DiskFileVersion>>> looked;
    std::vector<ContentCandidate> candidates;
    /// Hashes stored for the version on disk, by reference id, and the identities they are stored under.
    std::vector<std::pair<QString, QString>> knownByRef;
    std::vector<ContentIdentity> known;
    /// This pass's digests of the candidates' first bytes (only when some candidate's hash is unknown).
    std::vector<std::pair<ContentIdentity, ContentPrefixDigest>> prefixDigests;
    /// Files read whole, with the hash kept (nothing when the read failed or the file changed meanwhile).
    std::vector<std::pair<const ContentCandidate *, std::optional<QString>>> reads;
    /// False when a first-bytes look or a whole read failed.
    bool complete = true;
};

namespace {

/// Bytes compared before a whole file is read: files of one size that differ here cannot be identical.
constexpr qint64 kContentPrefixLength = 4096;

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

/// The digests of the last pass; touched only by a pass (passes never overlap).
PrefixDigests &lastPassPrefixDigests()
{
    // Never destroyed, as the scanner's other memories (relation_scanner.cpp).
    static PrefixDigests &digests = *new PrefixDigests;
    return digests;
}

/// What every step of a pass reads and none writes.
struct ContentHashingShared
{
    const QHash<QString, QString> &pathByRef;
    const StoredByIdentity &stored;
    const PrefixDigests &lastDigests;
    const RelationScanner::ContentHasher &hasher;
    bool compareCopies = false;
};

/// Files larger than this are hashed as they are read, never held whole in memory to be compared.
constexpr qint64 kComparedFileLimit = 4 * 1'048'576;
/// Bytes of distinct contents one size group holds for comparison at most; past it, files are hashed alone.
constexpr qint64 kComparedBytesBudget = 32 * 1'048'576;

/// The contents of one size group read whole so far, by the digest of their first bytes, each with its hash: a file
/// whose bytes equal one of them is a copy, whose hash is the same, so it is compared (as fast as memory) and not
/// hashed again. Identical bytes have identical hashes: the answers are exactly those of hashing every file.
class ContentCopies
{
public:
    /// The file's hash, or nothing when it cannot be read whole as the version of `expectedSize` bytes.
    std::optional<QString> hash(const QString &path, qint64 expectedSize, std::size_t prefixDigest)
    {
        std::optional<QByteArray> bytes = wholeFileContents(path, expectedSize);
        if (!bytes)
            return std::nullopt;
        for (const Read &earlier : m_reads) {
            if (earlier.prefixDigest == prefixDigest && earlier.bytes == *bytes)
                return earlier.hash;
        }
        std::optional<QString> hash = contentSHA256(*bytes);
        if (hash && m_keptBytes + bytes->size() <= kComparedBytesBudget) {
            m_keptBytes += bytes->size();
            m_reads.push_back(Read{prefixDigest, std::move(*bytes), *hash});
        }
        return hash;
    }

private:
    struct Read
    {
        std::size_t prefixDigest = 0;
        QByteArray bytes;
        QString hash;
    };
    std::vector<Read> m_reads;
    qint64 m_keptBytes = 0;
};

/// Looks at the files of one size: their versions on disk, the hashes stored for them, then (when some hash is
/// unknown) the first bytes of every candidate (from the last pass's digest when the file's version is the same),
/// and reads whole those not known whose first bytes equal another's. Two references to one file read it once.
void hashContentSizeGroup(ContentSizeGroup &group, const ContentHashingShared &shared)
{
    for (const RelationScanItem *item : group.items) {
        const auto path = shared.pathByRef.constFind(item->refId);
        if (path == shared.pathByRef.constEnd())
            continue;
        const std::optional<DiskFileVersion> version = regularFileVersion(*path);
        group.looked.emplace_back(*path, version);
        if (version && version->size == item->sizeBytes)
            group.candidates.push_back({item, &*path, *version});
    }
    if (group.candidates.size() < 2)
        return;

    bool anyUnknown = false;
    QSet<ContentIdentity> known;
    for (const ContentCandidate &candidate : group.candidates) {
        const ContentIdentity identity{candidate.version.device, candidate.version.inode};
        const auto found = shared.stored.find(identity);
        if (found != shared.stored.end() && found->second.version == candidate.version
            && found->second.digest.size() == 32) {
            known.insert(identity);
            group.known.push_back(identity);
            group.knownByRef.emplace_back(candidate.item->refId, QString::fromLatin1(found->second.digest.toHex()));
        } else {
            anyUnknown = true;
        }
    }
    if (!anyUnknown)
        return;

    std::vector<std::optional<std::size_t>> digests;
    digests.reserve(group.candidates.size());
    QHash<std::size_t, int> prefixCounts;
    for (const ContentCandidate &candidate : group.candidates) {
        const ContentIdentity identity{candidate.version.device, candidate.version.inode};
        std::optional<std::size_t> digest;
        if (const auto found = shared.lastDigests.find(identity);
            found != shared.lastDigests.end() && found->second.version == candidate.version) {
            digest = found->second.digest;
        } else if (const std::optional<QByteArray> prefix = filePrefix(*candidate.path, kContentPrefixLength)) {
            digest = qHash(*prefix, 0);
        } else {
            group.complete = false; // a later pass looks again
        }
        if (digest) {
            ++prefixCounts[*digest];
            group.prefixDigests.emplace_back(identity, ContentPrefixDigest{candidate.version, *digest});
        }
        digests.push_back(digest);
    }
    QSet<ContentIdentity> read;
    ContentCopies copies;
    for (std::size_t index = 0; index < group.candidates.size(); ++index) {
        const ContentCandidate &candidate = group.candidates[index];
        const ContentIdentity identity{candidate.version.device, candidate.version.inode};
        if (!digests[index] || prefixCounts.value(*digests[index]) < 2 || known.contains(identity)
            || read.contains(identity))
            continue;
        read.insert(identity);
        std::optional<QString> hash = shared.compareCopies && candidate.item->sizeBytes <= kComparedFileLimit
            ? copies.hash(*candidate.path, candidate.item->sizeBytes, *digests[index])
            : shared.hasher(*candidate.path, candidate.item->sizeBytes);
        // Kept only when the file is still the version that was looked at before the read.
        if (hash && regularFileVersion(*candidate.path) != std::optional<DiskFileVersion>(candidate.version))
            hash.reset();
        if (!hash)
            group.complete = false; // a later pass reads it again
        group.reads.emplace_back(&candidate, std::move(hash));
    }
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

/// The hashing of one pass: its size groups, each one step of the workers.
struct PassContentHashing::State
{
    State(const QHash<QString, QString> &paths, StoredByIdentity storedHashes,
          const RelationScanner::ContentHasher &contentHasher)
        : pathByRef(paths)
        , stored(std::move(storedHashes))
        , hasher(contentHasher)
    {
    }

    const QHash<QString, QString> &pathByRef;
    const StoredByIdentity stored;
    const RelationScanner::ContentHasher &hasher;
    std::vector<ContentSizeGroup> groups;
    std::function<bool()> keepGoing;
    bool compareCopies = false;
    std::unique_ptr<ScanWorkers> workers;
};

PassContentHashing::PassContentHashing(DatabaseQueue &db, const std::vector<RelationScanItem> &items,
                                       const QHash<QString, QString> &pathByRef, qint64 largeFileHashThreshold,
                                       const RelationScanner::ContentHasher &hasher, const ContentHashingWork &work)
    : m_state(std::make_unique<State>(pathByRef, readStoredContentHashes(db), hasher))
{
    Q_ASSERT(work.keepGoing);
    // Candidates by size: only files another candidate could equal, found on disk with the stored size. A file
    // that changed since its reference was refreshed is not hashed; the next pass tries again.
    std::unordered_map<qint64, std::vector<const RelationScanItem *>> bySize;
    for (const RelationScanItem &item : items) {
        if (item.sizeBytes > 0 && item.sizeBytes <= largeFileHashThreshold && relation_detectors::isCandidate(item))
            bySize[item.sizeBytes].push_back(&item);
    }
    for (auto &[size, sameSize] : bySize) {
        if (sameSize.size() >= 2)
            m_state->groups.push_back(ContentSizeGroup{std::move(sameSize), {}, {}, {}, {}, {}, {}, true});
    }
    m_state->keepGoing = work.keepGoing;
    m_state->compareCopies = work.compareCopies;
    State &state = *m_state;
    const int helpers = work.hasherIsThreadSafe ? work.threads - 1 : 0;
    m_state->workers = std::make_unique<ScanWorkers>(state.groups.size(), helpers, [&state](std::size_t index) {
        hashContentSizeGroup(state.groups[index], ContentHashingShared{state.pathByRef, state.stored,
                                                                       lastPassPrefixDigests(), state.hasher,
                                                                       state.compareCopies});
    });
}

PassContentHashing::~PassContentHashing() = default;

PassContentHashes PassContentHashing::finish()
{
    Q_ASSERT(m_state->workers);
    const bool finished = m_state->workers->finish(m_state->keepGoing);
    m_state->workers.reset();
    if (!finished)
        throw RelationScanner::Cancelled();

    PassContentHashes result;
    QSet<ContentIdentity> current;
    PrefixDigests prefixDigests;
    for (const ContentSizeGroup &group : m_state->groups) {
        result.looked.insert(result.looked.end(), group.looked.begin(), group.looked.end());
        result.complete = result.complete && group.complete;
        for (const auto &[refId, hash] : group.knownByRef)
            result.byRef.insert(refId, hash);
        for (const ContentIdentity &identity : group.known)
            current.insert(identity);
        for (const auto &[identity, digest] : group.prefixDigests)
            prefixDigests[identity] = digest;
        QHash<ContentIdentity, QString> hashed;
        for (const auto &[candidate, hash] : group.reads) {
            if (!hash)
                continue;
            const ContentIdentity identity{candidate->version.device, candidate->version.inode};
            hashed.insert(identity, *hash);
            result.store.push_back({candidate->version, QByteArray::fromHex(hash->toLatin1())});
            current.insert(identity);
        }
        // Every reference to a file read whole gets its hash.
        for (const ContentCandidate &candidate : group.candidates) {
            const auto hash = hashed.constFind({candidate.version.device, candidate.version.inode});
            if (hash != hashed.constEnd())
                result.byRef.insert(candidate.item->refId, *hash);
        }
    }
    for (const auto &[identity, entry] : m_state->stored) {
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

namespace {

/// Steps a bound statement that returns no row, and readies it for the next bindings.
void stepContentHashStatement(Database &db, sqlite3_stmt *statement, const QString &sql)
{
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(db.handle())), sql);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

} // namespace

void writePassContentHashes(Database &db, const PassContentHashes &hashes)
{
    // One prepared statement for each kind of change, bound row after row: a first pass over many files stores
    // thousands of hashes, and a generic call per row (its arguments, the cache lookup) cost more than the write.
    if (!hashes.forget.empty()) {
        static const QString forgetSql = QStringLiteral("DELETE FROM content_hashes WHERE device = ? AND inode = ?");
        db.withStatement(forgetSql, [&](sqlite3_stmt *statement) {
            for (const ContentIdentity &identity : hashes.forget) {
                sqlite3_bind_int64(statement, 1, identity.first);
                sqlite3_bind_int64(statement, 2, identity.second);
                stepContentHashStatement(db, statement, forgetSql);
            }
        });
    }
    if (!hashes.store.empty()) {
        static const QString storeSql = QStringLiteral(
            "INSERT OR REPLACE INTO content_hashes (device, inode, size_bytes, mtime_ns, sha256) VALUES (?, ?, ?, ?, ?)");
        db.withStatement(storeSql, [&](sqlite3_stmt *statement) {
            for (const StoredContentHash &entry : hashes.store) {
                sqlite3_bind_int64(statement, 1, entry.version.device);
                sqlite3_bind_int64(statement, 2, entry.version.inode);
                sqlite3_bind_int64(statement, 3, entry.version.size);
                sqlite3_bind_int64(statement, 4, entry.version.mtimeNs);
                sqlite3_bind_blob(statement, 5, entry.digest.constData(), int(entry.digest.size()), SQLITE_STATIC);
                stepContentHashStatement(db, statement, storeSql);
            }
        });
    }
}

} // namespace zelvo::relation_scanner
