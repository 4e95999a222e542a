/*
 * Turns a platform name and the compositor state into the shelf's window decisions. The struct's
 * defaults describe X11, and a Wayland name overrides the placement, snapping, drop zone, drag and
 * preview fields. The live variant feeds the running application's values into the same function.
 */
#include "app/shelf/shelf_window_platform.h"

#include "app/shelf/shelf_x11.h"

#include <QGuiApplication>

namespace zelvo {

ShelfWindowPlatform ShelfWindowPlatform::forPlatform(const QString &platformName, bool compositorActive)
{
    ShelfWindowPlatform platform;
    // A prefix test, so variants such as "wayland-egl" count as Wayland too.
    if (platformName.startsWith(QLatin1String("wayland"))) {
        platform.placesPanel = false;
        platform.snapsPanel = false;
        platform.hasHiddenDropZone = false;
        platform.revealsForGlobalDrags = false;
        platform.previewIsTransient = true;
    }
    platform.drawsShadowWindow = compositorActive;
    return platform;
}

ShelfWindowPlatform ShelfWindowPlatform::current()
{
    return forPlatform(QGuiApplication::platformName(), compositorActive());
}

bool ShelfWindowPlatform::compositorActive()
{
    const QString name = QGuiApplication::platformName();
    if (name.startsWith(QLatin1String("wayland")))
        return true;
    if (name == QLatin1String("xcb"))
        return ShelfX11::compositorActive();
    return false;
}

} // namespace zelvo
