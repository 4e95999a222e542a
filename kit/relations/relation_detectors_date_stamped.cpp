/*
 * Proposes dated files as versions of one document when their names reduce to the same stem and
 * their pictures look alike. Items are filtered by name and keyed by folder, stem and extension;
 * each group then goes through the cheap name and size tests, and perceptual hashes are asked for
 * only when those pass. A surviving group becomes a VersionCluster relation with its members
 * ordered by modification time. The relations are sorted by natural key at the end because the
 * hash map gives its groups in no defined order.
 */
#include "kit/relations/relation_detectors.h"

#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_evidence.h"
#include "kit/relations/relation_key_hash.h"
#include "kit/relations/relation_text.h"
#include "kit/relations/version_marker_normalizer.h"
#include "kit/vocabulary/path_extension.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace zelvo {

using namespace relation_detectors;

namespace {

using CalendarStamp = VersionMarkerNormalizer::CalendarStamp;

// Points into the item vector handed to detect, so a candidate is valid only as long as that
// vector is.
struct Candidate
{
    const RelationScanItem *item = nullptr;
    QString stem;
    // Empty when the written name yields no calendar stamp; the member then stays in the group but
    // adds nothing to the count of distinct dates.
    std::optional<CalendarStamp> stamp;
};

// Inclusive: a group of 8 is examined, a group of 9 is dropped whole. This also bounds
// groupSimilarity at 28 comparisons.
constexpr std::size_t kLargestGroup = 8;
// Inclusive as well: sizes of 100 and 300 bytes pass, 100 and 301 do not.
constexpr double kLargestSizeRatio = 3.0;

/// Whether the name carries a date and nothing else the normalizer recognises; its stem when it does.
std::optional<QString> dateOnlyStem(const QString &baseName)
{
    const VersionMarkerNormalizer::StripResult stripped = VersionMarkerNormalizer::normalize(baseName);
    if (stripped.markers.empty())
        return std::nullopt;
    for (VersionMarkerNormalizer::Marker marker : stripped.markers) {
        if (marker != VersionMarkerNormalizer::Marker::DateStamp)
            return std::nullopt;
    }
    // Stems this short or generic could bring unrelated files together under one key.
    if (characterCount(stripped.stem) < 2 || isAllNumeric(stripped.stem)
        || VersionMarkerNormalizer::isSerialFamily(stripped.stem))
        return std::nullopt;
    return stripped.stem;
}

/// The cheap tests, before any picture is asked for: group size, two distinct dates, sizes of the same order.
bool passesNameTests(const std::vector<Candidate> &group)
{
    if (group.size() < 2 || group.size() > kLargestGroup)
        return false;
    // The set merges equal dates: three members dated 1 May, 1 May and 2 May count as two, while
    // two members of the same day fail.
    std::set<CalendarStamp> stamps;
    for (const Candidate &member : group) {
        if (member.stamp)
            stamps.insert(*member.stamp);
    }
    if (stamps.size() < 2)
        return false;
    const auto [smallest, largest] = std::minmax_element(group.begin(), group.end(), [](const Candidate &a, const Candidate &b) {
        return a.item->sizeBytes < b.item->sizeBytes;
    });
    // The test for at least one byte comes before the division, so the ratio never has a zero
    // divisor.
    const qint64 minimum = smallest->item->sizeBytes;
    return minimum >= 1 && double(largest->item->sizeBytes) / double(minimum) <= kLargestSizeRatio;
}

/// The least pairwise similarity of the members' pictures; nothing as soon as one member has no hash or two
/// members are the same file.
std::optional<double> groupSimilarity(const std::vector<Candidate> &group, const PerceptualHashLookup &perceptualHash)
{
    std::vector<PerceptualHash> hashes;
    QSet<QString> refIds;
    for (const Candidate &member : group) {
        const std::optional<PerceptualHash> hash = perceptualHash(*member.item);
        if (!hash)
            return std::nullopt;
        hashes.push_back(*hash);
        refIds.insert(member.item->refId);
    }
    // A repeated refId leaves the set smaller than the group; without this test a file would be
    // compared with itself.
    if (std::size_t(refIds.size()) != group.size())
        return std::nullopt;
    // Pair similarities of 0.95, 0.9 and 0.7 give 0.7, so one picture that differs rejects the
    // whole group instead of being left out of it.
    double least = 1.0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        for (std::size_t j = i + 1; j < hashes.size(); ++j)
            least = std::min(least, hashes[i].similarity(hashes[j]));
    }
    return least;
}

} // namespace

