// The menu bar and the canvas's context menu offer one verb with one availability: with the selection a user makes
// on the canvas of the real window (nothing, one card, four cards), each menu-bar item and the context menu's item of
// the same command are both enabled or both disabled.

#include "app/details/details_panel.h"
#include "app/rename/rename_manual_input.h"
#include "app/rename/rename_page_widgets.h"
#include "app/rename/rename_template_input.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_command_registry.h"
#include "app/shell/main_window.h"
#include "app/shell/shortcut_cheatsheet.h"
#include "app/window/canvas_host_view.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/shell/space_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// What the user has selected on the canvas when both menus are read.
enum class Picked { Nothing, OneCard, FourCards };

// The label goes into the failure trace, so a failed comparison names the selection it was made
// with.
const char *pickedName(Picked picked)
{
    switch (picked) {
    case Picked::Nothing: return "nothing";
    case Picked::OneCard: return "one card";
    case Picked::FourCards: return "four cards";
    }
    // Reached only for a value outside the enumerators. The switch has no default case, so a
    // compiler can warn when a new selection is added without a label.
    return "";
}

// Every path of titles is looked up in live menus, never in a stored list. A test first picks a
// selection, then reads the menu bar and the context menu, since both are evaluated against the
// selection of that moment.
class MenuSurfacesAgreeTest : public test::SpaceWindowFixture
{
protected:
    // The largest pick clicks the ids at 0 to 3, so the space must hold at least four cards.
    void SetUp() override { openSpaceWindow(5); }

    // Read from the published snapshot on each call and sorted, so an index means the same card
    // whatever order the snapshot lists them in. contextMenu() counts on this: its index 0 has to
    // be the card that pick() clicks first.
    QStringList cardIds() const
    {
        QStringList ids;
        for (const CardRecord &card : m_model->coordinator()->publisher().snapshot().cards)
            ids.append(card.id);
        ids.sort();
        return ids;
    }
    /// An empty spot of the canvas, below the cards.
    QPoint emptyPoint() const { return view().viewport()->rect().bottomRight() - QPoint(60, 60); }

    /// Selects as the user does: a click on the canvas, Ctrl-clicks for more cards.
    void pick(Picked picked)
    {
        QWidget *canvas = view().viewport();
        // The click on the empty canvas drops whatever an earlier pick left selected. For
        // Picked::Nothing it is the whole pick, because the loop below then runs zero times.
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, emptyPoint());
        test::drainEvents();
        const QStringList ids = cardIds();
        const int count = picked == Picked::Nothing ? 0 : picked == Picked::OneCard ? 1 : 4;
        for (int i = 0; i < count; ++i) {
            // The plain click selects ids[0] alone, and the Ctrl-clicks add to it. For four cards,
            // i = 0 is plain and i = 1, 2, 3 hold Ctrl; without the modifier each click would
            // replace the one before, and one card would stay selected.
            QTest::mouseClick(canvas, Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              cardPoint(ids[i]));
            test::drainEvents();
        }
        // Proves that the clicks hit the cards before any menu is read. A fatal assertion needs a
        // function returning void and leaves only this helper; the calling test goes on with the
        // failure recorded.
        ASSERT_EQ(m_model->coordinator()->selection().selectedCardIds().size(), count);
    }

    /// The menu bar's item at the path of titles, as the menus show it now.
    QAction *menuBarItem(const QStringList &path)
    {
        // Evaluates the items against the present selection and state. Without it the caller could
        // read the enabled state of an earlier evaluation.
        m_window->menus()->refresh();
        // A menu bar is not a QMenu, so its top-level actions are hung into a temporary menu that
        // itemAt() can walk from the first title. Adding an action does not transfer its
        // ownership, so the item returned stays valid after this menu is gone.
        QMenu top;
        for (QAction *menu : m_window->menuBar()->actions())
            top.addAction(menu);
        return itemAt(top, path);
    }

    /// The context menu the right-click opens over the selection (the first card) or over the empty canvas.
    std::unique_ptr<QMenu> contextMenu(Picked picked)
    {
        // The first card belongs to both the one-card and the four-card selection, so the point
        // lies on a selected card and the menu is the one for the selection as a whole.
        const QPoint at = picked == Picked::Nothing ? emptyPoint() : cardPoint(cardIds()[0]);
        // The caller owns the menu. Items found in it belong to it, so the pointer has to be kept
        // for as long as they are read.
        return host()->contextMenu()->menuAt(at);
    }

    /// The item of the menu at the path of titles (each one the start of the item's text).
    static QAction *itemAt(const QMenu &menu, const QStringList &path)
    {
        // Goes down one menu level per title. For {"对齐与分布", "左对齐"} the first round finds the
        // submenu's title and moves into its menu, and the second finds the item there and returns
        // it.
        const QMenu *current = &menu;
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *action : current->actions()) {
                // The mnemonic mark is removed from a copy of the text, so the item keeps it. The
                // first item that starts with the title wins, so order decides when several match:
                // "把" needs only the first character, while "重命名…" with its ellipsis does not
                // match a plain "重命名".
                if (!action->isSeparator() && action->text().remove(u'&').startsWith(path[i])) {
                    found = action;
                    break;
                }
            }
            // A title that is not found gives null at any depth. The last title gives its item
            // even when that item opens a submenu, which lets a table compare the submenu entries
            // themselves.
            if (!found || i + 1 == path.size())
                return found;
            // A title before the last has to open a submenu; a plain item there ends the search
            // with null.
            current = found->menu();
            if (!current)
                return nullptr;
        }
        // Reached only for an empty path, which names no item.
        return nullptr;
    }

    // The tables name items by their Chinese titles. As a member this is constructed before
    // SetUp() runs, so the texts are already Chinese when the window is built.
    test::ScopedChineseTexts m_chinese;
};

