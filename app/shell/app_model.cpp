#include "app/shell/app_model.h"

#include "app/shelf/shelf_panel_controller.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/model_provider_selection.h"
#include "app/shell/search_session.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/heap_trimmer.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_attach_preparation.h"
#include "kit/database/database_stamp.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database_queue.h"
#include "kit/search/cross_space_search_engine.h"
#include "kit/store/session_store.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/shelf/shelf_store.h"
#include "kit/workspace/workspace_service.h"
#include "kit/base/pooled_run.h"

#include <QCoreApplication>
#include <QThread>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>

namespace zelvo {

/// A browse preparing a large space off the GUI thread. Cancelling only marks it: the worker's result is then
/// dropped when it arrives.
struct AppModel::BrowseTask
{
    QString sessionId;
    qint64 generation = 0;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    /// Reads of the canvas made so far: one made stale by a racing write is made again on the worker.
    int reads = 0;
};

namespace {

std::shared_ptr<SessionCoordinator> makeDefaultCoordinator(Preferences &defaults,
                                                           std::shared_ptr<AgentDockState> agentDockState,
                                                           const std::shared_ptr<DatabaseQueue> &db,
                                                           const QString &sessionId, const QDateTime &baseline,
                                                           std::optional<PreparedWorkspaceCanvas> prepared)
{
    SessionCoordinator::Services services;
    // Undo and redo of steps that put cards or shelf items back write them through the shelf's store.
    services.shelfPlacementWriter = std::make_shared<ShelfStore>();
    // The AI flows started from the menus work with the models the settings choose when they start.
    services.chooseModels = [defaults = &defaults] {
        return SpaceModels{selectConfiguredModelProvider(*defaults, AICapability::Text),
                           selectConfiguredModelProvider(*defaults, AICapability::Vision)};
    };
    // The verbs that need a text model are offered while the application's AI status has one.
    services.textModelAvailable = [] { return AIStatusCenter::shared()->textAvailable(); };
    // The agent applications are the application's, shared by every space's dock.
    services.agentDockState = std::move(agentDockState);
    return SessionCoordinator::create(db, sessionId, baseline, std::move(services), std::move(prepared));
}

/// Lets a prepared canvas that will not be opened go. It may hold the only copy of a large space's snapshot and of
/// what was worked out of it, whose frees would take the GUI thread a long turn: those go on a worker. The canvas is
/// left empty. Layers built for it are GUI objects and go here.
void releasePreparedCanvas(PreparedWorkspaceCanvas &canvas)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    auto stale = std::make_shared<PreparedWorkspaceCanvas>(std::move(canvas));
    canvas = PreparedWorkspaceCanvas{};
    stale->layers.clear();
    NamedPools::start(NamedPools::utility(), [stale = std::move(stale)]() mutable { stale.reset(); });
}

/// The snapshot of a space, read between two equal database stamps so the coordinator can adopt it as current; the
/// watch set-up is read alongside, under its own stamp (the space list is read ahead on a worker of its own
/// meanwhile). The heal of stale group frames is left to the opened space, which plans and writes it on a worker
/// once the first frame is up. Nothing of this touches the GUI thread's objects.
AppModel::BrowseResult prepareCanvas(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                     const std::shared_ptr<std::atomic_bool> &cancelled)
{
    PreparedWorkspaceCanvas prepared;
    prepared.database = db;
    prepared.sessionId = sessionId;
    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
    prepared.snapshot = SnapshotPublisher::loadSnapshot(db, sessionId);
    // Read between the stamps too: it stands with the snapshot.
    try {
        const SessionRecord record = SessionStore(db).session(sessionId);
        prepared.spaceName = record.name;
        prepared.isArchived = record.status == SessionRecord::Status::Archived;
    } catch (...) {
        // The window reads them where the space opens.
        logCaughtException(lcAppModel(), "AppModel", QStringLiteral("reading a space's record ahead"));
    }
    const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
    if (before && before == after)
        prepared.stamp = before;
    if (cancelled->load())
        return {};
    prepared.watch = WatchAndIngest::prepareWatch(db, sessionId);
    if (cancelled->load())
        return {};
    // The view attaching to the space is put back where it was left without a read on the GUI thread.
    prepared.storedViewport = StoredViewportRead::read(db, sessionId);
    if (cancelled->load())
        return {};
    // A large space's first application finds the whole-space part worked out: the GUI thread builds what it shows.
    prepared.attachPreparation = CanvasAttachPreparation::makeIfLarge(prepared.snapshot);
    prepared.menuFacts = SnapshotMenuFacts::of(prepared.snapshot);
    prepared.overviewSections = std::make_shared<const GroupHierarchy::OverviewSections>(
        GroupHierarchy::overviewSections(prepared.snapshot.groups, prepared.snapshot.cards));

    AppModel::BrowseResult result;
    result.canvas = std::move(prepared);
    return result;
}

} // namespace

