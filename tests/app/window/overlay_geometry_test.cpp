// Where the notice stack, the search reveal area, the stack-browse obstacles and the command bar go around the islands.

#include "app/window/overlay_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

// A canvas 1,000 wide at the window's origin with the identity island ending at x 300 and the trailing column at
// x 700; the control island alone starts at x 760. Both islands span y 10…54.
SessionWindowFrames rowFrames()
{
    SessionWindowFrames frames;
    frames.canvasAreaWidth = 1000;
    frames.canvasAreaFrame = QRectF(0, 0, 1000, 700);
    frames.identityIslandFrame = QRectF(14, 10, 286, 44);
    frames.controlIslandFrame = QRectF(700, 10, 286, 44);
    frames.controlsFrame = QRectF(760, 10, 226, 44);
    return frames;
}

struct InsetCase
{
    const char *name;
    SessionWindowFrames frames;
    bool passTrailing;
    qreal minimumWidth;
    NoticeStackInsets expected;
};

TEST(NoticeStackInsets, FollowTheRoomBetweenTheIslands)
{
    SessionWindowFrames bare;
    bare.canvasAreaWidth = 1000;

    SessionWindowFrames tallerControls = rowFrames();
    tallerControls.controlsFrame = QRectF(760, 4, 226, 80); // band 4…84 with the identity island at 10…54

    SessionWindowFrames searchRoomy = rowFrames();
    searchRoomy.searchExpanded = true;
    searchRoomy.searchResultsFrame = QRectF(600, 60, 380, 300); // 588 free to its left

    SessionWindowFrames searchNarrow = searchRoomy;
    searchNarrow.searchResultsFrame = QRectF(300, 60, 680, 300); // 288 free to its left

    SessionWindowFrames searchCollapsed = searchNarrow;
    searchCollapsed.searchExpanded = false;

    SessionWindowFrames noIdentity = rowFrames();
    noIdentity.identityIslandFrame.reset();
    noIdentity.controlsFrame = QRectF(760, 20, 226, 50);

    SessionWindowFrames noCanvasFrame = rowFrames();
    noCanvasFrame.canvasAreaFrame.reset();

    SessionWindowFrames offsetCanvas = rowFrames();
    offsetCanvas.canvasAreaFrame = QRectF(100, 0, 900, 700);
    offsetCanvas.canvasAreaWidth = 900;

    const InsetCase cases[] = {
        {"nothing reported", bare, false, 900, {0, 0, 0}},
        {"fits on the row", rowFrames(), true, 200, {312, 312, 0}},
        {"fits beside the control island only", rowFrames(), true, 400, {312, 252, 0}},
        {"drops below the band", rowFrames(), true, 500, {0, 0, 44 + 12}},
        {"band spans both islands", tallerControls, true, 500, {0, 0, 80 + 12}},
        {"below the band, left of roomy results", searchRoomy, true, 500, {0, 1000 - 588, 56}},
        {"below the band and the results", searchNarrow, true, 500, {0, 0, 360 - 10 + 12}},
        {"collapsed results are ignored", searchCollapsed, true, 500, {0, 0, 56}},
        // Without trailing islands the stack goes below the identity island instead of over it.
        {"no trailing island given", rowFrames(), false, 900, {0, 0, 44 + 12}},
        {"without identity the band is the control island", noIdentity, true, 900, {0, 0, 50 + 12}},
        {"a missing canvas frame keeps the row test", noCanvasFrame, true, 200, {312, 312, 0}},
        // The height-0 canvas without a frame still drops below the band by the islands' height.
        {"a missing canvas frame drops below the band", noCanvasFrame, true, 500, {0, 0, 56}},
        {"leading counts from the canvas's left edge", offsetCanvas, true, 200, {212, 312, 0}},
    };
    for (const InsetCase &c : cases) {
        const auto trailing = c.passTrailing ? c.frames.controlIslandFrame : std::nullopt;
        EXPECT_EQ(OverlayGeometry::noticeStackInsets(c.frames, trailing, c.minimumWidth), c.expected) << c.name;
    }
}

