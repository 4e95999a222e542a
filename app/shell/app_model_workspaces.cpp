// The space operations of the application model: create, archive, reactivate, change, reorder, remove and undo.

#include "app/shell/app_model.h"

#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/app_startup.h"
#include "app/window/space_editor_draft.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database_error.h"
#include "kit/database/startup_error.h"
#include "kit/workspace/workspace_service.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/base/pooled_run.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zelvo {
namespace {

/// Settings writes run one at a time in the order they were asked for, so that a later change of a field is never
/// overtaken by an earlier one.
QThreadPool &spaceSettingsPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("space-settings"), QThread::InheritPriority, 1);
    return pool;
}

/// Runs one piece of the store's work on the settings worker, behind the writes asked for before it; none when it
/// threw (logged as `failure`).
template<typename T>
QCoro::Task<std::optional<T>> onSpaceSettingsWorker(WorkspaceService service, const char *failure,
                                                    std::function<T(const WorkspaceService &)> work)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    const QFuture<std::optional<T>> running =
        runPooled(spaceSettingsPool(), [service, work, failure]() -> std::optional<T> {
            try {
                return work(service);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QString::fromUtf8(failure));
                return std::nullopt;
            }
        });
    // From a later turn of the event loop, also when the worker is done already: never inside the caller's call.
    QCoro::Task<std::optional<T>> settled = settledOnLaterTurn(running);
    co_return co_await settled;
}

/// A write on the settings worker and the space list read right after it there, so that the list handed back
/// shows the write.
template<typename T>
struct WrittenWithSpaceList
{
    std::optional<T> result;
    std::optional<AppModel::SummariesRead> summaries;
};

/// As `onSpaceSettingsWorker`, and reads the space list after a write that did not throw.
template<typename T>
QCoro::Task<WrittenWithSpaceList<T>> onSpaceSettingsWorkerWithList(WorkspaceService service,
                                                                   std::shared_ptr<DatabaseQueue> db,
                                                                   const char *failure,
                                                                   std::function<T(const WorkspaceService &)> work)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    const QFuture<WrittenWithSpaceList<T>> running =
        runPooled(spaceSettingsPool(), [service, db, work, failure]() -> WrittenWithSpaceList<T> {
            WrittenWithSpaceList<T> written;
            try {
                written.result = work(service);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QString::fromUtf8(failure));
                return written;
            }
            written.summaries = AppModel::readSummaries(db);
            return written;
        });
    // From a later turn of the event loop, also when the worker is done already: never inside the caller's call.
    QCoro::Task<WrittenWithSpaceList<T>> settled = settledOnLaterTurn(running);
    co_return co_await settled;
}

/// What a removal confirmation says, read together.
struct SpaceRemovalFacts
{
    std::optional<SessionStore::DeletionImpact> impact;
    bool undoable = false;
};

} // namespace

WorkspaceService AppModel::workspaces() const
{
    return WorkspaceService(m_db, m_services.clock);
}

// Creating ------------------------------------------------------------------------------------------------------

void AppModel::newWorkspace(const QString &folderPath)
{
    assertGuiThread();
    const qint64 generation = ++m_navigationGeneration;
    auto action = [folderPath, generation](AppModel &model) { model.createWorkspace(folderPath, generation); };
    if (!deferForIngestPlacement(action))
        action(*this);
}

