// A drag from another X client reaching the global drag monitor: a second connection to the X server owns
// "XdndSelection" and names its types in "XdndTypeList", as a file manager does when a drag starts, while the test
// plays the left button (XInput2 raw events need real input devices). Runs only under X11 (xvfb-run with
// QT_QPA_PLATFORM=xcb, tools/shelf_xdnd_check.sh); skipped elsewhere.

#include "app/shelf/shelf_global_file_drag_monitor.h"
#include "app/shelf/x11_shelf_drag_sources.h"
#include "kit/base/preferences.h"
#include "tests/support/temp_dir.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

namespace zelvo {
namespace {

/// Another program on the same display that starts a drag: it owns the drag selection and lists its types on its
/// window. A new owner (a new drag) is a new window, as with real drag sources.
class ShelfXdndSourceClient
{
public:
    ShelfXdndSourceClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~ShelfXdndSourceClient()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool isConnected() const { return m_connection && !xcb_connection_has_error(m_connection); }

    /// Takes the drag selection with a new window offering `types`.
    void startDrag(const QList<QByteArray> &types)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        QList<xcb_atom_t> atoms;
        for (const QByteArray &type : types)
            atoms.append(atom(type));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                            quint32(atoms.size()), atoms.constData());
        xcb_set_selection_owner(m_connection, window, atom("XdndSelection"), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        m_served.clear();
    }

    /// Takes the drag selection as a source of three types or fewer does: no "XdndTypeList" on its window, the
    /// types named only to the drop target. It converts its own types on request, and "TARGETS" only when
    /// `answersTargets` (some toolkits do, some do not).
    void startShortDrag(const QList<QByteArray> &types, bool answersTargets)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        m_types.clear();
        for (const QByteArray &type : types)
            m_types.append(atom(type));
        m_answersTargets = answersTargets;
        m_served.clear();
        xcb_set_selection_owner(m_connection, window, atom("XdndSelection"), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    /// Answers the conversion requests that have come in.
    void serve()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
                m_served.append(request->target);
                xcb_atom_t property = XCB_ATOM_NONE;
                if (request->target == atom("TARGETS") && m_answersTargets) {
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        XCB_ATOM_ATOM, 32, quint32(m_types.size()), m_types.constData());
                    property = request->property;
                } else if (m_types.contains(request->target)) {
                    const QByteArray data("file:///tmp/shelf-probe.txt\r\n");
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        request->target, 8, quint32(data.size()), data.constData());
                    property = request->property;
                }
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = property;
                xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&notify));
                xcb_flush(m_connection);
            }
            free(event);
        }
    }

    /// The types asked of the current drag, in order.
    QList<xcb_atom_t> served() const { return m_served; }

private:
    xcb_atom_t atom(const QByteArray &name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
    QList<xcb_atom_t> m_types;
    bool m_answersTargets = false;
    QList<xcb_atom_t> m_served;
};

/// The left button as the test plays it.
class ShelfXdndButtonEvents final : public ShelfMouseEventMonitoring
{
public:
    explicit ShelfXdndButtonEvents(std::function<void(ShelfMouseEventType)> *sink) : m_sink(sink) {}
    bool isMonitoring() const override { return bool(*m_sink); }
    void start(std::function<void(ShelfMouseEventType)> onEvent) override
    {
        if (!*m_sink)
            *m_sink = std::move(onEvent);
    }
    void stop() override { *m_sink = nullptr; }

private:
    std::function<void(ShelfMouseEventType)> *m_sink;
};

