/*
 * Checks what a rebuild of the canvas snapshot changes, what it leaves alone and when it has to
 * wait. Most tests open a coordinator, write to the database behind its back and then ask the
 * publisher to rebuild, so that any difference comes from the rebuild itself. Revisions,
 * selections, the snapshot's stamp and the calls recorded by a fake view show the outcome.
 * Rebuilds requested during an ingest placement are held until that ingest ends, and dropped if a
 * newer one took over. The last tests cover the keys for app dock lookups and the conditions under
 * which a prepared canvas is accepted.
 */
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/view_requests_testing.h"
#include "tests/kit/coordinator/view_link_testing.h"

#include <QSignalSpy>

namespace zelvo::test {
namespace {

/// Records what the coordinator hands the canvas view.
class RecordingView final : public CanvasViewPort
{
public:
    // Only what the tests compare is kept. The card count is appended per call, so the length of
    // the list is also the number of applies, while the invalidated ids and the animate flag hold
    // the latest call only.
    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &, const QSet<QString> &invalidated, bool animate,
               const PreparedCardLayers &) override
    {
        appliedCardCounts.append(snapshot.cards.size());
        lastInvalidated = invalidated;
        lastAnimate = animate;
    }
    void setAssociationSelection(const std::optional<QString> &associationId) override
    {
        // Clearing is recorded too, as an empty optional, so the size counts calls and the last
        // element tells whether the selection was cleared.
        associationSelections.append(associationId);
    }
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) override
    {
        preferredCalendarGroups.append(groupId);
    }

    QList<qsizetype> appliedCardCounts;
    QSet<QString> lastInvalidated;
    bool lastAnimate = false;
    QList<std::optional<QString>> associationSelections;
    QList<std::optional<QString>> preferredCalendarGroups;
};

class RebuildTest : public CoordinatorFixture
{
};

TEST_F(RebuildTest, PositionOnlySkipsRevisionAndMutationCallback)
{
    addCard(addRef("/s/a.txt"));
    const auto coordinator = open();
    int mutations = 0;
    CoordinatorFields::setOnContentMutation(*coordinator, [&] { ++mutations; });

    // Moving cards cannot alter what a search finds, so both counters stay at 0 here. The second
    // rebuild, with the other reason, takes each of them to 1.
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 0);
    EXPECT_EQ(mutations, 0);

    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 1);
    EXPECT_EQ(mutations, 1);
}

TEST_F(RebuildTest, EveryRebuildPublishesTheSnapshot)
{
    const auto coordinator = open();
    QSignalSpy spy(&coordinator->publisher(), &SnapshotPublisher::fieldChanged);
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    // The check asks only that the snapshot field was announced, so signals for other fields do
    // not disturb it.
    EXPECT_TRUE(spy.contains(QVariantList{QVariant::fromValue(SnapshotPublisher::Field::snapshot)}));
}

TEST_F(RebuildTest, RelatedFilesRevisionFollowsPathsStatusesAndRelations)
{
    const QString ref = addRef("/s/a.txt");
    const QString card = addCard(ref);
    const auto coordinator = open();

    // The position really changes in the database, so the revision staying at 0 shows that
    // positions are left out of it, not that there was nothing to reload.
    execute("UPDATE cards SET x = 40 WHERE id = ?", {card});
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), 0);

    execute("UPDATE file_refs SET current_path = '/s/b.txt' WHERE id = ?", {ref});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), 1);

    // A status change alone is enough: the path change took the revision to 1, and this one takes
    // it to 2.
    execute("UPDATE file_refs SET status = 'missing' WHERE id = ?", {ref});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), 2);
}

