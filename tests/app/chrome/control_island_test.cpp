// The control island over a real space: the search section, the panel toggles, the "more" menu and the busy
// indicators, in an active, an archived, an audit-docked and a placing space.

#include "app/chrome/control_island.h"
#include "app/chrome/island_icon_button.h"
#include "app/chrome/island_menu_button.h"
#include "app/chrome/scene_action_section.h"
#include "app/chrome/scene_target_memo.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/database/database.h"
#include "tests/app/chrome/chrome_space_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace zelvo {
namespace {

// The entries of the island's menus as the user would see them, submenus by their parent's title.
struct MenuEntry
{
    QString title;
    bool enabled = false;
    QString tooltip;
    // Belongs to the open menu. Tests trigger it from `m_choose`, while the menu is still there,
    // and afterwards read the copied fields above instead.
    QAction *action = nullptr;
};

// Menus are not shown to a user here. A replaced menu runner receives each menu that a button
// presents, writes its entries into m_entries and lets m_choose act on them before present()
// returns.
class ControlIslandTest : public test::ChromeSpaceFixture
{
protected:
    ControlIslandTest()
    {
        // The runner is shared by all island menu buttons, so the previous one is kept. The new
        // one captures `this` and must not outlive the test; the destructor puts the old one back.
        m_previousRunner = IslandMenuButton::setMenuRunner([this](QMenu &menu, const QPoint &) {
            m_entries.clear();
            collect(menu, QString());
            if (m_choose)
                m_choose(m_entries);
        });
    }
    ~ControlIslandTest() override { IslandMenuButton::setMenuRunner(std::move(m_previousRunner)); }

    // Builds the island after the test has set up the model and the space, then drains, so the
    // first look already shows that state.
    std::unique_ptr<ControlIsland> makeIsland()
    {
        auto island = std::make_unique<ControlIsland>(m_model, m_coordinator);
        island->show();
        drain();
        return island;
    }
    // Looks a child up by object name and type. The result is null when either does not match, so
    // a wrong T looks the same as a missing control.
    template<typename T = IslandIconButton>
    static T *find(const ControlIsland &island, const char *name)
    {
        return island.findChild<T *>(QString::fromLatin1(name));
    }
    /// Opens the "more" menu; `choose` runs while it is open.
    void openMore(const ControlIsland &island, std::function<void(QList<MenuEntry> &)> choose = {})
    {
        // Set for this one menu and cleared after it, so that the next menu opened does not run
        // the same choice again.
        m_choose = std::move(choose);
        island.moreButton()->present();
        m_choose = {};
    }
    // Points into m_entries, which the next menu clears and refills: use the result before opening
    // another one. Null when no entry has that title.
    const MenuEntry *entry(const QString &title) const
    {
        for (const MenuEntry &e : m_entries)
            if (e.title == title)
                return &e;
        return nullptr;
    }
    // Walks the menu depth first and joins the titles with a slash. The submenu "导出" is listed
    // itself, followed by its children as "导出/导出全部" and so on, which are the titles entry()
    // expects.
    void collect(QMenu &menu, const QString &prefix)
    {
        for (QAction *action : menu.actions()) {
            const QString title = prefix.isEmpty() ? action->text() : prefix + u'/' + action->text();
            m_entries.append({title, action->isEnabled(), action->toolTip(), action});
            if (action->menu())
                collect(*action->menu(), title);
        }
    }
    void keyInField(ControlIsland &island, Qt::Key key)
    {
        QTest::keyClick(island.searchField(), key);
        drain();
    }

