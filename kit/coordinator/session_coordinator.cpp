#include "kit/coordinator/session_coordinator.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/coordinator/agent_dock_state.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/read_only_gate_copy.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace zelvo {

namespace {

/// Every live coordinator, held weakly; entries vanish when a coordinator is released.
QList<QPointer<SessionCoordinator>> &languageChangeCoordinators()
{
    static QList<QPointer<SessionCoordinator>> registry;
    return registry;
}

std::atomic<int> understandingActivityCount{0};

constexpr bool fieldObserved[] = {
#define ZELVO_FIELD(kind, Type, name, Name, initial) ZELVO_IS_OBSERVED_##kind,
#define ZELVO_IS_OBSERVED_OBS true
#define ZELVO_IS_OBSERVED_OBSR true
#define ZELVO_IS_OBSERVED_PLAIN false
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
};

} // namespace

std::shared_ptr<SessionCoordinator> SessionCoordinator::create(std::shared_ptr<DatabaseQueue> db,
                                                               const QString &sessionId,
                                                               const QDateTime &historyBaselineAt, Services services,
                                                               std::optional<PreparedWorkspaceCanvas> preparedCanvas)
{
    std::shared_ptr<SessionCoordinator> coordinator(
        new SessionCoordinator(std::move(db), sessionId, historyBaselineAt, std::move(services),
                               std::move(preparedCanvas)),
        [](SessionCoordinator *object) { object->deleteLater(); });
    coordinator->m_self = coordinator;
    // Its flows resume only while it lives.
    coordinator->m_ingestFlow.setOwner(coordinator);
    coordinator->m_relationScanFlow.setOwner(coordinator);
    coordinator->m_imageAspectBackfillFlow.setOwner(coordinator);
    coordinator->m_nativeMetaBackfillFlow.setOwner(coordinator);
    coordinator->m_backfillScanFlow.setOwner(coordinator);
    // The aspect back-fill continues after construction; its result comes back only while the coordinator lives.
    coordinator->startImageAspectBackfill();
    return coordinator;
}

std::unique_ptr<ApplyEngine> SessionCoordinator::makeApplyEngine(const std::shared_ptr<DatabaseQueue> &db,
                                                                 const std::shared_ptr<SafeFileOperations> &files,
                                                                 const std::shared_ptr<Clock> &clock,
                                                                 const std::shared_ptr<OwnFileOperations> &ownOperations)
{
    // The one place the coordinator makes its engine: over the file system and clock it was given, recording its
    // moves in the coordinator's own record, the one its folder watcher reads.
    return std::make_unique<ApplyEngine>(db, files, clock, ownOperations);
}

SessionCoordinator::SessionCoordinator(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                                       const QDateTime &historyBaselineAt, Services services,
                                       std::optional<PreparedWorkspaceCanvas> preparedCanvas)
    : m_db(std::move(db)), m_sessionId(sessionId), m_historyBaselineAt(historyBaselineAt),
      m_services(std::move(services))
{
    Q_ASSERT(m_db);
    assertGuiThread();
    if (!m_services.fileOperations)
        m_services.fileOperations = std::make_shared<SafeFileOperations>();
    if (!m_services.clock)
        m_services.clock = Clock::system();
    if (!m_services.ownFileOperations)
        m_services.ownFileOperations = std::make_shared<OwnFileOperations>(m_services.clock);

    // Services.
    m_applyEngine = makeApplyEngine(m_db, m_services.fileOperations, m_services.clock, m_services.ownFileOperations);
    m_sessionStore = std::make_unique<SessionStore>(m_db);
    m_refStore = std::make_unique<FileRefStore>(m_db, m_sessionId);

    // The snapshot: the prepared one while it is still current, else a fresh load between two equal stamps.
    std::optional<CanvasSnapshot> prepared;
    if (preparedCanvas)
        prepared = preparedCanvas->currentSnapshot(m_db, m_sessionId);
    if (prepared) {
        m_snapshot = std::move(*prepared);
        m_snapshotStamp = preparedCanvas->stamp;
    } else {
        const std::optional<DatabaseStamp> first = DatabaseStamp::read(*m_db);
        m_snapshot = loadSnapshot(m_db, m_sessionId);
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(*m_db);
        if (first && second && *first == *second)
            m_snapshotStamp = first;
    }
    // Layers and the watch plan of a canvas prepared for this database and space are adopted even when stale.
    if (preparedCanvas && preparedCanvas->matches(m_db.get(), m_sessionId)) {
        m_preparedAttachmentLayers = preparedCanvas->layers;
        m_preparedWatch = preparedCanvas->watch;
    }

    try {
        m_isArchived = m_sessionStore->session(m_sessionId).status == SessionRecord::Status::Archived;
    } catch (const std::exception &) {
        m_isArchived = false;
    }
    try {
        const std::vector<LandedTimelineStep> landed = m_applyEngine->landedTimeline(m_sessionId);
        m_landedTimeline = LandedTimelineStepList(landed.begin(), landed.end());
    } catch (const std::exception &) {
        m_landedTimeline.clear();
    }

    languageChangeCoordinators().removeIf([](const QPointer<SessionCoordinator> &entry) { return entry.isNull(); });
    languageChangeCoordinators().append(this);
    if (m_services.agentDockState)
        m_services.agentDockState->observe(this);

    healStaleGroupFrames();
    refreshAppDockPresentation(false);
}

