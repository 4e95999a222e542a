// The selection move from the canvas to its review and back, and the flow-block move: when they may start, what the
// setup takes, what it remembers on the canvas, and what going back keeps.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/file_ref_record.h"

namespace zelvo::test {
namespace {

using Target = SelectionMove::Target;

// The base rows go in before open(), so the coordinator starts from them: a group holding one
// card, a flow block holding one staged card, and a card in neither. Tests then drive the audit
// controller, force states through the Testing accessors, and read stored folders back from the
// database.
class AuditSelectionMoveTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        group = addGroup();
        execute("UPDATE groups SET name = 'Photos' WHERE id = ?", {group});
        // Only s1 has a folder and, later, a card. s2 has neither, which makes it the target for
        // remembering a new folder and the lane that leaves a move with nothing in scope.
        const QString stages = R"({"stages": [{"id": "s1", "name": "Todo", "destination": "/flow/todo"},
                                              {"id": "s2", "name": "Done"}]})";
        block = addGroup("flow", {}, QRectF(200, 0, 400, 300), stages);
        inGroup = addCard(addRef("/src/a.jpg"), group);
        staged = addCard(addRef("/src/b.txt"), block);
        execute("UPDATE cards SET slot = 's1' WHERE id = ?", {staged});
        loose = addCard(addRef("/src/c.txt"));
        coordinator = open();
        processEvents();
    }
    void TearDown() override
    {
        // As a member of this class the coordinator would otherwise live on past the base's
        // TearDown, until the fixture is destroyed.
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    Audit &audit() { return coordinator->audit(); }
    void selectGroup() { coordinator->selection().selectGroup(group); }
    /// A selection move of the group and the loose card, set up.
    void begin()
    {
        // Groups and cards are selected by separate calls, and both selections must hold when the
        // move begins, since it captures targets from each.
        coordinator->selection().selectSpatialGroups({group});
        coordinator->selection().selectCards({loose});
        audit().beginSelectionMove();
        ASSERT_TRUE(audit().selectionMove().has_value());
    }
    GroupRecord stored(const QString &id) const
    {
        // Reads the row itself rather than the coordinator's state, so it shows what was really
        // written. The id must name an existing row, because the result is dereferenced.
        return queue->read([&](Database &db) { return *GroupRecord::fetchOne(db, id); });
    }
    // A group without a stored folder gives an empty string here.
    QString groupDest() const { return stored(group).suggestedDest.value_or(QString()); }

    QString group, block, inGroup, staged, loose;
    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(AuditSelectionMoveTest, BeginningCapturesTheSelectionAndOpensTheInspector)
{
    // Both panels start in the opposite state from the expected one, so the checks below prove
    // that beginning the move changed them.
    DocksTesting::setInspectorOpen(coordinator->docks(), false);
    ViewRequestsTesting::setPreviewIslandOpen(coordinator->viewRequests(), true);
    begin();
    const SelectionMove &move = *audit().selectionMove();
    // This card was not selected itself; it comes in through its group and keeps the group as its
    // target.
    EXPECT_EQ(move.targetByCardId.value(inGroup), Target::group(group));
    EXPECT_EQ(move.targetByCardId.value(loose), Target::files());
    EXPECT_EQ(move.mode, SelectionMove::Mode::Individual);
    EXPECT_TRUE(coordinator->docks().inspectorOpen());
    EXPECT_FALSE(coordinator->viewRequests().previewIslandOpen());
    // Once a move is set up nothing else starts one.
    EXPECT_FALSE(audit().canBeginSelectionMove());
}

TEST_F(AuditSelectionMoveTest, ASelectionMoveDoesNotStartWhileSomethingElseHoldsTheSpace)
{
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &)> hold;
    };
    // Each entry adds a single obstacle to a space where a loose card is selected and a move could
    // otherwise start.
    const std::vector<Case> cases = {
        {"a compare overlay",
         [](SessionCoordinator &c) {
             ViewRequestsTesting::setCompareRefs(c.viewRequests(), {FileRefRecord{}, FileRefRecord{}});
         }},
        {"an open audit dock", [](SessionCoordinator &c) { AuditTesting::setAuditSessionActive(c.audit(), true); }},
        {"a shown apply result",
         [](SessionCoordinator &c) { AuditTesting::setApplyResultSummary(c.audit(), ApplyResultSummary{1, 0, 0}); }},
        {"a loading preflight", [](SessionCoordinator &c) { AuditTesting::setPreflightLoading(c.audit(), true); }},
        {"an archived space", [](SessionCoordinator &c) { c.editGate().markArchived(); }},
        {"a link selected",
         [](SessionCoordinator &c) {
             // The loop has already selected the loose card, so cards and groups are cleared first
             // to leave the link as the whole selection.
             c.selection().selectCards({});
             c.selection().selectSpatialGroups({});
             c.selection().selectAssociationId(QString("A1"));
         }},
        {"nothing selected",
         [](SessionCoordinator &c) {
             c.selection().selectCards({});
             c.selection().selectSpatialGroups({});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new coordinator for each case keeps the state set by one hold from blocking the next.
        coordinator = open();
        coordinator->selection().selectCards({loose});
        // The hold runs after the selection, as some cases replace that selection.
        c.hold(*coordinator);
        audit().beginSelectionMove();
        EXPECT_FALSE(audit().selectionMove().has_value());
    }
}

TEST_F(AuditSelectionMoveTest, TheSetupTakesTheDialogsChoicesButNotWhatWasCaptured)
{
    begin();
    SelectionMove edited = *audit().selectionMove();
    edited.mode = SelectionMove::Mode::Common;
    edited.commonDirectory = "/all";
    edited.stageFilter = QString();
    edited.destinations.front().directory = "/elsewhere";
    // Cards and targets are emptied to show that the update copies the choices one by one instead
    // of taking the whole value.
    edited.cards.clear(); // a stale dialog value cannot change which cards move
    edited.targetByCardId.clear();
    audit().updateSelectionMove(edited);
    const SelectionMove &move = *audit().selectionMove();
    EXPECT_EQ(move.mode, SelectionMove::Mode::Common);
    EXPECT_EQ(move.commonDirectory, QString("/all"));
    EXPECT_EQ(move.destinations.front().directory, QString("/elsewhere"));
    // Still the group's card and the loose one; the staged card was never captured, as its block
    // was not selected.
    EXPECT_EQ(move.cards.size(), 2u);
    EXPECT_EQ(move.targetByCardId.size(), 2);

    // While its review loads, the setup changes nothing and remembers nothing.
    AuditTesting::setPreflightLoading(audit(), true);
    // A copy is edited because `move` refers to the controller's own value.
    SelectionMove later = move;
    later.commonDirectory = "/later";
    audit().updateSelectionMove(later);
    audit().rememberSelectionMoveDestination(Target::group(group), "/remembered");
    EXPECT_EQ(audit().selectionMove()->commonDirectory, QString("/all"));
    // The path was valid and the target a real group, so only the loading review can have kept it
    // from being stored.
    EXPECT_TRUE(groupDest().isEmpty());
}

TEST_F(AuditSelectionMoveTest, RememberingWritesOnlyForGroupsAndNamedStages)
{
    begin();
    // The undo stack is compared with this count, so a refused write shows as no new step and an
    // accepted one as exactly one more.
    const qsizetype before = coordinator->history().canvasUndoStack().size();
    audit().rememberSelectionMoveDestination(Target::files(), "/loose");
    audit().rememberSelectionMoveDestination(Target::stageOf(block, std::nullopt), "/unstaged");
    // The target is the same group that is accepted below; here the relative path alone causes the
    // refusal.
    audit().rememberSelectionMoveDestination(Target::group(group), "relative/not/stored");
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), before);

    audit().rememberSelectionMoveDestination(Target::group(group), "/kept/photos");
    EXPECT_EQ(groupDest(), "/kept/photos");
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), before + 1);
    EXPECT_TRUE(coordinator->history().canvasUndoStack().last().label.contains("Photos"));

    // The path is cleaned before it is stored: the dot component and the trailing slash go, so
    // "/flow/./done/" becomes "/flow/done".
    audit().rememberSelectionMoveDestination(Target::stageOf(block, QString("s2")), "/flow/./done/");
    const QList<BlockConfig::Stage> stages = stored(block).blockConfig->stages;
    // Writing one stage's folder rewrites the block's configuration, which must keep both stages;
    // the check also guards the index below.
    ASSERT_EQ(stages.size(), 2);
    EXPECT_EQ(stages[1].destination, QString("/flow/done"));
}

