/*
 * Checks where the shelf's hover preview is placed and when it opens and closes. The first test
 * feeds rectangles to the static frame function; the others share a fixture with a real shelf
 * window, two rows and a controller that reads pointer position, button state and time from the
 * fixture. A test calls hover for a row, changes the pointer or button by assigning fields, then
 * advances the manual clock, which makes the controller act before advance returns. Taken
 * together, the tests bound the dwell between 250 and 300 ms and the closing grace between 150 and
 * 250 ms.
 */
#include "app/shelf/shelf_hover_preview_controller.h"

#include "app/preview/preview_unavailable_view.h"
#include "app/window/island_close_button.h"
#include "app/window/island_header.h"
#include "kit/base/clock.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

ShelfRect previewRect(double x, double y, double w, double h)
{
    return {x, y, w, h, false};
}

TEST(ShelfHoverPreviewFrame, Table)
{
    // Heights run upwards here, so a larger y is nearer the top. The preview is centred on the
    // source row: a row at y 400, 52 high, has its middle at 426, which puts the preview at 426 -
    // 180 = 246. Near the top, 866 - 180 = 686 would end at 1046, past 875, so the preview is held
    // at 515.
    const ShelfRect screen = previewRect(0, 0, 1440, 875);
    struct Case
    {
        const char *name;
        ShelfRect source;
        ShelfRect shelf;
        ShelfRect visible;
        ShelfRect expected;
    };
    // The side depends on the shelf's middle against the screen's. In the narrow case that is 416
    // on a screen 600 wide, so the preview goes left; 300 - 8 - 480 = -188 is clamped to 0, and it
    // overlaps the shelf rather than leave the screen.
    const Case cases[] = {
        // Right half, a row near the top: left of the panel, top held at the visible frame's top.
        {"right half, row near the top", previewRect(1200, 840, 232, 52), previewRect(1194, 450, 232, 420), screen,
         previewRect(1194 - 8 - 480, 875 - 360, 480, 360)},
        {"left half opens to the right", previewRect(20, 400, 232, 52), previewRect(14, 300, 232, 300), screen,
         previewRect(14 + 232 + 8, 426 - 180, 480, 360)},
        {"row near the bottom", previewRect(20, 10, 232, 52), previewRect(14, 0, 232, 300), screen, previewRect(254, 0, 480, 360)},
        {"low screen: 300 high", previewRect(20, 100, 232, 52), previewRect(14, 0, 232, 300), previewRect(0, 0, 1440, 300),
         previewRect(254, 0, 480, 300)},
        {"narrow screen keeps the preview on it", previewRect(320, 100, 232, 52), previewRect(300, 0, 232, 300),
         previewRect(0, 0, 600, 875), previewRect(0, 0, 480, 360)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfHoverPreviewController::frame(c.source, c.shelf, c.visible), c.expected);
    }
}

class ShelfHoverPreviewTest : public testing::Test
{
protected:
    ShelfHoverPreviewTest()
    {
        shelf.setGeometry(500, 100, 232, 400);
        auto *layout = new QVBoxLayout(&shelf);
        layout->setContentsMargins(0, 40, 0, 0);
        row = new QWidget;
        row->setFixedHeight(52);
        other = new QWidget;
        other->setFixedHeight(52);
        // The layout makes the shelf the parent of both rows, so the shelf deletes them; the
        // fixture's pointers only refer to them.
        layout->addWidget(row);
        layout->addWidget(other);
        layout->addStretch();
        shelf.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shelf));
        file = dir.writeFile(QStringLiteral("notes.txt"), "hello");
        controller = std::make_unique<ShelfHoverPreviewController>(
            ShelfWindowPlatform::forPlatform(QStringLiteral("xcb"), false),
            ShelfHoverPreviewController::Environment{[this] { return pointer; }, [this] { return pressed; }, clock});
        // Set after the shelf is shown, because the row's global position is only settled once the
        // layout has run.
        pointer = centre(row);
    }
    ~ShelfHoverPreviewTest() override
    {
        // The controller goes while the shelf, rows and clock still exist, and the flush then runs
        // any deletions it deferred before those members are destroyed.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QPointF centre(const QWidget *widget)
    {
        return QPointF(widget->mapToGlobal(widget->rect().center()));
    }
    ShelfHoverPreviewItem item() const { return {file, FileRefRecord::Status::Ok}; }
    void advance(int ms) { clock->advance(std::chrono::milliseconds(ms)); }

    test::TempDir dir;
    QString file;
    QWidget shelf{nullptr, Qt::Tool | Qt::FramelessWindowHint};
    QWidget *row = nullptr;
    QWidget *other = nullptr;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The controller's callbacks read this field and the next when asked, so an assignment is
    // enough to move the pointer or press the button; no mouse event is sent.
    QPointF pointer;
    bool pressed = false;
    std::unique_ptr<ShelfHoverPreviewController> controller;
};

