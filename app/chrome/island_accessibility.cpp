/*
 * Tells assistive technology how to present and operate two island controls. The installed factory
 * is asked with a class name and an object; for a menu button or the zoom percentage label it
 * returns a custom interface, whose actions call the widget's own methods, and null for anything
 * else.
 */
#include "app/chrome/island_accessibility.h"

#include "app/chrome/island_menu_button.h"
#include "app/chrome/zoom_island.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

namespace zelvo {

namespace {

// The menu button offers "show menu" besides its press; both open the menu.
class IslandMenuButtonAccessible final : public QAccessibleWidget
{
public:
    explicit IslandMenuButtonAccessible(IslandMenuButton *button) : QAccessibleWidget(button, QAccessible::ButtonMenu)
    {
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString &name) override
    {
        // Names other than the two offered above do nothing.
        if (name == QAccessibleActionInterface::showMenuAction() || name == QAccessibleActionInterface::pressAction())
            static_cast<IslandMenuButton *>(widget())->present();
    }
};

// The zoom percentage: a button named "缩放比例" whose value is the percentage and whose press resets the zoom.
class ZoomPercentAccessible final : public QAccessibleWidget
{
public:
    explicit ZoomPercentAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto *label = static_cast<const QLabel *>(widget());
        switch (kind) {
        case QAccessible::Name: return label->accessibleName();
        case QAccessible::Value: return label->text();
        default: return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != QAccessibleActionInterface::pressAction())
            return;
        // The island is looked up at each press, so a label since moved to another kind of parent
        // does nothing.
        if (auto *island = qobject_cast<ZoomIsland *>(widget()->parentWidget()))
            island->resetZoom();
    }
};

QAccessibleInterface *islandAccessibleFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("zelvo::IslandMenuButton"))
        return new IslandMenuButtonAccessible(static_cast<IslandMenuButton *>(object));
    // Every plain label arrives under this key, so the object name and a ZoomIsland parent
    // together pick out the percentage; another label keeps Qt's usual interface.
    if (key == QLatin1String("QLabel") && object->objectName() == QLatin1String(ZoomIsland::percentIdentifier)
        && qobject_cast<ZoomIsland *>(static_cast<QLabel *>(object)->parentWidget()))
        return new ZoomPercentAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

void installIslandAccessibility()
{
    // The initializer of the static runs on the first call only, so calling this repeatedly
    // registers the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(&islandAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zelvo