std::vector<DetectedRelation> DateStampedVersionProposalDetector::detect(const std::vector<RelationScanItem> &items,
                                                                         const PerceptualHashLookup &perceptualHash) const
{
    std::unordered_map<QString, std::vector<Candidate>> groups;
    for (const RelationScanItem &item : items) {
        if (item.sizeBytes < 1 || !isCandidate(item))
            continue;
        const QString baseName = pathBaseName(item.fileName);
        // A date is read only where a year begins with "20": most names are not looked at further.
        if (!baseName.contains(QLatin1StringView("20")))
            continue;
        std::optional<QString> stem = dateOnlyStem(baseName);
        if (!stem)
            continue;
        // Built before the stem is moved into the candidate below. An empty extension still takes
        // its place after the second separator, so splitting the key gives folder, stem and
        // extension at fixed positions.
        const QString key = item.directory + kKeySeparator + *stem + kKeySeparator + extensionPart(item.fileName);
        // The date comes from the name as written, not from the normalised text.
        groups[key].push_back(Candidate{&item, std::move(*stem), VersionMarkerNormalizer::calendarStamp(baseName)});
    }

    std::vector<DetectedRelation> relations;
    for (const auto &[key, group] : groups) {
        if (!passesNameTests(group))
            continue;
        const std::optional<double> similarity = groupSimilarity(group, perceptualHash);
        // A similarity equal to the threshold is accepted.
        if (!similarity || *similarity < m_threshold)
            continue;

        const QStringList keyParts = key.split(kKeySeparator);
        const qint64 percent = roundedPercent(*similarity);
        // Being ordered, the set lists each date once and in ascending order in the evidence,
        // whatever order the members have.
        std::set<CalendarStamp> stamps;
        for (const Candidate &member : group) {
            if (member.stamp)
                stamps.insert(*member.stamp);
        }
        QStringList dates;
        for (const CalendarStamp &stamp : stamps)
            dates.append(calendarStampText(stamp));

        // The newest file is the latest version, whatever the date in its name.
        std::vector<const RelationScanItem *> members;
        for (const Candidate &member : group)
            members.push_back(member.item);
        // Equal times fall back to the file name, so the choice of the latest member depends on
        // scan order only when both are equal.
        std::stable_sort(members.begin(), members.end(), [](const RelationScanItem *a, const RelationScanItem *b) {
            if (a->mtimeNs != b->mtimeNs)
                return a->mtimeNs < b->mtimeNs;
            return composedLess(a->fileName, b->fileName);
        });

        DetectedRelation relation;
        relation.kind = RelationGroupRecord::Kind::VersionCluster;
        // The prefix differs from the "version_cluster:" of VersionClusterDetector, so the same
        // folder, stem and extension give distinct natural keys in the two detectors.
        relation.naturalKey = QStringLiteral("version_cluster_proposal:") + RelationKeyHash::stable(key);
        relation.explain = QString::fromUtf8("主干「") + keyParts.at(1) + QString::fromUtf8("」相同、日期递进，且内容高度相似（")
            + QString::number(percent) + QString::fromUtf8("% 相同）");
        relation.evidence = RelationEvidence::encode({
            {QStringLiteral("dir"), keyParts.at(0)},
            {QStringLiteral("stem"), keyParts.at(1)},
            {QStringLiteral("ext"), keyParts.at(2)},
            {QStringLiteral("dates"), dates},
            {QStringLiteral("hashMethod"), QStringLiteral("quicklook_phash_v1")},
            {QStringLiteral("thresholdPercent"), roundedPercent(m_threshold)},
            {QStringLiteral("minimumSimilarityPercent"), percent},
        });
        // Roles follow position: the last member after the sort is Latest, those before it are
        // Superseded.
        for (std::size_t i = 0; i < members.size(); ++i) {
            relation.members.push_back({members[i]->refId, i + 1 == members.size() ? RelationMemberRecord::Role::Latest
                                                                                   : RelationMemberRecord::Role::Superseded});
        }
        relations.push_back(std::move(relation));
    }
    sortByNaturalKey(relations);
    return relations;
}

} // namespace zelvo
