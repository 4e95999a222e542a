#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/session_coordinator_search.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/dock/agent_dock_state.h"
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

/// The archive state read with a canvas prepared for this database and space; none when it was not read ahead.
std::optional<bool> archivedReadAhead(const std::optional<PreparedWorkspaceCanvas> &prepared, const SpaceContext &space)
{
    if (!prepared || !prepared->matches(space.db().get(), space.sessionId()))
        return std::nullopt;
    return prepared->isArchived;
}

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
    coordinator->m_publisher->setSelf(std::shared_ptr<SnapshotPublisher>(coordinator, coordinator->m_publisher.get()));
    coordinator->m_viewLink->setSelf(std::shared_ptr<ViewLink>(coordinator, coordinator->m_viewLink.get()));
    coordinator->m_watching->setSelf(std::shared_ptr<WatchAndIngest>(coordinator, coordinator->m_watching.get()));
    // Its flows resume only while it lives.
    coordinator->m_relatedFiles->setSelf(
        std::shared_ptr<RelatedFiles>(coordinator, coordinator->m_relatedFiles.get()));
    coordinator->m_cardEditing->setSelf(std::shared_ptr<CardEditing>(coordinator, coordinator->m_cardEditing.get()));
    // New loose cards are relocation's to look at; the card editing lives inside the coordinator it calls.
    coordinator->m_cardEditing->setRelocationScheduler([space = coordinator.get()](const QStringList &cardIds) {
        relocationSuggestions(*space).scheduleRelocate(cardIds);
    });
    coordinator->m_viewRequests->setSelf(
        std::shared_ptr<ViewRequests>(coordinator, coordinator->m_viewRequests.get()));
    coordinator->m_transfers->setSelf(std::shared_ptr<FileTransfers>(coordinator, coordinator->m_transfers.get()));
    coordinator->m_audit->setSelf(std::shared_ptr<Audit>(coordinator, coordinator->m_audit.get()));
    coordinator->m_navigation->setSelf(std::shared_ptr<Navigation>(coordinator, coordinator->m_navigation.get()));
    coordinator->m_renaming->setSelf(std::shared_ptr<Renaming>(coordinator, coordinator->m_renaming.get()));
    // The landed runs and whether an applied plan can be undone are read on a worker, and then on the runner after
    // every plan run.
    coordinator->m_audit->readAppliedPlans();
    // Copies that imports killed mid-way left behind go, and the space says that those files were not saved.
    coordinator->m_viewRequests->sweepInterruptedImports();
    // A space opened without its viewport read ahead (a small one, opened at once) reads it on a worker now, so that
    // it is known when the view attaches or new cards are placed under the view point.
    coordinator->m_viewLink->readStoredViewport();
    // The aspect back-fill continues after construction; its result comes back only while the coordinator lives.
    coordinator->m_watching->startImageAspectBackfill();
    // The rows the first edit starts from are read on a worker now, not by that edit on the GUI thread; a stale
    // stand-in's reload reads them with the snapshot.
    if (coordinator->m_publisher->isUncheckedStandIn())
        coordinator->checkStandIn();
    else if (coordinator->m_publisher->isStaleStandIn())
        coordinator->reloadStaleStandIn();
    else
        coordinator->m_publisher->readCanvasRowsAhead();
    coordinator->startOpeningHeal();
    return coordinator;
}

void SessionCoordinator::startOpeningHeal()
{
    assertGuiThread();
    std::optional<OpeningHeal> heal = std::exchange(m_openingHeal, std::nullopt);
    if (!heal)
        return;
    // With the heal planned ahead, it is written on a worker while nothing was written since (and made anew there
    // otherwise); without, it is planned and written there against the published snapshot (read again on a worker
    // first when that snapshot carries no stamp).
    if (heal->plan) {
        Q_ASSERT(heal->stamp);
        m_watching->healPlannedGroupFrames(std::move(*heal->plan), std::move(*heal->stamp));
    } else
        m_watching->healStaleGroupFramesOffGuiThread();
}

