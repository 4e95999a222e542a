#include "kit/relations/relation_scanner.h"

#include "kit/base/caught_exception.h"
#include "kit/base/path_normalization.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/relations/perceptual_hash_provider.h"
#include "kit/relations/relation_detectors.h"
#include "kit/relations/relation_scan_item.h"
#include "kit/relations/relation_scan_workers.h"
#include "kit/relations/relation_scanner_caches.h"
#include "kit/relations/relation_store.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sqlite3.h>
#include <unordered_map>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcRelationScanner, "ai.zelvo.app.relations")

using relation_scanner::hashCaches;
using relation_scanner::HashCaches;

/// Held for the whole of a pass: passes run strictly one after another in the process.
std::mutex &passLock()
{
    static std::mutex lock;
    return lock;
}

/// What the pass read of the database.
struct PassInputs
{
    std::vector<RelationScanItem> items;
    QHash<QString, QString> pathByRef;
    QHash<QString, FileType> typeByRef;
};

/// A column the query guarantees is not NULL, as text.
QString scannerColumnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

/// A size or a time the query guarantees is not NULL: stored as a number, as every writer stores it.
qint64 scannerColumnInteger(sqlite3_stmt *statement, int column, const QString &sql)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return qint64(sqlite3_column_double(statement, column));
    default:
        throw DatabaseError(-1, QStringLiteral("a file reference holds a size or time that is not a number"), sql);
    }
}

/// The usable file references, stepped straight from the prepared statement: on a pass over many files, building a
/// generic row (named columns, variant values) per reference cost as much as the rest of the read.
PassInputs readInputs(DatabaseQueue &db)
{
    static const QString sql = QStringLiteral(
        "SELECT id, current_path, file_type, size_bytes, mtime FROM file_refs "
        "WHERE status IN (?, ?) AND size_bytes IS NOT NULL AND mtime IS NOT NULL");
    const QByteArray ok = fileRefStatusRawValue(FileRefRecord::Status::Ok).toUtf8();
    const QByteArray relocated = fileRefStatusRawValue(FileRefRecord::Status::Relocated).toUtf8();
    PassInputs inputs;
    db.read([&](Database &database) {
        // Room for every reference at once: growing the tables row by row cost a tenth of the read.
        const qint64 references = database.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM file_refs"))->toInt64();
        inputs.items.reserve(std::size_t(references));
        inputs.pathByRef.reserve(references);
        inputs.typeByRef.reserve(references);
        // Rows of one type come in runs: the raw value of the row before is decoded once.
        QByteArray lastTypeText;
        FileType lastType = FileType::Other;
        database.withStatement(sql, [&](sqlite3_stmt *statement) {
            sqlite3_bind_text(statement, 1, ok.constData(), int(ok.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, relocated.constData(), int(relocated.size()), SQLITE_STATIC);
            for (;;) {
                const int rc = sqlite3_step(statement);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW)
                    throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(database.handle())), sql);
                const qint64 size = scannerColumnInteger(statement, 3, sql);
                const qint64 mtime = scannerColumnInteger(statement, 4, sql);
                const QString id = scannerColumnText(statement, 0);
                const QString path = scannerColumnText(statement, 1);
                const auto *typeText = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
                const int typeBytes = sqlite3_column_bytes(statement, 2);
                if (lastTypeText.isNull() || QByteArrayView(typeText, typeBytes) != lastTypeText) {
                    lastTypeText = QByteArray(typeText, typeBytes);
                    lastType = fileTypeFromRawValue(QString::fromUtf8(lastTypeText)).value_or(FileType::Other);
                }
                const FileType type = lastType;
                const QString fileName = lastPathComponent(path);
                // The folder is the path without its last component ("/a/b/c.txt" → "/a/b").
                QString directory = path.left(path.size() - fileName.size());
                while (directory.size() > 1 && directory.endsWith(u'/'))
                    directory.chop(1);
                inputs.items.push_back(RelationScanItem{id, directory, fileName, size, mtime});
                inputs.pathByRef.insert(id, path);
                inputs.typeByRef.insert(id, type);
            }
        });
    });
    return inputs;
}

QString perceptualKey(const RelationScanItem &item)
{
    return QStringLiteral("phash-v1:") + item.refId + QLatin1Char(':') + QString::number(item.sizeBytes)
        + QLatin1Char(':') + QString::number(item.mtimeNs);
}