// One command as both surfaces show it. The paths may differ, as with "AI 分组", which is under "整理"
// in the bar and under "分组" in the context menu; the selections are those in which the two are
// compared.
struct Surfaces
{
    QStringList menuBar;
    QStringList contextPath;
    QList<Picked> selections;
};

// Each row must be found on both surfaces in each selection it lists, so a missing item fails
// here. Only equality is asked for: two disabled items agree as well as two enabled ones.
TEST_F(MenuSurfacesAgreeTest, TheMenuBarAndTheContextMenuAgreeOnEnabled)
{
    const QList<Picked> cards{Picked::OneCard, Picked::FourCards};
    const QList<Surfaces> table{
        {{"整理", "AI 整理"}, {"整理"}, {Picked::Nothing}},
        {{"整理", "按规则整理"}, {"按规则整理"}, {Picked::Nothing}},
        {{"整理", "所有散卡放进组"}, {"把"}, {Picked::Nothing}},
        {{"整理", "对齐与分布"}, {"对齐与分布"}, {Picked::FourCards}},
        {{"整理", "对齐与分布", "左对齐"}, {"对齐与分布", "左对齐"}, {Picked::FourCards}},
        {{"整理", "成组"}, {"成组", "成组"}, {Picked::FourCards}},
        {{"整理", "AI 分组"}, {"分组", "AI 分组"}, {Picked::FourCards}},
        {{"整理", "成组并起名"}, {"成组", "成组并起名"}, {Picked::FourCards}},
        {{"文件", "重命名", "重命名…"}, {"重命名…"}, {Picked::OneCard}},
        {{"文件", "重命名", "批量重命名…"}, {"重命名", "批量重命名…"}, {Picked::FourCards}},
        {{"文件", "重命名", "AI 重命名"}, {"AI 重命名"}, {Picked::OneCard}},
        {{"文件", "打开"}, {"打开"}, {Picked::OneCard}},
        {{"文件", "在文件管理器中显示"}, {"在文件管理器中显示"}, {Picked::OneCard}},
        {{"文件", "移出空间"}, {"移出空间"}, cards},
        {{"文件", "移到回收站"}, {"移到回收站"}, cards},
        {{"显示", "并排对比"}, {"并排对比"}, {Picked::FourCards}},
        {{"显示", "展开"}, {"展开"}, cards},
    };
    for (Picked picked : {Picked::Nothing, Picked::OneCard, Picked::FourCards}) {
        SCOPED_TRACE(pickedName(picked));
        pick(picked);
        for (const Surfaces &row : table) {
            if (!row.selections.contains(picked))
                continue;
            const std::string name = row.menuBar.join(u'/').toStdString();
            QAction *bar = menuBarItem(row.menuBar);
            ASSERT_NE(bar, nullptr) << name;
            // Built anew for each row and kept until the comparison is done, because the context
            // item dies with its menu.
            const std::unique_ptr<QMenu> menu = contextMenu(picked);
            ASSERT_NE(menu, nullptr) << name;
            QAction *context = itemAt(*menu, row.contextPath);
            ASSERT_NE(context, nullptr) << name << " has no context item " << row.contextPath.join(u'/').toStdString();
            EXPECT_EQ(bar->isEnabled(), context->isEnabled()) << name << " (menu bar) against "
                                                              << row.contextPath.join(u'/').toStdString();
        }
    }
}