std::shared_ptr<AppModel> AppModel::create(std::shared_ptr<DatabaseQueue> db, Preferences &defaults,
                                           Services services)
{
    return std::shared_ptr<AppModel>(new AppModel(std::move(db), defaults, std::move(services)),
                                     [](AppModel *model) { model->deleteLater(); });
}

AppModel::AppModel(std::shared_ptr<DatabaseQueue> db, Preferences &defaults, Services services)
    : m_db(std::move(db))
    , m_defaults(defaults)
    , m_services(std::move(services))
{
    Q_ASSERT(m_db);
    if (!m_services.makeCoordinator)
        m_services.makeCoordinator = [this, &defaults](const std::shared_ptr<DatabaseQueue> &queue,
                                                       const QString &sessionId, const QDateTime &baseline,
                                                       std::optional<PreparedWorkspaceCanvas> prepared) {
            return makeDefaultCoordinator(defaults, sharedAgentDockState(), queue, sessionId, baseline,
                                          std::move(prepared));
        };
    if (!m_services.createSpace)
        m_services.createSpace = [](const std::shared_ptr<DatabaseQueue> &queue, const QString &folder,
                                    const QDateTime &at) { return WorkspaceService::create(queue, folder, at); };
    if (!m_services.clock)
        m_services.clock = Clock::system();
    if (!m_services.searchEngine)
        m_services.searchEngine = CrossSpaceSearchEngine::create(m_db);
    m_searchSession = std::make_unique<SearchSession>(m_services.searchEngine, m_services.clock);
    if (!m_services.largeSpaceCards)
        m_services.largeSpaceCards = kLargeSpaceCards;
    m_heapTrimmer = std::make_unique<HeapTrimmer>(m_services.clock, HeapTrimmer::kDefaultDelay, m_services.trimHeap);
    setUpOnboarding();
    setUpContentLanguage();
}

AppModel::~AppModel()
{
    if (m_browse)
        m_browse->cancelled->store(true);
    QObject::disconnect(m_placementWatch);
    QObject::disconnect(m_releaseWatch);
}

void AppModel::assertGuiThread() const
{
    Q_ASSERT(QThread::currentThread() == thread());
}

QDateTime AppModel::now() const
{
    return m_services.clock->now();
}

void AppModel::notify(Field field)
{
    Q_EMIT fieldChanged(field);
    if (m_changedScheduled)
        return;
    m_changedScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_changedScheduled = false;
        Q_EMIT changed();
    });
}

void AppModel::logFailure(const char *line) const
{
    logCaughtException(lcAppModel(), "AppModel", QString::fromUtf8(line));
}

bool AppModel::isOpenSpacePlacing() const
{
    return m_coordinator && m_coordinator->editGate().isIngestPlacementInFlight();
}

bool AppModel::isOpenOn(const QString &sessionId) const
{
    return m_coordinator && m_coordinator->context().sessionId() == sessionId;
}

// Deferral while the open space places -------------------------------------------------------------------------

bool AppModel::deferForIngestPlacement(std::function<void(AppModel &)> action)
{
    assertGuiThread();
    if (!isOpenSpacePlacing())
        return false;
    m_deferred.push_back({m_coordinator, std::move(action)});
    scheduleDeferredActions();
    return true;
}