    QList<MenuEntry> m_entries;
    std::function<void(QList<MenuEntry> &)> m_choose;
    IslandMenuButton::MenuRunner m_previousRunner;
};

TEST_F(ControlIslandTest, CollapsedUntilTheMagnifierOpensTheSearch)
{
    auto island = makeIsland();
    EXPECT_FALSE(island->isSearchOpen());
    EXPECT_EQ(island->searchButton()->toolTip(), QStringLiteral("搜索此空间"));
    EXPECT_EQ(island->height(), ControlIsland::islandHeight);
    QTest::mouseClick(island->searchButton(), Qt::LeftButton);
    drain();
    // One click has three effects: the model opens the search, the other spaces' results are
    // refreshed, and the space's own navigation counts a focus request.
    EXPECT_EQ(m_model->opens, 1);
    EXPECT_EQ(m_model->refreshes, 1);
    EXPECT_EQ(m_coordinator->navigation().searchFocusRequestGeneration(), 1);
    EXPECT_TRUE(island->isSearchOpen());
    EXPECT_GE(island->minimumWidth(), ControlIsland::expandedMinimumWidth);
    EXPECT_EQ(island->searchField()->placeholderText(), QStringLiteral("搜索此空间"));
    EXPECT_EQ(island->searchField()->objectName(), QStringLiteral("search.input"));
}

TEST_F(ControlIslandTest, TheMagnifierDoesNothingWithoutAnOpenSpace)
{
    // Only the model loses its space; the island still receives m_coordinator in its constructor.
    // The click therefore has to go by what the model says is open.
    m_model->open.reset();
    auto island = makeIsland();
    QTest::mouseClick(island->searchButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(m_model->opens, 0);
    EXPECT_FALSE(island->isSearchOpen());
}

TEST_F(ControlIslandTest, AnActiveSearchShowsItsCountEvenWithTheSessionClosed)
{
    auto island = makeIsland();
    // Revealing an empty set of hits makes the search active although the model's `expanded` is
    // still false. With no hits the count reads "0" and there is nothing to step to, so both
    // arrows are disabled.
    m_coordinator->navigation().revealSearchHits({});
    drain();
    ASSERT_TRUE(m_coordinator->navigation().searchActive());
    EXPECT_TRUE(island->isSearchOpen());
    auto *count = find<QLabel>(*island, ControlIsland::matchCountIdentifier);
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("0"));
    EXPECT_FALSE(find(*island, ControlIsland::previousMatchIdentifier)->isEnabled());
    EXPECT_FALSE(find(*island, ControlIsland::nextMatchIdentifier)->isEnabled());

    // Escape ends the search; with the session closed the section collapses at once.
    keyInField(*island, Qt::Key_Escape);
    EXPECT_FALSE(m_coordinator->navigation().searchActive());
    EXPECT_FALSE(island->isSearchOpen());
    // The model's search was not open, so there was nothing to close there; ending the space's own
    // search was enough.
    EXPECT_EQ(m_model->closes, 0);
}

TEST_F(ControlIslandTest, EscapeClearsTheTextFirstAndClosesTheSearchSecond)
{
    // Set before the island is built, so no changed() is needed for it to start open.
    m_model->expanded = true;
    auto island = makeIsland();
    ASSERT_TRUE(island->isSearchOpen());
    // Building the island may already have refreshed the results, so the check below compares with
    // this number instead of zero.
    const int before = m_model->refreshes;
    QTest::keyClicks(island->searchField(), QStringLiteral("ab"));
    drain();
    EXPECT_EQ(m_coordinator->navigation().searchQuery(), QStringLiteral("ab"));
    // Each change of the space's text reaches the other spaces' search.
    EXPECT_GT(m_model->refreshes, before);

    // With "ab" in the field the first Escape empties the query and keeps the section open. The
    // second finds no text and closes the session, so `closes` goes from 0 to 1.
    keyInField(*island, Qt::Key_Escape);
    EXPECT_EQ(m_coordinator->navigation().searchQuery(), QString());
    EXPECT_TRUE(island->isSearchOpen());
    EXPECT_EQ(m_model->closes, 0);
    keyInField(*island, Qt::Key_Escape);
    EXPECT_EQ(m_model->closes, 1);
    EXPECT_FALSE(island->isSearchOpen());
}

TEST_F(ControlIslandTest, DownMovesIntoTheOtherSpacesResultsOnlyWhenThereAreSome)
{
    m_model->expanded = true;
    // Widens the search to the other spaces, which changes the placeholder from "搜索此空间" to
    // "搜索所有空间".
    m_model->otherExpanded = true;
    auto island = makeIsland();
    EXPECT_EQ(island->searchField()->placeholderText(), QStringLiteral("搜索所有空间"));
    keyInField(*island, Qt::Key_Down);
    // hasOtherResults is still false, so the model counts the request and answers that there is no
    // result to move to.
    EXPECT_EQ(m_model->firstResultRequests, 1);
    // Other keys are the field's own.
    keyInField(*island, Qt::Key_Up);
    EXPECT_EQ(m_model->firstResultRequests, 1);
}

TEST_F(ControlIslandTest, AFocusRequestOfTheSessionFocusesTheFieldOnTheNextTurn)
{
    m_model->expanded = true;
    auto island = makeIsland();
    // A widget has the focus only inside the active window, so without this hasFocus() would stay
    // false below.
    QApplication::setActiveWindow(island.get());
    island->searchField()->clearFocus();
    m_model->focusRequest += 1;
    Q_EMIT m_model->changed();
    // The focus is not taken inside the signal but by a queued call, which the following drain()
    // runs.
    EXPECT_FALSE(island->searchField()->hasFocus());
    drain();
    EXPECT_TRUE(island->searchField()->hasFocus());
}

TEST_F(ControlIslandTest, PanelTogglesFollowTheSpaceAndYieldToTheAuditDock)
{
    auto island = makeIsland();
    auto *inspector = find(*island, ControlIsland::inspectorIdentifier);
    auto *outline = find(*island, ControlIsland::outlineIdentifier);
    auto *history = find(*island, ControlIsland::historyIdentifier);
    auto *links = find(*island, ControlIsland::associationsIdentifier);
    // Built with NativeText because the spelling of a shortcut differs between platforms; a fixed
    // string would fail on some of them.
    const QString inspectorShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText);
    // The inspector starts open in a new space.
    EXPECT_EQ(inspector->toolTip(), QStringLiteral("隐藏详情 (") + inspectorShortcut + u')');
    EXPECT_TRUE(inspector->config().active);
    QTest::mouseClick(outline, Qt::LeftButton);
    drain();
    EXPECT_TRUE(outline->config().active);
    EXPECT_TRUE(outline->toolTip().startsWith(QStringLiteral("隐藏大纲 (")));
    // Outline and history exclude each other: the outline was just opened, and opening the history
    // turns it off again.
    QTest::mouseClick(history, Qt::LeftButton);
    drain();
    EXPECT_TRUE(history->config().active);
    EXPECT_FALSE(outline->config().active);
    EXPECT_EQ(history->toolTip(), QStringLiteral("隐藏历史"));
    EXPECT_EQ(links->toolTip(), QStringLiteral("显示所有关联"));
    QTest::mouseClick(links, Qt::LeftButton);
    drain();
    EXPECT_EQ(links->toolTip(), QStringLiteral("只显示所选的关联"));
    EXPECT_TRUE(links->config().active);