// The verbs of a selected group, with the group made from four cards through the menu bar as a user makes it.
TEST_F(MenuSurfacesAgreeTest, AGroupsVerbsAgreeOnBothSurfaces)
{
    pick(Picked::FourCards);
    QAction *group = menuBarItem({"整理", "成组"});
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isEnabled());
    group->trigger();
    test::drainEvents();
    // A copy of the list, so the group's id stays at hand when later events publish new snapshots.
    const QList<GroupRecord> groups = m_model->coordinator()->publisher().snapshot().groups;
    ASSERT_EQ(groups.size(), 1);
    // The menu bar takes its group from the selection, while the context menu below is handed its
    // target. Both have to mean this one group.
    m_model->coordinator()->selection().adoptGroupSelection(groups.first().id);
    test::drainEvents();
    const std::optional<CanvasMenuTarget> target =
        CanvasActionMenu::groupTarget(groups.first().id, m_model->coordinator()->publisher().snapshot());
    ASSERT_TRUE(target);

    // The second row sets the bar's submenu "按规则拆分" against the context menu's item "按类型", and the
    // third sets the item inside that submenu against the same one. The submenu and its entry must
    // therefore be on or off together.
    const QList<std::pair<QStringList, QStringList>> table{
        {{"整理", "AI 拆分此组"}, {"拆分", "AI 拆分此组"}},
        {{"整理", "按规则拆分"}, {"拆分", "按类型"}},
        {{"整理", "按规则拆分", "按类型"}, {"拆分", "按类型"}},
        {{"整理", "解散组"}, {"解散组"}},
    };
    // The active pass comes first because nothing in this test takes the space out of the archive
    // again.
    for (const bool archived : {false, true}) {
        SCOPED_TRACE(archived ? "archived" : "active");
        if (archived) {
            QCoro::waitFor(m_model->coordinator()->watching().archiveCurrentSession());
            test::drainEvents();
            ASSERT_TRUE(m_model->coordinator()->editGate().isArchived());
        }
        const std::unique_ptr<QMenu> menu = host()->contextMenu()->buildActionMenu(*target);
        ASSERT_NE(menu, nullptr);
        for (const auto &[barPath, contextPath] : table) {
            const std::string name = barPath.join(u'/').toStdString();
            QAction *bar = menuBarItem(barPath);
            ASSERT_NE(bar, nullptr) << name;
            QAction *context = itemAt(*menu, contextPath);
            // A missing item is accepted only in the archived pass; in the active one the
            // expectation below fails.
            if (!context) {
                EXPECT_TRUE(archived) << name << " has no context item " << contextPath.join(u'/').toStdString();
                continue; // an archived space's menu leaves the family out
            }
            EXPECT_EQ(bar->isEnabled(), context->isEnabled()) << name << " (menu bar) against "
                                                              << contextPath.join(u'/').toStdString();
        }
    }
}

