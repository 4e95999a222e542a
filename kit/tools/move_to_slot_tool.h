#pragma once

#include "kit/tools/tool.h"

namespace zelvo {

/// The move-to-slot tool ("move-to-slot"): puts the files of its scope into one stage of a flow block, one day of a
/// calendar block, or the unsorted lane of either, as one slot assignment. Files not yet in the block are taken into
/// it by whoever applies the assignment; nothing moves on disk.
class MoveToSlotTool final : public Tool
{
public:
    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `assignSlots` of the scope's files (in the order of the context's facts; ids without facts are dropped) to the
    /// named slot of "groupId". A calendar block takes a "yyyy-MM-dd" day or "unsorted"; any other group is looked up
    /// among the flow blocks' stages.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
