// The space operations of the application model: create, archive, reactivate, change, reorder, remove and undo.

#include "app/shell/app_model.h"

#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/window/archived_spaces_sheet_texts.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/prepared_workspace_canvas.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/workspace/workspace_service.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zelvo {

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
    };
    auto *watcher = new QFutureWatcher<Created>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_creationsRunning;
        const Created created = watcher->result();
        if (!created.sessionId) {
            qCWarning(lcAppModel).noquote() << "[AppModel] newWorkspace error:" << created.error;
        } else if (m_navigationGeneration == generation) {
            const QString id = *created.sessionId;
            auto open = [id, generation](AppModel &model) {
                if (model.m_navigationGeneration == generation)
                    model.openWorkspaceNow(id);
            };
            if (!deferForIngestPlacement(open))
                open(*this);
        }
        bumpSummaries();
        if (!m_deferred.empty())
            scheduleDeferredActions();
    });
    watcher->setFuture(QtConcurrent::run(
        &NamedPools::userInitiated(),
        [create = m_services.createSpace, db = m_db, folderPath, at = now()]() -> Created {
            try {
                return {create(db, folderPath, at), {}};
            } catch (const std::exception &error) {
                return {std::nullopt, QString::fromUtf8(error.what())};
            } catch (...) {
                return {std::nullopt, describeCaughtException()};
            }
        }));
}

// Archiving and reactivating ------------------------------------------------------------------------------------

void AppModel::archiveWorkspace(const QString &sessionId)
{
    assertGuiThread();
    if (deferForIngestPlacement([sessionId](AppModel &model) { model.archiveWorkspace(sessionId); }))
        return;
    archiveNow(sessionId);
}

void AppModel::archiveNow(const QString &sessionId)
{
    try {
        workspaces().archive(sessionId);
    } catch (...) {
        // The space is still active: leaving it would hide a space that nothing archived.
        logFailure("archiveWorkspace error");
        setWorkspaceNotice(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "无法归档此空间，请稍后重试。")));
        bumpSummaries();
        return;
    }
    if (isOpenOn(sessionId))
        m_coordinator->editGate().markArchived();
    switchAwayIfCurrent(sessionId);
    bumpSummaries();
}

bool AppModel::reactivateWorkspace(const QString &sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    if (isOpenOn(sessionId)) {
        // The open space reactivates itself: the stored status, its flag and its folder watch together.
        if (!m_coordinator->watching().reactivateCurrentSession())
            return false;
        m_coordinator->publisher().bumpSpaceMetaRevision();
        bumpSummaries();
        return true;
    }
    try {
        workspaces().reactivate(sessionId);
    } catch (...) {
        logFailure("reactivateWorkspace error");
        return false;
    }
    openWorkspace(sessionId);
    return true;
}

// Names, descriptions and folders -------------------------------------------------------------------------------

bool AppModel::renameWorkspace(const QString &sessionId, const QString &name)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        if (!workspaces().rename(sessionId, name))
            return false;
    } catch (...) {
        logFailure("renameWorkspace error");
        return false;
    }
    bumpSummaries();
    if (isOpenOn(sessionId))
        m_coordinator->publisher().bumpSpaceMetaRevision();
    return true;
}

bool AppModel::setWorkspaceDescription(const QString &sessionId, const std::optional<QString> &description)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().setDescription(sessionId, description);
    } catch (...) {
        logFailure("setWorkspaceDescription error");
        return false;
    }
    bumpSummaries();
    return true;
}

bool AppModel::setWorkspaceColor(const QString &sessionId, const std::optional<QString> &color)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().setColor(sessionId, color);
    } catch (...) {
        logFailure("setWorkspaceColor error");
        return false;
    }
    bumpSummaries();
    return true;
}

bool AppModel::setWorkspaceBaseDir(const QString &sessionId, const std::optional<QString> &baseDir)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().setBaseDir(sessionId, baseDir);
    } catch (...) {
        logFailure("setWorkspaceBaseDir error");
        return false;
    }
    bumpSummaries();
    if (isOpenOn(sessionId))
        m_coordinator->publisher().bumpSpaceMetaRevision();
    return true;
}

// Sources and ignore lists --------------------------------------------------------------------------------------

void AppModel::afterSourcePathsChanged(const QString &sessionId)
{
    bumpSummaries();
    if (isOpenOn(sessionId)) {
        m_coordinator->publisher().bumpSpaceMetaRevision();
        // The watched folders follow the new sources.
        m_coordinator->watching().sourceConfigurationDidChange();
    }
}

bool AppModel::addWorkspaceSourcePath(const QString &sessionId, const QString &path)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().addSourcePath(sessionId, path);
    } catch (...) {
        logFailure("addWorkspaceSourcePath error");
        return false;
    }
    afterSourcePathsChanged(sessionId);
    return true;
}

