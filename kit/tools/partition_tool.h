#pragma once

#include "kit/agent/file_facts.h"
#include "kit/base/canonical_language.h"
#include "kit/tools/partition_buckets.h"
#include "kit/tools/tool.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// "partition": the files of the context regrouped by type, extension or month of modification, without a model.
/// With a "parentGroupId" only that group's members are bucketed, into child groups of it ("规则细分此组"), and the
/// scope must hold every one of them.
class PartitionTool final : public Tool
{
public:
    struct Params
    {
        PartitionDimension dimension = PartitionDimension::Type;
        /// None: a full re-partition of the scope.
        std::optional<QString> parentGroupId;

        friend bool operator==(const Params &, const Params &) = default;
    };

    /// "type", "ext", "mtime": a dimension as the parameters and the command bar spell it.
    static QString dimensionRawValue(PartitionDimension dimension);
    /// Exactly one of the three texts (case-sensitive); none for any other.
    static std::optional<PartitionDimension> dimensionFromRawValue(QStringView text);

    /// Only "dimension" and "parentGroupId" are accepted, neither null; the dimension is required and must be one of
    /// its texts, the group id a string. Failures are `StrictJsonError`.
    static Params decodeParams(const ToolParams &params);

    /// The buckets of `facts` by `dimension`, named in `anchor`; reads only the ids, names and times.
    static PartitionBuckets partition(const QList<FileFacts> &facts, PartitionDimension dimension,
                                      CanonicalLanguage anchor);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `partition` of the context's facts, or `subdivide` of the named group's members. The scope's ids are not read:
    /// the facts are the scope. An unknown or empty group, or a scope short of the group's members, fails as
    /// `StrictJsonError` (`DataCorrupted`).
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