void AppModel::scheduleDeferredActions()
{
    if (m_deferredScheduled)
        return;
    m_deferredScheduled = true;
    // Queued, so a deferred action never runs inside the operation that asked for it.
    QTimer::singleShot(0, this, [weak = weak_from_this()] {
        if (const std::shared_ptr<AppModel> model = weak.lock())
            model->runDeferredActions();
    });
}

void AppModel::runDeferredActions()
{
    m_deferredScheduled = false;
    while (!m_deferred.empty()) {
        if (m_creationsRunning > 0)
            return; // resumed when the creation ends
        const std::shared_ptr<SessionCoordinator> waitedOn = m_deferred.front().coordinator.lock();
        if (waitedOn && waitedOn->editGate().isIngestPlacementInFlight()) {
            watchPlacement(waitedOn);
            return;
        }
        std::function<void(AppModel &)> action = std::move(m_deferred.front().action);
        m_deferred.pop_front();
        // Each action checks its own conditions again and may defer itself behind the others.
        action(*this);
    }
    QObject::disconnect(m_placementWatch);
    QObject::disconnect(m_releaseWatch);
}

void AppModel::watchPlacement(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    QObject::disconnect(m_placementWatch);
    std::weak_ptr<SessionCoordinator> weakCoordinator = coordinator;
    m_placementWatch = connect(&coordinator->editGate(), &EditGate::fieldChanged, this,
                               [this, weakCoordinator](EditGate::Field field) {
                                   if (field != EditGate::Field::isIngestPlacementInFlight)
                                       return;
                                   const auto watched = weakCoordinator.lock();
                                   if (!watched || !watched->editGate().isIngestPlacementInFlight())
                                       scheduleDeferredActions();
                               });
    // A coordinator that goes away places nothing any more.
    QObject::disconnect(m_releaseWatch);
    m_releaseWatch = connect(coordinator.get(), &QObject::destroyed, this, [this] { scheduleDeferredActions(); });
}

// Space list ----------------------------------------------------------------------------------------------------

std::vector<WorkspaceSummary> AppModel::workspaceSummaries()
{
    return summaries();
}

AppModel::SummariesRead AppModel::readSummaries(const std::shared_ptr<DatabaseQueue> &db,
                                                std::optional<DatabaseStamp> known)
{
    Q_ASSERT(db);
    SummariesRead read;
    try {
        const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
        if (known && before == known) {
            read.stamp = before;
            read.unchanged = true;
            return read;
        }
        read.summaries = WorkspaceSummary::loadAll(db);
        // A write racing the read leaves the list without a stamp: the next opening reads it again.
        if (before && before == DatabaseStamp::read(*db))
            read.stamp = before;
    } catch (...) {
        logCaughtException(lcAppModel(), "AppModel", QStringLiteral("reading the space list"));
        read.summaries.reset();
        read.stamp.reset();
    }
    return read;
}

std::vector<WorkspaceSummary> AppModel::summaries()
{
    assertGuiThread();
    // While the open space places, the list held answers and nothing is read; a read under way serves this ask too.
    if (!m_summariesCurrent && !m_summariesLoading && !isOpenSpacePlacing())
        readSummariesAhead();
    return m_summaries;
}

void AppModel::installSummaries(SummariesRead read)
{
    m_summariesCurrent = true;
    if (read.unchanged)
        return;
    if (!read.summaries) {
        // Unreadable: the list held stays; its stamp is unknown, so the next opening reads it again.
        m_summariesStamp.reset();
        return;
    }
    m_summaries = std::move(*read.summaries);
    m_summariesStamp = read.stamp;
    shareSpaceList();
}

void AppModel::takeSummariesReadAfterWrite(SummariesRead read)
{
    ++m_summariesGeneration;
    installSummaries(std::move(read));
}

std::vector<WorkspaceSummary> AppModel::holdListReadAfterWrite(const std::optional<SummariesRead> &read)
{
    if (!read || !read->summaries)
        return {};
    takeSummariesReadAfterWrite(*read);
    return *read->summaries;
}

