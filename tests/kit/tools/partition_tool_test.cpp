// The partition tool: its descriptor and parameters, the full re-partition and the subdivision of a group with their
// refusals, and the bucketing of the files a tool sees by each dimension and naming language.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/partition_tool.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// The text may carry an offset: 2024-04-01T05:00+08:00 is the instant 2024-03-31T21:00Z, and the
// count from the epoch is the same for both.
qint64 partitionToolNanos(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1'000'000;
}

// The stored type can be set apart from the name, so that a row can make the two disagree. A file
// without a time is undated, which differs from time 0, the start of 1970.
FileFacts partitionToolFacts(const char *id, const char *name, std::optional<qint64> mtime = std::nullopt,
                             FileType storedType = FileType::Other)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QStringLiteral("/d/") + QString::fromUtf8(name));
    facts.mtime = mtime;
    facts.type = storedType;
    return facts;
}

/// "NAME[id id] NAME[id] | unsorted ids", for readable failures.
std::string partitionToolText(const PartitionBuckets &buckets)
{
    // Bucket order and id order both show in the text, so comparing two texts checks them too.
    // Buckets PDF with b and TXT with a and d, with c unsorted, give "PDF[b] TXT[a d] | c".
    QStringList parts;
    for (const PartitionBucket &bucket : buckets.buckets)
        parts.append(bucket.name + u'[' + bucket.fileRefIds.join(u' ') + u']');
    return (parts.join(u' ') + QStringLiteral(" | ") + buckets.unsorted.join(u' ')).toStdString();
}

ToolParams partitionToolParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

TEST(PartitionToolTest, DescriptorAndSchema)
{
    const ToolMetadata &m = PartitionTool::descriptor();
    EXPECT_EQ(m.id, "partition");
    EXPECT_EQ(m.displayName, "重新分组");
    EXPECT_EQ(m.summary, "把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId 参数=「规则细分此组」："
                         "只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）");
    // Only dimension is required; whether parentGroupId is present decides between the full
    // partition and the subdivision of one group.
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()), nlohmann::json::parse(R"(
        {"type":"object","required":["dimension"],"properties":{
          "dimension":{"type":"string","description":"分组维度：type | ext | mtime"},
          "parentGroupId":{"type":"string","description":"规则细分此组：目标组 id（list_groups 披露）。省略=按 scope 全量重分区"}}})"));
}

TEST(PartitionToolTest, DimensionsByTheirExactTexts)
{
    // The round trip ties the two conversions together, so a text changed in one of them but not
    // in the other fails here.
    for (const PartitionDimension d : {PartitionDimension::Type, PartitionDimension::Ext, PartitionDimension::Mtime})
        EXPECT_EQ(PartitionTool::dimensionFromRawValue(PartitionTool::dimensionRawValue(d)), d);
    // There is no folding, trimming or default: a capital letter, an unknown word, an empty text
    // and a leading space each give no dimension.
    for (const char16_t *text : {u"Type", u"size", u"", u" ext"})
        EXPECT_EQ(PartitionTool::dimensionFromRawValue(text), std::nullopt);
}

TEST(PartitionToolTest, ParameterRefusals)
{
    // Optional does not mean nullable: parentGroupId may be left out, but an explicit null is
    // refused just as it is for dimension. The near miss groupId is refused as well; if it were
    // ignored, a request to subdivide one group would turn into a full re-partition.
    const struct
    {
        const char *params;
        const char *description; // null: any decoding error
    } refusals[] = {
        {R"({"dimension":"type","groupId":"g"})", "未知参数键 groupId（合法键：dimension/parentGroupId）"},
        {R"({"dimension":"size"})", nullptr},
        {R"({"dimension":"Type"})", nullptr},
        {R"({"dimension":null})", "参数 dimension 不得为 null——省略该键或给出有效值"},
        {R"({"dimension":"ext","parentGroupId":null})", "参数 parentGroupId 不得为 null——省略该键或给出有效值"},
        {R"({"dimension":"ext","parentGroupId":7})", nullptr},
        {R"({})", nullptr},
        {R"(["type"])", nullptr},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.params);
        try {
            // Decoding is called directly, without a run or a context, so the errors seen here
            // come from the parameters alone.
            PartitionTool::decodeParams(partitionToolParams(r.params));
            ADD_FAILURE() << "decoded";
        } catch (const StrictJsonError &error) {
            if (r.description)
                EXPECT_EQ(error.description(), QString::fromUtf8(r.description));
        }
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(PartitionTool::decodeParams(partitionToolParams(R"({"dimension":"mtime","parentGroupId":"g"})")),
              (PartitionTool::Params{PartitionDimension::Mtime, QStringLiteral("g")}));
}