// While the space is busy or read-only, the model's verbs and the renames give one answer on both surfaces.
TEST_F(MenuSurfacesAgreeTest, BusyAndArchivedSpacesGiveOneAnswer)
{
    // "AI 重命名" has two rows because the context menu places it by selection: at the top level for
    // one card, inside "重命名" for four.
    const QList<Surfaces> table{
        {{"整理", "AI 整理"}, {"整理"}, {Picked::Nothing}},
        {{"整理", "所有散卡放进组"}, {"把"}, {Picked::Nothing}},
        {{"整理", "所选放进已有组"}, {"放进已有组"}, {Picked::OneCard}},
        {{"整理", "AI 分组"}, {"分组", "AI 分组"}, {Picked::FourCards}},
        {{"整理", "成组并起名"}, {"成组", "成组并起名"}, {Picked::FourCards}},
        {{"整理", "对齐与分布"}, {"对齐与分布"}, {Picked::FourCards}},
        {{"整理", "对齐与分布", "左对齐"}, {"对齐与分布", "左对齐"}, {Picked::FourCards}},
        {{"文件", "重命名", "重命名…"}, {"重命名…"}, {Picked::OneCard}},
        {{"文件", "重命名", "批量重命名…"}, {"重命名", "批量重命名…"}, {Picked::FourCards}},
        {{"文件", "重命名", "AI 重命名"}, {"AI 重命名"}, {Picked::OneCard}},
        {{"文件", "重命名", "AI 重命名"}, {"重命名", "AI 重命名"}, {Picked::FourCards}},
        {{"文件", "移到回收站"}, {"移到回收站"}, {Picked::OneCard, Picked::FourCards}},
    };
    // A state is entered from the one before it, not from a fresh window, so the list is a
    // sequence: each entry first ends what the previous one began. Moving or removing an entry
    // means adapting its neighbours.
    struct State
    {
        const char *name;
        std::function<void()> enter;
    };
    const QList<State> states{
        {"the review open", [&] {
             QAction *review = menuBarItem({"整理", "审阅并移动…"});
             ASSERT_NE(review, nullptr);
             ASSERT_TRUE(review->isEnabled());
             review->trigger();
             // The review loads its preflight asynchronously. The session is checked only after
             // the loading has ended and the remaining events have run.
             ASSERT_TRUE(test::spinUntil([&] { return !m_model->coordinator()->audit().preflightLoading(); }));
             test::drainEvents();
             ASSERT_TRUE(m_model->coordinator()->audit().auditSessionActive());
         }},
        {"two cards compared", [&] {
             m_model->coordinator()->audit().closeAuditDock();
             test::drainEvents();
             pick(Picked::FourCards);
             QAction *compare = menuBarItem({"显示", "并排对比"});
             ASSERT_NE(compare, nullptr);
             ASSERT_TRUE(compare->isEnabled());
             compare->trigger();
             test::drainEvents();
             ASSERT_FALSE(m_model->coordinator()->viewRequests().compareRefs().isEmpty());
         }},
        {"new files being placed", [&] {
             m_model->coordinator()->viewRequests().closeCompare();
             // The placement stays open after this function returns, so that the whole table is
             // read during it. The next state ends it.
             m_model->coordinator()->editGate().beginIngestPlacement();
             test::drainEvents();
         }},
        {"archived", [&] {
             // The placement is ended before archiving, so the items are read under the archive
             // alone. This state is last because it is not left again.
             m_model->coordinator()->editGate().endIngestPlacement();
             m_model->coordinator()->audit().closeAuditDock();
             QCoro::waitFor(m_model->coordinator()->watching().archiveCurrentSession());
             test::drainEvents();
             ASSERT_TRUE(m_model->coordinator()->editGate().isArchived());
         }},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        state.enter();
        for (Picked picked : {Picked::Nothing, Picked::OneCard, Picked::FourCards}) {
            SCOPED_TRACE(pickedName(picked));
            // The selection is made after the state is entered, so the count checked in pick()
            // also shows that the canvas still takes clicks in that state.
            pick(picked);
            for (const Surfaces &row : table) {
                if (!row.selections.contains(picked))
                    continue;
                const std::string name = row.menuBar.join(u'/').toStdString();
                QAction *bar = menuBarItem(row.menuBar);
                ASSERT_NE(bar, nullptr) << name;
                const std::unique_ptr<QMenu> menu = contextMenu(picked);
                ASSERT_NE(menu, nullptr) << name;
                QAction *context = itemAt(*menu, row.contextPath);
                if (!context)
                    continue; // the context menu hides the verb here
                EXPECT_EQ(bar->isEnabled(), context->isEnabled())
                    << name << " (menu bar) against " << row.contextPath.join(u'/').toStdString();
            }
        }
    }
}

