#include "kit/coordinator/core/stored_viewport_writes.h"
#include "attachment_fake_view.h"
#include "coordinator_fixture.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"

#include <functional>

namespace zelvo::test {
namespace {

class AttachmentTest : public CoordinatorFixture
{
protected:
    QSet<QString> ids(std::initializer_list<QString> list) { return QSet<QString>(list); }
};

TEST_F(AttachmentTest, RevealAskedBeforeAttachmentHappensAtAttachment)
{
    const QString ref = addRef("/files/a.txt");
    const QString first = addCard(ref, {}, 10, 20);
    const QString second = addCard(ref, {}, 300, 20);
    addCard(addRef("/files/b.txt"));
    const auto coordinator = open();

    coordinator->viewRequests().revealFileOnCanvas(ref);
    EXPECT_EQ(coordinator->viewRequests().pendingFileReveal(), ref);

    FakeCanvasView view;
    coordinator->attach(&view);
    EXPECT_FALSE(coordinator->viewRequests().pendingFileReveal());
    EXPECT_EQ(coordinator->selection().selectedCardIds(), ids({first, second}));
    EXPECT_EQ(view.selection, ids({first, second}));
    EXPECT_FALSE(view.selectionNotified);
    ASSERT_EQ(view.centered.size(), 1);
    // The first card's drawn origin is brought on screen.
    EXPECT_EQ(view.centered.first().point, QPointF(10, 20));
}

TEST_F(AttachmentTest, RevealWaitsForAUsableLayoutAndTheLatestRequestWins)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    const QString cardB = addCard(b);
    const auto coordinator = open();
    FakeCanvasView view;
    view.viewBounds = QRectF();
    coordinator->viewRequests().revealFileOnCanvas(a);
    coordinator->attach(&view);
    coordinator->viewRequests().revealFileOnCanvas(b);
    EXPECT_TRUE(view.selection.isEmpty());
    EXPECT_EQ(coordinator->viewRequests().pendingFileReveal(), b);

    view.layOut();
    EXPECT_EQ(coordinator->selection().selectedCardIds(), ids({cardB}));
    EXPECT_FALSE(coordinator->viewRequests().pendingFileReveal());
    EXPECT_EQ(view.centered.size(), 1);
}

TEST_F(AttachmentTest, RevealOfAFileWithoutCardsClearsEverySelection)
{
    const QString card = addCard(addRef("/files/a.txt"));
    const QString lonely = addRef("/files/none.txt");
    const auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    coordinator->selection().selectCards({card});
    coordinator->selection().selectSpatialGroups({"G"});
    coordinator->selection().selectAssociationId(QStringLiteral("A"));

    coordinator->viewRequests().revealFileOnCanvas(lonely);
    EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());
    EXPECT_TRUE(coordinator->selection().spatialSelectionGroupIds().isEmpty());
    EXPECT_FALSE(coordinator->selection().selectedAssociationId());
    EXPECT_TRUE(view.centered.isEmpty());
}

TEST_F(AttachmentTest, RevealWhileAGroupIsSelectedSelectsTheFilesCards)
{
    const QString group = addGroup();
    const QString ref = addRef("/files/a.txt");
    addCard(ref, group, 5, 5);
    const auto coordinator = open();
    FakeCanvasView view;
    view.searchArea = QRectF(0, 100, 800, 900);
    view.revealOverride = QRectF(1, 1, 1, 1);
    coordinator->attach(&view);
    coordinator->selection().selectGroup(group);

    coordinator->viewRequests().revealFileOnCanvas(ref);
    EXPECT_FALSE(coordinator->selection().selectedGroupId());
    EXPECT_EQ(coordinator->selection().selectedCardIds().size(), 1);
    EXPECT_EQ(view.centered.size(), 1);
    // The scroll used the part the search island leaves free, then the view's own override came back.
    ASSERT_EQ(view.revealOverrideHistory.size(), 2);
    EXPECT_EQ(view.revealOverrideHistory.first(), QRectF(0, 100, 800, 500));
    EXPECT_EQ(view.revealOverride, QRectF(1, 1, 1, 1));
}

