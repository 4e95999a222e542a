#pragma once

#include "app/shell/ai_content_language_model.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/database/file_type.h"
#include "kit/database/session_record.h"
#include "kit/store/workspace_summary.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class AgentDockState;
class Clock;
class HeapTrimmer;
class DatabaseQueue;
class OnboardingState;
class Preferences;
class CrossSpaceSearching;
class TelemetryConsentState;
class SearchSession;
class SessionCoordinator;
class ShelfPanelController;
class WorkspaceEditorDraft;
class WorkspaceService;

/// The application-wide model: the list of spaces and the one coordinator of the open space, changed only under the
/// rules of navigation (a request answered after a newer one changes nothing) and of ingest placement (space actions
/// wait while the open space still places new files, and then run in the order they were asked for). Lives on the
/// GUI thread; owned through `create`, whose shared pointer deletes it with `deleteLater`.
class AppModel final : public QObject, public std::enable_shared_from_this<AppModel>
{
    Q_OBJECT
public:
    enum class PresentedSheet { ArchivedSpaces };

    enum class Field {
#define ZELVO_APP_FIELD(Type, name, Name, initial) name,
#include "app/shell/app_model_fields.h"
#undef ZELVO_APP_FIELD
        coordinator,
        // A first-run flag changed.
        onboarding,
    };
    Q_ENUM(Field)

    /// Where a space's list position lands relative to its target.
    enum class ListPlacement { Before, After };

    /// Whether a space's pending moves can be reviewed: now (or, answered by `reviewPendingMoves`, started), not
    /// while the space is archived, not while it or the open space is busy.
    enum class PendingMoveReviewOutcome { Available, Archived, Busy };
    Q_ENUM(PendingMoveReviewOutcome)

    /// A search hit to show once its space is open: the search carried over when a query was recorded, and the
    /// hit's file revealed on the canvas. Taken only under the navigation generation it was recorded in.
    struct PendingFileDestination
    {
        QString spaceID;
        QString fileRefID;
        std::optional<QString> query;
        qint64 generation = 0;
        friend bool operator==(const PendingFileDestination &, const PendingFileDestination &) = default;
    };

    /// The cards from which a space that opens counts as large, unless the services say otherwise.
    static constexpr qsizetype kLargeSpaceCards = 2000;

    struct Services
    {
        /// Makes the coordinator of a space being opened; the default builds a `SessionCoordinator` with the
        /// platform's services.
        std::function<std::shared_ptr<SessionCoordinator>(const std::shared_ptr<DatabaseQueue> &, const QString &,
                                                          const QDateTime &, std::optional<PreparedWorkspaceCanvas>)>
            makeCoordinator;
        /// Makes a space over a folder; runs on a worker. The default is `SessionLauncher::createSessionWithFiles`.
        std::function<QString(const std::shared_ptr<DatabaseQueue> &, const QString &, const QDateTime &)>
            createSpace;
        std::shared_ptr<Clock> clock;
        // Cross-space search --
        /// The engine of the search across spaces; the default is a `CrossSpaceSearchEngine` over the database.
        std::shared_ptr<CrossSpaceSearching> searchEngine;
        /// Runs on the worker after each read of a large space's canvas ahead of its opening, with the space's id;
        /// none by default. Must touch no QObject (tests race writes with the read through it).
        std::function<void(const QString &)> afterCanvasReadAhead;
        // AI content language --
        /// Fills in or replaces the services of the AI content-language model after the defaults (providers of the
        /// model settings, the understanding service) are set; none by default.
        std::function<void(AIContentLanguageModel::Services &)> adjustContentLanguage;
        // Space list --
        /// Runs on the worker after each read of the space list ahead, before its result goes to the GUI thread;
        /// none by default. Must touch no QObject (tests hold a read back through it to finish reads out of order).
        std::function<void()> afterSpaceListReadAhead;
        // Memory --
        /// Hands freed heap memory back to the system, on a worker, a while after a space is left or a large one
        /// opened; none: the C library's trim.
        std::function<void()> trimHeap;
        /// The cards from which a space that opens counts as large: its opening read it on workers, through rows
        /// and lists freed as soon as its snapshot was made, and the memory they leave in the allocator's arenas
        /// is handed back a while after. None: `kLargeSpaceCards`.
        std::optional<qsizetype> largeSpaceCards;
    };

