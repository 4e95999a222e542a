// The canvas area of an open space: the canvas filling it, the empty-canvas hint, the islands and the notice stack
// placed by the overlay geometry, and the notices' and prompts' buttons reaching the space.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/canvas_notice.h"
#include "app/window/confirmation_dialog.h"
#include "app/window/empty_state_view.h"
#include "app/window/group_rename_dialog.h"
#include "app/window/island_close_button.h"
#include "app/window/notice_stack.h"
#include "app/window/session_prompts.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/kit/coordinator/group_editing_testing.h"
#include "tests/kit/coordinator/file_transfers_testing.h"

#include <QTest>

namespace zelvo::test {
namespace {

// Opens areas with a notice reader installed, so that the notice stack follows the space's state,
// and gives the tests a way to fill island slots. The tests change the space, call settle() and
// look at the widgets, or act on the widgets and look at the space.
class CanvasAreaTest : public SessionWindowFixture
{
protected:
    std::unique_ptr<CanvasArea> makeArea(const std::shared_ptr<SessionCoordinator> &coordinator, QSize size)
    {
        CanvasAreaServices services;
        services.thumbnails = thumbnails;
        // Reads from the coordinator it is handed instead of capturing one, so the callback is not
        // tied to a particular space.
        services.readNotices = [](const SessionCoordinator &c) { return NoticeStackInput::read(c, true, true); };
        auto area = std::make_unique<CanvasArea>(coordinator, std::move(services));
        area->resize(size);
        area->show();
        settle();
        return area;
    }

    // Gives a slot a size and makes it visible without building its real content. Callers settle
    // before reading geometry, so that the area has placed it.
    static QWidget *shownIsland(CanvasArea &area, CanvasArea::Island island, QSize size)
    {
        QWidget *slot = area.island(island);
        slot->setMinimumSize(size);
        slot->show();
        return slot;
    }
};

TEST_F(CanvasAreaTest, TheEmptyCanvasHintShowsOnlyWithoutCardsAndGroupsAndLetsClicksThrough)
{
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {800, 600});
    EmptyStateView *hint = findByIdentifier<EmptyStateView>(area.get(), CanvasArea::emptyCanvasIdentifier);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->kind(), EmptyStateView::Kind::EmptyCanvas);
    // Without this attribute the hint, lying over the canvas, would swallow the clicks meant for
    // it.
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(area->host()->geometry(), area->rect());

    addGroup(sessionId, QStringLiteral("照片"), QRectF(40, 40, 300, 200));
    // The group was added after the space was opened, so the space has to be rebuilt before the
    // hint can learn that the canvas is no longer empty.
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(CanvasAreaTest, EveryLaterIslandHasAHiddenSlotNamedForIt)
{
    auto area = makeArea(open(sessionId), {800, 600});
    for (const char *name : {"sessionWindow.stackBrowseIsland", "sessionWindow.spaceEditor",
                             "sessionWindow.previewIsland", "sessionWindow.controlIsland", "sessionWindow.inspector",
                             "sessionWindow.searchResults", "sessionWindow.zoomIsland", "sessionWindow.appDock",
                             "sessionWindow.commandBar", "sessionWindow.compareOverlay"}) {
        QWidget *slot = findByIdentifier(area.get(), QString::fromLatin1(name));
        ASSERT_NE(slot, nullptr) << name;
        // isHidden() looks at the slot's own state, unlike isVisible(), which would also be false
        // merely because a parent was hidden.
        EXPECT_TRUE(slot->isHidden()) << name;
    }
}

TEST_F(CanvasAreaTest, IslandsAndTheNoticeStackFollowTheOverlayGeometryOnResize)
{
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1600, 700});
    area->setIdentityIslandFrame(QRectF(14, 14, 286, 44));
    QWidget *controls = shownIsland(*area, CanvasArea::Island::Controls, {320, 44});
    // A notice gives the stack a width to place.
    ViewRequestsTesting::setExternalImportError(coordinator->viewRequests(), QStringLiteral("无法导入 3 个文件"));
    settle();
    ASSERT_FALSE(area->noticeStack()->cards().isEmpty());

    struct Case
    {
        int width;
        bool onIslandRow;
    };
    // Coming back to 1600 after 700 shows that the narrow placement leaves nothing behind. With
    // gaps of 12 beside the islands, the row offers x 312 to 1054 at 1400 wide, but only 312 to
    // 354 at 700, where the stack has to drop below the controls.
    for (const Case c : {Case{1600, true}, Case{1400, true}, Case{700, false}, Case{1600, true}}) {
        SCOPED_TRACE(c.width);
        area->resize(c.width, 700);
        settle();
        const QRectF control(c.width - 14 - 320, 14, 320, 44);
        EXPECT_EQ(QRectF(controls->geometry()), control);
        const SessionWindowFrames &frames = area->frames();
        EXPECT_EQ(frames.controlsFrame, control);
        EXPECT_EQ(frames.controlIslandFrame, control);
        EXPECT_EQ(frames.canvasAreaWidth, c.width);

        // The minimum comes from the stack's current size hint, so the notice must already be up.
        // The insets recomputed here from the published frames must equal those the area used.
        const qreal minimum = OverlayGeometry::noticeStackMinimumWidth(area->noticeStack()->sizeHint().width());
        const NoticeStackInsets insets = OverlayGeometry::noticeStackInsets(frames, frames.controlIslandFrame, minimum);
        EXPECT_EQ(area->noticeInsets(), insets);
        EXPECT_EQ(insets.top == 0, c.onIslandRow);
        const QRect notices = area->noticeStack()->geometry();
        EXPECT_EQ(notices.top(), c.onIslandRow ? 19 : int(14 + insets.top));
        // Centred between the insets, not in the window: (leading + width - trailing) / 2 equals
        // width / 2 plus half the difference of the insets. The 0.5 makes up for QRect's inclusive
        // right edge, and the tolerance covers rounding to whole pixels.
        EXPECT_NEAR(notices.center().x() + 0.5, c.width / 2.0 + (insets.leading - insets.trailing) / 2, 1.0);
        if (c.onIslandRow) {
            // Between the identity island and the control island.
            EXPECT_GE(notices.left(), 300 + 12 - 1);
            EXPECT_LE(notices.right(), control.left() - 12 + 1);
        } else {
            EXPECT_GT(notices.top(), control.bottom());
        }

        // The canvas avoids the trailing column in its own coordinates.
        EXPECT_EQ(area->host()->inputs().stackBrowseObstacles, QList<QRectF>{control});
    }
}