TEST_F(AuditSelectionMoveTest, PreviewResolvesTheMoveAndGoingBackKeepsEveryChoice)
{
    begin();
    SelectionMove edited = *audit().selectionMove();
    // The row for loose files gets /loose and the group's row /g, so the resolved folders show
    // which row each card followed.
    for (SelectionMove::Destination &row : edited.destinations)
        row.directory = row.id == Target::files() ? std::optional<QString>("/loose") : std::optional<QString>("/g");
    audit().updateSelectionMove(edited);
    // Copied after the edits, so the comparison after going back covers the chosen folders and not
    // just the captured cards.
    const SelectionMove setUp = *audit().selectionMove();

    audit().previewSelectionMove(PlanBuilder::FSProbe{});
    ASSERT_TRUE(audit().pendingSelectionMove().has_value());
    // The rows are per target, but the pending move is per card: each card is looked up through
    // its target to its folder.
    EXPECT_EQ(audit().pendingSelectionMove()->directoriesByCardId,
              (QHash<QString, QString>{{inGroup, "/g"}, {loose, "/loose"}}));
    EXPECT_TRUE(audit().isDirectMoveReview());

    audit().returnToSelectionMoveSetup();
    EXPECT_FALSE(audit().pendingSelectionMove().has_value());
    EXPECT_EQ(audit().selectionMove(), setUp);

    // After a result, going back does nothing.
    audit().previewSelectionMove(PlanBuilder::FSProbe{});
    // With a result shown, returning is refused and the pending move stays, unlike the same call a
    // few steps above.
    AuditTesting::setApplyResultSummary(audit(), ApplyResultSummary{2, 0, 0});
    audit().returnToSelectionMoveSetup();
    EXPECT_TRUE(audit().pendingSelectionMove().has_value());
}

