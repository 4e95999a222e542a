#include "app/settings/builtin_balance_panel.h"

#include "app/settings/model_settings_view.h"

namespace zelvo {

BuiltinBalancePanel::BuiltinBalancePanel(ModelSettingsView &tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("settings.models.balancePanel"));
}

BuiltinBalancePanel::~BuiltinBalancePanel() = default;

} // namespace zelvo