SessionCoordinator::~SessionCoordinator() = default;

void SessionCoordinator::assertGuiThread() const
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "SessionCoordinator", "used off the GUI thread");
}

bool SessionCoordinator::isObserved(Field field) { return fieldObserved[int(field)]; }

QString SessionCoordinator::fieldName(Field field)
{
    return QString::fromLatin1(QMetaEnum::fromType<Field>().valueToKey(int(field)));
}

void SessionCoordinator::notify(Field field)
{
    Q_EMIT fieldChanged(field);
    if (m_changedPending)
        return;
    m_changedPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changedPending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void SessionCoordinator::logError(const std::exception &error) { logCoordinatorError(error); }

// Reactions -------------------------------------------------------------------------------------------------------

void SessionCoordinator::didSetSelectedGroupId(const std::optional<QString> &)
{
    // Selecting or clearing a group always ends a marquee group selection.
    setSpatialSelectionGroupIds({});
}

void SessionCoordinator::didSetSelectedAssociationId(const std::optional<QString> &previous)
{
    if (previous != m_selectedAssociationId && m_canvasView)
        m_canvasView->setAssociationSelection(m_selectedAssociationId);
}

void SessionCoordinator::didSetOrganizeProposal(const std::optional<OrganizeProposal> &) { reconcileRightDockForAudit(); }

void SessionCoordinator::didSetAuditSessionActive(bool) { reconcileRightDockForAudit(); }

void SessionCoordinator::didSetRenameProposal(const std::optional<RenameProposal> &) { scheduleRenameResolve(); }

void SessionCoordinator::reconcileRightDockForAudit()
{
    const AuditDockRules::Reconciled reconciled =
        AuditDockRules::reconcileRightDock(isAuditDocked(), m_wasAuditDockedForRightDock, m_rightDock);
    setRightDock(reconciled.rightDock);
    m_wasAuditDockedForRightDock = reconciled.wasAuditDocked;
}

// Hooks of the feature areas that come later: each keeps its place in the flows above.

void SessionCoordinator::refreshAppDockPresentation(bool) {}

void SessionCoordinator::scheduleRenameResolve() {}

void SessionCoordinator::replaySearch() {}

// Callbacks and feedback ------------------------------------------------------------------------------------------

qint64 SessionCoordinator::requestedHistoryCursor() const
{
    assertGuiThread();
    return m_pendingHistoryTargets.isEmpty() ? m_canvasTimelineCursor : m_pendingHistoryTargets.last();
}

QRectF SessionCoordinator::shelfDropZone(QPointF screenPoint) const
{
    assertGuiThread();
    return m_shelfDropZoneAtScreenPoint ? m_shelfDropZoneAtScreenPoint(screenPoint) : QRectF();
}

// Edit gate and language-change guard -----------------------------------------------------------------------------

ActionAvailability SessionCoordinator::orderChangeAvailability() const
{
    assertGuiThread();
    if (m_isIngestPlacementInFlight)
        return ActionAvailability::unavailable(CanvasFeedbackLocalization::ingestPlacing());
    if (m_isArchived)
        return ActionAvailability::unavailable(ReadOnlyGateCopy::archivedSpaceReadOnly());
    return ActionAvailability::available();
}

bool SessionCoordinator::hasRenameOrOrganizeInFlight() const
{
    assertGuiThread();
    return m_selectionMove || m_renameInput || m_renameProgress || m_renameProposal || m_renameTask
        || m_organizeProgress || m_organizeProposal || m_preflightLoading || m_preflightDraft;
}

bool SessionCoordinator::isAuditDocked() const
{
    assertGuiThread();
    return AuditDockRules::isAuditDocked(m_auditSessionActive, m_selectionMove.has_value(),
                                         m_organizeProgress.has_value(), m_organizeProposal.has_value());
}

bool SessionCoordinator::isBusyForLanguageChange() const
{
    if (hasRenameOrOrganizeInFlight() || m_smartOrganizeTask || m_relocateInFlight || m_activeRelocateBatches > 0
        || m_groupRenameSuggestionInFlightId || m_pendingGroupRenameSuggestion || m_groupEditPrefilledFromSuggestion
        || !m_groupSummaryTaskByGroup.isEmpty() || m_menuProduceTask || m_commandBarPresentationRequest
        || isAuditDocked())
        return true;
    return std::any_of(m_pendingSuggestions.cbegin(), m_pendingSuggestions.cend(),
                       [](const AggregationSuggestion &suggestion) { return suggestion.targetGroupName.has_value(); });
}

void SessionCoordinator::setUnderstandingActivityCount(int count) { understandingActivityCount = count; }

bool SessionCoordinator::hasLanguageChangeBlocker(const DatabaseQueue *db)
{
    if (understandingActivityCount > 0)
        return true;
    for (const QPointer<SessionCoordinator> &entry : languageChangeCoordinators()) {
        if (entry && entry->m_db.get() == db && entry->isBusyForLanguageChange())
            return true;
    }
    return false;
}

void SessionCoordinator::refreshAfterLanguageChange(const DatabaseQueue *db)
{
    // A copy: a rebuild may run code that opens or releases coordinators.
    const QList<QPointer<SessionCoordinator>> coordinators = languageChangeCoordinators();
    for (const QPointer<SessionCoordinator> &entry : coordinators) {
        if (entry && entry->m_db.get() == db)
            entry->rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
}

} // namespace zelvo
