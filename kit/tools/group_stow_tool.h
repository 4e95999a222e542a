#pragma once

#include "kit/tools/group_stow_direction.h"
#include "kit/tools/tool.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// "group-stow": stow every group of the canvas, or put the stowed ones back where they stood. Acts on the whole
/// space; the scope is not read.
class GroupStowTool final : public Tool
{
public:
    /// Only "direction" is accepted, not null, and it must be "stowAll" or "restorePositions". Failures are
    /// `StrictJsonError`.
    static GroupStowDirection decodeDirection(const ToolParams &params);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `setGroupStow` of the decoded direction.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
