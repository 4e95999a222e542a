/*
 * Exercises the shelf's window pieces with real Qt widgets and hand-built events: the select-all
 * rule, the window flags per platform, the drop view, the drag handle and the shadow. Pure
 * decisions such as isSelectAll and operationFor are checked against tables, and further tests
 * drive the same views through key and drag events. The drop tests share a recorder whose
 * callbacks log what the view reports and supply the answer it gets back. The drag handle tests
 * replace the view's button reading and system move with lambdas, so a press, a hold and a release
 * can be staged without a real pointer.
 */
#include "app/shelf/shelf_drop_hosting_view.h"
#include "app/shelf/shelf_panel_shadow_view.h"
#include "app/shelf/shelf_selection_panel.h"
#include "app/shelf/shelf_window_drag_region_view.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace zelvo {
namespace {

// Names the platform explicitly, so the tests get the X11 window rules whatever platform Qt itself
// has started on.
const ShelfWindowPlatform kX11 = ShelfWindowPlatform::forPlatform(QStringLiteral("xcb"), true);

// The modifiers must equal Control exactly; it is not enough that Control is among them.
TEST(ShelfSelectionPanel, SelectAllRule)
{
    struct Case
    {
        bool active;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool expected;
    };
    // Each row after the first changes one field of the accepted case, so a failing row points at
    // the one condition that broke.
    const Case cases[] = {
        {true, Qt::Key_A, Qt::ControlModifier, true},
        {true, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false},
        {true, Qt::Key_A, Qt::AltModifier, false},
        {true, Qt::Key_A, Qt::ControlModifier | Qt::KeypadModifier, false},
        {true, Qt::Key_A, Qt::NoModifier, false},
        {true, Qt::Key_B, Qt::ControlModifier, false},
        {false, Qt::Key_A, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        // Key and modifiers are traced as numbers: the first row reads "true 65 67108864".
        SCOPED_TRACE(testing::Message() << c.active << " " << c.key << " " << int(c.modifiers));
        EXPECT_EQ(ShelfSelectionPanel::isSelectAll(c.active, c.key, c.modifiers), c.expected);
    }
}

TEST(ShelfSelectionPanel, CtrlAInAFocusedListSelectsAllShelfItemsOnlyWhileActive)
{
    ShelfSelectionPanel panel(kX11);
    auto *layout = new QVBoxLayout(&panel);
    // Has no parent yet; addWidget below gives it to the panel, since the layout is already
    // installed there, and the panel deletes it.
    auto *list = new QListWidget;
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // With the default single selection the list's own Ctrl+A would select nothing, and the check
    // below for an empty selection would prove nothing.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list);
    int calls = 0;
    panel.onSelectAll = [&] { ++calls; };
    panel.show();
    panel.activateWindow();
    // The shortcut counts only while the panel is active, so a key sent before activation would be
    // turned down for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    list->setFocus();

    // The key goes to the list and not to the panel, so the count rises only if the panel gets
    // hold of it ahead of its focused child.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(list->selectedItems().isEmpty()); // the list's own select-all did not run
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, 1);

    // Another window active: Ctrl+A there is not the shelf's.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(calls, 1);
}

TEST(ShelfSelectionPanel, WindowKindPerPlatform)
{
    const Qt::WindowFlags x11 = ShelfSelectionPanel::windowFlagsFor(kX11);
    // Qt::Tool is made of several bits and testFlag asks for all of them, so a plain Qt::Window
    // would not pass.
    EXPECT_TRUE(x11.testFlag(Qt::Tool) && x11.testFlag(Qt::FramelessWindowHint)
                && x11.testFlag(Qt::WindowStaysOnTopHint));
    const Qt::WindowFlags wayland =
        ShelfSelectionPanel::windowFlagsFor(ShelfWindowPlatform::forPlatform(QStringLiteral("wayland"), true));
    // Compared as a whole: on Wayland any extra hint, such as frameless or stay-on-top, would fail
    // here.
    EXPECT_EQ(wayland, Qt::WindowFlags(Qt::Window));
    const Qt::WindowFlags shadow = ShelfPanelShadowView::windowFlagsFor(kX11);
    // The shadow window must let clicks through to what lies beneath it and must not take the
    // keyboard from the panel.
    EXPECT_TRUE(shadow.testFlag(Qt::WindowTransparentForInput) && shadow.testFlag(Qt::WindowDoesNotAcceptFocus));
}

// An unreadable drag is ignored whatever else holds. Canvas cards with ids move, or copy with
// Ctrl, within the actions the source allows. Any other readable drag is a copy, even where the
// source offers Move alone.
TEST(ShelfDropHostingView, OperationTable)
{
    using Facts = ShelfDropHostingView::DropFacts;
    const QStringList ids{QStringLiteral("card-1")};
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    struct Case
    {
        const char *name;
        // In order: whether the drag comes from a canvas, its card ids, whether its data can be
        // read, and the actions its source allows.
        Facts facts;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction expected;
    };
    const Case cases[] = {
        {"canvas cards move", {true, ids, true, both}, Qt::NoModifier, Qt::MoveAction},
        {"canvas cards with Ctrl copy", {true, ids, true, both}, Qt::ControlModifier, Qt::CopyAction},
        {"canvas cards that may only be copied", {true, ids, true, Qt::CopyAction}, Qt::NoModifier, Qt::CopyAction},
        {"canvas cards with no allowed action", {true, ids, true, Qt::LinkAction}, Qt::NoModifier, Qt::IgnoreAction},
        {"canvas drag without card ids", {true, {}, true, both}, Qt::NoModifier, Qt::CopyAction},
        {"files from another program", {false, {}, true, both}, Qt::NoModifier, Qt::CopyAction},
        {"files from another program, Ctrl", {false, {}, true, Qt::MoveAction}, Qt::ControlModifier, Qt::CopyAction},
        {"unreadable drag", {false, {}, false, both}, Qt::NoModifier, Qt::IgnoreAction},
        {"unreadable canvas drag", {true, ids, false, both}, Qt::NoModifier, Qt::IgnoreAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfDropHostingView::operationFor(c.facts, c.modifiers), c.expected);
    }
}

/// Hands a drag event to the view itself: QApplication routes drag moves and drops only to the target of a drag
/// that the drag manager runs.
void shelfDeliver(QWidget &view, QEvent &event)
{
    // QWidget::event is protected, so the call goes through the public QObject::event; it is
    // virtual, so the view's own handling still runs.
    static_cast<QObject &>(view).event(&event);
}

// The callbacks capture this, so a recorder has to outlive its view; each test declares it first,
// which destroys it last.
struct ShelfDropRecorder
{
    // Every session report in order: true when a drag the view would take begins, false when it
    // ends.
    std::vector<bool> sessions;
    int webDrops = 0;
    std::vector<std::pair<QStringList, ShelfTransferMode>> cardDrops;
    // Returned by both drop callbacks; false plays a shelf that turns the drop down.
    bool answer = true;

