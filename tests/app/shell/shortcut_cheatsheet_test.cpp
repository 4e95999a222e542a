// The shortcut sheet's rows: built from the menus (a fake table and the live one), the fixed sections last, and the
// sheet reached from the help menu of the main window.

#include "app/shell/app_command_registry.h"
#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/shell/shortcut_cheatsheet.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "app/window/island_close_button.h"
#include "app/window/shortcut_cheatsheet_view.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

using Entry = ShortcutCheatsheet::Entry;

// Makes a command for the fake menus. Without a shortcut it should get no row of its own, while
// its children are still looked at.
AppCommandDescriptor sheetCommand(const QString &name, const QString &title,
                                  std::optional<AppCommandShortcut> shortcut = std::nullopt,
                                  QList<AppCommandDescriptor> children = {})
{
    AppCommandDescriptor descriptor{.id = AppCommandID::registered(name)};
    descriptor.title = title;
    descriptor.shortcut = shortcut;
    descriptor.children = std::move(children);
    return descriptor;
}

// The position counts from zero: 0 gives the title "Space 1" and the key 1, and 8 gives "Space 9"
// and the key 9. Larger values would run past the digits, so callers stay within 0 to 8.
AppCommandDescriptor switchSpace(int position)
{
    AppCommandDescriptor descriptor{
        .id = AppCommandID::registered(QStringLiteral("switchWorkspace"), QStringLiteral("S%1").arg(position))};
    descriptor.title = QStringLiteral("Space %1").arg(position);
    descriptor.shortcut = AppCommandShortcut::command(QChar(u'1' + position));
    return descriptor;
}

// Writes a key the way Qt shows it on the running platform, so the expected rows hold wherever the
// modifiers are named or drawn differently.
QString ctrl(const char *rest)
{
    return QKeySequence(QString::fromLatin1(rest)).toString(QKeySequence::NativeText);
}

class ShortcutCheatsheetTest : public ::testing::Test
{
protected:
    // Asking the map for a menu that a test did not fill inserts an empty list, so a test sets
    // only the menus it is about and the sheet can ask for any of them.
    QList<ShortcutCheatsheet::Section> build()
    {
        return ShortcutCheatsheet::sections([this](AppCommandMenu menu) { return menus[menu]; });
    }

    // Held for the whole test, since the expected titles and rows are written in Chinese.
    test::ScopedChineseTexts m_chinese;
    std::map<AppCommandMenu, QList<AppCommandDescriptor>> menus;
};

TEST_F(ShortcutCheatsheetTest, MenusWithoutKeysGiveNoSectionAndTheFixedOnesCloseTheList)
{
    // The App menu's command has a key, yet no section is expected for it. The Edit menu is
    // dropped for another reason: none of its commands has a key.
    menus[AppCommandMenu::App] = {sheetCommand("settings", "设置…", AppCommandShortcut::command(u','))};
    menus[AppCommandMenu::Edit] = {sheetCommand("copy", "拷贝")};
    menus[AppCommandMenu::Help] = {sheetCommand("sheet", "键盘快捷键", AppCommandShortcut::command(u'/'))};

    const QList<ShortcutCheatsheet::Section> sections = build();
    // One section from the Help menu plus the two fixed ones, canvas and command bar.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, u"帮助");
    EXPECT_EQ(sections[0].entries, QList<Entry>({{"键盘快捷键", ctrl("Ctrl+/")}}));
    EXPECT_EQ(sections[1].title, u"画布");
    EXPECT_EQ(sections[1].entries, ShortcutCheatsheet::canvasAccelerators());
    EXPECT_EQ(sections[2].title, u"命令栏");
    EXPECT_EQ(sections[2].entries,
              QList<Entry>({{"打开命令栏", "Ctrl+K"}, {"关闭浮层或取消选择", "Esc"}}));
}

TEST_F(ShortcutCheatsheetTest, ChildrenFollowTheirParentAndModifiersReadAsThisPlatformWritesThem)
{
    // Six commands give four rows. The parent "arrange" has no key and gets no row, but its child
    // "dissolve" is listed in its place, between "group" and "organize". The child without a key
    // disappears.
    menus[AppCommandMenu::Organize] = {
        sheetCommand("group", "成组", AppCommandShortcut::commandOption(u'g')),
        sheetCommand("arrange", "组内排列", std::nullopt,
                     {sheetCommand("dissolve", "解散", AppCommandShortcut::commandOptionShift(u'g')),
                      sheetCommand("plain", "无快捷键")}),
        sheetCommand("organize", "整理", AppCommandShortcut::commandShift(u'o')),
        sheetCommand("trash", "移到回收站", AppCommandShortcut::commandDelete()),
    };
    const QList<ShortcutCheatsheet::Section> sections = build();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, u"整理");
    EXPECT_EQ(sections[0].entries, QList<Entry>({
                                       {"成组", ctrl("Ctrl+Alt+G")},
                                       {"解散", ctrl("Ctrl+Alt+Shift+G")},
                                       {"整理", ctrl("Ctrl+Shift+O")},
                                       {"移到回收站", ctrl("Ctrl+Del")},
                                   }));
}

