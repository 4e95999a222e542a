// The audit dock's state: its pages, leaving a preflight, dropping a stale review, closing the dock, and when the
// dock may open.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include <QSignalSpy>

namespace zelvo::test {
namespace {

using Draft = PlanBuilder::Draft;
using DraftItem = PlanBuilder::DraftItem;
using FlowMove = GroupDestResolver::FlowMoveResolution;

// Source and destination share the id as their last component, so "R1" goes from /src/R1 to
// /dst/R1. With the default empty issue list nothing blocks the item; the skipped count test
// passes an issue to get a blocked one.
DraftItem item(const QString &refId, std::vector<PlanBuilder::Issue> issues = {})
{
    DraftItem result;
    result.fileRefId = refId;
    result.fromPath = "/src/" + refId;
    result.toPath = "/dst/" + refId;
    result.issues = std::move(issues);
    return result;
}

// Fills only the items, with ids R0, R1 and so on. The skipped, already-there and dropped lists
// stay empty, so a test that counts those has to add them itself.
Draft draftOf(int items)
{
    Draft draft;
    for (int i = 0; i < items; ++i)
        draft.items.push_back(item(QString("R%1").arg(i)));
    return draft;
}

/// Whether a field holds its initial value; a field without equality (an error) by whether it holds one at all.
template<typename T>
bool isInitial(const T &value, const T &initial)
{
    // The requires check is settled at compile time for each T, and the branch not taken is never
    // instantiated. A type without equality must therefore offer has_value(), and two differing
    // held values of such a type would count as the same.
    if constexpr (requires { value == initial; })
        return value == initial;
    else
        return value.has_value() == initial.has_value();
}

FlowMove flowMove()
{
    FlowMove move;
    move.blockId = "F";
    move.directoriesByCardId = {{"C1", "/f/a"}};
    // The two columns leave 2 + 1 = 3 files behind, and the second has neither an id nor a name.
    // The skipped count test relies on this sum of 3.
    move.skippedColumns = {{QString("S2"), QString("Later"), 2}, {std::nullopt, std::nullopt, 1}};
    return move;
}

class AuditDockStateTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        coordinator = open();
    }
    Audit &audit() { return coordinator->audit(); }

    /// A review of the given kind with its draft shown (or still loading).
    void review(const QString &kind, bool loading)
    {
        // State is written straight into the fields, so no build runs. A kind that matches no
        // branch below, such as "group", sets no pending request and so stands for the plain group
        // plan.
        AuditTesting::setAuditSessionActive(audit(), true);
        if (kind == "directory")
            AuditTesting::setPendingDirectoryMove(audit(), DirectoryMoveRequest{{"C1"}, "/d", std::nullopt});
        else if (kind == "flow")
            AuditTesting::setPendingFlowMove(audit(), flowMove());
        else if (kind == "selection") {
            // A selection move has two parts: the setup held here and the resolution pending
            // review. They are set separately because dismissing the review drops only the second,
            // while closing the dock drops both.
            AuditTesting::setSelectionMove(audit(), SelectionMove{});
            AuditTesting::setPendingSelectionMove(audit(), SelectionMove::Resolution{{{"C1", "/s"}}});
        }
        // Only one of the two is set, and the other is not cleared. A caller that goes through
        // several kinds has to close the dock in between.
        if (loading)
            AuditTesting::setPreflightLoading(audit(), true);
        else
            AuditTesting::setPreflightDraft(audit(), draftOf(2));
    }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(AuditDockStateTest, PageFollowsResultThenPreflightThenPlan)
{
    struct Case
    {
        bool summary, draft, loading;
        AuditPage page;
    };
    // The result outranks the rest: the row with all three flags set still gives Result. Without a
    // summary, either a draft or a running load is enough for Preflight, and Plan is what remains.
    const std::vector<Case> cases = {
        {false, false, false, AuditPage::Plan},      {false, true, false, AuditPage::Preflight},
        {false, false, true, AuditPage::Preflight},  {true, true, true, AuditPage::Result},
        {true, false, false, AuditPage::Result},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.summary << c.draft << c.loading);
        // One coordinator serves all rows, so each of the three fields is written every time, with
        // nullopt or false where the flag is off. Otherwise the draft of the second row would
        // still be there in the third, which means to show loading alone.
        AuditTesting::setApplyResultSummary(audit(), c.summary ? std::optional(ApplyResultSummary{}) : std::nullopt);
        AuditTesting::setPreflightDraft(audit(), c.draft ? std::optional(draftOf(1)) : std::nullopt);
        AuditTesting::setPreflightLoading(audit(), c.loading);
        EXPECT_EQ(audit().auditPage(), c.page);
    }
}

