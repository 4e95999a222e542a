// The groups of files that changed on disk are laid out again on a worker once the snapshot shows the change.

#include "watching_fixture.h"

#include "kit/coordinator/core/changed_ref_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/store/session_store.h"
#include "tests/support/statements_by_thread.h"

namespace zelvo::test {
namespace {

// Reads frames from the store and not from the published snapshot, so that a test can compare what
// is stored with what is shown.
class ChangedRefReflowTest : public WatchingFixture
{
protected:
    QRectF frameOf(const QString &groupId)
    {
        for (const GroupRecord &group : SessionStore(queue).groups(sessionId)) {
            if (group.id == groupId)
                return QRectF(group.x, group.y, group.w, group.h);
        }
        // A group that is not stored gives a null frame at the origin.
        return {};
    }
    void setAspect(const QString &refId, double aspect)
    {
        // Written straight to the table, so the open space learns of the new ratio through
        // `handleChanges` and not through this call.
        execute("UPDATE file_refs SET aspect_ratio = ? WHERE id = ?", {aspect, refId});
    }
};

// A picture that became much taller makes its group taller; the canvas shows the new frame, and not one statement on
// the groups or cards ran on the GUI thread for it.
TEST_F(ChangedRefReflowTest, AChangedFilesGroupIsFittedAgainOffTheGuiThread)
{
    // The frame of 10 by 10 is too small for cards at (20, 60) and (220, 60), so the group has to
    // be fitted to hold them.
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString ref = addRef(dir.filePath("source/a.png"), "ok", "image", 1.0);
    addCard(ref, group, 20, 60);
    addCard(addRef(dir.filePath("source/b.png"), "ok", "image", 1.0), group, 220, 60);
    auto coordinator = open();
    // The work that follows opening must be over first, or it could change the frame after
    // `before` is read or add statements to the watched ones.
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    const QRectF before = frameOf(group);

    // The ratio is width over height: going from 1.0 to 0.2 makes the picture five times as tall
    // at the same width.
    setAspect(ref, 0.2);
    StatementsByThread statements(queue, {QStringLiteral("groups"), QStringLiteral("cards")});
    // The change is reported by hand, as the watcher would report it, so the test needs no real
    // write to the picture.
    coordinator->watching().handleChanges(
        {SessionWatcher::RefChanged{ref, FileRefStore::RefreshOutcome::contentChanged()}});
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    // Stopped before `frameOf`, which reads the groups on this thread and would be counted.
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();

    const QRectF after = frameOf(group);
    EXPECT_GT(after.height(), before.height());
    const auto shown = std::find_if(coordinator->publisher().snapshot().groups.cbegin(),
                                    coordinator->publisher().snapshot().groups.cend(),
                                    [&](const GroupRecord &g) { return g.id == group; });
    // Must end the test on failure, since the next check dereferences the iterator.
    ASSERT_NE(shown, coordinator->publisher().snapshot().groups.cend());
    // The stored frame and the published one must agree, or the canvas would go on showing the old
    // size.
    EXPECT_EQ(QRectF(shown->x, shown->y, shown->w, shown->h), after);
}

// The layout itself: what it fits, and what it leaves.
TEST_F(ChangedRefReflowTest, OnlyGroupsOfChangedFilesAndTheirParentsAreFitted)
{
    // The two cases differ in one point: whether the changed file's card lies in the child group
    // or loose on the canvas.
    struct Case
    {
        const char *name;
        bool grouped;
        ChangedRefReflow::Outcome outcome;
    };
    const Case cases[] = {
        {"grouped card", true, ChangedRefReflow::Outcome::Written},
        {"loose card", false, ChangedRefReflow::Outcome::NothingToReflow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one database, so the groups and cards of the previous case are removed
        // first.
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        // Parent and child start at 5 by 5, too small for the card at (20, 60), so a fit is sure
        // to change them.
        const QString parent = addGroup("plain", {}, QRectF(0, 0, 5, 5));
        const QString child = addGroup("plain", parent, QRectF(0, 0, 5, 5));
        const QString other = addGroup("plain", {}, QRectF(900, 900, 5, 5));
        const QString ref = addRef(dir.filePath("source/a.png"), "ok", "image", 0.5);
        addCard(ref, c.grouped ? std::optional<QString>(child) : std::nullopt, 20, 60);
        // This card lies outside its group's 5 by 5 frame too. If the layout fitted all groups,
        // the frame of `other` would change and the last check would fail.
        addCard(addRef(dir.filePath("source/b.png"), "ok", "image", 1.0), other, 920, 960);
        // Loaded after the rows are in place, because the layout is given this picture of the
        // space as its input.
        const CanvasSnapshot snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);

        // Called directly, without a coordinator or worker, so its outcome can be compared at
        // once.
        EXPECT_EQ(ChangedRefReflow::run(queue, sessionId, snapshot, {ref}), c.outcome);
        const bool fitted = c.outcome == ChangedRefReflow::Outcome::Written;
        EXPECT_EQ(frameOf(child) != QRectF(0, 0, 5, 5), fitted);
        // The parent holds no card of its own here; its frame changes because the child inside it
        // grew.
        EXPECT_EQ(frameOf(parent) != QRectF(0, 0, 5, 5), fitted);
        EXPECT_EQ(frameOf(other), QRectF(900, 900, 5, 5)); // not a changed file's group
    }
}

} // namespace
} // namespace zelvo::test