void AppModel::createWorkspace(const QString &folderPath, qint64 generation)
{
    // A placement that started since the request was deferred: wait for it too, never drop the request.
    if (deferForIngestPlacement(
            [folderPath, generation](AppModel &model) { model.createWorkspace(folderPath, generation); }))
        return;

    // Reading the folder touches the disk: on a worker. Deferred actions wait for it so they keep their order.
    ++m_creationsRunning;
    struct Created
    {
        std::optional<QString> sessionId;
        QString error;
        /// The space list read after the creation, on its worker.
        std::optional<SummariesRead> summaries;
    };
    // The creation comes back while the model lives, from a later turn of the event loop.
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [create = m_services.createSpace, db = m_db, folderPath, at = now()]() -> Created {
            try {
                Created created{create(db, folderPath, at), {}, {}};
                created.summaries = AppModel::readSummaries(db);
                return created;
            } catch (const DatabaseError &error) {
                // The user reads SQLite's words ("database or disk is full"); the statement goes to the log only.
                qCWarning(lcAppModel).noquote() << "[AppModel] newWorkspace statement failed:" << error.description();
                return {std::nullopt, error.message(), {}};
            } catch (const std::exception &error) {
                return {std::nullopt, DatabaseManager::localizedDescription(error), {}};
            } catch (...) {
                return {std::nullopt, describeCaughtException(), {}};
            }
        },
        [this, generation, folderPath](Created created) {
            --m_creationsRunning;
            if (!created.sessionId) {
                qCWarning(lcAppModel).noquote() << "[AppModel] newWorkspace error:" << created.error;
                // Said where the user looks, not only in the log (a full disk, a damaged database): nothing was made.
                setWorkspaceNotice(fillPlaceholders(
                    AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "无法为“%@”创建空间：%@")),
                    {QFileInfo(QDir::cleanPath(folderPath)).fileName(), created.error}));
            } else if (m_navigationGeneration == generation) {
                const QString id = *created.sessionId;
                auto open = [id, generation](AppModel &model) {
                    if (model.m_navigationGeneration == generation)
                        model.openWorkspaceNow(id);
                };
                // The new space's row is in the list the new space's menus are handed.
                if (created.summaries && !isOpenSpacePlacing())
                    takeSummariesReadAfterWrite(*created.summaries);
                if (!deferForIngestPlacement(open))
                    open(*this);
            }
            bumpSummaries(std::move(created.summaries));
            if (!m_deferred.empty())
                scheduleDeferredActions();
        });
}

// Archiving and reactivating ------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::archiveWorkspace(QString sessionId)
{
    assertGuiThread();
    if (deferForIngestPlacement([sessionId](AppModel &model) { model.archiveWorkspace(sessionId); }))
        co_return;
    QCoro::Task<void> archiving = archiveNow(sessionId);
    co_await archiving;
}

QCoro::Task<void> AppModel::archiveNow(QString sessionId)
{
    const std::weak_ptr<AppModel> weak = weak_from_this();
    // Deferred actions wait for the archive and the switch away from it, as for a creation, so that they keep their
    // order.
    ++m_creationsRunning;
    QCoro::Task<WrittenWithSpaceList<bool>> archiving = onSpaceSettingsWorkerWithList<bool>(
        workspaces(), m_db, "archiveWorkspace error", [sessionId](const WorkspaceService &s) {
            s.archive(sessionId);
            return true;
        });
    WrittenWithSpaceList<bool> archived = co_await archiving;
    std::shared_ptr<AppModel> self = weak.lock();
    if (!self)
        co_return;
    const auto resumeDeferred = [](AppModel &model) {
        --model.m_creationsRunning;
        if (!model.m_deferred.empty())
            model.scheduleDeferredActions();
    };
    if (!archived.result) {
        resumeDeferred(*self);
        // The space is still active: leaving it would hide a space that nothing archived.
        self->setWorkspaceNotice(
            AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "无法归档此空间，请稍后重试。")));
        self->bumpSummaries();
        co_return;
    }
    if (self->isOpenOn(sessionId))
        self->m_coordinator->editGate().markArchived();
    // The space the open one leaves for is chosen from the list read after the archive, on its worker.
    QCoro::Task<void> switching
        = self->switchAwayIfCurrent(sessionId, self->holdListReadAfterWrite(archived.summaries));
    self.reset();
    co_await switching;
    self = weak.lock();
    if (!self)
        co_return;
    resumeDeferred(*self);
    self->bumpSummaries(std::move(archived.summaries));
}

QCoro::Task<bool> AppModel::reactivateWorkspace(QString sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    // The open space is held weakly: one closed or switched away from meanwhile is not touched.
    const std::weak_ptr<SessionCoordinator> open = isOpenOn(sessionId) ? m_coordinator : nullptr;
    const bool wasOpen = isOpenOn(sessionId);
    const qint64 generation = m_navigationGeneration;
    // A read of the archived spaces that comes back before this write is read again, behind it.
    archivedSpacesMayChange();
    QCoro::Task<WrittenWithSpaceList<bool>> storing = onSpaceSettingsWorkerWithList<bool>(
        workspaces(), m_db, "reactivateWorkspace error", [sessionId](const WorkspaceService &s) {
            s.reactivate(sessionId);
            return true;
        });
    WrittenWithSpaceList<bool> stored = co_await storing;
    std::shared_ptr<DatabaseQueue> db;
    {
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self || !stored.result)
            co_return false;
        if (wasOpen) {
            // The open space reactivates in place: its flag and its folder watch follow the stored status.
            const std::shared_ptr<SessionCoordinator> coordinator = open.lock();
            if (coordinator && self->m_coordinator == coordinator) {
                coordinator->watching().reactivateInPlace();
                coordinator->publisher().bumpSpaceMetaRevision();
            }
            self->bumpSummaries(std::move(stored.summaries));
            co_return true;
        }
        self->bumpSummaries(std::move(stored.summaries));
        // A navigation asked for meanwhile wins; the space stays active either way.
        if (self->m_navigationGeneration != generation)
            co_return true;
        db = self->m_db;
    }
    // The space's canvas is read on a worker first, so that opening it reads nothing of it on the GUI thread.
    QCoro::Task<std::optional<PreparedWorkspaceCanvas>> reading = readCanvasOffGuiThread(std::move(db), sessionId);
    std::optional<PreparedWorkspaceCanvas> canvas = co_await reading;
    const std::shared_ptr<AppModel> self = weak.lock();
    if (self && self->m_navigationGeneration == generation)
        self->openWorkspaceWithCanvas(
            sessionId, canvas ? std::make_shared<const PreparedWorkspaceCanvas>(std::move(*canvas)) : nullptr);
    co_return true;
}

