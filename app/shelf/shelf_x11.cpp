/*
 * Talks to the X server over Qt's own xcb connection to read the pointer, detect a compositor and
 * put a window on every desktop. The other functions get the connection first and give an empty,
 * zero or false result, or do nothing, when the platform is not xcb. Queries send a request and
 * block until its reply arrives, while the desktop change only sends requests and flushes them.
 * Nothing is cached between calls.
 */
#include "app/shelf/shelf_x11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace zelvo::ShelfX11 {

namespace {

// xcb allocates replies with malloc, so they must be released with free() and not with delete.
struct ShelfX11FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using ShelfX11Reply = std::unique_ptr<T, ShelfX11FreeDeleter>;

xcb_screen_t *shelfX11DefaultScreen(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (!setup)
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem > 0 ? it.data : nullptr;
}

} // namespace

// The connection belongs to Qt; callers must not disconnect it.
xcb_connection_t *connection()
{
    const auto *application = qGuiApp;
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

quint32 rootWindow()
{
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = c ? shelfX11DefaultScreen(c) : nullptr;
    return screen ? screen->root : 0;
}

quint32 atom(const QByteArray &name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    // The 0 for only_if_exists makes the server create a missing atom, so a zero result means no
    // connection or a failed request, not an unknown name.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, quint16(name.size()), name.constData());
    const ShelfX11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : 0;
}

std::optional<PointerState> queryPointer()
{
    xcb_connection_t *c = connection();
    const quint32 root = rootWindow();
    if (!c || !root)
        return std::nullopt;
    const ShelfX11Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    if (!reply)
        return std::nullopt;
    // X answers device pixels; Qt's global coordinates are device-independent.
    const QScreen *primary = QGuiApplication::primaryScreen();
    // With a ratio of 2, a root position of (3000, 800) becomes (1500, 400); without a primary
    // screen the values pass unscaled.
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    PointerState state;
    state.position = QPointF(reply->root_x / ratio, reply->root_y / ratio);
    state.buttonMask = reply->mask;
    return state;
}

bool compositorActive()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // The default screen's number is the one of the display name; the xcb platform uses the first screen.
    const quint32 selection = atom(QByteArrayLiteral("_NET_WM_CM_S0"));
    if (!selection)
        return false;
    // The atom exists once it has been asked for, so only an owner of the selection shows that a
    // compositor runs.
    const ShelfX11Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

void showOnAllDesktops(quint32 window)
{
    xcb_connection_t *c = connection();
    const quint32 root = rootWindow();
    const quint32 desktopAtom = atom(QByteArrayLiteral("_NET_WM_DESKTOP"));
    const quint32 stateAtom = atom(QByteArrayLiteral("_NET_WM_STATE"));
    const quint32 stickyAtom = atom(QByteArrayLiteral("_NET_WM_STATE_STICKY"));
    // The sticky atoms are not required here: without them the desktop request is still sent and
    // only the state request is left out.
    if (!c || !root || !window || !desktopAtom)
        return;
    // A mapped window is moved by a client message to the root window (EWMH); the property alone serves a window
    // manager that reads it at mapping.
    const quint32 allDesktops = 0xFFFFFFFFu;
    // All bits set is the EWMH value for "on all desktops", used in both the property and the
    // message.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const auto send = [&](quint32 type, quint32 d0, quint32 d1) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = d0;
        event.data.data32[1] = d1;
        event.data.data32[2] = 0;
        event.data.data32[3] = 1; // from a normal application
        // The event goes to the root window with the substructure masks, because that is where a
        // window manager listens for such requests.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    };
    send(desktopAtom, allDesktops, 0);
    if (stateAtom && stickyAtom)
        send(stateAtom, 1 /* add */, stickyAtom);
    // xcb buffers requests, and none of those above waits for a reply, so without the flush they
    // could stay unsent for a while.
    xcb_flush(c);
}

} // namespace zelvo::ShelfX11