SessionCoordinator::Hosts::Hosts(SessionCoordinator &coordinator)
    : publisher(makePublisherHost(coordinator)),
      viewLink(makeViewLinkHost(coordinator)),
      history(makeHistoryHost(coordinator)),
      watching(makeWatchingHost(coordinator)),
      selection(makeSelectionHost(coordinator)),
      relatedFiles(makeRelatedFilesHost(coordinator)),
      editing(makeEditingHost(coordinator)),
      viewRequests(makeViewRequestsHost(coordinator)),
      transfers(makeTransfersHost(coordinator)),
      audit(makeAuditHost(coordinator)),
      navigation(makeNavigationHost(coordinator)),
      docks(makeDocksHost(coordinator)),
      renaming(makeRenamingHost(coordinator)),
      selectionMove(makeSelectionMoveHost(coordinator))
{
}

SessionCoordinator::SessionCoordinator(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                                       const QDateTime &historyBaselineAt, Services services,
                                       std::optional<PreparedWorkspaceCanvas> preparedCanvas)
    : m_context(std::make_unique<SpaceContext>(std::move(db), sessionId, historyBaselineAt, std::move(services))),
      m_db(m_context->db()), m_sessionId(m_context->sessionId()),
      m_services(m_context->services()), m_sessionStore(&m_context->sessionStore()),
      m_refStore(&m_context->refStore()), m_hosts(std::make_unique<Hosts>(*this)),
      m_editGate(std::make_unique<EditGate>(*m_context, archivedReadAhead(preparedCanvas, *m_context))),
      m_publisher(std::make_unique<SnapshotPublisher>(*m_context, *m_editGate, *m_hosts->publisher, preparedCanvas)),
      m_snapshot(m_publisher->snapshot()),
      m_viewLink(std::make_unique<ViewLink>(*m_context, *m_editGate, *m_hosts->viewLink)),
      m_canvasView(m_viewLink->canvasView()),
      m_history(std::make_unique<CanvasHistory>(*m_context, *m_editGate, *m_hosts->history)),
      m_watching(std::make_unique<WatchAndIngest>(*m_context, *m_editGate, *m_history, *m_hosts->watching))
{
    assertGuiThread();
    // The parts' observed fields count as the coordinator's own for its once-per-turn `changed`.
    connect(m_editGate.get(), &EditGate::fieldChanged, this,
            [this] { requestChanged(); });
    connect(m_history.get(), &CanvasHistory::fieldChanged, this, [this] { requestChanged(); });
    connect(m_publisher.get(), &SnapshotPublisher::fieldChanged, this, [this] { requestChanged(); });
    connect(m_viewLink.get(), &ViewLink::fieldChanged, this, [this] { requestChanged(); });
    connect(m_watching.get(), &WatchAndIngest::fieldChanged, this, [this] { requestChanged(); });
    m_selection = std::make_unique<Selection>(*m_hosts->selection);
    connect(m_selection.get(), &Selection::fieldChanged, this, [this] { requestChanged(); });
    m_relatedFiles = std::make_unique<RelatedFiles>(*m_context, *m_editGate, *m_history, *m_hosts->relatedFiles);
    connect(m_relatedFiles.get(), &RelatedFiles::fieldChanged, this, [this] { requestChanged(); });
    m_fileNotes = std::make_unique<FileNotes>(*m_context, *m_editGate);
    m_groupNotes = std::make_unique<GroupNotes>(*m_context, *m_editGate, *m_publisher);
    m_editingCore = std::make_unique<EditingCore>(*m_context, *m_editGate, *m_history, *m_publisher, *m_viewLink,
                                                  *m_hosts->editing);
    m_cardEditing = std::make_unique<CardEditing>(*m_editingCore);
    m_groupEditing = std::make_unique<GroupEditing>(*m_editingCore, *m_cardEditing);
    connect(m_groupEditing.get(), &GroupEditing::fieldChanged, this, [this] { requestChanged(); });
    m_associationEditing = std::make_unique<AssociationEditing>(*m_editingCore);
    m_transferEditing = std::make_unique<TransferEditing>(*m_editingCore, *m_cardEditing);
    m_blockEditing = std::make_unique<BlockEditing>(*m_editingCore, *m_cardEditing);
    m_viewRequests = std::make_unique<ViewRequests>(*m_context, *m_editGate, *m_history, *m_viewLink,
                                                    *m_hosts->viewRequests);
    connect(m_viewRequests.get(), &ViewRequests::fieldChanged, this, [this] { requestChanged(); });
    m_transfers = std::make_unique<FileTransfers>(*m_context, *m_editGate, *m_publisher, *m_hosts->transfers);
    connect(m_transfers.get(), &FileTransfers::fieldChanged, this, [this] { requestChanged(); });
    m_audit = std::make_unique<Audit>(*m_context, *m_editGate, *m_history, *m_hosts->audit);
    connect(m_audit.get(), &Audit::fieldChanged, this, [this] { requestChanged(); });
    m_navigation = std::make_unique<Navigation>(*m_context, *m_editGate, *m_history, *m_hosts->navigation);
    m_navigation->setSearchProducer(makeCommandSearchProducer(*this));
    connect(m_navigation.get(), &Navigation::fieldChanged, this, [this] { requestChanged(); });
    m_docks = std::make_unique<Docks>(*m_hosts->docks);
    connect(m_docks.get(), &Docks::fieldChanged, this, [this] { requestChanged(); });
    makeToolDock();
    m_renaming = std::make_unique<Renaming>(*m_context, *m_editGate, *m_hosts->renaming);
    connect(m_renaming.get(), &Renaming::fieldChanged, this, [this] { requestChanged(); });
    // Files waiting to be merged are placed clear of what the canvas shows: measured off the GUI thread as it changes.
    connect(m_publisher.get(), &SnapshotPublisher::fieldChanged, m_watching.get(), [this](SnapshotPublisher::Field field) {
        if (field == SnapshotPublisher::Field::snapshot)
            m_watching->prepareContentFramesAhead();
    });
    // The template input previews the files as the canvas shows them.
    connect(m_publisher.get(), &SnapshotPublisher::fieldChanged, m_renaming.get(), [this](SnapshotPublisher::Field field) {
        if (field == SnapshotPublisher::Field::snapshot)
            m_renaming->snapshotChanged();
    });
    m_audit->setSelectionMoveHost(*m_hosts->selectionMove);
    // A shown preflight is built again when relations may have changed: as a scan is asked for, and as it ends.
    connect(m_relatedFiles.get(), &RelatedFiles::relationScanRequested, m_audit.get(), &Audit::relationsChanged);
    connect(m_relatedFiles.get(), &RelatedFiles::relationScanEnded, m_audit.get(), &Audit::relationsChanged);
    // Understanding of files.
    m_understanding = std::make_unique<UnderstandingTasks>(*m_context, *m_editGate, *m_publisher);
    connect(m_understanding.get(), &UnderstandingTasks::fieldChanged, this, [this] { requestChanged(); });

    // The archive state read ahead stands with the snapshot read with it: when the publisher did not take that one
    // as current, something was written since (an archive made while the space was being opened, say), and the state
    // is read again here.
    // A stand-in whose stamp could not be read keeps it until its check on a worker lands (the connection is busy:
    // a read here would wait for it), and reads it again then unless the stand-in was found current.
    if (archivedReadAhead(preparedCanvas, *m_context) && !m_publisher->adoptedPreparedAsCurrent()
        && !m_publisher->isUncheckedStandIn())
        m_editGate->readArchivedState(*m_context);
    m_archivedReadAheadUnchecked =
        archivedReadAhead(preparedCanvas, *m_context).has_value() && m_publisher->isUncheckedStandIn();

    // Layers and the watch plan of a canvas prepared for this database and space are adopted even when stale.
    if (preparedCanvas && preparedCanvas->matches(m_db.get(), m_sessionId)) {
        m_viewLink->adoptPreparedLayers(preparedCanvas->layers);
        m_viewLink->adoptAttachPreparation(preparedCanvas->attachPreparation);
        m_watching->adoptPreparedWatch(preparedCanvas->watch);
        // Only this space's link writes its viewport, and it was not open while the canvas was read: the viewport
        // read then is the stored one even when a write raced the snapshot.
        if (preparedCanvas->storedViewport)
            m_viewLink->adoptStoredViewport(*preparedCanvas->storedViewport);
        // The name read with the snapshot stands while the published snapshot is the one read with it (also a stale
        // one standing in: the reload that replaces it comes at another stamp, and the name is read again then).
        if (preparedCanvas->spaceName) {
            const auto stamp = m_publisher->snapshotStamp();
            m_spaceNameRead = SpaceNameRead{m_publisher->spaceMetaRevision(), stamp ? stamp->changes : -1,
                                            stamp ? stamp->dataVersion : -1, *preparedCanvas->spaceName};
        }
    }

    languageChangeCoordinators().removeIf([](const QPointer<SessionCoordinator> &entry) { return entry.isNull(); });
    languageChangeCoordinators().append(this);

    // Every opening heals its stale group frames on a worker (`create` starts it): a space opened from a prepared
    // canvas the publisher took as current writes the heal planned with it, if any; a space whose snapshot was read
    // here has its heal planned and written there against that snapshot, so the GUI thread neither reads the rows
    // again nor waits for the heal's commit. A stale snapshot standing in is healed once the reload that replaces it
    // is in (`create` asks for it).
    if (m_publisher->isUncheckedStandIn())
        m_uncheckedStandInHeal = OpeningHeal{preparedCanvas->heal, *preparedCanvas->stamp};
    else if (!m_publisher->isStaleStandIn()) {
        if (preparedCanvas && preparedCanvas->matches(m_db.get(), m_sessionId) && preparedCanvas->stamp
            && m_publisher->snapshotStamp() == preparedCanvas->stamp)
            m_openingHeal = OpeningHeal{preparedCanvas->heal, *preparedCanvas->stamp};
        else
            m_openingHeal = OpeningHeal{};
    }
    startToolDock();
}