// Names, descriptions and folders -------------------------------------------------------------------------------

QCoro::Task<std::optional<QStringList>>
AppModel::readListOffThread(const char *failure, std::function<QStringList(const WorkspaceService &)> read) const
{
    const WorkspaceService service = workspaces();
    const QFuture<std::optional<QStringList>> reading =
        runPooled(spaceSettingsPool(), [service, read, failure]() -> std::optional<QStringList> {
            try {
                return read(service);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QString::fromUtf8(failure));
                return std::nullopt;
            }
        });
    // From a later turn of the event loop, also when the worker is done already: never inside the caller's call.
    QCoro::Task<std::optional<QStringList>> settled = settledOnLaterTurn(reading);
    co_return co_await settled;
}

QCoro::Task<bool> AppModel::storeWorkspaceSetting(const char *failure, QString sessionId, SettingEffect effect,
                                                  std::function<bool(const WorkspaceService &)> write)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    const WorkspaceService service = workspaces();
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    // The list is read after a stored write, on the same worker, and handed back with it.
    const QFuture<WrittenWithSpaceList<bool>> writing =
        runPooled(spaceSettingsPool(), [service, db = m_db, write, failure] {
            WrittenWithSpaceList<bool> written;
            try {
                written.result = write(service);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QString::fromUtf8(failure));
                written.result = false;
            }
            if (*written.result)
                written.summaries = readSummaries(db);
            return written;
        });
    // From a later turn of the event loop, also when the worker is done already: never inside the caller's call.
    QCoro::Task<WrittenWithSpaceList<bool>> settled = settledOnLaterTurn(writing);
    WrittenWithSpaceList<bool> written = co_await settled;
    const bool stored = *written.result;
    const std::shared_ptr<AppModel> self = weak.lock();
    if (!self || !stored)
        co_return stored;
    if (effect == SettingEffect::Sources) {
        self->afterSourcePathsChanged(sessionId, std::move(written.summaries));
        co_return true;
    }
    self->bumpSummaries(std::move(written.summaries));
    if (effect == SettingEffect::SpaceMeta && self->isOpenOn(sessionId)) {
        self->m_coordinator->publisher().bumpSpaceMetaRevision();
        // The snapshot carries the base folder that generated destinations hang off: it is read again on a worker.
        self->m_coordinator->publisher().requestReload(SnapshotReloadRequest{});
    }
    co_return true;
}

QCoro::Task<bool> AppModel::renameWorkspace(QString sessionId, QString name)
{
    if (name.trimmed().isEmpty())
        co_return false;
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<bool> storing = storeWorkspaceSetting(
        "renameWorkspace error", sessionId, SettingEffect::SpaceMeta,
        [sessionId, name](const WorkspaceService &s) { return s.rename(sessionId, name); });
    co_return co_await storing;
}

QCoro::Task<bool> AppModel::setWorkspaceDescription(QString sessionId, std::optional<QString> description)
{
    return storeWorkspaceSetting("setWorkspaceDescription error", sessionId, SettingEffect::Summaries,
                                 [sessionId, description](const WorkspaceService &s) {
                                     s.setDescription(sessionId, description);
                                     return true;
                                 });
}

QCoro::Task<bool> AppModel::setWorkspaceColor(QString sessionId, std::optional<QString> color)
{
    return storeWorkspaceSetting("setWorkspaceColor error", sessionId, SettingEffect::Summaries,
                                 [sessionId, color](const WorkspaceService &s) {
                                     s.setColor(sessionId, color);
                                     return true;
                                 });
}

