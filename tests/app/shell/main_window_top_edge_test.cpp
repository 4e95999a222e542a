// The top edge of the main window: the identity island takes the room left of the control island (and of the
// preview island beside it) as the window is resized, and shows the card count only while that room allows.

#include "app/chrome/identity_island.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QLabel>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cmath>

namespace zelvo {
namespace {

class MainWindowTopEdgeTest : public test::SpaceModelFixture
{
protected:
    static QRectF inSession(MainWindow &window, QWidget *widget)
    {
        return QRectF(QPointF(widget->mapTo(window.sessionWindow(), QPoint(0, 0))), QSizeF(widget->size()));
    }
};

TEST_F(MainWindowTopEdgeTest, TheCapsuleTakesTheRoomTheTrailingIslandsLeaveAsTheWindowIsResized)
{
    const QString id = space(QStringLiteral("京都旅行 · 照片与行程安排（二〇二四年春）"), 3);
    makeModel();
    MainWindow window;
    window.menuBar()->hide();
    window.setModel(m_model);
    window.resize(1000, 700);
    window.show();
    IdentityIsland *identity = window.workspaceChrome().identity;
    ASSERT_NE(identity, nullptr);
    // No space open: no control island, so the capsule keeps to its own largest width.
    test::settle();
    EXPECT_FALSE(window.sessionWindow()->identityIslandRoom());

    m_model->openWorkspace(id);
    ASSERT_TRUE(test::settleUntil([&] { return openId() == id && window.sessionWindow()->canvasArea(); }));
    const std::shared_ptr<SessionCoordinator> space = m_model->coordinator();
    ASSERT_TRUE(space->docks().inspectorOpen());
    ASSERT_FALSE(space->publisher().snapshot().cards.isEmpty());
    space->selection().selectCardsOnCanvas({space->publisher().snapshot().cards.first().id});

    struct
    {
        int width;
        bool preview;
        IdentityIslandDensity density;
    } const cases[] = {
        {1000, false, IdentityIslandDensity::full},
        {1600, false, IdentityIslandDensity::full},
        // The preview island stands on the row left of the control island and takes the capsule's room.
        {1000, true, IdentityIslandDensity::noCount},
        {1200, true, IdentityIslandDensity::noCount},
        {1440, true, IdentityIslandDensity::full},
        {1000, false, IdentityIslandDensity::full},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.preview ? " with the preview island" : ""));
        if (c.preview)
            space->viewRequests().openPreviewIsland();
        else
            space->viewRequests().closePreviewIsland();
        window.resize(c.width, 700);
        CanvasArea *area = window.sessionWindow()->canvasArea();
        QWidget *preview = area->island(CanvasArea::Island::Preview);
        ASSERT_TRUE(test::settleUntil([&] { return preview->isHidden() != c.preview; }));
        test::settle();

        const QRectF controls = inSession(window, area->island(CanvasArea::Island::Controls));
        const qreal edge = c.preview ? inSession(window, preview).left() : controls.left();
        const std::optional<qreal> room = window.sessionWindow()->identityIslandRoom();
        ASSERT_TRUE(room);
        EXPECT_EQ(*room, edge - 14 - 12);
        EXPECT_EQ(identity->density(), c.density);
        EXPECT_EQ(identity->density(), IdentityIslandLayout::density(identity->fixedWidths(), std::min(*room, 500.0)));
        EXPECT_EQ(identity->countLabel()->isVisible(), c.density == IdentityIslandDensity::full);
        // The capsule ends 12 before the trailing islands, or keeps its controls whole where even that is too little.
        const QRectF capsule = inSession(window, identity);
        EXPECT_EQ(capsule.left(), 14);
        EXPECT_LE(capsule.width(), std::ceil(std::max(std::min(*room, 500.0), identity->fixedWidths().noCount)));
        if (*room >= identity->fixedWidths().noCount)
            EXPECT_LE(capsule.right() + 12, edge);
    }
}

} // namespace
} // namespace zelvo
