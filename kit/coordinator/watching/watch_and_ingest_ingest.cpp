// New files onto the canvas: placing ingested references, the post-ingest work, merging pending new files at once or
// through the background ingest, and the ingest state with its placement gate.

#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/base/clock.h"
#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/core/canvas_edit_placement.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/settled_canvas_read.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/ingest_placement.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorofuture.h>

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>

namespace zelvo {

namespace {

/// The reload that shows merged cards, animated, running `then` once it is in (nothing when empty).
SnapshotReloadRequest mergedCardsReload(std::function<void()> then = {})
{
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.animate = true;
    if (then)
        reload.whenSettled.push_back(std::move(then));
    return reload;
}

/// Progress of the reading phase is published at most this often (plus once for the last file).
constexpr qint64 kProgressIntervalMs = 50;
constexpr QPointF kVisibleOriginInView{76, 80};

struct ReadOutcome
{
    std::vector<FileRefRecord> records;
    /// The targets' standardized paths, in target order, made here rather than on the GUI thread.
    QStringList standardized;
    bool cancelled = false;
    std::exception_ptr error;
};

struct PlaceOutcome
{
    /// The targets still pending when the placement began: the ones placed (or gone), leaving the pending set.
    QStringList stillPending;
    IngestPlacement::Result result;
    std::exception_ptr error;
};

/// What is placed: the records of the targets that are still pending (files taken out of the pending set meanwhile
/// are not placed). Runs on the placement worker.
std::vector<FileRefRecord> recordsToPlace(const ReadOutcome &read, const QStringList &targets,
                                          const QSet<QString> &pending, QStringList &stillPending)
{
    QSet<QString> standardized;
    for (qsizetype i = 0; i < targets.size() && i < read.standardized.size(); ++i) {
        if (pending.contains(targets[i])) {
            stillPending.append(targets[i]);
            standardized.insert(read.standardized[i]);
        }
    }
    std::vector<FileRefRecord> kept;
    for (const FileRefRecord &record : read.records) {
        if (standardized.contains(record.currentPath))
            kept.push_back(record);
    }
    return kept;
}

/// The pending ones among `paths`, once each, in order.
QStringList pendingTargets(const QSet<QString> &pending, const QStringList &paths)
{
    QStringList targets;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (pending.contains(path) && !seen.contains(path)) {
            seen.insert(path);
            targets.append(path);
        }
    }
    return targets;
}

struct MergedGroupOutcome
{
    /// False when the space was archived meanwhile, or (with `error`) when the write failed.
    bool written = false;
    /// The canvas as it stood before the group; nothing when it could not be read (the group is then not undoable).
    std::optional<CanvasUndoSnapshot> before;
    std::exception_ptr captureError;
    std::exception_ptr error;
};

/// Reads the canvas as it stands, then makes the folder's group around its merged cards. Runs on a worker.
MergedGroupOutcome writeMergedGroup(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                    const QString &groupName, const QRectF &frame,
                                    const std::vector<SessionStore::GroupMemberPlacement> &members,
                                    const QDateTime &capturedAt)
{
    MergedGroupOutcome outcome;
    SessionStore store(db);
    try {
        // Archived since the merge: the space is read-only and its cards stay loose.
        if (store.session(sessionId).status == SessionRecord::Status::Archived)
            return outcome;
    } catch (...) {
        outcome.error = std::current_exception();
        return outcome;
    }
    try {
        outcome.before =
            db->read([&](Database &database) { return readCanvasUndoSnapshot(database, sessionId, capturedAt); });
    } catch (...) {
        outcome.captureError = std::current_exception();
    }
    try {
        store.createGroupWithMembers(sessionId, groupName, Source::User, frame.x(), frame.y(), frame.width(),
                                     frame.height(), false, members);
        outcome.written = true;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

/// The frames of the groups and loose cards of `snapshot`; pure, so that a worker can make them too.
QList<QRectF> ingestContentFramesOf(const CanvasSnapshot &snapshot)
{
    // One measure for every card, as the host's would be made for each: its index of the groups made once.
    const GroupReflow measure(snapshot.groups, {}, snapshot.refsById);
    return canvas_edit_placement::remainingContent(
        snapshot.groups, snapshot.cards, {}, [&measure](const CardRecord &card) { return measure.cardRenderSize(card); });
}

bool existsAt(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

/// Takes the files that are gone since they arrived out of `targets`: they are not placed, and one of them no longer
/// stops the others.
QStringList takeVanished(QStringList &targets)
{
    QStringList vanished;
    targets.removeIf([&](const QString &path) {
        if (existsAt(path))
            return false;
        vanished.append(path);
        return true;
    });
    return vanished;
}

/// The cards for those of `refs` that have none yet, in masonry columns at `origin` (with `clearOf`, the free spot
/// below what the block would cover), in layout order; `withCard` takes in the references they show.
std::vector<SessionStore::CardPlacement> ingestedCardPlacements(const std::vector<FileRefRecord> &refs,
                                                                QSet<QString> &withCard, QPointF origin,
                                                                bool looseLayout, const QList<QRectF> &clearOf)
{
    std::vector<const FileRefRecord *> kept;
    QList<double> heights;
    for (const FileRefRecord &ref : refs) {
        if (withCard.contains(ref.id))
            continue; // an ingest never gives a file a second card
        withCard.insert(ref.id);
        kept.push_back(&ref);
        heights.append(WatchAndIngest::ingestCardHeightEstimate(ref.aspectRatio));
    }
    std::vector<SessionStore::CardPlacement> placements;
    if (kept.empty())
        return placements;
    const int cols = looseLayout ? CanvasLayout::looseImportColumns(heights) : 5;
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(heights, cols);
    if (!clearOf.isEmpty()) {
        // The block as a group around it would stand: never over what the canvas shows already.
        origin = CanvasLayout::freeBlockOrigin(origin, layout.contentSize, clearOf);
    }
    placements.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        placements.push_back({kept[i]->id, origin.x() + layout.positions[qsizetype(i)].x(),
                              origin.y() + layout.positions[qsizetype(i)].y()});
    return placements;
}

QStringList idsOfRefs(const std::vector<FileRefRecord> &refs)
{
    QStringList refIds;
    refIds.reserve(qsizetype(refs.size()));
    for (const FileRefRecord &ref : refs)
        refIds.append(ref.id);
    return refIds;
}

} // namespace

/// What the worker of a merge of a few files wrote, or why it wrote nothing.
struct WatchAndIngest::MergeWritten
{
    /// The targets gone since they arrived: they leave the pending set whatever became of the others.
    QStringList vanished;
    /// The targets still there, in order: they leave the pending set once their cards are written.
    QStringList merged;
    /// One per staged file, in order (files that already had a card included).
    std::vector<FileRefRecord> refs;
    /// The new cards in layout order.
    QStringList cardIds;
    /// The space was archived before the write could run: nothing was written and the files stay pending.
    bool archived = false;
    /// The write failed as a whole (the transaction rolled back): the files stay pending.
    std::exception_ptr error;
};

// Placement --------------------------------------------------------------------------------------------------------

double WatchAndIngest::ingestCardHeightEstimate(std::optional<double> aspectRatio)
{
    if (!aspectRatio || !(*aspectRatio > 0))
        return 146;
    const double height = 162 / *aspectRatio;
    return height <= 90 ? 120 : 30 + std::min(height, 320.0);
}

QList<QRectF> WatchAndIngest::canvasContentFrames() const
{
    if (hasContentFramesAhead())
        return m_contentFramesAhead->second;
    return ingestContentFramesOf(m_host.publishedSnapshot());
}

bool WatchAndIngest::hasContentFramesAhead() const
{
    return m_contentFramesAhead && m_contentFramesAhead->first == m_host.publishedSnapshotPublication();
}

void WatchAndIngest::prepareContentFramesAhead()
{
    assertGuiThread();
    // With nothing left to merge, frames made for an older snapshot are only memory.
    if (m_pendingNewFilePaths.isEmpty()) {
        if (!hasContentFramesAhead())
            m_contentFramesAhead.reset();
        return;
    }
    const qint64 publication = m_host.publishedSnapshotPublication();
    if (m_contentFramesAheadMaking == publication || hasContentFramesAhead())
        return;
    m_contentFramesAheadMaking = publication;
    // The snapshot's lists are shared with the worker, never copied: the GUI thread's own copy detaches on a write.
    runOffGuiThread(
        this, watchUtilityPool(),
        [snapshot = m_host.publishedSnapshot()] { return ingestContentFramesOf(snapshot); },
        [weak = m_self, publication](QList<QRectF> frames) {
            const std::shared_ptr<WatchAndIngest> self = weak.lock();
            if (!self)
                return;
            if (self->m_contentFramesAheadMaking == publication)
                self->m_contentFramesAheadMaking = -1;
            // Frames of a snapshot published over meanwhile are of no use.
            if (self->m_host.publishedSnapshotPublication() == publication)
                self->m_contentFramesAhead.emplace(publication, std::move(frames));
        });
}

QStringList WatchAndIngest::placeIngestedRefs(const std::vector<FileRefRecord> &refs, QPointF origin,
                                                  bool looseLayout, const QList<QRectF> &clearOf)
{
    assertGuiThread();
    const QStringList refIds = idsOfRefs(refs);
    // Only these files' cards are read: a read of every card of a large space stalled the GUI thread.
    QSet<QString> withCard;
    {
        const WatchPhaseTimer timer("merge: cards already placed");
        withCard = m_space.db()->read([&](Database &db) { return IngestPlacement::refIdsWithCard(db, m_space.sessionId(), refIds); });
    }
    const std::vector<SessionStore::CardPlacement> placements =
        ingestedCardPlacements(refs, withCard, origin, looseLayout, clearOf);
    QStringList cardIds;
    if (!placements.empty()) {
        const WatchPhaseTimer writeTimer("merge: card rows");
        for (const CardRecord &card : m_space.sessionStore().addCards(m_space.sessionId(), placements))
            cardIds.append(card.id);
        if (m_watchAdmission)
            m_watchAdmission->noteRefs(refs);
        // Not an undo entry of its own: inside a step it marks that step, outside it ends the redo region. Nothing
        // is recorded, so the canvas is not captured (a read of every card) for it.
        m_history.step(stepRow(CanvasStep::OutsideStep), CanvasUndoSnapshot{},
                          [] { return CanvasStepOutcome::changedUnrecorded(); });
    }
    schedulePostIngestWork(refIds);
    return cardIds;
}

void WatchAndIngest::notePlacedRefs(const std::vector<FileRefRecord> &refs, bool cardsPlaced)
{
    assertGuiThread();
    if (cardsPlaced && m_watchAdmission)
        m_watchAdmission->noteRefs(refs);
    schedulePostIngestWork(idsOfRefs(refs));
}

void WatchAndIngest::schedulePostIngestWork(const QStringList &refIds)
{
    assertGuiThread();
    if (refIds.isEmpty())
        return;
    // Each back-fill runs to its end: a newer one only takes the slot over.
    m_nativeMetaBackfillFlow.start(
        [db = m_space.db(), sessionId = m_space.sessionId(), refIds,
         archived = m_gate.isArchived()](FlowSlot::Flow flow) -> QCoro::Task<void> {
            if (archived)
                co_return;
            // Metadata of images, videos and audio files that have none yet; a failure leaves it missing until later.
            auto backfill = flow.run(watchUtilityPool(), [db, sessionId, refIds] {
                try {
                    FileRefStore(db, sessionId).backfillMissingNativeMeta(refIds);
                } catch (...) {
                    logCaught();
                }
            });
            co_await backfill;
        });
    // Right behind it: the relations among the space's files, new ones included (the gate may refuse).
    m_host.scheduleRelationScan();
}

QPointF WatchAndIngest::visibleOrigin() const
{
    assertGuiThread();
    // Without a view the view point stands for the canvas point.
    if (!m_host.isViewAttached())
        return kVisibleOriginInView;
    // The attached view shows the space's stored viewport: translation (x, y) and scale. Its link knows it (read
    // ahead with the snapshot, or when the view attached); an unreadable one gives the view point itself.
    if (const std::optional<CanvasViewport> viewport = m_host.storedViewport()) {
        if (viewport->scale > 0 && std::isfinite(viewport->scale))
            return QPointF((kVisibleOriginInView.x() - viewport->x) / viewport->scale,
                           (kVisibleOriginInView.y() - viewport->y) / viewport->scale);
    }
    return kVisibleOriginInView;
}

// Merging --------------------------------------------------------------------------------------------------------

void WatchAndIngest::mergeNewFiles()
{
    // In the order of their paths, as a folder merged as a group is: the pending set keeps no order of its own, so
    // the cards would otherwise be laid out in a different jumble on every run.
    QStringList all(m_pendingNewFilePaths.cbegin(), m_pendingNewFilePaths.cend());
    std::sort(all.begin(), all.end());
    mergeNewFiles(all);
}

void WatchAndIngest::mergeNewFiles(const QStringList &paths)
{
    assertGuiThread();
    const WatchPhaseTimer timer("ingest: merge request");
    if (!m_gate.orderChangeAvailability().isAvailable() || m_ingestProgress)
        return;
    QStringList targets = pendingTargets(m_pendingNewFilePaths, paths);
    if (targets.isEmpty())
        return;
    if (targets.size() >= m_activeAsyncIngestThreshold) {
        beginAsyncIngest(targets, std::nullopt);
        return;
    }
    beginImmediateMerge(targets, std::nullopt);
}

WatchAndIngest::MergeWritten WatchAndIngest::writeMergedFiles(const std::shared_ptr<DatabaseQueue> &db,
                                                              const QString &sessionId, QStringList targets,
                                                              QPointF origin, bool looseLayout,
                                                              const std::function<QList<QRectF>()> &content)
{
    MergeWritten written;
    written.vanished = takeVanished(targets);
    written.merged = targets;
    if (targets.isEmpty())
        return written;
    try {
        const FileRefStore refStore(db, sessionId);
        std::vector<FileRefRecord> staged;
        {
            const WatchPhaseTimer timer("merge worker: files staged");
            staged = refStore.stageRecords(targets, FileRefStore::ImportScope::FilesOnly);
        }
        QList<QRectF> clearOf;
        {
            const WatchPhaseTimer timer("merge worker: content frames");
            clearOf = content();
        }
        const WatchPhaseTimer timer("merge worker: references and cards");
        db->write([&](Database &database) {
            const std::optional<SessionRecord> space = SessionRecord::fetchOne(database, sessionId);
            if (!space)
                throw SessionStore::StoreError::sessionNotFound(sessionId);
            // Archived since the merge began: the space is read-only now.
            if (space->status == SessionRecord::Status::Archived) {
                written.archived = true;
                return;
            }
            written.refs = refStore.reuseOrCreateRefs(std::move(staged), database);
            // Only these files' cards are read, never every card of the space.
            QSet<QString> withCard = IngestPlacement::refIdsWithCard(database, sessionId, idsOfRefs(written.refs));
            const std::vector<SessionStore::CardPlacement> placements =
                ingestedCardPlacements(written.refs, withCard, origin, looseLayout, clearOf);
            for (const CardRecord &card : SessionStore::addCards(sessionId, placements, database))
                written.cardIds.append(card.id);
        });
    } catch (...) {
        // Rolled back as a whole: nothing of it stands.
        written.refs.clear();
        written.cardIds.clear();
        written.error = std::current_exception();
    }
    return written;
}

void WatchAndIngest::beginImmediateMerge(const QStringList &targets, const std::optional<QString> &groupName)
{
    assertGuiThread();
    Q_ASSERT(m_gate.orderChangeAvailability().isAvailable());
    // The frames to keep clear of: made ahead for the published snapshot, or measured on the worker from the
    // snapshot's lists, shared with it and never copied here.
    std::function<QList<QRectF>()> content;
    if (hasContentFramesAhead())
        content = [frames = m_contentFramesAhead->second] { return frames; };
    else
        content = [snapshot = m_host.publishedSnapshot()] { return ingestContentFramesOf(snapshot); };
    const QPointF origin = visibleOrigin();
    // Held before the event loop runs again and until the cards are written and noted: no other edit, merge or ingest
    // comes between the canvas the block was placed against and its writes.
    m_gate.beginBackgroundEdit();
    m_immediateMergeFlow.start([db = m_space.db(), sessionId = m_space.sessionId(), targets, origin, groupName,
                                content = std::move(content)](FlowSlot::Flow flow) -> QCoro::Task<void> {
        using Resume = FlowSlot::Resume;
        // Past its start the merge is not stopped: what the worker writes is noted and shown while the controller
        // lives.
        auto write = flow.run(
            canvasEditWritePool(),
            [db, sessionId, targets, origin, loose = !groupName, content] {
                return writeMergedFiles(db, sessionId, targets, origin, loose, content);
            },
            Resume::WhileOwnerLives);
        const std::optional<MergeWritten> written = co_await write;
        const auto self = flow.resume<WatchAndIngest>(Resume::WhileOwnerLives);
        if (!self)
            co_return;
        if (!written) {
            // The write never ran (its pool gave it up): nothing landed, and the gate opens again for the next edit.
            self->m_gate.endBackgroundEdit();
            co_return;
        }
        self->finishImmediateMerge(*written, groupName);
    });
}

void WatchAndIngest::finishImmediateMerge(const MergeWritten &written, const std::optional<QString> &groupName)
{
    assertGuiThread();
    const WatchPhaseTimer timer("merge: written");
    removePending(written.vanished);
    if (written.error || written.archived) {
        m_gate.endBackgroundEdit();
        if (written.error)
            logCoordinatorError(written.error); // the targets stay pending, so the user can try again
        return;
    }
    if (written.merged.isEmpty()) {
        m_gate.endBackgroundEdit();
        return;
    }
    if (!written.cardIds.isEmpty()) {
        if (m_watchAdmission)
            m_watchAdmission->noteRefs(written.refs);
        // Not an undo entry of its own: it ends the redo region. Nothing is recorded, so the canvas is not captured
        // (a read of every card) for it. Archived meanwhile (after the write), the history is gone and stays so.
        if (!m_gate.isArchived())
            m_history.step(stepRow(CanvasStep::OutsideStep), CanvasUndoSnapshot{},
                           [] { return CanvasStepOutcome::changedUnrecorded(); });
    }
    m_gate.endBackgroundEdit();
    schedulePostIngestWork(idsOfRefs(written.refs));
    if (groupName)
        finishMergeNewFilesAsGroup(written.merged, written.cardIds, *groupName);
    else
        finishMergeNewFiles(written.merged, written.cardIds);
}

void WatchAndIngest::finishMergeNewFiles(const QStringList &targets, const QStringList &newCardIds)
{
    // The cards are written: the files leave the pending set now, and the canvas shows them once the snapshot,
    // read off the GUI thread, is in (a burst of merges and batches shares one reload).
    removePending(targets);
    m_host.requestSnapshotReload(mergedCardsReload([weak = m_self, newCardIds] {
        if (const auto self = weak.lock())
            self->m_host.looseCardsPlaced(newCardIds);
    }));
}

std::optional<QString> WatchAndIngest::directoryGroupName(const QString &directory,
                                                              const std::optional<QString> &containing)
{
    assertGuiThread();
    if (!m_normalizedSourceRootsCache) {
        QSet<QString> roots;
        try {
            for (const QString &source : m_space.sessionStore().session(m_space.sessionId()).sourcePaths)
                roots.insert(normalizePath(expandTilde(source)));
        } catch (...) {
            logCaught();
        }
        setNormalizedSourceRootsCache(roots);
    }
    QString normalized;
    if (containing && m_normalizedPendingPathCache.contains(*containing)) {
        const QString file = m_normalizedPendingPathCache.value(*containing);
        normalized = file.left(std::max<qsizetype>(file.lastIndexOf(u'/'), 1));
    } else {
        normalized = normalizePath(directory);
    }
    if (m_normalizedSourceRootsCache->contains(normalized))
        return std::nullopt; // files directly in a source folder get no group
    const QString name = lastPathComponent(directory);
    if (name.isEmpty() || name == QStringLiteral("/"))
        return std::nullopt;
    return name;
}

void WatchAndIngest::mergeNewFilesAsGroup(const QStringList &paths, const QString &directory)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_ingestProgress)
        return;
    const std::optional<QString> name =
        directoryGroupName(directory, paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first()));
    if (!name) {
        mergeNewFiles(paths);
        return;
    }
    QStringList targets = pendingTargets(m_pendingNewFilePaths, paths);
    std::sort(targets.begin(), targets.end());
    if (targets.isEmpty())
        return;
    if (targets.size() >= m_activeAsyncIngestThreshold) {
        beginAsyncIngest(targets, name);
        return;
    }
    beginImmediateMerge(targets, name);
}

