#pragma once

#include "kit/skills/block_slot_proposal.h"
#include "kit/skills/block_slot_service.h"
#include "kit/tools/slot_partition_tool.h"
#include "kit/tools/tool.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// "smart-organize": the agent's entry to model-backed organizing. By scope and parameters it asks the session to
/// organize the whole space anew, to bucket only the scope's files, or to subdivide a plain group; for a flow block it
/// awaits the block-slot service's stage proposal and hands it on for review. Calendar blocks are refused: files are
/// not scheduled into days by the model.
class SmartOrganizeTool final : public Tool
{
public:
    struct Params
    {
        std::optional<QString> groupId;
        std::optional<QString> instruction;
        std::optional<SlotPartitionTool::Input> input;

        /// After the known-key check: every key optional, each a string, "input" "unsorted" or "all". Failures are
        /// `StrictJsonError`.
        static Params decode(const ToolParams &params);
    };

    /// Computes a flow block's stage proposal; `BlockSlotService::propose` unless a test puts another in.
    using Proposer = std::function<QCoro::Task<BlockSlotProposal>(QString blockId, BlockSlotInput input,
                                                                  std::optional<QString> instruction,
                                                                  BlockSlotContext context)>;

    SmartOrganizeTool();
    explicit SmartOrganizeTool(Proposer proposer);

    /// The block-slot service's view of a tool context: the same facts, field for field.
    static BlockSlotContext blockSlotContext(const ToolContext &context);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// Checks run in a fixed order, the first fault met deciding: unknown or null keys, types, an empty "groupId",
    /// then the scope against "groupId", "input" and "instruction". Parameter faults fail as `StrictJsonError` or as
    /// `CommandError::invalidParams` for "smart-organize"; the block-slot service's refusals are mapped onto the same
    /// two, its other errors (the provider's, a cancellation) pass unchanged.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;

private:
    Proposer m_propose;
};

} // namespace zelvo
