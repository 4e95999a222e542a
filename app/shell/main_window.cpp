#include "app/shell/main_window.h"
#include "app/audit/audit_views.h"
#include "app/organize/organize_views.h"
#include "app/chrome/control_island_installation.h"
#include "app/details/details_installation.h"
#include "app/organize/organize_panel_views.h"
#include "app/rename/rename_panel_views.h"
#include "app/outline/outline_installation.h"

#include "app/chrome/window_chrome.h"
#include "app/chrome/window_move_gesture.h"
#include "app/shell/app_command_live_panels.h"
#include "app/shell/app_control_island_model.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_external_links.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_command_host.h"
#include "app/shell/model_provider_selection.h"
#include "app/shell/agent_handoff_installation.h"
#include "app/shell/builtin_ai_consent_installation.h"
#include "app/shell/database_startup_failure_view.h"
#include "app/shell/settings_tab.h"
#include "app/shell/search_results_installation.h"
#include "app/shell/search_session.h"
#include "app/shell/shortcut_cheatsheet.h"
#include "app/shell/app_command_registry.h"
#include "app/shell/command_bar_hosting.h"
#include "app/preview/file_quick_preview.h"
#include "app/preview/preview_island.h"
#include "app/window/canvas_area.h"
#include "app/window/builtin_ai_consent_presenter.h"
#include "app/window/canvas_host_view.h"
#include "app/window/desktop_handoff.h"
#include "app/window/session_window.h"
#include "app/window/space_editor_draft.h"
#include "app/workspace/workspace_edit_panel.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/base/preferences.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/base/version.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnails_ahead.h"
#include "app/window/opening_preview.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/onboarding/onboarding_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace zelvo {

namespace {

/// The answer of an undo or a restore that cannot start: the model is gone.
QCoro::Task<bool> nothingUndone()
{
    co_return false;
}

/// The archived spaces' read when the model is gone: nothing to read.
QCoro::Task<void> nothingRead()
{
    co_return;
}

/// The answer of a removal, or of its message, when the model is gone.
QCoro::Task<bool> nothingRemoved()
{
    co_return false;
}
QCoro::Task<QString> noRemovalMessage()
{
    co_return QString();
}

/// The application model as the session window reads it.
class AppSessionWindowModel final : public SessionWindowModel
{
public:
    explicit AppSessionWindowModel(std::weak_ptr<AppModel> model) : m_model(std::move(model))
    {
        // A large space is read on a worker before it opens: the thumbnail helpers start meanwhile, and the cards
        // under its stored viewport are read on their own, drawn read-only while the rest is read and their pictures
        // asked for at once, so the first visible cards show them long before the whole space is in.
        if (const std::shared_ptr<AppModel> observed = m_model.lock()) {
            QObject::connect(observed.get(), &AppModel::fieldChanged, observed.get(),
                             [weakModel = m_model, weakCache = std::weak_ptr<ThumbnailCache>(m_thumbnails),
                              weakOpening = std::weak_ptr<OpeningThumbnails>(m_opening)](AppModel::Field field) {
                                 if (field != AppModel::Field::openingWorkspaceID)
                                     return;
                                 const std::shared_ptr<AppModel> model = weakModel.lock();
                                 const std::shared_ptr<ThumbnailCache> cache = weakCache.lock();
                                 const std::shared_ptr<OpeningThumbnails> opening = weakOpening.lock();
                                 if (model && cache && opening)
                                     openingChanged(*model, cache, opening);
                             });
        }
    }

    /// How large the canvas of a space opening now will be, and its screen's scale.
    void setOpeningCanvasGeometry(std::function<std::pair<QSizeF, double>()> geometry)
    {
        m_opening->geometry = std::move(geometry);
    }
    /// A space that began opening before this model watched the application's (the last space, restored as the
    /// application starts): its preview and pictures are read now, as for any later opening.
    void followOpeningUnderWay()
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        if (model && model->openingWorkspaceID())
            openingChanged(*model, m_thumbnails, m_opening);
    }