TEST_F(AuditDockStateTest, DirectMutationLeavesTheReviewTheWayItsKindSays)
{
    struct Case
    {
        const char *kind;
        bool loading;
        bool stillOpen;
    };
    // Only the group plan keeps its session and falls back to the plan page; a directory, flow or
    // selection move has no plan behind it and closes. The group rows cover both a shown draft and
    // a running load.
    const std::vector<Case> cases = {
        {"group", false, true}, {"group", true, true},         {"directory", false, false},
        {"flow", true, false},  {"selection", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " loading " << c.loading);
        // Starts each row from a closed dock, since the group rows end with the session still
        // active. On the first pass it runs with no session open.
        audit().closeAuditDock();
        review(c.kind, c.loading);
        audit().invalidateOpenPreflightAfterDirectMutation();
        EXPECT_EQ(audit().auditSessionActive(), c.stillOpen);
        EXPECT_EQ(audit().auditPage(), AuditPage::Plan);
        EXPECT_FALSE(audit().isDirectMoveReview());
        EXPECT_FALSE(audit().preflightLoading());
        // Closing ends the selection move with the review; returning to the plan page has none to end.
        EXPECT_FALSE(audit().selectionMove().has_value());
    }
}

TEST_F(AuditDockStateTest, DirectMutationOnThePlanPageLeavesTheDockAlone)
{
    AuditTesting::setAuditSessionActive(audit(), true);
    // The summary is set while there is neither a draft nor a load, so there is no preflight to
    // invalidate and the result must survive the call.
    AuditTesting::setApplyResultSummary(audit(), ApplyResultSummary{1, 0, 0});
    // Created after the setters above, so that a signal from the arrangement is not counted. A
    // count of zero then shows that the call announced no field change at all.
    QSignalSpy spy(&audit(), &Audit::fieldChanged);
    audit().invalidateOpenPreflightAfterDirectMutation();
    EXPECT_TRUE(audit().auditSessionActive());
    EXPECT_TRUE(audit().applyResultSummary().has_value());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AuditDockStateTest, DismissingASelectionMoveReviewReturnsTheDialogToItsSetup)
{
    review("selection", false);
    AuditTesting::setPreflightRelationNotices(audit(), RelationPrecheck::Notices{{}, {}, 2});
    // Read before dismissing, because the test compares the two numbers: the dismissal itself has
    // to raise the generation.
    const qint64 generation = audit().preflightFlow().generation();
    audit().dismissPreflight();
    EXPECT_FALSE(audit().pendingSelectionMove().has_value());
    EXPECT_TRUE(audit().selectionMove().has_value());
    EXPECT_TRUE(audit().auditSessionActive());
    EXPECT_FALSE(audit().preflightDraft().has_value());
    EXPECT_FALSE(audit().preflightRelationNotices().has_value());
    EXPECT_GT(audit().preflightFlow().generation(), generation); // a build in flight would publish nothing
}