QCoro::Task<bool> AppModel::setWorkspaceBaseDir(QString sessionId, std::optional<QString> baseDir)
{
    return storeWorkspaceSetting("setWorkspaceBaseDir error", sessionId, SettingEffect::SpaceMeta,
                                 [sessionId, baseDir](const WorkspaceService &s) {
                                     s.setBaseDir(sessionId, baseDir);
                                     return true;
                                 });
}

// Sources and ignore lists --------------------------------------------------------------------------------------

void AppModel::afterSourcePathsChanged(const QString &sessionId, std::optional<SummariesRead> readAfterWrite)
{
    bumpSummaries(std::move(readAfterWrite));
    if (isOpenOn(sessionId)) {
        m_coordinator->publisher().bumpSpaceMetaRevision();
        // Without a base folder generated destinations hang off the first source, which the snapshot carries.
        m_coordinator->publisher().requestReload(SnapshotReloadRequest{});
        // The watched folders follow the new sources.
        m_coordinator->watching().sourceConfigurationDidChange();
    }
}

QCoro::Task<bool> AppModel::addWorkspaceSourcePath(QString sessionId, QString path)
{
    return storeWorkspaceSetting("addWorkspaceSourcePath error", sessionId, SettingEffect::Sources,
                                 [sessionId, path](const WorkspaceService &s) {
                                     s.addSourcePath(sessionId, path);
                                     return true;
                                 });
}

QCoro::Task<bool> AppModel::removeWorkspaceSourcePath(QString sessionId, QString path)
{
    return storeWorkspaceSetting("removeWorkspaceSourcePath error", sessionId, SettingEffect::Sources,
                                 [sessionId, path](const WorkspaceService &s) {
                                     s.removeSourcePath(sessionId, path);
                                     return true;
                                 });
}

QCoro::Task<bool> AppModel::setWorkspaceSourceFileTypes(QString sessionId, QString path, QSet<FileType> types)
{
    return storeWorkspaceSetting("setWorkspaceSourceFileTypes error", sessionId, SettingEffect::Sources,
                                 [sessionId, path, types](const WorkspaceService &s) {
                                     s.setSourceFileTypes(sessionId, path, types);
                                     return true;
                                 });
}

QCoro::Task<std::optional<QStringList>> AppModel::ignoredDirectories(QString sessionId) const
{
    return readListOffThread("ignoredDirectories error",
                             [sessionId](const WorkspaceService &s) { return s.ignoredDirectories(sessionId); });
}

QCoro::Task<std::optional<QStringList>> AppModel::ignoredNewFiles(QString sessionId) const
{
    return readListOffThread("ignoredNewFiles error",
                             [sessionId](const WorkspaceService &s) { return s.ignoredNewFiles(sessionId); });
}

QCoro::Task<bool> AppModel::removeWorkspaceIgnoredDirectory(QString sessionId, QString normalizedPath)
{
    return storeWorkspaceSetting("removeWorkspaceIgnoredDirectory error", sessionId, SettingEffect::Sources,
                                 [sessionId, normalizedPath](const WorkspaceService &s) {
                                     s.removeIgnoredDirectory(sessionId, normalizedPath);
                                     return true;
                                 });
}

QCoro::Task<bool> AppModel::removeWorkspaceIgnoredNewFile(QString sessionId, QString normalizedPath)
{
    return storeWorkspaceSetting("removeWorkspaceIgnoredNewFile error", sessionId, SettingEffect::Sources,
                                 [sessionId, normalizedPath](const WorkspaceService &s) {
                                     s.removeIgnoredNewFile(sessionId, normalizedPath);
                                     return true;
                                 });
}

// The settings panel --------------------------------------------------------------------------------------------

std::shared_ptr<WorkspaceEditorDraft> AppModel::workspaceEditorDraft(const QString &sessionId) const
{
    const auto found = m_workspaceEditorDrafts.find(sessionId);
    return found == m_workspaceEditorDrafts.end() ? nullptr : found->second;
}

void AppModel::presentWorkspaceEditor(const QString &sessionId)
{
    assertGuiThread();
    if (deferForIngestPlacement([sessionId](AppModel &model) { model.presentWorkspaceEditor(sessionId); }))
        return;
    const std::vector<WorkspaceSummary> listed = summaries();
    const auto summary = std::find_if(listed.cbegin(), listed.cend(),
                                      [&](const WorkspaceSummary &candidate) { return candidate.id == sessionId; });
    if (summary != listed.cend()) {
        presentWorkspaceEditorNow(sessionId, *summary);
        return;
    }
    // Not in the list held (made elsewhere since it was read, or no list read yet): looked for in the list read
    // next, on a worker, unless a navigation comes first.
    m_editorAwaitingSummaries = std::make_pair(sessionId, m_navigationGeneration);
    m_summariesCurrent = false;
    readSummariesAhead();
}

