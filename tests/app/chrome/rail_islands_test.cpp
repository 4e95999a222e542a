// The identity island, the rail and its flyout on real spaces: an application model over a temporary database with
// three spaces in use and one archived, read through the shell's chrome model.

#include "app/chrome/chrome_symbol_button.h"
#include "app/chrome/island_icon_button.h"
#include "app/workspace/workspace_section_disclosure.h"
#include "app/chrome/identity_island.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/chrome/window_move_gesture.h"
#include "app/shell/app_model_identity.h"
#include "app/window/island_shadow_backdrop.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/view_style.h"
#include "app/workspace/workspace_item_view.h"
#include "app/workspace/workspace_list_drag_state.h"
#include "kit/store/session_store.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/task_wait.h"

#include <QLabel>
#include <QMenu>
#include <QAbstractAnimation>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Puts the real island widgets on a hidden or shown host widget, drives them with mouse events and
// presence calls, and checks both what they display and what the model stores. SetUp fills the
// store and builds the chrome model, while the islands are made on first use, so a test can still
// change spaces before a view reads them. Model work finishes on the event loop, so tests wait
// with settleUntil before they read a result. Views that already exist are brought up to date with
// refreshViews() or a direct refresh().
class RailIslandsTest : public test::SpaceModelFixture
{
protected:
    // The hooks only count their calls, so a test can tell that a button reached the chooser or
    // the settings without either one opening. No island is built here: tests rename or add spaces
    // first and then ask for identity() or rail().
    void SetUp() override
    {
        m_alpha = space(QStringLiteral("Alpha"), 2);
        m_beta = space(QStringLiteral("beta"), 3);
        m_gamma = space(QStringLiteral("Gamma & Co"), 1);
        m_old = archivedSpace(QStringLiteral("Old"));
        makeModel();
        AppWorkspaceChromeModel::Hooks hooks;
        hooks.chooseSourceAndCreate = [this] { ++m_chooserOpened; };
        hooks.openSettings = [this] { ++m_settingsOpened; };
        m_chrome = std::make_unique<AppWorkspaceChromeModel>(m_model, std::move(hooks));
        m_host.resize(900, 640);
    }
    // The islands hold a reference to the chrome model, so they go before it. The last settle lets
    // work still queued on the event loop run while the model and the host widget exist.
    void TearDown() override
    {
        m_rail.reset();
        m_identity.reset();
        m_chrome.reset();
        test::settle();
    }

    // Opening is asynchronous, so the id is waited for before anything is read. The fatal
    // assertions need a void function and leave only this helper; the calling test goes on after a
    // failure.
    void openSpace(const QString &id)
    {
        m_model->openWorkspace(id);
        ASSERT_TRUE(test::settleUntil([&] { return openId() == id; }));
        // After a switch the list is read again on a worker; the views show it once it is there.
        ASSERT_TRUE(test::settleUntil([&] { return !m_model->workspaceSummaries().empty(); }));
    }
    // Made on the first call and the same object afterwards. A test that wants the capsule to
    // start on an open space calls openSpace() before this; later changes need refreshViews().
    IdentityIsland &identity()
    {
        if (!m_identity)
            m_identity = std::make_unique<IdentityIsland>(*m_chrome, &m_host);
        return *m_identity;
    }
    // The height counts only on the call that creates the rail: after rail(), a call to rail(400)
    // hands back the same rail still 560 high. A test that needs a short rail must therefore ask
    // for it first.
    WorkspaceRailIsland &rail(int height = 560)
    {
        if (!m_rail) {
            // The rail shows the space list the model reads on a worker.
            EXPECT_TRUE(waitForSpaceList());
            m_rail = std::make_unique<WorkspaceRailIsland>(*m_chrome, &m_host);
            // With no open or close delay, the flyout follows pointerEntered() and pointerLeft()
            // as soon as the event loop turns.
            m_rail->presence()->setDelays(0, 0);
            m_rail->setGeometry(14, 74, m_rail->sizeHint().width(), height);
            m_host.show();
        }
        return *m_rail;
    }
    // Calls the presence object directly in place of a real hover. It waits for isComplete() as
    // well as for the flyout itself, because rows are made over several turns and a row index
    // could be missing before that. The reference is good only until the flyout closes; afterwards
    // a new one has to be fetched.
    WorkspaceFlyout &openFlyout()
    {
        WorkspaceRailIsland &r = rail();
        r.presence()->pointerEntered();
        EXPECT_TRUE(test::settleUntil([&] { return r.flyout() != nullptr && r.flyout()->isComplete(); }));
        return *r.flyout();
    }
    // Reads the items the rail holds now, so after a model change the rail has to be refreshed
    // before this shows it. It builds the rail if no test step has done so yet.
    QStringList railIds()
    {
        QStringList ids;
        for (WorkspaceRailItem *item : rail().items())
            ids.append(item->summary().id);
        return ids;
    }
    // Asks the model instead of a view, so a test can tell a stored order from one that is merely
    // displayed. Archived spaces are included, which is why expected lists here end in m_old while
    // railIds() leaves it out.
    QStringList storedOrder()
    {
        QStringList ids;
        for (const WorkspaceSummary &summary : m_model->currentWorkspaceSummaries())
            ids.append(summary.id);
        return ids;
    }
    static QStringList rowIds(const std::vector<WorkspaceItemView *> &rows)
    {
        QStringList ids;
        for (WorkspaceItemView *row : rows)
            ids.append(row->inputs().summary.id);
        return ids;
    }
    // Settles first so that finished model work is in place when the views read it. It tests the
    // members instead of calling identity() and rail(), since those would build an island the test
    // never asked for.
    void refreshViews()
    {
        test::settle();
        if (m_identity)
            m_identity->refresh();
        if (m_rail)
            m_rail->refresh();
    }