    /// The space list as read on a worker: the list with the database's stamp it was read under (none when a write
    /// raced the read), or, when asked to check a known stamp, only that nothing was written since.
    struct SummariesRead
    {
        std::optional<DatabaseStamp> stamp;
        /// None when the known stamp still held, or when the read failed (logged).
        std::optional<std::vector<WorkspaceSummary>> summaries;
        /// The stamp asked to check still held: the list held is current.
        bool unchanged = false;
    };
    /// Reads the space list on the calling thread (a worker), unless `known` still equals the database's stamp.
    /// Never throws: a failed read is logged and answers no list.
    static SummariesRead readSummaries(const std::shared_ptr<DatabaseQueue> &db,
                                       std::optional<DatabaseStamp> known = std::nullopt);
    /// What a browse read on its worker: the canvas, none when cancelled or unreadable.
    struct BrowseResult
    {
        std::optional<PreparedWorkspaceCanvas> canvas;
    };

    /// Spaces with more visible cards than this open through a preparation off the GUI thread.
    static constexpr qint64 synchronousOpenLimit = 128;
    /// Reads of a large space's canvas before it opens with a stale one (and reads it again on a worker).
    static constexpr int browseReadAttempts = 4;
    static constexpr const char *lastOpenedKey = "lastOpenedWorkspaceId";
    static constexpr const char *restoreLastWorkspaceKey = "general.restoreLastWorkspace";
    static constexpr const char *shelfEnabledKey = "general.shelfEnabled";

    /// The model with every field at its initial value; `makeLaunchModel` adds the launch steps.
    static std::shared_ptr<AppModel> create(std::shared_ptr<DatabaseQueue> db, Preferences &defaults,
                                            Services services = {});
    ~AppModel() override;

    // Observed state ----------------------------------------------------------------------------------------------

#define ZELVO_APP_FIELD(Type, name, Name, initial)                                                                \
    const Type &name() const { return m_##name; }                                                                 \
    void set##Name(const Type &value) { setObserved(m_##name, value, Field::name); }
#include "app/shell/app_model_fields.h"
#undef ZELVO_APP_FIELD

    /// The coordinator of the open space; none while no space is open.
    const std::shared_ptr<SessionCoordinator> &coordinator() const { return m_coordinator; }
    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }
    /// The AI content language of the database and the regeneration of AI content; made once with the model.
    AIContentLanguageModel &aiContentLanguage() const { return *m_aiContentLanguage; }
    Preferences &defaults() const { return m_defaults; }
    qint64 navigationGeneration() const { return m_navigationGeneration; }
    /// Whether a space is open and still places newly ingested files.
    bool isOpenSpacePlacing() const;
    /// Whether the open space is the given one.
    bool isOpenOn(const QString &sessionId) const;

    // Spaces and navigation ---------------------------------------------------------------------------------------

    /// The spaces in list order, as last read on a worker; never read here. Each write through the model hands
    /// back the list read after it before its task ends; otherwise, while the list is read again (after a write
    /// elsewhere, or a switch that found the database written), the last list stands in and
    /// `summariesRevision` moves on when the new one is in. Nothing is read while the open space places.
    std::vector<WorkspaceSummary> workspaceSummaries();
    /// The same list, for a caller that must find a space now (its settings panel): the list held is current as of
    /// the model's last write, and a space it lacks is found when `summariesRevision` next moves on.
    std::vector<WorkspaceSummary> currentWorkspaceSummaries() { return summaries(); }
    /// Whether the space list is being read on a worker.
    bool isReadingSummaries() const { return m_summariesLoading; }
    /// Opens a space now, or after the running placement.
    void openWorkspace(const QString &sessionId);
    /// Drops any pending navigation and starts a new navigation generation.
    void cancelPendingWorkspaceBrowse();
    /// Opens a space under the given navigation generation; large spaces are prepared off the GUI thread while the
    /// open space stays on screen. User navigation calls `cancelPendingWorkspaceBrowse` first and passes the new
    /// generation.
    void browseWorkspace(const QString &sessionId, qint64 generation);
    /// `cancelPendingWorkspaceBrowse` and `browseWorkspace` with the new generation.
    void navigateToWorkspace(const QString &sessionId);
    /// Whether a browse is preparing a space.
    bool isBrowsing() const { return m_browse != nullptr; }
    /// Whether deferred space actions are waiting.
    bool hasDeferredActions() const { return !m_deferred.empty(); }