// The three the users met: aligning four cards, organizing the space by AI, and renaming one card.
TEST_F(MenuSurfacesAgreeTest, AlignAIOrganizeAndRenameGiveOneAnswer)
{
    pick(Picked::FourCards);
    QAction *align = menuBarItem({"整理", "对齐与分布"});
    ASSERT_NE(align, nullptr);
    EXPECT_TRUE(align->isEnabled());
    const std::unique_ptr<QMenu> overCards = contextMenu(Picked::FourCards);
    EXPECT_TRUE(itemAt(*overCards, {"对齐与分布"})->isEnabled());

    pick(Picked::Nothing);
    QAction *organize = menuBarItem({"整理", "AI 整理"});
    ASSERT_NE(organize, nullptr);
    const std::unique_ptr<QMenu> overCanvas = contextMenu(Picked::Nothing);
    QAction *contextOrganize = itemAt(*overCanvas, {"整理"});
    ASSERT_NE(contextOrganize, nullptr);
    EXPECT_EQ(organize->isEnabled(), contextOrganize->isEnabled());
    // Chosen from the menu bar, the verb does what the context menu's does: without a model the space is grouped
    // by file type, and the proposal waits in the audit dock.
    ASSERT_TRUE(organize->isEnabled());
    organize->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return zelvo::organize(*m_model->coordinator()).organizeProposal().has_value(); }));
    // Drops the proposal, so that the rename below is read in a space where none is waiting.
    zelvo::organize(*m_model->coordinator()).cancelProposal();
    test::drainEvents();

    pick(Picked::OneCard);
    QAction *rename = menuBarItem({"文件", "重命名", "重命名…"});
    ASSERT_NE(rename, nullptr);
    const std::unique_ptr<QMenu> overCard = contextMenu(Picked::OneCard);
    EXPECT_EQ(rename->isEnabled(), itemAt(*overCard, {"重命名…"})->isEnabled());
    // The return key and the shortcut sheet say the same: the key starts a rename only where the menus offer one,
    // and the sheet lists the key only then. The item is read before the key: an open rename turns it off.
    const bool offered = rename->isEnabled();
    view().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view().viewport(), Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(m_model->coordinator()->renaming().renameInput().has_value(), offered);
    bool sheetListsReturn = false;
    for (const ShortcutCheatsheet::Section &section : ShortcutCheatsheet::sections(AppCommandRegistry(nullptr))) {
        // The sheet writes the Return key as an arrow sign. All sections are searched, so the
        // entry may stand in any of them.
        for (const ShortcutCheatsheet::Entry &entry : section.entries)
            sheetListsReturn = sheetListsReturn || entry.keys == QStringLiteral("\u21A9");
    }
    EXPECT_EQ(sheetListsReturn, offered);
}