void AppModel::shareSpaceList()
{
    if (!m_coordinator)
        return;
    QList<SessionRecord> spaces;
    for (const WorkspaceSummary &summary : m_summaries) {
        SessionRecord space;
        space.id = summary.id;
        space.name = summary.name;
        space.status = summary.status;
        space.createdAt = summary.createdAt;
        spaces.append(space);
    }
    m_coordinator->setSpaceList(spaces);
}

void AppModel::readSummariesAhead(bool checkStamp)
{
    assertGuiThread();
    if (m_summariesLoading) {
        // One read at a time, so none can finish before an older one; this one follows it.
        m_summariesReadAgain = m_summariesReadAgain.value_or(true) && checkStamp;
        return;
    }
    m_summariesLoading = true;
    const std::optional<DatabaseStamp> known =
        checkStamp && m_summariesCurrent ? m_summariesStamp : std::optional<DatabaseStamp>();
    const qint64 generation = m_summariesGeneration;
    // The read comes back while the model lives, from a later turn of the event loop.
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_db, known, afterRead = m_services.afterSpaceListReadAhead] {
            SummariesRead read = readSummaries(db, known);
            if (afterRead)
                afterRead();
            return read;
        },
        [this, generation](SummariesRead read) { finishSummariesRead(generation, std::move(read)); });
}

void AppModel::finishSummariesRead(qint64 generation, SummariesRead read)
{
    m_summariesLoading = false;
    // A write through the model since the read started voids it: the list that write handed back, or a read
    // started after it, stands. While the open space places, the list held stays as it is; it is read again after.
    bool changed = false;
    if (isOpenSpacePlacing()) {
        m_summariesCurrent = false;
    } else if (generation == m_summariesGeneration) {
        changed = read.summaries.has_value();
        installSummaries(std::move(read));
    }
    const std::optional<bool> again = std::exchange(m_summariesReadAgain, std::nullopt);
    if (again)
        readSummariesAhead(*again);
    else if (!m_summariesCurrent && !isOpenSpacePlacing())
        readSummariesAhead();
    // The views look again when there is something new to show.
    if (changed)
        setSummariesRevision(m_summariesRevision + 1);
    if (m_editorAwaitingSummaries && !m_summariesLoading) {
        const auto [sessionId, navigation] = *std::exchange(m_editorAwaitingSummaries, std::nullopt);
        if (navigation == m_navigationGeneration) {
            const auto listed = std::find_if(m_summaries.cbegin(), m_summaries.cend(),
                                             [id = sessionId](const WorkspaceSummary &summary) { return summary.id == id; });
            if (listed != m_summaries.cend())
                presentWorkspaceEditor(sessionId);
        }
    }
}

void AppModel::bumpSummaries(std::optional<SummariesRead> readAfterWrite)
{
    // Whatever was written, the archived spaces read before it no longer count as current.
    archivedSpacesMayChange();
    // The placement writes too: the list handed back is read again after it.
    if (deferForIngestPlacement([](AppModel &model) { model.bumpSummaries(); }))
        return;
    ++m_summariesGeneration;
    m_summariesCurrent = false;
    if (readAfterWrite)
        takeSummariesReadAfterWrite(std::move(*readAfterWrite));
    if (!m_summariesCurrent)
        readSummariesAhead();
    setSummariesRevision(m_summariesRevision + 1);
    refreshSearchResults();
    if (m_shelfPanelController)
        m_shelfPanelController->reloadAndSync();
}

void AppModel::summariesAfterOpening()
{
    if (isOpenSpacePlacing()) {
        bumpSummaries();
        return;
    }
    // Opening a space writes nothing the list shows: a list read since the last write stays, once a worker found the
    // database's stamp unchanged. Anything written meanwhile has it read again there. Either way the views look
    // again (which space is open).
    if (m_summariesCurrent && !m_summariesStamp)
        m_summariesCurrent = false;
    readSummariesAhead(true);
    setSummariesRevision(m_summariesRevision + 1);
    refreshSearchResults();
    if (m_shelfPanelController)
        m_shelfPanelController->reloadAndSync();
}

// Navigation ----------------------------------------------------------------------------------------------------

void AppModel::cancelBrowse()
{
    if (m_browse) {
        m_browse->cancelled->store(true);
        m_browse.reset();
    }
    setOpeningWorkspaceID(std::nullopt);
}