    // Space management --------------------------------------------------------------------------------------------

    /// Creates a space over the folder (off the GUI thread) and opens it unless another navigation came first.
    void newWorkspace(const QString &folderPath);
    /// Archives a space on the settings worker; the open one is then left for the first other active space. A
    /// failure is logged and shown, and the user stays on the space. Deferred while the open space places: the task
    /// then ends at once and the archive follows the placement.
    QCoro::Task<void> archiveWorkspace(QString sessionId);
    /// Makes an archived space active again: the stored status is written on the settings worker, then the open
    /// space (when it is that one and still open) watches its folders again, or the space opens unless another
    /// navigation came first. False when refused while the open space places, or when the write failed (logged).
    QCoro::Task<bool> reactivateWorkspace(QString sessionId);
    // The settings of a space. Each refuses at once while the open space places ingested files; otherwise the store
    // writes on a worker and the task answers whether the change was stored (a store error is logged).
    QCoro::Task<bool> renameWorkspace(QString sessionId, QString name);
    QCoro::Task<bool> setWorkspaceDescription(QString sessionId, std::optional<QString> description);
    QCoro::Task<bool> setWorkspaceColor(QString sessionId, std::optional<QString> color);
    QCoro::Task<bool> setWorkspaceBaseDir(QString sessionId, std::optional<QString> baseDir);
    QCoro::Task<bool> addWorkspaceSourcePath(QString sessionId, QString path);
    QCoro::Task<bool> removeWorkspaceSourcePath(QString sessionId, QString path);
    QCoro::Task<bool> setWorkspaceSourceFileTypes(QString sessionId, QString path, QSet<FileType> types);
    /// Sorted; none when the read failed. Read on a worker.
    QCoro::Task<std::optional<QStringList>> ignoredDirectories(QString sessionId) const;
    QCoro::Task<std::optional<QStringList>> ignoredNewFiles(QString sessionId) const;
    QCoro::Task<bool> removeWorkspaceIgnoredDirectory(QString sessionId, QString normalizedPath);
    QCoro::Task<bool> removeWorkspaceIgnoredNewFile(QString sessionId, QString normalizedPath);
    /// The space's settings draft; none before its settings were first presented.
    std::shared_ptr<WorkspaceEditorDraft> workspaceEditorDraft(const QString &sessionId) const;
    /// Opens the settings of a space (after a running placement): its draft, refreshed while clean, the space opened
    /// when it is not the open one, the inspector and right dock closed, and the space as `editingWorkspaceID`.
    void presentWorkspaceEditor(const QString &sessionId);
    /// Moves the space in the list on the settings worker; whether the order changed.
    QCoro::Task<bool> moveWorkspace(QString sessionId, QString targetId, ListPlacement placement);
    /// Removes the space's records (its files stay on disk) on the settings worker; whether they were removed.
    QCoro::Task<bool> removeWorkspace(QString sessionId);
    // For the archived-spaces sheet. The archived spaces and their undoability are read on the settings worker and
    // kept; the answers below come from what was last read, and ask for a read in the background when a write the
    // list may show came since (`archivedSpacesRevision` moves on when it arrives).
    /// Whether the archived space has an applied plan to undo; false until read, and while the open space places.
    bool canUndoSession(const QString &sessionId);
    /// The archived spaces in list order; an empty list until read, or when the read failed (the failure is logged).
    std::vector<SessionRecord> archivedWorkspaces();
    /// Reads the archived spaces and their undoability again on the settings worker (behind the writes asked for
    /// before); ends once what was read is kept, or at once when the model went away meanwhile.
    QCoro::Task<void> refreshArchivedWorkspaces();
    /// Why space changes wait: the open space's reason while it places ingested files, else none.
    std::optional<QString> orderChangeUnavailableReason() const;
    /// The text of a space's removal confirmation, from what removing would take (read on the settings worker); the
    /// placing notice while the open space places.
    QCoro::Task<QString> removalMessage(QString sessionId) const;
    /// Undoes the space's last applied plan (the files move off the GUI thread) and, once it is done, makes that
    /// space the open one; false when nothing was undone. Refused while another such undo runs.
    QCoro::Task<bool> undoSession(QString sessionId);
    void dismissWorkspaceNotice() { setWorkspaceNotice(std::nullopt); }

