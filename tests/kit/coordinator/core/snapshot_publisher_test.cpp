#include "kit/coordinator/core/snapshot_publisher.h"

#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/base/named_pools.h"
#include "tests/kit/coordinator/watching_fixture.h"
#include "tests/support/held_database.h"

namespace zelvo::test {
namespace {

/// Records the hooks of each publication and the publisher's field signals, with what the publisher holds at the
/// time, in one list.
class RecordingPublisherHost final : public SnapshotPublisher::Host
{
public:
    const FlowSlot &ingestFlow() const override { return ingest; }
    void aboutToPublish(const SnapshotPublisher::Publication &) override { record("aboutToPublish"); }
    void snapshotStored(const SnapshotPublisher::Publication &) override { record("snapshotStored"); }
    void published(const SnapshotPublisher::Publication &) override { record("published"); }
    void reflowGroupsOfChangedRefs(const QSet<QString> &refIds) override { reflowed.append(refIds); }

    void record(const QString &event)
    {
        events.append(QStringLiteral("%1 cards=%2 info=%3 related=%4")
                          .arg(event)
                          .arg(publisher->snapshot().cards.size())
                          .arg(publisher->fileInfoRevision())
                          .arg(publisher->relatedFilesRevision()));
    }

    FlowSlot ingest;
    const SnapshotPublisher *publisher = nullptr;
    QStringList events;
    QList<QSet<QString>> reflowed;
};

class SnapshotPublisherTest : public WatchingFixture
{
protected:
    SnapshotPublisher &openPublisher(const std::optional<PreparedWorkspaceCanvas> &prepared = std::nullopt)
    {
        space = std::make_unique<SpaceContext>(queue, sessionId, at(0), SpaceServices{});
        gate = std::make_unique<EditGate>(*space);
        publisher = std::make_unique<SnapshotPublisher>(*space, *gate, host, prepared);
        host.publisher = publisher.get();
        QObject::connect(publisher.get(), &SnapshotPublisher::fieldChanged, publisher.get(),
                         [this](SnapshotPublisher::Field field) {
                             host.record(QStringLiteral("field:") + SnapshotPublisher::fieldName(field));
                         });
        return *publisher;
    }

    /// The space's canvas as a worker prepares it ahead of the opening: read now, at the present stamp, standing in
    /// when found stale.
    PreparedWorkspaceCanvas preparedNow() const
    {
        PreparedWorkspaceCanvas prepared;
        prepared.database = queue;
        prepared.sessionId = sessionId;
        prepared.stamp = DatabaseStamp::read(*queue);
        prepared.snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
        prepared.standsInWhenStale = true;
        return prepared;
    }