bool AppModel::removeWorkspaceSourcePath(const QString &sessionId, const QString &path)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().removeSourcePath(sessionId, path);
    } catch (...) {
        logFailure("removeWorkspaceSourcePath error");
        return false;
    }
    afterSourcePathsChanged(sessionId);
    return true;
}

bool AppModel::setWorkspaceSourceFileTypes(const QString &sessionId, const QString &path,
                                           const QSet<FileType> &types)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().setSourceFileTypes(sessionId, path, types);
    } catch (...) {
        logFailure("setWorkspaceSourceFileTypes error");
        return false;
    }
    afterSourcePathsChanged(sessionId);
    return true;
}

std::optional<QStringList> AppModel::ignoredDirectories(const QString &sessionId) const
{
    try {
        return workspaces().ignoredDirectories(sessionId);
    } catch (...) {
        logFailure("ignoredDirectories error");
        return std::nullopt;
    }
}

std::optional<QStringList> AppModel::ignoredNewFiles(const QString &sessionId) const
{
    try {
        return workspaces().ignoredNewFiles(sessionId);
    } catch (...) {
        logFailure("ignoredNewFiles error");
        return std::nullopt;
    }
}

bool AppModel::removeWorkspaceIgnoredDirectory(const QString &sessionId, const QString &normalizedPath)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().removeIgnoredDirectory(sessionId, normalizedPath);
    } catch (...) {
        logFailure("removeWorkspaceIgnoredDirectory error");
        return false;
    }
    afterSourcePathsChanged(sessionId);
    return true;
}

bool AppModel::removeWorkspaceIgnoredNewFile(const QString &sessionId, const QString &normalizedPath)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().removeIgnoredNewFile(sessionId, normalizedPath);
    } catch (...) {
        logFailure("removeWorkspaceIgnoredNewFile error");
        return false;
    }
    afterSourcePathsChanged(sessionId);
    return true;
}

// Order, removal and undo ---------------------------------------------------------------------------------------

bool AppModel::moveWorkspace(const QString &sessionId, const QString &targetId, ListPlacement placement)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    bool moved = false;
    try {
        moved = workspaces().move(sessionId, targetId,
                                  placement == ListPlacement::Before ? WorkspaceService::ListPlacement::Before
                                                                     : WorkspaceService::ListPlacement::After);
    } catch (...) {
        logFailure("moveWorkspace error");
        return false;
    }
    if (moved)
        bumpSummaries();
    return moved;
}

bool AppModel::removeWorkspace(const QString &sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        return false;
    try {
        workspaces().remove(sessionId);
    } catch (...) {
        logFailure("removeWorkspace error");
        return false;
    }
    const QString key = QString::fromLatin1(lastOpenedKey);
    if (m_defaults.stringValue(key) == sessionId)
        m_defaults.remove(key);
    if (isOpenOn(sessionId))
        switchAwayIfCurrent(sessionId);
    else if (m_coordinator)
        m_coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    bumpSummaries();
    return true;
}

// For the archived-spaces sheet: the reason its undo and restore are disabled, and its removal confirmation.
std::optional<QString> AppModel::orderChangeUnavailableReason() const
{
    if (!isOpenSpacePlacing())
        return std::nullopt;
    return m_coordinator->editGate().orderChangeUnavailableReason();
}

QString AppModel::removalMessage(const QString &sessionId) const
{
    if (isOpenSpacePlacing())
        return CanvasFeedbackLocalization::ingestPlacing();
    std::optional<SessionStore::DeletionImpact> impact;
    try {
        impact = workspaces().deletionImpact(sessionId);
    } catch (...) {
        logFailure("removalMessage: deletion impact not readable");
    }
    return WorkspaceRemovalPrompt::message(impact, canUndoSession(sessionId));
}

std::vector<SessionRecord> AppModel::archivedWorkspaces() const
{
    try {
        return workspaces().archivedSpaces();
    } catch (...) {
        logFailure("archivedWorkspaces: list not readable");
        return {};
    }
}

bool AppModel::canUndoSession(const QString &sessionId) const
{
    if (isOpenSpacePlacing())
        return false;
    try {
        if (isOpenOn(sessionId))
            return !m_coordinator->context().applyEngine().undoableApplyStack(sessionId).empty();
        return workspaces().hasUndoableApply(sessionId);
    } catch (...) {
        logFailure("canUndoSession: plans not readable");
        return false;
    }
}

QCoro::Task<bool> AppModel::undoSession(QString sessionId)
{
    assertGuiThread();
    if (isOpenSpacePlacing() || m_undoSessionRunning)
        co_return false;
    // The target is held until the undo ends: a coordinator made here for a closed space has no other owner.
    std::shared_ptr<SessionCoordinator> target =
        isOpenOn(sessionId) ? m_coordinator : m_services.makeCoordinator(m_db, sessionId, now(), std::nullopt);
    if (!target)
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    m_undoSessionRunning = true;
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoing = target->undoLastApply();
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
