#pragma once

#include "app/settings/settings_context.h"

#include <QWidget>

namespace zelvo {

/// What the AI tab shows until the model settings are built: the tab's title and subtitle.
class ModelSettingsPlaceholder final : public QWidget
{
    Q_OBJECT
public:
    explicit ModelSettingsPlaceholder(const SettingsContext &context, QWidget *parent = nullptr);
    ~ModelSettingsPlaceholder() override;
};

} // namespace zelvo
