/*
 * Builds the two refusals of the block-slot service, each text opening with the tool id.
 */
#include "kit/skills/block_slot_error.h"

namespace zelvo {

// The base class is initialised before the members, so it takes its copy before the text is moved
// away.
BlockSlotError::BlockSlotError(Case errorCase, QString description)
    : Error(description), m_case(errorCase), m_description(std::move(description))
{
}

BlockSlotError BlockSlotError::notAFlowBlock(const QString &blockId)
{
    return {Case::NotAFlowBlock, QString::fromUtf8(toolId) + QStringLiteral(" 目标组不是流程框架或不存在：") + blockId
                                     + QStringLiteral("（可先 list_groups 查）")};
}

BlockSlotError BlockSlotError::invalidParams()
{
    return {Case::InvalidParams, QString::fromUtf8(toolId) + QStringLiteral(": invalid parameters")};
}

} // namespace zelvo