    m_coordinator->audit().openAuditSession();
    drain();
    ASSERT_TRUE(m_coordinator->audit().isAuditDocked());
    const QString reason = QStringLiteral("整理审阅进行中：先应用或关闭审阅栏");
    // While the audit is docked these three share one state: disabled, shown as inactive even if
    // they were open before, and with the reason in place of their usual tooltip.
    for (IslandIconButton *toggle : {inspector, outline, history}) {
        EXPECT_FALSE(toggle->isEnabled()) << toggle->objectName().toStdString();
        EXPECT_FALSE(toggle->config().active) << toggle->objectName().toStdString();
        EXPECT_EQ(toggle->toolTip(), reason) << toggle->objectName().toStdString();
    }
    // The reason replaces the tooltip only. The button's own help text is kept in its config and
    // now offers to show the inspector, which counts as hidden. The associations toggle is not a
    // panel and stays usable.
    EXPECT_TRUE(inspector->config().help.startsWith(QStringLiteral("显示详情")));
    EXPECT_TRUE(links->isEnabled());
}

TEST_F(ControlIslandTest, TheMoreMenuOffersAddingAndExportingAsTheSpaceAllows)
{
    auto island = makeIsland();
    openMore(*island);
    ASSERT_TRUE(entry(QStringLiteral("添加文件…")));
    EXPECT_TRUE(entry(QStringLiteral("添加文件…"))->enabled);
    // Nothing is selected in a new space, so exporting everything is the one export on offer; the
    // other two lack a selection or a group to work on.
    EXPECT_TRUE(entry(QStringLiteral("导出/导出全部"))->enabled);
    EXPECT_FALSE(entry(QStringLiteral("导出/导出所选"))->enabled);
    EXPECT_FALSE(entry(QStringLiteral("导出/导出当前组"))->enabled);
    // The menu is opened a second time because actions can be triggered only while it is open.
    openMore(*island, [](QList<MenuEntry> &entries) {
        for (MenuEntry &e : entries)
            if (e.title == QStringLiteral("添加文件…") || e.title == QStringLiteral("导出/导出全部"))
                e.action->trigger();
    });
    EXPECT_EQ(m_model->addFileRequests, 1);
    ASSERT_EQ(m_model->exports.size(), 1);
    EXPECT_EQ(m_model->exports.first(), std::nullopt);
}

TEST_F(ControlIslandTest, AnArchivedSpaceRefusesAddingButStillExportsEverything)
{
    // Archived before the island is built. Archiving blocks edits, and exporting reads without
    // changing anything, so "导出全部" stays enabled.
    m_coordinator->editGate().markArchived();
    auto island = makeIsland();
    openMore(*island);
    ASSERT_TRUE(entry(QStringLiteral("添加文件…")));
    EXPECT_FALSE(entry(QStringLiteral("添加文件…"))->enabled);
    EXPECT_EQ(entry(QStringLiteral("添加文件…"))->tooltip, QStringLiteral("已归档空间是只读的，不能改动"));
    EXPECT_TRUE(entry(QStringLiteral("导出/导出全部"))->enabled);
    EXPECT_FALSE(entry(QStringLiteral("导出/导出所选"))->enabled);
}

