#pragma once

#include "app/shelf/shelf_window_platform.h"

#include <QWidget>

#include <functional>

namespace zelvo {

/// The shelf's own window. Under X11 a frameless tool window that stays on top on every desktop and is shown
/// without taking the focus (a click into it gives it the keys); under Wayland an ordinary window. Ctrl+A anywhere
/// inside it selects every shelf item.
class ShelfSelectionPanel final : public QWidget
{
public:
    explicit ShelfSelectionPanel(const ShelfWindowPlatform &platform, QWidget *parent = nullptr);
    ~ShelfSelectionPanel() override;

    /// Called for Ctrl+A while the panel is the active window; none until the controller sets it.
    std::function<void()> onSelectAll;

    /// The window flags for the platform.
    static Qt::WindowFlags windowFlagsFor(const ShelfWindowPlatform &platform);
    /// Whether a key press is the panel's select-all: the panel is the active window, the key is A and the modifiers
    /// are exactly Ctrl (no Shift, Alt, Meta or keypad).
    static bool isSelectAll(bool panelIsActive, int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ShelfWindowPlatform m_platform;
};

} // namespace zelvo
