#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "smart-rename": the text model names the files of the scope from their understanding, as a rename proposal the
/// user reviews. No file name changes until the plan is accepted.
class SmartRenameTool final : public Tool
{
public:
    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// The smart-rename skill's proposal over the context's facts, with the context's space name, provider and
    /// language. Parameters and the scope's ids are not read. Every error of the skill passes unchanged
    /// (`ModelProviderError::notConfigured` without a provider among them); no partial proposal is returned.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
