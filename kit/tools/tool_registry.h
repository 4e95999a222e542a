#pragma once

#include "kit/tools/tool.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

namespace zelvo {

/// The fixed list of write tools: the agent prompt draws its tool menu from it, and callers find a tool by id.
class ToolRegistry final
{
public:
    explicit ToolRegistry(QList<std::shared_ptr<const Tool>> tools);

    /// Every built-in write tool, in the fixed order of the menu; made once on first use and shared.
    static const ToolRegistry &builtins();

    const QList<std::shared_ptr<const Tool>> &tools() const { return m_tools; }
    /// The first tool whose id is exactly `id` (case-sensitive), or null.
    std::shared_ptr<const Tool> tool(QStringView id) const;
    /// The descriptors of all tools, in order.
    QList<ToolMetadata> menu() const;
    /// The prompt's line for one tool: "- toolId=\"ID\"（NAME）：SUMMARY", the whole-space note where the tool needs
    /// that scope, then " 参数schema=" and the schema's compact text.
    static QString menuLine(const ToolMetadata &metadata);
    /// The lines of `menu`, joined by line breaks.
    QString menuText() const;

private:
    QList<std::shared_ptr<const Tool>> m_tools;
};

} // namespace zelvo