    // These are space ids, not names; the tests compare ids because a name can be changed or
    // shortened.
    QString m_alpha, m_beta, m_gamma, m_old;
    int m_chooserOpened = 0;
    int m_settingsOpened = 0;
    // Declared before the islands, which are its child widgets but are owned by the pointers
    // below. Members are destroyed in reverse order, so the islands are gone before the host would
    // delete its remaining children.
    QWidget m_host;
    std::unique_ptr<AppWorkspaceChromeModel> m_chrome;
    std::unique_ptr<IdentityIsland> m_identity;
    std::unique_ptr<WorkspaceRailIsland> m_rail;
};

// Identity island ------------------------------------------------------------------------------------------------------

TEST_F(RailIslandsTest, WithoutAnOpenSpaceTheCapsuleNamesTheProductAndShowsNoCount)
{
    IdentityIsland &island = identity();
    EXPECT_EQ(island.name(), QStringLiteral("Zelvo Rozidedor"));
    EXPECT_FALSE(island.countText());
    EXPECT_TRUE(island.countLabel()->isHidden());
    // Built without a parent, so nothing else deletes the menu and the test has to own it.
    std::unique_ptr<QMenu> menu(island.buildSwitcherMenu(nullptr));
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
}

TEST_F(RailIslandsTest, TheCapsuleShowsTheOpenSpaceAndItsCardCount)
{
    openSpace(m_beta);
    IdentityIsland &island = identity();
    EXPECT_EQ(island.name(), QStringLiteral("beta"));
    // The expected count is taken from the published snapshot and put through the same localized
    // format, so the check depends neither on the fixture's number of cards nor on the wording.
    const qint64 cards = qint64(m_model->coordinator()->publisher().snapshot().cards.size());
    EXPECT_EQ(island.countText(), WorkspacePresentationLocalization::format(
                                      WorkspacePresentationLocalization::Key::identityItemCount, {cards}));
    EXPECT_EQ(island.density(), IdentityIslandDensity::full);
    EXPECT_EQ(island.countLabel()->textFormat(), Qt::PlainText);
}

TEST_F(RailIslandsTest, TheCountGoesWhenTheRoomIsOnePointShortOfTheFullRow)
{
    openSpace(m_alpha);
    IdentityIsland &island = identity();
    // The exact limit for the full row: the widths that cannot shrink plus the room set aside for
    // the name. At this width the count stays, and one point less drops it while the name remains.
    const qreal fits = island.fixedWidths().full + IdentityIslandLayout::nameAllowance;
    island.setAvailableWidth(fits);
    EXPECT_EQ(island.density(), IdentityIslandDensity::full);
    EXPECT_FALSE(island.countLabel()->isHidden());
    island.setAvailableWidth(fits - 1);
    EXPECT_EQ(island.density(), IdentityIslandDensity::noCount);
    EXPECT_TRUE(island.countLabel()->isHidden());
    EXPECT_EQ(island.name(), QStringLiteral("Alpha"));
    // More room than 500 still decides against 500, and the island is never wider.
    island.setAvailableWidth(2000);
    EXPECT_LE(island.sizeHint().width(), 500);
}