RelationStore::Detected scannerStoreRelation(const DetectedRelation &relation)
{
    RelationStore::Detected detected{relation.kind, relation.naturalKey, relation.explain, relation.evidence, {}};
    detected.members.reserve(qsizetype(relation.members.size()));
    for (const DetectedRelation::Member &member : relation.members)
        detected.members.append(RelationStore::Member{member.refId, member.role});
    return detected;
}

} // namespace

RelationScanner::RelationScanner(std::shared_ptr<DatabaseQueue> db, Config config, ShouldContinue shouldContinue,
                                 PerceptualHashSource perceptualHashSource, ContentHasher contentHasher)
    : m_db(std::move(db))
    , m_config(config)
    , m_shouldContinue(std::move(shouldContinue))
    , m_perceptualHashSource(std::move(perceptualHashSource))
    , m_contentHasher(std::move(contentHasher))
{
    Q_ASSERT(m_db);
    Q_ASSERT(m_shouldContinue);
    if (!m_perceptualHashSource)
        m_perceptualHashSource = [](const QString &path, FileType type) { return PerceptualHashProvider::hash(path, type); };
    m_contentHasherIsThreadSafe = !m_contentHasher || m_config.contentHasherIsThreadSafe;
    m_contentHasherIsOwn = !m_contentHasher;
    if (!m_contentHasher)
        m_contentHasher = [](const QString &path, qint64 expectedSize) {
            return RelationScanner::streamingSHA256(path, expectedSize);
        };
}

RelationScanner::Summary RelationScanner::runDetectionPass(const QDateTime &now) const
{
    const std::lock_guard guard(passLock());
    return detectionPassLocked(now);
}

namespace {

/// The perceptual-hash lookup the proposal detector calls: each file at most once per pass, from the cache when
/// unchanged, and not again after three failed attempts on the same file version.
class PerceptualHashLookupForPass
{
public:
    PerceptualHashLookupForPass(const PassInputs &inputs, const RelationScanner::PerceptualHashSource &source)
        : m_inputs(inputs)
        , m_source(source)
    {
    }

    std::optional<PerceptualHash> operator()(const RelationScanItem &item)
    {
        if (m_asked.contains(item.refId))
            return m_memo.value(item.refId);
        m_asked.insert(item.refId);
        const QString key = perceptualKey(item);
        HashCaches &caches = hashCaches();
        std::optional<PerceptualHash> cached;
        int failures = 0;
        {
            const std::lock_guard guard(caches.lock);
            cached = caches.perceptualHashes.get(key);
            failures = caches.perceptualHashFailures.get(key).value_or(0);
        }
        if (cached) {
            m_memo.insert(item.refId, *cached);
            return cached;
        }
        if (failures > 2)
            return std::nullopt;
        const auto path = m_inputs.pathByRef.constFind(item.refId);
        const auto type = m_inputs.typeByRef.constFind(item.refId);
        if (path == m_inputs.pathByRef.constEnd() || type == m_inputs.typeByRef.constEnd())
            return std::nullopt;
        // A changed file counts as no attempt.
        if (!RelationScanner::diskSizeMatches(*path, item.sizeBytes))
            return std::nullopt;
        const std::optional<PerceptualHash> hash = m_source(*path, *type);
        {
            const std::lock_guard guard(caches.lock);
            if (!hash)
                caches.perceptualHashFailures.insert(key, failures + 1);
            else
                caches.perceptualHashes.insert(key, *hash);
        }
        if (hash)
            m_memo.insert(item.refId, *hash);
        return hash;
    }

private:
    const PassInputs &m_inputs;
    const RelationScanner::PerceptualHashSource &m_source;
    QSet<QString> m_asked;
    QHash<QString, PerceptualHash> m_memo;
};

/// The detectors' findings of the last pass with what they were found from. The detectors are pure functions of the
/// scan items, the content hashes and (the proposals) the perceptual-hash answers, so a pass over the same items
/// with the same hashes finds the same relations without running them: on a second pass with nothing changed they
/// were most of its work. Any changed item (path, size, time) or hash runs them all again. Touched only while the
/// pass lock is held.
struct DetectorMemo
{
    std::vector<RelationScanItem> items;
    QHash<QString, QString> contentHashes;
    std::vector<DetectedRelation> duplicates;
    std::vector<DetectedRelation> clusters;
    std::vector<DetectedRelation> fileSets;
    std::vector<DetectedRelation> proposals;
    /// The perceptual-hash answers the proposal detector got, in the order it asked: its proposals hold while each
    /// of them is answered the same (a picture that could not be made may be made on a later pass).
    std::vector<std::pair<RelationScanItem, std::optional<PerceptualHash>>> perceptualAnswers;
};

std::optional<DetectorMemo> &detectorMemo()
{
    // Never destroyed: a process that ends after a pass (`kitctl relations scan`) would spend tens of milliseconds of
    // its exit freeing what no one reads any more.
    static std::optional<DetectorMemo> &memo = *new std::optional<DetectorMemo>;
    return memo;
}

/// Tells the threads of a pass that its content hashes are final (read whole, or failed): a lookup waits for it.
class ScannerPublishedHashes
{
public:
    void publish()
    {
        const std::lock_guard guard(m_lock);
        m_published = true;
        m_done.notify_all();
    }

