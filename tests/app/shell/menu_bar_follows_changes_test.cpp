// The menu bar of the real window keeps itself current while its menus are closed: after each kind of change a user
// makes (selection, grouping, undo, a review opening, files being placed, archiving) the items the window's own
// coalesced evaluation left (enabled, texts, shortcuts, check marks) are exactly what an evaluation made at that
// moment shows, and the menu context kept per snapshot says what a walk over the snapshot says.

#include "app/shell/app_menu_bar.h"
#include "app/shell/main_window.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/shell/space_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

class MenuBarFollowsChangesTest : public test::SpaceWindowFixture
{
protected:
    void SetUp() override { openSpaceWindow(5); }

    /// Every item of the bar as it stands, one line each: path, enabled, check mark, shortcut, help text.
    QStringList barItems() const
    {
        QStringList lines;
        const std::function<void(const QList<QAction *> &, const QString &)> walk =
            [&](const QList<QAction *> &actions, const QString &path) {
                for (const QAction *action : actions) {
                    if (action->isSeparator())
                        continue;
                    const QString here = path + u'/' + action->text();
                    lines.append(QStringLiteral("%1 enabled=%2 checked=%3 key=%4 tip=%5")
                                     .arg(here)
                                     .arg(action->isEnabled())
                                     .arg(action->isChecked())
                                     .arg(action->shortcut().toString(QKeySequence::PortableText))
                                     .arg(action->toolTip()));
                    if (action->menu())
                        walk(action->menu()->actions(), here);
                }
            };
        walk(m_window->menuBar()->actions(), QString());
        return lines;
    }

    /// The bar item at the path of titles, as the bar stands (no evaluation of its own).
    QAction *barItem(const QStringList &path) const
    {
        QList<QAction *> actions = m_window->menuBar()->actions();
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *action : actions) {
                if (!action->isSeparator() && action->text().remove(u'&').startsWith(path[i])) {
                    found = action;
                    break;
                }
            }
            if (!found || i + 1 == path.size())
                return found;
            if (!found->menu())
                return nullptr;
            actions = found->menu()->actions();
        }
        return nullptr;
    }

    /// What the window's own evaluation left against an evaluation now, and the kept facts against a walk.
    void expectCurrent(const char *step)
    {
        SCOPED_TRACE(step);
        test::drainEvents();
        const QStringList left = barItems();
        m_window->menus()->refresh();
        EXPECT_EQ(left, barItems());

        const SessionCoordinator &space = *m_model->coordinator();
        const CanvasSnapshot &snapshot = space.publisher().snapshot();
        const CanvasMenuContext context = CanvasActions::menuContext(space);
        EXPECT_EQ(context.hasRelocationCandidates,
                  !GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards).isEmpty());
        EXPECT_EQ(context.hasLeafGroups, context.hasRelocationCandidates);
    }

    QSet<QString> firstCards(int count) const
    {
        QSet<QString> ids;
        for (const CardRecord &card : cards()) {
            if (ids.size() < count)
                ids.insert(card.id);
        }
        return ids;
    }

    test::ScopedChineseTexts m_chinese;
};

TEST_F(MenuBarFollowsChangesTest, EveryKindOfChangeLeavesTheBarAsAnEvaluationNowShowsIt)
{
    SessionCoordinator &space = *m_model->coordinator();
    expectCurrent("opened");

    space.selection().selectCardsOnCanvas(firstCards(1));
    expectCurrent("one card selected");
    space.selection().selectCardsOnCanvas(firstCards(4));
    expectCurrent("four cards selected");

    // Grouping through the bar: the group is a new place for loose cards.
    QAction *group = barItem({"整理", "成组"});
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isEnabled());
    group->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return space.publisher().snapshot().groups.size() == 1; }));
    expectCurrent("grouped");
    space.selection().selectCardsOnCanvas({});
    expectCurrent("selection cleared");
    EXPECT_TRUE(CanvasActions::menuContext(space).hasRelocationCandidates);

    // Undo through the bar: the group goes, and with it the only place for loose cards.
    QAction *undo = barItem({"编辑", "撤销"});
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return space.publisher().snapshot().groups.isEmpty(); }));
    expectCurrent("undone");
    EXPECT_FALSE(CanvasActions::menuContext(space).hasRelocationCandidates);

    QAction *review = barItem({"整理", "审阅并移动…"});
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->isEnabled());
    review->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !space.audit().preflightLoading(); }));
    ASSERT_TRUE(space.audit().auditSessionActive());
    expectCurrent("review open");
    space.audit().closeAuditDock();
    expectCurrent("review closed");

    space.editGate().beginIngestPlacement();
    expectCurrent("files being placed");
    space.editGate().endIngestPlacement();
    expectCurrent("placement ended");

    QCoro::waitFor(space.watching().archiveCurrentSession());
    ASSERT_TRUE(space.editGate().isArchived());
    expectCurrent("archived");
}

} // namespace
} // namespace zelvo
