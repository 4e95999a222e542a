/*
 * Finds files of one folder, stem and extension whose names mark them as versions of each other.
 * VersionMarkerNormalizer reduces each base name to a stem and markers, and groups are formed only
 * around stems that some candidate marks strongly. Tests on strength, group size and month stamps
 * come before any content hash is asked for; the hashes then show byte-identical members and
 * decide the fate of groups made of copies. clusterRelation turns a surviving group into a
 * relation, where modification time, not the number in the name, decides which member is latest.
 */
#include "kit/relations/relation_detectors.h"

#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_evidence.h"
#include "kit/relations/relation_key_hash.h"
#include "kit/relations/relation_text.h"
#include "kit/relations/version_marker_normalizer.h"
#include "kit/vocabulary/path_extension.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace zelvo {

using namespace relation_detectors;

namespace {

using Marker = VersionMarkerNormalizer::Marker;

// One group member with what its name yielded; item points into the vector given to detect. The
// markers may be empty, since an unmarked file joins the group when a strongly marked one shares
// its stem.
struct Analyzed
{
    const RelationScanItem *item = nullptr;
    QString stem;
    std::vector<Marker> markers;
    std::optional<VersionMarkerNormalizer::Strength> strength;
    std::optional<VersionMarkerNormalizer::CalendarStamp> calendarStamp;
};

/// Capture 1 of the first match as a number of ASCII digits; full-width digits match the expression but are no
/// version number.
std::optional<int> capturedNumber(const QRegularExpression &expression, const QString &text)
{
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Also empty when the expression matched but its first group took no part.
    const QStringView digits = match.capturedView(1);
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Searches the whole file name, extension included, whereas parenthesisedNumber looks only at the
// base name.
std::optional<int> markerNumber(const RelationScanItem &item)
{
    return capturedNumber(VersionMarkerNormalizer::versionNumberRegex(), item.fileName);
}

// Serves timeOrder as a fallback; failsMonthTest does not count these numbers as version numbers.
std::optional<int> parenthesisedNumber(const RelationScanItem &item)
{
    return capturedNumber(VersionMarkerNormalizer::parenNumberRegex(), pathBaseName(item.fileName));
}

bool hasStrongMember(const std::vector<Analyzed> &group)
{
    return std::any_of(group.begin(), group.end(), [](const Analyzed &member) {
        // An empty strength compares unequal to Strong, so members without one need no test of
        // their own.
        return member.strength == VersionMarkerNormalizer::Strength::Strong;
    });
}

/// Month stamps of different months without two distinct version numbers are monthly reports, not versions.
bool failsMonthTest(const std::vector<Analyzed> &group)
{
    // Stamps for May and June 2024 without a day make two months, so the group fails when its
    // names carry no version numbers. If the names also hold the numbers 1 and 2, it passes. A
    // stamp with a day is not counted as a month.
    std::set<std::pair<int, int>> months;
    std::set<int> numbers;
    for (const Analyzed &member : group) {
        const bool dated = std::find(member.markers.begin(), member.markers.end(), Marker::DateStamp)
            != member.markers.end();
        if (dated && member.calendarStamp && !member.calendarStamp->day)
            months.insert({member.calendarStamp->year, member.calendarStamp->month});
        if (const auto number = markerNumber(*member.item))
            numbers.insert(*number);
    }
    return months.size() >= 2 && numbers.size() < 2;
}

/// Lists of the names of members with equal size and content, each sorted, the lists sorted by their first name.
std::vector<QStringList> byteIdenticalSubgroups(const std::vector<Analyzed> &group, const ContentHashLookup &contentHash)
{
    // Asks for the hash of each member, whatever its size; one without a hash is left out and so
    // appears in no subgroup.
    std::map<QString, QStringList> byContent;
    for (const Analyzed &member : group) {
        if (const std::optional<QString> hash = contentHash(*member.item))
            byContent[QString::number(member.item->sizeBytes) + QLatin1Char(':') + *hash].append(member.item->fileName);
    }
    std::vector<QStringList> subgroups;
    for (auto &[key, names] : byContent) {
        if (names.size() < 2)
            continue;
        std::sort(names.begin(), names.end(), composedLess);
        subgroups.push_back(names);
    }
    // Taking the first name is valid because lists with fewer than two names were skipped above.
    std::sort(subgroups.begin(), subgroups.end(),
              [](const QStringList &a, const QStringList &b) { return composedLess(a.first(), b.first()); });
    return subgroups;
}

// True only when each member has markers and all of them are ParenCopy. A single unmarked member
// makes it false, so an original beside its numbered copies is not treated as copies alone.
bool isCopyOnly(const std::vector<Analyzed> &group)
{
    for (const Analyzed &member : group) {
        if (member.markers.empty())
            return false;
        for (Marker marker : member.markers) {
            if (marker != Marker::ParenCopy)
                return false;
        }
    }
    return true;
}

/// "consistent" when modification times rise with the version numbers, "inconsistent" when not, nothing when fewer
/// than two members carry a number.
std::optional<QString> timeOrder(const std::vector<Analyzed> &group)
{
    std::vector<std::pair<int, qint64>> timeline;
    for (const Analyzed &member : group) {
        // A version number in the name takes precedence over a number in parentheses.
        std::optional<int> number = markerNumber(*member.item);
        if (!number)
            number = parenthesisedNumber(*member.item);
        if (number)
            timeline.emplace_back(*number, member.item->mtimeNs);
    }
    if (timeline.size() < 2)
        return std::nullopt;
    // Pairs are ordered by number and then by time, so members with the same number cannot
    // contradict each other. Numbers 1, 2, 3 with times 10, 30, 20 are inconsistent; with times
    // 10, 20, 20 they are consistent, as equal times do not count as a step back.
    std::stable_sort(timeline.begin(), timeline.end());
    const bool consistent = std::is_sorted(timeline.begin(), timeline.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
    return consistent ? QStringLiteral("consistent") : QStringLiteral("inconsistent");
}

/// Oldest first by modification time, equal times by file name; members equal in both keep group order.
void sortInVersionOrder(std::vector<const RelationScanItem *> &members)
{
    std::stable_sort(members.begin(), members.end(), [](const RelationScanItem *a, const RelationScanItem *b) {
        if (a->mtimeNs != b->mtimeNs)
            return a->mtimeNs < b->mtimeNs;
        return composedLess(a->fileName, b->fileName);
    });
}

DetectedRelation clusterRelation(const QString &clusterKey, const std::vector<Analyzed> &group,
                                 const std::vector<QStringList> &identical)
{
    // Relies on the key layout built in detect: folder, stem and extension, with the extension
    // possibly empty. The references below point into this list, which therefore has to stay alive
    // and unchanged.
    const QStringList keyParts = clusterKey.split(kKeySeparator);
    const QString &directory = keyParts.at(0);
    const QString &stem = keyParts.at(1);
    const QString &extension = keyParts.at(2);

    QStringList markerNames;
    for (const Analyzed &member : group) {
        for (Marker marker : member.markers) {
            const QString name = VersionMarkerNormalizer::markerRawValue(marker);
            if (!markerNames.contains(name))
                markerNames.append(name);
        }
    }
    // Sorted so that the explanation and the evidence do not depend on the order of the members.
    std::sort(markerNames.begin(), markerNames.end(), composedLess);
    const std::optional<QString> order = timeOrder(group);

    QString explain = QString::fromUtf8("同目录同类型（")
        + (extension.isEmpty() ? QString::fromUtf8("无扩展名") : extension) + QString::fromUtf8("），主干「") + stem
        + QString::fromUtf8("」相同，") + QString::fromUtf8("带标记：") + markerNames.join(QString::fromUtf8("、"));
    // With fewer than two numbered members the order is empty, neither branch applies, and the
    // text says nothing about times.
    if (order == QLatin1String("consistent"))
        explain += QString::fromUtf8("；修改时间与版本序一致");
    else if (order)
        explain += QString::fromUtf8("；⚠️修改时间与版本序不一致");
    if (!identical.empty()) {
        QStringList written;
        for (const QStringList &names : identical)
            written.append(QString::fromUtf8("「") + names.join(QString::fromUtf8("」=「")) + QString::fromUtf8("」"));
        explain += QString::fromUtf8("；其中字节级相同：") + written.join(QStringLiteral(" / "));
    }

    std::vector<const RelationScanItem *> members;
    for (const Analyzed &member : group)
        members.push_back(member.item);
    sortInVersionOrder(members);

    DetectedRelation relation;
    relation.kind = RelationGroupRecord::Kind::VersionCluster;
    // Hashes only folder, stem and extension, so the key stays the same when a version is added to
    // the group or removed from it.
    relation.naturalKey = QStringLiteral("version_cluster:") + RelationKeyHash::stable(clusterKey);
    relation.explain = explain;
    // An unknown time order is written as an explicit null, so the timeOrder entry is present in
    // each version cluster.
    relation.evidence = RelationEvidence::encode({
        {QStringLiteral("dir"), directory},
        {QStringLiteral("stem"), stem},
        {QStringLiteral("ext"), extension},
        {QStringLiteral("markers"), markerNames},
        {QStringLiteral("timeOrder"), order ? RelationEvidence::Value(*order) : RelationEvidence::Value(RelationEvidence::Null{})},
        {QStringLiteral("byteIdentical"), identical},
    });
    // Needs a non-empty group, which the minimum of two members in detect ensures.
    const QString &latest = members.back()->refId;
    for (const RelationScanItem *item : members) {
        relation.members.push_back({item->refId, item->refId == latest ? RelationMemberRecord::Role::Latest
                                                                       : RelationMemberRecord::Role::Superseded});
    }
    return relation;
}

} // namespace

std::vector<DetectedRelation> VersionClusterDetector::detect(const std::vector<RelationScanItem> &items,
                                                             const ContentHashLookup &contentHash) const
{
    // Only a group with a strong member is kept, and all its members share its stem: the stems of the strong
    // candidates are gathered first, and only candidates with one of those stems are grouped (by folder, stem and
    // extension), so most names are never made into a key. The tests of a single name come after the stem's, as
    // they decide for that name alone.
    struct Stripped
    {
        const RelationScanItem *item;
        VersionMarkerNormalizer::StripResult result;
    };
    // Applied both when strong stems are gathered and when candidates are grouped. Very short,
    // purely numeric and serial stems would tie together files that merely share a naming scheme.
    const auto joins = [](const VersionMarkerNormalizer::StripResult &stripped) {
        return characterCount(stripped.stem) >= 2 && !isAllNumeric(stripped.stem)
            && !VersionMarkerNormalizer::isSerialFamily(stripped.stem);
    };
    std::vector<Stripped> stripped;
    stripped.reserve(items.size());
    QSet<QString> strongStems;
    for (const RelationScanItem &item : items) {
        if (!isCandidate(item))
            continue;
        Stripped &entry = stripped.emplace_back(Stripped{&item, VersionMarkerNormalizer::normalize(pathBaseName(item.fileName))});
        if (entry.result.strength == VersionMarkerNormalizer::Strength::Strong && joins(entry.result))
            strongStems.insert(entry.result.stem);
    }
    if (strongStems.isEmpty())
        return {};
    std::unordered_map<QString, std::vector<Analyzed>> groups;
    for (Stripped &entry : stripped) {
        // The stem set knows neither folder nor extension, so a strong name in one folder also
        // lets through same-stem files in another. hasStrongMember later checks each group by
        // itself.
        if (!strongStems.contains(entry.result.stem) || !joins(entry.result))
            continue;
        const RelationScanItem &item = *entry.item;
        // Has to come before the next statement, which moves the stem out of the entry.
        const QString key = item.directory + kKeySeparator + entry.result.stem + kKeySeparator + extensionPart(item.fileName);
        groups[key].push_back(Analyzed{&item, std::move(entry.result.stem), std::move(entry.result.markers),
                                       entry.result.strength, entry.result.calendarStamp});
    }

    // The tests of a group, in order; the first that fails drops it.
    std::vector<DetectedRelation> relations;
    for (const auto &[key, group] : groups) {
        // Groups of 2 to 8 members are kept. These tests need only the names, so a group that
        // fails here costs no content hashing.
        if (group.size() < 2 || !hasStrongMember(group) || group.size() > 8 || failsMonthTest(group))
            continue;
        const std::vector<QStringList> identical = byteIdenticalSubgroups(group, contentHash);
        // Names that differ only by copy numbers are weak evidence of versions; such a group is
        // kept only if at least two members have equal content.
        if (identical.empty() && isCopyOnly(group))
            continue;
        relations.push_back(clusterRelation(key, group, identical));
    }
    sortByNaturalKey(relations);
    return relations;
}

} // namespace zelvo
