#pragma once

#include "app/settings/settings_context.h"

#include <QWidget>

namespace zelvo {

/// The settings of the folder that receives copies of imported external files, shown inside the general tab.
class ExternalImportSettingsView final : public QWidget
{
    Q_OBJECT
public:
    explicit ExternalImportSettingsView(const SettingsContext &context, QWidget *parent = nullptr);
    ~ExternalImportSettingsView() override;

private:
    SettingsContext m_context;
};

} // namespace zelvo