TEST_F(ControlIslandTest, PlacingNewFilesRefusesAddingWithItsReason)
{
    m_coordinator->editGate().beginIngestPlacement();
    auto island = makeIsland();
    openMore(*island);
    ASSERT_TRUE(entry(QStringLiteral("添加文件…")));
    EXPECT_FALSE(entry(QStringLiteral("添加文件…"))->enabled);
    EXPECT_EQ(entry(QStringLiteral("添加文件…"))->tooltip, QStringLiteral("正在放到画布…"));
    // Ends the placement begun above, so the gate is open again before the space is torn down.
    m_coordinator->editGate().endIngestPlacement();
}

TEST_F(ControlIslandTest, TheSceneSectionShowsTheSpacesActions)
{
    auto island = makeIsland();
    SceneActionSection *scene = island->sceneSection();
    ASSERT_TRUE(scene->row());
    EXPECT_EQ(scene->kind(), SceneActionSection::SceneKind::Canvas);
    EXPECT_GE(scene->width(), 200);
    // No busy indicator while nothing runs.
    EXPECT_FALSE(find<QWidget>(*island, ControlIsland::relocateProgressIdentifier)->isVisible());
    EXPECT_FALSE(find<QWidget>(*island, ControlIsland::ingestProgressIdentifier)->isVisible());
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

TEST_F(ControlIslandTest, TheSceneFollowsTheSelectionAndEveryNewSnapshot)
{
    auto island = makeIsland();
    SceneActionSection *scene = island->sceneSection();
    // A copy of the list, because the rebuild further down publishes a new snapshot while the ids
    // are still needed.
    const QList<CardRecord> cards = m_coordinator->publisher().snapshot().cards;
    ASSERT_EQ(cards.size(), 3);
    m_coordinator->selection().selectCards({cards[0].id, cards[1].id});
    drain();
    EXPECT_EQ(scene->kind(), SceneActionSection::SceneKind::MultiCard);
    // Unrelated changes of the space keep the scene.
    Q_EMIT m_coordinator->changed();
    drain();
    EXPECT_EQ(scene->kind(), SceneActionSection::SceneKind::MultiCard);

    // One of the two cards leaves the canvas: the next snapshot shows the other alone.
    m_db->write([id = cards[1].id](Database &database) {
        database.execute(QStringLiteral("DELETE FROM cards WHERE id = ?"), {id});
    });
    // The row was deleted behind the coordinator's back, so it learns of it only through this
    // rebuild. The selection was not touched: of its two ids one still has a card, and the scene
    // goes from MultiCard to SingleCard.
    m_coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    drain();
    EXPECT_EQ(scene->kind(), SceneActionSection::SceneKind::SingleCard);

    m_coordinator->selection().selectCards({});
    drain();
    EXPECT_EQ(scene->kind(), SceneActionSection::SceneKind::Canvas);
}

TEST_F(ControlIslandTest, TheKeptTargetsAreReadAgainForEveryNewSnapshot)
{
    // The first two reads fill the memo with 3 cards. The selection does not change afterwards, so
    // the new snapshot is the only sign that the kept targets are stale; a memo that watched the
    // selection alone would still answer 3.
    SceneTargetMemo memo;
    EXPECT_EQ(memo.sceneTarget(*m_coordinator).cardCount, 3);
    EXPECT_EQ(memo.canvasTarget(*m_coordinator).looseCardCount, 3);
    // The selection stays empty while a card leaves the canvas.
    const QString gone = m_coordinator->publisher().snapshot().cards.value(2).id;
    m_db->write([gone](Database &database) {
        database.execute(QStringLiteral("DELETE FROM cards WHERE id = ?"), {gone});
    });
    m_coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    drain();
    EXPECT_EQ(memo.sceneTarget(*m_coordinator).cardCount, 2);
    EXPECT_EQ(memo.canvasTarget(*m_coordinator).looseCardCount, 2);
}

TEST_F(ControlIslandTest, ASceneMenuEntryActsThroughTheSpace)
{
    auto island = makeIsland();
    // A scene button is named by a fixed prefix and the name of its action kind, so the test
    // follows the kind and not a literal name.
    auto *partition = island->sceneSection()->row()->findChild<IslandMenuButton *>(
        QStringLiteral("controlIsland.scene.") + canvasActionKindName(CanvasActionKind::PartitionSelection));
    ASSERT_TRUE(partition);
    ASSERT_TRUE(partition->isEnabled());
    // Set by hand, since openMore() presents the "more" button and this menu belongs to another
    // one. A failed ASSERT in here leaves the lambda and not the test.
    m_choose = [](QList<MenuEntry> &entries) {
        ASSERT_EQ(entries.size(), 3);
        entries.first().action->trigger();
    };
    partition->present();
    m_choose = {};
    drain();
    // The space has no canvas here, so it says so instead of grouping.
    ASSERT_TRUE(m_coordinator->canvasUndoHint().has_value());
    EXPECT_EQ(*m_coordinator->canvasUndoHint(), QStringLiteral("画布还没准备好，请稍后再试"));
}

} // namespace
} // namespace zelvo
