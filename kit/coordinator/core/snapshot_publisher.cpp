// Publishing the canvas snapshot: every change of a space ends here, through a rebuild on the GUI thread or a reload
// on a worker.

#include "kit/coordinator/core/snapshot_publisher.h"

#include "kit/base/pooled_run.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_row_sharing.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/rows_by_id.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"

#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

constexpr bool snapshotPublisherFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
};

} // namespace

SnapshotPublisher::SnapshotPublisher(const SpaceContext &space, const EditGate &gate, Host &host,
                                     const std::optional<PreparedWorkspaceCanvas> &prepared, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_host(host),
      m_canvasRows(std::make_unique<CanvasRowCache>(space.db(), space.sessionId()))
{
    assertGuiThread();
    const std::shared_ptr<DatabaseQueue> &db = m_space.db();
    using Freshness = PreparedWorkspaceCanvas::Freshness;
    const Freshness freshness = prepared ? prepared->freshness(db, m_space.sessionId()) : Freshness::Stale;
    if (freshness == Freshness::Current) {
        m_snapshot = prepared->snapshot;
        m_snapshotStamp = prepared->stamp;
        m_adoptedPreparedAsCurrent = true;
        adoptPreparedFacts(*prepared);
    } else if (prepared && prepared->standsInWhenStale && prepared->matches(db.get(), m_space.sessionId())) {
        // Shown as read; with no stamp, nothing takes it for current until the reload the owner requests is in.
        m_snapshot = prepared->snapshot;
        m_staleStandIn = true;
        // Its stamp not read for a busy connection, it may be current still: the owner checks it on a worker.
        if (freshness == Freshness::Unchecked)
            m_uncheckedStandInStamp = prepared->stamp;
        adoptPreparedFacts(*prepared);
    } else {
        const std::optional<DatabaseStamp> first = DatabaseStamp::read(*db);
        m_snapshot = loadSnapshot(db, m_space.sessionId());
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(*db);
        if (first && second && *first == *second)
            m_snapshotStamp = first;
    }
    // Named anew: a prepared snapshot's changes describe it against a snapshot this publisher never published.
    m_snapshot.serial = nextCanvasSnapshotSerial();
    m_snapshot.recordChanges.reset();
}

SnapshotPublisher::~SnapshotPublisher() = default;

void SnapshotPublisher::adoptPreparedFacts(const PreparedWorkspaceCanvas &prepared)
{
    // Worked out of the very snapshot now published, on the worker that read it: they hold until the next store.
    if (prepared.menuFacts)
        m_menuFacts.set(m_publishCount, *prepared.menuFacts);
    if (prepared.overviewSections)
        m_overviewSections.set(m_publishCount, prepared.overviewSections);
}

void SnapshotPublisher::checkStandInOnWorker(std::function<void(bool current)> landed)
{
    assertGuiThread();
    Q_ASSERT(isUncheckedStandIn());
    Q_ASSERT(landed);
    const DatabaseStamp stamp = *m_uncheckedStandInStamp;
    QFuture<std::optional<DatabaseStamp>> reading =
        runPooled(NamedPools::userInitiated(), [db = m_space.db()] { return DatabaseStamp::read(*db); });
    // Watched from the application object (the publisher may be gone when the read lands); a watcher reports even a
    // read already done through a posted event, so the check lands on a later turn, never inside this call, before
    // what the caller asks for next.
    auto *watcher = new QFutureWatcher<std::optional<DatabaseStamp>>(QCoreApplication::instance());
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, self = QPointer<SnapshotPublisher>(this), stamp, publishBasis = m_publishCount,
         requestBasis = m_requestCount, landed = std::move(landed)] {
            watcher->deleteLater();
            if (!self)
                return;
            const std::optional<DatabaseStamp> fresh = watcher->future().result();
            // Taken only on a stamp read now and equal, with the stand-in still what is published and nothing asked
            // for since that might have wanted a newer snapshot.
            const bool current = fresh && *fresh == stamp && self->m_staleStandIn
                && self->m_publishCount == publishBasis && self->m_requestCount == requestBasis;
            self->m_uncheckedStandInStamp.reset();
            if (current) {
                self->m_staleStandIn = false;
                self->m_adoptedPreparedAsCurrent = true;
                self->setSnapshotStamp(stamp);
            }
            landed(current);
        });
    watcher->setFuture(reading);
}

void SnapshotPublisher::setSelf(std::weak_ptr<SnapshotPublisher> self) { m_self = std::move(self); }