    std::shared_ptr<SessionCoordinator> coordinator() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model ? model->coordinator() : nullptr;
    }
    std::optional<QString> editingWorkspaceID() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model ? model->editingWorkspaceID() : std::nullopt;
    }
    void setEditingWorkspaceID(const std::optional<QString> &id) override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->setEditingWorkspaceID(id);
    }
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return m_thumbnails; }
    WorkspaceEditorModel workspaceEditorModel() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        if (!model)
            return {};
        const std::weak_ptr<AppModel> weak = model;
        return bindWorkspaceEditorModel(model, [weak](const QString &id) {
            const std::shared_ptr<AppModel> live = weak.lock();
            return live ? live->workspaceEditorDraft(id) : nullptr;
        });
    }
    WorkspaceEditorHost::PanelFactory workspaceEditPanelFactory() const override
    {
        return [chooser = m_folderChooser](const WorkspaceEditPanelInputs &inputs, QWidget *parent) -> QWidget * {
            return new WorkspaceEditPanel(inputs, chooser, parent);
        };
    }
    qint64 summariesRevision() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model ? model->summariesRevision() : 0;
    }
    /// How the settings panel asks for folders (file dialogs when empty).
    void setWorkspaceFolderChooser(WorkspaceFolderChooser chooser) { m_folderChooser = std::move(chooser); }
    std::optional<QString> openingWorkspaceID() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model ? model->openingWorkspaceID() : std::nullopt;
    }
    std::shared_ptr<const OpeningPreview> openingPreview() const override { return m_opening->preview; }
    /// Run when the preview of the space opening comes in.
    void setOpeningPreviewRead(std::function<void()> read) { m_opening->previewRead = std::move(read); }
    void newWorkspace(const QString &folderPath) override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->newWorkspace(folderPath);
    }
    // Cross-space search --
    bool searchExpanded() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && model->searchSession()->isExpanded();
    }
    bool searchOtherResultsExpanded() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && model->searchSession()->isOtherResultsExpanded();
    }
    bool archivedSpacesPresented() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && model->presentedSheet() == AppModel::PresentedSheet::ArchivedSpaces;
    }
    ArchivedSpacesSheetBindings archivedSpacesBindings() const override
    {
        ArchivedSpacesSheetBindings bindings;
        const std::shared_ptr<AppModel> model = m_model.lock();
        if (!model)
            return bindings;
        const std::weak_ptr<AppModel> weak = model;
        bindings.archivedSpaces = [weak] {
            const auto live = weak.lock();
            return live ? live->archivedWorkspaces() : std::vector<SessionRecord>();
        };
        bindings.modifyUnavailableReason = [weak] {
            const auto live = weak.lock();
            return live ? live->orderChangeUnavailableReason() : std::nullopt;
        };
        bindings.canUndo = [weak](const QString &id) {
            const auto live = weak.lock();
            return live && live->canUndoSession(id);
        };
        bindings.onUndo = [weak](const QString &id) {
            const auto live = weak.lock();
            return live ? live->undoSession(id) : nothingUndone();
        };
        bindings.onReactivate = [weak](const QString &id) {
            const auto live = weak.lock();
            return live ? live->reactivateWorkspace(id) : nothingUndone();
        };
        bindings.refresh = [weak] {
            const auto live = weak.lock();
            return live ? live->refreshArchivedWorkspaces() : nothingRead();
        };
        bindings.onRemove = [weak](const QString &id) {
            const auto live = weak.lock();
            return live ? live->removeWorkspace(id) : nothingRemoved();
        };
        bindings.removalMessage = [weak](const QString &id) {
            const auto live = weak.lock();
            return live ? live->removalMessage(id) : noRemovalMessage();
        };
        return bindings;
    }
    void dismissArchivedSpaces() override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->setPresentedSheet(std::nullopt);
    }
    bool shortcutCheatsheetVisible() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && model->shortcutCheatsheetVisible();
    }
    QList<ShortcutCheatsheetSection> shortcutCheatsheetSections() const override
    {
        return m_cheatsheetSections ? m_cheatsheetSections() : QList<ShortcutCheatsheetSection>();
    }
    void dismissShortcutCheatsheet() override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->setShortcutCheatsheetVisible(false);
    }
    /// Builds the sheet's sections from the live menus.
    void setCheatsheetSections(std::function<QList<ShortcutCheatsheetSection>()> sections)
    {
        m_cheatsheetSections = std::move(sections);
    }
    /// Kept in the user's preferences, so a welcome or hint seen once stays seen on later launches.
    bool welcomeSeen() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return !model || model->onboarding().welcomeSeen();
    }
    bool telemetryPromptSeen() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return !model || model->telemetryConsent().promptSeen();
    }
    /// Read when the card is made: a choice made in Settings before the prompt is where its boxes start.
    bool storedShareCrashDiagnostics() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && TelemetryPreferences::shareCrashDiagnostics(&model->telemetryConsent().store());
    }
    bool storedShareUsageStatistics() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return model && TelemetryPreferences::shareUsageStatistics(&model->telemetryConsent().store());
    }
    void completeTelemetryConsent(bool shareCrashDiagnostics, bool shareUsageStatistics) override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->completeTelemetryConsent(shareCrashDiagnostics, shareUsageStatistics);
    }
    /// A page that does not open is not reported; the card stays as it was.
    void openPrivacyPolicy() override
    {
        DesktopHandoff::openWithDesktop(AppExternalLinks::privacyURL(KitLocalization::preferredLocalizations()));
    }
    bool organizeHintSeen() const override
    {
        const std::shared_ptr<AppModel> model = m_model.lock();
        return !model || model->onboarding().organizeHintSeen();
    }
    void setOrganizeHintSeen(bool seen) override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->onboarding().setOrganizeHintSeen(seen);
    }
    void startOnboarding() override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->startOnboarding();
    }
    void skipOnboarding() override
    {
        if (const std::shared_ptr<AppModel> model = m_model.lock())
            model->skipOnboarding();
    }
    std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *)>
    previewIslandFactory() const override
    {
        return &PreviewIsland::forCanvasArea;
    }
    std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *)>
    calendarPreviewIslandFactory() const override
    {
        return &PreviewIsland::forCalendarPanel;
    }
    std::function<QWidget *(const FileRefRecord &, QWidget *)> compareTileContentFactory() const override
    {
        return &PreviewIsland::compareTileContent;
    }
    std::function<QObject *(const std::shared_ptr<SessionCoordinator> &, QWidget *)> quickPreviewBinder() const override
    {
        return [](const std::shared_ptr<SessionCoordinator> &space, QWidget *host) {
            return FileQuickPreview::attach(std::shared_ptr<ViewRequests>(space, &space->viewRequests()), host);
        };
    }

