// The menu bar built from the registry, inspected offscreen: titles, dividers, enabled states, help texts, check
// marks and shortcuts; actions kept across evaluations; commands triggered against a fake application.

#include "app/shell/app_menu_bar.h"
#include "tests/app/shell/fake_command_host.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = CanvasActionKind;
using test::FakeCommandHost;

// A real AppMenuBar is built over a fake application, and the tests look at its actions by command
// id. The fixture and the bar share the same host: a test edits host->current, asks for an
// evaluation with refresh(), scheduleRefresh() or a menu's aboutToShow, and then reads enabled
// states, texts and shortcuts. Until that evaluation the actions still show the earlier state.
// Triggered commands are recorded in the host's lists, and stateReads counts how often the state
// was read.
class MenuBarTest : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before the host and the window and destroyed after
    // them; the tests compare against Chinese titles.
    test::ScopedChineseTexts chinese;
    std::shared_ptr<FakeCommandHost> host = std::make_shared<FakeCommandHost>();
    QMainWindow window;
    int quitCount = 0;
    AppMenuBar *menus = nullptr;

    void SetUp() override
    {
        // Set before build(), because several tests read the actions without calling refresh() and
        // expect them to describe an open space.
        host->current = FakeCommandHost::openSpace();
        build();
    }

    void build()
    {
        // Only quit gets a handler, and it just counts, so triggering the item does not end the
        // test process.
        AppShellActions shell;
        shell.quit = [this] { ++quitCount; };
        menus = new AppMenuBar(window.menuBar(), host, {}, shell);
    }

    // Null when the bar holds no item for the id, which the select-all check relies on; elsewhere
    // the result is dereferenced directly, so the item has to exist.
    QAction *action(const AppCommandID &id) { return menus->action(id); }

    /// The menu's items: titles, "-" for a divider.
    static QStringList layout(const QMenu *menu)
    {
        // Submenus are not entered: an item that has one gives only its own title, and a test
        // passes the submenu itself to see inside it.
        QStringList items;
        for (const QAction *item : menu->actions())
            items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return items;
    }
};

