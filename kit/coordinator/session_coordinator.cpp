#include "kit/coordinator/session_coordinator.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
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
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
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
    // The history's continuations hold a pointer that shares the coordinator's count.
    coordinator->m_history->setSelf(std::shared_ptr<CanvasHistory>(coordinator, coordinator->m_history.get()));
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

SessionCoordinator::SessionCoordinator(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                                       const QDateTime &historyBaselineAt, Services services,
                                       std::optional<PreparedWorkspaceCanvas> preparedCanvas)
    : m_context(std::make_unique<SpaceContext>(std::move(db), sessionId, historyBaselineAt, std::move(services))),
      m_db(m_context->db()), m_sessionId(m_context->sessionId()),
      m_historyBaselineAt(m_context->historyBaselineAt()), m_services(m_context->services()),
      m_sessionStore(&m_context->sessionStore()), m_refStore(&m_context->refStore()),
      m_applyEngine(&m_context->applyEngine()), m_applyRunner(&m_context->applyRunner()),
      m_editGate(std::make_unique<EditGate>(*m_context))
{
    assertGuiThread();
    // The parts' observed fields count as the coordinator's own for its once-per-turn `changed`.
    connect(m_editGate.get(), &EditGate::fieldChanged, this,
            [this] { requestChanged(); });
    m_historyHost = makeHistoryHost();
    m_history = std::make_unique<CanvasHistory>(*m_context, *m_editGate, *m_historyHost);
    connect(m_history.get(), &CanvasHistory::fieldChanged, this, [this] { requestChanged(); });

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
}

SessionCoordinator::~SessionCoordinator()
{
    // The history goes first: nothing of it may reach the coordinator's members while they are destroyed.
    m_history.reset();
}

bool SessionCoordinator::isApplyRunning() const
{
    assertGuiThread();
    return m_applyRunner->isRunning();
}

bool SessionCoordinator::isObserved(Field field) { return fieldObserved[int(field)]; }

QString SessionCoordinator::fieldName(Field field) { return fieldTableName(field); }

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

void SessionCoordinator::didSetAuditSessionActive(bool) { reconcileRightDockForAudit(); }

void SessionCoordinator::reconcileRightDockForAudit()
{
    const AuditDockRules::Reconciled reconciled =
        AuditDockRules::reconcileRightDock(isAuditDocked(), m_wasAuditDockedForRightDock, m_rightDock);
    setRightDock(reconciled.rightDock);
    m_wasAuditDockedForRightDock = reconciled.wasAuditDocked;
}

// Callbacks and feedback ------------------------------------------------------------------------------------------

QRectF SessionCoordinator::shelfDropZone(QPointF screenPoint) const
{
    assertGuiThread();
    return m_shelfDropZoneAtScreenPoint ? m_shelfDropZoneAtScreenPoint(screenPoint) : QRectF();
}

// Edit gate and language-change guard -----------------------------------------------------------------------------

bool SessionCoordinator::hasRenameOrOrganizeInFlight() const
{
    assertGuiThread();
    return m_selectionMove.has_value();
}

bool SessionCoordinator::isAuditDocked() const
{
    assertGuiThread();
    // No organize flow runs in this space yet: it never holds the dock.
    return AuditDockRules::isAuditDocked(m_auditSessionActive, m_selectionMove.has_value(), false, false);
}

bool SessionCoordinator::isBusyForLanguageChange() const
{
    return hasRenameOrOrganizeInFlight() || m_pendingGroupRenameSuggestion || m_groupEditPrefilledFromSuggestion
        || isAuditDocked();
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
