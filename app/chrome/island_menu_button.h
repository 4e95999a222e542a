#pragma once

#include "app/chrome/island_control_surface.h"
#include "app/chrome/island_menu_item.h"

#include <QAbstractButton>
#include <QList>

#include <functional>

class QMenu;

namespace zelvo {

/// The island control that opens a menu directly under itself, its left edge on the button's left edge. The entries
/// are asked for each time the menu opens, so a menu shows the state of that moment; nothing of it is kept once it
/// has closed. While any island menu is open, every request to open one (the same or another) is ignored; a disabled
/// button and one not on screen open nothing.
class IslandMenuButton final : public QAbstractButton
{
    Q_OBJECT

public:
    using ItemsProvider = std::function<QList<IslandMenuItem>()>;
    /// Shows the built menu with its top-left corner at `globalPosition` and returns once it has closed. The
    /// default runs the menu's own event loop; tests put a recorder here.
    using MenuRunner = std::function<void(QMenu &menu, const QPoint &globalPosition)>;

    IslandMenuButton(const QString &systemImage, const QString &help, const QString &accessibilityName,
                     bool disabled, ItemsProvider items, QWidget *parent = nullptr);
    ~IslandMenuButton() override;

    void setSystemImage(const QString &systemImage);
    void setHelp(const QString &help);
    void setAccessibilityName(const QString &name);
    void setDisabledState(bool disabled);
    void setItems(ItemsProvider items) { m_items = std::move(items); }

    const QString &systemImage() const { return m_systemImage; }
    bool isHovering() const { return m_hovering; }
    IslandControlSurface surface() const { return {false, m_hovering, m_disabled, 0}; }

    /// Opens the menu under the button (a click, or the accessible "show menu" action).
    void present();

    /// Builds the menu of the entries: automatic enabling off, each entry enabled as it says, submenus at any depth;
    /// `&` in titles is shown as it is.
    static QMenu *makeMenu(const QList<IslandMenuItem> &items, QWidget *parent = nullptr);
    /// True exactly while one island menu of the process is open.
    static bool isPresenting();
    /// Replaces how menus are shown; an empty runner restores the default. Returns the previous one.
    static MenuRunner setMenuRunner(MenuRunner runner);
    /// "%@菜单" with the name, or "菜单" for an empty name.
    static QString accessibleLabel(const QString &accessibilityName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    QString m_systemImage;
    QString m_accessibilityName;
    bool m_disabled = false;
    ItemsProvider m_items;
    bool m_hovering = false;
};

} // namespace zelvo
