// Pictures of the main window's chrome, light and dark: the frameless window's own buttons in the capsule's leading
// end, the identity island, and the rail with its flyout open over an open space. Kept under ZELVO_SCREENSHOT_DIR
// when it is set, else under screenshots/ beside the test executable.

#include "app/chrome/identity_island.h"
#include "app/chrome/window_chrome.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/shell/main_window.h"
#include "app/window/session_window.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class RailScreenshotTest : public test::SpaceModelFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RailScreenshotTest, CapsuleAndRailWithTheFlyoutOpen)
{
    const bool dark = GetParam();
    test::ScopedAppearance appearance(dark);
    const QString open = space(QStringLiteral("京都旅行 · 照片"), 4);
    const QString second = space(QStringLiteral("Design Review"), 2);
    space(QStringLiteral("报税 2024"), 1);
    space(QStringLiteral("music"), 1);
    archivedSpace(QStringLiteral("旧项目"));
    SessionStore(m_db).setDescription(second, QStringLiteral("每周五的设计评审材料"));
    makeModel();

    MainWindow window;
    window.menuBar()->hide();
    window.configureWindowChrome(m_prefs);
    window.setModel(m_model);
    window.resize(900, 560);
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

    const QString name = dark ? QStringLiteral("rail_capsule_flyout_dark") : QStringLiteral("rail_capsule_flyout_light");
    const QImage picture = window.grab().toImage();
    const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        EXPECT_TRUE(test::saveScreenshot(&window, name));
    else
        EXPECT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir))
                    && picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png"))));

    // The rail sits below the capsule at the window's leading edge; the window buttons sit in the capsule's
    // leading end.
    IdentityIsland *identity = window.workspaceChrome().identity;
    ASSERT_NE(identity, nullptr);
    const QRect capsule(identity->mapTo(&window, QPoint(0, 0)), identity->size());
    EXPECT_EQ(capsule.topLeft(), QPoint(14, 14));
    const QRect close = window.windowChrome()->button(WindowChromeButton::Role::close)->geometry();
    EXPECT_TRUE(capsule.contains(close));
    EXPECT_EQ(rail->column()->mapTo(&window, QPoint(0, 0)), QPoint(14, 74));
    // The open space's rail item is drawn on the accent.
    ASSERT_FALSE(rail->items().empty());
    const QPoint inItem = rail->items().front()->mapTo(&window, QPoint(6, 10));
    EXPECT_EQ(QColor(picture.pixel(inItem)).rgb(),
              DesignTokens::Colors::accent().resolve(dark ? Appearance::Dark : Appearance::Light).rgb());
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, RailScreenshotTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("dark") : std::string("light"); });

} // namespace
} // namespace zelvo
