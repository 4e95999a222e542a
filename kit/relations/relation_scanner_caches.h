#pragma once

// The hash caches of the relation scanner; internal to the scanner.

#include "kit/relations/lru_cache.h"
#include "kit/relations/perceptual_hash.h"
#include "kit/relations/relation_scan_item.h"
#include "kit/relations/relation_scanner.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

namespace relation_scanner {

/// The process-wide perceptual-hash caches, by keys that include the reference id, the size and the modification
/// time, so a changed file gets new keys. Bounded: a long-running application scanning many spaces must not grow
/// them for ever. The lock is held only for single lookups and insertions, never while a picture is made.
struct HashCaches
{
    std::mutex lock;
    LruCache<QString, PerceptualHash> perceptualHashes{0};
    LruCache<QString, int> perceptualHashFailures{0};
};

HashCaches &hashCaches();

/// Forgets the detectors' findings and the first-bytes digests the scanner keeps from its last pass (waits for a
/// running pass to end).
void forgetDetectorMemo();
/// Forgets the first-bytes digests of the last pass; only while the pass lock is held.
void forgetPrefixDigests();

/// One version of a file on disk: its identity (device, inode), its length and its modification time to the
/// nanosecond. Device and inode hold the signed image of the unsigned numbers.
struct DiskFileVersion
{
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;

    friend bool operator==(const DiskFileVersion &, const DiskFileVersion &) = default;
};

/// The version of the regular file at `path` (symbolic links are not followed); nothing for anything else.
std::optional<DiskFileVersion> regularFileVersion(const QString &path);
/// Up to `length` first bytes of the regular file at `path`; nothing when it cannot be opened or read.
std::optional<QByteArray> filePrefix(const QString &path, qint64 length);
/// The whole contents of the regular file at `path` (symbolic links are not followed), read as
/// `RelationScanner::streamingSHA256` reads it: nothing when it cannot be read, does not hold exactly `expectedSize`
/// bytes, or changed (length, nanosecond time) while it was read.
std::optional<QByteArray> wholeFileContents(const QString &path, qint64 expectedSize);
/// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits, as `RelationScanner::streamingSHA256` gives it.
std::optional<QString> contentSHA256(const QByteArray &bytes);

/// A row of "content_hashes".
struct StoredContentHash
{
    DiskFileVersion version;
    /// The 32 digest bytes.
    QByteArray digest;
};

/// The content hashes of one pass, and what the pass changes in "content_hashes".
struct PassContentHashes
{
    /// The SHA-256 as 64 lower-case hexadecimal digits, by reference id.
    QHash<QString, QString> byRef;
    /// Rows to insert or replace.
    std::vector<StoredContentHash> store;
    /// Identities (device, inode) whose rows go: their file was not a hashing candidate this pass, or changed.
    std::vector<std::pair<qint64, qint64>> forget;
    /// Every path whose version on disk the pass looked at, with what it found (nothing: no regular file).
    std::vector<std::pair<QString, std::optional<DiskFileVersion>>> looked;
    /// False when a file's first bytes or whole contents could not be read: a later pass over the same files
    /// tries them again, so it may find what this one did not.
    bool complete = true;
};

/// How the hashing of a pass spreads over threads, and how it learns that it is no longer wanted.
struct ContentHashingWork
{
    /// Threads that read files at once, the pass's own included.
    int threads = 1;
    /// Whether the content hasher may be called from several threads at once; when not, every file is read on the
    /// pass's thread.
    bool hasherIsThreadSafe = false;
    /// Asked on the pass's thread between files; false stops the hashing, which throws `RelationScanner::Cancelled`.
    std::function<bool()> keepGoing;
    /// Whether files of one size and equal first bytes may be compared byte for byte in memory, so that a copy of a
    /// file already hashed takes its hash without being hashed again. Only with the scanner's own hasher: the
    /// comparison gives exactly its answer, where a hasher of the caller's is asked for every file.
    bool compareCopies = false;
};

/// The content hashes of one pass: for the files that share their positive size with another candidate and are no
/// larger than the limit, only those whose first bytes also match another's are read whole; a hash stored for the
/// same identity, size and time is used without reading the file. `pathByRef` gives each item's path; the items,
/// the paths and the hasher must outlive the object. Reads the stored hashes on construction and starts reading
/// files on `work`'s helper threads (when the hasher may be called on them), so that the pass's thread can do other
/// work until `finish`.
class PassContentHashing final
{
public:
    PassContentHashing(DatabaseQueue &db, const std::vector<RelationScanItem> &items,
                       const QHash<QString, QString> &pathByRef, qint64 largeFileHashThreshold,
                       const RelationScanner::ContentHasher &hasher, const ContentHashingWork &work);
    /// Stops the helpers and waits for them when `finish` was not called (the pass failed meanwhile).
    ~PassContentHashing();
    PassContentHashing(const PassContentHashing &) = delete;
    PassContentHashing &operator=(const PassContentHashing &) = delete;

    /// Reads what is left on the calling thread, waits for the helpers and gives the pass's hashes. Throws
    /// `RelationScanner::Cancelled` when `work.keepGoing` stopped it (nothing of it is kept then). Called once.
    PassContentHashes finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Writes the pass's changes to "content_hashes", inside the caller's transaction.
void writePassContentHashes(Database &db, const PassContentHashes &hashes);

} // namespace relation_scanner
} // namespace zelvo
