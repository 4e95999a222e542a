// The coordinator's side of watching, new files, ingest and archive: what the controller reaches of the space, the
// review inbox and the ingest indicator that read the inspector, and the groups of changed files laid out again.

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/changed_ref_reflow.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/watching/added_paths_placement.h"
#include "kit/coordinator/watching/staged_added_paths.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/database/database_queue.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

/// The watching controller's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::WatchingHost final : public CoordinatorPartHost<WatchAndIngest::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    std::optional<DatabaseStamp> publishedSnapshotStamp() const override { return m_c.m_publisher->snapshotStamp(); }
    qint64 publishedSnapshotPublication() const override { return m_c.m_publisher->publicationCount(); }
    void requestSnapshotReload(SnapshotReloadRequest request) override
    {
        m_c.m_publisher->requestReload(std::move(request));
    }
    bool isViewAttached() const override { return m_c.m_canvasView != nullptr; }
    std::optional<CanvasViewport> storedViewport() const override { return m_c.m_viewLink->storedViewport(); }
    QSizeF cardRenderSize(const CardRecord &card) const override { return m_c.m_editingCore->cardRenderSize(card); }
    void filesChangedOnDisk() override { m_c.m_publisher->bumpFileInfoRevision(); }
    void looseCardsPlaced(const QStringList &cardIds) override { m_c.m_cardEditing->scheduleRelocate(cardIds); }
    void scheduleRelationScan() override { m_c.m_relatedFiles->scheduleRelationScan(); }
    void spaceArchived() override
    {
        m_c.setCanvasUndoHint(std::nullopt);
        m_c.setCanvasUndoHintReason(std::nullopt);
        m_c.setCanvasUndoHintDetail(std::nullopt);
        m_c.m_canvasUndoHintTask.cancel();
        m_c.m_canvasUndoHintTask = TaskHandle();
        // The stack browse closes with the read-only space; its host clears the presentation.
        m_c.m_viewRequests->closeStackBrowse();
    }
    void showCommandFeedback(const QString &message, const QString &detail) override
    {
        m_c.setLastCommandMessage(message);
        m_c.setLastCommandFeedbackDetail(detail);
    }
};

std::unique_ptr<WatchAndIngest::Host> SessionCoordinator::Hosts::makeWatchingHost(SessionCoordinator &coordinator)
{
    return std::make_unique<WatchingHost>(coordinator);
}

bool SessionCoordinator::deferUntilIngestPlacement(std::function<void(SessionCoordinator &)> action)
{
    return m_watching->deferUntilIngestPlacement([weak = m_self, action = std::move(action)] {
        if (const auto self = weak.lock())
            action(*self);
    });
}

// Review inbox and ingest indicator ----------------------------------------------------------------------------

bool SessionCoordinator::canOpenReviewInbox() const
{
    return !m_editGate->isArchived() && !m_audit->isAuditDocked();
}

void SessionCoordinator::openReviewInbox()
{
    if (!canOpenReviewInbox())
        return;
    m_docks->openInspector();
    m_watching->requestReviewScene();
}

bool SessionCoordinator::showsIngestIslandIndicator() const
{
    assertGuiThread();
    return m_watching->ingestProgress() && !m_docks->inspectorReviewFooterOnScreen();
}

// Groups of changed files ----------------------------------------------------------------------------------------

void SessionCoordinator::reflowGroupsOfChangedRefs(const QSet<QString> &changedRefIds)
{
    assertGuiThread();
    if (changedRefIds.isEmpty())
        return;
    // The rows are read, laid out and written on a worker against the snapshot just published (it shows the changed
    // references); the canvas follows with a reload read there too. Counted as watch work until it is shown.
    ++m_changedRefReflowsInFlight;
    const std::weak_ptr<SessionCoordinator> weak = m_self;
    runOffGuiThread(
        this, watchUtilityPool(),
        [db = m_db, sessionId = m_sessionId, snapshot = m_snapshot, changedRefIds] {
            return ChangedRefReflow::run(db, sessionId, snapshot, changedRefIds);
        },
        [weak](ChangedRefReflow::Outcome outcome) {
            const std::shared_ptr<SessionCoordinator> self = weak.lock();
            if (!self)
                return;
            --self->m_changedRefReflowsInFlight;
            if (outcome == ChangedRefReflow::Outcome::Raced)
                qCInfo(lcCoordinator) << "[SessionCoordinator] groups of changed files kept their layout: edits kept "
                                         "overtaking it";
            if (outcome != ChangedRefReflow::Outcome::Written)
                return;
            // Not an undo entry: the redo region ends, as after any change the user did not make; nothing recorded,
            // so the canvas is not captured (a read of every row) for it.
            self->m_history->step(stepRow(CanvasStep::OutsideStep), CanvasUndoSnapshot{},
                                  [] { return CanvasStepOutcome::changedUnrecorded(); });
            SnapshotReloadRequest reload;
            reload.reason = RebuildReason::PositionOnly;
            reload.animate = true;
            self->m_publisher->requestReload(std::move(reload));
        });
}

