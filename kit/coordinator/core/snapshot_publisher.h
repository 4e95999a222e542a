#pragma once

// The published canvas snapshot of an open space: loading it, rebuilding it on the GUI thread or reloading it on a
// worker, and publishing it with its database stamp and the revisions that tell views what to read again.

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/card_layer_ref.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/publication_memo.h"
#include "kit/coordinator/core/snapshot_menu_facts.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/core/snapshot_reload.h"

#include <QFuture>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class CanvasRowCache;
class DatabaseQueue;
class EditGate;
class FlowSlot;
class SpaceContext;
struct PreparedWorkspaceCanvas;
namespace GroupHierarchy {
struct OverviewSections;
} // namespace GroupHierarchy

// The table's one-token name of the stamp type (the coordinator's field types name it the same).
using OptDatabaseStamp = std::optional<DatabaseStamp>;

/// Owns the snapshot of the space the canvas shows and publishes every new one. What the other features do about a
/// publication (panels, selection, search, the canvas view) they do in the three hooks of its `Host`, in the order
/// the hooks run. Lives on the GUI thread; every entry point asserts that. Publishes its fields as the coordinator
/// does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class SnapshotPublisher final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the publisher, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// One publication as the hooks see it; its references live as long as the hook call.
    struct Publication
    {
        RebuildReason reason;
        /// The references whose pictures and details the canvas draws again.
        const QSet<QString> &invalidatedRefIds;
        bool animate;
        /// What the new snapshot changes against the one it replaces.
        const SnapshotChanges &changes;
        /// Card layers built ahead for the new snapshot's cards.
        const PreparedCardLayers &preparedCardLayers;

        /// More than positions may have changed: file details, membership, the search set.
        bool contentMayHaveChanged() const { return reason != RebuildReason::PositionOnly; }
    };

    /// What the publisher needs of the space beyond its context and edit gate: the ingest whose placement holds
    /// publications back, and the reactions of the other features to a publication.
    class Host
    {
    public:
        virtual ~Host() = default;

        /// The flow of the background ingest: while its placement runs, rebuilds and reloads wait for its end.
        virtual const FlowSlot &ingestFlow() const = 0;
        /// Before the new snapshot is stored.
        virtual void aboutToPublish(const Publication &publication) = 0;
        /// The new snapshot is stored; its stamp and the revisions are not yet.
        virtual void snapshotStored(const Publication &publication) = 0;
        /// The publication is complete: snapshot, stamp and revisions.
        virtual void published(const Publication &publication) = 0;
        /// A reload's snapshot is published: the groups of these references are laid out again.
        virtual void reflowGroupsOfChangedRefs(const QSet<QString> &refIds) = 0;
    };

    /// Takes the prepared canvas's snapshot while it is still current (or, stale, when it stands in for a reload that
    /// follows), else loads the snapshot between two equal stamps. Publishes nothing.
    SnapshotPublisher(const SpaceContext &space, const EditGate &gate, Host &host,
                      const std::optional<PreparedWorkspaceCanvas> &prepared, QObject *parent = nullptr);
    ~SnapshotPublisher() override;

    /// The snapshot is still the prepared one that a write made stale: the owner requests a reload as soon as it
    /// can. Any snapshot stored since clears it.
    bool isStaleStandIn() const { return m_staleStandIn; }
    /// The stand-in's stamp could not be read as the space opened, since another thread held the connection: it may
    /// well be current. The owner checks it with `checkStandInOnWorker` rather than reading it again whole.
    bool isUncheckedStandIn() const { return m_staleStandIn && m_uncheckedStandInStamp.has_value(); }
    /// Reads the stamp of an unchecked stand-in on a worker. Where it equals the stamp the stand-in was read at and
    /// nothing was published or asked of the publisher (a rebuild, a reload) since, the stand-in is taken as current
    /// at that stamp on the GUI thread, as the constructor takes a prepared canvas found current, and `landed(true)`
    /// runs; otherwise `landed(false)`, and the stand-in stays what it was (the owner reloads it).
    void checkStandInOnWorker(std::function<void(bool current)> landed);
    /// The constructor took the prepared canvas's snapshot as current: what was read with it still holds.
    bool adoptedPreparedAsCurrent() const { return m_adoptedPreparedAsCurrent; }

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released.
    void setSelf(std::weak_ptr<SnapshotPublisher> self);

    // Fields ------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Loading -----------------------------------------------------------------------------------------------------
    /// The stored cards and groups the canvas shows: cards of trashed files leave (a card whose reference is unknown
    /// stays), and groups left without a visible member leave with them.
    struct ShownRows
    {
        QList<CardRecord> cards;
        QList<GroupRecord> groups;
    };
    static ShownRows shownRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                               const QHash<QString, FileRefRecord> &refsById);
    /// The ids of the trashed files among `refsById`.
    static QSet<QString> trashedRefIds(const QHash<QString, FileRefRecord> &refsById);
    /// `shownRows` with the trashed files already picked out (`trashedRefIds` of the references), for a caller that
    /// keeps them while the references stay the same.
    static ShownRows shownRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                               const QSet<QString> &trashedRefIds);

    /// Everything the canvas of the space shows. Never throws: a part whose read fails is empty.
    static CanvasSnapshot loadSnapshot(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId);
    /// The same, sharing the storage of every text that did not change with `sharingWith` (the snapshot it follows),
    /// so that what still holds the earlier one's texts does not keep a second copy alive.
    static CanvasSnapshot loadSnapshotSharingTexts(const std::shared_ptr<DatabaseQueue> &db,
                                                   const QString &sessionId, const CanvasSnapshot &sharingWith);
    /// Tests only: runs between the load's read of the files and its read of the cards (each read is its own).
    static inline void (*afterFilesReadForTests)() = nullptr;
    /// Only what a view of `window` (canvas coordinates) shows of the space, for a first frame drawn while the whole
    /// snapshot is still being read: the cards whose frames meet the window and that show as themselves at their own
    /// places (loose, in open plain groups drawn as cards all the way up, or of a group that is gone); the groups
    /// they lie in and every group drawn at its own place (loose, or inside a group that shows its cards) whose frame
    /// the window meets, collapsed groups, tile grids and blocks among them, with every group around and inside them
    /// and all of those groups' cards, since what a group draws rests on all its members; their files and the spaces
    /// that hold those files. As the whole load does, cards of trashed files leave and blocks are laid out. Left out:
    /// the other loose cards, links, relations and what only plans read (the destination folders, the language). One
    /// read, which decodes only what the window holds and the groups it keeps; its rows are picked out of the
    /// space's by position. Never published and never edited. Never throws: a failed read is empty.
    static CanvasSnapshot loadWindowSnapshot(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                             const QRectF &window);
    /// The relation groups with a member among the cards' files, ordered by natural key. Never throws.
    static QList<RelationGroupWithMembers> loadRelationGroups(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QList<CardRecord> &cards);

    // Publishing --------------------------------------------------------------------------------------------------

    /// Reloads the snapshot (or takes `preloadedSnapshot`, which reflects `preloadedStamp` when one is given) and
    /// publishes it. Deferred while ingested files are being placed: it runs once the placement ended, unless a newer
    /// ingest took its place.
    void rebuild(RebuildReason reason, const QSet<QString> &invalidatedRefIds = {}, bool animate = false,
                 std::optional<CanvasSnapshot> preloadedSnapshot = {},
                 const PreparedCardLayers &preparedCardLayers = {},
                 const std::optional<DatabaseStamp> &preloadedStamp = {});
    /// Publishes a snapshot read on a worker whose changes were worked out there against the snapshot published as
    /// `loaded.basis` says (see `publicationCount`). Once another snapshot has been published since, or while
    /// ingested files are being placed, it goes through `rebuild` with the snapshot preloaded instead.
    void publishLoaded(RebuildReason reason, bool animate, LoadedSnapshot loaded);
    /// How many snapshots were stored so far: the basis of a snapshot loaded off the GUI thread.
    qint64 publicationCount() const { return m_publishCount; }

    /// What the canvas menus read of the stored snapshot at every evaluation; each is a walk over the whole space.
    using MenuFacts = SnapshotMenuFacts;
    /// The menu facts of the stored snapshot, worked out at the first call after each store (or taken from the
    /// canvas prepared for the space, while its snapshot is the one published).
    const MenuFacts &menuFacts() const;
    /// Where each card of the stored snapshot stands in its cards, by card id: a reader of the selection finds the
    /// selected cards through it instead of walking the whole space. The kept rows' index while the published cards
    /// are those rows, the positions of the snapshot before while every card stands where it stood, else worked out at
    /// the first call after a store. Valid until the next edit or store.
    const QHash<QString, qsizetype> &cardPositions() const;
    /// The stored snapshot's groups as an overview lists them, worked out at the first call after each store (or
    /// taken from the canvas prepared for the space, while its snapshot is the one published).
    const GroupHierarchy::OverviewSections &overviewSections() const;
    /// The same sections, shared: a reader that keeps them across a publication keeps them alive (the reference
    /// `overviewSections` gives holds only until the next store).
    std::shared_ptr<const GroupHierarchy::OverviewSections> sharedOverviewSections() const;
    /// Reloads the snapshot on a worker and publishes it as `rebuild` does once it is in; requests made meanwhile
    /// are served by one follow-up reload. Deferred while ingested files are being placed.
    void requestReload(SnapshotReloadRequest request);
    /// Requests a reload after files changed on disk (the search set may change); the future ends once the snapshot
    /// it read is in.
    QFuture<void> reloadAfterFilesChanged();
    /// A reload runs, or its follow-up waits.
    bool isReloadPending() const;
    /// `replaced` is called on the GUI thread each time a reload replaces a published snapshot of at least `cards`
    /// cards, once that snapshot has been handed to a worker to be freed (a large free the allocator keeps in that
    /// worker's arena); none stops the calls.
    void setLargeSnapshotReplacedListener(qsizetype cards, std::function<void()> replaced);
    /// Replaces the snapshot's relation groups when `groups` differ from them, without reloading the rest and without
    /// the hooks; the stamp goes and the related-files revision moves on. Whether the snapshot was replaced.
    bool replaceRelationGroups(QList<RelationGroupWithMembers> groups);
    /// Reads the snapshot again and stores it without a publication (no hooks, no revisions, the stamp kept): for
    /// tests that change the store under a published snapshot.
    void reloadInPlace();
    /// The files' pictures and details are to be read again.
    void bumpFileInfoRevision();

    /// The space's stored canvas rows, kept between edits: an edit reads them here and publishes what it made of
    /// them.
    CanvasRowCache &canvasRows() { return *m_canvasRows; }
    /// Reads the space's canvas rows on a worker between two equal stamps for `canvasRows`, ahead of any edit, so that
    /// the first edit after the space opened does not read them on the GUI thread. Rows read or offered meanwhile
    /// stay; the rows are taken only while the database is still where they were read.
    void readCanvasRowsAhead();
    /// The space's own record (its name) is to be read again.
    void bumpSpaceMetaRevision();

