// The coordinator's side of watching, new files, ingest and archive: what the controller reaches of the space, the
// review inbox and the ingest indicator that read the inspector, and the groups of changed files laid out again.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/clock.h"
#include "kit/coordinator/changed_ref_reflow.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/snapshot_reload.h"
#include "kit/coordinator/watch_work.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

/// The watching controller's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::WatchingHost final : public WatchAndIngest::Host
{
public:
    explicit WatchingHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    const CanvasSnapshot &publishedSnapshot() const override { return m_c.m_snapshot; }
    std::optional<DatabaseStamp> publishedSnapshotStamp() const override { return m_c.m_publisher->snapshotStamp(); }
    void rebuild(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate) override
    {
        m_c.m_publisher->rebuild(reason, invalidatedRefIds, animate);
    }
    void requestSnapshotReload(SnapshotReloadRequest request) override
    {
        m_c.m_publisher->requestReload(std::move(request));
    }
    void reloadSnapshotInPlace() override
    {
        m_c.m_publisher->reloadInPlace();
    }
    bool isViewAttached() const override { return m_c.m_canvasView != nullptr; }
    std::optional<CanvasViewport> storedViewport() const override { return m_c.m_viewLink->storedViewport(); }
    QSizeF cardRenderSize(const CardRecord &card) const override { return m_c.m_editing->cardRenderSize(card); }
    void filesChangedOnDisk() override { m_c.m_publisher->bumpFileInfoRevision(); }
    void looseCardsPlaced(const QStringList &cardIds) override { m_c.m_editing->scheduleRelocate(cardIds); }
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

private:
    SessionCoordinator &m_c;
};

std::unique_ptr<WatchAndIngest::Host> SessionCoordinator::makeWatchingHost()
{
    return std::make_unique<WatchingHost>(*this);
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
    setInspectorOpen(true);
    m_watching->requestReviewScene();
}

void SessionCoordinator::reportInspectorReviewFooterOnScreen(bool onScreen)
{
    setInspectorReviewFooterOnScreen(onScreen);
}

bool SessionCoordinator::showsIngestIslandIndicator() const
{
    assertGuiThread();
    return m_watching->ingestProgress() && !m_inspectorReviewFooterOnScreen;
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
    for (const QUrl &url : std::as_const(urls)) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        co_return;
    // Where the user looks when asking; the blocks land there even when the view moved meanwhile.
    const QPointF origin = m_watching->visibleOrigin();
    const std::weak_ptr<SessionCoordinator> weak = m_self;
    // Reading a dropped folder of thousands of files touches the disk for each: on a worker, never here.
    const QFuture<StagedAddedPaths> reading = QtConcurrent::run(
        &NamedPools::userInitiated(),
        [db = m_db, sessionId = m_sessionId, paths, afterRead = m_services.afterAddedPathsStaged] {
            StagedAddedPaths read = StagedAddedPaths::read(db, sessionId, paths);
            if (afterRead)
                afterRead();
            return read;
        });
    const StagedAddedPaths read = co_await reading;
    if (const std::shared_ptr<SessionCoordinator> self = weak.lock())
        self->placeAddedPaths(read, origin);
}

