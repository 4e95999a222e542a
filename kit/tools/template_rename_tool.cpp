/*
 * Decodes a template, applies it to the context's files through the template skill and returns the
 * proposal as a plan. The tool awaits nothing, so its result is ready without a suspension.
 */
#include "kit/tools/template_rename_tool.h"

#include "kit/agent/tool_param_decoding.h"
#include "kit/skills/template_rename_skill.h"
#include "kit/tools/rename_tool_support.h"

namespace zelvo {

TemplateRenameTool::Params TemplateRenameTool::Params::decode(const ToolParams &params)
{
    return {ToolParamDecoding::requiredString(ToolParamDecoding::members(params), QStringLiteral("template"))};
}

const ToolMetadata &TemplateRenameTool::descriptor()
{
    // Unlike smart-rename, this tool does not set sendsContentToProvider: run hands the skill the
    // template, the items and the language, but no provider.
    static const ToolMetadata metadata{
        .id = QStringLiteral("template-rename"),
        .displayName = QStringLiteral("按模板批量重命名"),
        .summary = QStringLiteral(
            "用占位符模板给命中文件批量改名，产出待审提案到面板（不直接改名）；占位符：{name}原名/{n}序号/{n:03}补零序号/"
            "{date}修改日期/{type}类型/{topic}主题/{purpose}用途，可混字面文本——「按 日期-主题 重命名」→ "
            "template=\"{date}-{topic}\"。用户没给模板、要 AI 起名走 smart-rename"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("template"),
              JSONSchema::string(QStringLiteral("文件名模板（不含扩展名，自动补回），如 {date}-{topic} 或 报告_{n:02}"))}},
            {QStringLiteral("template")}),
        .effect = Effect::FsPlan,
    };
    return metadata;
}

QCoro::Task<SkillResult> TemplateRenameTool::run(QSet<QString>, ToolParams params, ToolContext context) const
{
    // Decoded first, so a bad template ends the run before any rename item is built.
    const Params decoded = Params::decode(params);
    RenameProposal proposal = TemplateRenameSkill::proposal(
        decoded.templateText, RenameToolSupport::items(context.facts), context.languageAnchor);
    // The proposal is moved into the same kind of plan that smart-rename returns, so callers can
    // treat both alike.
    co_return SkillResult::plan(PlanProposal::rename(std::move(proposal)));
}

} // namespace zelvo