void SessionCoordinator::checkStandIn()
{
    assertGuiThread();
    Q_ASSERT(m_publisher->isUncheckedStandIn());
    Q_ASSERT(m_uncheckedStandInHeal);
    // The stamp is read on a worker: found unchanged, the stand-in is current, and the space goes on as if it had
    // been taken as current on opening (the rows read ahead, the heal planned with it written). Otherwise it is read
    // again whole, as any stale stand-in.
    m_publisher->checkStandInOnWorker([weak = m_self](bool current) {
        const std::shared_ptr<SessionCoordinator> self = weak.lock();
        if (!self)
            return;
        std::optional<OpeningHeal> heal = std::exchange(self->m_uncheckedStandInHeal, std::nullopt);
        if (!current) {
            if (std::exchange(self->m_archivedReadAheadUnchecked, false))
                self->m_editGate->readArchivedState(*self->m_context);
            self->reloadStaleStandIn();
            return;
        }
        self->m_archivedReadAheadUnchecked = false;
        // The name read with the snapshot was read at the stamp the snapshot now carries: it stands at that stamp.
        const std::optional<DatabaseStamp> stamp = self->m_publisher->snapshotStamp();
        if (stamp && self->m_spaceNameRead && self->m_spaceNameRead->stampChanges == -1
            && self->m_spaceNameRead->revision == self->m_publisher->spaceMetaRevision()) {
            self->m_spaceNameRead->stampChanges = stamp->changes;
            self->m_spaceNameRead->stampVersion = stamp->dataVersion;
        }
        self->m_publisher->readCanvasRowsAhead();
        self->m_openingHeal = std::move(heal);
        self->startOpeningHeal();
    });
}

