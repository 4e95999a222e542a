// The session window over a real space: the empty state without one, the canvas with its cards with one, parking
// and reuse when switching spaces, and the change handlers that keep the panels exclusive.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/design_button.h"
#include "app/window/dock_slide.h"
#include "app/window/empty_state_view.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/base/clock.h"
#include "kit/store/session_store.h"
#include "kit/workspace/workspace_service.h"

#include <QUrl>
#include <QVBoxLayout>
#include "tests/app/window/session_window_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/kit/coordinator/organize_testing.h"

namespace zelvo::test {
namespace {

// A window model made of plain fields. A test sets a field and calls refresh() to have the window
// read it, and what the window reports back lands in the same fields for the test to check.
class TestWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return editing; }
    void setEditingWorkspaceID(const std::optional<QString> &id) override { editing = id; }
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &folder) override { created.append(folder); }
    bool archivedSpacesPresented() const override { return sheetPresented; }
    // The list of archived spaces is a real query on the test's database, run at each call. The
    // other bindings return fixed answers and change nothing.
    ArchivedSpacesSheetBindings archivedSpacesBindings() const override
    {
        ArchivedSpacesSheetBindings bindings;
        // The closure holds its own copy of the shared pointer, so it keeps the database alive and
        // does not depend on this model.
        bindings.archivedSpaces = [db = db] {
            return WorkspaceService(db, Clock::system()).archivedSpaces();
        };
        bindings.canUndo = [](const QString &) { return false; };
        bindings.onUndo = [](const QString &) -> QCoro::Task<bool> { co_return false; };
        bindings.onReactivate = [](const QString &) -> QCoro::Task<bool> { co_return true; };
        bindings.onRemove = [](const QString &) -> QCoro::Task<bool> { co_return true; };
        bindings.removalMessage = [](const QString &) -> QCoro::Task<QString> { co_return QString(); };
        return bindings;
    }
    void dismissArchivedSpaces() override { sheetPresented = false; }
    bool organizeHintSeen() const override { return hintSeen; }
    void setOrganizeHintSeen(bool seen) override { hintSeen = seen; }

    // Null means that no space is open, which makes the window show its empty state.
    std::shared_ptr<SessionCoordinator> open;
    std::optional<QString> editing;
    std::shared_ptr<ThumbnailCache> thumbnails;
    // Folders are only recorded here; no space is created for them.
    QStringList created;
    bool hintSeen = false;
    bool sheetPresented = false;
    std::shared_ptr<DatabaseQueue> db;
};

// Keeps one window over one model for the whole test. The window starts without a space,
// openSpace() gives it one, and requests for a file panel are collected in panelsAsked and answers
// instead of showing a dialog.
class SessionWindowTest : public SessionWindowFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it creates the tables and the first space.
        SessionWindowFixture::SetUp();
        model.thumbnails = thumbnails;
        model.db = queue;
        SourcePanelClient panels;
        // Nothing is answered at once. The callback is stored so that the test decides when the
        // chooser returns and with what, by calling it from answers.
        panels.open = [this](QWidget *, SourcePanelClient::Panel panel, SourcePanelClient::Answer answer) {
            panelsAsked.append(panel);
            answers.push_back(std::move(answer));
        };
        window = std::make_unique<SessionWindow>(model, panels);
        window->resize(1200, 800);
        window->show();
        settle();
    }
    void TearDown() override
    {
        // The window goes while the model and the database it works on still exist, and the base
        // then settles without it.
        window.reset();
        SessionWindowFixture::TearDown();
    }

    void openSpace(const QString &space)
    {
        // open() makes a new coordinator each time, even for a space shown before. The window
        // learns of it only through the refresh, and settling lets the layout finish before sizes
        // are read.
        model.open = open(space);
        window->refresh();
        settle();
    }

    // Null while the empty state is shown. The view is searched for at each call, so the result
    // follows a change of space.
    CanvasView *canvas() const
    {
        return findByIdentifier<CanvasView>(window.get(), QString::fromLatin1(CanvasHostView::canvasIdentifier));
    }

    TestWindowModel model;
    QList<SourcePanelClient::Panel> panelsAsked;
    std::vector<SourcePanelClient::Answer> answers;
    // Declared after the model it refers to, so it is destroyed before it even without TearDown.
    std::unique_ptr<SessionWindow> window;
};

