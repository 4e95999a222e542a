// The outline dock on a real coordinator: it follows the canvas selection (opening collapsed ancestors, scrolling
// only for one item), clicks select on the canvas, rebuilds keep the user's collapsed rows, and the window makes a
// fresh panel every time the dock opens.

#include "app/outline/outline_installation.h"
#include "app/outline/outline_model.h"
#include "app/outline/outline_panel.h"
#include "app/outline/outline_rows.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace zelvo::test {
namespace {

// Each test first writes its groups and cards as rows, then opens the coordinator and the panel on
// them, and acts from one side to check the other. A selection reported to the coordinator shows
// up in the tree, and a click in the tree shows up in the coordinator's selection. The helpers
// share the coordinator and panel members and settle the event queue before the test reads a
// result. The panel's scroll and rebuild counters let a test prove that something did not happen.
// The last test leaves the panel member null and lets a window create its panels instead.
class OutlinePanelTest : public CoordinatorFixture
{
protected:
    // The panel was built on the coordinator, so it goes first. Settling before the base teardown
    // flushes deferred deletes while the fixture is still up.
    void TearDown() override
    {
        panel.reset();
        coordinator.reset();
        settle();
        CoordinatorFixture::TearDown();
    }

    static void settle()
    {
        // Handling one event can post another, hence several passes. Deferred deletes are sent by
        // hand because processEvents() alone does not deliver them when no event loop is running.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Rows must be written before this call: a later database change needs an explicit publisher
    // rebuild to reach the tree.
    void openPanel()
    {
        coordinator = open();
        settle();
        panel = std::make_unique<OutlinePanel>(coordinator);
        panel->setReduceMotion(true);
        panel->resize(OutlinePanel::panelWidth, 240);
        panel->show();
        settle();
    }

    QTreeView &tree() const { return *panel->tree(); }
    // Looked up by id on every call rather than kept, since a rebuild can move rows and leave an
    // old index stale.
    QModelIndex groupRow(const QString &id) const { return panel->model()->groupIndex(id); }
    QModelIndex cardRow(const QString &id) const { return panel->model()->cardIndex(id); }
    bool expanded(const QString &groupId) const { return tree().isExpanded(groupRow(groupId)); }
    // Settles afterwards so that collapsedGroupIds() has caught up with the tree.
    void collapse(const QString &groupId)
    {
        tree().collapse(groupRow(groupId));
        settle();
    }
    // The groups are those caught by a marquee together with the cards. Selecting a single group
    // takes another path, canvasViewDidSelectGroup().
    void selectOnCanvas(const QSet<QString> &cards, const QSet<QString> &groups = {})
    {
        coordinator->selection().canvasViewDidChangeSelection(cards, groups);
        settle();
    }
    // A negative x clicks the middle of the row; otherwise x counts from the left edge of the
    // row's rectangle, so with a left edge of 20, x = 2 clicks at 22. The assertion leaves only
    // this helper, and the calling test carries on.
    void clickRow(const QModelIndex &row, int x = -1)
    {
        ASSERT_TRUE(row.isValid());
        // A row outside the viewport cannot be hit, so it is brought into view before its
        // rectangle is read. That rectangle is in viewport coordinates, which is why the click
        // goes to the viewport and not to the tree.
        tree().scrollTo(row);
        const QRect rect = tree().visualRect(row);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
                          QPoint(x < 0 ? rect.center().x() : rect.left() + x, rect.center().y()));
        settle();
    }
    /// A group with a name and a card of its own file.
    QString cardIn(const std::optional<QString> &groupId, const QString &name)
    {
        return addCard(addRef("/w/" + name), groupId);
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    // Declared after the coordinator so that it is also destroyed before it.
    std::unique_ptr<OutlinePanel> panel;
};

TEST_F(OutlinePanelTest, AnEmptySpaceShowsTheEmptyTextAndIgnoresSelections)
{
    openPanel();
    EXPECT_TRUE(panel->emptyText()->isVisible());
    EXPECT_EQ(panel->emptyText()->text(), QStringLiteral("空间里还没有卡片"));
    EXPECT_FALSE(tree().isVisible());
    // No group has this id, so there is no row to reveal and the scroll count must stay at zero.
    coordinator->selection().canvasViewDidSelectGroup("nothing");
    settle();
    EXPECT_EQ(panel->scrollCount(), 0);
}

// The cards are added as b, then a, so finding a.txt in row 0 shows that rows are ordered by name
// and not by insertion.
TEST_F(OutlinePanelTest, OnlyLooseCardsGiveOnlyCardRows)
{
    cardIn(std::nullopt, "b.txt");
    cardIn(std::nullopt, "a.txt");
    openPanel();
    ASSERT_EQ(panel->model()->rowCount(), 2);
    EXPECT_EQ(panel->model()->index(0, 0).data().toString(), "a.txt");
    EXPECT_FALSE(panel->model()->index(0, 0).data(OutlineItemModel::IsGroupRole).toBool());
    EXPECT_FALSE(panel->emptyText()->isVisible());
}

TEST_F(OutlinePanelTest, SelectingADeepCardOpensItsCollapsedAncestorsAndScrollsOnce)
{
    const QString outer = group("Outer");
    const QString middle = group("Middle", outer);
    const QString inner = group("Inner", middle);
    const QString other = group("Other");
    for (int i = 0; i < 30; ++i)
        cardIn(other, QString("filler%1.txt").arg(i));
    const QString deep = cardIn(inner, "deep.txt");
    const QString second = cardIn(outer, "second.txt");
    openPanel();
    for (const QString &id : {outer, middle, inner, other})
        EXPECT_TRUE(expanded(id)) << "the outline opens fully expanded";
    // Innermost first, so each row is collapsed while its parent is still open. A closed parent
    // does not reset the rows below it, which is why all four ids are expected in the set.
    for (const QString &id : {inner, middle, outer, other})
        collapse(id);
    EXPECT_EQ(panel->collapsedGroupIds(), (QSet<QString>{outer, middle, inner, other}));

    selectOnCanvas({deep});
    for (const QString &id : {outer, middle, inner})
        EXPECT_TRUE(expanded(id));
    EXPECT_FALSE(expanded(other)) << "groups off the card's path stay collapsed";
    EXPECT_EQ(panel->collapsedGroupIds(), QSet<QString>{other});
    // The count is exactly one although three ancestors had to open: opening rows adds no scroll
    // of its own.
    EXPECT_EQ(panel->scrollCount(), 1);
    EXPECT_TRUE(tree().viewport()->rect().intersects(tree().visualRect(cardRow(deep))));

    // Two cards: ancestors open, no scroll.
    collapse(outer);
    selectOnCanvas({deep, second});
    EXPECT_TRUE(expanded(outer));
    EXPECT_EQ(panel->scrollCount(), 1);

    // One card with a marquee group: no scroll either.
    collapse(outer);
    // Outer opens for the card's sake. Other is a top-level group with nothing above it to open,
    // but its presence makes this a selection of two items.
    selectOnCanvas({second}, {other});
    EXPECT_TRUE(expanded(outer));
    EXPECT_EQ(panel->scrollCount(), 1);
}

TEST_F(OutlinePanelTest, SelectingAGroupOpensOnlyTheRowsAboveItAndScrollsToIt)
{
    const QString outer = group("Outer");
    const QString inner = group("Inner", outer);
    cardIn(inner, "x.txt");
    openPanel();
    collapse(inner);
    collapse(outer);
    coordinator->selection().canvasViewDidSelectGroup(inner);
    settle();
    EXPECT_TRUE(expanded(outer));
    EXPECT_FALSE(expanded(inner)) << "the group's own row keeps its state";
    EXPECT_EQ(panel->scrollCount(), 1);
}

TEST_F(OutlinePanelTest, MovingASelectedCardIntoACollapsedGroupOpensItWithoutScrolling)
{
    const QString open = group("Open");
    const QString shut = group("Shut");
    const QString card = cardIn(open, "moving.txt");
    cardIn(shut, "stay.txt");
    openPanel();
    selectOnCanvas({card});
    // Selecting the card may already have scrolled, so the later check compares with this value
    // and not with a fixed number.
    const int scrolls = panel->scrollCount();
    collapse(shut);
    // Written straight to the database, which does not tell the coordinator; the rebuild below
    // publishes it. The selection itself never changes, so Shut can only open in response to the
    // rebuild.
    execute("UPDATE cards SET group_id = ? WHERE id = ?", {shut, card});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    EXPECT_TRUE(expanded(shut));
    EXPECT_EQ(panel->scrollCount(), scrolls);
}

TEST_F(OutlinePanelTest, RebuildsKeepCollapsedRowsAndFollowRenames)
{
    const QString a = group("Alpha");
    const QString b = group("Beta");
    cardIn(a, "1.txt");
    cardIn(b, "2.txt");
    openPanel();
    collapse(b);
    const int rebuilds = panel->rebuildCount();
    // Renaming moves Beta before Alpha; the row moves and stays collapsed.
    execute("UPDATE groups SET name = 'Aardvark' WHERE id = ?", {b});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    EXPECT_EQ(panel->rebuildCount(), rebuilds + 1);
    // Row 0 now carries Beta's id. Checking expansion by id catches a collapsed state that stuck
    // to the old position and passed to Alpha.
    EXPECT_EQ(panel->model()->index(0, 0).data(OutlineItemModel::IdRole).toString(), b);
    EXPECT_FALSE(expanded(b));
    EXPECT_TRUE(expanded(a));
    // A selection change alone does not rebuild.
    coordinator->selection().canvasViewDidSelectGroup(a);
    settle();
    EXPECT_EQ(panel->rebuildCount(), rebuilds + 1);
}

TEST_F(OutlinePanelTest, ClicksSelectOnTheCanvasAndMarkTheRow)
{
    const QString g = group("Group");
    const QString card = cardIn(g, "click.txt");
    openPanel();
    // Anywhere in the row, the padding included.
    clickRow(cardRow(card), 2);
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{card});
    EXPECT_FALSE(coordinator->selection().selectedGroupId());
    // The second click must replace the first selection: the group becomes selected and the card
    // set empties.
    clickRow(groupRow(g));
    EXPECT_EQ(coordinator->selection().selectedGroupId(), std::optional<QString>(g));
    EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());
}