// The rail stands below the identity island at the leading edge (x 14…62 from y 74; with its flyout open it
// reaches x 310); the trailing column reaches down to y 400 (an inspector below the control island).
TEST(NoticeStackInsets, KeepClearOfTheRailAndTheColumnBelowTheBand)
{
    SessionWindowFrames closed = rowFrames();
    closed.railFrame = QRectF(14, 74, 48, 180);
    closed.noticeStackHeight = 34;
    SessionWindowFrames flyout = closed;
    flyout.railFrame = QRectF(14, 74, 296, 260);
    SessionWindowFrames tallColumn = closed;
    tallColumn.controlIslandFrame = QRectF(700, 10, 286, 390);
    SessionWindowFrames tallColumnFlyout = tallColumn;
    tallColumnFlyout.railFrame = flyout.railFrame;
    SessionWindowFrames shortColumnFlyout = tallColumnFlyout;
    shortColumnFlyout.controlIslandFrame = QRectF(700, 10, 286, 300);
    SessionWindowFrames tallStack = flyout;
    tallStack.noticeStackHeight = 100; // 19…119 on the row reaches down beside the flyout
    SessionWindowFrames noControls = flyout;
    noControls.controlsFrame.reset();

    const InsetCase cases[] = {
        {"a short stack on the row ignores the rail below it", flyout, true, 200, {312, 312, 0}},
        {"a tall stack on the row clears the open flyout", tallStack, true, 200, {322, 312, 0}},
        {"below the band beside the closed rail", closed, true, 500, {74, 0, 56}},
        {"below the band beside the open flyout", flyout, true, 500, {322, 0, 56}},
        // The open flyout never covers the stack: without room beside it the stack goes below it (y 334 + 12).
        {"no room beside the flyout: below it, the whole width", flyout, true, 700, {0, 0, 332}},
        {"beside the rail and left of the column", tallColumn, true, 500, {74, 312, 56}},
        // 688 left of the column, but only 366 between the column and the flyout: below the flyout, left of the
        // column that still reaches down there.
        {"the column before the flyout", tallColumnFlyout, true, 500, {0, 312, 332}},
        {"below the flyout, past the end of the column", shortColumnFlyout, true, 500, {0, 0, 332}},
        {"below the flyout, over a column too wide to clear", tallColumnFlyout, true, 800, {0, 0, 332}},
        {"without trailing islands below the capsule, beside the rail", noControls, true, 500, {322, 0, 56}},
    };
    for (const InsetCase &c : cases) {
        const auto trailing = c.passTrailing ? c.frames.controlIslandFrame : std::nullopt;
        EXPECT_EQ(OverlayGeometry::noticeStackInsets(c.frames, trailing, c.minimumWidth), c.expected) << c.name;
    }
}

TEST(NoticeStackInsets, NotANumberCountsAsNoRoom)
{
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    SessionWindowFrames frames = rowFrames();
    frames.identityIslandFrame = QRectF(nan, 10, nan, 44);
    // The leading inset is 0 instead of NaN, so the row still fits.
    EXPECT_EQ(OverlayGeometry::noticeStackInsets(frames, frames.controlIslandFrame, 200),
              (NoticeStackInsets{0, 312, 0}));
    EXPECT_EQ(OverlayGeometry::noticeStackMinimumWidth(120), 200);
    EXPECT_EQ(OverlayGeometry::noticeStackMinimumWidth(420), 420);
}