TEST_F(CanvasAreaTest, TheCommandBarRisesOverTheDockOnlyWhenItAsksForRoom)
{
    auto area = makeArea(open(sessionId), {1000, 700});
    QWidget *dock = shownIsland(*area, CanvasArea::Island::AppDock, {600, 60});
    QWidget *bar = shownIsland(*area, CanvasArea::Island::CommandBar, {520, 44});
    settle();
    EXPECT_EQ(dock->geometry(), QRect(200, 700 - 14 - 60, 600, 60));
    // At first the bar shares the dock's bottom margin and so overlaps it: both end at 686.
    EXPECT_EQ(bar->geometry().bottom() + 1, 700 - 14);

    area->setCommandBarNeedsTop(true);
    // Read without settle(), so the setter has to move the bar at once. It now ends at 618, 8
    // above the dock's top at 626.
    EXPECT_EQ(bar->geometry().bottom() + 1, 700 - 14 - (60 + 8));
    EXPECT_EQ(area->frames().appDockFrame, QRectF(200, 626, 600, 60));

    // The request for room still stands, but with the dock hidden there is nothing to rise over,
    // so the bar drops back to 686.
    dock->hide();
    settle();
    EXPECT_FALSE(area->frames().appDockFrame);
    EXPECT_EQ(bar->geometry().bottom() + 1, 700 - 14);
}

TEST_F(CanvasAreaTest, SearchRevealAreaAndOcclusionReachTheCanvas)
{
    auto area = makeArea(open(sessionId), {1200, 800});
    shownIsland(*area, CanvasArea::Island::Controls, {320, 44});
    QWidget *results = shownIsland(*area, CanvasArea::Island::SearchResults, {360, 400});
    settle();
    // Showing the results slot is not enough; the reveal area stays unset until setSearchState()
    // reports a search.
    EXPECT_FALSE(area->host()->inputs().searchRevealArea);

    area->setSearchState(true, true);
    settle();
    // The controls start at 1200 - 14 - 320 = 866, so the reveal area expected below is x 74 to
    // 854 and y 106 to 744: 780 wide and 638 high, with 56 left free at the bottom.
    const CanvasHostInputs &inputs = area->host()->inputs();
    EXPECT_TRUE(inputs.preservesKeyboardFocus);
    // Below the controls (14 + 44), from x 74 up to 12 left of them.
    EXPECT_EQ(inputs.searchRevealArea, QRectF(74, 58 + 36 + 12, 866 - 12 - 74, 800 - 106 - 56));
    EXPECT_EQ(inputs.searchOcclusion, QRectF(results->geometry()));
    EXPECT_EQ(results->geometry().topLeft(), QPoint(866, 58 + 12));
}

