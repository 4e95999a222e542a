#include "kit/vocabulary/appearance_monitor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include <atomic>

namespace zelvo {
namespace {

// Colours are resolved on whichever thread draws, so the look is kept where any thread may read it. Both live here
// with the monitor that writes them.
std::atomic<Appearance> g_appearance{Appearance::Light};
std::atomic<AppearanceMonitor *> g_monitor{nullptr};

} // namespace

Appearance appearanceForPalette(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark
                                                                                  : Appearance::Light;
}

Appearance currentAppearance()
{
    AppearanceMonitor::instance();
    return g_appearance.load();
}

AppearanceMonitor *AppearanceMonitor::instance()
{
    AppearanceMonitor *monitor = g_monitor.load();
    if (monitor)
        return monitor;
    // Only the GUI thread may create the monitor and read the palette.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return new AppearanceMonitor(app);
}

AppearanceMonitor::AppearanceMonitor(QObject *parent) : QObject(parent)
{
    g_appearance = appearanceForPalette(QGuiApplication::palette());
    g_monitor = this;
    parent->installEventFilter(this);
}

AppearanceMonitor::~AppearanceMonitor()
{
    g_monitor = nullptr;
}

Appearance AppearanceMonitor::appearance() const
{
    return g_appearance.load();
}

bool AppearanceMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Theme changes of the platform arrive as a new application palette.
    if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void AppearanceMonitor::refresh()
{
    const Appearance appearance = appearanceForPalette(QGuiApplication::palette());
    if (g_appearance.exchange(appearance) != appearance)
        Q_EMIT appearanceChanged(appearance);
}

} // namespace zelvo
