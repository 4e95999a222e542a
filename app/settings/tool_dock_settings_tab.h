#pragma once

#include "app/settings/settings_context.h"

#include <QWidget>

namespace zelvo {

/// The tool dock tab of the settings window, over the application model's tool dock state; present only with a model.
class ToolDockSettingsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit ToolDockSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    ~ToolDockSettingsTab() override;

private:
    SettingsContext m_context;
};

} // namespace zelvo