TEST_F(SessionWindowTest, WithoutASpaceTheEmptyStateLeadsToTheFolderChooser)
{
    auto *empty = findByIdentifier<EmptyStateView>(window.get(), SessionWindow::emptyStateIdentifier);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->kind(), EmptyStateView::Kind::NoSession);
    EXPECT_EQ(canvas(), nullptr);
    // The docks exist without a space too, so they are looked up and checked for being hidden, not
    // for being absent.
    for (const char *dock : {SessionWindow::outlineIdentifier, SessionWindow::historyIdentifier,
                             SessionWindow::auditIdentifier})
        EXPECT_FALSE(findByIdentifier(window.get(), QString::fromLatin1(dock))->isVisible()) << dock;

    ASSERT_NE(empty->button(), nullptr);
    ASSERT_TRUE(empty->button()->isEnabled());
    empty->button()->click();
    ASSERT_EQ(panelsAsked, QList<SourcePanelClient::Panel>{SourcePanelClient::Panel::SourceFolder});
    // Plays the user's choice. The URL comes back from the window as a plain local path, which is
    // what the model records.
    answers.front()({QUrl::fromLocalFile(QStringLiteral("/home/u/下载"))});
    EXPECT_EQ(model.created, QStringList{QStringLiteral("/home/u/下载")});
}

TEST_F(SessionWindowTest, TheArchivedSpacesSheetFollowsTheModelsRequest)
{
    const QString archived = addSpace(QStringLiteral("旧空间"));
    // Archived before the sheet is asked for, so its query finds exactly this space; the fixture's
    // own space stays active and must not be listed.
    SessionStore(queue).archive(archived, at(1));
    EXPECT_EQ(window->archivedSpacesSheet(), nullptr);

    model.sheetPresented = true;
    window->refresh();
    settle();
    ArchivedSpacesSheet *sheet = window->archivedSpacesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(sheet->shownSpaces().size(), 1u);
    EXPECT_EQ(sheet->shownSpaces().front().id, archived);
    // Refreshing again does not stack a second sheet.
    window->refresh();
    EXPECT_EQ(window->archivedSpacesSheet(), sheet);

    // Closing it tells the model; the model withdrawing the request closes it.
    sheet->reject();
    settle();
    EXPECT_FALSE(model.sheetPresented);
    EXPECT_EQ(window->archivedSpacesSheet(), nullptr);

    model.sheetPresented = true;
    window->refresh();
    settle();
    ASSERT_NE(window->archivedSpacesSheet(), nullptr);
    model.sheetPresented = false;
    window->refresh();
    settle();
    EXPECT_EQ(window->archivedSpacesSheet(), nullptr);
}

TEST_F(SessionWindowTest, AnOpenedSpaceShowsItsCanvasWithItsCards)
{
    const QString group = addGroup(sessionId, QStringLiteral("旅行照片"), QRectF(20, 20, 420, 220));
    const QString inGroup = addCard(sessionId, addRef(sessionId, QStringLiteral("/files/东京.jpg")), 40, 60, group);
    const QStringList loose = addCards(sessionId, 2);
    openSpace(sessionId);

    EXPECT_EQ(findByIdentifier(window.get(), SessionWindow::emptyStateIdentifier), nullptr);
    CanvasView *view = canvas();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(1200, 800)); // no right dock: the canvas fills the row
    const QStringList all = QStringList(loose) << inGroup;
    for (const QString &card : all)
        EXPECT_NE(view->cardLayer(card), nullptr);
    EXPECT_NE(view->groupLayer(group), nullptr);
    // The hint for an empty canvas is still in the window when there are cards, only hidden.
    EXPECT_FALSE(findByIdentifier(window.get(), CanvasArea::emptyCanvasIdentifier)->isVisible());

    // Closing the space brings the empty state back.
    model.open.reset();
    window->refresh();
    settle();
    EXPECT_EQ(canvas(), nullptr);
    EXPECT_NE(findByIdentifier(window.get(), SessionWindow::emptyStateIdentifier), nullptr);
}

