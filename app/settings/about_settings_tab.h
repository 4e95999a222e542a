#pragma once

#include "app/settings/settings_context.h"

#include <QWidget>

namespace zelvo {

/// The About tab of the settings window: the application, its version, links, the update check and the open-source notices.
class AboutSettingsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit AboutSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    ~AboutSettingsTab() override;

private:
    SettingsContext m_context;
};

} // namespace zelvo
