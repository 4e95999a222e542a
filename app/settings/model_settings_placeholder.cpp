/*
 * Shows the tab's title above its subtitle and does nothing else.
 */
#include "app/settings/model_settings_placeholder.h"

#include "app/settings/settings_style.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/settings_localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvo {

// The context stays unnamed because nothing in the body reads it.
ModelSettingsPlaceholder::ModelSettingsPlaceholder(const SettingsContext &, QWidget *parent)
    : QWidget(parent)
{
    // ModelSettingsView carries the same object name, so a lookup by name finds whichever of the
    // two is shown.
    setObjectName(QStringLiteral("modelSettingsTab"));
    using Key = SettingsLocalization::Key;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    auto *title = new QLabel(SettingsLocalization::text(Key::modelSettingsTitle), this);
    title->setObjectName(QStringLiteral("modelSettingsTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(DesignTokens::Fonts::panelTitle());
    column->addWidget(title);
    QLabel *subtitle = SettingsStyle::hint(SettingsLocalization::text(Key::modelSettingsSubtitle), this);
    subtitle->setObjectName(QStringLiteral("modelSettingsSubtitle"));
    column->addWidget(subtitle);
    // Takes the spare height, so the two labels stay at the top.
    column->addStretch();
}

ModelSettingsPlaceholder::~ModelSettingsPlaceholder() = default;

} // namespace zelvo
