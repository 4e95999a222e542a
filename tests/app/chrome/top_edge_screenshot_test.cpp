// Pictures of the main window's top edge, light and dark, at a narrow and a wide window: the identity island in the
// room the control island leaves it, the organize hint of the notices clear of it, and the rail's flyout open. Kept
// under ZELVO_SCREENSHOT_DIR when it is set, else under screenshots/ beside the test executable.

#include "app/chrome/identity_island.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/notice_stack.h"
#include "app/window/session_window.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <tuple>

namespace zelvo {
namespace {

class TopEdgeScreenshotTest : public test::SpaceModelFixture,
                              public ::testing::WithParamInterface<std::tuple<bool, int>>
{
};

QRect topEdgeInWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

TEST_P(TopEdgeScreenshotTest, CapsuleHintAndFlyout)
{
    const auto [dark, width] = GetParam();
    test::ScopedAppearance appearance(dark);
    const QString open = space(QStringLiteral("京都旅行 · 照片与行程安排（二〇二四年春）"), 4);
    space(QStringLiteral("Design Review"), 2);
    space(QStringLiteral("报税 2024"), 1);
    makeModel();

    MainWindow window;
    window.menuBar()->hide();
    window.configureWindowChrome(m_prefs);
    window.setModel(m_model);
    window.resize(width, 620);
    window.show();
    m_model->openWorkspace(open);
    ASSERT_TRUE(test::settleUntil([&] { return openId() == open; }));
    ASSERT_TRUE(test::settleUntil([&] { return !m_model->workspaceSummaries().empty(); }));
    window.workspaceChrome().refresh();
    WorkspaceRailIsland *rail = window.workspaceChrome().rail;
    ASSERT_NE(rail, nullptr);
    rail->presence()->setDelays(0, 0);
    rail->presence()->pointerEntered();
    ASSERT_TRUE(test::settleUntil([&] {
        return rail->flyout() != nullptr && rail->flyout()->isComplete() && rail->flyoutFade() == nullptr;
    }));
    test::settle();

    const QString name = QStringLiteral("top_edge_%1_%2").arg(width).arg(dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
    const QImage picture = window.grab().toImage();
    const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        EXPECT_TRUE(test::saveScreenshot(&window, name));
    else
        EXPECT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir))
                    && picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png"))));

    // The hint shows and overlaps neither the capsule nor the islands of the trailing column; where the window
    // leaves it room (the wide one), it clears the open flyout too.
    CanvasArea *area = window.sessionWindow()->canvasArea();
    ASSERT_NE(area, nullptr);
    NoticeStack *notices = area->noticeStack();
    ASSERT_TRUE(notices->isVisible());
    const QRect hint = topEdgeInWindow(notices, &window);
    const QRect capsule = topEdgeInWindow(window.workspaceChrome().identity, &window);
    EXPECT_FALSE(hint.intersects(capsule)) << "hint at " << hint.x() << "," << hint.y();
    for (CanvasArea::Island island : {CanvasArea::Island::Controls, CanvasArea::Island::Inspector}) {
        QWidget *slot = area->island(island);
        if (!slot->isHidden())
            EXPECT_FALSE(hint.intersects(topEdgeInWindow(slot, &window))) << "hint at " << hint.x() << "," << hint.y();
    }
    const QRect flyout = topEdgeInWindow(rail->flyout(), &window);
    if (width >= 1440)
        EXPECT_FALSE(hint.intersects(flyout)) << "hint at " << hint.x() << "," << hint.y();
    EXPECT_FALSE(hint.intersects(topEdgeInWindow(rail->column(), &window)));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, TopEdgeScreenshotTest,
                         ::testing::Combine(::testing::Values(false, true), ::testing::Values(1000, 1440)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "dark" : "light") + "_"
                                    + std::to_string(std::get<1>(info.param));
                         });

} // namespace
} // namespace zelvo