TEST_F(SessionWindowTest, SwitchingSpacesParksTheLeftCanvasAndComingBackReusesIt)
{
    // Six cards here and three in the other space, so the card count tells which of the two the
    // canvas shows.
    const QStringList first = addCards(sessionId, 6);
    const QString other = addSpace(QStringLiteral("第二个空间"));
    const QStringList second = addCards(other, 3);

    openSpace(sessionId);
    // The layers' addresses are kept so that coming back can be told apart from building equal
    // layers anew.
    QHash<QString, const CardLayer *> firstLayers;
    for (const QString &card : first)
        firstLayers.insert(card, canvas()->cardLayer(card));

    openSpace(other);
    EXPECT_EQ(window->parkingLot()->parkedSessionIds(), QStringList{sessionId});
    EXPECT_FALSE(window->canvasArea()->host()->reusedParkedLayers());
    EXPECT_EQ(canvas()->currentSnapshot()->cards.size(), second.size());

    // This is a new coordinator for the same space, so the parked layers have to be found by the
    // space's id. Taking them out leaves room for the other space: the lot now holds only that
    // one.
    openSpace(sessionId);
    EXPECT_TRUE(window->canvasArea()->host()->reusedParkedLayers());
    EXPECT_EQ(window->parkingLot()->parkedSessionIds(), QStringList{other});
    CanvasView *view = canvas();
    for (const QString &card : first)
        EXPECT_EQ(view->cardLayer(card), firstLayers.value(card));
    // The reused layers come back in place, none entering again.
    for (const CanvasView::Transition &transition : view->transitionLog())
        EXPECT_EQ(transition.kind, CanvasView::TransitionKind::Instant) << transition.id.toStdString();
}