// Every field of the requests, the preflight and the result returns to its initial value, except the four the next
// build replaces and the landed timeline.
TEST_F(AuditDockStateTest, ClosingFromAnyPageResetsEverythingButWhatTheNextBuildReplaces)
{
    // These names are compared with the field names spelled in the field list, so a renamed field
    // must be renamed here too or it is reported as not reset. The first five are checked below to
    // have survived the close.
    const QSet<QString> kept = {"preflightRefGroups", "preflightDefaultDests", "preflightGroupParents",
                                "preflightProbe", "landedTimeline", "undoableApplyStack"};
    // The pages build on each other: "plan" sets the requests alone, "preflight" adds a draft and
    // a load, and "result" passes through both blocks below, so the dock closes with all of it
    // present.
    for (const char *page : {"plan", "preflight", "result"}) {
        SCOPED_TRACE(page);
        ViewRequestsTesting::setRightDock(coordinator->viewRequests(), RightDock::Outline);
        AuditTesting::setAuditSessionActive(audit(), true);
        AuditTesting::setPendingFlowMove(audit(), flowMove());
        AuditTesting::setSelectionMove(audit(), SelectionMove{.commonDirectory = QString("/x"), .keepGroupFolders = false});
        AuditTesting::setPendingSelectionMove(audit(), SelectionMove::Resolution{{{"C1", "/s"}}});
        AuditTesting::setPendingDirectoryMove(audit(), DirectoryMoveRequest{{"C1"}, "/d", QString("G")});
        AuditTesting::setPreflightProbe(audit(), PlanBuilder::FSProbe{});
        // The values given here and below are chosen to differ from the initial ones. A field left
        // at its initial value would pass the check without showing that closing resets it.
        AuditTesting::setConflictPolicies(audit(), {{"R1", PlanBuilder::ConflictPolicy::Skip}});
        AuditTesting::setSplitFileSetIds(audit(), {"S"});
        AuditTesting::setPreflightRefGroups(audit(), {{"R1", "G"}});
        AuditTesting::setPreflightDefaultDests(audit(), {{"G", "/g"}});
        AuditTesting::setPreflightGroupParents(audit(), {{"G", "P"}});
        AuditTesting::setLandedTimeline(audit(), {LandedTimelineStep{}});
        AuditTesting::setUndoableApplyStack(audit(), {PlanRecord{}}); // the space's plans, not the dock's
        if (QString(page) != "plan") {
            AuditTesting::setPreflightDraft(audit(), draftOf(1));
            AuditTesting::setPreflightLoading(audit(), true);
            AuditTesting::setPreflightRelationNotices(audit(), RelationPrecheck::Notices{{}, {}, 1});
        }
        if (QString(page) == "result") {
            AuditTesting::setApplyResultSummary(audit(), ApplyResultSummary{1, 1, 1});
            AuditTesting::setApplyFailures(audit(), {ApplyFailure{"I", "a", "why"}});
            AuditTesting::setApplyCompletions(audit(), {ApplyCompletion{"J", "b", "/f", "/t"}});
            AuditTesting::setLastAuditPlanId(audit(), QString("P"));
            AuditTesting::setLastAuditPlanApplied(audit(), true);
            AuditTesting::setAuditNonPlanNotExecuted(audit(), 3);
            AuditTesting::setRollbackFailedCount(audit(), 1);
            AuditTesting::setUndoFailedCount(audit(), 2);
            AuditTesting::setLastAuditWasDirectoryMove(audit(), true);
            // An error has no equality to compare, so isInitial only looks at whether one is still
            // held.
            AuditTesting::setAuditError(audit(), ReportedError::from(std::make_exception_ptr(std::runtime_error("x"))));
        }

        audit().closeAuditDock();

        // Names are gathered instead of asserted one by one, so a failure lists every field that
        // was left over on that page.
        QStringList notReset;
// The included list expands this once for each field, so a field added there is checked here
// without further work. The lambda gives the initial value the field's own type; a bare literal
// could make isInitial deduce two different types for T.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    if (!kept.contains(#name) && !isInitial(audit().name(), [] { Type value = initial; return value; }()))            \
        notReset << #name;
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
        EXPECT_EQ(notReset, QStringList());
        EXPECT_EQ(audit().preflightRefGroups(), (QHash<QString, QString>{{"R1", "G"}}));
        EXPECT_EQ(audit().preflightDefaultDests(), (QHash<QString, QString>{{"G", "/g"}}));
        EXPECT_EQ(audit().preflightGroupParents(), (QHash<QString, QString>{{"G", "P"}}));
        EXPECT_TRUE(audit().preflightProbe().has_value());
        EXPECT_EQ(audit().landedTimeline().size(), 1);
        // The right dock opened before the audit goes with it.
        EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::None);
        EXPECT_FALSE(audit().isAuditDocked());
    }
}