// Adding files and folders -------------------------------------------------------------------------------------

QCoro::Task<void> SessionCoordinator::addFilesByURLs(QList<QUrl> urls)
{
    assertGuiThread();
    if (!m_editGate->orderChangeAvailability().isAvailable() || urls.isEmpty())
        co_return;
    QStringList paths;
    qsizetype notLocal = 0;
    for (const QUrl &url : std::as_const(urls)) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            ++notLocal;
    }
    // Only the user's own files are added: nothing is fetched from elsewhere.
    if (notLocal > 0)
        qCInfo(lcCoordinator).noquote() << "[SessionCoordinator] skipped" << notLocal << "chosen URLs that are not local files";
    if (paths.isEmpty())
        co_return;
    // Where the user looks when asking; the blocks land there even when the view moved meanwhile.
    const QPointF origin = m_watching->visibleOrigin();
    const std::weak_ptr<SessionCoordinator> weak = m_self;
    // Reading a dropped folder of thousands of files touches the disk for each: on a worker, never here.
    QFuture<std::shared_ptr<const StagedAddedPaths>> reading = runPooled(
        NamedPools::userInitiated(),
        [db = m_db, sessionId = m_sessionId, paths, afterRead = m_services.afterAddedPathsStaged] {
            auto read = std::make_shared<const StagedAddedPaths>(StagedAddedPaths::read(db, sessionId, paths));
            if (afterRead)
                afterRead();
            return read;
        });
    std::shared_ptr<const StagedAddedPaths> read = co_await reading;
    // From here the pointer alone holds the staged files; the worker that writes them lets them go.
    reading = {};
    std::optional<QFuture<std::shared_ptr<AddedPathsPlacement>>> placing;
    AddedPathsHistoryMark mark;
    if (const std::shared_ptr<SessionCoordinator> self = weak.lock()) {
        mark = self->addedPathsHistoryMark();
        placing = self->startAddedPathsPlacement(std::move(read), origin);
    }
    if (!placing)
        co_return;
    // Saving thousands of references and cards and gathering them into groups: on a worker too.
    QFuture<std::shared_ptr<AddedPathsPlacement>> writing = *std::exchange(placing, std::nullopt);
    std::shared_ptr<AddedPathsPlacement> placed = co_await writing;
    writing = {};
    std::optional<QFuture<void>> shown;
    if (const std::shared_ptr<SessionCoordinator> self = weak.lock()) {
        --self->m_addedPathsPlacementsInFlight;
        if (placed)
            shown = self->publishAddedPaths(*placed, mark);
    }
    // What is left of the records (the references, the canvas rows before each folder) is freed on a worker.
    if (placed)
        NamedPools::start(watchUtilityPool(), [doomed = std::move(placed)]() mutable { doomed.reset(); });
    if (!shown)
        co_return;
    const QFuture<void> settled = *shown;
    co_await settled;
}

SessionCoordinator::AddedPathsHistoryMark SessionCoordinator::addedPathsHistoryMark() const
{
    return {m_history->nextCanvasUndoStepId(), m_history->canvasTimelineCursor()};
}