void SessionCoordinator::reloadStaleStandIn()
{
    assertGuiThread();
    // Also after an unchecked stand-in's check that saw a newer snapshot published: the reload and the heal after it
    // run as they would have had the stand-in been taken for stale on opening.
    // The snapshot is read again on a worker; its group frames are healed against the one that comes in, planned and
    // written on a worker, and what the heal writes is read again on a worker too.
    SnapshotReloadRequest request;
    request.reason = RebuildReason::SearchSetMayChange;
    request.whenSettled.push_back([weak = m_self] {
        if (const std::shared_ptr<SessionCoordinator> self = weak.lock())
            self->m_watching->healStaleGroupFramesOffGuiThread();
    });
    m_publisher->requestReload(std::move(request));
}

SessionCoordinator::~SessionCoordinator()
{
    // The controllers and the history go first (the controllers before the history they step through): nothing of
    // them may reach the coordinator's members while they are destroyed.
    m_understanding.reset();
    m_toolDock.reset();
    m_renaming.reset();
    m_navigation.reset();
    m_transfers.reset();
    m_audit.reset();
    m_viewRequests.reset();
    m_blockEditing.reset();
    m_transferEditing.reset();
    m_associationEditing.reset();
    m_groupEditing.reset();
    m_cardEditing.reset();
    m_editingCore.reset();
    m_watching.reset();
    m_relatedFiles.reset();
    m_history.reset();
    m_viewLink.reset();
}