TEST_F(RebuildTest, StaleSelectionsAreDropped)
{
    const QString a = addRef("/s/a.txt");
    const QString b = addRef("/s/b.txt");
    addCard(a);
    addCard(b);
    const QString group = addGroup();
    const QString association = addAssociation(a, b);
    const auto coordinator = open();
    RecordingView view;
    ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
    coordinator->selection().selectGroup(group);
    coordinator->selection().selectSpatialGroups({group});
    coordinator->selection().selectAssociationId(association);
    ASSERT_EQ(view.associationSelections.size(), 1);

    // The rows are deleted directly, so the coordinator still has both selected until the rebuild
    // compares its selections with the new snapshot.
    execute("DELETE FROM groups WHERE id = ?", {group});
    execute("DELETE FROM associations WHERE id = ?", {association});
    // "X" names no card. It shows that the invalidated ids and the animate flag are passed through
    // to the view as given.
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange, {"X"}, true);

    EXPECT_FALSE(coordinator->selection().selectedGroupId());
    EXPECT_TRUE(coordinator->selection().spatialSelectionGroupIds().isEmpty());
    EXPECT_FALSE(coordinator->selection().selectedAssociationId());
    ASSERT_EQ(view.associationSelections.size(), 2);
    // The second call carries no id: the view is told to clear its highlight, not left showing an
    // association that no longer exists.
    EXPECT_EQ(view.associationSelections.last(), std::nullopt);
    ASSERT_EQ(view.appliedCardCounts.size(), 1);
    EXPECT_EQ(view.lastInvalidated, QSet<QString>{"X"});
    EXPECT_TRUE(view.lastAnimate);
}

TEST_F(RebuildTest, ReselectingTheSameAssociationDoesNotCallTheView)
{
    const auto coordinator = open();
    RecordingView view;
    ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
    // No such association is stored, yet the view is told once. The id is therefore not checked at
    // selection time, and the second, equal value is stopped before it reaches the view.
    coordinator->selection().selectAssociationId(QString("A"));
    coordinator->selection().selectAssociationId(QString("A"));
    EXPECT_EQ(view.associationSelections.size(), 1);
}

TEST_F(RebuildTest, PreloadedSnapshotLeavesNoStamp)
{
    const auto coordinator = open();
    EXPECT_TRUE(coordinator->publisher().snapshotStamp());
    // A snapshot handed in by the caller was not read here, so no stamp can vouch that it matches
    // the database. The next rebuild reads for itself and has a stamp again.
    coordinator->publisher().rebuild(RebuildReason::PositionOnly, {}, false, CanvasSnapshot{});
    EXPECT_FALSE(coordinator->publisher().snapshotStamp());
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    EXPECT_TRUE(coordinator->publisher().snapshotStamp());
}

TEST_F(RebuildTest, NewlyFocusedCalendarDayPicksThePanelOnce)
{
    // The calendar starts without a focused slot, so the slot written later counts as newly
    // focused.
    const QString calendar = addGroup("calendar", {}, QRectF(0, 0, 10, 10),
                                      R"({"stages":[],"calendar":{"mode":"month","weekStart":"2024-05-01"}})");
    const auto coordinator = open();
    RecordingView view;
    ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
    // Details is set first so that the switch to Files can be seen.
    ViewRequestsTesting::setCalendarPanelTab(coordinator->viewRequests(), CalendarPanelTab::Details);

    execute("UPDATE groups SET block_config = ? WHERE id = ?",
            {R"({"stages":[],"calendar":{"mode":"month","weekStart":"2024-05-01","focusedSlot":"2024-05-02"}})", calendar});
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    EXPECT_EQ(coordinator->viewRequests().preferredCalendarPanelGroupId(), calendar);
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Files);
    EXPECT_EQ(view.preferredCalendarGroups.size(), 1);

    // The tab is put back as a user might do. The slot is still focused but no longer new, so the
    // second rebuild must neither change the tab nor call the view again.
    ViewRequestsTesting::setCalendarPanelTab(coordinator->viewRequests(), CalendarPanelTab::Details);
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Details);
    EXPECT_EQ(view.preferredCalendarGroups.size(), 1);
}

