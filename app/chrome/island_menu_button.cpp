/*
 * Turns a click on an icon button into a menu built at that moment and shown directly below it.
 * present() asks the provider for entries, makeMenu() turns them into a QMenu tree, and the
 * installed runner, or the menu's own event loop when there is none, shows it until it closes. The
 * presenting flag and the runner are shared by the buttons of the process, while hover and
 * disabled state belong to each button and reach both size and painting through surface().
 */
#include "app/chrome/island_menu_button.h"

#include "app/chrome/island_accessibility.h"
#include "app/chrome/island_icon_button.h"
#include "kit/vocabulary/kit_localization.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace zelvo {

namespace {

// One flag for the whole process: an open menu runs a nested event loop, in which a second request
// can arrive from this button or another.
bool gIslandMenuPresenting = false;

// Returns a reference so that setMenuRunner() can swap the stored runner in place. It starts
// empty, which present() takes as the call for QMenu::exec().
IslandMenuButton::MenuRunner &islandMenuRunner()
{
    static IslandMenuButton::MenuRunner runner;
    return runner;
}

// A title is shown as it is: Qt would take a single `&` for a mnemonic marker.
QString islandMenuTitle(const QString &title)
{
    QString escaped = title;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace

IslandMenuButton::IslandMenuButton(const QString &systemImage, const QString &help,
                                   const QString &accessibilityName, bool disabled, ItemsProvider items,
                                   QWidget *parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_items(std::move(items))
{
    installIslandAccessibility();
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt send hover events, which event() passes on to followHover().
    setAttribute(Qt::WA_Hover);
    setHelp(help);
    setAccessibilityName(accessibilityName);
    setDisabledState(disabled);
    connect(this, &QAbstractButton::clicked, this, &IslandMenuButton::present);
}

IslandMenuButton::~IslandMenuButton() = default;

void IslandMenuButton::setSystemImage(const QString &systemImage)
{
    if (m_systemImage == systemImage)
        return;
    m_systemImage = systemImage;
    update();
}

void IslandMenuButton::setHelp(const QString &help)
{
    const QString escaped = help.toHtmlEscaped();
    if (toolTip() != escaped)
        setToolTip(escaped);
}

void IslandMenuButton::setAccessibilityName(const QString &name)
{
    m_accessibilityName = name;
    setAccessibleName(accessibleLabel(name));
}

void IslandMenuButton::setDisabledState(bool disabled)
{
    // Both states are compared because setEnabled() or a disabled parent can move the widget's own
    // state away from m_disabled.
    if (m_disabled == disabled && isEnabled() == !disabled)
        return;
    m_disabled = disabled;
    setEnabled(!disabled);
    update();
}

QString IslandMenuButton::accessibleLabel(const QString &accessibilityName)
{
    if (accessibilityName.isEmpty())
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "菜单"));
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "%@菜单"), {accessibilityName});
}

bool IslandMenuButton::isPresenting()
{
    return gIslandMenuPresenting;
}

IslandMenuButton::MenuRunner IslandMenuButton::setMenuRunner(MenuRunner runner)
{
    return std::exchange(islandMenuRunner(), std::move(runner));
}

// Calls itself for entries with children. Each submenu gets the menu above it as parent, since
// addMenu() takes no ownership, so deleting the top menu frees the whole tree. With no parent
// given, the caller owns the result.
QMenu *IslandMenuButton::makeMenu(const QList<IslandMenuItem> &items, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    for (const IslandMenuItem &item : items) {
        QAction *entry = nullptr;
        if (!item.children.isEmpty()) {
            // The submenu belongs to the menu; the entry's own action is not used.
            QMenu *submenu = makeMenu(item.children, menu);
            submenu->setTitle(islandMenuTitle(item.title));
            entry = menu->addMenu(submenu);
        } else {
            entry = menu->addAction(islandMenuTitle(item.title));
            // The action is copied into the connection because the list of entries is gone before
            // the menu is shown: present() passes it as a temporary.
            if (item.action)
                QObject::connect(entry, &QAction::triggered, entry, [run = item.action] { run(); });
        }
        entry->setEnabled(item.enabled);
        if (item.tooltip)
            entry->setToolTip(*item.tooltip);
        else
            entry->setToolTip(QString());
    }
    return menu;
}

void IslandMenuButton::present()
{
    // Nothing to anchor to while the button is not on screen.
    if (!isVisible() || !window() || !window()->isVisible())
        return;
    // A direct call does not pass through the button's click handling, so the disabled state is
    // tested here too.
    if (gIslandMenuPresenting || m_disabled)
        return;
    // The button can be destroyed while the menu's event loop runs, so it is touched afterwards
    // only through this pointer.
    QPointer<IslandMenuButton> self(this);
    gIslandMenuPresenting = true;
    // Built without a parent, so that destroying the button cannot delete a menu this pointer
    // still owns. Without a provider the menu is simply empty.
    const std::unique_ptr<QMenu> menu(makeMenu(m_items ? m_items() : QList<IslandMenuItem>()));
    const QPoint below = mapToGlobal(QPoint(0, height()));
    try {
        if (const MenuRunner &runner = islandMenuRunner())
            runner(*menu, below);
        else
            menu->exec(below);
    } catch (...) {
        gIslandMenuPresenting = false;
        throw;
    }
    gIslandMenuPresenting = false;
    if (self)
        self->update();
}

QSize IslandMenuButton::sizeHint() const
{
    const QSizeF frame = surface().frameSize({IslandIconButton::symbolSlot, IslandIconButton::symbolSlot});
    return frame.toSize();
}

bool IslandMenuButton::event(QEvent *event)
{
    // Repaints only when followHover() returns true; the event still goes on to the base class,
    // which handles the clicks.
    if (IslandControlSurface::followHover(*event, m_hovering))
        update();
    return QAbstractButton::event(event);
}

bool IslandMenuButton::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void IslandMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const IslandControlSurface look = surface();
    const QRectF frame(rect());
    look.paintBackground(painter, frame, appearance);
    // Centres the symbol's box: in a frame 28 wide, a slot of 14 starts at (28 - 14) / 2 = 7.
    const QRectF symbol((frame.width() - IslandIconButton::symbolSlot) / 2,
                        (frame.height() - IslandIconButton::symbolSlot) / 2, IslandIconButton::symbolSlot,
                        IslandIconButton::symbolSlot);
    IslandIconButton::paintSymbol(painter, m_systemImage, symbol, look.foreground(appearance), devicePixelRatioF());
}

} // namespace zelvo