    // The shelf (app_model_shelf.cpp) -------------------------------------------------------------------------------

    /// Reads "general.shelfEnabled" again: switched off, the shelf panel stops and is no longer visible; switched
    /// on, it starts when the launch asked for it.
    void refreshShelfFeature();
    /// The launch asks for the shelf panel: it starts while the feature is on.
    void startShelfPanel();
    bool shelfPanelStarted() const { return m_shelfPanelStarted; }
    /// The user asks for the shelf (menu command, tray): shown, also when put away by hand. Nothing while off.
    void showShelf();
    /// The tray's shelf entry: put away while visible, else shown.
    void toggleShelf();
    /// The chosen files go onto the shelf (the add-to-shelf command); nothing while the feature is off.
    void addFilesToShelf(const QStringList &paths);
    /// The shelf panel; none until it was first needed.
    ShelfPanelController *shelfPanelController() const { return m_shelfPanelController.get(); }

    /// Whether files may be added to the shelf now: the feature is on and the open space is not placing.
    bool canImportToShelf() const;
    /// Puts a shelf item back where it came from: through the open space as one undoable step when it came from
    /// there, else straight into its space through the store. False when refused (placing, no or an archived or
    /// applying source space) or when it failed (printed).
    QCoro::Task<bool> putBackShelfItem(QString itemID);
    /// The space that owns file references made by imports onto the shelf: the open space unless it is archived,
    /// else the first active space of the list; none while the open space places.
    std::optional<QString> shelfOwnerSessionID();

    // Search and the review of pending moves (app_model_search.cpp) ------------------------------------------------

    /// The cross-space search, made with the model and kept for its life (never null).
    SearchSession *searchSession() const { return m_searchSession.get(); }
    /// The engine the session searches with.
    const std::shared_ptr<CrossSpaceSearching> &searchEngine() const { return m_services.searchEngine; }
    /// Runs the open space's search again across the spaces; opens the collapsed results panel when the open space
    /// searches for something.
    void refreshSearchResults();
    /// The menu's search commands: the session opens (the other results unfolded when asked), the search field
    /// takes the focus, and the search runs again. Nothing while no space is open.
    void openSearch(bool expandOtherResults);
    /// Goes to the focused search hit: its space opens (unless open) and its file is revealed there.
    void goToFocusedSearchResult();
    /// Goes to a hit of a space: a newer go-to supersedes it; the space opens, the search is carried over and the
    /// file is revealed.
    void goToSearchResult(const QString &spaceID, const QString &fileRefID);
    const std::optional<PendingFileDestination> &pendingFileDestination() const { return m_pendingFileDestination; }
    /// Whether the pending moves of the listed space can be reviewed now.
    PendingMoveReviewOutcome pendingMoveReviewOutcome(const WorkspaceSummary &summary) const;
    /// Starts the review of the space's pending moves: the space opens when it is not the open one, then its
    /// preflight starts. Answers why it did not start otherwise.
    PendingMoveReviewOutcome reviewPendingMoves(const WorkspaceSummary &summary);

    // The settings window (app_model_settings.cpp) -------------------------------------------------------------------

    /// Asks for the settings window: on the stored tab when `tab` is empty, else `tab` is stored under
    /// "settings.selectedTab" first ("general", "toolDock", "models", "about"). The executable answers
    /// `settingsRequested` by showing its window.
    void openSettings(const QString &tab = {});

