/*
 * Gives the shelf its view of the X11 pointer and of drags made by other programs. The mouse
 * monitor selects raw button events on the root window and widens that selection to motion while
 * the left button is down. The drag selection follows owner changes through XFixes and, for an
 * owner without a type list, requests one conversion after another until something answers. Both
 * work as native event filters on Qt's event stream over the application's own X connection, so
 * each is taken out of the application before it is destroyed.
 */
#include "app/shelf/x11_shelf_drag_sources.h"

#include "app/shelf/shelf_x11.h"

#include "kit/import/external_drop_input.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace zelvo {

namespace {

// xcb allocates replies with malloc, so a unique_ptr to one has to release it with free instead of
// delete.
struct X11ShelfSourcesFree
{
    void operator()(void *pointer) const { std::free(pointer); }
};

} // namespace

namespace X11ShelfPointer {

QPointF location()
{
    // Qt's own cursor position is the fallback when the query yields nothing, so the caller gets a
    // point either way.
    if (const std::optional<ShelfX11::PointerState> state = ShelfX11::queryPointer())
        return state->position;
    return QCursor::pos();
}

bool leftButtonPressed()
{
    // Each call asks the server, so start() uses it once to seed m_leftHeld and the raw events
    // keep that value current afterwards.
    const std::optional<ShelfX11::PointerState> state = ShelfX11::queryPointer();
    return state && state->primaryPressed();
}

} // namespace X11ShelfPointer

X11ShelfMouseEventMonitor::X11ShelfMouseEventMonitor() = default;

X11ShelfMouseEventMonitor::~X11ShelfMouseEventMonitor()
{
    stop();
}

quint32 X11ShelfMouseEventMonitor::rootEventMask(bool leftButtonHeld)
{
    // Releases stay selected in both states: without them m_leftHeld would never go back to false
    // and motion would stay selected.
    quint32 mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    if (leftButtonHeld)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    return mask;
}

ShelfMouseEventType X11ShelfMouseEventMonitor::classify(quint16 xiEventType, quint32 detail, bool leftButtonHeld)
{
    switch (xiEventType) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
        return detail == 1 ? ShelfMouseEventType::LeftMouseDown : ShelfMouseEventType::Other;
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        return detail == 1 ? ShelfMouseEventType::LeftMouseUp : ShelfMouseEventType::Other;
    case XCB_INPUT_RAW_MOTION:
        // Motion that was already queued when the mask shrank can still arrive after the release;
        // it then counts as Other.
        return leftButtonHeld ? ShelfMouseEventType::LeftMouseDragged : ShelfMouseEventType::Other;
    default:
        return ShelfMouseEventType::Other;
    }
}

quint32 X11ShelfMouseEventMonitor::logicalButton(const QList<quint8> &map, quint32 deviceButton)
{
    // With the map {3, 2, 1}, device button 3 gives map.at(2) = 1, the primary button. A button
    // outside the map, or any button while the map is empty, passes through unchanged.
    if (deviceButton >= 1 && deviceButton <= quint32(map.size()))
        return map.at(int(deviceButton) - 1);
    return deviceButton;
}