void AppModel::presentWorkspaceEditorNow(const QString &sessionId, const WorkspaceSummary &summary)
{
    std::shared_ptr<WorkspaceEditorDraft> &draft = m_workspaceEditorDrafts[sessionId];
    if (!draft)
        draft = std::make_shared<WorkspaceEditorDraft>(summary.name, summary.spaceDescription);
    draft->refreshIfClean(summary.name, summary.spaceDescription);
    if (!isOpenOn(sessionId))
        openWorkspaceNow(sessionId);
    if (m_coordinator) {
        m_coordinator->docks().closeInspector();
        m_coordinator->viewRequests().closeRightDock();
    }
    setEditingWorkspaceID(sessionId);
}

// Order, removal and undo ---------------------------------------------------------------------------------------

QCoro::Task<bool> AppModel::moveWorkspace(QString sessionId, QString targetId, ListPlacement placement)
{
    const WorkspaceService::ListPlacement where = placement == ListPlacement::Before
                                                      ? WorkspaceService::ListPlacement::Before
                                                      : WorkspaceService::ListPlacement::After;
    return storeWorkspaceSetting("moveWorkspace error", sessionId, SettingEffect::Summaries,
                                 [sessionId, targetId, where](const WorkspaceService &s) {
                                     return s.move(sessionId, targetId, where);
                                 });
}

QCoro::Task<bool> AppModel::removeWorkspace(QString sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    QCoro::Task<WrittenWithSpaceList<bool>> removing = onSpaceSettingsWorkerWithList<bool>(
        workspaces(), m_db, "removeWorkspace error", [sessionId](const WorkspaceService &s) {
            s.remove(sessionId);
            return true;
        });
    WrittenWithSpaceList<bool> removed = co_await removing;
    std::shared_ptr<AppModel> self = weak.lock();
    if (!self || !removed.result)
        co_return false;
    const QString key = QString::fromLatin1(lastOpenedKey);
    if (self->m_defaults.stringValue(key) == sessionId)
        self->m_defaults.remove(key);
    if (self->isOpenOn(sessionId)) {
        // The space the open one leaves for is chosen from the list read after the removal, on its worker.
        QCoro::Task<void> switching
            = self->switchAwayIfCurrent(sessionId, self->holdListReadAfterWrite(removed.summaries));
        self.reset();
        co_await switching;
        self = weak.lock();
        if (!self)
            co_return true;
    } else if (self->m_coordinator) {
        // Read again on a worker: the files the removed space shared may now count for the open one alone.
        SnapshotReloadRequest reload;
        reload.reason = RebuildReason::SearchSetMayChange;
        self->m_coordinator->publisher().requestReload(std::move(reload));
    }
    self->bumpSummaries(std::move(removed.summaries));
    co_return true;
}

// For the archived-spaces sheet: the reason its undo and restore are disabled, and its removal confirmation.
std::optional<QString> AppModel::orderChangeUnavailableReason() const
{
    if (!isOpenSpacePlacing())
        return std::nullopt;
    return m_coordinator->editGate().orderChangeUnavailableReason();
}

QCoro::Task<QString> AppModel::removalMessage(QString sessionId) const
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        co_return CanvasFeedbackLocalization::ingestPlacing();
    QCoro::Task<std::optional<SpaceRemovalFacts>> reading = onSpaceSettingsWorker<SpaceRemovalFacts>(
        workspaces(), "removalMessage error", [sessionId](const WorkspaceService &s) {
            // Each read on its own: an impact that cannot be read still leaves the undo's warning.
            SpaceRemovalFacts facts;
            try {
                facts.impact = s.deletionImpact(sessionId);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel",
                                   QStringLiteral("removalMessage: deletion impact not readable"));
            }
            try {
                facts.undoable = s.hasUndoableApply(sessionId);
            } catch (...) {
                logCaughtException(lcAppModel(), "AppModel", QStringLiteral("removalMessage: plans not readable"));
            }
            return facts;
        });
    const std::optional<SpaceRemovalFacts> facts = co_await reading;
    co_return WorkspaceRemovalPrompt::message(facts ? facts->impact : std::optional<SessionStore::DeletionImpact>(),
                                              facts && facts->undoable);
}