private:
    /// The pictures asked for ahead of the space being opened.
    struct OpeningThumbnails
    {
        std::function<std::pair<QSizeF, double>()> geometry;
        std::unique_ptr<ThumbnailsAhead> requests;
        /// What the space opening shows under its stored viewport, read with those pictures; none until then.
        std::shared_ptr<const OpeningPreview> preview;
        /// Tells the window that the preview came in.
        std::function<void()> previewRead;
        /// Counts the openings: a read that comes back after another opening started is dropped.
        quint64 generation = 0;
    };

    static void openingChanged(AppModel &model, const std::shared_ptr<ThumbnailCache> &cache,
                               const std::shared_ptr<OpeningThumbnails> &opening)
    {
        ++opening->generation;
        opening->preview.reset();
        // The pictures of the last opening stay in the cache; its requests still waiting go once the view it opened
        // has had a turn to ask for what it shows itself.
        if (opening->requests) {
            QTimer::singleShot(0, [requests = std::shared_ptr<ThumbnailsAhead>(std::move(opening->requests))] {
                requests->release();
            });
        }
        const std::optional<QString> sessionId = model.openingWorkspaceID();
        if (!sessionId)
            return;
        cache->prepareGenerator();
        if (!opening->geometry)
            return;
        const auto [viewSize, viewScale] = opening->geometry();
        runOffGuiThread(
            &model, NamedPools::userInitiated(),
            [db = model.db(), id = *sessionId, size = viewSize] {
                // One read for both, so that it does not wait behind the whole space's read a second time: the
                // pictures asked for are those of the preview's visible cards.
                std::shared_ptr<const OpeningPreview> preview = OpeningPreview::read(db, id, size);
                std::vector<ThumbnailsAhead::Card> cards;
                if (preview)
                    cards = ThumbnailsAhead::shownBy(preview->snapshot, preview->visible);
                return std::make_pair(std::move(cards), std::move(preview));
            },
            [weakCache = std::weak_ptr<ThumbnailCache>(cache), weakOpening = std::weak_ptr<OpeningThumbnails>(opening),
             generation = opening->generation,
             scale = viewScale](const std::pair<std::vector<ThumbnailsAhead::Card>,
                                                std::shared_ptr<const OpeningPreview>> &read) {
                const std::shared_ptr<ThumbnailCache> liveCache = weakCache.lock();
                const std::shared_ptr<OpeningThumbnails> live = weakOpening.lock();
                if (!liveCache || !live || live->generation != generation)
                    return;
                if (!read.first.empty()) {
                    live->requests = std::make_unique<ThumbnailsAhead>(liveCache);
                    live->requests->request(read.first, scale);
                }
                live->preview = read.second;
                if (live->preview && live->previewRead)
                    live->previewRead();
            });
    }

    std::weak_ptr<AppModel> m_model;
    /// One cache for every space the window shows.
    std::shared_ptr<ThumbnailCache> m_thumbnails = std::make_shared<ThumbnailCache>();
    std::shared_ptr<OpeningThumbnails> m_opening = std::make_shared<OpeningThumbnails>();
    WorkspaceFolderChooser m_folderChooser;
    std::function<QList<ShortcutCheatsheetSection>()> m_cheatsheetSections;
};

} // namespace