TEST(PartitionToolTest, BucketsByDimensionAndAnchor)
{
    using B = PartitionBucket;
    // Type goes by the name: clip.mp4, stored as Doc, still lands in Video. Times are floored to
    // whole milliseconds, not cut towards zero: -1 ns becomes -1 ms and falls in December 1969,
    // where cutting would give 0 and January 1970. In the same way, one nanosecond before April
    // stays in March.
    const struct
    {
        const char *name;
        QList<FileFacts> facts;
        PartitionDimension dimension;
        CanonicalLanguage anchor;
        PartitionBuckets expected;
    } cases[] = {
        {"ext: pathExtension's rule, dot-names and trailing dots have none",
         {partitionToolFacts("a", "a.txt"), partitionToolFacts("b", "b.pdf"), partitionToolFacts("c", "c"),
          partitionToolFacts("d", "d.TXT"), partitionToolFacts("rc", ".bashrc"), partitionToolFacts("n", "name."),
          partitionToolFacts("t", "archive.tar.gz")},
         PartitionDimension::Ext,
         CanonicalLanguage::ZhHans,
         {{B{"GZ", {"t"}}, B{"PDF", {"b"}}, B{"TXT", {"a", "d"}}}, {"c", "rc", "n"}}},
        {"type: by the name, not the stored type",
         {partitionToolFacts("p", "scan.PNG", std::nullopt, FileType::Other),
          partitionToolFacts("v", "clip.mp4", std::nullopt, FileType::Doc), partitionToolFacts("d", "notes.txt"),
          partitionToolFacts("z", "pack.zip")},
         PartitionDimension::Type,
         CanonicalLanguage::English,
         {{B{"Compressed", {"z"}}, B{"Document", {"d"}}, B{"Image", {"p"}}, B{"Video", {"v"}}}, {}}},
        {"mtime: newest first, undated last, UTC months",
         {partitionToolFacts("j", "a", partitionToolNanos("2023-01-15T00:00:00Z")), partitionToolFacts("u", "b"),
          partitionToolFacts("m", "c", partitionToolNanos("2024-04-01T05:00:00+08:00"))},
         PartitionDimension::Mtime,
         CanonicalLanguage::ZhHans,
         {{B{"2024年3月", {"m"}}, B{"2023年1月", {"j"}}, B{"未知时间", {"u"}}}, {}}},
        {"mtime: nanoseconds floored, before 1970 too",
         {partitionToolFacts("before", "a", -1), partitionToolFacts("epoch", "b", 0),
          partitionToolFacts("lastMarch", "c", partitionToolNanos("2024-04-01T00:00:00Z") - 1),
          partitionToolFacts("april", "d", partitionToolNanos("2024-04-01T00:00:00Z"))},
         PartitionDimension::Mtime,
         CanonicalLanguage::English,
         {{B{"April 2024", {"april"}}, B{"March 2024", {"lastMarch"}}, B{"January 1970", {"epoch"}},
           B{"December 1969", {"before"}}},
          {}}},
        {"mtime: all undated", {partitionToolFacts("x", "a"), partitionToolFacts("y", "b")}, PartitionDimension::Mtime,
         CanonicalLanguage::English, {{B{"Undated", {"x", "y"}}}, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One comparison covers buckets and unsorted ids together, and a failure prints both sides
        // whole.
        EXPECT_EQ(partitionToolText(PartitionTool::partition(c.facts, c.dimension, c.anchor)),
                  partitionToolText(c.expected));
    }
}

ToolContext partitionToolContext()
{
    ToolContext context;
    // Group g leaves out b, so a subdivision that took every fact would show a PDF bucket. The
    // member "outside" has no facts here, which makes wide a group that the context covers only in
    // part.
    context.facts = {partitionToolFacts("a", "a.txt"), partitionToolFacts("b", "b.pdf"),
                     partitionToolFacts("c", "c.txt")};
    context.groupMembers = {{"g", {"c", "a"}}, {"empty", {}}, {"wide", {"a", "b", "outside"}}};
    return context;
}

TEST(PartitionToolTest, RunPartitionsTheFactsOrSubdividesAWholeGroup)
{
    const PartitionTool tool;
    const ToolContext context = partitionToolContext();
    // The files come from the facts in the context, not from the id set: "unread" has no facts and
    // does not appear, while a, b and c are partitioned although the set does not name them.
    EXPECT_EQ(waitForTask(tool.run({"unread"}, partitionToolParams(R"({"dimension":"ext"})"), context)),
              SkillResult::canvas(CanvasMutation::partition({{"PDF", {"b"}}, {"TXT", {"a", "c"}}}, {})));
    // With no facts the result is a partition without buckets, not a refusal.
    EXPECT_EQ(waitForTask(tool.run({}, partitionToolParams(R"({"dimension":"type"})"), ToolContext())),
              SkillResult::canvas(CanvasMutation::partition({}, {})));
    // Only the members of g are bucketed, and the mutation names the parent group, so b and its
    // PDF bucket are absent. The ids come out as a, c, the order of the facts.
    EXPECT_EQ(waitForTask(tool.run({}, partitionToolParams(R"({"dimension":"ext","parentGroupId":"g"})"), context)),
              SkillResult::canvas(CanvasMutation::subdivide("g", {{"TXT", {"a", "c"}}}, {})));

    // An unknown group and an existing one without members get different messages. The group wide
    // is refused as a whole because one member lies outside the facts; bucketing just a and b
    // would leave that member out of the new subgroups.
    const struct
    {
        const char *group;
        QString description;
    } refusals[] = {
        {"nope", "parentGroupId 不存在：nope（可先 list_groups 查组 id）"},
        {"empty", "该组没有成员，无法细分（先把文件放进组里）"},
        {"wide", "细分要求作用于该组全部成员——scope 用 {\"wholeSpace\":{}}，不要与选区/谓词组合"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.group);
        // Building the value directly puts the group id in as a string, with no JSON text to quote
        // or escape.
        const ToolParams params{JSONValue::fromObject({{"dimension", JSONValue::fromString("ext")},
                                                       {"parentGroupId", JSONValue::fromString(r.group)}})};
        try {
            waitForTask(tool.run({}, params, context));
            ADD_FAILURE() << "no refusal";
        } catch (const StrictJsonError &error) {
            // These refusals depend on the context but still use the decoding error, unlike
            // group-visibility, which reports an unknown group as a CommandError. The path is
            // empty because the message is not tied to a position inside the parameters.
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
            EXPECT_EQ(error.path(), "");
            EXPECT_EQ(error.description(), r.description);
        }
    }
}

} // namespace
} // namespace zelvo::test
