#pragma once

#include <QByteArray>
#include <QPointF>
#include <QtGlobal>

#include <optional>

struct xcb_connection_t;

namespace zelvo {

/// The few X11 requests the shelf makes of the display the application runs on. Every function answers "none" (or
/// false) when the application does not run under X11.
namespace ShelfX11 {

/// The application's X connection, or null when it does not run on the xcb platform.
xcb_connection_t *connection();
/// The root window of the default screen, or 0.
quint32 rootWindow();
/// The atom of `name`, interned (0 when it cannot be).
quint32 atom(const QByteArray &name);

struct PointerState
{
    /// The pointer in Qt's global coordinates (device-independent pixels).
    QPointF position;
    /// The X button mask (Button1Mask = 1 << 8 …).
    quint16 buttonMask = 0;
    bool primaryPressed() const { return buttonMask & (1u << 8); }
};
/// One `QueryPointer` on the root window: where the pointer is and which buttons are held, also while another
/// program (or the window manager moving a window) holds the pointer grab.
std::optional<PointerState> queryPointer();

/// Whether a compositing manager owns "_NET_WM_CM_S<n>" for the default screen.
bool compositorActive();

/// Puts an already mapped top-level window on every virtual desktop ("_NET_WM_DESKTOP" 0xFFFFFFFF and the sticky
/// state).
void showOnAllDesktops(quint32 window);

} // namespace ShelfX11

} // namespace zelvo
