#include "app/shell/app_model.h"

#include "app/shelf/shelf_panel_controller.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/search_session.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/heap_trimmer.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/agent_dock_state.h"
#include "kit/coordinator/prepared_workspace_canvas.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database_queue.h"
#include "kit/search/cross_space_search_engine.h"
#include "kit/store/session_store.h"
#include "kit/shelf/shelf_store.h"
#include "kit/workspace/workspace_service.h"

#include <QFutureWatcher>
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

std::shared_ptr<SessionCoordinator> makeDefaultCoordinator(const std::shared_ptr<DatabaseQueue> &db,
                                                           const QString &sessionId, const QDateTime &baseline,
                                                           std::optional<PreparedWorkspaceCanvas> prepared)
{
    SessionCoordinator::Services services;
    // Undo and redo of steps that put cards or shelf items back write them through the shelf's store.
    services.shelfPlacementWriter = std::make_shared<ShelfStore>();
    return SessionCoordinator::create(db, sessionId, baseline, std::move(services), std::move(prepared));
}

/// The snapshot of a space and the heal of its stale group frames, read between two equal database stamps so the
/// coordinator can adopt them as current; the watch set-up is read alongside, under its own stamp (the space list is
/// read ahead on a worker of its own meanwhile). Nothing of this touches the GUI thread's objects.
AppModel::BrowseResult prepareCanvas(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                     const std::shared_ptr<std::atomic_bool> &cancelled)
{
    PreparedWorkspaceCanvas prepared;
    prepared.database = db;
    prepared.sessionId = sessionId;
    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
    prepared.snapshot = SnapshotPublisher::loadSnapshot(db, sessionId);
    if (cancelled->load())
        return {};
    try {
        prepared.heal = GroupFrameHealer::plan(*db, sessionId, prepared.snapshot);
    } catch (...) {
        // The opening plans the heal itself.
        logCaughtException(lcAppModel(), "AppModel", QStringLiteral("planning a space's group frame heal"));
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
        m_services.makeCoordinator = makeDefaultCoordinator;
    if (!m_services.createSpace)
        m_services.createSpace = [](const std::shared_ptr<DatabaseQueue> &queue, const QString &folder,
                                    const QDateTime &at) { return WorkspaceService::create(queue, folder, at); };
    if (!m_services.clock)
        m_services.clock = Clock::system();
    if (!m_services.searchEngine)
        m_services.searchEngine = CrossSpaceSearchEngine::create(m_db);
    m_searchSession = std::make_unique<SearchSession>(m_services.searchEngine, m_services.clock);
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
    return summaries(false);
}

std::vector<WorkspaceSummary> AppModel::summaries(bool neededNow)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return m_summariesCache.value_or(std::vector<WorkspaceSummary>());
    if (!m_summariesCache && m_preparedSummaries) {
        // The list read ahead on a worker is taken only while nothing was written since; else it is read again there
        // and the last list stands in.
        PreparedSummaries prepared = std::move(*m_preparedSummaries);
        m_preparedSummaries.reset();
        if (DatabaseStamp::read(*m_db) == prepared.stamp) {
            m_summariesCache = std::move(prepared.summaries);
            m_summariesStamp = prepared.stamp;
        } else if (!neededNow) {
            loadSummariesAhead();
        }
    }
    // While the list is read on a worker (a space being switched to), the last list stands in until it arrives.
    if (!m_summariesCache && m_summariesLoading && !neededNow)
        return m_lastSummaries;
    if (!m_summariesCache) {
        try {
            const std::optional<DatabaseStamp> before = DatabaseStamp::read(*m_db);
            m_summariesCache = WorkspaceSummary::loadAll(m_db);
            m_summariesStamp = before && before == DatabaseStamp::read(*m_db) ? before : std::nullopt;
        } catch (...) {
            logFailure("workspaceSummaries error");
            m_summariesCache = std::vector<WorkspaceSummary>();
            m_summariesStamp.reset();
        }
    }
    m_lastSummaries = *m_summariesCache;
    shareSpaceList();
    return *m_summariesCache;
}

void AppModel::shareSpaceList()
{
    if (!m_coordinator)
        return;
    QList<SessionRecord> spaces;
    for (const WorkspaceSummary &summary : m_lastSummaries) {
        SessionRecord space;
        space.id = summary.id;
        space.name = summary.name;
        space.status = summary.status;
        space.createdAt = summary.createdAt;
        spaces.append(space);
    }
    m_coordinator->setSpaceList(spaces);
}

void AppModel::loadSummariesAhead()
{
    if (m_summariesCache || m_summariesLoading)
        return;
    m_summariesLoading = true;
    auto *watcher = new QFutureWatcher<std::optional<PreparedSummaries>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_summariesLoading = false;
        // Kept with its stamp and taken when first asked for, while nothing was written since: the stamp, not the
        // revision, says whether it still holds (opening a space moves the revision on without writing).
        std::optional<PreparedSummaries> loaded = watcher->result();
        if (loaded && !m_summariesCache)
            m_preparedSummaries = std::move(loaded);
        setSummariesRevision(m_summariesRevision + 1);
    });
    watcher->setFuture(QtConcurrent::run(&NamedPools::userInitiated(), [db = m_db,
                                          afterRead = m_services.afterSpaceListReadAhead]()
                                             -> std::optional<PreparedSummaries> {
        std::optional<PreparedSummaries> read;
        try {
            const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
            std::vector<WorkspaceSummary> summaries = WorkspaceSummary::loadAll(db);
            if (before && before == DatabaseStamp::read(*db))
                read = PreparedSummaries{*before, std::move(summaries)};
        } catch (...) {
            logCaughtException(lcAppModel(), "AppModel", QStringLiteral("reading the space list ahead"));
        }
        if (afterRead)
            afterRead();
        return read;
    }));
}