void SessionCoordinator::placeAddedPaths(const StagedAddedPaths &read, QPointF origin)
{
    assertGuiThread();
    // The space may have stopped taking edits while the paths were read (archived, placing, applying).
    if (!m_editGate->orderChangeAvailability().isAvailable() || read.filesError)
        return;
    std::optional<QString> firstPlaced;
    if (read.choseFiles) {
        QStringList newCardIds;
        try {
            // A file the space already references is reused; the references are saved with the cards placed.
            const std::vector<FileRefRecord> refs =
                m_db->write([&](Database &db) { return m_refStore->reuseOrCreateRefs(read.files, db); });
            newCardIds = m_watching->placeIngestedRefs(refs, origin, true, m_watching->canvasContentFrames());
        } catch (const std::exception &error) {
            logError(error);
            return;
        }
        m_publisher->rebuild(RebuildReason::SearchSetMayChange, {}, true);
        m_editing->scheduleRelocate(newCardIds);
        if (!newCardIds.isEmpty())
            firstPlaced = newCardIds.first();
    }
    // A folder that could not be read ends the list; it was logged on the worker.
    for (const StagedAddedPaths::Folder &folder : read.folders) {
        if (!m_editGate->orderChangeAvailability().isAvailable())
            break;
        try {
            if (const std::optional<QString> groupId = ingestStagedFolderAsGroup(folder, origin, true);
                groupId && !firstPlaced) {
                for (const CardRecord &card : std::as_const(m_snapshot.cards)) {
                    if (card.groupId == groupId) {
                        firstPlaced = card.id;
                        break;
                    }
                }
            }
        } catch (const std::exception &error) {
            logError(error);
            break;
        }
    }
    // What was added may lie below the content, out of view.
    if (firstPlaced)
        m_viewLink->revealCard(*firstPlaced);
}

std::optional<QString> SessionCoordinator::ingestStagedFolderAsGroup(const StagedAddedPaths::Folder &folder,
                                                                     QPointF origin, bool clearOfContent)
{
    assertGuiThread();
    if (folder.staged.empty())
        return std::nullopt;
    const QString name = folder.name;
    std::optional<std::exception_ptr> failure;
    // The placement and the group are one step: one undo takes the folder's cards and its group off again.
    const std::optional<QString> groupId = m_history->step(
        stepRow(CanvasStep::CreateGroup), [&]() -> std::pair<std::optional<QString>, CanvasStepOutcome> {
            QStringList newCardIds;
            try {
                const std::vector<FileRefRecord> refs =
                    m_db->write([&](Database &db) { return m_refStore->reuseOrCreateRefs(folder.staged, db); });
                newCardIds = m_watching->placeIngestedRefs(
                    refs, origin, false, clearOfContent ? m_watching->canvasContentFrames() : QList<QRectF>());
            } catch (...) {
                failure = std::current_exception();
                return {std::nullopt, CanvasStepOutcome::unchanged()};
            }
            if (newCardIds.isEmpty())
                return {std::nullopt, CanvasStepOutcome::unchanged()};
            m_publisher->rebuild(RebuildReason::SearchSetMayChange, {}, true);
            std::optional<QString> made;
            if (m_editGate->orderChangeAvailability().isAvailable())
                made = m_editing->moveCardsToNewGroup(QSet<QString>(newCardIds.cbegin(), newCardIds.cend()), name,
                                                      true);
            if (!made)
                return {std::nullopt, CanvasStepOutcome::changedUnrecorded()};
            // The new cards go with the undo and come back with the redo, as they stand in their group now.
            CanvasShelfTransition cards;
            cards.before.affectedCardIds = QSet<QString>(newCardIds.cbegin(), newCardIds.cend());
            cards.after.affectedCardIds = cards.before.affectedCardIds;
            try {
                for (const CardRecord &card : m_sessionStore->cards(m_sessionId)) {
                    if (cards.after.affectedCardIds.contains(card.id))
                        cards.after.cards.push_back(card);
                }
            } catch (const std::exception &error) {
                // Without the rows the redo could not bring the cards back: the group alone is the step.
                logError(error);
                cards = CanvasShelfTransition();
            }
            std::optional<CanvasShelfTransition> transition;
            if (!cards.before.affectedCardIds.isEmpty())
                transition = std::move(cards);
            return {made, CanvasStepOutcome::recorded(TimelineLocalization::createGroup(name, newCardIds.size()),
                                                      CanvasOperationKind::CreateGroup, std::move(transition))};
        });
    if (failure)
        std::rethrow_exception(*failure);
    return groupId;
}

} // namespace zelvo