TEST_F(AuditDockStateTest, TheDockOpensOnlyWhenNothingElseHoldsTheSpace)
{
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &)> arrange;
        bool canOpen;
    };
    // Each row but the first sets a single obstacle, so a refusal can be traced to that one
    // condition. An empty draft is enough to block: what counts is that a draft is present, not
    // how many items it has.
    const std::vector<Case> cases = {
        {"idle", [](SessionCoordinator &) {}, true},
        {"rename error", [](SessionCoordinator &c) { RenamingTesting::setRenameError(c.renaming(), QString("x")); }, false},
        {"apply result",
         [](SessionCoordinator &c) { AuditTesting::setApplyResultSummary(c.audit(), ApplyResultSummary{}); }, false},
        {"preflight loading", [](SessionCoordinator &c) { AuditTesting::setPreflightLoading(c.audit(), true); },
         false},
        {"preflight shown", [](SessionCoordinator &c) { AuditTesting::setPreflightDraft(c.audit(), Draft{}); },
         false},
        {"selection move", [](SessionCoordinator &c) { AuditTesting::setSelectionMove(c.audit(), SelectionMove{}); },
         false},
        {"placing new files", [](SessionCoordinator &c) { c.editGate().beginIngestPlacement(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened again for each row, since an arrangement such as a rename error is never undone
        // here and would block the rows after it.
        const auto fresh = open();
        c.arrange(*fresh);
        EXPECT_EQ(fresh->audit().canOpenAuditSession(), c.canOpen);
        EXPECT_EQ(fresh->audit().canRequestMoveToDirectory(), c.canOpen);
        // Called even when the answer above was no: the method has to refuse by itself and not
        // rely on the caller having asked first.
        fresh->audit().openAuditSession();
        EXPECT_EQ(fresh->audit().auditSessionActive(), c.canOpen);
    }
}

TEST_F(AuditDockStateTest, AnArchivedSpaceNeverOpensTheDock)
{
    // Archived through the store before open() is called, so that the coordinator under test
    // starts on a space already archived. The one made in SetUp was opened earlier and is not used
    // here.
    SessionStore(queue).archive(sessionId, at(1));
    const auto archived = open();
    archived->audit().openAuditSession();
    EXPECT_FALSE(archived->audit().auditSessionActive());
}

TEST_F(AuditDockStateTest, SkippedCountAddsWhatEachRequestLeavesBehind)
{
    // The clean item R0 adds nothing to the count. One blocked, one skipped and one already-there
    // item make 3, the flow's columns add 2 + 1 for 6, and the two dropped ids add 2 for 8.
    Draft draft = draftOf(1);
    draft.items.push_back(item("B", {PlanBuilder::Issue::of(PlanBuilder::Issue::Kind::TargetDirectoryMissing)}));
    draft.skippedItems.push_back(item("S"));
    draft.alreadyAtDestinationItems.push_back(item("A"));
    // These two are not counted until a selection move is set, which is why the first two
    // expectations leave them out.
    draft.droppedRefIds = {"D1", "D2"};
    AuditTesting::setPreflightDraft(audit(), draft);
    EXPECT_EQ(audit().preflightSkippedCount(), 3); // blocked, skipped, already there
    AuditTesting::setPendingFlowMove(audit(), flowMove());
    EXPECT_EQ(audit().preflightSkippedCount(), 6); // and the columns without a folder
    AuditTesting::setSelectionMove(audit(), SelectionMove{});
    EXPECT_EQ(audit().preflightSkippedCount(), 8); // and the files the selection move dropped
    AuditTesting::setPreflightDraft(audit(), std::nullopt);
    // Without a draft its three items and two dropped ids no longer count, although the selection
    // move is still set. The 3 left are the flow's skipped columns, which come from the pending
    // request and not from the draft.
    EXPECT_EQ(audit().preflightSkippedCount(), 3);
}

} // namespace
} // namespace zelvo::test
