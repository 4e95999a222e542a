// The inspector and the right dock under the audit dock's priority, and the busy facts the coordinator reads from
// its own state.

#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

namespace zelvo::test {
namespace {

// Opens one coordinator per test and compares what the docks effectively show. That can differ
// from what the user chose: an audit that holds the dock hides both docks without changing the
// stored choices.
class DocksTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        coordinator = open();
    }
    SessionCoordinator &c() { return *coordinator; }
    /// An audit review opens (the dock is taken) or closes, and the right dock is reconciled as the audit does.
    void review(bool open)
    {
        // The right dock is reconciled as a second, explicit step, with isAuditDocked read after
        // the flag has changed.
        AuditTesting::setAuditSessionActive(c().audit(), open);
        c().viewRequests().followAuditDock(c().audit().isAuditDocked());
    }
    struct Docks
    {
        RightDock rightDock;
        bool inspector;
        // Lets a single EXPECT_EQ compare both docks at once.
        friend bool operator==(const Docks &, const Docks &) = default;
    };
    // Effective values only; tests that need the stored choice ask inspectorOpen() and rightDock()
    // instead.
    Docks docks() { return {c().effectiveRightDock(), c().docks().effectiveInspectorOpen()}; }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(DocksTest, ANewSpaceShowsTheInspectorAndNoRightDock)
{
    EXPECT_EQ(docks(), (Docks{RightDock::None, true}));
    EXPECT_TRUE(c().docks().canToggleDocks());
    EXPECT_EQ(c().docks().inspectorToggleDisabledReason(), std::nullopt);
}

TEST_F(DocksTest, OutlineAndHistoryShareTheRightDockAndTheInspectorIsIndependent)
{
    // The steps build on each other, so their order matters: the inspector closed in the third
    // step is expected closed until the last one opens it again.
    const struct
    {
        const char *step;
        // A plain function pointer, so the lambdas capture nothing and receive the coordinator as
        // an argument.
        void (*toggle)(SessionCoordinator &);
        Docks after;
    } steps[] = {
        {"outline", [](SessionCoordinator &c) { c.toggleOutline(); }, {RightDock::Outline, true}},
        {"history replaces the outline", [](SessionCoordinator &c) { c.toggleHistory(); }, {RightDock::History, true}},
        {"inspector closes beside the history", [](SessionCoordinator &c) { c.docks().toggleInspector(); }, {RightDock::History, false}},
        {"history again closes the dock", [](SessionCoordinator &c) { c.toggleHistory(); }, {RightDock::None, false}},
        {"outline", [](SessionCoordinator &c) { c.toggleOutline(); }, {RightDock::Outline, false}},
        {"outline again closes it", [](SessionCoordinator &c) { c.toggleOutline(); }, {RightDock::None, false}},
        {"inspector opens again", [](SessionCoordinator &c) { c.docks().toggleInspector(); }, {RightDock::None, true}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.toggle(c());
        EXPECT_EQ(docks(), step.after);
    }
}

TEST_F(DocksTest, WhileTheAuditHoldsTheDockTheTogglesDoNothingAndExplainThemselves)
{
    c().toggleOutline();
    review(true);
    // Nothing shows, yet the stored choices are still the outline and an open inspector, as the
    // checks after the toggles confirm.
    EXPECT_EQ(docks(), (Docks{RightDock::None, false}));
    EXPECT_FALSE(c().docks().canToggleDocks());
    EXPECT_EQ(c().docks().inspectorToggleDisabledReason(), u"整理审阅进行中：先应用或关闭审阅栏");
    c().docks().toggleInspector();
    c().toggleHistory();
    c().toggleOutline();
    EXPECT_TRUE(c().docks().inspectorOpen()) << "docking never changes what the user chose for the inspector";
    EXPECT_EQ(c().viewRequests().rightDock(), RightDock::Outline);

    // Once the review ends, the inspector comes back and the outline it hid stays closed.
    review(false);
    EXPECT_EQ(docks(), (Docks{RightDock::None, true}));
}

TEST_F(DocksTest, ClosingTheRightDockWorksWhileDocked)
{
    c().toggleHistory();
    AuditTesting::setAuditSessionActive(c().audit(), true);
    // Unlike the toggles, closing is not locked while the audit holds the dock; it clears the
    // stored choice itself.
    c().viewRequests().closeRightDock();
    EXPECT_EQ(c().viewRequests().rightDock(), RightDock::None);
}

TEST_F(DocksTest, ClosingTheInspectorGivesUpASelectionMoveAndClosesThePreviewIsland)
{
    AuditTesting::setAuditSessionActive(c().audit(), true);
    // An active audit with a selection move does not count as docked. The toggle below needs this,
    // because under a docked audit it would do nothing.
    AuditTesting::setSelectionMove(c().audit(), SelectionMove{});
    ViewRequestsTesting::setPreviewIslandOpen(c().viewRequests(), true);
    ASSERT_FALSE(c().audit().isAuditDocked()) << "a selection move keeps the dock free";

    // One toggle has to end four things: the open inspector, the selection move, the audit session
    // behind it and the preview island.
    c().docks().toggleInspector();
    EXPECT_FALSE(c().docks().inspectorOpen());
    EXPECT_FALSE(c().audit().selectionMove());
    EXPECT_FALSE(c().audit().auditSessionActive());
    EXPECT_FALSE(c().viewRequests().previewIslandOpen());
}

TEST_F(DocksTest, TheBusyFactsFollowTheSpacesOwnState)
{
    // The baseline: with nothing going on, renaming is allowed and no reason is given, so each
    // refusal below comes from the state set just before it.
    EXPECT_TRUE(c().canBeginRename());
    EXPECT_EQ(c().canvasActionBusyReason(), std::nullopt);

    // A shown rename error: the canvas explains it, renaming itself stays allowed, organizing does not.
    RenamingTesting::setRenameError(c().renaming(), QStringLiteral("boom"));
    EXPECT_EQ(c().canvasActionBusyReason(), u"上一次重命名失败了：先关掉错误提示再重试");
    // The error counts as an action in flight and gives the canvas a reason, but the shared reason
    // stays empty.
    EXPECT_EQ(c().sharedActionBusyReason(), std::nullopt);
    EXPECT_TRUE(c().hasActionInFlight());
    EXPECT_TRUE(c().canBeginRename());
    EXPECT_FALSE(c().canBeginSmartOrganize());
    // Cleared before the next part, since a standing error would itself forbid organizing and hide
    // what the compare overlay does.
    RenamingTesting::setRenameError(c().renaming(), std::nullopt);

    // The compare overlay stops renaming but not organizing.
    FileRefRecord a, b;
    a.id = "A";
    b.id = "B";
    ViewRequestsTesting::setCompareRefs(c().viewRequests(), {a, b});
    EXPECT_FALSE(c().canBeginRename());
    EXPECT_FALSE(c().canBeginGroupSmartRename());
    EXPECT_TRUE(c().canBeginSmartOrganize());
    EXPECT_TRUE(c().canBeginRelocate());
}

TEST_F(DocksTest, AnArchivedSpaceBeginsNoFlow)
{
    // Written before open(), so the new coordinator meets the space as archived. The one from
    // SetUp was opened while the space was still active and is not used here.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    const auto archived = open();
    EXPECT_FALSE(archived->canBeginCrossSpaceTransfer());
    EXPECT_FALSE(archived->canBeginRename());
    EXPECT_FALSE(archived->canBeginGroupSmartRename());
    EXPECT_FALSE(archived->canBeginSmartOrganize());
    EXPECT_FALSE(archived->canBeginRelocate());
    EXPECT_FALSE(archived->viewRequests().canvasViewAllowsOrderChanges());
}

} // namespace
} // namespace zelvo::test
