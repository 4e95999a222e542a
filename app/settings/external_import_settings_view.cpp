/*
 * Lays out the section as a column with margins and spacing of 20, closed by a stretch that takes
 * up the spare height, and keeps the settings context.
 */
#include "app/settings/external_import_settings_view.h"

#include <QVBoxLayout>

namespace zelvo {

ExternalImportSettingsView::ExternalImportSettingsView(const SettingsContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("externalImportSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addStretch();
}

ExternalImportSettingsView::~ExternalImportSettingsView() = default;

} // namespace zelvo
