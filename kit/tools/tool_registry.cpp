/*
 * Holds an ordered tool list, finds tools in it by id and renders it as the text menu of a prompt.
 * The lookup and both menu forms walk the same list front to back, so the constructor's order
 * decides the prompt's line order and which tool wins a lookup. No method changes the list after
 * construction, so the shared built-in instance can be handed out as a const reference.
 */
#include "kit/tools/tool_registry.h"

#include "kit/tools/count_tool.h"
#include "kit/tools/file_action_tool.h"
#include "kit/tools/group_into_tool.h"
#include "kit/tools/group_stow_tool.h"
#include "kit/tools/group_visibility_tool.h"
#include "kit/tools/move_to_slot_tool.h"
#include "kit/tools/partition_tool.h"
#include "kit/tools/relocate_tool.h"
#include "kit/tools/search_tool.h"
#include "kit/tools/slot_partition_tool.h"
#include "kit/tools/smart_group_rename_tool.h"
#include "kit/tools/smart_organize_tool.h"
#include "kit/tools/smart_rename_tool.h"
#include "kit/tools/template_rename_tool.h"

#include <QStringList>

namespace zelvo {

ToolRegistry::ToolRegistry(QList<std::shared_ptr<const Tool>> tools) : m_tools(std::move(tools))
{
    // No entry may be null: the lookup and both menu methods dereference every pointer without a
    // test of their own.
    for (const std::shared_ptr<const Tool> &tool : m_tools)
        Q_ASSERT(tool);
}

const ToolRegistry &ToolRegistry::builtins()
{
    // The menu order is the prompt's and never changes.
    static const ToolRegistry registry({
        std::make_shared<const GroupIntoTool>(),
        std::make_shared<const CountTool>(),
        std::make_shared<const PartitionTool>(),
        std::make_shared<const RelocateTool>(),
        std::make_shared<const SmartOrganizeTool>(),
        std::make_shared<const TemplateRenameTool>(),
        std::make_shared<const SmartRenameTool>(),
        std::make_shared<const SmartGroupRenameTool>(),
        std::make_shared<const SearchTool>(),
        std::make_shared<const FileActionTool>(),
        std::make_shared<const GroupVisibilityTool>(),
        std::make_shared<const GroupStowTool>(),
        std::make_shared<const MoveToSlotTool>(),
        std::make_shared<const SlotPartitionTool>(),
    });
    return registry;
}

std::shared_ptr<const Tool> ToolRegistry::tool(QStringView id) const
{
    // With a duplicate id the earlier tool hides the later one here, although both still appear in
    // the menu.
    for (const std::shared_ptr<const Tool> &tool : m_tools)
        if (tool->metadata().id == id)
            return tool;
    return nullptr;
}

QList<ToolMetadata> ToolRegistry::menu() const
{
    QList<ToolMetadata> descriptors;
    descriptors.reserve(m_tools.size());
    for (const std::shared_ptr<const Tool> &tool : m_tools)
        descriptors.append(tool->metadata());
    return descriptors;
}

QString ToolRegistry::menuLine(const ToolMetadata &metadata)
{
    QString line = QStringLiteral("- toolId=\"") + metadata.id + QStringLiteral("\"（") + metadata.displayName +
                   QStringLiteral("）：") + metadata.summary;
    // The restriction stands between summary and schema, so the model reads it as part of the
    // tool's description before it fills in parameters.
    if (metadata.wholeSpaceOnly)
        line += QStringLiteral("（此工具 scope 只能用 {\"wholeSpace\":{}}；用户只想处理选中/筛选出的文件时不要选它，走 "
                               "unsupported 说明）");
    return line + QStringLiteral(" 参数schema=") + metadata.paramSchema.text();
}

QString ToolRegistry::menuText() const
{
    QStringList lines;
    lines.reserve(m_tools.size());
    for (const std::shared_ptr<const Tool> &tool : m_tools)
        lines.append(menuLine(tool->metadata()));
    // The separator goes between lines only: one tool gives its bare line without a trailing
    // break, and an empty registry gives an empty string.
    return lines.join(u'\n');
}

} // namespace zelvo