    // Preserved copies of files at risk (app_model_preservation.cpp) ----------------------------------------------

    /// After the file preservation review re-pointed references at their copies: the open space (when there is one)
    /// stops watching (dropping a pending history restore), rebuilds as after an outside change and watches again,
    /// so it sees the new paths; then the space list is refreshed. Never fails.
    void refreshAfterFilePreservation();

    // The tool dock's agent applications (app_model_agent_dock.cpp) ------------------------------------------------

    /// The agent applications every space's dock and the settings share: made on first use, when its detection
    /// starts on a worker.
    AgentDockState &agentDockState();
    /// The same, as every space's coordinator holds it.
    std::shared_ptr<AgentDockState> sharedAgentDockState();
    /// Once at launch: the agent applications pinned to single spaces before pins were shared become shared pins
    /// (`AgentDockState::inheritLegacyPins`), from every space's pins read off the GUI thread.
    void inheritLegacyAgentDockPins();

    // First-run guidance (app_model_onboarding.cpp) -----------------------------------------------------------------

    /// The seen flags of the welcome and the hints, and the first-run consent state: the application's shared ones
    /// over the standard preferences, otherwise the model's own over `defaults()`.
    OnboardingState &onboarding() const { return *m_onboarding; }
    TelemetryConsentState &telemetryConsent() const { return *m_telemetryConsent; }
    /// The welcome card's "开始" and "跳过引导", and the Help menu's "重看新手引导" (the welcome card comes back).
    void startOnboarding();
    void skipOnboarding();
    void replayOnboarding();
    /// The consent card's continue: stores both choices and that the prompt was answered, and brings the usage
    /// telemetry in line (sending the onboarding event held back when usage statistics are now sent).
    void completeTelemetryConsent(bool shareCrashDiagnostics, bool shareUsageStatistics);

Q_SIGNALS:
    void fieldChanged(zelvo::AppModel::Field field);
    /// Once per event-loop turn after any field changed.
    void changed();
    /// The settings window is asked for (`openSettings`); the tab to show is already stored.
    void settingsRequested();

private:
    struct BrowseTask;
    struct DeferredAction
    {
        std::weak_ptr<SessionCoordinator> coordinator;
        std::function<void(AppModel &)> action;
    };

    AppModel(std::shared_ptr<DatabaseQueue> db, Preferences &defaults, Services services);

    template<typename T>
    void setObserved(T &member, const T &value, Field field)
    {
        if (member == value)
            return;
        member = value;
        notify(field);
    }
    void notify(Field field);
    void assertGuiThread() const;
    QDateTime now() const;

    /// Queues the action behind earlier deferred ones when the open space places; false when it does not (the
    /// caller then runs the action itself).
    bool deferForIngestPlacement(std::function<void(AppModel &)> action);
    void scheduleDeferredActions();
    void runDeferredActions();
    void watchPlacement(const std::shared_ptr<SessionCoordinator> &coordinator);

