#include "app/settings/tool_dock_settings_tab.h"

#include <QVBoxLayout>

namespace zelvo {

ToolDockSettingsTab::ToolDockSettingsTab(const SettingsContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("toolDockSettingsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addStretch();
}

ToolDockSettingsTab::~ToolDockSettingsTab() = default;

} // namespace zelvo