    void wait()
    {
        std::unique_lock guard(m_lock);
        m_done.wait(guard, [&] { return m_published; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_published = false;
};

/// What the four detectors found in one pass.
struct DetectorFindings
{
    std::vector<DetectedRelation> duplicates;
    std::vector<DetectedRelation> clusters;
    std::vector<DetectedRelation> proposals;
    std::vector<DetectedRelation> fileSets;
};

/// Runs the detectors, or takes the last pass's findings when its items and content hashes are the same and the
/// pictures answer the same. Files are read meanwhile: the proposals run on this thread, the clusters and file sets
/// on a helper, and this thread then reads files until the hashing ends; `hashes` gets the pass's content hashes.
DetectorFindings runDetectors(const PassInputs &inputs, relation_scanner::PassContentHashing &hashing,
                              relation_scanner::PassContentHashes &hashes, PerceptualHashLookupForPass &perceptualHash,
                              int threads)
{
    std::optional<DetectorMemo> &memo = detectorMemo();
    bool hashed = false;
    if (memo && memo->items == inputs.items) {
        hashes = hashing.finish();
        hashed = true;
        // Asked in the same order as the detector asked: up to the first different answer, the detector would
        // have asked exactly these.
        const bool sameAnswers = memo->contentHashes == hashes.byRef
            && std::all_of(memo->perceptualAnswers.begin(), memo->perceptualAnswers.end(),
                           [&](const auto &asked) { return perceptualHash(asked.first) == asked.second; });
        if (sameAnswers)
            return DetectorFindings{memo->duplicates, memo->clusters, memo->proposals, memo->fileSets};
    }
    memo.reset();

    DetectorMemo made;
    made.items = inputs.items;
    // The content hashes, for the detectors that ask for them on either thread, once the reading has ended.
    ScannerPublishedHashes published;
    std::exception_ptr hashingFailure;
    const ContentHashLookup contentHash = [&](const RelationScanItem &item) -> std::optional<QString> {
        published.wait();
        if (hashingFailure)
            return std::nullopt;
        const auto found = hashes.byRef.constFind(item.refId);
        return found == hashes.byRef.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    // The version clusters (their groups are made before any content hash is asked for), the file sets and the
    // duplicates, which ask for no picture, are found on a helper of the pass while this thread finds the proposals
    // and then helps read the files: one after another they took longer than the reading.
    // The file sets go first, the duplicates last: the clusters and the duplicates wait for the published hashes,
    // and what the helper leaves runs here, so this thread finds the duplicates once the reading is done while the
    // helper may still be finding the clusters.
    relation_scanner::ScanWorkers sideDetectors(3, std::min(1, threads - 1), [&](std::size_t index) {
        if (index == 0)
            made.fileSets = FileSetDetector().detect(inputs.items);
        else if (index == 1)
            made.clusters = VersionClusterDetector().detect(inputs.items, contentHash);
        else
            made.duplicates = DuplicateDetector().detect(inputs.items, contentHash);
    });
    // Published on every way out, before `sideDetectors` waits for a helper that may be waiting for them.
    const auto publishOnExit = qScopeGuard([&] { published.publish(); });
    made.proposals = DateStampedVersionProposalDetector(0.7).detect(
        inputs.items, [&](const RelationScanItem &item) {
            std::optional<PerceptualHash> answer = perceptualHash(item);
            made.perceptualAnswers.emplace_back(item, answer);
            return answer;
        });
    if (!hashed) {
        hashed = true;
        try {
            hashes = hashing.finish();
        } catch (const std::exception &) {
            hashingFailure = std::current_exception(); // thrown once the side detectors are done
        }
    }
    published.publish();
    try {
        sideDetectors.finish([] { return true; });
    } catch (...) {
        if (!hashingFailure)
            throw;
        // The hashing's own failure (a cancel among them) is what the pass reports.
        logCaughtException(lcRelationScanner(), "RelationScan",
                           QStringLiteral("a side detector failed after the hashing did"));
    }
    if (hashingFailure)
        std::rethrow_exception(hashingFailure);
    made.contentHashes = hashes.byRef;
    DetectorFindings findings{made.duplicates, made.clusters, made.proposals, made.fileSets};
    memo = std::move(made);
    return findings;
}

/// Where the database stands: the rows its connection changed since it opened, and the count of commits made by
/// other connections as the connection sees it. Both stay the same exactly while nothing is written.
struct ScannerDatabaseRevision
{
    qint64 changes = -1;
    qint64 otherCommits = -1;

    static ScannerDatabaseRevision of(Database &db)
    {
        return {db.fetchScalar(QStringLiteral("SELECT total_changes()"))->toInt64(),
                db.fetchScalar(QStringLiteral("PRAGMA data_version"))->toInt64()};
    }
    friend bool operator==(const ScannerDatabaseRevision &, const ScannerDatabaseRevision &) = default;
};

/// What the last pass found, with all it was found from beyond the database: a pass over the same database at the
/// same revision, whose files looked at are the same versions and whose pictures answer the same, finds the same
/// relations and the same stored groups, so it writes nothing. Kept only after a pass that committed and left
/// nothing for a later pass to retry (every file it wanted read, every relation written). Touched only while the
/// pass lock is held.
struct UnchangedPassProof
{
    std::weak_ptr<DatabaseQueue> db;
    ScannerDatabaseRevision revision;
    qint64 largeFileHashThreshold = 0;
    std::vector<std::pair<QString, std::optional<relation_scanner::DiskFileVersion>>> looked;
    PassInputs inputs;
    std::vector<std::pair<RelationScanItem, std::optional<PerceptualHash>>> perceptualAnswers;
    RelationScanner::Summary summary;
};

std::optional<UnchangedPassProof> &unchangedPassProof()
{
    // Never destroyed, as the detectors' memory above.
    static std::optional<UnchangedPassProof> &proof = *new std::optional<UnchangedPassProof>;
    return proof;
}

/// Files a helper thread checks at a time: a check is one stat, far shorter than handing out an index.
constexpr std::size_t kUnchangedCheckChunk = 256;

/// Whether every file the last pass looked at is still the version it saw. The files are checked on the pass's
/// threads together, as the pass itself read them, and the check stops at the first that changed.
bool lookedFilesUnchanged(
    const std::vector<std::pair<QString, std::optional<relation_scanner::DiskFileVersion>>> &looked, int threads)
{
    std::atomic<bool> changed = false;
    relation_scanner::ScanWorkers workers(
        (looked.size() + kUnchangedCheckChunk - 1) / kUnchangedCheckChunk, std::max(1, threads) - 1,
        [&](std::size_t chunk) {
            const std::size_t end = std::min(looked.size(), (chunk + 1) * kUnchangedCheckChunk);
            for (std::size_t i = chunk * kUnchangedCheckChunk; i < end && !changed.load(std::memory_order_relaxed); ++i) {
                if (relation_scanner::regularFileVersion(looked[i].first) != looked[i].second)
                    changed = true;
            }
        });
    return workers.finish([&] { return !changed.load(); }) && !changed.load();
}

/// The last pass's findings when nothing it was found from has changed.
std::optional<RelationScanner::Summary> unchangedPassSummary(const std::shared_ptr<DatabaseQueue> &db,
                                                             const RelationScanner::Config &config,
                                                             const RelationScanner::PerceptualHashSource &source)
{
    const std::optional<UnchangedPassProof> &proof = unchangedPassProof();
    if (!proof || proof->db.owner_before(db) || db.owner_before(proof->db)
        || proof->largeFileHashThreshold != config.largeFileHashThreshold)
        return std::nullopt;
    const ScannerDatabaseRevision revision = db->read([](Database &database) { return ScannerDatabaseRevision::of(database); });
    if (!(revision == proof->revision))
        return std::nullopt;
    if (!lookedFilesUnchanged(proof->looked, config.workerThreads))
        return std::nullopt;
    // A picture that could not be made may be made now.
    PerceptualHashLookupForPass perceptualHash(proof->inputs, source);
    for (const auto &[item, answer] : proof->perceptualAnswers) {
        if (!(perceptualHash(item) == answer))
            return std::nullopt;
    }
    return proof->summary;
}

} // namespace

void relation_scanner::forgetDetectorMemo()
{
    const std::lock_guard guard(passLock());
    detectorMemo().reset();
    unchangedPassProof().reset();
    relation_scanner::forgetPrefixDigests();
}

RelationScanner::Summary RelationScanner::detectionPassLocked(const QDateTime &now) const
{
    // A pass cancelled before it starts reads and writes nothing.
    if (!m_shouldContinue())
        throw Cancelled();

    {
        HashCaches &caches = hashCaches();
        const std::lock_guard guard(caches.lock);
        caches.perceptualHashes.setCapacity(m_config.perceptualHashCacheCapacity);
        caches.perceptualHashFailures.setCapacity(m_config.perceptualHashCacheCapacity);
    }

    if (const std::optional<Summary> unchanged = unchangedPassSummary(m_db, m_config, m_perceptualHashSource))
        return *unchanged;
    unchangedPassProof().reset();

    // Scan items and content hashes. Not const: the proof of an unchanged pass takes them over at the end.
    PassInputs inputs = readInputs(*m_db);
    relation_scanner::PassContentHashing hashing(
        *m_db, inputs.items, inputs.pathByRef, m_config.largeFileHashThreshold, m_contentHasher,
        relation_scanner::ContentHashingWork{std::max(1, m_config.workerThreads), m_contentHasherIsThreadSafe,
                                             m_shouldContinue, m_contentHasherIsOwn});
    // The detectors, all on the same items, while the files are read.
    PerceptualHashLookupForPass perceptualHash(inputs, m_perceptualHashSource);
    relation_scanner::PassContentHashes contentHashes;
    const DetectorFindings findings
        = runDetectors(inputs, hashing, contentHashes, perceptualHash, std::max(1, m_config.workerThreads));
    const std::vector<DetectedRelation> &duplicates = findings.duplicates;
    const std::vector<DetectedRelation> &clusters = findings.clusters;
    const std::vector<DetectedRelation> &proposals = findings.proposals;
    const std::vector<DetectedRelation> &fileSets = findings.fileSets;

    Summary summary;
    summary.scannedRefs = int(inputs.items.size());
    summary.duplicateGroups = int(duplicates.size());
    summary.versionClusters = int(clusters.size());
    summary.fileSetGroups = int(fileSets.size());

    // Everything the pass stores, with the content hashes it read, in one transaction.
    RelationStore::DetectionPass pass;
    pass.asserted.reserve(duplicates.size() + clusters.size() + fileSets.size());
    for (const std::vector<DetectedRelation> *relations : {&duplicates, &clusters, &fileSets}) {
        for (const DetectedRelation &relation : *relations)
            pass.asserted.push_back(scannerStoreRelation(relation));
    }
    pass.assertedKinds = {RelationGroupRecord::Kind::Duplicate, RelationGroupRecord::Kind::VersionCluster,
                          RelationGroupRecord::Kind::FileSet};
    pass.proposals.reserve(proposals.size());
    for (const DetectedRelation &proposal : proposals)
        pass.proposals.push_back(scannerStoreRelation(proposal));
    pass.proposalKind = RelationGroupRecord::Kind::VersionCluster;

    // Read inside the pass's transaction, after its last write: what the database stands at once it commits.
    ScannerDatabaseRevision revision;
    const RelationStore::DetectionPassResult stored = RelationStore(m_db).storeDetectionPass(
        pass, now,
        [this] {
            if (!m_shouldContinue())
                throw Cancelled();
        },
        [&contentHashes, &revision](Database &db) {
            relation_scanner::writePassContentHashes(db, contentHashes);
            revision = ScannerDatabaseRevision::of(db);
        });
    summary.proposedVersionClusters = stored.acceptedProposals;
    summary.removedStale = stored.removedStale;

    if (contentHashes.complete && stored.failedGroups == 0 && detectorMemo()) {
        // The pass is done with its inputs (the hashing is finished, the lookups asked): they are moved, not copied.
        UnchangedPassProof proof{m_db, revision, m_config.largeFileHashThreshold, std::move(contentHashes.looked),
                                 std::move(inputs), detectorMemo()->perceptualAnswers, summary};
        // A pass over what this one left removes nothing.
        proof.summary.removedStale = 0;
        unchangedPassProof() = std::move(proof);
    }
    return summary;
}

} // namespace zelvo