void WatchAndIngest::finishMergeNewFilesAsGroup(const QStringList &targets, const QStringList &newCardIds,
                                                    const QString &groupName)
{
    removePending(targets);
    if (newCardIds.isEmpty()) {
        SnapshotReloadRequest reload;
        reload.reason = RebuildReason::SearchSetMayChange;
        reload.animate = true;
        m_host.requestSnapshotReload(std::move(reload));
        return;
    }
    // The group is laid out from the snapshot that shows the new cards, read off the GUI thread first.
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.animate = true;
    reload.whenSettled.push_back([weak = m_self, newCardIds, groupName] {
        if (const auto self = weak.lock())
            self->groupMergedCards(newCardIds, groupName);
    });
    m_host.requestSnapshotReload(std::move(reload));
}

void WatchAndIngest::groupMergedCards(const QStringList &newCardIds, const QString &groupName)
{
    assertGuiThread();
    if (m_gate.isArchived())
        return; // archived while the snapshot was read: the cards stay loose

    // The group's size: the new cards in five masonry columns, with the header above and margins around.
    const QSet<QString> fresh(newCardIds.cbegin(), newCardIds.cend());
    QList<CardRecord> newCards;
    QList<QSizeF> sizes;
    QList<QRectF> others;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const GroupReflow measure(snapshot.groups, {}, snapshot.refsById);
    for (const CardRecord &card : snapshot.cards) {
        const QSizeF size = measure.cardRenderSize(card);
        if (fresh.contains(card.id)) {
            newCards.append(card);
            sizes.append(size);
        } else {
            others.append(QRectF(QPointF(card.x, card.y), size));
        }
    }
    for (const GroupRecord &group : m_host.publishedSnapshot().groups)
        others.append(QRectF(group.x, group.y, group.w, group.h));
    if (newCards.isEmpty())
        return; // removed from the canvas before they could be grouped
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(sizes, 5);
    constexpr double bodyEmphasisPointSize = 13;
    const QSizeF groupSize(layout.contentSize.width() + 24,
                           layout.contentSize.height() + (bodyEmphasisPointSize + 30) + 12);
    // Below everything already on the canvas, aligned with its left side.
    QPointF corner = visibleOrigin();
    if (!others.isEmpty()) {
        double left = std::numeric_limits<double>::max();
        double bottom = std::numeric_limits<double>::lowest();
        for (const QRectF &frame : others) {
            left = std::min(left, frame.left());
            bottom = std::max(bottom, frame.bottom());
        }
        corner = QPointF(left, bottom + 40);
    }

    std::vector<SessionStore::GroupMemberPlacement> members;
    const QPointF contentOrigin = corner + QPointF(12, bodyEmphasisPointSize + 30);
    for (qsizetype i = 0; i < newCards.size(); ++i)
        members.push_back({newCards[i].id, contentOrigin.x() + layout.positions[i].x(),
                           contentOrigin.y() + layout.positions[i].y(), qint64(i)});

    // The canvas before the group (what its undo restores) and the group itself are read and written on a worker:
    // reading every card, group and link of a large space on the GUI thread stalled it.
    // Counted with the watcher's batches, so that the write is pending watch work until the group is shown.
    const std::shared_ptr<std::atomic<int>> inFlight = m_batchesInFlight;
    inFlight->fetch_add(1);
    const QRectF frame(corner, groupSize);
    const QDateTime capturedAt = m_space.services().clock->now();
    // A newer merge does not stop this one: its group is written, recorded and shown while the controller lives.
    m_mergedGroupFlow.start([db = m_space.db(), sessionId = m_space.sessionId(), inFlight, newCardIds, groupName, frame,
                             members, capturedAt, count = newCards.size()](FlowSlot::Flow flow) -> QCoro::Task<void> {
        using Resume = FlowSlot::Resume;
        auto write = flow.run(
            ingestPool(),
            [db, sessionId, groupName, frame, members, capturedAt] {
                return writeMergedGroup(db, sessionId, groupName, frame, members, capturedAt);
            },
            Resume::WhileOwnerLives);
        const std::optional<MergedGroupOutcome> outcome = co_await write;
        inFlight->fetch_sub(1);
        const auto self = flow.resume<WatchAndIngest>(Resume::WhileOwnerLives);
        if (!outcome || !self)
            co_return;
        if (!outcome->written) {
            if (outcome->error)
                logCoordinatorError(outcome->error); // the cards stay loose, as after a loose merge
            self->m_host.requestSnapshotReload(mergedCardsReload([weak = self->m_self, newCardIds] {
                if (const auto again = weak.lock())
                    again->m_host.looseCardsPlaced(newCardIds);
            }));
            co_return;
        }
        if (outcome->captureError)
            logCoordinatorError(outcome->captureError); // the group stands, without an undo step
        // Archived meanwhile: the history is gone and stays so; the group is shown all the same.
        if (!self->m_gate.isArchived()) {
            // Without the canvas before it there is nothing to record, and nothing is captured now: the canvas
            // already shows the group.
            const QString label = TimelineLocalization::createGroup(groupName, count);
            self->m_history.step(stepRow(CanvasStep::MergeNewFilesAsGroup),
                                 outcome->before.value_or(CanvasUndoSnapshot{}),
                                 [&] {
                                     return outcome->before
                                         ? CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup)
                                         : CanvasStepOutcome::changedUnrecorded();
                                 });
        }
        self->m_host.requestSnapshotReload(mergedCardsReload());
    });
}