TEST_F(OutlinePanelTest, StatusMarksTellWhyByTooltip)
{
    const QString missing = addCard(addRef("/w/gone.txt", "missing"));
    const QString plain = cardIn(std::nullopt, "plain.txt");
    openPanel();
    // The delegate's functions take the row rectangle as an argument, so a made-up one serves and
    // the tree's layout plays no part.
    const QRect row(0, 0, 280, OutlineRowDelegate::rowHeight);
    const QPoint onMark = OutlineRowDelegate::statusMarkRect(row).center();
    EXPECT_EQ(OutlineRowDelegate::toolTipAt(cardRow(missing), row, onMark), QStringLiteral("找不到文件"));
    EXPECT_EQ(OutlineRowDelegate::toolTipAt(cardRow(plain), row, onMark), QString());
    // Same missing file, but a point off the mark: the tooltip belongs to the mark, not to the
    // whole row.
    EXPECT_EQ(OutlineRowDelegate::toolTipAt(cardRow(missing), row, QPoint(30, 10)), QString());
}

TEST_F(OutlinePanelTest, CardsInAParentCycleHaveNoRowAndNothingScrolls)
{
    const QString a = addGroup("plain", std::nullopt);
    const QString b = addGroup("plain", a);
    // Closes the loop a → b → a. It takes an update because b needs a to exist first. Neither
    // group can then be reached from the top level, so the card inside has no row.
    execute("UPDATE groups SET parent_id = ? WHERE id = ?", {b, a});
    const QString lost = cardIn(a, "lost.txt");
    cardIn(std::nullopt, "seen.txt");
    openPanel();
    EXPECT_FALSE(cardRow(lost).isValid());
    selectOnCanvas({lost});
    EXPECT_EQ(panel->scrollCount(), 0);
}

