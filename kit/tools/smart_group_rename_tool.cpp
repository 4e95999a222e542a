/*
 * Decodes one group id and returns it inside an imperative result, leaving the renaming to whoever
 * carries out that action.
 */
#include "kit/tools/smart_group_rename_tool.h"

#include "kit/agent/tool_param_decoding.h"

namespace zelvo {

SmartGroupRenameTool::Params SmartGroupRenameTool::Params::decode(const ToolParams &params)
{
    return {ToolParamDecoding::requiredString(ToolParamDecoding::members(params), QStringLiteral("groupId"))};
}

const ToolMetadata &SmartGroupRenameTool::descriptor()
{
    // Built once, on the first call; C++ makes that initialization thread-safe, so concurrent
    // callers share one object.
    static const ToolMetadata metadata{
        .id = QStringLiteral("smart-group-rename"),
        .displayName = QStringLiteral("智能重命名组"),
        .summary = QStringLiteral("让 AI 按成员内容给某个**组**起更贴切的名字，建议名会预填进组名编辑框等用户确认"
                                  "（不改文件名；改文件名走 smart-rename）；组 id 先用 list_groups 查"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("groupId"), JSONSchema::string(QStringLiteral("目标组 id（list_groups 披露）"))}},
            {QStringLiteral("groupId")}),
        .effect = Effect::Imperative,
        .sendsContentToProvider = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> SmartGroupRenameTool::run(QSet<QString>, ToolParams params, ToolContext) const
{
    // Decoding throws inside the coroutine, so a bad parameter reaches the caller when the task is
    // awaited, not from the call itself.
    Params decoded = Params::decode(params);
    co_return SkillResult::imperative(ImperativeAction::smartRenameGroup(std::move(decoded.groupId)));
}

} // namespace zelvo