// Background ingest ----------------------------------------------------------------------------------------------

/// One background ingest: what it was asked for, and what each phase hands to the next.
struct WatchAndIngest::AsyncIngest
{
    QStringList targets;
    std::optional<QString> groupName;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    std::shared_ptr<Clock> clock;
    /// Travels as a pointer: thousands of records are not copied on the GUI thread.
    std::shared_ptr<const ReadOutcome> read;
    /// The pending set as the placement began (shared, not copied): the worker places only what is still pending.
    QSet<QString> pending;
    QPointF origin;
    std::shared_ptr<const PlaceOutcome> placed;
};

namespace {

/// The reading phase, on a worker: each file examined in turn, progress reported through `report` (done, path).
std::shared_ptr<const ReadOutcome> readIngestTargets(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                     const QStringList &targets, const std::stop_token &stop,
                                                     const Clock &clock,
                                                     const std::function<void(int, const QString &)> &report)
{
    auto shared = std::make_shared<ReadOutcome>();
    ReadOutcome &outcome = *shared;
    const FileRefStore store(db, sessionId);
    QSet<QString> seen;
    qint64 lastReport = std::numeric_limits<qint64>::min() / 2;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (stop.stop_requested()) {
            outcome.cancelled = true;
            return shared;
        }
        try {
            if (std::optional<FileRefRecord> record =
                    store.prepareRecord(targets[i], FileRefStore::ImportScope::FilesOnly, seen))
                outcome.records.push_back(std::move(*record));
        } catch (...) {
            if (existsAt(targets[i])) {
                outcome.error = std::current_exception();
                return shared;
            }
            // Gone since it arrived: not placed, and it leaves the pending set with the others.
        }
        outcome.standardized.append(standardizePath(targets[i]));
        const qint64 now = clock.monotonicMilliseconds();
        if (i + 1 == targets.size() || now - lastReport >= kProgressIntervalMs) {
            lastReport = now;
            report(int(i + 1), targets[i]);
        }
    }
    return shared;
}