TEST_F(RebuildTest, RebuildDuringIngestPlacementRunsAfterTheIngest)
{
    const auto coordinator = open();
    QPromise<void> ingest;
    startStandInIngest(*coordinator, ingest);
    coordinator->editGate().beginIngestPlacement();
    // The card is stored before the rebuild is requested. A rebuild that ran at once would show
    // it, so the empty snapshot below proves the delay.
    addCard(addRef("/s/a.txt"));

    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_TRUE(coordinator->publisher().snapshot().cards.isEmpty());
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 0);

    // The placement ends before the ingest finishes, so the gate is open when the held rebuild
    // gets its turn. The event loop then has to run for it to happen.
    coordinator->editGate().endIngestPlacement();
    ingest.finish();
    processEvents();
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 1);
}

TEST_F(RebuildTest, DeferredRebuildIsDroppedWhenANewerIngestStarted)
{
    const auto coordinator = open();
    QPromise<void> ingest;
    startStandInIngest(*coordinator, ingest);
    coordinator->editGate().beginIngestPlacement();
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // The held rebuild belongs to the ingest it waited for. Once that one is superseded, finishing
    // it must not trigger the rebuild, and the revision stays at 0.
    coordinator->watching().ingestFlow().supersede(); // a newer ingest
    coordinator->editGate().endIngestPlacement();
    ingest.finish();
    processEvents();
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 0);
}

TEST_F(RebuildTest, AppDockResolutionKeys)
{
    FileRefRecord ref;
    // Files with an extension share one key per extension, in lower case: "Photo.JPG" gives
    // "ext:jpg". Without an extension the key is the path plus the modification time, with "-"
    // standing for an unknown time.
    ref.currentPath = "/s/Photo.JPG";
    EXPECT_EQ(SessionCoordinator::appDockResolutionKey(ref), "ext:jpg");
    ref.currentPath = "/s/README";
    EXPECT_EQ(SessionCoordinator::appDockResolutionKey(ref), "path:/s/README|-");
    ref.mtime = 1700;
    EXPECT_EQ(SessionCoordinator::appDockResolutionKey(ref), "path:/s/README|1700");
}

TEST_F(RebuildTest, PreparedCanvasIsUsedOnlyWhileCurrent)
{
    addCard(addRef("/s/a.txt"));
    PreparedWorkspaceCanvas prepared;
    prepared.database = queue;
    prepared.sessionId = sessionId;
    prepared.stamp = DatabaseStamp::read(*queue);
    // Only the key is looked at, so a null layer is enough.
    prepared.layers.insert("C", nullptr);
    prepared.watch = WatchPreparation{};
    // An empty prepared snapshot tells whether it was taken instead of the database's one card.
    {
        const auto coordinator = open(prepared);
        EXPECT_TRUE(coordinator->publisher().snapshot().cards.isEmpty());
        EXPECT_EQ(coordinator->publisher().snapshotStamp(), prepared.stamp);
        EXPECT_TRUE(coordinator->viewLink().preparedAttachmentLayers().contains("C"));
    }
    // The write leaves the card alone, but it makes the stamp stale. The snapshot is therefore
    // reloaded and shows the one card, while the layers and the watch preparation are still taken
    // over.
    execute("UPDATE sessions SET name = 'changed'");
    {
        const auto coordinator = open(prepared);
        EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
        EXPECT_TRUE(coordinator->viewLink().preparedAttachmentLayers().contains("C"));
        EXPECT_TRUE(coordinator->watching().preparedWatch());
    }
    // A canvas prepared for another space is refused as a whole: snapshot, layers and watch
    // preparation all belong to that space.
    prepared.sessionId = "OTHER";
    {
        const auto coordinator = open(prepared);
        EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
        EXPECT_TRUE(coordinator->viewLink().preparedAttachmentLayers().isEmpty());
        EXPECT_FALSE(coordinator->watching().preparedWatch());
    }
}

} // namespace
} // namespace zelvo::test
