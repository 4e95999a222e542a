#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "template-rename": the files of the scope renamed by a placeholder template ("{date}-{topic}", "报告_{n:02}"), as a
/// rename proposal the user reviews. No file name changes until the plan is accepted.
class TemplateRenameTool final : public Tool
{
public:
    struct Params
    {
        QString templateText;

        /// The required "template" string, unchanged; other keys are ignored. Parameters that are not an object, or a
        /// template that is missing, null or not a string, fail as `StrictJsonError`.
        static Params decode(const ToolParams &params);
    };

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// The template skill's proposal over the context's facts, in their order (an item's position is its "{n}"),
    /// with `{type}` in the context's language. The scope's ids are not read: the facts are the files of the scope.
    /// Fails only while decoding the parameters.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