/// The placement, on a worker: one transaction that writes the cards (and the folder's group) as a whole.
std::shared_ptr<const PlaceOutcome> placeIngestedRecords(const std::shared_ptr<DatabaseQueue> &db,
                                                         const QString &sessionId, const ReadOutcome &read,
                                                         const QStringList &targets, const QSet<QString> &pending,
                                                         QPointF origin, const std::optional<QString> &groupName)
{
    auto placing = std::make_shared<PlaceOutcome>();
    try {
        const std::vector<FileRefRecord> kept = recordsToPlace(read, targets, pending, placing->stillPending);
        placing->result = IngestPlacement::commit(db, sessionId, kept, origin, groupName);
    } catch (...) {
        placing->error = std::current_exception();
    }
    return placing;
}

} // namespace

void WatchAndIngest::beginAsyncIngest(const QStringList &targets, const std::optional<QString> &groupName)
{
    assertGuiThread();
    setIngestProgress(IngestProgress{0, int(targets.size()), IngestProgress::Phase::Reading, std::nullopt});
    auto ingest = std::make_shared<AsyncIngest>();
    ingest->targets = targets;
    ingest->groupName = groupName;
    ingest->db = m_space.db();
    ingest->sessionId = m_space.sessionId();
    ingest->clock = m_space.services().clock;
    m_ingestFlow.start([ingest](FlowSlot::Flow flow) { return runAsyncIngest(flow, ingest); });
}