TEST_F(RailIslandsTest, ALongNameIsShortenedWhileTheControlsKeepTheirWidths)
{
    // Renamed in the store before the space is opened, so the capsule is built with the long name.
    // The text is 28 characters three times over, 84 in all, which would leave less than 6 points
    // for each within the 500-point limit.
    SessionStore(m_db).setName(m_alpha, QStringLiteral("一个非常非常长的空间名称，用来检查中间省略的效果是否正确").repeated(3));
    openSpace(m_alpha);
    IdentityIsland &island = identity();
    m_host.show();
    island.resize(island.sizeHint());
    test::settle();
    EXPECT_EQ(island.width(), 500);
    EXPECT_EQ(island.settingsButton()->width(), 28);
    EXPECT_EQ(island.switcher()->width(), 16);
    EXPECT_FALSE(island.countLabel()->isHidden());
    // The name view is narrower than the whole name needs, so the name is what gave way; the
    // checks above show that the two buttons and the count did not.
    EXPECT_LT(island.nameView()->width(), QFontMetrics(island.nameView()->font()).horizontalAdvance(island.name()));
}

TEST_F(RailIslandsTest, TheSwitcherListsSpacesInUseChecksTheOpenOneAndOpensTheChosenOne)
{
    openSpace(m_alpha);
    IdentityIsland &island = identity();
    std::unique_ptr<QMenu> menu(island.buildSwitcherMenu(nullptr));
    QStringList titles;
    QString checked;
    QAction *gamma = nullptr;
    for (QAction *action : menu->actions()) {
        // Separators are recorded as a dash so that the comparison below also fixes where the
        // divider stands between the spaces and the two commands.
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isChecked())
            checked = action->data().toString();
        if (action->data().toString() == m_gamma)
            gamma = action;
    }
    // The archived space is not listed; an ampersand in a name stays a character.
    EXPECT_EQ(titles, QStringList({"Alpha", "beta", "Gamma && Co", "-", "新建空间…", "已归档空间…"}));
    EXPECT_EQ(checked, m_alpha);
    ASSERT_NE(gamma, nullptr);
    // Read before the trigger. A higher value straight afterwards shows that the navigation began
    // within the trigger itself, before the event loop runs and the space is actually open.
    const qint64 generation = m_model->navigationGeneration();
    gamma->trigger();
    EXPECT_GT(m_model->navigationGeneration(), generation);
    EXPECT_TRUE(test::settleUntil([&] { return openId() == m_gamma; }));
}

