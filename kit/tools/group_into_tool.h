#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "group-into": the files in scope become one new group with the name the model chose. Other cards and existing
/// groups stay as they are.
class GroupIntoTool final : public Tool
{
public:
    /// The required "groupName" of the parameters, unchanged (not trimmed; empty is allowed); other keys are ignored.
    /// Parameters that are not an object, or a name that is missing or not a string, fail as `StrictJsonError`.
    static QString decodeGroupName(const ToolParams &params);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `createGroup` of the decoded name and the scope's ids; the context is not read.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