bool SessionCoordinator::isApplyRunning() const
{
    assertGuiThread();
    return m_context->applyRunner().isRunning();
}

bool SessionCoordinator::isObserved(Field field) { return fieldObserved[int(field)]; }

QString SessionCoordinator::fieldName(Field field) { return fieldTableName(field); }

void SessionCoordinator::logError(const std::exception &error) { logCoordinatorError(error); }

// Edit gate and language-change guard -----------------------------------------------------------------------------

bool SessionCoordinator::hasRenameOrOrganizeInFlight() const
{
    assertGuiThread();
    // A rename input, task, proposal or generation, the selection move, the preflight and an organize run or its
    // pending proposal are what can be.
    const Organize *organize = existingOrganize(*this);
    return m_renaming->renameInput() || m_renaming->renameTask() || m_renaming->renameProposal()
        || m_renaming->renameProgress() || m_audit->selectionMove() || m_audit->preflightLoading() || m_audit->preflightDraft()
        || (organize && organize->holdsDock());
}

FlowGates::Facts SessionCoordinator::flowFacts() const
{
    assertGuiThread();
    // Every fact whose state the space keeps is read. A name suggestion waiting for the group editor
    // (`pendingGroupRenameSuggestion`) is not one being made, and holds only the language change.
    FlowGates::Facts facts{
        .orderChangesAccepted = m_editGate->orderChangeAvailability().isAvailable(),
        .renameOrOrganizeInFlight = hasRenameOrOrganizeInFlight(),
        .auditDocked = m_audit->isAuditDocked(),
        .renameErrorShown = m_renaming->renameError().has_value(),
        .applyResultOpen = m_audit->applyResultSummary().has_value(),
        .auditSessionActive = m_audit->auditSessionActive(),
        .selectionMovePending = m_audit->selectionMove().has_value(),
        .groupSelected = m_selection->selectedGroupId().has_value(),
        .marqueeHoldsGroups = !m_selection->spatialSelectionGroupIds().isEmpty(),
        .compareOpen = !m_viewRequests->compareRefs().isEmpty(),
    };
    if (const Organize *organize = existingOrganize(*this)) {
        facts.organizeProposalAwaitsReview = organize->organizeProposal().has_value();
        facts.organizeInProgress = organize->organizeProgress().has_value();
        // A run's task, or a rule partition's, holds the organize task field.
        facts.smartOrganizeRunning = organize->smartOrganizeRunning();
    }
    if (const RelocationSuggestions *relocation = existingRelocationSuggestions(*this))
        facts.relocateInFlight = relocation->relocateInFlight();
    if (const GroupAI *ai = existingGroupAI(*this))
        facts.groupNameSuggestionRunning = ai->groupRenameSuggestionInFlightId().has_value();
    return facts;
}

bool SessionCoordinator::isBusyForLanguageChange() const
{
    // Relocation writes understanding in the space's language while its batches run.
    const RelocationSuggestions *relocation = existingRelocationSuggestions(*this);
    return hasRenameOrOrganizeInFlight() || m_groupEditing->pendingGroupRenameSuggestion()
        || m_groupEditing->groupEditPrefilledFromSuggestion() || m_audit->isAuditDocked()
        || (relocation && (relocation->relocateInFlight() || relocation->activeRelocateBatches() > 0));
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
            entry->m_publisher->rebuild(RebuildReason::SearchSetMayChange);
    }
}

} // namespace zelvo