TEST_F(AuditSelectionMoveTest, APreviewWithNothingInScopeDoesNothing)
{
    // The block's one card sits in s1, so the move does begin; the filter on s2 then leaves no
    // card in scope.
    coordinator->selection().selectGroup(block);
    audit().beginSelectionMove();
    ASSERT_TRUE(audit().selectionMove().has_value());
    SelectionMove edited = *audit().selectionMove();
    edited.stageFilter = QString("s2"); // a lane without cards
    audit().updateSelectionMove(edited);
    // Makes sure that the preview is refused for an empty scope and not for a missing move.
    ASSERT_TRUE(audit().selectionMove()->scopedCards().empty());
    audit().previewSelectionMove(PlanBuilder::FSProbe{});
    EXPECT_FALSE(audit().pendingSelectionMove().has_value());
}

TEST_F(AuditSelectionMoveTest, AFlowMoveReviewsTheStagesFoldersOrChangesNothing)
{
    // One policy is planted as a marker: refused requests must leave it alone, and the accepted
    // one must clear it.
    AuditTesting::setConflictPolicies(audit(), {{"R", PlanBuilder::ConflictPolicy::Skip}});
    audit().requestMoveFlowMembers(group, std::nullopt, PlanBuilder::FSProbe{}); // not a flow block
    EXPECT_FALSE(audit().pendingFlowMove().has_value());
    EXPECT_FALSE(audit().conflictPolicies().isEmpty());

    audit().requestMoveFlowMembers(block, QString("no-such-stage"), PlanBuilder::FSProbe{});
    EXPECT_FALSE(audit().pendingFlowMove().has_value());

    // Without a stage the request covers the whole block. Its only card is in s1, so the result is
    // a single entry with that stage's folder.
    audit().requestMoveFlowMembers(block, std::nullopt, PlanBuilder::FSProbe{});
    ASSERT_TRUE(audit().pendingFlowMove().has_value());
    EXPECT_EQ(audit().pendingFlowMove()->directoriesByCardId, (QHash<QString, QString>{{staged, "/flow/todo"}}));
    EXPECT_TRUE(audit().conflictPolicies().isEmpty());
}

} // namespace
} // namespace zelvo::test
