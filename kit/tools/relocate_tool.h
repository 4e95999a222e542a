#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "relocate": the loose cards of the scope go into the existing groups or blocks that fit them, the group structure
/// staying as it is. The tool only names the files; the session runs the model-backed relocation.
class RelocateTool final : public Tool
{
public:
    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `relocate` of exactly the scope's ids. Parameters and context are not read; it never fails.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