TEST_F(MenuBarTest, TheBarHasTheApplicationMenuFirstWithAboutUpdatesSettingsAndQuit)
{
    QStringList titles;
    for (const QAction *top : window.menuBar()->actions())
        titles.append(top->text());
    EXPECT_EQ(titles, QStringList({"Zelvo Rozidedor", "文件", "编辑", "显示", "整理", "窗口", "帮助"}));

    EXPECT_EQ(layout(menus->menu(AppCommandMenu::App)),
              QStringList({"关于 Zelvo Rozidedor", "-", "检查更新…", "-", "设置…", "-", "退出 Zelvo Rozidedor"}));
    EXPECT_FALSE(action(test::registeredItem("checkForUpdates"))->isEnabled());
    // No about or settings window is installed here: those items are greyed.
    EXPECT_FALSE(menus->aboutAction()->isEnabled());
    EXPECT_FALSE(menus->settingsAction()->isEnabled());
    EXPECT_TRUE(menus->quitAction()->isEnabled());
    EXPECT_EQ(menus->quitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    menus->quitAction()->trigger();
    EXPECT_EQ(quitCount, 1);
}

TEST_F(MenuBarTest, DividersSeparateSectionsAndSubmenusCarryNoShortcut)
{
    EXPECT_EQ(layout(menus->menu(AppCommandMenu::File)),
              QStringList({"新建空间…", "添加文件…", "添加文件夹…", "添加文件到暂存架…", "显示暂存架", "-", "打开",
                           "在文件管理器中显示", "-", "重命名", "导出", "-", "移到文件夹…", "移出空间", "移到回收站", "-",
                           "空间设置…", "归档此空间", "已归档空间…"}));
    QAction *rename = action(test::submenuItem("rename"));
    ASSERT_NE(rename->menu(), nullptr);
    EXPECT_TRUE(rename->shortcut().isEmpty());
    EXPECT_EQ(layout(rename->menu()), QStringList({"重命名…", "批量重命名…", "AI 重命名"}));
    QAction *align = action(test::submenuItem("alignAndDistribute"));
    ASSERT_NE(align->menu(), nullptr);
    // The first divider stands at index 6, so six items come before it.
    EXPECT_EQ(layout(align->menu()).indexOf(QStringLiteral("-")), 6);

    EXPECT_EQ(action(test::registeredItem("trash"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(action(test::registeredItem("newWorkspace"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(action(test::registeredItem("addFiles"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+A")));
    EXPECT_EQ(action(test::registeredItem("groupCards"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+G")));
    EXPECT_EQ(action(test::registeredItem("requestGroupDissolve"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Alt+Shift+G")));
    // The help menu's three sections.
    EXPECT_EQ(layout(menus->menu(AppCommandMenu::Help)),
              QStringList({"Zelvo Rozidedor 帮助", "键盘快捷键", "-", "发送反馈…", "-", "重看新手引导"}));
}

TEST_F(MenuBarTest, TheEditMenuDrawsUndoRedoAndFindBecauseSelectAllBelongsToTheFocusedWidget)
{
    EXPECT_EQ(layout(menus->menu(AppCommandMenu::Edit)), QStringList({"撤销", "重做", "-", "查找"}));
    EXPECT_EQ(action(test::registeredItem("selectAll")), nullptr);
    ASSERT_NE(action(test::submenuItem("find"))->menu(), nullptr);
    EXPECT_EQ(action(test::registeredItem("focusSearch"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
}

TEST_F(MenuBarTest, HelpTextsAndCheckMarksFollowTheDescriptors)
{
    host->current.space->target = FakeCommandHost::cards({"c1"});
    host->current.space->currentActions = {{Kind::Trash, false, QStringLiteral("文件不在了")},
                                           {Kind::Open, false, QStringLiteral("<b>not</b> & gone")}};
    // The dock in effect decides title and check mark together: with the outline showing, its item
    // reads as hide and is checked, while the history item reads as show and is not checkable at
    // all.
    host->current.space->effectiveRightDock = RightDock::Outline;
    // This switch alone gives the shelf item its reason; it has no entry in currentActions.
    host->current.shelfFeatureEnabled = false;
    menus->refresh();

    EXPECT_FALSE(action(test::registeredItem("trash"))->isEnabled());
    EXPECT_EQ(action(test::registeredItem("trash"))->toolTip(), u"文件不在了");
    EXPECT_EQ(action(test::registeredItem("showShelf"))->toolTip(), u"暂存架已关闭");
    // Reasons are shown as plain text, even when they look like markup.
    EXPECT_EQ(action(test::registeredItem("open"))->toolTip(), u"<qt>&lt;b&gt;not&lt;/b&gt; &amp; gone</qt>");
    // Without a reason no help text is set: the action reports its own title.
    QAction *zoomReset = action(test::registeredItem("canvasView.zoomReset"));
    EXPECT_EQ(zoomReset->toolTip(), zoomReset->text());
    EXPECT_TRUE(menus->menu(AppCommandMenu::File)->toolTipsVisible());

    QAction *outline = action(test::registeredItem("toggleOutline"));
    QAction *history = action(test::registeredItem("toggleHistory"));
    EXPECT_TRUE(outline->isCheckable());
    EXPECT_TRUE(outline->isChecked());
    EXPECT_EQ(outline->text(), u"隐藏大纲");
    EXPECT_FALSE(history->isCheckable());
    EXPECT_EQ(history->text(), u"显示历史");
}

TEST_F(MenuBarTest, ARegisteredCommandsRefusalReadsTheSameAsTooltipAndStatusText)
{
    // The two refusals come from different places, one from the host's availabilities by command
    // name and one from the space's action descriptors, and both have to end up as the same
    // tooltip and status text.
    host->availabilities.insert(QStringLiteral("canvasView.zoomReset"),
                                ActionAvailability::unavailable(QStringLiteral("画布还没准备好")));
    host->current.space->target = FakeCommandHost::cards({"c1"});
    host->current.space->currentActions = {{Kind::Trash, false, QStringLiteral("文件不在了")}};
    menus->refresh();
    for (const auto &[id, reason] : {std::pair(test::registeredItem("canvasView.zoomReset"), QStringLiteral("画布还没准备好")),
                                     std::pair(test::registeredItem("trash"), QStringLiteral("文件不在了"))}) {
        SCOPED_TRACE(id.name().toStdString());
        EXPECT_FALSE(action(id)->isEnabled());
        EXPECT_EQ(action(id)->toolTip(), reason);
        EXPECT_EQ(action(id)->statusTip(), reason);
    }

    // The action objects outlive an evaluation, so refresh() has to take an old reason back as
    // well as set a new one; otherwise the status text would stay on an enabled item.
    host->availabilities.clear();
    menus->refresh();
    EXPECT_TRUE(action(test::registeredItem("canvasView.zoomReset"))->isEnabled());
    EXPECT_TRUE(action(test::registeredItem("canvasView.zoomReset"))->statusTip().isEmpty());
}

TEST_F(MenuBarTest, ActionsStayTheSameObjectsAcrossEvaluationsAndGoWhenTheirCommandGoes)
{
    host->current.space->wholeSpaceActions = {{Kind::StowAllGroups, true, {}}};
    // Appended after the open space, so it is second in the list and gets Ctrl+2.
    host->current.workspaces.append({QStringLiteral("S2"), QStringLiteral("Tom & Jerry")});
    menus->refresh();
    // A QPointer turns null when its object is destroyed, so the checks below can tell a deleted
    // action from one that is merely no longer listed.
    QPointer<QAction> zoom = action(test::registeredItem("canvasView.zoomReset"));
    QPointer<QAction> stow = action(test::registeredItem("materializeGroupStow", "stowAll"));
    QPointer<QAction> second = action(AppCommandID::registered(QStringLiteral("switchWorkspace"), QStringLiteral("S2")));
    ASSERT_TRUE(zoom && stow && second);
    EXPECT_TRUE(stow->isEnabled());
    // A space name is shown as it is: its ampersand is no mnemonic.
    EXPECT_EQ(second->text(), u"Tom && Jerry");
    EXPECT_EQ(second->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_TRUE(action(AppCommandID::registered(QStringLiteral("switchWorkspace"), QStringLiteral("S1")))->isChecked());

    // The groups were stowed, the second space archived, the space's zoom reached its limit.
    host->current.space->wholeSpaceActions = {{Kind::RestoreGroupPositions, true, {}}};
    // The space stays in the list and only its flag changes; that is enough for its item to leave
    // the Window menu.
    host->current.workspaces[1].isActive = false;
    host->current.space->canZoomIn = false;
    menus->refresh();
    // Carries out pending deleteLater() calls now. No event loop runs in this test, so an action
    // removed that way would otherwise still exist when the QPointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(action(test::registeredItem("canvasView.zoomReset")), zoom.data());
    EXPECT_TRUE(stow.isNull());
    EXPECT_TRUE(second.isNull());
    const AppCommandID restore = test::registeredItem("materializeGroupStow", "restorePositions");
    ASSERT_NE(action(restore), nullptr);
    EXPECT_EQ(action(restore)->text(), u"恢复组位置");
    EXPECT_TRUE(layout(menus->menu(AppCommandMenu::Organize)).contains(QStringLiteral("恢复组位置")));
    EXPECT_EQ(layout(menus->menu(AppCommandMenu::Window)), QStringList({"Space one"}));
}

TEST_F(MenuBarTest, TriggeringAnActionRunsItsCommandAgainstTheLiveState)
{
    host->current.space->target = FakeCommandHost::cards({"c1", "c2"});
    host->current.space->currentActions = {{Kind::Group, true, {}}};
    menus->refresh();
    // The pointer is fetched once and used again after the menu opens, which works because an
    // evaluation updates the existing action.
    QAction *group = action(test::registeredItem("groupCards"));
    ASSERT_TRUE(group->isEnabled());
    group->trigger();
    action(test::registeredItem("canvasView.zoomReset"))->trigger();
    EXPECT_TRUE(host->requests.isEmpty());
    // Both commands are recorded in ranCommands in the order they were triggered, and neither
    // leaves an entry in requests.
    EXPECT_EQ(host->ranCommands, QStringList({"groupCards", "canvasView.zoomReset"}));
    // The nested lists build an object whose key "cards" holds the array of c1 and c2, the same
    // ids that were set as the target.
    EXPECT_EQ(host->ranArguments[0], nlohmann::json({{"cards", {"c1", "c2"}}}));

    // A command that became unavailable after the last evaluation is greyed once the menu opens again.
    host->current.space->currentActions = {{Kind::Group, false, {}}};
    // Emitting the signal by hand stands in for opening the menu. No refresh() is called here, so
    // the greyed item below can only come from the handler of aboutToShow.
    Q_EMIT menus->menu(AppCommandMenu::Organize)->aboutToShow();
    EXPECT_FALSE(group->isEnabled());
}

TEST_F(MenuBarTest, WithoutAModelTheBarIsBuiltAndOnlyHelpWorks)
{
    // The default state has no space and no workspaces. The command items stay in the bar and are
    // greyed, whereas the Window menu, which lists the spaces, becomes empty and its title is
    // disabled.
    host->current = {};
    menus->refresh();
    EXPECT_FALSE(menus->menu(AppCommandMenu::Window)->menuAction()->isEnabled());
    EXPECT_TRUE(menus->menu(AppCommandMenu::Window)->isEmpty());
    EXPECT_FALSE(action(test::registeredItem("newWorkspace"))->isEnabled());
    EXPECT_FALSE(action(test::submenuItem("find"))->isEnabled());
    EXPECT_TRUE(action(test::registeredItem("openHelp"))->isEnabled());
    EXPECT_TRUE(action(test::registeredItem("sendFeedback"))->isEnabled());
}

TEST_F(MenuBarTest, ALinkThatNoApplicationTookIsToldToTheWindow)
{
    QList<QUrl> told;
    // Installed after the bar was built, so the hook has to be looked up when a link is opened and
    // not when the bar is made.
    host->hooks.linkNotOpened = [&told](const QUrl &url) { told.append(url); };
    action(test::registeredItem("openHelp"))->trigger();
    EXPECT_TRUE(told.isEmpty());

    host->opensLinks = false;
    action(test::registeredItem("openHelp"))->trigger();
    action(test::registeredItem("sendFeedback"))->trigger();
    // The host records each attempt, whether or not the link was taken: one that succeeded and two
    // that failed. Leaving out the first with mid(1) gives exactly the two the window was told
    // about.
    ASSERT_EQ(host->openedUrls.size(), 3);
    EXPECT_EQ(told, host->openedUrls.mid(1));
    EXPECT_EQ(told.at(1).scheme(), QStringLiteral("mailto"));
}

// Reading the state walks the open space: one evaluation of the whole bar reads it once, and a burst of changes in
// one turn leads to one evaluation on a later turn.
TEST_F(MenuBarTest, AnEvaluationReadsTheStateOnceAndABurstOfChangesEvaluatesOnce)
{
    // Reset here so that reads made while the bar was built do not count.
    host->stateReads = 0;
    menus->refresh();
    EXPECT_EQ(host->stateReads, 1);

    host->stateReads = 0;
    for (int i = 0; i < 10; ++i)
        menus->scheduleRefresh();
    // Still zero after ten requests: scheduling only leaves a pending evaluation, which runs when
    // events are processed. The second round of events further down shows that none of the ten is
    // left over.
    EXPECT_EQ(host->stateReads, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->stateReads, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->stateReads, 1);
}

// Every way an evaluation is asked for meets the same pending one: a chosen command and the changes of its turn are
// evaluated once, on the next turn; a menu that opens is evaluated at once, and the pending evaluation then has
// nothing left to do.
TEST_F(MenuBarTest, EvaluationsAskedForFromEverySourceInOneTurnRunOnce)
{
    host->current.space->target = FakeCommandHost::cards({"c1", "c2"});
    host->current.space->currentActions = {{Kind::Group, true, {}}};
    menus->refresh();

    host->stateReads = 0;
    action(test::registeredItem("groupCards"))->trigger();
    // Measured instead of assumed, so the sums below hold however many reads a command makes. If
    // one command reads once, the count is 2 after both triggers and 3 after the pending
    // evaluation.
    const int performReads = host->stateReads; // the command reads the live state as it runs
    menus->scheduleRefresh();
    action(test::registeredItem("groupCards"))->trigger();
    EXPECT_EQ(host->stateReads, 2 * performReads);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->stateReads, 2 * performReads + 1);

    host->stateReads = 0;
    menus->scheduleRefresh();
    // Changed after the evaluation was scheduled, so the greyed item shows that opening the menu
    // read the new state itself.
    host->current.space->currentActions = {{Kind::Group, false, {}}};
    Q_EMIT menus->menu(AppCommandMenu::Organize)->aboutToShow();
    EXPECT_EQ(host->stateReads, 1);
    EXPECT_FALSE(action(test::registeredItem("groupCards"))->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(host->stateReads, 1);
}

TEST_F(MenuBarTest, AShortcutThatIsAlsoATextEditingKeyYieldsToAFocusedTextField)
{
    auto *central = new QWidget;
    auto *field = new QLineEdit(QStringLiteral("alpha beta"));
    auto *canvas = new QWidget;
    canvas->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(central);
    column->addWidget(field);
    column->addWidget(canvas);
    window.setCentralWidget(central);
    window.show();
    window.activateWindow();
    // Menu shortcuts are matched only in the active window, so the key presses below mean nothing
    // until it is active; the wait gives up after 60 seconds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));

    host->current.space->target = FakeCommandHost::cards({"c1"});
    host->current.space->selectedCardIds = {"c1"};
    host->current.space->currentActions = {{Kind::Trash, true, {}}};
    menus->refresh();
    // Both commands must be enabled first; otherwise the empty request list below could come from
    // disabled actions and not from the field taking the keys.
    ASSERT_TRUE(action(test::registeredItem("toggleHistory"))->isEnabled());
    ASSERT_TRUE(action(test::registeredItem("trash"))->isEnabled());

    field->setFocus();
    field->setCursorPosition(0);
    // Ctrl+Delete removes the word after the cursor, so from position 0 "alpha beta" becomes
    // "beta"; Ctrl+Y then leaves that text as it is.
    QTest::keyClick(field, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(host->requests.isEmpty());
    EXPECT_EQ(field->text(), u"beta");

    // The same keys, now with the focus on a plain widget that does not edit text, reach the menu
    // actions.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(host->requests.size(), 2);
    EXPECT_EQ(host->requests[0].id, u"toggleHistory");
    EXPECT_EQ(host->requests[1].id, u"trash");
    // Both keys leave a request, but only trash also runs a command, and that command's name
    // differs from the id of the menu item.
    EXPECT_EQ(host->ranCommands, QStringList{"requestTrashCards"});
}

} // namespace
} // namespace zelvo
