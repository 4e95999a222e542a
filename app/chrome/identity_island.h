#pragma once

#include "app/chrome/identity_island_density.h"

#include <QWidget>

#include <optional>

class QLabel;
class QMenu;

namespace zelvo {

class ChromeSymbolButton;
class IslandIconButton;
class WorkspaceChromeModel;
class ZelvoMark;

/// The capsule in the top-left corner of the session window: the brand mark, the open space's name and card count,
/// the switcher of spaces and the settings button. It shows the card count only while the row with it still leaves
/// room for the name, measured with the fonts' metrics. Pressing and dragging its background moves the window
/// (`WindowMoveGesture`); its switcher and settings button keep their clicks.
/// Reads the application through `WorkspaceChromeModel` and changes nothing itself; the host calls `refresh` when
/// the model changes.
class IdentityIsland final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "identity.island";
    static constexpr const char *nameIdentifier = "identity.name";
    static constexpr const char *countIdentifier = "identity.count";
    static constexpr const char *switcherIdentifier = "identity.switcher";
    static constexpr const char *settingsIdentifier = "identity.settings";
    /// The name shown while no space is open (the product's name, not translated).
    static constexpr const char *productName = "Zelvo Rozidedor";

    /// `model` must outlive the island.
    explicit IdentityIsland(WorkspaceChromeModel &model, QWidget *parent = nullptr);
    ~IdentityIsland() override;

    /// Reads the name, the count and the spaces again.
    void refresh();
    /// The room the host allows; none until it has measured.
    void setAvailableWidth(std::optional<qreal> width);

    IdentityIslandDensity density() const { return m_density; }
    const IdentityIslandFixedWidths &fixedWidths() const { return m_fixedWidths; }
    QString name() const { return m_name; }
    /// The count text; none while no space is open.
    const std::optional<QString> &countText() const { return m_countText; }
    QLabel *countLabel() const { return m_count; }
    QWidget *nameView() const { return m_nameView; }
    ChromeSymbolButton *switcher() const { return m_switcher; }
    IslandIconButton *settingsButton() const { return m_settings; }
    /// The switcher's menu as it would open now; the caller owns it.
    QMenu *buildSwitcherMenu(QWidget *parent);
    /// The width the island takes for its content: the row with the whole name, at most the effective width, but
    /// never less than the row without the name.
    qreal naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyDensity();
    void openSwitcher();

    WorkspaceChromeModel &m_model;
    std::optional<qreal> m_availableWidth;
    IdentityIslandFixedWidths m_fixedWidths;
    IdentityIslandDensity m_density = IdentityIslandDensity::full;
    QString m_name;
    std::optional<QString> m_countText;
    ZelvoMark *m_mark = nullptr;
    QWidget *m_nameView = nullptr;
    QLabel *m_count = nullptr;
    ChromeSymbolButton *m_switcher = nullptr;
    QWidget *m_separator = nullptr;
    IslandIconButton *m_settings = nullptr;
};

} // namespace zelvo