TEST(IdentityIslandRoom, EndsTwelveBeforeTheTrailingIslandsOfTheTopEdge)
{
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    SessionWindowFrames noControls = rowFrames();
    noControls.controlsFrame.reset();
    SessionWindowFrames noColumn = rowFrames();
    noColumn.controlIslandFrame.reset();
    SessionWindowFrames crowded = rowFrames();
    crowded.controlsFrame = QRectF(30, 10, 600, 44);
    crowded.controlIslandFrame = QRectF(20, 10, 610, 44);
    SessionWindowFrames notANumber = rowFrames();
    notANumber.controlsFrame = QRectF(nan, 10, 226, 44);
    // A column reaching further left below the row (a wide inspector) still bounds the room while the preview
    // island stands on the row, as the rule takes the whole column's edge.
    SessionWindowFrames wideColumn = rowFrames();
    wideColumn.controlIslandFrame = QRectF(640, 10, 346, 600);

    struct
    {
        const char *name;
        SessionWindowFrames frames;
        bool preview;
        std::optional<qreal> expected;
    } const cases[] = {
        {"no control island yet", noControls, true, std::nullopt},
        {"up to the control island", rowFrames(), false, 760 - 26},
        {"up to the preview island beside it", rowFrames(), true, 700 - 26},
        {"preview without a column frame", noColumn, true, 760 - 26},
        {"the column ignored without a preview", wideColumn, false, 760 - 26},
        {"the column's edge with a preview", wideColumn, true, 640 - 26},
        {"never negative", crowded, true, 0},
        {"not a number counts as none", notANumber, false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OverlayGeometry::identityIslandRoom(c.frames, c.preview), c.expected) << c.name;
}

TEST(SearchRevealArea, LiesBelowTheControlsAndLeftOfThem)
{
    SessionWindowFrames frames = rowFrames();
    EXPECT_FALSE(OverlayGeometry::searchRevealArea(frames)) << "search not expanded";
    frames.searchExpanded = true;
    EXPECT_FALSE(OverlayGeometry::searchRevealArea(frames)) << "other results collapsed";
    frames.searchOtherResultsExpanded = true;
    frames.canvasAreaFrame = QRectF(0, 20, 1000, 700);
    // y = 54 - 20 + 48; width = 760 - 86; height = 700 - y - 56.
    EXPECT_EQ(OverlayGeometry::searchRevealArea(frames), QRectF(74, 82, 674, 700 - 82 - 56));

    SessionWindowFrames narrow = frames;
    narrow.controlsFrame = QRectF(86, 10, 226, 44); // width exactly 0
    EXPECT_FALSE(OverlayGeometry::searchRevealArea(narrow));
    SessionWindowFrames shortCanvas = frames;
    shortCanvas.canvasAreaFrame = QRectF(0, 20, 1000, 138); // height exactly 0
    EXPECT_FALSE(OverlayGeometry::searchRevealArea(shortCanvas));
    SessionWindowFrames noControls = frames;
    noControls.controlsFrame.reset();
    EXPECT_FALSE(OverlayGeometry::searchRevealArea(noControls));
}

TEST(StackBrowseObstacles, AreTheTrailingColumnInCanvasCoordinates)
{
    SessionWindowFrames frames = rowFrames();
    frames.canvasAreaFrame = QRectF(40, 30, 960, 700);
    EXPECT_EQ(OverlayGeometry::stackBrowseObstacles(frames), QList<QRectF>{QRectF(660, -20, 286, 44)});
    frames.canvasAreaFrame.reset();
    EXPECT_TRUE(OverlayGeometry::stackBrowseObstacles(frames).isEmpty());
}

TEST(CommandBarLift, ClearsTheDockOnlyWhenTheBarAsksAndTheSpansOverlap)
{
    struct Case
    {
        const char *name;
        qreal width;
        bool needsTop;
        std::optional<QRectF> dock;
        qreal expected;
    };
    // With W = 1000 the bar spans 466…986.
    const Case cases[] = {
        {"bar does not ask", 1000, false, QRectF(400, 600, 300, 60), 0},
        {"no dock", 1000, true, std::nullopt, 0},
        {"overlapping dock", 1000, true, QRectF(400, 600, 300, 60), 68},
        {"dock ends where the bar starts", 1000, true, QRectF(166, 600, 300, 60), 0},
        {"dock left of the bar", 1000, true, QRectF(0, 600, 300, 60), 0},
        {"narrow window: the bar fills it", 300, true, QRectF(20, 600, 40, 50), 58},
        {"not-a-number width uses the full bar", std::numeric_limits<qreal>::quiet_NaN(), true,
         QRectF(0, 0, 10, 10), 0},
    };
    for (const Case &c : cases) {
        SessionWindowFrames frames;
        frames.canvasAreaWidth = c.width;
        frames.commandBarNeedsTop = c.needsTop;
        frames.appDockFrame = c.dock;
        EXPECT_EQ(OverlayGeometry::commandBarLift(frames), c.expected) << c.name;
    }
}

TEST(CalendarPanel, YieldsToSelectionMovesTheAuditDockAndTheSpaceEditor)
{
    EXPECT_TRUE(OverlayGeometry::calendarPanelAllowed(false, false, false));
    EXPECT_FALSE(OverlayGeometry::calendarPanelAllowed(true, false, false));
    EXPECT_FALSE(OverlayGeometry::calendarPanelAllowed(false, true, false));
    EXPECT_FALSE(OverlayGeometry::calendarPanelAllowed(false, false, true));
}

} // namespace
} // namespace zelvo