TEST_F(ShortcutCheatsheetTest, NumberedSpacesShareOneRowWhereTheFirstStands)
{
    // Eleven commands go in: one before the spaces, nine spaces and one after them. Three rows are
    // expected, with the shared row standing where the first space was, so the order of the other
    // commands is kept.
    QList<AppCommandDescriptor> window = {sheetCommand("minimize", "最小化", AppCommandShortcut::command(u'm'))};
    for (int position = 0; position < 9; ++position)
        window.append(switchSpace(position));
    window.append(sheetCommand("history", "历史", AppCommandShortcut::commandShift(u'h')));
    menus[AppCommandMenu::Window] = window;
    // The row is once per menu: another menu listing spaces has its own.
    menus[AppCommandMenu::File] = {switchSpace(0)};

    const QList<ShortcutCheatsheet::Section> sections = build();
    // File, Window and the two fixed sections. File comes first although it was filled last, so
    // the order is the sheet's own and not that of filling.
    ASSERT_EQ(sections.size(), 4);
    // One listed space is enough for the full range: the row reads 1 to 9 even though only the key
    // 1 is in this menu.
    EXPECT_EQ(sections[0].entries, QList<Entry>({{"切换空间", QStringLiteral("Ctrl+1\u20139")}}));
    EXPECT_EQ(sections[1].title, u"窗口");
    EXPECT_EQ(sections[1].entries, QList<Entry>({
                                       {"最小化", ctrl("Ctrl+M")},
                                       {"切换空间", QStringLiteral("Ctrl+1\u20139")},
                                       {"历史", ctrl("Ctrl+Shift+H")},
                                   }));
}

// The return key renames a card only where renaming by hand is offered; the sheet promises it no earlier than the
// menus and the canvas do.
TEST_F(ShortcutCheatsheetTest, TheFixedRowsNameTheKeysOfThisPlatform)
{
    // Holds one row or none, and is spliced in after the grouping row, so the same comparison
    // checks both the contents and the position, whichever way the constant is set.
    QList<Entry> rename;
    if (CanvasActionMenu::offersRenameByHand)
        rename.append({"重命名（选中一张时）", QStringLiteral("\u21A9")});
    EXPECT_EQ(ShortcutCheatsheet::canvasAccelerators(), QList<Entry>({{"成组", "G"}}) + rename + QList<Entry>({
                                                            {"快速预览", "空格"},
                                                            {"平移画布（按住）", "空格"},
                                                            {"并排对比", "Shift+空格"},
                                                            {"展开/收起预览", "Alt+空格"},
                                                        }));
}

TEST_F(ShortcutCheatsheetTest, TheLiveMenusListTheirOwnKeys)
{
    // No model: the menus still carry their keys, which is all the sheet reads.
    const QList<ShortcutCheatsheet::Section> sections = ShortcutCheatsheet::sections(AppCommandRegistry(nullptr));
    // The live menus may gain or lose sections, so the titles are collected and searched. Only the
    // last position is fixed, as the command bar closes the list.
    QStringList titles;
    for (const ShortcutCheatsheet::Section &section : sections)
        titles.append(section.title);
    EXPECT_EQ(titles.last(), u"命令栏");
    ASSERT_TRUE(titles.contains(u"帮助"));
    const ShortcutCheatsheet::Section &help = sections[titles.indexOf(u"帮助")];
    EXPECT_TRUE(help.entries.contains(Entry{"键盘快捷键", ctrl("Ctrl+/")}));
    // No section bears the application's name, in line with the App menu that the fake table's
    // sheet leaves out.
    EXPECT_FALSE(titles.contains(u"Zelvo Rozidedor"));
}

TEST(ShortcutCheatsheetWindow, TheHelpMenuOpensTheSheetAndItsCloseButtonClosesIt)
{
    test::ScopedChineseTexts chinese;
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    auto model = AppModel::create(DatabaseManager::makeInMemoryQueue(), prefs);
    // The window is declared after the model, the preferences and the folder, so it is destroyed
    // before the things it works on.
    MainWindow window;
    window.resize(1000, 700);
    window.setModel(model);
    window.show();
    test::drainEvents();

    QAction *item = nullptr;
    for (QAction *menu : window.menuBar()->actions()) {
        if (!menu->menu())
            continue;
        // Sending the signal by hand runs whatever a menu does on opening without popping it up,
        // so the search below sees the actions as a user would find them.
        Q_EMIT menu->menu()->aboutToShow();
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == u"键盘快捷键")
                item = action;
        }
    }
    // These two are assertions, not expectations: going on with a null action would crash, and
    // triggering a disabled one does nothing.
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    test::drainEvents();
    // The flag in the model and the view in the window are checked separately, since the menu item
    // works on the one and the window has to follow with the other.
    EXPECT_TRUE(model->shortcutCheatsheetVisible());
    auto *sheet = window.findChild<ShortcutCheatsheetView *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->sections().last().title, u"命令栏");
    EXPECT_TRUE(sheet->sections().first().entries.size() > 0);

    // The same item closes it again; so does the sheet's own close button.
    item->trigger();
    test::drainEvents();
    // The view has to be gone from the window's children, not merely hidden. Events are drained
    // first so that a deferred deletion can take place.
    EXPECT_EQ(window.findChild<ShortcutCheatsheetView *>(), nullptr);
    item->trigger();
    test::drainEvents();
    // The earlier pointer refers to a view that no longer exists, so the new sheet has to be
    // looked up again before its button is used.
    sheet = window.findChild<ShortcutCheatsheetView *>();
    ASSERT_NE(sheet, nullptr);
    sheet->closeButton()->click();
    test::drainEvents();
    // The button has to clear the model's flag as well. If only the view went away, the next use
    // of the menu item would be out of step with what is on screen.
    EXPECT_FALSE(model->shortcutCheatsheetVisible());
    EXPECT_EQ(window.findChild<ShortcutCheatsheetView *>(), nullptr);
}

} // namespace
} // namespace zelvo
