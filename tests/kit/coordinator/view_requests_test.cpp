/*
 * Runs requests against a coordinator and compares three places that must agree afterwards: the
 * stored group row, the canvas undo stack and the published snapshot. The destination cases put a
 * starting state in the store, send one request through the audit part and then read all three
 * back. Two further tests cover a write that the database refuses and the transient browse state
 * when the space is archived.
 */
#include "editing_fixture.h"

#include "kit/database/source.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/kit/coordinator/view_requests_testing.h"

namespace zelvo::test {
namespace {

class ViewRequestsTest : public EditingFixture
{
};

struct DestinationCase
{
    const char *name;
    std::optional<QString> storedDest;
    // Decides between cases with the same path: requesting "/home/u/Docs" over a stored
    // "/home/u/Docs" is a step when the source is Ai and none when it is User.
    std::optional<Source> storedSource;
    // Empty asks for the folder to be cleared.
    std::optional<QString> requested;
    /// The label of the recorded step; none when the request changes nothing.
    std::optional<QString> label;
};

// A destination request is one step when it changes the folder or makes a suggested folder the user's own; asking
// again for what the user already chose records nothing.
TEST_F(ViewRequestsTest, GroupDestinationIsOneStepOnlyWhenItChangesSomething)
{
    const QString set = "为『甲』设目标文件夹";
    const QString cleared = "清除『甲』的目标文件夹";
    const std::vector<DestinationCase> cases = {
        {"a first folder", {}, {}, "/home/u/Docs", set},
        {"another folder", "/home/u/Old", Source::User, "/home/u/Docs", set},
        {"the user's folder again", "/home/u/Docs", Source::User, "/home/u/Docs", {}},
        {"a suggested folder taken over", "/home/u/Docs", Source::Ai, "/home/u/Docs", set},
        {"a folder cleared", "/home/u/Docs", Source::User, {}, cleared},
        {"a suggested folder cleared", "/home/u/Docs", Source::Ai, {}, cleared},
        {"nothing cleared", {}, {}, {}, {}},
    };
    for (const DestinationCase &item : cases) {
        SCOPED_TRACE(item.name);
        coordinator.reset();
        const QString group = namedGroup("甲");
        // Written straight to the store, so the starting state adds no undo step of its own.
        SessionStore(queue).setGroupDest(group, item.storedDest, item.storedSource, sessionId);

        // Taken after the setup, so the checks below count only what the request adds.
        const qsizetype stepsBefore = c().history().canvasUndoStack().size();

        c().audit().setGroupDestination(group, item.requested);

        const GroupRecord row = *groupRow(group);
        if (!item.label) {
            EXPECT_EQ(c().history().canvasUndoStack().size(), stepsBefore);
            EXPECT_EQ(row.suggestedDest, item.storedDest);
            EXPECT_EQ(row.destSource, item.storedSource);
            // Leaves before the label is dereferenced, which an empty optional does not allow.
            continue;
        }
        EXPECT_EQ(row.suggestedDest, item.requested);
        // Folder and source change together: a requested folder belongs to the user, and a cleared
        // one keeps no source, even if it was Ai before.
        EXPECT_EQ(row.destSource, item.requested ? std::optional(Source::User) : std::nullopt);
        // Must stop the test on failure, because last() needs a non-empty stack.
        ASSERT_EQ(c().history().canvasUndoStack().size(), stepsBefore + 1);
        EXPECT_EQ(c().history().canvasUndoStack().last().label, *item.label);
        EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::SetGroupDest);
        // The published snapshot shows the new folder at once.
        const auto shown = std::find_if(c().publisher().snapshot().groups.cbegin(), c().publisher().snapshot().groups.cend(),
                                        [&](const GroupRecord &g) { return g.id == group; });
        ASSERT_NE(shown, c().publisher().snapshot().groups.cend());
        EXPECT_EQ(shown->suggestedDest, item.requested);
    }
}

TEST_F(ViewRequestsTest, AFailedDestinationWriteRecordsNothing)
{
    const QString group = namedGroup("甲");
    c();
    // Set up only once the group exists and c() has run, so the refused update is the request's
    // own.
    failWritesWhere("groups", "UPDATE", "1");
    c().audit().setGroupDestination(group, QString("/home/u/Docs"));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    EXPECT_EQ(groupRow(group)->suggestedDest, std::nullopt);
}

// The stack browse closes with the space: archiving it clears what the view showed.
TEST_F(ViewRequestsTest, ArchivingTheSpaceClosesTheStackBrowse)
{
    const QString group = namedGroup("甲");
    // Sets the field directly, so the test needs no view to open the browse.
    ViewRequestsTesting::setStackBrowsePresentation(c().viewRequests(),
                                                    StackBrowsePresentation{group, QRectF(0, 0, 200, 200)});
    QCoro::waitFor(c().watching().archiveCurrentSession());
    // Without a completed archive, the check below would say nothing about closing.
    ASSERT_TRUE(c().editGate().isArchived());
    EXPECT_EQ(c().viewRequests().stackBrowsePresentation(), std::nullopt);
}

} // namespace
} // namespace zelvo::test
