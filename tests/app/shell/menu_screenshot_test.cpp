// Pictures of the menu bar and of its menus as a group's canvas menu fills them, in light and dark. With
// ZELVO_SCREENSHOT_DIR set the pictures are kept there, else in "screenshots/" beside the test executable.

#include "app/shell/app_menu_bar.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/window/window_widget_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = CanvasActionKind;
using test::FakeCommandHost;

/// An open space with a selected group that can be laid out, two groups to move into and pending moves, so that
/// every menu shows enabled items, submenus, check marks and refusal texts.
AppCommandState groupSelected()
{
    AppCommandState state = FakeCommandHost::openSpace();
    state.canCheckForUpdates = true;
    state.workspaces = {{QStringLiteral("S1"), QStringLiteral("京都旅行")},
                        {QStringLiteral("S2"), QStringLiteral("工作文档"), true, 3, true}};
    AppCommandSpaceState &space = *state.space;
    space.target = FakeCommandHost::group(QStringLiteral("g1"), GroupRecord::Action::Move, QStringLiteral("照片"));
    space.selectedGroupId = QStringLiteral("g1");
    space.selectedGroupMemberCardIds = QSet<QString>{QStringLiteral("c1"), QStringLiteral("c2")};
    space.canLayoutSelectedGroup = true;
    space.moveTargets = {{QStringLiteral("g2"), QStringLiteral("工作文档")}};
    space.currentActions = {{Kind::DissolveGroup, true, {}},
                            {Kind::RemoveGroup, true, {}},
                            {Kind::TrashMembers, false, QStringLiteral("文件不在了")},
                            {Kind::SubdivideSmart, true, {}},
                            {Kind::SubdividePartition, true, {}}};
    space.wholeSpaceActions = {{Kind::StowAllGroups, true, {}}};
    space.destinationActions = {{Kind::ChangeGroupDestination, true, {}}, {Kind::ToggleGroupKeep, true, {}}};
    space.canSelectAllVisibleCards = true;
    space.searchMatchCount = 2;
    space.canToggleInspector = true;
    space.effectiveInspectorOpen = true;
    space.canZoomIn = true;
    space.canZoomOut = true;
    return state;
}

/// The menu as it draws when it opens.
QImage shootMenu(QMenu *menu)
{
    menu->popup(QPoint(0, 0));
    test::settle();
    QImage image = menu->grab().toImage();
    menu->hide();
    return image;
}

TEST(MenuScreenshotTest, MenuBarAndMenusInLightAndDark)
{
    test::ScopedChineseTexts chinese;
    const auto host = std::make_shared<FakeCommandHost>();
    host->current = groupSelected();
    const QString dir = test::screenshotFolder();
    const std::pair<AppCommandMenu, const char *> menus[] = {
        {AppCommandMenu::File, "file"}, {AppCommandMenu::Edit, "edit"}, {AppCommandMenu::View, "view"},
        {AppCommandMenu::Organize, "organize"}, {AppCommandMenu::Window, "window"},
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const test::ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QMainWindow window;
        AppMenuBar bar(window.menuBar(), host, {}, {});
        window.resize(900, 200);
        window.show();
        test::settle();

        const QImage barImage = window.menuBar()->grab().toImage();
        ASSERT_FALSE(barImage.isNull());
        EXPECT_TRUE(barImage.save(dir + QStringLiteral("/menu_bar_") + look + QStringLiteral(".png")));
        for (const auto &[menu, name] : menus) {
            const QImage image = shootMenu(bar.menu(menu));
            ASSERT_FALSE(image.isNull()) << name;
            EXPECT_TRUE(image.save(dir + QStringLiteral("/menu_") + QLatin1String(name) + u'_' + look
                                   + QStringLiteral(".png")));
        }
    }
}

} // namespace
} // namespace zelvo
