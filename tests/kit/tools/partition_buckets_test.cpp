// The buckets of a rule partition, from the names and times of the files alone.

#include "kit/tools/partition_buckets.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// One millisecond is 1'000'000 nanoseconds, the unit the time facts use. The Z at the end of the
// texts makes Qt read them as UTC, so the result does not depend on the machine's time zone.
qint64 partitionNanos(const char *isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch() * 1'000'000;
}

TEST(PartitionBucketsTest, EachDimensionSortsFilesIntoOrderedBuckets)
{
    using B = PartitionBucket;
    // A fact is an id, a name and an optional time. In the month case, 2024-03-31T21:00Z stays in
    // March although it is already April in zones three or more hours ahead of UTC; bucketing by
    // local time would make the result vary between machines.
    const struct
    {
        const char *name;
        QList<PartitionFact> facts;
        PartitionDimension dimension;
        CanonicalLanguage anchor;
        PartitionBuckets expected;
    } cases[] = {
        {"extension: lower-cased keys, upper-cased names, no extension unsorted",
         {{"a", "a.txt", {}}, {"b", "b.pdf", {}}, {"c", "c", {}}, {"d", "d.TXT", {}}},
         PartitionDimension::Ext,
         CanonicalLanguage::ZhHans,
         {{B{"PDF", {"b"}}, B{"TXT", {"a", "d"}}}, {"c"}}},
        {"extension: the last dot counts, a leading dot is no extension",
         {{"t", "archive.tar.gz", {}}, {"h", ".hidden", {}}, {"j", "Photo.JPG", {}}, {"k", "b.jpg", {}}},
         PartitionDimension::Ext,
         CanonicalLanguage::ZhHans,
         {{B{"GZ", {"t"}}, B{"JPG", {"j", "k"}}}, {"h"}}},
        {"type: by the name's extension, in the order of the stored type",
         {{"v", "clip.mp4", {}}, {"p", "scan.PNG", {}}, {"d", "notes.txt", {}}, {"z", "pack.zip", {}}},
         PartitionDimension::Type,
         CanonicalLanguage::ZhHans,
         {{B{"压缩包", {"z"}}, B{"文档", {"d"}}, B{"图片", {"p"}}, B{"视频", {"v"}}}, {}}},
        {"month: newest first, unknown time last, UTC month boundaries",
         {{"j", "a", partitionNanos("2023-01-15T00:00:00Z")},
          {"u", "b", {}},
          {"m", "c", partitionNanos("2024-03-31T21:00:00Z")},
          {"a", "d", partitionNanos("2024-04-01T00:00:00Z")}},
         PartitionDimension::Mtime,
         CanonicalLanguage::ZhHans,
         {{B{"2024年4月", {"a"}}, B{"2024年3月", {"m"}}, B{"2023年1月", {"j"}}, B{"未知时间", {"u"}}}, {}}},
        {"month: all undated in English", {{"x", "a", {}}, {"y", "b", {}}}, PartitionDimension::Mtime,
         CanonicalLanguage::English, {{B{"Undated", {"x", "y"}}}, {}}},
        {"no files", {}, PartitionDimension::Ext, CanonicalLanguage::ZhHans, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PartitionBuckets got = PartitionBuckets::of(c.facts, c.dimension, c.anchor);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(got.buckets.size(), c.expected.buckets.size());
        for (qsizetype i = 0; i < got.buckets.size(); ++i) {
            EXPECT_EQ(got.buckets[i].name, c.expected.buckets[i].name) << i;
            // The ids are compared in order: a.txt and d.TXT share the TXT bucket as a, d, the
            // order in which they were given.
            EXPECT_EQ(got.buckets[i].fileRefIds, c.expected.buckets[i].fileRefIds) << i;
        }
        // Names without an extension end up here. A file without a time does not; it goes into a
        // named bucket after the months.
        EXPECT_EQ(got.unsorted, c.expected.unsorted);
    }
}

} // namespace
} // namespace zelvo::test