void X11ShelfMouseEventMonitor::readButtonMap()
{
    // Cleared first, so that a failed read leaves an empty map, under which logicalButton()
    // returns the device's button itself.
    m_buttonMap.clear();
    xcb_connection_t *c = ShelfX11::connection();
    if (!c)
        return;
    const std::unique_ptr<xcb_get_pointer_mapping_reply_t, X11ShelfSourcesFree> reply(
        xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
    if (!reply)
        return;
    // The map points into the reply, so its entries are copied out before the reply is freed.
    const quint8 *map = xcb_get_pointer_mapping_map(reply.get());
    const int length = xcb_get_pointer_mapping_map_length(reply.get());
    for (int i = 0; i < length; ++i)
        m_buttonMap.append(map[i]);
}

void X11ShelfMouseEventMonitor::select(quint32 mask)
{
    xcb_connection_t *c = ShelfX11::connection();
    const quint32 root = ShelfX11::rootWindow();
    if (!c || !root)
        return;
    // The request expects the mask words directly behind the header. mask_len counts 4-byte words,
    // so 1 matches the single `bits` field.
    struct
    {
        xcb_input_event_mask_t head;
        quint32 bits;
    } masks{};
    // Master devices only, so that one press is not reported a second time for the physical device
    // behind the master.
    masks.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    masks.head.mask_len = 1;
    masks.bits = mask;
    // This replaces the client's earlier selection for the same window and devices, which is why a
    // mask of 0 ends it.
    xcb_input_xi_select_events(c, root, 1, &masks.head);
    xcb_flush(c);
}

void X11ShelfMouseEventMonitor::start(std::function<void(ShelfMouseEventType)> onEvent)
{
    // A second call while monitoring keeps the first callback.
    if (m_monitoring)
        return;
    m_onEvent = std::move(onEvent);
    m_monitoring = true;
    // The button may be down already, and its press will not be reported any more, so the held
    // state is read once here.
    m_leftHeld = X11ShelfPointer::leftButtonPressed();
    xcb_connection_t *c = ShelfX11::connection();
    if (!c)
        return;
    // Unlike the replies, this data belongs to xcb's cache and must not be freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    // Raw events reach the root window during other programs' grabs only for clients of XInput 2.1 and later.
    const std::unique_ptr<xcb_input_xi_query_version_reply_t, X11ShelfSourcesFree> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    m_opcode = extension->major_opcode;
    readButtonMap();
    QCoreApplication::instance()->installNativeEventFilter(this);
    select(rootEventMask(m_leftHeld));
}

void X11ShelfMouseEventMonitor::stop()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    m_onEvent = {};
    // m_opcode is set just before start() installs the filter; while it is 0 there is neither a
    // filter nor a selection to undo.
    if (m_opcode) {
        select(0);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        m_opcode = 0;
    }
}

// Returning false hands the event on to Qt, returning true keeps it from Qt.
bool X11ShelfMouseEventMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_monitoring || !m_opcode || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client with SendEvent; masking it leaves the plain
    // event code.
    if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
        // Every client is told; Qt needs it too.
        if (reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_POINTER)
            readButtonMap();
        return false;
    }
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    // Generic events of all extensions share one event code, and the major opcode tells them
    // apart.
    if (generic->extension != m_opcode)
        return false;
    const quint16 type = generic->event_type;
    if (type != XCB_INPUT_RAW_BUTTON_PRESS && type != XCB_INPUT_RAW_BUTTON_RELEASE && type != XCB_INPUT_RAW_MOTION)
        return false;
    // Raw presses, releases and motion have the same layout, so one type serves for reading all
    // three.
    const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    const quint32 button = type == XCB_INPUT_RAW_MOTION ? raw->detail : logicalButton(m_buttonMap, raw->detail);
    const ShelfMouseEventType meaning = classify(type, button, m_leftHeld);
    if (meaning == ShelfMouseEventType::LeftMouseDown || meaning == ShelfMouseEventType::LeftMouseUp) {
        // Motion is asked for only while the left button is held, so that ordinary pointer moves cost nothing.
        m_leftHeld = meaning == ShelfMouseEventType::LeftMouseDown;
        select(rootEventMask(m_leftHeld));
        // Without a running timer the first motion after the next press is passed on at once.
        m_sinceDragEvent.invalidate();
    } else if (meaning == ShelfMouseEventType::LeftMouseDragged) {
        // With a spacing of 50 ms, motions at 0, 20, 49 and 60 ms lead to callbacks at 0 and 60;
        // the timer then restarts at 60.
        if (m_sinceDragEvent.isValid() && m_sinceDragEvent.elapsed() < dragEventSpacingMilliseconds)
            return true;
        m_sinceDragEvent.start();
    }
    if (meaning != ShelfMouseEventType::Other && m_onEvent) {
        // A copy: the callback may stop this monitor, which drops the stored one.
        const std::function<void(ShelfMouseEventType)> onEvent = m_onEvent;
        onEvent(meaning);
    }
    // Raw events on the root window are ours alone: Qt does not ask for them.
    return true;
}