void AppModel::cancelPendingWorkspaceBrowse()
{
    assertGuiThread();
    ++m_navigationGeneration;
    cancelBrowse();
}

void AppModel::openWorkspace(const QString &sessionId) { openWorkspaceWithCanvas(sessionId, nullptr); }

void AppModel::openWorkspaceWithCanvas(const QString &sessionId, std::shared_ptr<const PreparedWorkspaceCanvas> canvas)
{
    assertGuiThread();
    cancelPendingWorkspaceBrowse();
    const qint64 generation = m_navigationGeneration;
    auto action = [sessionId, generation, canvas = std::move(canvas)](AppModel &model) {
        if (model.m_navigationGeneration == generation)
            model.openWorkspaceNow(sessionId, canvas ? std::optional(*canvas) : std::nullopt);
    };
    if (!deferForIngestPlacement(action))
        action(*this);
}

void AppModel::navigateToWorkspace(const QString &sessionId)
{
    cancelPendingWorkspaceBrowse();
    browseWorkspace(sessionId, m_navigationGeneration);
}

void AppModel::openWorkspaceNow(const QString &sessionId, std::optional<PreparedWorkspaceCanvas> prepared,
                                bool deferWatching)
{
    setActiveCoordinator(m_services.makeCoordinator(m_db, sessionId, now(), std::move(prepared)), deferWatching);
    m_defaults.setValue(QString::fromLatin1(lastOpenedKey), sessionId);
    summariesAfterOpening();
}

void AppModel::browseWorkspace(const QString &sessionId, qint64 generation)
{
    assertGuiThread();
    if (deferForIngestPlacement([sessionId, generation](AppModel &model) {
            if (model.m_navigationGeneration == generation)
                model.browseWorkspace(sessionId, generation);
        }))
        return;

    const WorkspaceService store = workspaces();
    try {
        store.space(sessionId);
    } catch (...) {
        logFailure("browseWorkspace: space not readable");
        return;
    }
    if (isOpenOn(sessionId))
        return;

    std::optional<qint64> count;
    // The listed count only picks the way the space opens: both ways read the space afresh.
    {
        const auto listed = std::find_if(m_summaries.cbegin(), m_summaries.cend(),
                                         [&](const WorkspaceSummary &summary) { return summary.id == sessionId; });
        if (listed != m_summaries.cend())
            count = listed->count;
    }
    try {
        if (!count)
            count = store.visibleCardCount(sessionId);
    } catch (...) {
        // Not an error: the space opens through the preparation instead.
        logFailure("browseWorkspace: visible card count");
    }
    if (count && *count <= synchronousOpenLimit) {
        openWorkspaceNow(sessionId);
        return;
    }

    // Large space: read its canvas on a worker while the open space stays on screen.
    auto task = std::make_shared<BrowseTask>();
    task->sessionId = sessionId;
    task->generation = generation;
    if (m_browse)
        m_browse->cancelled->store(true);
    m_browse = task;
    setOpeningWorkspaceID(sessionId);
    if (!m_summariesCurrent && !m_summariesLoading)
        readSummariesAhead();
    startBrowseRead(task);
}

void AppModel::startBrowseRead(const std::shared_ptr<BrowseTask> &task)
{
    ++task->reads;
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_db, sessionId = task->sessionId, cancelled = task->cancelled,
         afterRead = m_services.afterCanvasReadAhead] {
            try {
                BrowseResult read = prepareCanvas(db, sessionId, cancelled);
                if (afterRead)
                    afterRead(sessionId);
                return read;
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QStringLiteral("preparing a space's canvas"));
                return BrowseResult();
            }
        },
        [this, task](BrowseResult result) { finishBrowse(task, std::move(result)); });
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>> AppModel::readCanvasOffGuiThread(std::shared_ptr<DatabaseQueue> db,
                                                                                       QString sessionId)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    const QFuture<std::optional<PreparedWorkspaceCanvas>> reading = runPooled(
        NamedPools::userInitiated(), [db, sessionId]() -> std::optional<PreparedWorkspaceCanvas> {
            try {
                std::optional<PreparedWorkspaceCanvas> canvas =
                    prepareCanvas(db, sessionId, std::make_shared<std::atomic_bool>(false)).canvas;
                // A write racing the read leaves it unstamped: the coordinator reads again on a worker.
                if (canvas)
                    canvas->standsInWhenStale = true;
                return canvas;
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QStringLiteral("reading a space's canvas"));
                return std::nullopt;
            }
        });
    // From a later turn of the event loop, also when the worker is done already: never inside the caller's call.
    QCoro::Task<std::optional<PreparedWorkspaceCanvas>> settled = settledOnLaterTurn(reading);
    co_return co_await settled;
}