void SnapshotPublisher::readCanvasRowsAhead()
{
    assertGuiThread();
    // The published snapshot goes along shared, not copied: the rows take its storage where they hold its values.
    m_canvasRows->readAhead(runPooled(
        NamedPools::userInitiated(),
        [db = m_space.db(), sessionId = m_space.sessionId(),
         published = m_snapshot]() -> std::shared_ptr<CanvasRowCache::ReadAhead> {
            try {
                // As a full read of the cache reads them, between two stamps equal or joined by noted writes (a
                // file check landing meanwhile): any other write between them makes the rows of no known stamp, and
                // the first edit reads them itself.
                const std::optional<DatabaseStamp> first = DatabaseStamp::read(*db);
                CanvasUndoSnapshot rows = readCanvasRowsSharingWith(*db, sessionId, published);
                const std::optional<DatabaseStamp> second = DatabaseStamp::read(*db);
                return CanvasRowCache::ReadAhead::between(*db, first, std::move(rows), second);
            } catch (...) {
                logCaught();
            }
            return nullptr;
        }));
}

bool SnapshotPublisher::isObserved(Field field) { return snapshotPublisherFieldObserved[int(field)]; }

QString SnapshotPublisher::fieldName(Field field) { return fieldTableName(field); }

// Rebuilding and publishing --------------------------------------------------------------------------------------

void SnapshotPublisher::rebuild(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                std::optional<CanvasSnapshot> preloadedSnapshot,
                                const PreparedCardLayers &preparedCardLayers,
                                const std::optional<DatabaseStamp> &preloadedStamp)
{
    assertGuiThread();
    ++m_requestCount;
    // A rebuild that waited for a placement reads the store again: what it was handed is old by then.
    if (deferUntilIngestPlacement(IngestCheck::AtEnd, [reason, invalidatedRefIds, animate](SnapshotPublisher &self) {
            self.rebuild(reason, invalidatedRefIds, animate);
        }))
        return;

    // Load (or take) the new snapshot; a loaded one carries its stamp when no write raced the load.
    std::optional<DatabaseStamp> stamp;
    CanvasSnapshot next;
    if (preloadedSnapshot) {
        next = std::move(*preloadedSnapshot);
        stamp = preloadedStamp;
        // A snapshot an edit made from the rows it holds names what it changed against the published one, so that a
        // view showing that one compares only those records.
        if (!next.recordChanges)
            next.recordChanges = recordChangesAgainstPublished(next);
    } else {
        DatabaseQueue &db = *m_space.db();
        const std::optional<DatabaseStamp> first = DatabaseStamp::read(db);
        next = loadSnapshotSharingTexts(m_space.db(), m_space.sessionId(), m_snapshot);
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(db);
        if (first && second && *first == *second)
            stamp = first;
    }
    const SnapshotChanges changes = SnapshotChanges::between(m_snapshot, next);
    publish(reason, invalidatedRefIds, animate, std::move(next), changes, stamp, preparedCardLayers);
}

void SnapshotPublisher::publish(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                CanvasSnapshot next, const SnapshotChanges &changes,
                                const std::optional<DatabaseStamp> &stamp,
                                const PreparedCardLayers &preparedCardLayers)
{
    assertGuiThread();
    const Publication publication{reason, invalidatedRefIds, animate, changes, preparedCardLayers};
    m_host.aboutToPublish(publication);
    store(std::move(next));
    m_host.snapshotStored(publication);

    setSnapshotStamp(stamp);
    if (publication.contentMayHaveChanged())
        setFileInfoRevision(m_fileInfoRevision + 1);
    if (changes.relatedFiles)
        setRelatedFilesRevision(m_relatedFilesRevision + 1);
    m_host.published(publication);
}

std::shared_ptr<const CanvasRecordChanges> SnapshotPublisher::recordChangesAgainstPublished(
    const CanvasSnapshot &next) const
{
    const qint64 nextVersion = m_canvasRows->cardsVersionOf(next.cards);
    if (m_publishedCardsVersion >= 0 && nextVersion >= 0) {
        const std::optional<CanvasRowCache::CardChanges> changed =
            m_canvasRows->cardChangesBetween(m_publishedCardsVersion, nextVersion);
        if (changed && changed->countBefore == m_snapshot.cards.size())
            return CanvasRecordChanges::between(m_snapshot, next, {changed->ids, m_canvasRows->keptCardIndex()});
    }
    return CanvasRecordChanges::between(m_snapshot, next);
}

