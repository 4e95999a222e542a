#pragma once

#include "kit/coordinator/core/system_file_actions.h"
#include "kit/fileref/fs_events_watcher.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zelvo {

class AgentDockState;
class ApplyEngine;
class ApplyRunner;
class CanvasTimelineRestoreHooks;
class Clock;
class DatabaseQueue;
class ModelProvider;
class FileRefStore;
class OwnFileOperations;
class SafeFileOperations;
class SessionStore;
class ShelfPlacementWriter;
struct ExternalFileImportPolicy;

/// The models the user's settings choose for a piece of AI work; none where none is configured.
struct SpaceModels
{
    std::shared_ptr<ModelProvider> text;
    std::shared_ptr<ModelProvider> vision;
};

/// The platform services and the time source an open space works with. Empty ones get the defaults.
struct SpaceServices
{
    std::shared_ptr<SystemFileActionPerforming> systemFileActions;
    std::shared_ptr<AppDockSystemPerforming> appDockSystem;
    std::shared_ptr<AgentDockState> agentDockState;
    /// The file system of the coordinator's own flows and of its apply engine.
    std::shared_ptr<SafeFileOperations> fileOperations;
    std::shared_ptr<Clock> clock;
    /// Canvas history: the shelf's side of a restore; none while no shelf is wired in.
    std::shared_ptr<const ShelfPlacementWriter> shelfPlacementWriter;
    // Relation scans: one detection pass over the database, stopping early once `shouldContinue` answers false;
    // empty means the relation scanner's own pass.
    using RelationPass = std::function<void(const std::shared_ptr<DatabaseQueue> &db, const QDateTime &now,
                                            const std::function<bool()> &shouldContinue)>;
    RelationPass relationPass;
    // (end of relation scans)
    /// Canvas history: the canvas view's side of a restore; none while nothing is wired in.
    std::shared_ptr<CanvasTimelineRestoreHooks> restoreHooks;
    // Watching: the record of the application's own file operations, shared by the coordinator's apply engine
    // and its folder watcher; empty makes one per coordinator.
    std::shared_ptr<OwnFileOperations> ownFileOperations;
    /// Settings of the folder watcher's event stream (its watch-limit and rescan seams); the own-operation
    /// record above always wins over the one named here.
    FSEventsWatcher::Options watchStreamOptions;
    // Watching: called on the GUI thread when the start-up reconciliation has stopped the old watcher and
    // before it installs the new one, the window in which no watch sees the folders (a seam for tests).
    std::function<void()> betweenWatchers;
    // (end of watching)
    // Canvas drags out: of the application paths (desktop entries), those that open every one of the files;
    // empty means the desktop's MIME associations.
    std::function<QSet<QString>(const QStringList &filePaths, const QStringList &applicationPaths)>
        applicationsAbleToOpen;
    // External drops: where copies of dropped files go (empty: the import folder of the standard preferences; a
    // throw refuses drops that need copies), and which dropped files are copied (empty: the running system's rule).
    std::function<QString()> externalImportDirectory;
    std::function<ExternalFileImportPolicy()> externalImportPolicy;
    // Group frame heal: called on the worker once a heal made off the GUI thread is planned and before it is written,
    // the window in which an edit may land (a seam for tests). Must touch no QObject.
    std::function<void()> beforeGroupFrameHealWrite;
    // Undo and redo: called on the history's worker once a move has read the canvas it starts from and before it
    // writes, the window in which a background write (a heal, a placement) may land (a seam for tests). Must touch
    // no QObject.
    std::function<void()> beforeHistoryMoveWrite;
    // Adding chosen files and folders: called on the worker once the chosen paths were read from the disk and before
    // the result goes to the GUI thread (a seam for tests). Must touch no QObject.
    std::function<void()> afterAddedPathsStaged;
    // Adding chosen files and folders: called on the worker before the references, cards and groups are written (a
    // seam for tests). Must touch no QObject.
    std::function<void()> beforeAddedPathsWritten;
    // AI flows started from the menus: the models the settings choose at that moment. Called on a worker (it may
    // read the preferences and the keychain), so it must touch no QObject; empty means no model is configured, and
    // organizing then groups by file type.
    std::function<SpaceModels()> chooseModels;
    // AI flows: whether a text model is available now, asked on the GUI thread when the menus are made (the
    // application's AI status, which never waits on the keychain); empty means none is, and the verbs that need one
    // say so instead of running.
    std::function<bool()> textModelAvailable;
};

/// What every part of an open space's coordinator works with: the database, the space's id, the start of its
/// history, the services (with the defaults filled in), the stores over the database and the apply engine. Made once
/// by the coordinator's facade and handed to its parts by reference; it never changes after construction.
class SpaceContext final
{
public:
    SpaceContext(std::shared_ptr<DatabaseQueue> db, const QString &sessionId, const QDateTime &historyBaselineAt,
                 SpaceServices services);
    ~SpaceContext();
    SpaceContext(const SpaceContext &) = delete;
    SpaceContext &operator=(const SpaceContext &) = delete;

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }
    const QString &sessionId() const { return m_sessionId; }
    const QDateTime &historyBaselineAt() const { return m_historyBaselineAt; }
    const SpaceServices &services() const { return m_services; }
    SessionStore &sessionStore() const { return *m_sessionStore; }
    FileRefStore &refStore() const { return *m_refStore; }
    ApplyEngine &applyEngine() const { return *m_applyEngine; }
    /// The thread every engine operation of the space runs on, never the GUI thread.
    ApplyRunner &applyRunner() const { return *m_applyRunner; }

private:
    static std::shared_ptr<ApplyEngine> makeApplyEngine(const std::shared_ptr<DatabaseQueue> &db,
                                                        const std::shared_ptr<SafeFileOperations> &files,
                                                        const std::shared_ptr<Clock> &clock,
                                                        const std::shared_ptr<OwnFileOperations> &ownOperations);

    std::shared_ptr<DatabaseQueue> m_db;
    QString m_sessionId;
    QDateTime m_historyBaselineAt;
    SpaceServices m_services;
    std::unique_ptr<SessionStore> m_sessionStore;
    std::unique_ptr<FileRefStore> m_refStore;
    // Shared with the runner's worker, which may outlive the space by the end of the operation it runs.
    std::shared_ptr<ApplyEngine> m_applyEngine;
    std::unique_ptr<ApplyRunner> m_applyRunner;
};

} // namespace zelvo
