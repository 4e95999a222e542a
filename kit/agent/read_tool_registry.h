#pragma once

#include "kit/agent/read_tool.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace zelvo {

/// The read tools an agent run offers, in the order of the prompt's tool menu.
class ReadToolRegistry
{
public:
    explicit ReadToolRegistry(std::vector<std::shared_ptr<const ReadTool>> tools);

    /// "list_groups", "query_cards", "get_understanding"; made once, on first use, safe from any thread.
    static const ReadToolRegistry &builtins();

    const std::vector<std::shared_ptr<const ReadTool>> &tools() const { return m_tools; }
    /// The first tool whose id equals `id` exactly (case included), or null.
    const ReadTool *tool(const QString &id) const;
    /// Every tool's metadata, in registry order.
    QList<ReadToolMetadata> menu() const;

private:
    std::vector<std::shared_ptr<const ReadTool>> m_tools;
};

} // namespace zelvo