void AppModel::finishBrowse(const std::shared_ptr<BrowseTask> &task, BrowseResult result)
{
    // A newer navigation or a cancel voids this answer; the prepared canvas is simply dropped.
    if (!result.canvas || task->cancelled->load() || m_navigationGeneration != task->generation) {
        if (result.canvas)
            releasePreparedCanvas(*result.canvas);
        if (m_browse == task)
            m_browse.reset();
        if (!m_browse)
            setOpeningWorkspaceID(std::nullopt);
        return;
    }
    auto canvas = std::make_shared<PreparedWorkspaceCanvas>(std::move(*result.canvas));
    auto check = [task, canvas](AppModel &model) { model.checkBrowsedCanvas(task, canvas); };
    if (!deferForIngestPlacement(check))
        check(*this);
}

void AppModel::checkBrowsedCanvas(const std::shared_ptr<BrowseTask> &task,
                                  std::shared_ptr<PreparedWorkspaceCanvas> canvas)
{
    if (task->cancelled->load() || m_navigationGeneration != task->generation) {
        releasePreparedCanvas(*canvas);
        if (m_browse == task)
            m_browse.reset();
        if (!m_browse)
            setOpeningWorkspaceID(std::nullopt);
        return;
    }
    // Still being opened while it is checked: a navigation meanwhile cancels it.
    if (!m_browse)
        m_browse = task;
    struct Checked
    {
        bool exists = false;
        bool current = false;
    };
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_db, clock = m_services.clock, task, canvas]() -> Checked {
            Checked checked;
            try {
                WorkspaceService(db, clock).space(task->sessionId);
                checked.exists = true;
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QStringLiteral("browseWorkspace: space gone"));
                return checked;
            }
            checked.current = canvas->isCurrent(db, task->sessionId);
            return checked;
        },
        [this, task, canvas](const Checked &checked) { adoptBrowse(task, canvas, checked.exists, checked.current); });
}

void AppModel::adoptBrowse(const std::shared_ptr<BrowseTask> &task, std::shared_ptr<PreparedWorkspaceCanvas> canvas,
                           bool exists, bool current)
{
    // The space opens now, or not at all: either way it is no longer being opened.
    auto opened = qScopeGuard([this, task] {
        if (m_browse == task)
            m_browse.reset();
        if (!m_browse)
            setOpeningWorkspaceID(std::nullopt);
    });
    if (task->cancelled->load() || m_navigationGeneration != task->generation || !exists) {
        releasePreparedCanvas(*canvas);
        return;
    }
    // A placement that started while it was checked: checked again after it.
    if (deferForIngestPlacement([task, canvas](AppModel &model) { model.checkBrowsedCanvas(task, canvas); })) {
        opened.dismiss();
        return;
    }
    // A write since the read would make the opening read the whole space again here, on the GUI thread: the
    // worker reads it again instead, a few times at most. Writes that keep racing it still never bring the read
    // here: the space then opens with the last read, and the coordinator reads it again on a worker at once.
    if (!current && task->reads < browseReadAttempts && (!m_browse || m_browse == task)) {
        opened.dismiss();
        releasePreparedCanvas(*canvas);
        m_browse = task;
        startBrowseRead(task);
        return;
    }
    canvas->standsInWhenStale = true;
    openWorkspaceNow(task->sessionId, std::move(*canvas), true);
}