// The null returns come before the window and the filter exist and while m_selecting is still
// false, so the destructor of a half-built object has nothing to undo.
std::shared_ptr<X11ShelfDragSelection> X11ShelfDragSelection::create()
{
    xcb_connection_t *c = ShelfX11::connection();
    const quint32 root = ShelfX11::rootWindow();
    if (!c || !root)
        return nullptr;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return nullptr;
    // XFixes wants the client to announce its version before it makes other requests.
    const std::unique_ptr<xcb_xfixes_query_version_reply_t, X11ShelfSourcesFree> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version || version->major_version < 1)
        return nullptr;
    std::shared_ptr<X11ShelfDragSelection> selection(new X11ShelfDragSelection);
    selection->m_selection = ShelfX11::atom(QByteArrayLiteral("XdndSelection"));
    selection->m_typeList = ShelfX11::atom(QByteArrayLiteral("XdndTypeList"));
    if (!selection->m_selection || !selection->m_typeList)
        return nullptr;
    // XDND names a drag's types by their MIME names.
    for (const QString &type : ExternalDropInput::registeredTypes()) {
        if (const quint32 atom = ShelfX11::atom(type.toLatin1()))
            selection->m_accepted.append(atom);
    }
    selection->m_targets = ShelfX11::atom(QByteArrayLiteral("TARGETS"));
    selection->m_probeProperty = ShelfX11::atom(QByteArrayLiteral("ZELVO_SHELF_XDND_PROBE"));
    selection->m_requestor = xcb_generate_id(c);
    // Answers to a conversion go to the requestor window, so a private one keeps them apart from
    // Qt's own. It is never mapped, and an input-only window needs depth and border 0.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, selection->m_requestor, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The server assigns extension event codes at run time; XFixes events count from this base.
    selection->m_firstEvent = extension->first_event;
    selection->m_selecting = true;
    // A source whose window or client goes away is reported as well, so that m_owner does not go
    // on naming a dead window.
    xcb_xfixes_select_selection_input(c, root, selection->m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    // The application stores a bare pointer and takes no share in the ownership, so the destructor
    // has to remove the filter.
    QCoreApplication::instance()->installNativeEventFilter(selection.get());
    return selection;
}

X11ShelfDragSelection::~X11ShelfDragSelection()
{
    if (!m_selecting)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t *c = ShelfX11::connection()) {
        if (const quint32 root = ShelfX11::rootWindow()) {
            xcb_xfixes_select_selection_input(c, root, m_selection, 0);
            if (m_requestor)
                xcb_destroy_window(c, m_requestor);
            xcb_flush(c);
        }
    }
}

int X11ShelfDragSelection::acceptableCount(const QList<quint32> &offered, const QList<quint32> &accepted)
{
    // Atom 0 is skipped so that a name without an atom cannot match. The first match ends the
    // search: the result tells presence, not a total.
    for (const quint32 type : offered) {
        if (type != 0 && accepted.contains(type))
            return 1;
    }
    return 0;
}

quint32 X11ShelfDragSelection::nextProbe(quint32 previous, quint32 targets, const QList<quint32> &accepted)
{
    // With targets 10 and accepted {21, 0, 10, 22} the order is 10, 21, 22: previous 0 gives 10,
    // previous 10 gives 21, previous 22 gives 0. A previous value that is not in the order also
    // gives 0, which ends the questions.
    QList<quint32> order;
    if (targets)
        order.append(targets);
    for (const quint32 type : accepted) {
        if (type && !order.contains(type))
            order.append(type);
    }
    if (!previous)
        return order.isEmpty() ? 0 : order.first();
    const qsizetype at = order.indexOf(previous);
    return at < 0 || at + 1 >= order.size() ? 0 : order.at(at + 1);
}