// The rename entries of the menu bar and the canvas open the inspector's pages in the real window: the name field of
// one card, the template of four; renaming by the model waits for a text model and says so.
TEST_F(MenuSurfacesAgreeTest, TheRenameEntriesOpenTheInspectorsPages)
{
    SessionCoordinator &space = *m_model->coordinator();
    // Finds the rename page on show, of either kind, or null when none is. The caller casts the
    // result to the kind it expects, so a wrong page and a missing page both end as null.
    const auto shownPage = [this]() -> QWidget * {
        for (QWidget *page : m_window->findChildren<QWidget *>()) {
            if ((qobject_cast<RenameManualInput *>(page) || qobject_cast<RenameTemplateInput *>(page))
                && page->isVisibleTo(m_window.get()))
                return page;
        }
        return nullptr;
    };
    const auto inspectorTitle = [this] {
        const auto *panel = m_window->findChild<InspectorPanel *>();
        return panel ? panel->headerTitle() : QString();
    };

    pick(Picked::OneCard);
    QAction *manual = menuBarItem({"文件", "重命名", "重命名…"});
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(manual->isEnabled());
    manual->trigger();
    test::drainEvents();
    ASSERT_TRUE(space.renaming().renameInput().has_value());
    auto *field = qobject_cast<RenameManualInput *>(shownPage());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(inspectorTitle(), u"重命名");
    EXPECT_EQ(field->name(), space.renaming().currentName(cardIds()[0]).value_or(QString()));
    QTest::keyClick(field->field(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_FALSE(space.renaming().renameInput().has_value());
    EXPECT_EQ(shownPage(), nullptr);

    // The canvas's own item asks for the same field.
    const std::unique_ptr<QMenu> overCard = contextMenu(Picked::OneCard);
    QAction *canvasRename = itemAt(*overCard, {"重命名…"});
    ASSERT_NE(canvasRename, nullptr);
    ASSERT_TRUE(canvasRename->isEnabled());
    // Goes through the context menu's own trigger, not the action's as for the menu bar, since
    // that is the way of an item picked on the canvas.
    host()->contextMenu()->trigger(*canvasRename);
    test::drainEvents();
    EXPECT_NE(qobject_cast<RenameManualInput *>(shownPage()), nullptr);
    // An open rename turns the menu item off, so it has to be closed before the batch entry is
    // read as enabled.
    space.renaming().cancelRenameInput();
    test::drainEvents();

    pick(Picked::FourCards);
    QAction *templated = menuBarItem({"文件", "重命名", "批量重命名…"});
    ASSERT_NE(templated, nullptr);
    ASSERT_TRUE(templated->isEnabled());
    templated->trigger();
    test::drainEvents();
    auto *page = qobject_cast<RenameTemplateInput *>(shownPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(inspectorTitle(), u"批量重命名 · 选中 4 项");
    // The title counts all four selected cards, while the preview holds three entries.
    EXPECT_EQ(page->preview().size(), 3);
    space.renaming().cancelRenameInput();
    test::drainEvents();

    // No text model here: "AI 重命名" is off on both surfaces and says why.
    pick(Picked::OneCard);
    QAction *smart = menuBarItem({"文件", "重命名", "AI 重命名"});
    ASSERT_NE(smart, nullptr);
    EXPECT_FALSE(smart->isEnabled());
    const std::unique_ptr<QMenu> again = contextMenu(Picked::OneCard);
    QAction *canvasSmart = itemAt(*again, {"AI 重命名"});
    ASSERT_NE(canvasSmart, nullptr);
    EXPECT_FALSE(canvasSmart->isEnabled());
    EXPECT_EQ(canvasSmart->toolTip(), CanvasActionMenu::noTextModelReason());
}

// Each verb of AI organize is one operation whichever way it is reached: the menu bar's item, the canvas's context
// menu item and the command in the registry each start the run over the same scope, and its proposal waits for review.
TEST_F(MenuSurfacesAgreeTest, EachAIOrganizeVerbStartsOneRunFromEverySurface)
{
    SessionCoordinator &space = *m_model->coordinator();
    const QStringList ids = cardIds();
    // The first four sorted ids are the cards pick() clicks for four cards, so this set is both
    // the registry's argument and the scope expected from the menus.
    const QSet<QString> four(ids.cbegin(), ids.cbegin() + 4);
    const auto jsonIds = [](const QSet<QString> &set) {
        nlohmann::json list = nlohmann::json::array();
        for (const QString &id : set)
            list.push_back(id.toStdString());
        return list;
    };
    // Empty until groupFour has run. The lambdas capture it by reference and so read the id at the
    // time of the call, not when the table is built.
    QString groupId;
    const auto groupFour = [&] {
        pick(Picked::FourCards);
        QAction *group = menuBarItem({"整理", "成组"});
        ASSERT_NE(group, nullptr);
        group->trigger();
        test::drainEvents();
        // Exactly one group also shows that the cancelled proposals of the earlier verbs left none
        // behind.
        ASSERT_EQ(space.publisher().snapshot().groups.size(), 1);
        groupId = space.publisher().snapshot().groups.first().id;
    };
    const auto pickGroup = [&] {
        space.selection().adoptGroupSelection(groupId);
        test::drainEvents();
    };
    const auto groupMenu = [&] {
        const std::optional<CanvasMenuTarget> target =
            CanvasActionMenu::groupTarget(groupId, space.publisher().snapshot());
        return target ? host()->contextMenu()->buildActionMenu(*target) : nullptr;
    };
    struct Verb
    {
        const char *name;
        // Runs once per verb, ahead of all three surfaces; an empty function means there is
        // nothing to prepare.
        std::function<void()> before;
        std::function<void()> pick;
        QStringList menuBar;
        std::function<std::unique_ptr<QMenu>()> contextMenu;
        QStringList contextPath;
        const char *command;
        // Arguments and scope are functions because the group's id and name exist only after the
        // preparation has run.
        std::function<nlohmann::json()> arguments;
        std::function<OptOrganizeScopeTarget()> scope;
    };
    // The split verb comes last: its group stays in the space, and the first two verbs are meant
    // to start without one. An empty scope target stands for the run over the whole space.
    const QList<Verb> verbs{
        {"AI 整理", {}, [&] { pick(Picked::Nothing); }, {"整理", "AI 整理"},
         [&] { return contextMenu(Picked::Nothing); }, {"整理"}, "runSmartOrganizeTool",
         [] { return nlohmann::json::object(); }, [] { return OptOrganizeScopeTarget(); }},
        {"AI 分组", {}, [&] { pick(Picked::FourCards); }, {"整理", "AI 分组"},
         [&] { return contextMenu(Picked::FourCards); }, {"分组", "AI 分组"}, "runSmartPartitionOnCards",
         [&] { return nlohmann::json{{"cards", jsonIds(four)}}; },
         [&] { return OptOrganizeScopeTarget(OrganizeCardsTarget{four, std::nullopt}); }},
        {"AI 拆分此组", groupFour, pickGroup, {"整理", "AI 拆分此组"}, groupMenu, {"拆分", "AI 拆分此组"},
         "runSubdivideGroupTool", [&] { return nlohmann::json{{"group", groupId.toStdString()}}; },
         [&] {
             return OptOrganizeScopeTarget(SubdivideTarget{groupId, space.publisher().snapshot().groups.first().name,
                                                           std::nullopt});
         }},
    };
    enum class Surface { MenuBar, ContextMenu, Registry };
    for (const Verb &verb : verbs) {
        SCOPED_TRACE(verb.name);
        if (verb.before)
            verb.before();
        for (Surface surface : {Surface::MenuBar, Surface::ContextMenu, Surface::Registry}) {
            SCOPED_TRACE(surface == Surface::MenuBar ? "menu bar" : surface == Surface::ContextMenu ? "context menu"
                                                                                                    : "registry");
            // Selected again for each surface, so that no run depends on what the previous one
            // left selected.
            verb.pick();
            if (surface == Surface::MenuBar) {
                QAction *item = menuBarItem(verb.menuBar);
                ASSERT_NE(item, nullptr);
                ASSERT_TRUE(item->isEnabled());
                item->trigger();
            } else if (surface == Surface::ContextMenu) {
                const std::unique_ptr<QMenu> menu = verb.contextMenu();
                ASSERT_NE(menu, nullptr);
                QAction *item = itemAt(*menu, verb.contextPath);
                ASSERT_NE(item, nullptr);
                ASSERT_TRUE(item->isEnabled());
                // What the menu does with the item the user picked from it.
                host()->contextMenu()->trigger(*item);
            } else {
                const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(verb.command));
                ASSERT_NE(command, nullptr);
                CommandSpace commandSpace(space);
                CommandRegistry::run(*command, commandSpace, verb.arguments());
            }
            Organize &part = zelvo::organize(space);
            // The run is asynchronous, so its proposal is waited for. On a timeout the message
            // carries the space's hint, or "-" if there is none.
            ASSERT_TRUE(test::spinUntil([&] { return part.organizeProposal().has_value(); }))
                << space.canvasUndoHint().value_or("-").toStdString();
            EXPECT_EQ(part.organizeScopeTarget(), verb.scope());
            EXPECT_TRUE(space.audit().isAuditDocked());
            // Without this the next surface would find the old proposal at once, and its wait
            // would pass even if its own run never started.
            part.cancelProposal();
            test::drainEvents();
        }
    }
}

} // namespace
} // namespace zelvo
