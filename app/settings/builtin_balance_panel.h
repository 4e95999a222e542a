#pragma once

#include <QWidget>

namespace zelvo {

class ModelSettingsView;

/// The relay service's balance, shown in the AI tab's "余额" section while the built-in service is selected.
///
/// What the tab hands in: itself. The panel reads the quota state from the tab's quota centre, asks that centre to
/// refresh, and leaves the built-in service through `ModelSettingsView::selectServiceMode(AIServiceMode::Byok)`. The
/// tab outlives the panel (the panel is a child of the tab's section). What the tab expects back: nothing but a widget
/// that keeps itself up to date with the quota state; the tab never calls into it after building it. The tab's own
/// inline notices use `ModelNoticeBar` (app/settings/model_notice_bar.h), which the panel may use too.
class BuiltinBalancePanel final : public QWidget
{
    Q_OBJECT
public:
    BuiltinBalancePanel(ModelSettingsView &tab, QWidget *parent = nullptr);
    ~BuiltinBalancePanel() override;

private:
    ModelSettingsView &m_tab;
};

} // namespace zelvo