    /// Opens the space as `openWorkspace` does, from its canvas read on a worker when one is given.
    void openWorkspaceWithCanvas(const QString &sessionId, std::shared_ptr<const PreparedWorkspaceCanvas> canvas);
    void openWorkspaceNow(const QString &sessionId,
                          std::optional<PreparedWorkspaceCanvas> prepared = std::nullopt, bool deferWatching = false);
    /// Makes the coordinator the open one: the space left stops watching, the new one starts watching (after a
    /// turn of the event loop with `deferWatching`) and has its relations scanned.
    void setActiveCoordinator(std::shared_ptr<SessionCoordinator> coordinator, bool deferWatching);
    /// Hands the space list as last read to the open space, for the menus' destinations.
    void shareSpaceList();
    void startOpenSpaceWork(bool deferWatching);
    /// Leaves the space when it is the open one, for the first other active space of `listed` (the list read after
    /// the write that archived or removed it), whose canvas is read on a worker first; for no space when there is
    /// none. A space opened meanwhile stays open.
    QCoro::Task<void> switchAwayIfCurrent(QString sessionId, std::vector<WorkspaceSummary> listed);
    /// The shelf panel, made the first time it is needed and kept for the rest of the run.
    ShelfPanelController &ensureShelfPanelController();
    std::unique_ptr<ShelfPanelController> makeShelfPanelController();
    /// The open space's hooks towards the shelf: its drop zone, its card drags leaving the window, its changes of
    /// the shelf.
    void installShelfHooks(SessionCoordinator &coordinator);
    /// The open space's own put back of a shelf item that came from it, as one step of its history.
    bool putBackThroughOpenSpace(const QString &itemID);
    /// Shows the recorded search hit when its space is the open one and its generation still holds.
    void consumePendingFileDestination();
    /// A write through the model may have changed the list: it takes `readAfterWrite` (the list read right after
    /// the write, on the write's worker) or is read again on a worker, and the views look again.
    void bumpSummaries(std::optional<SummariesRead> readAfterWrite = std::nullopt);
    /// Holds a list read on a worker as the current one (a failed read keeps the list held, its stamp unknown).
    void installSummaries(SummariesRead read);
    /// Holds the list read right after a write through the model: reads started before it are dropped.
    void takeSummariesReadAfterWrite(SummariesRead read);
    /// The list a write handed back (empty when it read none), held at once so that the views and the switch away
    /// from the written space see it.
    std::vector<WorkspaceSummary> holdListReadAfterWrite(const std::optional<SummariesRead> &read);
    /// What the archived-spaces sheet shows, read on a worker.
    struct ArchivedSpacesState
    {
        std::vector<SessionRecord> spaces;
        QSet<QString> undoable;
    };
    /// The archived spaces were written (or may have been): what was read stands in until it is read again.
    void archivedSpacesMayChange();
    /// Starts `refreshArchivedWorkspaces` unless one started by it already runs.
    void refreshArchivedSpacesInBackground();
    /// Reads the space list on a worker, one read at a time (one asked for meanwhile follows it); with
    /// `checkStamp`, a list held as current is only checked against the database's stamp, and read again when it
    /// moved. The list's revision moves on when a new list is in.
    void readSummariesAhead(bool checkStamp = false);
    void finishSummariesRead(qint64 generation, SummariesRead read);
    /// The space list as held; asks for a read on a worker when it is not current.
    std::vector<WorkspaceSummary> summaries();
    /// The list after a space opened: kept when the database's stamp, checked on a worker, says nothing was written
    /// since it was read, else read again there.
    void summariesAfterOpening();
    /// Presents the settings of a space found in the list.
    void presentWorkspaceEditorNow(const QString &sessionId, const WorkspaceSummary &summary);
    void createWorkspace(const QString &folderPath, qint64 generation);
    QCoro::Task<void> archiveNow(QString sessionId);
    void afterSourcePathsChanged(const QString &sessionId, std::optional<SummariesRead> readAfterWrite = std::nullopt);
    void finishBrowse(const std::shared_ptr<BrowseTask> &task, BrowseResult result);
    /// Whether the browsed space still exists and its canvas is still current, checked on a worker; then
    /// `adoptBrowse` opens it, or reads it again.
    void checkBrowsedCanvas(const std::shared_ptr<BrowseTask> &task, std::shared_ptr<PreparedWorkspaceCanvas> canvas);
    void adoptBrowse(const std::shared_ptr<BrowseTask> &task, std::shared_ptr<PreparedWorkspaceCanvas> canvas,
                     bool exists, bool current);
    /// Reads the browsed space's canvas on a worker; `finishBrowse` takes the result.
    void startBrowseRead(const std::shared_ptr<BrowseTask> &task);
    /// A space's canvas read on a worker as a browse reads it, to open a coordinator without a read on the GUI
    /// thread; it stands in when a write raced it. None when it could not be read.
    static QCoro::Task<std::optional<PreparedWorkspaceCanvas>> readCanvasOffGuiThread(std::shared_ptr<DatabaseQueue> db,
                                                                                        QString sessionId);
    void cancelBrowse();
    void logFailure(const char *line) const;
    /// The store's side of every space operation.
    WorkspaceService workspaces() const;
    /// What a stored space setting refreshes: the space list, also the open space's header, or also its watching.
    enum class SettingEffect { Summaries, SpaceMeta, Sources };
    /// Checks that no placement runs, stores one setting on a worker (in order, on the space-settings pool) and
    /// refreshes what `effect` names; false when refused, when `write` answers false, or when it threw (logged as
    /// `failure`).
    QCoro::Task<bool> storeWorkspaceSetting(const char *failure, QString sessionId, SettingEffect effect,
                                            std::function<bool(const WorkspaceService &)> write);
    QCoro::Task<std::optional<QStringList>> readListOffThread(const char *failure,
                                                               std::function<QStringList(const WorkspaceService &)> read) const;

