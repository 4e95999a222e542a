/*
 * Hands the scope's file ids over as a `relocate` action; nothing is looked up or moved here, so
 * the result depends on the ids alone.
 */
#include "kit/tools/relocate_tool.h"

namespace zelvo {

const ToolMetadata &RelocateTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("relocate"),
        .displayName = QStringLiteral("归位"),
        .summary = QStringLiteral("把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；"
                                  "「归位/放进组里/收拾散卡」走这里，推倒重建式整理不走这里"),
        .paramSchema = JSONSchema::object({}, {}),
        .effect = Effect::Imperative,
        .sendsContentToProvider = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> RelocateTool::run(QSet<QString> fileRefIds, ToolParams, ToolContext) const
{
    // The coroutine owns its copy of the set, so it can be moved on.
    co_return SkillResult::imperative(ImperativeAction::relocate(std::move(fileRefIds)));
}

} // namespace zelvo
