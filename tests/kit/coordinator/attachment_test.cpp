#include "attachment_fake_view.h"
#include "coordinator_fixture.h"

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
    EXPECT_FALSE(view.appliedViewport);
    EXPECT_TRUE(coordinator->viewLink().canvasView());
}

} // namespace
} // namespace zelvo::test