TEST_F(SessionWindowTest, TheSpaceEditorYieldsToTheInspectorAndTheOutlineAndHistoryDocks)
{
    openSpace(sessionId);
    SessionCoordinator &space = *model.open;
    // Starts with the inspector closed so that the first case is a real change.
    DocksTesting::setInspectorOpen(space.docks(), false);
    settle();

    struct Case
    {
        const char *name;
        std::function<void()> change;
        bool closesEditor;
        const char *visibleDock;
    };
    // The order matters, as each case starts from the state the one before left: the inspector can
    // be closed because it was just opened, and the last case takes away the history dock.
    const Case cases[] = {
        {"opening the inspector", [&] { DocksTesting::setInspectorOpen(space.docks(), true); }, true, nullptr},
        {"closing the inspector", [&] { DocksTesting::setInspectorOpen(space.docks(), false); }, false, nullptr},
        {"the outline dock", [&] { ViewRequestsTesting::setRightDock(space.viewRequests(), RightDock::Outline); }, true, SessionWindow::outlineIdentifier},
        {"the history dock", [&] { ViewRequestsTesting::setRightDock(space.viewRequests(), RightDock::History); }, true, SessionWindow::historyIdentifier},
        {"no right dock", [&] { ViewRequestsTesting::setRightDock(space.viewRequests(), RightDock::None); }, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, since the one before may have closed the editor.
        model.editing = sessionId;
        c.change();
        settle();
        EXPECT_EQ(model.editing.has_value(), !c.closesEditor);
        for (const char *dock : {SessionWindow::outlineIdentifier, SessionWindow::historyIdentifier}) {
            // Compared by content, not by pointer. A null visibleDock expects both docks to be
            // hidden.
            const bool expected = c.visibleDock && QByteArray(dock) == c.visibleDock;
            EXPECT_EQ(findByIdentifier(window.get(), QString::fromLatin1(dock))->isVisible(), expected) << dock;
        }
    }
    // With a right dock shown the canvas gives up the dock's width.
    ViewRequestsTesting::setRightDock(space.viewRequests(), RightDock::Outline);
    QWidget *outline = findByIdentifier(window.get(), SessionWindow::outlineIdentifier);
    // A fixed width makes the sum known: 1200 - 280 leaves 920 for the canvas.
    outline->setFixedWidth(280);
    settle();
    EXPECT_EQ(canvas()->width(), 1200 - 280);
}

TEST_F(SessionWindowTest, TheAuditDockSlidesInFromTheTrailingEdgeAndOutAgain)
{
    openSpace(sessionId);
    auto clock = std::make_shared<ManualMediaClock>(10);
    DockSlide *slide = window->auditDockSlide();
    ASSERT_TRUE(slide);
    // The clock stands still until the test sets it, so every step below sets a time, ticks the
    // slide and settles. It is put in before the dock opens, so that the slide starts at 10.
    slide->setClock(clock);
    // A stand-in for the dock, as wide as the real one.
    QWidget *slot = window->auditDock();
    auto *layout = new QVBoxLayout(slot);
    // Default margins would widen the slot beyond the dock's 300 and move the dock away from x =
    // 0.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dock = new QWidget(slot);
    dock->setFixedWidth(300);
    layout->addWidget(dock);

    model.open->audit().openAuditSession();
    settle();
    ASSERT_TRUE(model.open->audit().isAuditDocked());
    EXPECT_TRUE(slot->isVisible());
    EXPECT_TRUE(slide->isSliding());
    // No time has passed since the start, so the slot is visible but has no width yet.
    EXPECT_EQ(slot->width(), 0);

    // Half-way the dock's leading part shows and the canvas has given way by as much.
    clock->set(10 + DesignTokens::Motion::panel / 2);
    slide->tick();
    settle();
    // Half of 300 is 150; the range leaves room for the exact course of the motion.
    EXPECT_GT(slot->width(), 100);
    EXPECT_LT(slot->width(), 200);
    EXPECT_EQ(dock->x(), 0);
    EXPECT_EQ(canvas()->width(), 1200 - slot->width());

    clock->set(10 + DesignTokens::Motion::panel);
    slide->tick();
    settle();
    EXPECT_FALSE(slide->isSliding());
    EXPECT_EQ(slot->width(), 300);
    EXPECT_EQ(canvas()->width(), 900);

    // With reduced motion the way out takes 0.1 s; the dock stays until it is over.
    slide->setReduceMotion(true);
    // Set before closing, so the way out counts from 20; half of 0.1 s later is 20.05.
    clock->set(20);
    model.open->audit().closeAuditDock();
    settle();
    EXPECT_TRUE(slot->isVisible());
    clock->set(20 + DesignTokens::Motion::reducedFallback / 2);
    slide->tick();
    settle();
    const int halfWay = slot->width();
    EXPECT_GT(halfWay, 100);
    EXPECT_LT(halfWay, 200);

    // Turning round mid-way starts from where the dock is.
    model.open->audit().openAuditSession();
    settle();
    // The clock has not moved since the last tick, so any other width would be a jump to one of
    // the ends.
    EXPECT_EQ(slot->width(), halfWay);
    model.open->audit().closeAuditDock();
    settle();
    // Far beyond the 0.1 s, so a single tick finishes the slide and the canvas gets its full 1200
    // back.
    clock->set(21);
    slide->tick();
    settle();
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(canvas()->width(), 1200);
}

TEST_F(SessionWindowTest, TheAuditDockOpensAsAnOrganizeRunStartsAndGoesWithItsProposal)
{
    openSpace(sessionId);
    DockSlide *slide = window->auditDockSlide();
    ASSERT_TRUE(slide);
    Organize &run = organize(*model.open);
    settle();
    EXPECT_FALSE(slide->isShown());

    // The run's first progress docks the audit, with nothing else of the space changing.
    OrganizeTesting::setOrganizeProgress(run, OrganizeProgress{OrganizePhase::Understanding, 0, 3, {}});
    settle();
    EXPECT_TRUE(slide->isShown());
    // The two calls follow each other without settling, so the dock is checked once the proposal
    // has taken the place of the progress.
    OrganizeTesting::setOrganizeProgress(run, std::nullopt);
    OrganizeTesting::setOrganizeProposal(run, OrganizeProposal{});
    settle();
    EXPECT_TRUE(slide->isShown());

    // With neither progress nor a proposal left, nothing keeps the dock open.
    OrganizeTesting::setOrganizeProposal(run, std::nullopt);
    settle();
    EXPECT_FALSE(slide->isShown());
}

TEST_F(SessionWindowTest, OpeningAnotherSpaceDropsTheCommandBarsRequestForRoom)
{
    openSpace(sessionId);
    window->setCommandBarNeedsTop(true);
    EXPECT_TRUE(window->canvasArea()->frames().commandBarNeedsTop);
    openSpace(addSpace(QStringLiteral("B")));
    // Both places are checked: the window's own flag and the copy in the frames that the canvas
    // area lays out by.
    EXPECT_FALSE(window->commandBarNeedsTop());
    EXPECT_FALSE(window->canvasArea()->frames().commandBarNeedsTop);
}

TEST_F(SessionWindowTest, TheIdentityIslandsFramePlacesTheNotices)
{
    openSpace(sessionId);
    QWidget *identity = findByIdentifier(window.get(), SessionWindow::identityIslandIdentifier);
    ASSERT_NE(identity, nullptr);
    // As long as the island has not been given a size and shown, the canvas area has no frame for
    // it.
    EXPECT_FALSE(window->canvasArea()->frames().identityIslandFrame);
    identity->setMinimumSize(260, 44);
    identity->show();
    settle();
    EXPECT_EQ(window->canvasArea()->frames().identityIslandFrame, QRectF(14, 14, 260, 44));
    // The island's left edge, its width and a gap of 12 add up to 286, so the notices start to the
    // right of it.
    EXPECT_EQ(window->canvasArea()->noticeInsets().leading, 14 + 260 + 12);
}

} // namespace
} // namespace zelvo::test
