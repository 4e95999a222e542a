/*
 * Keeps read tools in a fixed order and finds them by id. The order given to the constructor is
 * the order of the menu and also settles duplicates, because the search stops at the first match.
 */
#include "kit/agent/read_tool_registry.h"

#include "kit/agent/get_understanding_tool.h"
#include "kit/agent/list_groups_tool.h"
#include "kit/agent/query_cards_tool.h"

namespace zelvo {

ReadToolRegistry::ReadToolRegistry(std::vector<std::shared_ptr<const ReadTool>> tools) : m_tools(std::move(tools))
{
    for ([[maybe_unused]] const auto &tool : m_tools)
        Q_ASSERT(tool);
}

const ReadToolRegistry &ReadToolRegistry::builtins()
{
    static const ReadToolRegistry registry({std::make_shared<ListGroupsTool>(), std::make_shared<QueryCardsTool>(),
                                            std::make_shared<GetUnderstandingTool>()});
    return registry;
}

// The pointer is borrowed: it stays valid as long as the registry, or another owner, holds the
// tool.
const ReadTool *ReadToolRegistry::tool(const QString &id) const
{
    for (const auto &tool : m_tools) {
        if (tool->metadata().id == id)
            return tool.get();
    }
    return nullptr;
}

QList<ReadToolMetadata> ReadToolRegistry::menu() const
{
    QList<ReadToolMetadata> menu;
    for (const auto &tool : m_tools)
        menu.append(tool->metadata());
    return menu;
}

} // namespace zelvo
