#include "kit/relations/relation_scanner.h"

#include "kit/base/path_normalization.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/relations/perceptual_hash_provider.h"
#include "kit/relations/relation_detectors.h"
#include "kit/relations/relation_scan_item.h"
#include "kit/relations/relation_scanner_caches.h"
#include "kit/relations/relation_store.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <mutex>
#include <unordered_map>

namespace zelvo {

namespace {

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

PassInputs readInputs(DatabaseQueue &db)
{
    const std::vector<Row> rows = db.read([](Database &database) {
        return database.fetchAll(QStringLiteral("SELECT id, current_path, file_type, size_bytes, mtime FROM file_refs "
                                                "WHERE status IN (?, ?) AND size_bytes IS NOT NULL AND mtime IS NOT NULL"),
                                 {fileRefStatusRawValue(FileRefRecord::Status::Ok),
                                  fileRefStatusRawValue(FileRefRecord::Status::Relocated)});
    });
    PassInputs inputs;
    inputs.items.reserve(rows.size());
    for (const Row &row : rows) {
        const std::optional<qint64> size = row.optionalInt64(u"size_bytes");
        const std::optional<qint64> mtime = row.optionalInt64(u"mtime");
        if (!size || !mtime)
            continue;
        const QString id = row.text(u"id");
        const QString path = row.text(u"current_path");
        const QString fileName = lastPathComponent(path);
        // The folder is the path without its last component ("/a/b/c.txt" → "/a/b").
        QString directory = path.left(path.size() - fileName.size());
        while (directory.size() > 1 && directory.endsWith(u'/'))
            directory.chop(1);
        inputs.items.push_back(RelationScanItem{id, directory, fileName, *size, *mtime});
        inputs.pathByRef.insert(id, path);
        inputs.typeByRef.insert(id, fileTypeFromRawValue(row.text(u"file_type")).value_or(FileType::Other));
    }
    return inputs;
}

QString contentKey(const RelationScanItem &item)
{
    return item.refId + QLatin1Char(':') + QString::number(item.sizeBytes) + QLatin1Char(':')
        + QString::number(item.mtimeNs);
}

QString perceptualKey(const RelationScanItem &item)
{
    return QStringLiteral("phash-v1:") + contentKey(item);
}

QString describe(const std::exception &error)
{
    if (const auto *storeError = dynamic_cast<const RelationStore::StoreError *>(&error))
        return storeError->description();
    return QString::fromUtf8(error.what());
}

QList<RelationStore::Member> storeMembers(const DetectedRelation &relation)
{
    QList<RelationStore::Member> members;
    members.reserve(qsizetype(relation.members.size()));
    for (const DetectedRelation::Member &member : relation.members)
        members.append(RelationStore::Member{member.refId, member.role});
    return members;
}

QSet<QString> naturalKeys(const std::vector<DetectedRelation> &relations)
{
    QSet<QString> keys;
    for (const DetectedRelation &relation : relations)
        keys.insert(relation.naturalKey);
    return keys;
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

/// The content hashes of the pass: only for files that share their positive size with another scanned file and are
/// no larger than the limit; from the cache when the file is unchanged since it was hashed.
QHash<QString, QString> contentHashes(const PassInputs &inputs, const RelationScanner::Config &config,
                                      const RelationScanner::ContentHasher &hasher)
{
    std::unordered_map<qint64, std::vector<const RelationScanItem *>> bySize;
    for (const RelationScanItem &item : inputs.items) {
        if (item.sizeBytes > 0)
            bySize[item.sizeBytes].push_back(&item);
    }
    HashCaches &caches = hashCaches();
    QHash<QString, QString> hashes;
    for (const auto &[size, sameSize] : bySize) {
        if (sameSize.size() < 2 || size > config.largeFileHashThreshold)
            continue;
        for (const RelationScanItem *item : sameSize) {
            const auto path = inputs.pathByRef.constFind(item->refId);
            if (path == inputs.pathByRef.constEnd())
                continue;
            const QString key = contentKey(*item);
            std::optional<QByteArray> cached;
            {
                const std::lock_guard guard(caches.lock);
                cached = caches.contentHashes.get(key);
            }
            if (cached) {
                hashes.insert(item->refId, QString::fromLatin1(cached->toHex()));
                continue;
            }
            // A file that changed since its reference was refreshed is not hashed under its old key; nothing is
            // cached, so the next pass tries again.
            if (!RelationScanner::diskSizeMatches(*path, item->sizeBytes))
                continue;
            const std::optional<QString> hash = hasher(*path, item->sizeBytes);
            if (!hash)
                continue;
            {
                const std::lock_guard guard(caches.lock);
                caches.contentHashes.insert(key, QByteArray::fromHex(hash->toLatin1()));
            }
            hashes.insert(item->refId, *hash);
        }
    }
    return hashes;
}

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

} // namespace

RelationScanner::Summary RelationScanner::detectionPassLocked(const QDateTime &now) const
{
    // A pass cancelled before it starts reads and writes nothing.
    if (!m_shouldContinue())
        throw Cancelled();

    {
        HashCaches &caches = hashCaches();
        const std::lock_guard guard(caches.lock);
        caches.contentHashes.setCapacity(m_config.contentHashCacheCapacity);
        caches.perceptualHashes.setCapacity(m_config.perceptualHashCacheCapacity);
        caches.perceptualHashFailures.setCapacity(m_config.perceptualHashCacheCapacity);
    }

    // Scan items and content hashes.
    const PassInputs inputs = readInputs(*m_db);
    const QHash<QString, QString> hashes = contentHashes(inputs, m_config, m_contentHasher);
    const ContentHashLookup contentHash = [&hashes](const RelationScanItem &item) -> std::optional<QString> {
        const auto found = hashes.constFind(item.refId);
        return found == hashes.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };

    // The detectors, all on the same items.
    const std::vector<DetectedRelation> duplicates = DuplicateDetector().detect(inputs.items, contentHash);
    const std::vector<DetectedRelation> clusters = VersionClusterDetector().detect(inputs.items, contentHash);
    PerceptualHashLookupForPass perceptualHash(inputs, m_perceptualHashSource);
    const std::vector<DetectedRelation> proposals
        = DateStampedVersionProposalDetector(0.7).detect(inputs.items, std::ref(perceptualHash));
    const std::vector<DetectedRelation> fileSets = FileSetDetector().detect(inputs.items);

    Summary summary;
    summary.scannedRefs = int(inputs.items.size());
    summary.duplicateGroups = int(duplicates.size());
    summary.versionClusters = int(clusters.size());
    summary.fileSetGroups = int(fileSets.size());

    // Asserted relations, then the groups the pass no longer finds.
    const RelationStore store(m_db);
    for (const std::vector<DetectedRelation> *relations : {&duplicates, &clusters, &fileSets}) {
        for (const DetectedRelation &relation : *relations) {
            if (!m_shouldContinue())
                throw Cancelled();
            try {
                store.upsert(relation.kind, relation.naturalKey, relation.explain, relation.evidence,
                             storeMembers(relation), now, m_shouldContinue);
            } catch (const std::exception &error) {
                qWarning().noquote() << QString::fromUtf8("[QXT-158] relation upsert 失败（跳过该簇继续）：")
                        + relation.naturalKey + QString::fromUtf8(" — ") + describe(error);
            }
        }
    }
    summary.removedStale += store.reconcileAsserted(RelationGroupRecord::Kind::Duplicate, naturalKeys(duplicates),
                                                    m_shouldContinue);
    summary.removedStale += store.reconcileAsserted(RelationGroupRecord::Kind::VersionCluster, naturalKeys(clusters),
                                                    m_shouldContinue);
    summary.removedStale += store.reconcileAsserted(RelationGroupRecord::Kind::FileSet, naturalKeys(fileSets),
                                                    m_shouldContinue);

    // Proposals that an asserted, confirmed or dismissed group already covers are dropped.
    std::vector<const DetectedRelation *> kept;
    for (const DetectedRelation &proposal : proposals) {
        if (!m_shouldContinue())
            continue;
        bool suppressed = false;
        try {
            QStringList memberIds;
            for (const DetectedRelation::Member &member : proposal.members)
                memberIds.append(member.refId);
            suppressed = store.isProposalSuppressed(proposal.kind, memberIds);
        } catch (const std::exception &error) {
            qWarning().noquote() << QString::fromUtf8("[QXT-161] proposal 压制判定失败（按不压制处理）：")
                    + proposal.naturalKey + QString::fromUtf8(" — ") + describe(error);
        }
        if (!suppressed)
            kept.push_back(&proposal);
    }

    // The kept proposals, then the proposals no longer kept.
    QSet<QString> keptKeys;
    for (const DetectedRelation *proposal : kept) {
        keptKeys.insert(proposal->naturalKey);
        if (!m_shouldContinue())
            throw Cancelled();
        try {
            if (store.upsertProposal(proposal->kind, proposal->naturalKey, proposal->explain, proposal->evidence,
                                     storeMembers(*proposal), now, m_shouldContinue))
                ++summary.proposedVersionClusters;
        } catch (const std::exception &error) {
            qWarning().noquote() << QString::fromUtf8("[QXT-161] relation proposal upsert 失败（跳过该簇继续）：")
                    + proposal->naturalKey + QString::fromUtf8(" — ") + describe(error);
        }
    }
    summary.removedStale += store.reconcileProposed(RelationGroupRecord::Kind::VersionCluster, keptKeys,
                                                    m_shouldContinue);
    return summary;
}

} // namespace zelvo