    RecordingPublisherHost host;
    std::unique_ptr<SpaceContext> space;
    std::unique_ptr<EditGate> gate;
    std::unique_ptr<SnapshotPublisher> publisher;
};

// The other features react to a publication in three places: before the snapshot is stored, once it is stored but
// its revisions are not yet, and once everything is in.
TEST_F(SnapshotPublisherTest, APublicationRunsItsHooksAroundTheStoreAndTheRevisions)
{
    SnapshotPublisher &publisher = openPublisher();
    addCard(addRef("/s/a.txt"));
    publisher.rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(host.events, (QStringList{
                               "aboutToPublish cards=0 info=0 related=0",
                               "field:snapshot cards=1 info=0 related=0",
                               "snapshotStored cards=1 info=0 related=0",
                               "field:fileInfoRevision cards=1 info=1 related=0",
                               "field:relatedFilesRevision cards=1 info=1 related=1",
                               "published cards=1 info=1 related=1",
                           }));
    EXPECT_TRUE(publisher.snapshotStamp());
}

// The menu facts and the overview worked out with a prepared snapshot serve while that snapshot is published, current
// or standing in stale; the next publication works them out of its own snapshot.
TEST_F(SnapshotPublisherTest, FactsPreparedWithTheSnapshotServeUntilTheNextPublication)
{
    const QString card = addCard(addRef("/s/a.txt"));
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale stand-in" : "current");
        PreparedWorkspaceCanvas prepared = preparedNow();
        // Facts no pass over this snapshot gives (it has no group), to tell them from facts worked out here.
        SnapshotMenuFacts marked;
        marked.thumbnailTileCardIds = {card};
        prepared.menuFacts = marked;
        GroupHierarchy::OverviewSections overview;
        overview.ungroupedCount = 99;
        prepared.overviewSections = std::make_shared<const GroupHierarchy::OverviewSections>(overview);
        if (stale)
            execute("UPDATE sessions SET name = 'changed'");
        SnapshotPublisher &publisher = openPublisher(prepared);
        ASSERT_EQ(publisher.isStaleStandIn(), stale);
        EXPECT_EQ(publisher.menuFacts().thumbnailTileCardIds, QSet<QString>{card});
        EXPECT_EQ(publisher.overviewSections().ungroupedCount, 99);
        publisher.rebuild(RebuildReason::SearchSetMayChange);
        EXPECT_TRUE(publisher.menuFacts().thumbnailTileCardIds.isEmpty());
        EXPECT_EQ(publisher.overviewSections().ungroupedCount, 1);
    }
}

// A space opened from a canvas read on a worker while another worker holds the connection is not held up: the canvas
// stands in, and once read again it is what opening on a free connection publishes.
TEST_F(SnapshotPublisherTest, APreparedCanvasOpenedWhileTheConnectionIsHeldStandsInWithoutWaiting)
{
    addCard(addRef("/s/a.txt"));
    addCard(addRef("/s/b.txt"));
    space = std::make_unique<SpaceContext>(queue, sessionId, at(0), SpaceServices{});
    gate = std::make_unique<EditGate>(*space);
    const auto prepare = [this] { return preparedNow(); };
    const SnapshotPublisher free(*space, *gate, host, prepare());
    ASSERT_FALSE(free.isStaleStandIn());
    ASSERT_TRUE(free.snapshotStamp());

    const PreparedWorkspaceCanvas prepared = prepare();
    std::optional<HeldDatabase> held(queue);
    SnapshotPublisher opened(*space, *gate, host, prepared);
    host.publisher = &opened;
    EXPECT_TRUE(held->isHeld());
    held.reset();
    EXPECT_TRUE(opened.isStaleStandIn());
    EXPECT_FALSE(opened.snapshotStamp());
    EXPECT_EQ(opened.snapshot().cards, free.snapshot().cards);

    opened.rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_FALSE(opened.isStaleStandIn());
    EXPECT_EQ(opened.snapshotStamp(), free.snapshotStamp());
    EXPECT_EQ(opened.snapshot().cards, free.snapshot().cards);
    EXPECT_EQ(opened.snapshot().groups, free.snapshot().groups);
    EXPECT_EQ(opened.snapshot().refsById, free.snapshot().refsById);
    EXPECT_EQ(opened.snapshot().spaceCountByRefId, free.snapshot().spaceCountByRefId);
    host.publisher = nullptr;
}

// A stand-in whose stamp could not be read while the connection was held has it checked on a worker: unchanged, the
// stand-in is taken as current at its own stamp without a publication (it is not read again); otherwise, or once a
// rebuild or reload was asked for before the check landed, it stays a stale stand-in, and the owner's reload gives
// what opening on a free connection gives.
TEST_F(SnapshotPublisherTest, AStandInWhoseStampWasNotReadIsCheckedOnAWorker)
{
    addCard(addRef("/s/a.txt"));
    space = std::make_unique<SpaceContext>(queue, sessionId, at(0), SpaceServices{});
    gate = std::make_unique<EditGate>(*space);
    enum class Meanwhile { Nothing, Write, Rebuild, Reload };
    struct Case
    {
        const char *name;
        Meanwhile meanwhile;
        bool takenAsCurrent;
    };
    for (const Case &item : {Case{"unchanged", Meanwhile::Nothing, true}, Case{"a write", Meanwhile::Write, false},
                             Case{"a rebuild asked for", Meanwhile::Rebuild, false},
                             Case{"a reload asked for", Meanwhile::Reload, false}}) {
        SCOPED_TRACE(item.name);
        PreparedWorkspaceCanvas prepared = preparedNow();

        std::optional<HeldDatabase> held(queue);
        SnapshotPublisher opened(*space, *gate, host, prepared);
        host.publisher = &opened;
        EXPECT_TRUE(held->isHeld());
        held.reset();
        ASSERT_TRUE(opened.isUncheckedStandIn());
        const qint64 shownSerial = opened.snapshot().serial;
        host.events.clear();

        if (item.meanwhile == Meanwhile::Write)
            addCard(addRef("/s/b.txt"));
        std::optional<bool> landed;
        opened.checkStandInOnWorker([&](bool current) { landed = current; });
        if (item.meanwhile == Meanwhile::Rebuild)
            opened.rebuild(RebuildReason::SearchSetMayChange);
        if (item.meanwhile == Meanwhile::Reload)
            opened.requestReload({});
        ASSERT_TRUE(waitFor([&] { return landed.has_value() && !opened.isReloadPending(); }));
        EXPECT_EQ(*landed, item.takenAsCurrent);
        EXPECT_FALSE(opened.isUncheckedStandIn());

        if (item.takenAsCurrent) {
            // The very snapshot shown, now current at the stamp it was read at: nothing was published or read.
            EXPECT_FALSE(opened.isStaleStandIn());
            EXPECT_TRUE(opened.adoptedPreparedAsCurrent());
            EXPECT_EQ(opened.snapshotStamp(), prepared.stamp);
            EXPECT_EQ(opened.snapshot().serial, shownSerial);
            EXPECT_TRUE(host.events.isEmpty()) << host.events.join(QLatin1String("\n")).toStdString();
        } else if (item.meanwhile == Meanwhile::Write) {
            // Left as a stale stand-in for the owner's reload.
            EXPECT_TRUE(opened.isStaleStandIn());
            EXPECT_FALSE(opened.snapshotStamp());
            opened.requestReload({});
            ASSERT_TRUE(waitFor([&] { return !opened.isReloadPending(); }));
        }
        if (!item.takenAsCurrent) {
            // What the rebuild or reload published stands, with the stamp it was read at.
            EXPECT_FALSE(opened.isStaleStandIn());
            EXPECT_FALSE(opened.adoptedPreparedAsCurrent());
            EXPECT_EQ(opened.snapshotStamp(), DatabaseStamp::read(*queue));
            EXPECT_EQ(opened.snapshot().cards, SnapshotPublisher::loadSnapshot(queue, sessionId).cards);
        }
        host.publisher = nullptr;
    }
}

// The overview sections a reader holds shared stay as they were after the next publication, which works out its own.
TEST_F(SnapshotPublisherTest, SharedOverviewSectionsOutliveTheirPublication)
{
    SnapshotPublisher &publisher = openPublisher();
    const std::shared_ptr<const GroupHierarchy::OverviewSections> before = publisher.sharedOverviewSections();
    ASSERT_TRUE(before);
    EXPECT_EQ(before, publisher.sharedOverviewSections());
    addCard(addRef("/s/a.txt"));
    publisher.rebuild(RebuildReason::SearchSetMayChange);
    const std::shared_ptr<const GroupHierarchy::OverviewSections> after = publisher.sharedOverviewSections();
    EXPECT_NE(before, after);
    EXPECT_EQ(before->ungroupedCount, 0);
    EXPECT_EQ(after->ungroupedCount, 1);
    EXPECT_EQ(&publisher.overviewSections(), after.get());
}

// A reload publishes as a rebuild does, then hands the references to lay out again to the host.
TEST_F(SnapshotPublisherTest, AReloadPublishesThroughTheSameHooksThenAsksForTheReflow)
{
    SnapshotPublisher &publisher = openPublisher();
    const QString ref = addRef("/s/a.txt");
    addCard(ref);
    SnapshotReloadRequest request;
    request.reason = RebuildReason::SearchSetMayChange;
    request.reflowRefIds = {ref};
    publisher.requestReload(std::move(request));
    EXPECT_TRUE(publisher.isReloadPending());
    EXPECT_TRUE(host.events.isEmpty()) << "nothing is read or published on the GUI thread before the load is in";
    ASSERT_TRUE(waitFor([&] { return !publisher.isReloadPending(); }));
    ASSERT_EQ(host.events.size(), 6);
    EXPECT_EQ(host.events.first(), "aboutToPublish cards=0 info=0 related=0");
    EXPECT_EQ(host.events.last(), "published cards=1 info=1 related=1");
    EXPECT_EQ(host.reflowed, (QList<QSet<QString>>{{ref}}));
}

// Replacing the relation groups, reading in place and moving a revision on are publications of their own kind: none
// runs the hooks.
TEST_F(SnapshotPublisherTest, NamedWritesBesidesPublicationsRunNoHook)
{
    SnapshotPublisher &publisher = openPublisher();
    addCard(addRef("/s/a.txt"));
    EXPECT_FALSE(publisher.replaceRelationGroups({})) << "the same relation groups";
    publisher.reloadInPlace();
    publisher.bumpFileInfoRevision();
    publisher.bumpSpaceMetaRevision();
    EXPECT_EQ(host.events, (QStringList{
                               "field:snapshot cards=1 info=0 related=0",
                               "field:fileInfoRevision cards=1 info=1 related=0",
                               "field:spaceMetaRevision cards=1 info=1 related=0",
                           }));
}

// A snapshot read on a worker comes with its changes against the snapshot published when the read began: they are
// taken as they are while that snapshot is still the published one; once another was published over it, the
// publication compares again, as a rebuild does.
TEST_F(SnapshotPublisherTest, ALoadedSnapshotKeepsItsChangesOnlyWhileItsBasisIsPublished)
{
    struct Case
    {
        const char *name;
        bool publishedOver;
        qint64 relatedFilesRevision;
    };
    for (const Case &c : {Case{"basis still published", false, 0}, Case{"published over", true, 1}}) {
        SCOPED_TRACE(c.name);
        SnapshotPublisher &publisher = openPublisher();
        const qint64 basis = publisher.publicationCount();
        if (c.publishedOver) {
            // Read again while the worker reads: the same rows, yet another publication.
            publisher.reloadInPlace();
            ASSERT_NE(publisher.publicationCount(), basis);
        }
        addCard(addRef(QStringLiteral("/s/%1.txt").arg(QString::fromLatin1(c.name))));
        LoadedSnapshot loaded;
        loaded.snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
        loaded.basis = basis;
        // Says that no file changed, which is not so: only the worker's word tells the two ways apart.
        loaded.changes.relatedFiles = false;
        publisher.publishLoaded(RebuildReason::SearchSetMayChange, false, loaded);
        EXPECT_EQ(publisher.snapshot().cards.size(), loaded.snapshot.cards.size());
        EXPECT_EQ(publisher.relatedFilesRevision(), c.relatedFilesRevision);
        EXPECT_EQ(publisher.fileInfoRevision(), 1);
        NamedPools::drain();
    }
}

} // namespace
} // namespace zelvo::test