std::optional<QFuture<std::shared_ptr<AddedPathsPlacement>>>
SessionCoordinator::startAddedPathsPlacement(std::shared_ptr<const StagedAddedPaths> read, QPointF origin)
{
    assertGuiThread();
    Q_ASSERT(read);
    // The space may have stopped taking edits while the paths were read (archived, placing, applying).
    if (!m_editGate->orderChangeAvailability().isAvailable() || read->filesError)
        return std::nullopt;
    if (!read->choseFiles && read->folders.empty())
        return std::nullopt;
    ++m_addedPathsPlacementsInFlight;
    return runPooled(
        NamedPools::userInitiated(),
        [db = m_db, sessionId = m_sessionId, read = std::move(read), origin, capturedAt = m_services.clock->now(),
         beforeWrite = m_services.beforeAddedPathsWritten]() mutable {
            auto placed = std::make_shared<AddedPathsPlacement>(
                AddedPathsPlacement::write(db, sessionId, *read, origin, capturedAt, beforeWrite));
            read.reset(); // the last reference: thousands of staged records are freed here, not on the GUI thread
            return placed;
        });
}

QFuture<void> SessionCoordinator::publishAddedPaths(AddedPathsPlacement &placed, const AddedPathsHistoryMark &mark)
{
    assertGuiThread();
    if (placed.error) {
        // Nothing of the part that failed was written; the parts before it stand.
        logCoordinatorError(placed.error);
        showCanvasUndoHint(spaceDataUnwritableMessage());
    }
    // Archived meanwhile: the history is gone and stays so; what was written is shown all the same. A step recorded
    // or a move of the timeline meanwhile would put the folders' steps out of order: they end the redo region instead.
    const bool archived = m_editGate->isArchived();
    const bool recordable = !archived && mark == addedPathsHistoryMark();
    const auto endRedoRegion = [&] {
        if (!archived)
            m_history->step(stepRow(CanvasStep::OutsideStep), CanvasUndoSnapshot{},
                            [] { return CanvasStepOutcome::changedUnrecorded(); });
    };
    QStringList looseCardIds;
    std::optional<QString> firstCardId;
    std::optional<QString> firstGroupId;
    if (placed.files) {
        m_watching->notePlacedRefs(placed.files->refs, !placed.files->cardIds.isEmpty());
        if (!placed.files->cardIds.isEmpty()) {
            endRedoRegion();
            looseCardIds = placed.files->cardIds;
            firstCardId = looseCardIds.first();
        }
    }
    for (AddedPathsPlacement::Part &folder : placed.folders) {
        m_watching->notePlacedRefs(folder.refs, !folder.cardIds.isEmpty());
        if (folder.cardIds.isEmpty())
            continue;
        if (!folder.groupId || !folder.before || !recordable) {
            endRedoRegion();
            continue;
        }
        if (!firstCardId && !firstGroupId)
            firstGroupId = folder.groupId;
        // One undo takes the folder's cards and its group off again; the redo brings the cards back as they stand in
        // their group now.
        CanvasShelfTransition cards;
        cards.before.affectedCardIds = QSet<QString>(folder.cardIds.cbegin(), folder.cardIds.cend());
        cards.after.affectedCardIds = cards.before.affectedCardIds;
        cards.after.cards = std::move(folder.groupedCards);
        const QString label = TimelineLocalization::createGroup(folder.folderName, folder.cardIds.size());
        m_history->step(stepRow(CanvasStep::CreateGroup), folder.before, [&] {
            return CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateGroup, std::move(cards));
        });
    }
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.animate = true;
    reload.whenSettled.push_back([weak = m_self, looseCardIds, firstCardId, firstGroupId] {
        const std::shared_ptr<SessionCoordinator> self = weak.lock();
        if (!self)
            return;
        if (!looseCardIds.isEmpty())
            self->m_cardEditing->scheduleRelocate(looseCardIds);
        // What was added may lie below the content, out of view.
        std::optional<QString> reveal = firstCardId;
        if (!reveal && firstGroupId) {
            for (const CardRecord &card : std::as_const(self->m_snapshot.cards)) {
                if (card.groupId == firstGroupId) {
                    reveal = card.id;
                    break;
                }
            }
        }
        if (reveal)
            self->m_viewLink->revealCard(*reveal);
    });
    QFuture<void> shown = reload.settledFuture();
    m_publisher->requestReload(std::move(reload));
    return shown;
}

bool SessionCoordinator::hasPendingWatchWork() const
{
    return m_watching->hasPendingWork() || m_publisher->isReloadPending() || m_changedRefReflowsInFlight > 0;
}

} // namespace zelvo
