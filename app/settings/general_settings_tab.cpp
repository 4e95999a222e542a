#include "app/settings/general_settings_tab.h"

#include "app/settings/external_import_settings_view.h"

#include <QVBoxLayout>

namespace zelvo {

GeneralSettingsTab::GeneralSettingsTab(const SettingsContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("generalSettingsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addWidget(new ExternalImportSettingsView(m_context, this));
    column->addStretch();
}

GeneralSettingsTab::~GeneralSettingsTab() = default;

} // namespace zelvo
