#include "app/shelf/shelf_selection_panel.h"

#include "app/shelf/shelf_x11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>

namespace zelvo {

ShelfSelectionPanel::ShelfSelectionPanel(const ShelfWindowPlatform &platform, QWidget *parent)
    : QWidget(parent, windowFlagsFor(platform))
    , m_platform(platform)
{
    if (platform.placesPanel)
        setAttribute(Qt::WA_ShowWithoutActivating);
    // Key events go to the focused child first (a list would take Ctrl+A for itself): the panel looks at them on
    // their way.
    qApp->installEventFilter(this);
}

ShelfSelectionPanel::~ShelfSelectionPanel()
{
    qApp->removeEventFilter(this);
}

Qt::WindowFlags ShelfSelectionPanel::windowFlagsFor(const ShelfWindowPlatform &platform)
{
    if (!platform.placesPanel)
        return Qt::Window;
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
}

bool ShelfSelectionPanel::isSelectAll(bool panelIsActive, int key, Qt::KeyboardModifiers modifiers)
{
    return panelIsActive && key == Qt::Key_A && modifiers == Qt::ControlModifier;
}

bool ShelfSelectionPanel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isSelectAll(isActiveWindow(), key->key(), key->modifiers()))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed as a plain key press, so that no shortcut of the application takes it.
        key->accept();
        return true;
    }
    // Handled also while no one listens.
    if (onSelectAll)
        onSelectAll();
    return true;
}

void ShelfSelectionPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_platform.placesPanel)
        ShelfX11::showOnAllDesktops(quint32(winId()));
}

} // namespace zelvo
