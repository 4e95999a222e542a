/*
 * Gathers what the smart-rename skill needs from the tool context, awaits the skill and wraps its
 * proposal in a plan result.
 */
#include "kit/tools/smart_rename_tool.h"

#include "kit/skills/rename_context.h"
#include "kit/skills/smart_rename_skill.h"
#include "kit/tools/rename_tool_support.h"

namespace zelvo {

const ToolMetadata &SmartRenameTool::descriptor()
{
    // The schema has no parameters, in line with run, which ignores whatever is passed.
    static const ToolMetadata metadata{
        .id = QStringLiteral("smart-rename"),
        .displayName = QStringLiteral("智能重命名"),
        .summary = QStringLiteral("用 AI 读文件理解（主题/用途/摘要）给命中文件起简洁有意义的新名字，产出待审提案到面板"
                                  "（不直接改名）；「帮我起名/智能重命名/名字改得有意义」走这里，用户给了明确模板或格式走 "
                                  "template-rename"),
        .paramSchema = JSONSchema::object({}, {}),
        .effect = Effect::FsPlan,
        .sendsContentToProvider = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> SmartRenameTool::run(QSet<QString>, ToolParams, ToolContext context) const
{
    RenameContext renameContext;
    renameContext.spaceName = context.spaceName;
    // The same conversion feeds template-rename, so a change to it affects both tools.
    renameContext.items = RenameToolSupport::items(context.facts);
    renameContext.provider = context.provider;
    renameContext.languageAnchor = context.languageAnchor;
    // The one place where the run can suspend; the context is moved in because nothing here reads
    // it afterwards.
    RenameProposal proposal = co_await SmartRenameSkill::rename(std::move(renameContext));
    co_return SkillResult::plan(PlanProposal::rename(std::move(proposal)));
}

} // namespace zelvo
