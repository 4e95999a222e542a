#pragma once

#include "app/settings/settings_context.h"

#include <QWidget>

namespace zelvo {

/// The general tab of the settings window: start-up, the import folder (`ExternalImportSettingsView`), the shelf, update checks and privacy.
class GeneralSettingsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    ~GeneralSettingsTab() override;

private:
    SettingsContext m_context;
};

} // namespace zelvo