QCoro::Task<void> WatchAndIngest::runAsyncIngest(FlowSlot::Flow flow, std::shared_ptr<AsyncIngest> ingest)
{
    using Resume = FlowSlot::Resume;
    // Reading: off the GUI thread; progress travels back as queued calls.
    const std::weak_ptr<WatchAndIngest> weak = flow.owner<WatchAndIngest>();
    const qint64 generation = flow.generation();
    const auto report = [weak, generation](int done, const QString &path) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [weak, done, path, generation] {
                    if (const auto self = weak.lock())
                        self->publishIngestReadingProgress(done, path, generation);
                },
                Qt::QueuedConnection);
    };
    auto reading = flow.run(ingestPool(), [db = ingest->db, sessionId = ingest->sessionId, targets = ingest->targets,
                                           clock = ingest->clock, stop = flow.stopToken(), report] {
        return readIngestTargets(db, sessionId, targets, stop, *clock, report);
    });
    const std::optional<std::shared_ptr<const ReadOutcome>> read = co_await reading;
    {
        const auto self = flow.resume<WatchAndIngest>();
        if (!read || !self)
            co_return; // abandoned: nothing placed, the targets stay pending
        ingest->read = *read;
        if (!self->prepareIngestPlacement(flow, *ingest))
            co_return;
    }

    // From here on the ingest cannot be cancelled: the transaction completes as a whole, and its cards are shown
    // even when the ingest was given up meanwhile (an archive waiting for it).
    auto placing = flow.run(
        ingestPool(),
        [db = ingest->db, sessionId = ingest->sessionId, read = ingest->read, targets = ingest->targets,
         pending = ingest->pending, origin = ingest->origin, groupName = ingest->groupName] {
            return placeIngestedRecords(db, sessionId, *read, targets, pending, origin, groupName);
        },
        Resume::WhileOwnerLives);
    const std::optional<std::shared_ptr<const PlaceOutcome>> placed = co_await placing;
    std::optional<QFuture<void>> shown;
    {
        const auto self = flow.resume<WatchAndIngest>(Resume::WhileOwnerLives);
        if (!placed || !self)
            co_return;
        ingest->placed = *placed;
        shown = self->publishIngestPlacement(flow, *ingest);
        if (!shown) {
            self->endPlacedIngest(flow);
            co_return;
        }
    }

    // The files leave the pending set when their cards are shown, and the ingest ends then.
    auto showing = flow.until(*shown, Resume::WhileOwnerLives);
    const std::optional<FlowSlot::Done> settled = co_await showing;
    const auto self = flow.resume<WatchAndIngest>(Resume::WhileOwnerLives);
    if (!self)
        co_return;
    if (settled) {
        self->removePending(ingest->placed->stillPending);
        if (!ingest->groupName && flow.isCurrent())
            self->m_host.looseCardsPlaced(ingest->placed->result.cardIds);
    }
    self->endPlacedIngest(flow);
}