TEST_F(AttachmentTest, AttachmentHandsOverTheViewStateInOrder)
{
    const QString card = addCard(addRef("/files/a.txt"));
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {R"({"x": 3, "y": 4, "scale": 2})", sessionId});
    PreparedWorkspaceCanvas prepared{queue, sessionId, {}, {}, {}, {}};
    prepared.layers.insert(card, nullptr);
    prepared.storedViewport = StoredViewportRead::read(queue, sessionId);
    const auto coordinator = open(prepared);
    coordinator->selection().toggleShowAllAssociations();
    FakeCanvasView view;
    view.viewScale = 2;

    coordinator->attach(&view);
    EXPECT_EQ(view.calls, (QStringList{"setPreferredCalendarPanelGroupId", "hostStackBrowse", "apply", "setViewport",
                                       "refreshAssociationEdges", "setAssociationSelection"}));
    ASSERT_EQ(view.applied.size(), 1);
    EXPECT_EQ(view.applied.first().preparedCardIds, QStringList{card});
    EXPECT_FALSE(view.applied.first().animate);
    EXPECT_TRUE(coordinator->viewLink().preparedAttachmentLayers().isEmpty());
    EXPECT_EQ(view.appliedViewport, (CanvasViewport{3, 4, 2}));
    EXPECT_EQ(view.viewportSource, ViewportSource::Restore);
    EXPECT_EQ(coordinator->viewLink().canvasScale(), 2);
    EXPECT_TRUE(view.showAll);

    // A calendar item of the view opens the details tab.
    ASSERT_TRUE(view.calendarItemActivated);
    view.calendarItemActivated();
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Details);
}

TEST_F(AttachmentTest, StoredViewportThatIsNotJsonKeepsTheViewsDefault)
{
    execute("UPDATE sessions SET canvas_viewport = '{oops' WHERE id = ?", {sessionId});
    const auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    ASSERT_TRUE(waitForStoredViewport(*coordinator));
    EXPECT_FALSE(view.appliedViewport);
    EXPECT_TRUE(coordinator->viewLink().canvasView());
}

// A space opened with its viewport read ahead: the view attaches, is put back there, and a later attachment comes back
// to the viewport the link stored last, all without a statement on the GUI thread.
TEST_F(AttachmentTest, AViewportReadAheadIsRestoredWithoutAReadOnTheGuiThread)
{
    addCard(addRef("/files/a.txt"));
    const QString stored = R"({"x": 3, "y": 4, "scale": 2})";
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {stored, sessionId});
    PreparedWorkspaceCanvas prepared{queue, sessionId, {}, {}, {}, {}};
    prepared.storedViewport = StoredViewportRead::read(queue, sessionId);
    const auto coordinator = open(prepared);

    StatementsByThread statements(queue, {QStringLiteral("sessions")});
    {
        FakeCanvasView view;
        coordinator->attach(&view);
        EXPECT_EQ(view.appliedViewport, (CanvasViewport{3, 4, 2}));
        EXPECT_EQ(view.viewportSource, ViewportSource::Restore);
        EXPECT_EQ(coordinator->viewLink().storedViewport(), (CanvasViewport{3, 4, 2}));
    }
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();

    // What the link stores is what the next view is put back to.
    coordinator->viewLink().persistViewport({7, 8, 0.5});
    statements.stop();
    FakeCanvasView again;
    coordinator->attach(&again);
    EXPECT_EQ(again.appliedViewport, (CanvasViewport{7, 8, 0.5}));
    StoredViewportWrites::waitForWrites();
    EXPECT_EQ(CanvasViewport::fromStoredJson(*SessionStore(queue).session(sessionId).canvasViewport),
              (CanvasViewport{7, 8, 0.5}));
}

// A viewport read ahead for another space, or none read ahead, is not taken: the space's own is read on a worker as
// it opens and the view put back there once it is in. A space storing none leaves the view's own, read ahead or not.
TEST_F(AttachmentTest, AViewportReadAheadCountsOnlyForItsOwnSpace)
{
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {R"({"x": 1, "y": 2, "scale": 1})", sessionId});
    struct Case
    {
        const char *name;
        std::optional<QString> preparedFor;
        std::optional<StoredViewportRead> readAhead;
        std::optional<CanvasViewport> expected;
    };
    const QString other = QStringLiteral("another-space");
    const StoredViewportRead elsewhere{QStringLiteral(R"({"x": 9, "y": 9, "scale": 3})")};
    const std::vector<Case> cases{
        {"no preparation", std::nullopt, std::nullopt, CanvasViewport{1, 2, 1}},
        {"prepared without a read", sessionId, std::nullopt, CanvasViewport{1, 2, 1}},
        {"read ahead for another space", other, elsewhere, CanvasViewport{1, 2, 1}},
        {"read ahead: the space stores none", sessionId, StoredViewportRead{}, std::nullopt},
        {"read ahead: undecodable", sessionId, StoredViewportRead{QStringLiteral("{oops")}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<PreparedWorkspaceCanvas> prepared;
        if (c.preparedFor) {
            prepared = PreparedWorkspaceCanvas{queue, *c.preparedFor, {}, {}, {}, {}};
            prepared->storedViewport = c.readAhead;
        }
        const auto coordinator = open(prepared);
        FakeCanvasView view;
        coordinator->attach(&view);
        ASSERT_TRUE(waitForStoredViewport(*coordinator)) << c.name;
        EXPECT_EQ(view.appliedViewport, c.expected) << c.name;
    }
}

