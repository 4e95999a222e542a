#pragma once

#include "kit/base/error.h"

#include "kit/database/file_type.h"
#include "kit/relations/perceptual_hash.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;

/// One relation detection pass over every usable file reference of the database, whatever space or shelf entry
/// owns it: scan items, content hashes for files of equal size and equal first bytes (kept across runs in
/// "content_hashes" by file identity, size and modification time), the four detectors, then the relation store by
/// natural key and removal of the engine groups the pass no longer finds, all written in one transaction: a pass
/// that fails or is cancelled writes nothing, and one that finds what is stored writes nothing either. Passes never
/// overlap in the process. Files are read on a few helper threads. A pass over a database that has not changed since
/// the last pass committed (nothing written through its connection nor by another), whose files looked at are the
/// same versions on disk, answers that pass's findings without reading or comparing anything else. Blocks for the
/// whole pass: run it on a worker thread.
class RelationScanner final
{
public:
    struct Config
    {
        /// Files larger than this are never read for a content hash (256 MiB).
        qint64 largeFileHashThreshold = 268'435'456;
        /// Entries each of the process-wide perceptual-hash caches (hashes, failure counts) keeps.
        std::size_t perceptualHashCacheCapacity = 20'000;
        /// Threads that read files at once, the pass's own included (helpers come from the "relation-scan" pool,
        /// and read while the pass's thread runs the detectors); 1 keeps the whole pass on its own thread.
        int workerThreads = 4;
        /// Whether a content hasher given to the constructor may be called from several threads at once; the
        /// default hasher may.
        bool contentHasherIsThreadSafe = false;
    };

    struct Summary
    {
        int scannedRefs = 0;
        /// Relations each detector returned, not the number stored.
        int duplicateGroups = 0;
        int versionClusters = 0;
        /// Date-stamped proposals the store accepted in this pass.
        int proposedVersionClusters = 0;
        int fileSetGroups = 0;
        /// Groups deleted by the reconcile steps.
        int removedStale = 0;

        friend bool operator==(const Summary &, const Summary &) = default;
    };

    /// The caller's cancellation check; false stops the pass. Called on the pass's thread.
    using ShouldContinue = std::function<bool()>;
    /// Makes the perceptual hash of the file at a path; called on the pass's thread.
    using PerceptualHashSource = std::function<std::optional<PerceptualHash>(const QString &path, FileType type)>;
    /// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits, or nothing when the file cannot be read
    /// or does not hold exactly `expectedSize` bytes. Called on the pass's thread, or on its helper threads when
    /// `Config::contentHasherIsThreadSafe` says it may be.
    using ContentHasher = std::function<std::optional<QString>(const QString &path, qint64 expectedSize)>;

    class Cancelled;

    /// `perceptualHashSource` defaults to `PerceptualHashProvider::hash`, `contentHasher` to `streamingSHA256`.
    RelationScanner(std::shared_ptr<DatabaseQueue> db, Config config, ShouldContinue shouldContinue,
                    PerceptualHashSource perceptualHashSource = {}, ContentHasher contentHasher = {});

    /// Runs one pass, stamping `now` on the groups it creates or changes. Waits while another pass runs anywhere
    /// in the process. Throws `Cancelled` when `shouldContinue` answers false before the read or while the pass's
    /// writes are made (they are then all rolled back), and the database's errors of the read and of the write.
    Summary runDetectionPass(const QDateTime &now) const;

    /// Reads the file in blocks of 1 MiB; nothing when it cannot be opened or read, is not a regular file, or its
    /// length differs from `expectedSize` (it changed while it was read).
    static std::optional<QString> streamingSHA256(const QString &path, qint64 expectedSize);
    /// Called after each block is hashed with the number of bytes read so far (a seam for tests).
    using BlockReadHook = std::function<void(qint64 bytesRead)>;
    /// The same, calling `afterBlock` after each block. The file's size and nanosecond modification time are
    /// compared before and after the read: a file that changed meanwhile gives nothing.
    static std::optional<QString> streamingSHA256(const QString &path, qint64 expectedSize,
                                                  const BlockReadHook &afterBlock);
    /// True when the path names a regular file (symbolic links are not followed) of exactly `expected` bytes.
    static bool diskSizeMatches(const QString &path, qint64 expected);

    /// Forgets every perceptual hash and failure count the process keeps (tests and benchmarks start cold with it;
    /// the content hashes are kept in the database).
    static void clearCaches();

private:
    Summary detectionPassLocked(const QDateTime &now) const;

    std::shared_ptr<DatabaseQueue> m_db;
    Config m_config;
    ShouldContinue m_shouldContinue;
    PerceptualHashSource m_perceptualHashSource;
    ContentHasher m_contentHasher;
    bool m_contentHasherIsThreadSafe = true;
    /// No hasher was given: copies of a file already read may be found by comparing bytes instead of hashing.
    bool m_contentHasherIsOwn = true;
};

/// The pass was cancelled by its caller's `shouldContinue`.
class RelationScanner::Cancelled : public Error
{
public:
    Cancelled() : Error(std::string("relation detection pass cancelled")) {}
    friend bool operator==(const Cancelled &, const Cancelled &) { return true; }
};

} // namespace zelvo
