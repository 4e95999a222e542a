#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "smart-group-rename": a better name for one group, from its members' content. The tool only names the group; the
/// session asks for the suggestion and pre-fills the group-name editor for the user to confirm. File names stay.
class SmartGroupRenameTool final : public Tool
{
public:
    struct Params
    {
        QString groupId;

        /// The required "groupId" string, unchanged (empty is allowed; the session refuses a group it cannot
        /// rename); other keys are ignored. Failures are `StrictJsonError`.
        static Params decode(const ToolParams &params);
    };

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `smartRenameGroup` of the decoded id; the scope and the context are not read.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