bool WatchAndIngest::prepareIngestPlacement(const FlowSlot::Flow &flow, AsyncIngest &ingest)
{
    assertGuiThread();
    const WatchPhaseTimer timer("ingest: after reading");
    const ReadOutcome &outcome = *ingest.read;
    const auto endWithoutPlacing = [&] {
        m_ingestFlow.release(flow);
        setIngestProgress(std::nullopt);
    };
    if (outcome.cancelled || outcome.error) {
        if (outcome.error)
            logCoordinatorError(outcome.error);
        endWithoutPlacing();
        return false;
    }
    if (!m_gate.orderChangeAvailability().isAvailable()) {
        endWithoutPlacing(); // archived meanwhile
        return false;
    }
    // The undo or redo asked for meanwhile is held, not dropped: it is carried out once the placement has landed.
    m_history.holdPendingHistoryRestore();
    ingest.pending = m_pendingNewFilePaths;
    const int total = m_ingestProgress ? m_ingestProgress->total : int(ingest.targets.size());
    setIngestProgress(IngestProgress{total, total, IngestProgress::Phase::Placing, std::nullopt});
    m_gate.beginIngestPlacement();
    ingest.origin = visibleOrigin();
    return true;
}

std::optional<QFuture<void>> WatchAndIngest::publishIngestPlacement(const FlowSlot::Flow &flow,
                                                                        const AsyncIngest &ingest)
{
    assertGuiThread();
    const PlaceOutcome &outcome = *ingest.placed;
    if (outcome.error) {
        m_gate.endIngestPlacement();
        logCoordinatorError(outcome.error);
        return std::nullopt;
    }
    const WatchPhaseTimer timer("ingest: placed (whole)");
    const IngestPlacement::Result &result = outcome.result;
    // One undo takes the canvas back to before the group; loose cards only end the redo region.
    if (result.group && result.beforeGrouping) {
        CanvasUndoSnapshot baseline;
        baseline.cards = result.beforeGrouping->cards;
        baseline.groups = result.beforeGrouping->groups;
        baseline.associations = result.beforeGrouping->associations;
        baseline.createdAt = m_space.services().clock->now();
        const QString label = TimelineLocalization::createGroup(result.group->name, result.cardIds.size());
        m_history.step(stepRow(CanvasStep::IngestAsGroup), baseline, [&] {
            return CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup);
        });
    } else if (!result.cardIds.isEmpty()) {
        const WatchPhaseTimer step("ingest: history step");
        // The cards are written and no step is recorded: nothing to capture, only the redo region ends.
        m_history.step(stepRow(CanvasStep::OutsideStep), CanvasUndoSnapshot{},
                        [] { return CanvasStepOutcome::changedUnrecorded(); });
    }
    m_gate.endIngestPlacement();
    if (flow.isCurrent())
        schedulePostIngestWork(result.refIds);
    // The snapshot is read off the GUI thread; the placement was written as a whole, so its cards are shown even when
    // the ingest was given up meanwhile.
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.animate = true;
    QFuture<void> shown = reload.settledFuture();
    m_host.requestSnapshotReload(std::move(reload));
    return shown;
}

