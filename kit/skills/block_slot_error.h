#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// Why the block-slot service refused a request. The tools layer maps it onto its command errors.
class BlockSlotError final : public Error
{
public:
    enum class Case {
        /// The block id names no flow block of the context (a calendar block, a plain group, an unknown id).
        NotAFlowBlock,
        /// Parameters the tool cannot accept: a candidate outside the command's files, no stages or too many, two
        /// stages with one id, a stage called "keep".
        InvalidParams,
    };

    /// The tool named in the errors and in the stage lookup.
    static constexpr const char *toolId = "smart-organize";

    /// "smart-organize 目标组不是流程框架或不存在：<id>（可先 list_groups 查）".
    static BlockSlotError notAFlowBlock(const QString &blockId);
    static BlockSlotError invalidParams();

    Case errorCase() const { return m_case; }
    /// The message, as `what()` has it.
    const QString &description() const { return m_description; }

private:
    BlockSlotError(Case errorCase, QString description);

    Case m_case;
    QString m_description;
};

} // namespace zelvo