TEST(ShelfXdndDragTest, AFileDragOfAnotherClientRevealsTheShelfAndOtherDragsDoNot)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (xvfb-run with QT_QPA_PLATFORM=xcb)";
    std::shared_ptr<X11ShelfDragSelection> selection = X11ShelfDragSelection::create();
    ASSERT_NE(selection, nullptr) << "the server has no XFixes";
    ShelfXdndSourceClient source;
    ASSERT_TRUE(source.isConnected());

    test::TempDir dir;
    Preferences defaults(dir.filePath(QStringLiteral("prefs.conf")));
    std::function<void(ShelfMouseEventType)> button;
    bool held = false;
    QList<ShelfFileDragDetectionEffect> effects;
    ShelfGlobalFileDragMonitor::Sources sources;
    sources.pointerLocation = [] { return QPointF(300, 200); };
    sources.leftMouseButtonIsPressed = [&held] { return held; };
    sources.pasteboardChangeCount = [selection] { return selection->changeCount(); };
    sources.readFileURLCount = [selection] { return selection->acceptableItemCount(); };
    sources.eventMonitoring = std::make_unique<ShelfXdndButtonEvents>(&button);
    sources.pollingClock = std::make_unique<QtShelfDragPollingClock>();
    ShelfGlobalFileDragMonitor monitor(
        defaults, std::move(sources), [](bool) {},
        [&effects](const ShelfFileDragDetectionEffect &effect) { effects.append(effect); });
    monitor.start();
    ASSERT_TRUE(button);

    const auto gesture = [&](const QList<QByteArray> &types) {
        held = true;
        button(ShelfMouseEventType::LeftMouseDown);
        button(ShelfMouseEventType::LeftMouseDragged);
        const qint64 before = selection->changeCount();
        source.startDrag(types);
        // The owner change reaches the application through XFixes; the monitor's next poll decides.
        const bool changed = QTest::qWaitFor([&] { return selection->changeCount() > before; }, 5000);
        QTest::qWait(int(ShelfGlobalFileDragMonitor::pollingInterval.count()) * 3);
        return changed;
    };
    // A source without a type list is asked, and answers as the test's loop serves it.
    const auto shortGesture = [&](const QList<QByteArray> &types, bool answersTargets) {
        held = true;
        button(ShelfMouseEventType::LeftMouseDown);
        button(ShelfMouseEventType::LeftMouseDragged);
        const qint64 before = selection->changeCount();
        source.startShortDrag(types, answersTargets);
        const bool changed = QTest::qWaitFor([&] {
            source.serve();
            return selection->changeCount() > before;
        }, 5000);
        for (int i = 0; i < 6; ++i) {
            source.serve();
            QTest::qWait(int(ShelfGlobalFileDragMonitor::pollingInterval.count()) / 2);
        }
        return changed;
    };
    const auto release = [&] {
        held = false;
        button(ShelfMouseEventType::LeftMouseUp);
        QTest::qWait(int(ShelfGlobalFileDragMonitor::pollingInterval.count()) * 2);
    };

    // Text alone is not something the shelf takes.
    ASSERT_TRUE(gesture({QByteArrayLiteral("text/plain"), QByteArrayLiteral("UTF8_STRING")}));
    EXPECT_TRUE(effects.isEmpty());
    release();
    EXPECT_TRUE(effects.isEmpty());

    // A list of files is: the shelf comes up at the pointer, and goes when the button is let go.
    ASSERT_TRUE(gesture({QByteArrayLiteral("text/plain"), QByteArrayLiteral("text/uri-list"),
                         QByteArrayLiteral("x-special/gnome-copied-files"), QByteArrayLiteral("UTF8_STRING")}));
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects.at(0), ShelfFileDragDetectionEffect::reveal(QPointF(300, 200)));
    release();
    ASSERT_EQ(effects.size(), 2);
    EXPECT_EQ(effects.at(1), ShelfFileDragDetectionEffect::endReveal());

    // Sources of three types or fewer, which name them only to the drop target.
    struct ShortCase
    {
        const char *name;
        QList<QByteArray> types;
        bool answersTargets;
        bool reveals;
    };
    const ShortCase shortCases[] = {
        {"files, the source answers TARGETS", {QByteArrayLiteral("text/uri-list"), QByteArrayLiteral("text/plain")},
         true, true},
        {"files, the source converts only its types", {QByteArrayLiteral("text/uri-list")}, false, true},
        {"a picture, the source converts only its types", {QByteArrayLiteral("image/png")}, false, true},
        {"text, the source answers TARGETS", {QByteArrayLiteral("text/plain"), QByteArrayLiteral("UTF8_STRING")},
         true, false},
        {"text, the source converts only its types", {QByteArrayLiteral("text/plain")}, false, false},
    };
    for (const ShortCase &c : shortCases) {
        SCOPED_TRACE(c.name);
        effects.clear();
        ASSERT_TRUE(shortGesture(c.types, c.answersTargets));
        EXPECT_FALSE(source.served().isEmpty()) << "the source was never asked";
        if (c.reveals) {
            ASSERT_EQ(effects.size(), 1);
            EXPECT_EQ(effects.at(0), ShelfFileDragDetectionEffect::reveal(QPointF(300, 200)));
        } else {
            EXPECT_TRUE(effects.isEmpty());
        }
        release();
        EXPECT_EQ(effects.size(), c.reveals ? 2 : 0);
    }
    monitor.stop();
}

} // namespace
} // namespace zelvo