MainWindow::MainWindow(QWidget *parent, std::optional<SourcePanelClient> panels)
    : QMainWindow(parent)
    , m_panels(std::move(panels))
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(QString::fromUtf8(kApplicationDisplayName));
    setMinimumSize(1000, 680);
    resize(1200, 800);

    AppShellActions shell;
    // The settings window: About opens it on its About tab.
    shell.about = [this] { Q_EMIT settingsRequested(QString::fromLatin1(SettingsTab::about)); };
    shell.settings = [this] { Q_EMIT settingsRequested(QString()); };
    shell.quit = [this] { Q_EMIT quitRequested(); };
    shell.addFolder = [this] {
        const std::shared_ptr<AppModel> model = m_model.lock();
        if (model && model->coordinator() && model->coordinator()->editGate().orderChangeAvailability().isAvailable())
            addToSpace(model->coordinator(), true);
    };
    m_host = std::make_shared<AppModelCommandHost>();
    AppWindowHooks hooks;
    hooks.canvasView = [this](const SessionCoordinator &space) { return canvasViewOf(space); };
    hooks.alignmentArguments = [this](const QString &sessionId, AlignmentAction action,
                                      const QSet<QString> &cardIds) -> std::optional<nlohmann::json> {
        CanvasArea *area = m_sessionWindow ? m_sessionWindow->canvasArea() : nullptr;
        CanvasHostView *host = area ? area->host() : nullptr;
        if (!host || host->isRetired() || host->coordinator()->context().sessionId() != sessionId
            || !host->contextMenu())
            return std::nullopt;
        return host->contextMenu()->alignmentArguments(action, cardIds);
    };
    hooks.addToSpace = [this](const std::shared_ptr<SessionCoordinator> &space, bool folder) {
        addToSpace(space, folder);
    };
    hooks.chooseGroupDestination = [this](const std::shared_ptr<SessionCoordinator> &space, const QString &groupId) {
        if (m_sessionWindow && space)
            m_sessionWindow->sourcePicker()->pickGroupDestination(space, groupId);
    };
    // Opening and revealing a card's file from the menu bar take the context menu's own way to the desktop.
    hooks.cardFileAction = [this](const QString &sessionId, CanvasActionKind kind, const QString &cardId) {
        CanvasArea *area = m_sessionWindow ? m_sessionWindow->canvasArea() : nullptr;
        CanvasHostView *host = area ? area->host() : nullptr;
        if (!host || host->isRetired() || host->coordinator()->context().sessionId() != sessionId
            || !host->contextMenu())
            return false;
        host->contextMenu()->dispatchSingleCardAction(kind, cardId);
        return true;
    };
    // Help and feedback links that no browser or mail application took are said over this window.
    hooks.linkNotOpened = [this](const QUrl &url) { DesktopHandoff::showFailure(this, url); };
    m_host->setWindowHooks(std::move(hooks));
    m_menus = new AppMenuBar(menuBar(), m_host, liveCommandPanels(this), std::move(shell));
    // Until the database has opened there is nothing to show but the window itself.
    setCentralWidget(new QWidget(this));
}

MainWindow::~MainWindow()
{
    // The session window reads its model until it is gone.
    delete takeCentralWidget();
}

void MainWindow::showStartupFailure(const QString &detail, std::function<void()> retry,
                                    AppStartup::FailureKind kind)
{
    m_sessionWindow = nullptr;
    m_noticeBar = nullptr;
    m_notice = nullptr;
    auto *view = new DatabaseStartupFailureView(detail, std::move(retry), [this] { Q_EMIT quitRequested(); }, this);
    view->setFailureKind(kind);
    setCentralWidget(view);
    view->setFocus();
    m_menus->refresh();
}