// A space opened at once, without a read ahead (a small one): its viewport is read on a worker as it opens, never on
// the GUI thread, and a view that attached meanwhile is put back there once it is in, unless something newer came
// first. The worker pool is held so that the read is still on its way while each case does its part.
TEST_F(AttachmentTest, AViewportReadAsTheSpaceOpensReachesAViewAttachedMeanwhileUnlessSomethingNewerCame)
{
    const CanvasViewport stored{3, 4, 2};
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {stored.toStoredJson(), sessionId});
    struct Case
    {
        const char *name;
        std::function<void(std::shared_ptr<SessionCoordinator> &, FakeCanvasView &)> meanwhile;
        /// What the view shows in the end, and the viewport the link then knows (when it still lives).
        std::optional<CanvasViewport> shown;
        std::optional<CanvasViewport> known;
    };
    const CanvasViewport written{7, 8, 0.5};
    const CanvasViewport moved{-5, -6, 1};
    const std::vector<Case> cases{
        {"nothing meanwhile", [](auto &, auto &) {}, stored, stored},
        {"a viewport written by the link before the view attached",
         [&](auto &coordinator, auto &view) {
             coordinator->viewLink().persistViewport(written);
             coordinator->attach(&view);
         },
         written, written},
        {"the view moved by the user",
         [&](auto &coordinator, auto &view) {
             coordinator->attach(&view);
             coordinator->viewLink().viewDidChangeViewport(moved);
         },
         std::nullopt, stored},
        {"the space released",
         [](auto &coordinator, auto &view) {
             coordinator->attach(&view);
             coordinator.reset();
         },
         std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoredViewportWrites::waitForWrites();
        execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {stored.toStoredJson(), sessionId});
        FakeCanvasView view;
        std::shared_ptr<SessionCoordinator> coordinator;
        // The statements from the opening on: the opening of a small space reads its canvas where it is asked for.
        std::optional<StatementsByThread> statements;
        {
            HeldPool held(NamedPools::userInitiated());
            coordinator = open();
            statements.emplace(queue, QStringList{QStringLiteral("sessions")});
            c.meanwhile(coordinator, view);
            if (coordinator && !coordinator->viewLink().canvasView())
                coordinator->attach(&view);
            if (coordinator && !view.appliedViewport) {
                // Not known yet, and not read here.
                EXPECT_EQ(coordinator->viewLink().storedViewport(), std::nullopt);
                EXPECT_EQ(coordinator->watching().visibleOrigin(), QPointF(76, 80));
            }
            processEvents(); // a released space goes now, before its read is in
        }
        if (coordinator) {
            ASSERT_TRUE(waitForStoredViewport(*coordinator));
            EXPECT_EQ(coordinator->viewLink().storedViewport(), c.known);
        } else {
            NamedPools::drain();
            processEvents();
        }
        EXPECT_EQ(view.appliedViewport, c.shown);
        EXPECT_EQ(view.calls.count(QStringLiteral("setViewport")), c.shown ? 1 : 0);
        if (c.shown)
            EXPECT_EQ(view.viewportSource, ViewportSource::Restore);
        StoredViewportWrites::waitForWrites();
        statements->stop();
        const QStringList onGui = statements->onGuiThread().filter(QStringLiteral("SELECT"));
        EXPECT_TRUE(onGui.isEmpty()) << onGui.join(u'\n').toStdString();
        if (coordinator)
            EXPECT_FALSE(statements->onWorkers().isEmpty());
        coordinator.reset();
        NamedPools::drain();
        processEvents();
    }
}

} // namespace
} // namespace zelvo::test