// The window's outline slot: a new panel each time the dock opens, none while it is closed.
class OutlineWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return space; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}

    // Null until the test assigns it, which it does before building the window.
    std::shared_ptr<SessionCoordinator> space;
    std::shared_ptr<ThumbnailCache> thumbnails = std::make_shared<ThumbnailCache>(
        ThumbnailCache::defaultBudgetBytes, std::make_shared<FakeThumbnailGenerator>());
};

TEST_F(OutlinePanelTest, TheWindowMakesAFreshPanelEachTimeTheDockOpens)
{
    const QString g = group("Group");
    cardIn(g, "in.txt");
    coordinator = open();
    settle();
    OutlineWindowModel model;
    model.space = coordinator;
    auto window = std::make_unique<SessionWindow>(model);
    installOutline(*window);
    window->resize(1000, 700);
    window->show();
    settle();
    QWidget *slot = window->rightDock(RightDock::Outline);
    // findChild() also finds hidden children, so null means that no panel exists, not just that
    // none is showing.
    EXPECT_EQ(slot->findChild<OutlinePanel *>(), nullptr);

    coordinator->toggleOutline();
    settle();
    auto *first = slot->findChild<OutlinePanel *>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Leaves a mark on the first panel; the second one must not show it.
    first->tree()->collapse(first->model()->groupIndex(g));
    settle();

    QTest::mouseClick(first->closeButton(), Qt::LeftButton, {}, QPoint(11, 11));
    settle();
    EXPECT_EQ(coordinator->effectiveRightDock(), RightDock::None);
    // The first panel is destroyed by now, so its pointer must not be used below this point.
    EXPECT_EQ(slot->findChild<OutlinePanel *>(), nullptr);

    coordinator->toggleOutline();
    settle();
    auto *second = slot->findChild<OutlinePanel *>();
    ASSERT_NE(second, nullptr);
    // Freshness is judged by state, not by comparing pointers, because a new panel may be
    // allocated at the old address.
    EXPECT_TRUE(second->collapsedGroupIds().isEmpty());
    EXPECT_TRUE(second->tree()->isExpanded(second->model()->groupIndex(g)));
    // Destroyed while the model and coordinator still exist, with its deferred deletes flushed
    // before teardown.
    window.reset();
    settle();
}

} // namespace
} // namespace zelvo::test