bool X11ShelfDragSelection::ownerHasTypeList() const
{
    xcb_connection_t *c = ShelfX11::connection();
    if (!c || !m_owner)
        return false;
    // A length of 0 fetches the property's type without its data; a property that does not exist
    // comes back with type None.
    const std::unique_ptr<xcb_get_property_reply_t, X11ShelfSourcesFree> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_owner, m_typeList, XCB_ATOM_ATOM, 0, 0), nullptr));
    return reply && reply->type == XCB_ATOM_ATOM;
}

void X11ShelfDragSelection::ask(quint32 target)
{
    xcb_connection_t *c = ShelfX11::connection();
    // Recorded before the early return, so that ask(0) cancels the running question: a late answer
    // no longer matches the stored target.
    m_probeTarget = target;
    m_probeOwner = target ? m_owner : 0;
    if (!c || !target || !m_requestor || !m_probeProperty)
        return;
    // The current time: a drag source answers for the drag it runs now.
    xcb_convert_selection(c, m_requestor, m_selection, target, m_probeProperty, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11ShelfDragSelection::handleConversion(quint32 target, quint32 property)
{
    xcb_connection_t *c = ShelfX11::connection();
    if (!c || m_probeOwner != m_owner || target != m_probeTarget)
        return; // an answer for an earlier drag, or for a question no longer asked
    // None as the property means the source refused this target. When nextProbe() has nothing left
    // it returns 0, and ask(0) ends the chain with m_learned still empty.
    if (property == XCB_ATOM_NONE) {
        ask(nextProbe(m_probeTarget, m_targets, m_accepted));
        return;
    }
    QList<quint32> offered;
    // TARGETS answers with a list of atoms. The 1 in the request deletes the property once it is
    // read in full, as the selection protocol expects of the requestor.
    if (target == m_targets) {
        const std::unique_ptr<xcb_get_property_reply_t, X11ShelfSourcesFree> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_requestor, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *atoms = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
            const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(quint32));
            for (int i = 0; i < count; ++i)
                offered.append(atoms[i]);
        }
    } else {
        // The source converted the data itself: it offers this type. Only its presence matters.
        xcb_delete_property(c, m_requestor, property);
        offered.append(target);
    }
    xcb_flush(c);
    m_probeOwner = 0;
    m_probeTarget = 0;
    m_learned = offered;
    // A list without an acceptable type ends the questions too, but leaves the count alone, since
    // acceptableItemCount() would still give 0.
    if (acceptableCount(m_learned, m_accepted) > 0)
        ++m_changeCount;
}

int X11ShelfDragSelection::acceptableItemCount() const
{
    xcb_connection_t *c = ShelfX11::connection();
    if (!c || !m_owner)
        return 0;
    // Read from the owner's window on each call, so a list that the source sets after taking the
    // selection is still seen.
    const std::unique_ptr<xcb_get_property_reply_t, X11ShelfSourcesFree> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_owner, m_typeList, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // Without a readable list the result of the questions counts; it is empty until an answer has
    // come, which gives 0.
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return acceptableCount(m_learned, m_accepted);
    const auto *atoms = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(quint32));
    QList<quint32> offered;
    offered.reserve(count);
    for (int i = 0; i < count; ++i)
        offered.append(atoms[i]);
    return acceptableCount(offered, m_accepted);
}

bool X11ShelfDragSelection::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
        const auto *answer = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        // Answers to other requestors, such as Qt's own clipboard conversions, have to pass
        // through.
        if (!m_requestor || answer->requestor != m_requestor || answer->selection != m_selection)
            return false;
        handleConversion(answer->target, answer->property);
        return true;
    }
    if ((event->response_type & 0x7f) != quint8(m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY))
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_selection)
        return false;
    // The owner is stored before ask() copies it into m_probeOwner, and the old owner's types are
    // dropped so that they are not credited to the new one. The count also moves when the owner
    // becomes none.
    m_owner = notify->owner;
    m_learned.clear();
    ++m_changeCount;
    // Asked at once, so that the answer is usually in before the drag monitor's next poll.
    ask(m_owner && !ownerHasTypeList() ? nextProbe(0, m_targets, m_accepted) : 0);
    return true;
}

} // namespace zelvo
