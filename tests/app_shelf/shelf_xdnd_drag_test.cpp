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
    }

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
    monitor.stop();
}

} // namespace
} // namespace zelvo
