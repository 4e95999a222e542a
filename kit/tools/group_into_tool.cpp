/*
 * Turns a call that names a group into a `createGroup` mutation: the decoded name and the scope's
 * ids are passed on, and the canvas itself is not touched here.
 */
#include "kit/tools/group_into_tool.h"

#include "kit/agent/tool_param_decoding.h"

namespace zelvo {

QString GroupIntoTool::decodeGroupName(const ToolParams &params)
{
    return ToolParamDecoding::requiredString(ToolParamDecoding::members(params), QStringLiteral("groupName"));
}

const ToolMetadata &GroupIntoTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("group-into"),
        .displayName = QStringLiteral("归为一组"),
        .summary = QStringLiteral("把选定的文件拢成一个新组（增量，不动其它卡和已有组）"),
        .paramSchema = JSONSchema::object({{QStringLiteral("groupName"), JSONSchema::string(QStringLiteral("新组的名字"))}},
                                          {QStringLiteral("groupName")}),
        .effect = Effect::Canvas,
    };
    return metadata;
}

QCoro::Task<SkillResult> GroupIntoTool::run(QSet<QString> fileRefIds, ToolParams params, ToolContext) const
{
    // Decoding stands first, so a missing or mistyped name ends the coroutine with its exception
    // before a mutation is built.
    QString name = decodeGroupName(params);
    co_return SkillResult::canvas(CanvasMutation::createGroup(std::move(name), std::move(fileRefIds)));
}

} // namespace zelvo
