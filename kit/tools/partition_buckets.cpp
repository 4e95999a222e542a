/*
 * Sorts files into named buckets by a key computed from each file's name or modification time. The
 * dimension picks how the key and the display name are derived, a sorted map collects the files
 * under each key, and the map's order becomes the bucket order. Keys are kept apart from display
 * names, so the order of type and month buckets does not depend on the anchor language.
 */
#include "kit/tools/partition_buckets.h"

#include "kit/database/file_type.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/path_extension.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <map>

namespace zelvo {

namespace {

/// Files grouped under a key, the keys kept in the order `Less` gives and the files in input order.
template <typename Key, typename Less = std::less<Key>>
struct PartitionKeyedLists
{
    std::map<Key, PartitionBucket, Less> byKey;
    void add(const Key &key, const QString &name, const QString &id)
    {
        // The first file of a key names its bucket and names passed later for that key are
        // ignored, so a name must follow from the key alone.
        auto [entry, inserted] = byKey.try_emplace(key);
        if (inserted)
            entry->second.name = name;
        entry->second.fileRefIds.append(id);
    }
    QList<PartitionBucket> buckets() const
    {
        QList<PartitionBucket> list;
        for (const auto &[key, bucket] : byKey)
            list.append(bucket);
        return list;
    }
};

/// Year × 100 + month of the instant in UTC; −1 without a time. The nanoseconds are floored to milliseconds, so an
/// instant just before 1970 (or before any month's start) stays in the month it lies in.
qint64 partitionMonthKey(const std::optional<qint64> &mtime)
{
    // −1 is free to mark a missing time: 64-bit nanoseconds reach only from 1677 to 2262, so a
    // real time never gives a negative key.
    if (!mtime)
        return -1;
    // Integer division truncates toward zero: −1 ns gives 0 ms with remainder −1, and the
    // decrement makes it −1 ms, so the key is 196912 and not 197001.
    qint64 msecs = *mtime / 1'000'000;
    if (*mtime % 1'000'000 < 0)
        --msecs;
    const QDate date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()).date();
    return qint64(date.year()) * 100 + date.month();
}

} // namespace

PartitionFact PartitionFact::of(const FileFacts &facts)
{
    return {facts.id, facts.name, facts.mtime};
}

PartitionBuckets PartitionBuckets::of(const QList<FileFacts> &facts, PartitionDimension dimension,
                                      CanonicalLanguage anchor)
{
    QList<PartitionFact> read;
    read.reserve(facts.size());
    for (const FileFacts &fact : facts)
        read.append(PartitionFact::of(fact));
    return of(read, dimension, anchor);
}

PartitionBuckets PartitionBuckets::of(const QList<PartitionFact> &facts, PartitionDimension dimension,
                                      CanonicalLanguage anchor)
{
    PartitionBuckets result;
    switch (dimension) {
    case PartitionDimension::Type: {
        PartitionKeyedLists<QString> lists;
        for (const PartitionFact &fact : facts) {
            const FileType type = inferFileType(fact.name);
            lists.add(fileTypeRawValue(type), GeneratedName::fileType(type, anchor), fact.id);
        }
        result.buckets = lists.buckets();
        break;
    }
    case PartitionDimension::Ext: {
        PartitionKeyedLists<QString> lists;
        for (const PartitionFact &fact : facts) {
            // Lower-casing first lets the extensions "PDF" and "pdf" share the key "pdf" and one
            // bucket named "PDF".
            const QString key = pathExtension(fact.name).toLower();
            if (key.isEmpty())
                result.unsorted.append(fact.id);
            else
                lists.add(key, key.toUpper(), fact.id);
        }
        result.buckets = lists.buckets();
        break;
    }
    case PartitionDimension::Mtime: {
        // Descending keys put 202403 before 202312, and −1 lies below every real month, so the
        // bucket of unknown times ends the list.
        PartitionKeyedLists<qint64, std::greater<qint64>> lists;
        for (const PartitionFact &fact : facts) {
            const qint64 key = partitionMonthKey(fact.mtime);
            lists.add(key,
                      key < 0 ? GeneratedName::unknownTime(anchor)
                              : GeneratedName::monthBucket(key / 100, key % 100, anchor),
                      fact.id);
        }
        result.buckets = lists.buckets();
        break;
    }
    }
    return result;
}

} // namespace zelvo