Q_SIGNALS:
    /// An observed field changed (the snapshot, which has no equality, at every write). Emitted synchronously.
    void fieldChanged(zelvo::SnapshotPublisher::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(SnapshotPublisher)

    /// Publishes `next`, whose changes against the published snapshot are already known, with the stamp it
    /// reflects: the hooks, the snapshot, its stamp and the revisions, in a fixed order.
    void publish(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate, CanvasSnapshot next,
                 const SnapshotChanges &changes, const std::optional<DatabaseStamp> &stamp,
                 const PreparedCardLayers &preparedCardLayers);
    /// Publishes `loaded`, whose changes were worked out against the published snapshot, and frees the snapshot it
    /// replaces on a worker.
    void publishReplacingOffThread(const SnapshotReloadRequest &request, LoadedSnapshot loaded);
    /// Stores a new snapshot: one publication more.
    void store(CanvasSnapshot next);

    /// Ingested files are being placed on the canvas by a running ingest.
    bool isIngestPlacementRunning() const;
    /// Whether `action` runs when the ingest whose placement runs now has ended only while no newer ingest took its
    /// place by then (`AtEnd`), or also by the later turn on which it runs (`AtEndAndWhenRun`).
    enum class IngestCheck { AtEnd, AtEndAndWhenRun };
    /// Runs `action` on a turn after the running ingest ended, as `check` says; false (nothing deferred) when no
    /// placement runs.
    bool deferUntilIngestPlacement(IngestCheck check, std::function<void(SnapshotPublisher &)> action);

    SnapshotReloader &reloader();
    bool deliverReload(const LoadedSnapshot &loaded, SnapshotReloadRequest &request);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    Host &m_host;
    std::weak_ptr<SnapshotPublisher> m_self;
    std::shared_ptr<SnapshotReloader> m_reloader;
    qsizetype m_largeSnapshotCards = 0;
    std::function<void()> m_largeSnapshotReplaced;
    std::unique_ptr<CanvasRowCache> m_canvasRows;
    /// The kept rows' version of the published cards while they are the very list the rows held then; -1 when not.
    qint64 m_publishedCardsVersion = -1;
    /// The changes of `next` against the published snapshot, through the kept rows' journal where both lists are
    /// lists the rows held.
    std::shared_ptr<const CanvasRecordChanges> recordChangesAgainstPublished(const CanvasSnapshot &next) const;
    /// One more at every stored snapshot: a reload that began before a newer snapshot was published is stale.
    qint64 m_publishCount = 0;
    void adoptPreparedFacts(const PreparedWorkspaceCanvas &prepared);
    // Kept with the publication count it was worked out for: every write of the snapshot after construction goes
    // through `store`, which counts it, so a fact with the current count cannot describe an older snapshot.
    mutable PublicationMemo<MenuFacts> m_menuFacts;
    mutable PublicationMemo<QHash<QString, qsizetype>> m_cardPositions;
    mutable PublicationMemo<std::shared_ptr<const GroupHierarchy::OverviewSections>> m_overviewSections;
    bool m_staleStandIn = false;
    bool m_adoptedPreparedAsCurrent = false;
    /// The stamp an unchecked stand-in was read at (see `isUncheckedStandIn`).
    std::optional<DatabaseStamp> m_uncheckedStandInStamp;
    /// One more at every rebuild or reload asked for: a stand-in's check that saw one come is not taken.
    qint64 m_requestCount = 0;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
