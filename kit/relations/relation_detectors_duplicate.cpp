/*
 * Finds files with equal contents in two stages, first by byte size and then, within one size, by
 * the hash text that contentHash returns. Each bucket of two or more files becomes a Duplicate
 * relation whose members have no role, as no copy ranks above another. The final sort by natural
 * key removes the undefined order of the size map.
 */
#include "kit/relations/relation_detectors.h"

#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_evidence.h"
#include "kit/relations/relation_text.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace zelvo {

using namespace relation_detectors;

std::vector<DetectedRelation> DuplicateDetector::detect(const std::vector<RelationScanItem> &items,
                                                        const ContentHashLookup &contentHash) const
{
    // Size groups first: a file's contents are hashed only when another candidate has exactly its size.
    std::unordered_map<qint64, std::vector<const RelationScanItem *>> bySize;
    for (const RelationScanItem &item : items) {
        // Without the lower bound all empty files would share size 0 and be candidates for one
        // large duplicate group.
        if (item.sizeBytes >= 1 && isCandidate(item))
            bySize[item.sizeBytes].push_back(&item);
    }

    std::vector<DetectedRelation> relations;
    for (const auto &[size, sameSize] : bySize) {
        if (sameSize.size() < 2)
            continue;
        // Buckets by hash text, each keeping candidate order; the order of the buckets does not matter.
        std::map<QString, std::vector<const RelationScanItem *>> byHash;
        for (const RelationScanItem *item : sameSize) {
            // A file without a hash drops out alone: of three files of one size, the other two can
            // still form a pair.
            if (const std::optional<QString> hash = contentHash(*item))
                byHash[*hash].push_back(item);
        }
        for (auto &[hash, bucket] : byHash) {
            if (bucket.size() < 2)
                continue;
            std::stable_sort(bucket.begin(), bucket.end(), [](const RelationScanItem *a, const RelationScanItem *b) {
                return composedLess(a->fileName, b->fileName);
            });
            DetectedRelation relation;
            relation.kind = RelationGroupRecord::Kind::Duplicate;
            // Built from the content alone, so the key stays the same when copies are renamed or
            // further copies appear.
            relation.naturalKey = QStringLiteral("duplicate:%1:%2").arg(size).arg(hash);
            relation.explain = QString::fromUtf8("字节完全一致（共 ") + QString::number(bucket.size())
                + QString::fromUtf8(" 份）");
            QStringList names;
            for (const RelationScanItem *item : bucket) {
                relation.members.push_back({item->refId, std::nullopt});
                names.append(item->fileName);
            }
            relation.evidence = RelationEvidence::encode({{QStringLiteral("sizeBytes"), size},
                                                          {QStringLiteral("contentHash"), hash},
                                                          {QStringLiteral("names"), names}});
            relations.push_back(std::move(relation));
        }
    }
    sortByNaturalKey(relations);
    return relations;
}

} // namespace zelvo
