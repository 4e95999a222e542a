#pragma once

#include "kit/agent/tool_params.h"
#include "kit/tools/skill_result.h"
#include "kit/tools/tool_context.h"
#include "kit/tools/tool_metadata.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

namespace zelvo {

/// One write tool the agent may choose as its final decision. Tools hold no state: everything a run needs comes
/// through its arguments, which it takes by value because a run may outlive its caller's frame. Runs may be in flight
/// on several threads at once.
class Tool
{
public:
    virtual ~Tool() = default;

    /// A fixed value per tool.
    virtual const ToolMetadata &metadata() const = 0;
    /// The result for the files in scope. A parameter problem fails as `StrictJsonError` (the command pipeline's
    /// invalid parameters); other failures (`CommandError`, a provider's error) pass to the caller unchanged.
    virtual QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const = 0;
};

} // namespace zelvo