TEST_F(CanvasAreaTest, NoticeButtonsReachTheSpace)
{
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1000, 600});
    ViewRequestsTesting::setExternalImportError(coordinator->viewRequests(), QStringLiteral("无法导入"));
    settle();
    CanvasNotice *notice = area->noticeStack()->card(NoticeSlot::ImportError);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->closeButton(), nullptr);
    // The click must clear the state in the space as well as remove the card. The old pointer may
    // be dead by then, so the stack is asked for the card again.
    notice->closeButton()->click();
    settle();
    EXPECT_FALSE(coordinator->viewRequests().externalImportError());
    EXPECT_EQ(area->noticeStack()->card(NoticeSlot::ImportError), nullptr);

    // This failure is kept by the transfers, not the view requests, so it checks a second route
    // from a close button to the state behind it.
    FileTransfersTesting::setTransferFailure(coordinator->transfers(),
                                             TransferFailure{TransferFailure::Operation::Export, 2, std::nullopt});
    settle();
    notice = area->noticeStack()->card(NoticeSlot::TransferFailure);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->closeButton(), nullptr);
    notice->closeButton()->click();
    settle();
    EXPECT_FALSE(coordinator->transfers().transferFailure());
    EXPECT_EQ(area->noticeStack()->card(NoticeSlot::TransferFailure), nullptr);
}

TEST_F(CanvasAreaTest, EscapeOnAGroupConfirmationCancelsItInTheSpace)
{
    const QString group = addGroup(sessionId, QStringLiteral("文档"), QRectF(40, 40, 300, 200));
    addCard(sessionId, addRef(sessionId, QStringLiteral("/files/a.txt")), 60, 80, group);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1000, 600});
    // Sets the pending request directly; the dialog has to appear from that state, without a menu
    // or a click.
    GroupEditingTesting::setPendingGroupDissolve(coordinator->groupEditing(), group);
    settle();
    ConfirmationDialog *dialog = area->prompts()->dissolveDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(coordinator->groupEditing().pendingGroupDissolve());
    // The dialog may be destroyed or just hidden after cancelling; either passes, and the first
    // call guards against null.
    EXPECT_FALSE(area->prompts()->dissolveDialog() && area->prompts()->dissolveDialog()->isVisible());
}

TEST_F(CanvasAreaTest, ASelectionMoveTakesClicksAwayFromTheCanvas)
{
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {800, 600});
    EXPECT_FALSE(area->host()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A default-constructed move is enough, as its mere presence makes the host transparent to the
    // mouse.
    AuditTesting::setSelectionMove(coordinator->audit(), SelectionMove{});
    settle();
    EXPECT_TRUE(area->host()->testAttribute(Qt::WA_TransparentForMouseEvents));
    AuditTesting::setSelectionMove(coordinator->audit(), std::nullopt);
    settle();
    EXPECT_FALSE(area->host()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

TEST_F(CanvasAreaTest, TheStackBrowseIslandStandsWhereTheCanvasPlacedThePanelAndHostsIt)
{
    const QString group = addGroup(sessionId, QStringLiteral("照片"), QRectF(60, 80, 300, 200));
    // Collapsed in the database before the space is opened, so the coordinator starts with the
    // group already collapsed.
    queue->write([&](Database &db) { db.execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {group}); });
    for (int i = 0; i < 3; ++i)
        addCard(sessionId, addRef(sessionId, QStringLiteral("/files/s%1.txt").arg(i)), 80 + 10 * i, 120, group);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1100, 800});
    QWidget *slot = area->island(CanvasArea::Island::StackBrowse);
    EXPECT_TRUE(slot->isHidden());

    CanvasView *view = area->host()->canvasView();
    view->stackBrowse().open(group);
    settle();
    const std::optional<StackBrowsePresentation> presentation =
        coordinator->viewRequests().stackBrowsePresentation();
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->groupId, group);
    EXPECT_FALSE(slot->isHidden());
    // The presentation's frame is in the canvas host's coordinates; mapping the host's origin into
    // the area shifts it into those of the slot.
    EXPECT_EQ(QRectF(slot->geometry()), presentation->frame.translated(area->host()->mapTo(area.get(), QPoint())));
    // The panel fills the island and shows the three cards.
    StackBrowseView *panel = view->stackBrowse().panel();
    EXPECT_TRUE(slot->isAncestorOf(panel));
    EXPECT_EQ(panel->size(), slot->size());
    EXPECT_EQ(panel->items().size(), 3);

    // Closing must undo both ends: the slot is hidden and the presentation leaves the view
    // requests.
    view->stackBrowse().close(false);
    settle();
    EXPECT_TRUE(slot->isHidden());
    EXPECT_FALSE(coordinator->viewRequests().stackBrowsePresentation());
}

} // namespace
} // namespace zelvo::test