void MainWindow::setUpdates(AppUpdateController *updates)
{
    m_host->setUpdates(updates);
}

void MainWindow::setModel(const std::shared_ptr<AppModel> &model)
{
    m_model = model;
    m_host->setModel(model);
    if (model)
        connect(model.get(), &AppModel::changed, this, [this] {
            refreshContent();
            m_menus->scheduleRefresh();
        });

    // The notice of a failed space operation above the session window.
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_noticeBar = new QWidget(content);
    auto *row = new QHBoxLayout(m_noticeBar);
    m_notice = new QLabel(m_noticeBar);
    m_notice->setObjectName(QStringLiteral("workspaceNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    auto *close = new QToolButton(m_noticeBar);
    close->setText(QStringLiteral("×"));
    connect(close, &QToolButton::clicked, this, [weak = m_model] {
        if (const auto live = weak.lock())
            live->dismissWorkspaceNotice();
    });
    row->addWidget(m_notice, 1);
    row->addWidget(close);
    m_noticeBar->hide();
    column->addWidget(m_noticeBar);
    // The old session window (and the canvas it parks) goes before its model does.
    setCentralWidget(content);
    auto sessionModel = std::make_unique<AppSessionWindowModel>(model);
    sessionModel->setCheatsheetSections([this] {
        return ShortcutCheatsheet::sections(AppCommandRegistry(m_host, liveCommandPanels(this)));
    });
    sessionModel->setOpeningCanvasGeometry([this]() -> std::pair<QSizeF, double> {
        // The open space's canvas, or the window's content while none is open: a new space's canvas fills about as
        // much.
        const QWidget *canvas = centralWidget();
        if (m_sessionWindow && m_sessionWindow->canvasArea())
            canvas = m_sessionWindow->canvasArea()->host();
        if (!canvas)
            return {QSizeF(size()), devicePixelRatioF()};
        return {QSizeF(canvas->size()), canvas->devicePixelRatioF()};
    });
    sessionModel->setOpeningPreviewRead([this] {
        if (m_sessionWindow)
            m_sessionWindow->refresh();
    });
    AppSessionWindowModel *appSessionModel = sessionModel.get();
    m_sessionModel = std::move(sessionModel);
    m_sessionWindow = new SessionWindow(*m_sessionModel, m_panels, content);
    // Once the window has laid out the canvas it just made: the preview is read for the canvas's size.
    QMetaObject::invokeMethod(
        this,
        [this, appSessionModel] {
            if (m_sessionModel.get() == appSessionModel)
                appSessionModel->followOpeningUnderWay();
        },
        Qt::QueuedConnection);
    AuditViewServices auditServices;
    auditServices.thumbnails = m_sessionModel->thumbnailCache();
    installOrganizeViews(auditServices);
    auditServices.makeQuotaPanel = builtinQuotaPanelFactory(
        model, [this] { Q_EMIT settingsRequested(QString::fromLatin1(SettingsTab::models)); });
    if (model)
        auditServices.onboarding = std::shared_ptr<OnboardingState>(model, &model->onboarding());
    InspectorServices inspectorServices;
    inspectorServices.audit = auditServices;
    inspectorServices.onUnarchive = [weak = m_model] {
        const std::shared_ptr<AppModel> live = weak.lock();
        if (live && live->coordinator())
            live->reactivateWorkspace(live->coordinator()->context().sessionId());
    };
    if (model) {
        // The details understand a file with the models the settings choose at that moment, chosen on a worker.
        Preferences *defaults = &model->defaults();
        inspectorServices.understanding.aiStatus = AIStatusCenter::shared();
        inspectorServices.understanding.selectModels = [defaults] {
            return UnderstandingModels{selectConfiguredModelProvider(*defaults, AICapability::Text),
                                       selectConfiguredModelProvider(*defaults, AICapability::Vision)};
        };
    }
    installAuditViews(*m_sessionWindow, std::move(auditServices));
    installOrganizeInspectorViews(inspectorServices);
    installRenameInspectorViews(inspectorServices);
    installInspector(*m_sessionWindow, std::move(inspectorServices));
    installOutline(*m_sessionWindow);
    // The control and zoom islands over the canvas of every space shown.
    installControlIslands(*m_sessionWindow,
                          std::make_shared<AppControlIslandModel>(model, m_host, [this] {
                              return liveCommandPanels(this).chooseExportRoot();
                          }));
    // Search across spaces and the idle fading of the chrome.
    installSearchResults(*m_sessionWindow, model);
    IdleQuiescenceMonitor *idleMonitor = installChromeQuiescence(*m_sessionWindow, model);
    // The command bar over the canvas of each space; "改用自己的密钥" opens the AI tab.
    installCommandBarHosting(*m_sessionWindow, model, idleMonitor,
                             [this] { Q_EMIT settingsRequested(QString::fromLatin1(SettingsTab::models)); });
    // The relay consent prompt shows over this window while it is the prompt's host; "用自己的密钥" opens the AI tab.
    BuiltinAIConsentPresenter *consentHost = installBuiltinAIConsentHost(
        *m_sessionWindow, m_sessionWindow->hostId(), BuiltinAIConsentCenter::shared(), {},
        [this] { Q_EMIT settingsRequested(QString::fromLatin1(SettingsTab::models)); });
    connect(m_sessionWindow, &SessionWindow::presentationHostShown, consentHost,
            &BuiltinAIConsentPresenter::hostShown);
    connect(m_sessionWindow, &SessionWindow::presentationHostHidden, consentHost,
            &BuiltinAIConsentPresenter::hostHidden);
    // The open space's agent hand-off: its sheet and its error alert over this window.
    installAgentHandoff(*this, m_model,
                        [this] { Q_EMIT settingsRequested(QString::fromLatin1(SettingsTab::toolDock)); });
    column->addWidget(m_sessionWindow, 1);
    // The identity island and the rail of spaces over the session window.
    AppWorkspaceChromeModel::Hooks chromeHooks;
    chromeHooks.chooseSourceAndCreate = [this] {
        if (m_sessionWindow)
            m_sessionWindow->sourcePicker()->chooseSource();
    };
    m_chromeModel = std::make_unique<AppWorkspaceChromeModel>(model, std::move(chromeHooks));
    m_workspaceChrome = installWorkspaceChrome(*m_sessionWindow, *m_chromeModel);
    if (m_windowChrome)
        m_windowChrome->setContent(m_sessionWindow);
    refreshContent();
    m_menus->refresh();
}

void MainWindow::refreshContent()
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return;
    const std::shared_ptr<SessionCoordinator> &open = model->coordinator();
    if (open.get() != m_watchedCoordinator) {
        QObject::disconnect(m_coordinatorWatch);
        m_watchedCoordinator = open.get();
        if (open)
            m_coordinatorWatch = connect(open.get(), &SessionCoordinator::changed, this, [this] {
                refreshContent();
                m_menus->scheduleRefresh();
            });
    }
    const std::optional<QString> notice = model->workspaceNotice();
    if (m_noticeBar) {
        m_notice->setText(notice.value_or(QString()));
        m_noticeBar->setVisible(notice.has_value());
    }
    if (m_sessionWindow)
        m_sessionWindow->refresh();
    m_workspaceChrome.refresh();
}

CanvasView *MainWindow::canvasViewOf(const SessionCoordinator &space) const
{
    CanvasArea *area = m_sessionWindow ? m_sessionWindow->canvasArea() : nullptr;
    CanvasHostView *host = area ? area->host() : nullptr;
    if (!host || host->isRetired() || host->coordinator().get() != &space)
        return nullptr;
    return host->canvasView();
}

void MainWindow::addToSpace(const std::shared_ptr<SessionCoordinator> &space, bool folder)
{
    if (!m_sessionWindow || !space)
        return;
    if (folder)
        m_sessionWindow->sourcePicker()->addFolderToCurrent(space);
    else
        m_sessionWindow->sourcePicker()->addFilesToCurrent(space);
}

void MainWindow::configureWindowChrome(Preferences &preferences)
{
    Q_ASSERT(!m_windowChrome);
    m_windowChrome = new WindowChromeConfigurator(this, preferences);
    m_windowChrome->setContent(m_sessionWindow);
    // The menu bar's free room is the top strip of a window without a title bar: dragging it moves the window.
    QMenuBar *bar = menuBar();
    WindowMoveGesture::install(bar, [bar](const QPoint &local) { return bar->actionAt(local) == nullptr; });
    m_windowChrome->applyLaunchFrame();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace zelvo