void AppModel::setActiveCoordinator(std::shared_ptr<SessionCoordinator> coordinator, bool deferWatching)
{
    assertGuiThread();
    cancelBrowse();
    if (coordinator == m_coordinator)
        return;
    // A watch start still waiting for the coordinator being left is dropped.
    ++m_watcherStartGeneration;
    if (m_editingWorkspaceID) {
        m_editingWorkspaceID.reset();
        notify(Field::editingWorkspaceID);
    }
    // The space being left stops watching its folders before it is let go (the window parks its canvas). What it
    // frees goes back to the system a while later.
    if (m_coordinator) {
        m_coordinator->watching().stopWatching(true);
        m_coordinator->publisher().setLargeSnapshotReplacedListener(0, {});
        m_heapTrimmer->requestSoon();
    }
    m_coordinator = std::move(coordinator);
    // A large space's opening freed its reads on the workers (the rows as read, the lists the snapshot was made
    // from, the healed frames read again): that memory is kept by the arenas that freed it, where the GUI thread's
    // allocations never reuse it, and goes back to the system a while later. A small one frees nothing worth a trim.
    if (m_coordinator && m_coordinator->publisher().snapshot().cards.size() >= *m_services.largeSpaceCards)
        m_heapTrimmer->requestSoon();
    // Likewise each reload that replaces a large snapshot while the space stays open: the replaced one is freed on
    // a worker, and without a trim the process grows by a share of the space with the first few reloads.
    if (m_coordinator) {
        m_coordinator->publisher().setLargeSnapshotReplacedListener(
            *m_services.largeSpaceCards, [weak = weak_from_this()] {
                if (const std::shared_ptr<AppModel> self = weak.lock())
                    self->m_heapTrimmer->requestSoon();
            });
    }
    // The list as last read: the menus of the new space offer the other spaces without a read.
    shareSpaceList();
    notify(Field::coordinator);
    if (m_coordinator)
        startOpenSpaceWork(deferWatching);
    // The shelf hears the new open space, and shows whose items may go back where.
    if (m_shelfPanelController) {
        if (m_coordinator)
            installShelfHooks(*m_coordinator);
        m_shelfPanelController->reloadAndSync();
    }
    // The search of the space left ends; a hit carried into this space opens it again.
    m_searchSession->close();
    consumePendingFileDestination();
}

void AppModel::startOpenSpaceWork(bool deferWatching)
{
    auto start = [](SessionCoordinator &coordinator) {
        coordinator.watching().startWatching();
        // Relations of the space's files are brought up to date in the background.
        coordinator.related().scheduleRelationScan();
    };
    if (!deferWatching) {
        start(*m_coordinator);
        return;
    }
    // A space prepared ahead shows its first frame before its folders are walked.
    QTimer::singleShot(1, this,
                       [this, generation = m_watcherStartGeneration,
                        weak = std::weak_ptr<SessionCoordinator>(m_coordinator), start] {
                           const std::shared_ptr<SessionCoordinator> coordinator = weak.lock();
                           if (coordinator && generation == m_watcherStartGeneration && coordinator == m_coordinator)
                               start(*coordinator);
                       });
}

QCoro::Task<void> AppModel::switchAwayIfCurrent(QString sessionId, std::vector<WorkspaceSummary> listed)
{
    if (!isOpenOn(sessionId))
        co_return;
    const auto next = std::find_if(listed.cbegin(), listed.cend(), [&](const WorkspaceSummary &summary) {
        return summary.status == SessionRecord::Status::Active && summary.id != sessionId;
    });
    if (next == listed.cend()) {
        // The last-opened id stays as it was.
        setActiveCoordinator(nullptr, false);
        co_return;
    }
    const QString nextId = next->id;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    QCoro::Task<std::optional<PreparedWorkspaceCanvas>> reading = readCanvasOffGuiThread(m_db, nextId);
    std::optional<PreparedWorkspaceCanvas> canvas = co_await reading;
    const std::shared_ptr<AppModel> self = weak.lock();
    // Left meanwhile (a navigation, another switch): that choice stands.
    if (!self || !self->isOpenOn(sessionId))
        co_return;
    self->openWorkspaceNow(nextId, std::move(canvas));
}

} // namespace zelvo