    ShelfDropHostingView::Callbacks callbacks()
    {
        // The callbacks are matched by position: file drop, card drop, then session change.
        return {[this](const QMimeData &) {
                    ++webDrops;
                    return answer;
                },
                [this](CanvasView *, const QStringList &ids, ShelfTransferMode mode) {
                    // Logs only ids and mode. The canvas pointer is left alone, which lets a test
                    // pass an address with no object behind it.
                    cardDrops.emplace_back(ids, mode);
                    return answer;
                },
                [this](bool active) { sessions.push_back(active); }};
    }
};

// The caller must keep the result alive while its events are in use, because a drop event holds
// only a plain pointer to its data.
std::unique_ptr<QMimeData> shelfTestCardMime()
{
    auto mime = std::make_unique<QMimeData>();
    CanvasDragMime::write(*mime, {{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QStringLiteral("card-1"), {}}});
    return mime;
}

TEST(ShelfDropHostingView, ForeignDataWithOurCardFormatIsAFileDrop)
{
    // Another program's drag carrying our card format: no source widget, so the ids do not count.
    ShelfDropRecorder recorder;
    ShelfDropHostingView view(new QWidget, recorder.callbacks());
    const auto mime = shelfTestCardMime();
    // Move is on offer as well, so the Copy expected below comes from the view treating the drag
    // as files and not from a lack of choice.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    shelfDeliver(view, enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    shelfDeliver(view, drop);
    EXPECT_EQ(recorder.webDrops, 1);
    EXPECT_TRUE(recorder.cardDrops.empty());
    // The enter opens the session and the drop closes it, with nothing reported twice.
    EXPECT_EQ(recorder.sessions, (std::vector<bool>{true, false}));
}

TEST(ShelfDropHostingView, CanvasCardsOfOurDragMoveOrCopy)
{
    ShelfDropRecorder recorder;
    ShelfDropHostingView view(new QWidget, recorder.callbacks());
    // Stands in for a canvas whose drag of card-1 is under way.
    view.setDropReader([](const QMimeData &data, QObject *, Qt::DropActions possible) {
        CanvasDragMime::ActiveDrag active;
        // Matches the id in the mime data, so the cards count as held by the drag under way.
        active.canvasCardIds = {QStringLiteral("card-1")};
        // The address 0x1 is merely a non-null value and must never be dereferenced.
        return ShelfDropHostingView::ReadDrop{reinterpret_cast<CanvasView *>(0x1),
                                              CanvasDragMime::read(data, true, active, possible)};
    });
    const auto mime = shelfTestCardMime();
    // Both rounds use the same data and reader; only the modifiers differ, so they alone decide
    // between Move and Copy.
    for (const auto &[modifiers, mode] : {std::pair{Qt::NoModifier, ShelfTransferMode::Move},
                                          std::pair{Qt::ControlModifier, ShelfTransferMode::Copy}}) {
        // Qt clamps a shown action to the possible ones; our drags offer other programs Copy alone, while the drop
        // itself still takes the inside mask (below).
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        shelfDeliver(view, move);
        EXPECT_EQ(move.dropAction(), CanvasDragMime::operation(mode));
        // Offers Copy alone, yet the first round must still record Move, so the mode cannot be
        // taken from the event's own actions.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, modifiers);
        shelfDeliver(view, drop);
        EXPECT_TRUE(drop.isAccepted());
        // Stops the test before back() is called on an empty vector, which would be undefined.
        ASSERT_FALSE(recorder.cardDrops.empty());
        EXPECT_EQ(recorder.cardDrops.back(), std::pair(QStringList{QStringLiteral("card-1")}, mode));
    }
    EXPECT_EQ(recorder.webDrops, 0);

    // Ids the drag under way does not hold: a plain file drop.
    view.setDropReader([](const QMimeData &data, QObject *, Qt::DropActions possible) {
        CanvasDragMime::ActiveDrag active;
        // The mime data still names card-1, so no id matches and the drop goes to the file
        // callback instead.
        active.canvasCardIds = {QStringLiteral("card-9")};
        return ShelfDropHostingView::ReadDrop{reinterpret_cast<CanvasView *>(0x1),
                                              CanvasDragMime::read(data, true, active, possible)};
    });
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    shelfDeliver(view, drop);
    EXPECT_EQ(recorder.webDrops, 1);
    // Still the two from the loop, one per round.
    EXPECT_EQ(recorder.cardDrops.size(), 2u);
}

TEST(ShelfDropHostingView, UnreadableDragIsRefusedWithoutHighlight)
{
    ShelfDropRecorder recorder;
    ShelfDropHostingView view(new QWidget, recorder.callbacks());
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    shelfDeliver(view, enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(recorder.sessions.empty());
    QDragLeaveEvent leave;
    shelfDeliver(view, leave);
    // Leaving reports false although no true came before it, so whoever listens has to bear an end
    // without a start.
    EXPECT_EQ(recorder.sessions, std::vector<bool>{false});
}

TEST(ShelfDropHostingView, RefusedDropIsNotAccepted)
{
    ShelfDropRecorder recorder;
    recorder.answer = false;
    ShelfDropHostingView view(new QWidget, recorder.callbacks());
    const auto mime = shelfTestCardMime();
    // Sent without an enter before it; the view has to judge a drop by itself.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    shelfDeliver(view, drop);
    EXPECT_FALSE(drop.isAccepted());
    // The callback was asked once, so the refusal is its answer and not an earlier rejection by
    // the view.
    EXPECT_EQ(recorder.webDrops, 1);
}

TEST(ShelfWindowDragRegionView, EveryPressEndsWithOneReportAfterTheRelease)
{
    QWidget window;
    auto *region = new ShelfWindowDragRegionView(&window);
    region->resize(200, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // What the view is told about the mouse: 1 while the left button is held, 0 once it is
    // released.
    int buttons = 1;
    int moves = 0;
    int ended = 0;
    region->pressedMouseButtons = [&] { return buttons; };
    // Returning true tells the view that the system has taken over the move.
    region->startMove = [&](QWindow *handle) {
        EXPECT_EQ(handle, window.windowHandle());
        ++moves;
        return true;
    };
    region->onDragEnded = [&] { ++ended; };

    QTest::mousePress(region, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(region->isWatchingRelease());
    // The watch polls from a timer owned by the view. The test calls checkRelease itself in place
    // of a tick, so it need not wait out the 50 ms interval.
    const auto *timer = region->findChild<QTimer *>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 50);
    region->checkRelease(); // still held
    EXPECT_EQ(ended, 0);
    buttons = 0; // released (also without the pointer ever moving)
    // The first call sees the release, reports it and ends the watch; the second finds no watch,
    // so the count stays at 1.
    region->checkRelease();
    region->checkRelease();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(region->isWatchingRelease());

    // A second press while a watch runs replaces it; leaving the window ends the watch silently.
    buttons = 1;
    QTest::mousePress(region, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mousePress(region, Qt::LeftButton, {}, QPoint(10, 10));
    // One from the first press and two from these; each press starts a move even while a watch is
    // running.
    EXPECT_EQ(moves, 3);
    QWidget elsewhere;
    // The new parent now owns the region. It is declared after the window, so it goes first and
    // takes the region with it.
    region->setParent(&elsewhere);
    buttons = 0;
    // With the button up, a watch still running would report here and raise the count to 2.
    region->checkRelease();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(region->isWatchingRelease());
}

namespace {

// Takes a global point and maps it afresh on each call, so the local position stays right after
// the window has moved under the pointer. The held buttons are those after the event, hence none
// for a release.
void shelfSendMouse(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButton button,
                    Qt::MouseButtons held)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(ShelfWindowDragRegionView, TheHandleMovesTheWindowItselfWhenNoWindowManagerMovesIt)
{
    struct Case
    {
        const char *name;
        bool systemMoveTaken;
        bool motionReachesUs; // a window manager that moves the window holds the pointer
        // By hand the window follows the pointer: five steps of (-60, 8) make (-300, 40).
        QPoint expectedShift;
    };
    const std::vector<Case> cases = {
        {"refused: moved by hand", false, true, QPoint(-300, 40)},
        {"taken, yet the motion still comes: moved by hand", true, true, QPoint(-300, 40)},
        {"taken by the window manager: left to it", true, false, QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(900, 300, 232, 144);
        auto *region = new ShelfWindowDragRegionView(&window);
        region->setGeometry(0, 0, 232, 36);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Read once the window is up, because a window manager may place it elsewhere than asked;
        // only the difference is compared.
        const QPoint before = window.pos();
        int ended = 0;
        int buttons = 1;
        region->pressedMouseButtons = [&] { return buttons; };
        region->startMove = [&](QWindow *) { return c.systemMoveTaken; };
        region->onDragEnded = [&] { ++ended; };

        // Fixed once in global coordinates. Steps measured from the moving region would add the
        // window's own shift to the pointer's.
        const QPointF press = region->mapToGlobal(QPointF(40, 18));
        shelfSendMouse(region, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        if (c.motionReachesUs) {
            for (int step = 1; step <= 5; ++step)
                shelfSendMouse(region, QEvent::MouseMove, press + QPointF(-60 * step, 8 * step), Qt::NoButton,
                               Qt::LeftButton);
            // The same point as the fifth step, so the release itself adds no further shift.
            shelfSendMouse(region, QEvent::MouseButtonRelease, press + QPointF(-300, 40), Qt::LeftButton,
                           Qt::NoButton);
        } else {
            // Neither motion nor release arrives here, so polling the buttons is the only way to
            // learn that the drag ended.
            buttons = 0;
            region->checkRelease();
        }
        EXPECT_EQ(window.pos() - before, c.expectedShift);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(region->isWatchingRelease());
        // The release watch that still ticks reports nothing more.
        buttons = 0;
        region->checkRelease();
        EXPECT_EQ(ended, 1);
    }
}

// The look is judged by the palette's Window colour. Going back to light at the end shows that the
// opacity follows every change and does not stick.
TEST(ShelfPanelShadowView, OpacityFollowsTheLookAndTheShadowLiesBelowThePanel)
{
    ShelfPanelShadowView shadow(kX11);
    QPalette light = shadow.palette();
    light.setColor(QPalette::Window, Qt::white);
    shadow.setPalette(light);
    EXPECT_FLOAT_EQ(shadow.shadowOpacity(), 0.08f);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    shadow.setPalette(dark);
    EXPECT_FLOAT_EQ(shadow.shadowOpacity(), 0.34f);
    shadow.setPalette(light);
    EXPECT_FLOAT_EQ(shadow.shadowOpacity(), 0.08f);

    // The panel is 200 × 100 inside the 32-point outset.
    shadow.resize(200 + 64, 100 + 64);
    // The dark look is needed for the last check: 0.34 of 255 is about 87, above the limit of 60,
    // while 0.08 gives only about 20.
    shadow.setPalette(dark);
    QImage image(shadow.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise cover the
    // transparent image and hide the shadow's own alpha.
    shadow.render(&image, {}, {}, QWidget::DrawChildren);
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    const int midX = image.width() / 2;
    // Both points lie 4 pixels outside the panel: y 136 below its bottom edge at 132, and y 28
    // above its top edge at 32. Without an offset the two would be equal.
    EXPECT_GT(alpha(midX, image.height() - 32 + 4), alpha(midX, 32 - 4)); // offset downward
    EXPECT_LT(alpha(0, 0), 3);                                             // fades out towards the outer edge
    EXPECT_GT(alpha(midX, image.height() / 2), 60);                        // full under the panel itself
}

} // namespace
} // namespace zelvo