void AppModel::bumpSummaries()
{
    // Whatever was written, the archived spaces read before it no longer count as current.
    archivedSpacesMayChange();
    if (deferForIngestPlacement([](AppModel &model) { model.bumpSummaries(); }))
        return;
    m_summariesCache.reset();
    m_summariesStamp.reset();
    m_preparedSummaries.reset();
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
    // Opening a space writes nothing the list shows: a list read since the last write stays. Anything written
    // meanwhile drops it, and it is read again on a worker (a list read ahead is checked when taken). Either way the
    // views look again (which space is open).
    if (m_summariesCache && !(m_summariesStamp && DatabaseStamp::read(*m_db) == m_summariesStamp)) {
        m_summariesCache.reset();
        m_summariesStamp.reset();
    }
    if (!m_summariesCache && !m_preparedSummaries)
        loadSummariesAhead();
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

void AppModel::openWorkspace(const QString &sessionId)
{
    assertGuiThread();
    cancelPendingWorkspaceBrowse();
    const qint64 generation = m_navigationGeneration;
    auto action = [sessionId, generation](AppModel &model) {
        if (model.m_navigationGeneration == generation)
            model.openWorkspaceNow(sessionId);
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
    if (m_summariesCache) {
        const auto listed = std::find_if(m_summariesCache->cbegin(), m_summariesCache->cend(),
                                         [&](const WorkspaceSummary &summary) { return summary.id == sessionId; });
        if (listed != m_summariesCache->cend())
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
    loadSummariesAhead();
    startBrowseRead(task);
}

void AppModel::startBrowseRead(const std::shared_ptr<BrowseTask> &task)
{
    ++task->reads;
    auto *watcher = new QFutureWatcher<BrowseResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, task] {
        watcher->deleteLater();
        finishBrowse(task, watcher->result());
    });
    QThreadPool &pool = NamedPools::userInitiated();
    watcher->setFuture(QtConcurrent::run(&pool, [db = m_db, sessionId = task->sessionId, cancelled = task->cancelled,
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
    }));
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>> AppModel::readCanvasOffGuiThread(std::shared_ptr<DatabaseQueue> db,
                                                                                       QString sessionId)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    const QFuture<std::optional<PreparedWorkspaceCanvas>> reading = QtConcurrent::run(
        &NamedPools::userInitiated(), [db, sessionId]() -> std::optional<PreparedWorkspaceCanvas> {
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
    co_return co_await reading;
}

void AppModel::finishBrowse(const std::shared_ptr<BrowseTask> &task, BrowseResult result)
{
    if (m_browse == task)
        m_browse.reset();
    // A newer navigation or a cancel voids this answer; the prepared canvas is simply dropped.
    if (!result.canvas || task->cancelled->load() || m_navigationGeneration != task->generation) {
        if (!m_browse)
            setOpeningWorkspaceID(std::nullopt);
        return;
    }
    auto adopt = [task, canvas = std::make_shared<PreparedWorkspaceCanvas>(std::move(*result.canvas))](AppModel &model) {
        // The space opens now, or not at all: either way it is no longer being opened.
        const auto opened = qScopeGuard([&model] {
            if (!model.m_browse)
                model.setOpeningWorkspaceID(std::nullopt);
        });
        if (task->cancelled->load() || model.m_navigationGeneration != task->generation)
            return;
        try {
            model.workspaces().space(task->sessionId);
        } catch (...) {
            model.logFailure("browseWorkspace: space gone");
            return;
        }
        // A write since the read would make the opening read the whole space again here, on the GUI thread: the
        // worker reads it again instead, a few times at most. Writes that keep racing it still never bring the read
        // here: the space then opens with the last read, and the coordinator reads it again on a worker at once.
        if (!canvas->isCurrent(model.m_db, task->sessionId) && task->reads < browseReadAttempts
            && (!model.m_browse || model.m_browse == task)) {
            model.m_browse = task;
            model.startBrowseRead(task);
            return;
        }
        canvas->standsInWhenStale = true;
        model.openWorkspaceNow(task->sessionId, std::move(*canvas), true);
    };
    if (!deferForIngestPlacement(adopt))
        adopt(*this);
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
        m_heapTrimmer->requestSoon();
    }
    m_coordinator = std::move(coordinator);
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

void AppModel::switchAwayIfCurrent(const QString &sessionId)
{
    if (!isOpenOn(sessionId))
        return;
    // The space just changed in the store: read the list afresh.
    m_summariesCache.reset();
    m_summariesStamp.reset();
    m_preparedSummaries.reset();
    for (const WorkspaceSummary &summary : summaries(true)) {
        if (summary.status == SessionRecord::Status::Active && summary.id != sessionId) {
            openWorkspaceNow(summary.id);
            return;
        }
    }
    // The last-opened id stays as it was.
    setActiveCoordinator(nullptr, false);
}

} // namespace zelvo