void SnapshotPublisher::store(CanvasSnapshot next)
{
    // Snapshots have no equality: every write notifies.
    assertGuiThread();
    // Changes worked out against another snapshot than the published one describe nothing a view shows.
    if (next.recordChanges && next.recordChanges->basisSerial != m_snapshot.serial)
        next.recordChanges.reset();
    next.serial = nextCanvasSnapshotSerial();
    // The very cards published before keep their version; other cards have one while they are the rows kept now.
    if (!next.cards.isSharedWith(m_snapshot.cards))
        m_publishedCardsVersion = m_canvasRows->cardsVersionOf(next.cards);
    // Cards that each stand where the card of the same id stood keep the positions filed for the published ones.
    const bool positionsKept = m_cardPositions.holds(m_publishCount) && next.recordChanges
        && !next.recordChanges->cardsRealigned
        && next.cards.size() == m_snapshot.cards.size();
    m_snapshot = std::move(next);
    m_staleStandIn = false;
    ++m_publishCount;
    if (positionsKept)
        m_cardPositions.holdFor(m_publishCount);
    notify(Field::snapshot);
}

bool SnapshotPublisher::replaceRelationGroups(QList<RelationGroupWithMembers> groups)
{
    assertGuiThread();
    if (groups == m_snapshot.relationGroups)
        return false;

    CanvasSnapshot next = m_snapshot;
    next.relationGroups = std::move(groups);
    next.recordChanges = CanvasRecordChanges::relationGroupsOnly(m_snapshot);
    store(std::move(next));
    // The snapshot no longer matches any stamp: only the relation groups were reread.
    setSnapshotStamp(std::nullopt);
    setRelatedFilesRevision(m_relatedFilesRevision + 1);
    return true;
}

void SnapshotPublisher::reloadInPlace()
{
    assertGuiThread();
    store(loadSnapshotSharingTexts(m_space.db(), m_space.sessionId(), m_snapshot));
}

const SnapshotPublisher::MenuFacts &SnapshotPublisher::menuFacts() const
{
    assertGuiThread();
    return m_menuFacts.get(m_publishCount, [this] { return MenuFacts::of(m_snapshot); });
}

const QHash<QString, qsizetype> &SnapshotPublisher::cardPositions() const
{
    assertGuiThread();
    // While the published cards are the very rows kept now, the rows' own index is theirs: it is brought along as the
    // rows are patched, so that nothing is filed here per publication.
    if (m_canvasRows->cardsVersionOf(m_snapshot.cards) >= 0)
        return m_canvasRows->keptCardIndex();
    return m_cardPositions.get(m_publishCount, [this] { return positionsById(m_snapshot.cards); });
}

const GroupHierarchy::OverviewSections &SnapshotPublisher::overviewSections() const
{
    assertGuiThread();
    return *sharedOverviewSections();
}

std::shared_ptr<const GroupHierarchy::OverviewSections> SnapshotPublisher::sharedOverviewSections() const
{
    assertGuiThread();
    return m_overviewSections.get(m_publishCount, [this] {
        return std::make_shared<const GroupHierarchy::OverviewSections>(
            GroupHierarchy::overviewSections(m_snapshot.groups, m_snapshot.cards));
    });
}

void SnapshotPublisher::bumpFileInfoRevision() { setFileInfoRevision(m_fileInfoRevision + 1); }

void SnapshotPublisher::bumpSpaceMetaRevision() { setSpaceMetaRevision(m_spaceMetaRevision + 1); }

// Waiting for an ingest's placement ------------------------------------------------------------------------------

bool SnapshotPublisher::isIngestPlacementRunning() const
{
    return m_gate.isIngestPlacementInFlight() && m_host.ingestFlow().task();
}

bool SnapshotPublisher::deferUntilIngestPlacement(IngestCheck check, std::function<void(SnapshotPublisher &)> action)
{
    assertGuiThread();
    if (!isIngestPlacementRunning())
        return false;
    const FlowSlot &ingest = m_host.ingestFlow();
    const qint64 generation = ingest.generation();
    const auto stillCurrent = [generation](SnapshotPublisher &self) {
        return self.m_host.ingestFlow().generation() == generation;
    };
    ingest.whenFinished([weak = m_self, check, stillCurrent, action = std::move(action)] {
        const auto self = weak.lock();
        if (!self || !stillCurrent(*self))
            return; // the ingest was given up: the action is dropped
        // Queued, so actions deferred behind one placement run in the order they were deferred.
        QMetaObject::invokeMethod(
            self.get(),
            [weak, check, stillCurrent, action] {
                const auto again = weak.lock();
                if (again && (check == IngestCheck::AtEnd || stillCurrent(*again)))
                    action(*again);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace zelvo