void AppModel::archivedSpacesMayChange()
{
    ++m_archivedSpacesGeneration;
}

std::vector<SessionRecord> AppModel::archivedWorkspaces()
{
    assertGuiThread();
    if (m_archivedSpacesReadGeneration != m_archivedSpacesGeneration)
        refreshArchivedSpacesInBackground();
    return m_archivedSpaces ? m_archivedSpaces->spaces : std::vector<SessionRecord>();
}

bool AppModel::canUndoSession(const QString &sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    if (m_archivedSpacesReadGeneration != m_archivedSpacesGeneration)
        refreshArchivedSpacesInBackground();
    return m_archivedSpaces && m_archivedSpaces->undoable.contains(sessionId);
}

void AppModel::refreshArchivedSpacesInBackground()
{
    if (m_archivedSpacesLoading)
        return;
    m_archivedSpacesLoading = true;
    QCoro::connect(refreshArchivedWorkspaces(), this, [this] { m_archivedSpacesLoading = false; });
}

QCoro::Task<void> AppModel::refreshArchivedWorkspaces()
{
    assertGuiThread();
    const std::weak_ptr<AppModel> weak = weak_from_this();
    // A write that came while the list was read sends it back to be read again, so what is kept is never older
    // than the last write the model knows of.
    qint64 generation = m_archivedSpacesGeneration;
    WorkspaceService service = workspaces();
    for (;;) {
        QCoro::Task<std::optional<ArchivedSpacesState>> reading = onSpaceSettingsWorker<ArchivedSpacesState>(
            service, "archivedWorkspaces: list not readable", [](const WorkspaceService &s) {
                ArchivedSpacesState state;
                state.spaces = s.archivedSpaces();
                // Each space on its own: one whose plans cannot be read only loses its undo button.
                for (const SessionRecord &space : state.spaces) {
                    try {
                        if (s.hasUndoableApply(space.id))
                            state.undoable.insert(space.id);
                    } catch (...) {
                        logCaughtException(lcAppModel(), "AppModel",
                                           QStringLiteral("archivedWorkspaces: plans not readable"));
                    }
                }
                return state;
            });
        std::optional<ArchivedSpacesState> read = co_await reading;
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self)
            co_return;
        if (self->m_archivedSpacesGeneration != generation) {
            generation = self->m_archivedSpacesGeneration;
            continue;
        }
        // A failed read shows the empty list, as an unreadable list always did; the next write reads it again.
        self->m_archivedSpaces = read ? std::move(*read) : ArchivedSpacesState();
        self->m_archivedSpacesReadGeneration = generation;
        self->setArchivedSpacesRevision(self->m_archivedSpacesRevision + 1);
        co_return;
    }
}

QCoro::Task<bool> AppModel::undoSession(QString sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing() || m_undoSessionRunning)
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    m_undoSessionRunning = true;
    // The target is held until the undo ends: a coordinator made here for a closed space has no other owner. A closed
    // space's canvas is read on a worker first, so making its coordinator reads nothing on the GUI thread.
    std::shared_ptr<SessionCoordinator> target;
    if (isOpenOn(sessionId)) {
        target = m_coordinator;
    } else {
        QCoro::Task<std::optional<PreparedWorkspaceCanvas>> reading = readCanvasOffGuiThread(m_db, sessionId);
        std::optional<PreparedWorkspaceCanvas> canvas = co_await reading;
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self)
            co_return false;
        // Opened meanwhile: the open space undoes, as if it had been open all along.
        if (self->isOpenOn(sessionId))
            target = self->m_coordinator;
        else if (canvas)
            target = self->m_services.makeCoordinator(self->m_db, sessionId, self->now(), std::move(canvas));
    }
    if (!target) {
        if (const std::shared_ptr<AppModel> self = weak.lock())
            self->m_undoSessionRunning = false;
        co_return false;
    }
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoing = target->audit().undoLastApply();
    const std::optional<ApplyEngine::ExecutionReport> report = co_await undoing;
    const std::shared_ptr<AppModel> self = weak.lock();
    if (!self)
        co_return false;
    self->m_undoSessionRunning = false;
    if (!report)
        co_return false; // a coordinator made here is dropped unseen
    self->setActiveCoordinator(target, false);
    self->m_defaults.setValue(QString::fromLatin1(lastOpenedKey), sessionId);
    self->bumpSummaries();
    co_return true;
}

} // namespace zelvo