TEST_F(RailIslandsTest, TheSwitcherCreatesThroughTheChooserAndOpensTheArchivedSheet)
{
    openSpace(m_alpha);
    // Gives the archived sheet something to clear: the check below that no space is being edited
    // would mean nothing if none had been set.
    m_model->setEditingWorkspaceID(m_alpha);
    IdentityIsland &island = identity();
    std::unique_ptr<QMenu> menu(island.buildSwitcherMenu(nullptr));
    // Looked up by object name, so this test does not depend on the titles or their language.
    menu->findChild<QAction *>(QStringLiteral("identity.newSpace"))->trigger();
    EXPECT_EQ(m_chooserOpened, 1);
    menu->findChild<QAction *>(QStringLiteral("identity.archivedSpaces"))->trigger();
    EXPECT_EQ(m_model->presentedSheet(), AppModel::PresentedSheet::ArchivedSpaces);
    EXPECT_FALSE(m_model->editingWorkspaceID());
    QTest::mouseClick(island.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(m_settingsOpened, 1);
}

TEST_F(RailIslandsTest, TheSettingsButtonAsksTheModelForTheSettingsWindowOnItsStoredTab)
{
    // Built with empty hooks, unlike m_chrome, so the click has to go through the model's
    // settingsRequested signal. The chrome is declared before the island that refers to it and so
    // outlives it.
    AppWorkspaceChromeModel chrome(m_model, {});
    IdentityIsland island(chrome, &m_host);
    // Stored before the click and read again after it: asking for the settings window must leave
    // the chosen tab as it was.
    m_prefs.setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("about"));
    QSignalSpy requested(m_model.get(), &AppModel::settingsRequested);
    EXPECT_EQ(island.settingsButton()->toolTip(), QStringLiteral("设置…"));
    QTest::mouseClick(island.settingsButton(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(m_prefs.stringValue(QStringLiteral("settings.selectedTab")), QStringLiteral("about"));
}

TEST_F(RailIslandsTest, DraggingTheCapsuleMovesTheWindowWhileItsButtonsKeepTheirClicks)
{
    IdentityIsland &island = identity();
    island.setGeometry(14, 14, island.sizeHint().width(), island.sizeHint().height());
    m_host.show();
    test::settle();
    WindowMoveGesture *gesture = WindowMoveGesture::of(&island);
    ASSERT_NE(gesture, nullptr);
    int moves = 0;
    // Stands in for the system's window move: it counts the request and reports success, so no
    // real window is dragged during the test.
    gesture->startMove = [&moves](QWindow *) {
        ++moves;
        return true;
    };
    // The name takes no press of its own: a drag on it is a drag on the capsule.
    QWidget *name = island.nameView();
    const QPoint from = name->rect().center();
    // Keeps the button that caused the event apart from the buttons held down. A move has no
    // causing button but the left one held; a release is caused by the left one and leaves none
    // held. A mouse event that a child widget ignores is passed on by Qt to its parent, which is
    // how a press on the name can reach the capsule.
    const auto send = [](QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(name, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(name, QEvent::MouseMove, from + QPoint(30, 8), Qt::NoButton, Qt::LeftButton);
    send(name, QEvent::MouseButtonRelease, from + QPoint(30, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(moves, 1);
    // A click on the capsule's empty end starts nothing.
    QTest::mouseClick(&island, Qt::LeftButton, {}, QPoint(20, island.height() / 2));
    EXPECT_EQ(moves, 1);
    // A drag from the settings button is the button's; its click still opens the settings.
    QWidget *settings = island.settingsButton();
    send(settings, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton, Qt::LeftButton);
    send(settings, QEvent::MouseMove, {40, 20}, Qt::NoButton, Qt::LeftButton);
    // Released at (40, 20), outside the button, which is 28 points wide, so this must not count as
    // a click. The single settings call expected at the end comes from the click that follows.
    send(settings, QEvent::MouseButtonRelease, {40, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(moves, 1);
    QTest::mouseClick(settings, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(m_settingsOpened, 1);
}

// Rail ------------------------------------------------------------------------------------------------------------------

TEST_F(RailIslandsTest, TheRailShowsSpacesInUseInListOrderAndMarksTheOpenOne)
{
    openSpace(m_beta);
    WorkspaceRailIsland &r = rail();
    EXPECT_EQ(railIds(), QStringList({m_alpha, m_beta, m_gamma}));
    QStringList initials;
    for (WorkspaceRailItem *item : r.items()) {
        // The initial is upper-cased: "beta" gives "B".
        initials.append(item->summary().railInitial());
        EXPECT_EQ(item->isOpenSpace(), item->summary().id == m_beta);
        EXPECT_EQ(item->toolTip(), item->summary().name); // no pending moves
        EXPECT_TRUE(item->badgeText().isEmpty());
    }
    EXPECT_EQ(initials, QStringList({"A", "B", "G"}));
    EXPECT_FALSE(r.itemsScroll());
    QTest::mouseClick(r.items().front(), Qt::LeftButton, {}, QPoint(17, 21));
    EXPECT_TRUE(test::settleUntil([&] { return openId() == m_alpha; }));
    // The click changes the model; the rail's mark is checked only after the view has read the
    // list again.
    refreshViews();
    EXPECT_TRUE(r.items().front()->isOpenSpace());
    QTest::mouseClick(r.newSpaceItem(), Qt::LeftButton);
    EXPECT_EQ(m_chooserOpened, 1);
}

TEST_F(RailIslandsTest, ARailTooShortForItsItemsScrolls)
{
    // The same three items fit without scrolling at the default height of 560, so here the short
    // height alone makes them scroll.
    WorkspaceRailIsland &r = rail(100);
    EXPECT_TRUE(r.itemsScroll());
    EXPECT_LE(r.column()->height(), 100 + 8);
}

TEST_F(RailIslandsTest, TheFlyoutListsActiveAndArchivedSpacesAndKeepsTheArchivedSectionsState)
{
    openSpace(m_alpha);
    WorkspaceFlyout &flyout = openFlyout();
    EXPECT_EQ(rowIds(flyout.activeRows()), QStringList({m_alpha, m_beta, m_gamma}));
    EXPECT_EQ(rowIds(flyout.archivedRows()), QStringList({m_old}));
    EXPECT_EQ(flyout.archivedCount()->text(), QStringLiteral("1"));
    EXPECT_TRUE(flyout.activeRows().front()->inputs().isOpen);
    // A collapsed section still holds its rows; they are hidden, not absent, which is why
    // archivedRows() can be read before the section is opened.
    EXPECT_TRUE(flyout.archivedRows().front()->isHidden());
    // The archived row's review waits for unarchiving.
    EXPECT_TRUE(flyout.archivedRows().front()->inputs().pendingReviewDisabled);
    EXPECT_EQ(flyout.archivedRows().front()->inputs().pendingReviewHelp,
              WorkspacePresentationLocalization::format(WorkspacePresentationLocalization::Key::reviewPendingArchived,
                                                        {qint64(0)}));

    QTest::mouseClick(flyout.archivedDisclosure(), Qt::LeftButton);
    test::settle();
    // The expanded state is kept by the rail, not by the flyout, so it outlasts the flyout's
    // destruction on close.
    EXPECT_TRUE(rail().archivedExpanded());
    EXPECT_FALSE(rail().flyout()->archivedRows().front()->isHidden());
    // Closing and opening again keeps the section open.
    rail().presence()->pointerLeft();
    // Without this wait openFlyout() could find the old flyout, still complete, and the test would
    // never look at a newly made one.
    ASSERT_TRUE(test::settleUntil([&] { return rail().flyout() == nullptr; }));
    WorkspaceFlyout &again = openFlyout();
    EXPECT_FALSE(again.archivedRows().front()->isHidden());
}

TEST_F(RailIslandsTest, ALongListIsMadeOverSeveralTurnsAndScrollsWithinTheRailsHeight)
{
    // Added to the three seeded spaces this makes 23 active rows, and with the one archived space
    // 24 rows in all, more than one turn makes.
    for (int i = 0; i < 20; ++i)
        space(QStringLiteral("Extra %1").arg(i));
    WorkspaceRailIsland &r = rail(400);
    EXPECT_TRUE(r.itemsScroll());
    bool expanded = false;
    WorkspaceFlyout::Bindings bindings;
    // The flyout reads and writes the section's state through these two calls. They capture a
    // local by reference, so that local has to be declared before the flyout in order to outlive
    // it.
    bindings.archivedExpanded = [&expanded] { return expanded; };
    bindings.setArchivedExpanded = [&expanded](bool value) { expanded = value; };
    WorkspaceFlyout flyout(*m_chrome, std::move(bindings), &m_host);
    // Made: only the first rows so far.
    EXPECT_EQ(flyout.activeRows().size() + flyout.archivedRows().size(), size_t(WorkspaceFlyout::rowsPerTurn));
    EXPECT_FALSE(flyout.isComplete());
    ASSERT_TRUE(test::settleUntil([&] { return flyout.isComplete(); }));
    EXPECT_EQ(flyout.activeRows().size(), size_t(23));
    EXPECT_EQ(flyout.archivedRows().size(), size_t(1));
    flyout.setMaxHeight(r.maxHeight());
    EXPECT_TRUE(flyout.scrolls());
    EXPECT_LE(flyout.sizeHint().height(), r.maxHeight());
    // A short list stands whole.
    flyout.setMaxHeight(100000);
    EXPECT_FALSE(flyout.scrolls());
}

TEST_F(RailIslandsTest, AListMadeAgainWhileTheFlyoutShowsCountsItsOpenArchivedRowsAtOnce)
{
    openSpace(m_alpha);
    rail();
    bool expanded = true;
    WorkspaceFlyout::Bindings bindings;
    bindings.archivedExpanded = [&expanded] { return expanded; };
    bindings.setArchivedExpanded = [&expanded](bool value) { expanded = value; };
    WorkspaceFlyout flyout(*m_chrome, std::move(bindings), &m_host);
    flyout.show();
    ASSERT_TRUE(test::settleUntil([&] { return flyout.isComplete(); }));

    // The task ends when archiving is done, but the summary list is read again separately, so the
    // wait below looks for the new status in the list itself.
    QCoro::waitFor(m_model->archiveWorkspace(m_gamma));
    ASSERT_TRUE(test::settleUntil([&] {
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries()) {
            if (summary.id == m_gamma)
                return summary.status == SessionRecord::Status::Archived;
        }
        return false;
    }));
    // A flyout that is showing makes its rows in this one call, in contrast to the step-by-step
    // first fill. The checks that follow therefore must not settle before the height is taken.
    flyout.refresh();
    // Made and shown in this turn, the open section's rows count for their height before anything is painted.
    ASSERT_TRUE(flyout.isComplete());
    ASSERT_EQ(flyout.archivedRows().size(), size_t(2));
    for (WorkspaceItemView *row : flyout.archivedRows())
        EXPECT_FALSE(row->isHidden());
    const int madeNow = flyout.sizeHint().height();
    test::settle();
    // The same height after settling means that the flyout did not first appear at one size and
    // then jump to another.
    EXPECT_EQ(flyout.sizeHint().height(), madeNow);
}

TEST_F(RailIslandsTest, TheFlyoutFadesInShorterWhileMotionIsReduced)
{
    // Both rounds use the same rail. Each ends by waiting for the flyout to be gone, so the next
    // pointerEntered() makes a new flyout with a fade of its own, lasting 150 ms normally and 100
    // ms with reduced motion.
    for (const bool reduce : {false, true}) {
        WorkspaceRailIsland &r = rail();
        r.setReduceMotion(reduce);
        r.presence()->pointerEntered();
        ASSERT_TRUE(test::settleUntil([&] { return r.flyout() != nullptr; }));
        QAbstractAnimation *fade = r.flyoutFade();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), reduce ? 100 : 150);
        ASSERT_TRUE(test::settleUntil([&] { return r.flyoutFade() == nullptr; }));
        // Once the fade is over its effect is taken off the flyout, not merely left at full
        // opacity.
        EXPECT_EQ(r.flyout()->graphicsEffect(), nullptr);
        r.presence()->pointerLeft();
        ASSERT_TRUE(test::settleUntil([&] { return r.flyout() == nullptr; }));
    }
}

TEST_F(RailIslandsTest, OpeningAndArchivingFromTheFlyout)
{
    openSpace(m_alpha);
    WorkspaceFlyout &flyout = openFlyout();
    // Calls the row's own callback, so the row's mouse handling plays no part here. Index 2 is
    // m_gamma and index 1, used next, is m_beta; the flyout stays open across the switch.
    flyout.activeRows().at(2)->inputs().onTap();
    ASSERT_TRUE(test::settleUntil([&] { return openId() == m_gamma; }));
    flyout.activeRows().at(1)->inputs().onArchive();
    ASSERT_TRUE(test::settleUntil([&] {
        // Refreshing inside the condition repeats it on each try, because the rail drops the
        // archived space only once the model's list has been read again. A refresh can also remake
        // the flyout's rows, hence the wait for completeness.
        refreshViews();
        return !railIds().contains(m_beta) && rail().flyout() && rail().flyout()->isComplete();
    }));
    EXPECT_EQ(railIds(), QStringList({m_alpha, m_gamma}));
    ASSERT_NE(rail().flyout(), nullptr);
    EXPECT_EQ(rowIds(rail().flyout()->archivedRows()), QStringList({m_beta, m_old}));
}

/// Drops the row's drag on the target row's upper or lower half, as the reorder drag does.
void dropRowOn(WorkspaceItemView *source, WorkspaceItemView *target, bool lowerHalf)
{
    QMimeData *payload = nullptr;
    // Captures the payload instead of running a drag, which would block in its own event loop. The
    // payload then belongs to this function, which deletes it after the last event that points to
    // it.
    source->setDragStarter([&payload](WorkspaceItemView *, QMimeData *data) { payload = data; });
    QWidget *area = source->mainArea();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    // Moves 20 points to the right with the left button held, enough to start the drag.
    // sendEvent() delivers at once, so the payload is set when it returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), area->mapToGlobal(QPointF(30, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(area, &move);
    ASSERT_NE(payload, nullptr);
    QWidget *targetArea = target->mainArea();
    // Two points from the lower or upper edge, clearly inside the wanted half: in an area 40 high
    // that is y = 38 or y = 2.
    const QPointF at(10, lowerHalf ? targetArea->height() - 2 : 2);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, payload, Qt::LeftButton, {});
    QCoreApplication::sendEvent(targetArea, &enter);
    QDropEvent drop(at, Qt::MoveAction, payload, Qt::LeftButton, {});
    QCoreApplication::sendEvent(targetArea, &drop);
    // The rows share one drag state, and a drop alone does not end it; this call does, with the
    // release point in global coordinates.
    source->inputs().listDrag->end(targetArea->mapToGlobal(at.toPoint()));
    delete payload;
}

TEST_F(RailIslandsTest, DraggingARowInTheFlyoutStoresTheNewOrder)
{
    WorkspaceFlyout &flyout = openFlyout();
    dropRowOn(flyout.activeRows().at(0), flyout.activeRows().at(2), true);
    // Before the drop m_alpha is at 0 and m_gamma at 2, so the condition is false; in the new
    // order they are at 2 and 1. The archived space keeps its place at the end.
    ASSERT_TRUE(test::settleUntil([&] { return storedOrder().indexOf(m_alpha) > storedOrder().indexOf(m_gamma); }));
    EXPECT_EQ(storedOrder(), QStringList({m_beta, m_gamma, m_alpha, m_old}));
    refreshViews();
    ASSERT_TRUE(test::settleUntil([&] { return rail().flyout()->isComplete(); }));
    EXPECT_EQ(railIds(), QStringList({m_beta, m_gamma, m_alpha}));
    EXPECT_EQ(rowIds(rail().flyout()->activeRows()), QStringList({m_beta, m_gamma, m_alpha}));
}

/// Drags the row onto the target row as the window's drag does: the drop and the end of the drag happen while the
/// dragged row still handles the pointer's move that started the drag; then the button goes up.
void dragRowOnto(WorkspaceItemView *source, WorkspaceItemView *target, bool lowerHalf)
{
    // Guarded pointers, because the drop can lead to the rows being made again and deleted while
    // this function is still using them.
    const QPointer<QWidget> targetArea = target->mainArea();
    source->setDragStarter([targetArea, lowerHalf](WorkspaceItemView *row, QMimeData *payload) {
        // The starter takes over the payload and frees it on return, after both events that carry
        // it as a plain pointer.
        const std::unique_ptr<QMimeData> owned(payload);
        const QPointer<WorkspaceListDragState> state = row->inputs().listDrag;
        ASSERT_TRUE(targetArea);
        const QPointF at(10, lowerHalf ? targetArea->height() - 2 : 2);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(targetArea, &enter);
        QDropEvent drop(at, Qt::MoveAction, payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(targetArea, &drop);
        // Lets the reorder land here, while the source row's mouse-move handler is still on the
        // call stack. This is the case that differs from dropRowOn(), where the drop comes after
        // that handler has returned.
        test::settle();
        if (state)
            state->end(targetArea ? targetArea->mapToGlobal(at.toPoint()) : QPoint());
    });
    const QPointer<QWidget> area = source->mainArea();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), area->mapToGlobal(QPointF(30, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(area, &move);
    // The row may have been replaced during the move, in which case there is no widget left to
    // receive the release.
    if (area)
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(30, 10));
}

// One reorder after another in the flyout: each lands, the rows follow the stored order every time, and the open
// flyout stays tall enough for all of them.
TEST_F(RailIslandsTest, RowsOfTheFlyoutReorderAgainAndAgain)
{
    WorkspaceFlyout &flyout = openFlyout();
    // The window reads the list again when the model's list changed; the flyout is rebuilt while it shows.
    const auto landed = [&](const QStringList &order) {
        ASSERT_TRUE(test::settleUntil([&] { return storedOrder() == order; }));
        rail().refresh();
        ASSERT_TRUE(test::settleUntil([&] { return rail().flyout() && rail().flyout()->isComplete(); }));
        test::settle();
        // The flyout must be the same object, rebuilt in place; the reference used in the checks
        // below depends on it.
        ASSERT_EQ(rail().flyout(), &flyout);
        EXPECT_EQ(rowIds(flyout.activeRows()), order.mid(0, 3));
        EXPECT_EQ(railIds(), order.mid(0, 3));
        for (WorkspaceItemView *row : flyout.activeRows()) {
            EXPECT_TRUE(row->isVisible()) << row->inputs().summary.name.toStdString();
            const QRect shown(row->mapTo(&flyout, QPoint(0, 0)), row->size());
            EXPECT_TRUE(flyout.rect().contains(shown)) << row->inputs().summary.name.toStdString();
        }
        // No row is left dimmed as the one being dragged.
        EXPECT_EQ(flyout.activeRows().at(0)->inputs().listDrag->sourceID(), std::nullopt);
    };
    dragRowOnto(flyout.activeRows().at(0), flyout.activeRows().at(2), true);
    landed({m_beta, m_gamma, m_alpha, m_old});
    // The moved row is dragged again, back to the top.
    dragRowOnto(flyout.activeRows().at(2), flyout.activeRows().at(0), false);
    landed({m_alpha, m_beta, m_gamma, m_old});
}

TEST_F(RailIslandsTest, AnActiveRowIsNotDroppedAmongArchivedOnes)
{
    rail();
    m_rail->presence()->pointerEntered();
    ASSERT_TRUE(test::settleUntil([&] { return m_rail->flyout() != nullptr && m_rail->flyout()->isComplete(); }));
    WorkspaceFlyout &flyout = *m_rail->flyout();
    QMimeData *payload = nullptr;
    WorkspaceItemView *source = flyout.activeRows().front();
    source->setDragStarter([&payload](WorkspaceItemView *, QMimeData *data) { payload = data; });
    QTest::mousePress(source->mainArea(), Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), QPointF(30, 10), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(source->mainArea(), &move);
    ASSERT_NE(payload, nullptr);
    EXPECT_FALSE(flyout.archivedRows().front()->acceptsDrag(payload, Qt::MoveAction));
    EXPECT_FALSE(source->acceptsDrag(payload, Qt::MoveAction)); // not on itself
    // While the drag runs the flyout does not close.
    m_rail->presence()->pointerLeft();
    test::settle();
    EXPECT_NE(m_rail->flyout(), nullptr);
    // Ends the drag at a point far outside the flyout. The pointer has already left, so this was
    // the last thing holding the flyout, and it closes without another pointerLeft().
    source->inputs().listDrag->end(QPoint(-10000, -10000));
    delete payload;
    ASSERT_TRUE(test::settleUntil([&] { return m_rail->flyout() == nullptr; }));
}

TEST_F(RailIslandsTest, ARefusedReorderShowsTheAlertAndHoldsTheFlyoutUntilItIsDismissed)
{
    WorkspaceFlyout &flyout = openFlyout();
    WorkspaceItemView *row = flyout.activeRows().front();
    // An unknown target: the model refuses.
    const bool moved = test::waitForTask(row->inputs().onReorder(m_alpha, QStringLiteral("NO-SUCH-SPACE"),
                                                                 WorkspaceListPlacement::before));
    EXPECT_FALSE(moved);
    QMessageBox *alert = rail().reorderFailedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("无法保存空间顺序，请重试。"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("好"));
    // This flag, set while the alert is up, is what keeps the flyout open after the pointer
    // leaves. Dismissing the alert lets the earlier leave take effect.
    EXPECT_TRUE(rail().presence()->reorderFailed());
    rail().presence()->pointerLeft();
    test::settle();
    EXPECT_NE(rail().flyout(), nullptr);
    alert->buttons().front()->click();
    ASSERT_TRUE(test::settleUntil([&] { return rail().flyout() == nullptr; }));
    EXPECT_EQ(storedOrder(), QStringList({m_alpha, m_beta, m_gamma, m_old}));
}

TEST_F(RailIslandsTest, AMenuOpenWhileTheFlyoutIsOpenHoldsIt)
{
    openFlyout();
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    // popup() returns at once, whereas exec() would block here until the menu closed.
    menu.popup(QPoint(0, 0));
    test::settle();
    EXPECT_TRUE(rail().presence()->menuTracking());
    rail().presence()->pointerLeft();
    test::settle();
    EXPECT_NE(rail().flyout(), nullptr);
    menu.hide();
    ASSERT_TRUE(test::settleUntil([&] { return rail().flyout() == nullptr; }));
}

TEST_F(RailIslandsTest, TheInteractiveRegionCoversTheIslandsOnly)
{
    WorkspaceRailIsland &r = rail();
    // The region leaves room for the whole shadow beside the islands.
    IslandShadowBackdrop probe(r.column(), ViewStyle::islandContainer());
    EXPECT_LE(probe.reach(), WorkspaceRailIsland::shadowReach);
    const QRegion closed = r.interactiveRegion();
    // Points are in the rail's own coordinates. (24, 20) lies on the column and (200, 20) beside
    // it. (24, 540) is within the rail's height of 560 but below the column, so it shows that the
    // region follows the islands and not the widget's rectangle. Once the flyout is open, (200,
    // 20) belongs to the region too.
    EXPECT_TRUE(closed.contains(QPoint(24, 20)));
    EXPECT_FALSE(closed.contains(QPoint(200, 20)));
    EXPECT_FALSE(closed.contains(QPoint(24, 540)));
    openFlyout();
    EXPECT_TRUE(r.interactiveRegion().contains(QPoint(200, 20)));
}

} // namespace
} // namespace zelvo