    std::shared_ptr<DatabaseQueue> m_db;
    Preferences &m_defaults;
    Services m_services;

#define ZELVO_APP_FIELD(Type, name, Name, initial) Type m_##name = initial;
#include "app/shell/app_model_fields.h"
#undef ZELVO_APP_FIELD
    std::shared_ptr<SessionCoordinator> m_coordinator;

    qint64 m_navigationGeneration = 0;
    /// Moves on at every change of the open coordinator; a deferred watch start of an older one does nothing.
    qint64 m_watcherStartGeneration = 0;
    std::shared_ptr<BrowseTask> m_browse;
    std::deque<DeferredAction> m_deferred;
    bool m_deferredScheduled = false;
    /// Space creations and archives still on their worker; deferred actions wait for them so they keep their order.
    int m_creationsRunning = 0;
    /// An `undoSession` is moving files.
    bool m_undoSessionRunning = false;
    QMetaObject::Connection m_placementWatch;
    QMetaObject::Connection m_releaseWatch;
    /// The space list as last read on a worker; it stands in while it is read again.
    std::vector<WorkspaceSummary> m_summaries;
    /// Nothing was written through the model since `m_summaries` was read.
    bool m_summariesCurrent = false;
    /// The database's stamp when the list was read; none when unknown (it is then read again after an opening).
    std::optional<DatabaseStamp> m_summariesStamp;
    /// Moves on at every write through the model the list may show: a read started under an older one is dropped.
    qint64 m_summariesGeneration = 0;
    bool m_summariesLoading = false;
    /// A read asked for while one ran, started when it is in: true while every ask only wanted the stamp checked.
    std::optional<bool> m_summariesReadAgain;
    /// Settings asked for a space the list held lacked: presented when the next list is in.
    std::optional<std::pair<QString, qint64>> m_editorAwaitingSummaries;
    /// The archived spaces as last read; none before the first read.
    std::optional<ArchivedSpacesState> m_archivedSpaces;
    /// Moves on at every write the archived spaces may show; a read started under an older one is read again.
    qint64 m_archivedSpacesGeneration = 0;
    /// The generation `m_archivedSpaces` was read under.
    qint64 m_archivedSpacesReadGeneration = -1;
    bool m_archivedSpacesLoading = false;
    bool m_changedScheduled = false;
    std::unique_ptr<SearchSession> m_searchSession;
    /// Asked after each space left: the frees of a large space leave the heap's arenas full of free blocks.
    std::unique_ptr<HeapTrimmer> m_heapTrimmer;
    std::unique_ptr<ShelfPanelController> m_shelfPanelController;
    bool m_shelfPanelStarted = false;
    std::optional<PendingFileDestination> m_pendingFileDestination;
    /// The settings drafts by space id, kept for the life of the model.
    std::map<QString, std::shared_ptr<WorkspaceEditorDraft>> m_workspaceEditorDrafts;
    // The tool dock's agent applications.
    std::shared_ptr<AgentDockState> m_agentDockState;
    // First-run guidance.
    void setUpOnboarding();
    OnboardingState *m_onboarding = nullptr;
    TelemetryConsentState *m_telemetryConsent = nullptr;
    // AI content language (app_model_content_language.cpp).
    void setUpContentLanguage();
    std::unique_ptr<AIContentLanguageModel> m_aiContentLanguage;
};

} // namespace zelvo
