#include "kit/tools/partition_buckets.h"

#include "kit/database/file_type.h"
#include "kit/vocabulary/generated_name.h"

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

/// The platform's path extension: the text after the last dot of the name; none for a leading dot alone.
QString partitionExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

/// Year × 100 + month of the instant in UTC; −1 without a time.
qint64 partitionMonthKey(const std::optional<qint64> &mtime)
{
    if (!mtime)
        return -1;
    const QDate date = QDateTime::fromMSecsSinceEpoch(*mtime / 1'000'000, QTimeZone::utc()).date();
    return qint64(date.year()) * 100 + date.month();
}

} // namespace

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
            const QString key = partitionExtension(fact.name).toLower();
            if (key.isEmpty())
                result.unsorted.append(fact.id);
            else
                lists.add(key, key.toUpper(), fact.id);
        }
        result.buckets = lists.buckets();
        break;
    }
    case PartitionDimension::Mtime: {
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
