/*
 * Turns the one parameter of a stow command into a `setGroupStow` mutation. `run` hands the
 * parameters to `decodeDirection`, which checks the keys, reads the text and maps it to a
 * direction; a failure at any step throws, so no mutation results.
 */
#include "kit/tools/group_stow_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"

namespace zelvo {

GroupStowDirection GroupStowTool::decodeDirection(const ToolParams &params)
{
    const QString key = QStringLiteral("direction");
    // Checked before the value is read, so a call with a stray key fails on that key even when its
    // direction is fine.
    params.requireKnownKeys({key});
    const QString text = ToolParamDecoding::requiredString(ToolParamDecoding::members(params), key);
    // The mapping answers none for an unknown text, which becomes an error here instead of a
    // default direction.
    if (const std::optional<GroupStowDirection> direction = groupStowDirectionFromRawValue(text))
        return *direction;
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, key,
                          QStringLiteral("cannot initialize GroupStowDirection from invalid value \"%1\" "
                                         "(expected stowAll/restorePositions)")
                              .arg(text));
}

const ToolMetadata &GroupStowTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("group-stow"),
        .displayName = QStringLiteral("收纳或恢复组位"),
        .summary = QStringLiteral("收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、"
                                  "restorePositions；ScopeSpec 固定 wholeSpace"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("direction"), JSONSchema::string(QStringLiteral("只允许 stowAll、restorePositions"))}},
            {QStringLiteral("direction")}),
        .effect = Effect::Canvas,
        .wholeSpaceOnly = true,
        .languageAnchorExempt = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> GroupStowTool::run(QSet<QString>, ToolParams params, ToolContext) const
{
    co_return SkillResult::canvas(CanvasMutation::setGroupStow(decodeDirection(params)));
}

} // namespace zelvo
