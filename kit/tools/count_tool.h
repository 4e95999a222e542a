#pragma once

#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "count": how many files the scope holds, as one sentence; nothing changes and no parameter is read.
class CountTool final : public Tool
{
public:
    /// "命中 N 张" in the core texts' preferred localization, N written in full.
    static QString reply(qint64 count);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// A message with the reply for the number of ids in scope. Cannot fail, whatever the parameters.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
