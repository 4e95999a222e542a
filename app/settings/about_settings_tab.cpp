#include "app/settings/about_settings_tab.h"

#include <QVBoxLayout>

namespace zelvo {

AboutSettingsTab::AboutSettingsTab(const SettingsContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("aboutSettingsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addStretch();
}

AboutSettingsTab::~AboutSettingsTab() = default;

} // namespace zelvo