TEST_F(ShelfHoverPreviewTest, OpensAfterTheDwellBesideTheShelf)
{
    controller->hover(item(), row);
    advance(250);
    EXPECT_FALSE(controller->previewPanel());
    advance(100);
    ASSERT_TRUE(controller->previewPanel());
    EXPECT_TRUE(controller->previewPanel()->isVisible());
    EXPECT_EQ(controller->previewPanel()->windowTitle(), QStringLiteral("notes.txt"));
    EXPECT_EQ(controller->previewPanel()->findChild<IslandHeader *>()->title(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(controller->shadowPanel()); // no compositor, no shadow window
    // The offscreen screen is 800 wide: the shelf's middle (616) is right of the screen's, so the preview opens left,
    // as wide as fits.
    const QRect frame = controller->previewPanel()->geometry();
    EXPECT_EQ(frame.size(), QSize(480, 360));
    EXPECT_EQ(frame.right() + 1, std::max(0, 500 - 8));
}

TEST_F(ShelfHoverPreviewTest, CrossingRowsQuicklyOpensNothing)
{
    controller->hover(item(), row);
    advance(100);
    pointer = centre(other);
    controller->hover(item(), other);
    advance(100);
    // Neither row was hovered for longer than 100 ms. Leaving both must also end the watch, so the
    // 400 ms that follow, longer than a full dwell, open nothing.
    pointer = QPointF(0, 0);
    advance(400);
    EXPECT_FALSE(controller->previewPanel());
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(ShelfHoverPreviewTest, HoveringTheSameRowAgainKeepsTheDwell)
{
    controller->hover(item(), row);
    advance(200);
    controller->hover(item(), row);
    // This makes 300 ms since the first hover. Had the second hover restarted the dwell, only 100
    // ms would have counted and no preview would be open.
    advance(100);
    EXPECT_TRUE(controller->previewPanel());
}

TEST_F(ShelfHoverPreviewTest, CrossingTheGapWithinTheGraceKeepsThePreview)
{
    controller->hover(item(), row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    pointer = QPointF(495, centre(row).y()); // in the 8-point gap
    advance(150);
    EXPECT_TRUE(controller->previewPanel());
    pointer = QPointF(controller->previewPanel()->geometry().center());
    advance(1000);
    EXPECT_TRUE(controller->previewPanel());
    // Pressing inside the preview (its controls) keeps it.
    pressed = true;
    advance(100);
    EXPECT_TRUE(controller->previewPanel());
    pressed = false;
    // Outside both the shelf and the preview. The grace starts afresh here: the panel survives 150
    // ms and is gone at 250 ms.
    pointer = QPointF(790, 590);
    advance(150);
    EXPECT_TRUE(controller->previewPanel());
    advance(100);
    EXPECT_FALSE(controller->previewPanel());
}

TEST_F(ShelfHoverPreviewTest, PressElsewhereClosesAndAPressedButtonStartsNothing)
{
    controller->hover(item(), row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    pressed = true;
    // The pointer is still on the row, yet a press outside the preview closes it within 50 ms,
    // well short of the grace.
    advance(50);
    EXPECT_FALSE(controller->previewPanel());
    controller->hover(item(), row);
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(ShelfHoverPreviewTest, EscapeInTheShelfClosesAndIsSwallowedElsewhereItPasses)
{
    QWidget elsewhere;
    elsewhere.show();
    controller->hover(item(), row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    QKeyEvent outside(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A separate top-level window, so the key does not belong to the shelf and the preview stays.
    // The clock stands still in both halves, so the later close comes from the key alone.
    QApplication::sendEvent(&elsewhere, &outside);
    EXPECT_TRUE(controller->previewPanel());
    QKeyEvent inside(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    inside.ignore();
    EXPECT_TRUE(QApplication::sendEvent(row, &inside)); // taken by the filter, the row never sees it
    EXPECT_FALSE(controller->previewPanel());
}

TEST_F(ShelfHoverPreviewTest, ScrollingTheRowUnderAStillPointerCloses)
{
    controller->hover(item(), row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    // The pointer was on the middle of a row 52 high, so after a move of 10 it is still over the
    // row. What closes the preview is the row's changed position, not the pointer leaving.
    row->move(row->x(), row->y() - 10);
    advance(50);
    EXPECT_FALSE(controller->previewPanel());
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(ShelfHoverPreviewTest, RowHiddenOrGoneCloses)
{
    controller->hover(item(), row);
    advance(300);
    row->hide();
    advance(50);
    EXPECT_FALSE(controller->previewPanel());
    row->show();
    controller->hover(item(), other);
    // The row dies during its dwell, so the controller must notice that its widget is gone before
    // the dwell would open a preview beside it.
    delete other;
    other = nullptr;
    advance(400);
    EXPECT_FALSE(controller->previewPanel());
}

TEST_F(ShelfHoverPreviewTest, MissingFileShowsTheUnavailableNotice)
{
    controller->hover({dir.filePath(QStringLiteral("gone.pdf")), FileRefRecord::Status::Missing}, row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    EXPECT_TRUE(controller->previewPanel()->findChild<PreviewUnavailableView *>());
}

TEST_F(ShelfHoverPreviewTest, CloseButtonInsideThePreviewDismisses)
{
    controller->hover(item(), row);
    advance(300);
    ASSERT_TRUE(controller->previewPanel());
    auto *content = controller->previewPanel()->findChild<ShelfHoverPreviewContent *>();
    ASSERT_TRUE(content);
    // The click comes from a button inside the panel that it dismisses. The controller must let go
    // of the panel at once, while any deferred deletion waits for the flush below.
    content->header()->closeButton()->click();
    EXPECT_FALSE(controller->previewPanel());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zelvo