void WatchAndIngest::endPlacedIngest(const FlowSlot::Flow &flow)
{
    assertGuiThread();
    if (m_archiveAfterIngestPlacement) {
        m_archiveAfterIngestPlacement = false;
        archiveCurrentSession();
    }
    // A newer ingest may have begun after this one was given up: its state stays.
    if (m_ingestFlow.task() == flow.task() || !m_ingestFlow.task()) {
        m_ingestFlow.release(flow);
        setIngestProgress(std::nullopt);
    }
}

void WatchAndIngest::publishIngestReadingProgress(int done, const QString &currentPath, qint64 generation)
{
    assertGuiThread();
    if (generation != m_ingestFlow.generation() || !m_ingestProgress
        || m_ingestProgress->phase != IngestProgress::Phase::Reading
        || m_ingestProgress->done >= done)
        return; // stale, or would not move forward
    setIngestProgress(IngestProgress{done, m_ingestProgress->total, IngestProgress::Phase::Reading, currentPath});
}

// Ingest state and placement gate ----------------------------------------------------------------------------------

bool WatchAndIngest::canBeginIngest() const
{
    return m_gate.orderChangeAvailability().isAvailable() && !m_ingestProgress;
}

void WatchAndIngest::cancelIngest()
{
    assertGuiThread();
    if (m_ingestProgress && m_ingestProgress->phase == IngestProgress::Phase::Reading)
        abandonInFlightIngest();
}

QCoro::Task<void> WatchAndIngest::awaitAcceptedIngestPlacement()
{
    assertGuiThread();
    if (!m_gate.isIngestPlacementInFlight() || !m_ingestFlow.isRunning())
        co_return;
    QFuture<void> ended = m_ingestFlow.finished();
    co_await ended;
}

bool WatchAndIngest::deferUntilIngestPlacement(std::function<void()> action)
{
    assertGuiThread();
    if (!m_gate.isIngestPlacementInFlight() || !m_ingestFlow.task())
        return false;
    const qint64 generation = m_ingestFlow.generation();
    const std::weak_ptr<WatchAndIngest> weak = m_self;
    m_ingestFlow.whenFinished([weak, generation, action = std::move(action)] {
        const auto self = weak.lock();
        if (!self || self->m_ingestFlow.generation() != generation)
            return; // the ingest was abandoned: the action is dropped
        // Queued, so actions deferred behind one placement run in the order they were deferred.
        QMetaObject::invokeMethod(
            self.get(),
            [weak, generation, action] {
                const auto again = weak.lock();
                if (again && again->m_ingestFlow.generation() == generation)
                    action();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace zelvo
