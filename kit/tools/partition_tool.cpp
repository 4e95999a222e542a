/*
 * Regroups the context's files by one dimension without asking a model, and returns the outcome as
 * a canvas mutation instead of applying it. `run` decodes the parameters, then takes one of two
 * paths: without a parent group all facts are bucketed into a full partition, with one only that
 * group's members are, into a subdivision of it. Both paths share `partition`, so a file is
 * bucketed by the same rules either way. The refusals are thrown before a mutation is built.
 */
#include "kit/tools/partition_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"

namespace zelvo {

namespace {

// `dimensionFromRawValue` tries only these, so a dimension left out here could be written as text
// but never read back.
constexpr PartitionDimension partitionToolDimensions[] = {PartitionDimension::Type, PartitionDimension::Ext,
                                                          PartitionDimension::Mtime};

// The path stays empty because the parameters themselves decoded well; it is their fit with the
// context that failed.
StrictJsonError partitionToolRefusal(QString description)
{
    return StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(), std::move(description));
}

/// The members of the group among the facts, in the facts' order; refused unless every member is there.
QList<FileFacts> partitionToolGroupFacts(const ToolContext &context, const QString &groupId)
{
    const auto members = context.groupMembers.constFind(groupId);
    if (members == context.groupMembers.cend())
        throw partitionToolRefusal(QStringLiteral("parentGroupId 不存在：") + groupId +
                                   QStringLiteral("（可先 list_groups 查组 id）"));
    // Needed before the size check below, which an empty group would pass as 0 == 0, giving a
    // subdivision with nothing in it.
    if (members->isEmpty())
        throw partitionToolRefusal(QStringLiteral("该组没有成员，无法细分（先把文件放进组里）"));
    QList<FileFacts> kept;
    for (const FileFacts &fact : context.facts)
        if (members->contains(fact.id))
            kept.append(fact);
    // A scope that covers part of the group leaves `kept` short: 5 members with 3 of them among
    // the facts gives 3 != 5. The comparison counts facts, so it relies on an id occurring once
    // among them.
    if (kept.size() != members->size())
        throw partitionToolRefusal(QStringLiteral("细分要求作用于该组全部成员——scope 用 {\"wholeSpace\":{}}，"
                                                  "不要与选区/谓词组合"));
    return kept;
}

} // namespace

QString PartitionTool::dimensionRawValue(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type:
        return QStringLiteral("type");
    case PartitionDimension::Ext:
        return QStringLiteral("ext");
    case PartitionDimension::Mtime:
        return QStringLiteral("mtime");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<PartitionDimension> PartitionTool::dimensionFromRawValue(QStringView text)
{
    // Compares against the output of `dimensionRawValue`, so the spellings live in one place and
    // reading cannot drift from writing.
    for (const PartitionDimension dimension : partitionToolDimensions)
        if (text == dimensionRawValue(dimension))
            return dimension;
    return std::nullopt;
}

PartitionTool::Params PartitionTool::decodeParams(const ToolParams &params)
{
    // Runs before any decoding so that a misspelt "parentGroupId" is refused. Otherwise the
    // optional member would count as absent and the call would become a full re-partition.
    params.requireKnownKeys({QStringLiteral("dimension"), QStringLiteral("parentGroupId")});
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    const QString dimensionKey = QStringLiteral("dimension");
    const QString dimensionText = ToolParamDecoding::requiredString(members, dimensionKey);
    const std::optional<PartitionDimension> dimension = dimensionFromRawValue(dimensionText);
    if (!dimension)
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, dimensionKey,
                              QStringLiteral("cannot initialize PartitionDimension from invalid value \"%1\" "
                                             "(expected type/ext/mtime)")
                                  .arg(dimensionText));
    return {*dimension, ToolParamDecoding::optionalString(members, QStringLiteral("parentGroupId"))};
}

PartitionBuckets PartitionTool::partition(const QList<FileFacts> &facts, PartitionDimension dimension,
                                          CanonicalLanguage anchor)
{
    return PartitionBuckets::of(facts, dimension, anchor);
}

const ToolMetadata &PartitionTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("partition"),
        .displayName = QStringLiteral("重新分组"),
        .summary = QStringLiteral("把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId "
                                  "参数=「规则细分此组」：只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("dimension"), JSONSchema::string(QStringLiteral("分组维度：type | ext | mtime"))},
             {QStringLiteral("parentGroupId"),
              JSONSchema::string(QStringLiteral("规则细分此组：目标组 id（list_groups 披露）。省略=按 scope 全量重分区"))}},
            {QStringLiteral("dimension")}),
        .effect = Effect::Canvas,
    };
    return metadata;
}

QCoro::Task<SkillResult> PartitionTool::run(QSet<QString>, ToolParams params, ToolContext context) const
{
    const Params decoded = decodeParams(params);
    // The presence of the group id alone selects the path; the dimension and the anchor are used
    // alike in both.
    if (!decoded.parentGroupId) {
        PartitionBuckets buckets = partition(context.facts, decoded.dimension, context.languageAnchor);
        co_return SkillResult::canvas(
            CanvasMutation::partition(std::move(buckets.buckets), std::move(buckets.unsorted)));
    }
    // Refers into `decoded`, which lives in the coroutine frame until the end, so the id stays
    // valid for the mutation.
    const QString &groupId = *decoded.parentGroupId;
    PartitionBuckets buckets =
        partition(partitionToolGroupFacts(context, groupId), decoded.dimension, context.languageAnchor);
    co_return SkillResult::canvas(
        CanvasMutation::subdivide(groupId, std::move(buckets.buckets), std::move(buckets.unsorted)));
}

} // namespace zelvo
