#include "app/window/session_window.h"

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view_layers.h"
#include "app/window/dock_slide.h"
#include "app/window/empty_state_view.h"
#include "app/window/notice_stack.h"
#include "app/window/opening_preview.h"
#include "app/window/session_window_localization.h"
#include "app/window/telemetry_consent_overlay.h"
#include "app/window/welcome_overlay.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/view_requests/view_requests.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace zelvo {

namespace {

constexpr int islandPadding = 14;
/// The rail of spaces starts below the identity island's row and keeps this much free below it.
constexpr int railTop = 74;
constexpr int railBottom = 56;

} // namespace

SessionWindow::SessionWindow(SessionWindowModel &model, std::optional<SourcePanelClient> panels, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_parkingLot(std::make_shared<CanvasPreparationLot>(parkingDepth, std::make_shared<CanvasHostLayerService>()))
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_mainArea = new QWidget(this);
    m_mainArea->setObjectName(QStringLiteral("sessionWindow.mainArea"));
    auto *mainLayout = new QVBoxLayout(m_mainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_mainArea, 1);
    // The right docks, rightmost last; each shows while the open space asks for it.
    m_outline = makeSlot(outlineIdentifier, this);
    m_history = makeSlot(historyIdentifier, this);
    m_auditDock = makeSlot(auditIdentifier, this);
    for (QWidget *dock : {m_outline, m_history, m_auditDock})
        m_row->addWidget(dock);
    m_auditSlide = new DockSlide(m_auditDock, this);

    // Over the main row: the identity island and the rail of spaces.
    m_identityIsland = makeSlot(identityIslandIdentifier, this);
    m_identityIsland->installEventFilter(this);
    m_rail = makeSlot(railIdentifier, this);

    SourcePickerOperations operations;
    operations.newWorkspace = [this](const QString &folder) { m_model.newWorkspace(folder); };
    operations.addFilesByURLs = &SessionWindow::addFilesByURLs;
    // Exports go to local folders only.
    operations.suggestedSubdirNames = [](SessionCoordinator &space, const std::optional<QSet<QString>> &cardIds,
                                         const QUrl &root) -> std::optional<QHash<QString, QString>> {
        if (!root.isLocalFile())
            return std::nullopt;
        return space.transfers().suggestedSubdirNames(cardIds, root.toLocalFile());
    };
    operations.exportSelection = [](SessionCoordinator &space, const std::optional<QSet<QString>> &cardIds,
                                    const QUrl &root, const QHash<QString, QString> &names) {
        // The copies run on the space's apply runner; the notices show how the export went.
        if (root.isLocalFile())
            space.transfers().exportSelection(cardIds, root.toLocalFile(), names);
    };
    m_picker = new SourcePicker(this, panels ? std::move(*panels) : SourcePanelClient::fileDialogs(),
                                std::move(operations), this);
    refresh();
}

SessionWindow::~SessionWindow()
{
    // The open space's canvas is parked before the window's children go.
    delete m_canvasArea;
    m_canvasArea = nullptr;
}

void SessionWindow::addFilesByURLs(SessionCoordinator &space, const QList<QUrl> &urls)
{
    space.addFilesByURLs(urls);
}

QWidget *SessionWindow::makeSlot(const char *slotIdentifier, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(slotIdentifier));
    slot->setAccessibleName(QString::fromLatin1(slotIdentifier));
    slot->hide();
    return slot;
}

QWidget *SessionWindow::rightDock(RightDock dock) const
{
    switch (dock) {
    case RightDock::Outline:
        return m_outline;
    case RightDock::History:
        return m_history;
    case RightDock::None:
        return nullptr;
    }
    return nullptr;
}

void SessionWindow::refresh()
{
    const std::shared_ptr<SessionCoordinator> coordinator = m_model.coordinator();
    const bool opening = !coordinator && m_model.openingWorkspaceID();
    // The preview of the space being opened comes in while its sign shows, and is drawn then; one of a space no
    // longer opening goes.
    const std::shared_ptr<const OpeningPreview> preview = opening ? shownOpeningPreview() : nullptr;
    const bool previewChanged = opening && m_openingSign
        && (m_openingPreview ? &m_openingPreview->preview() != preview.get() : preview != nullptr);
    if (coordinator != m_shown.lock() || (!coordinator && !m_emptyState && !m_openingSign)
        || (!coordinator && opening != (m_openingSign != nullptr)) || previewChanged)
        showSpace(coordinator);
    if (m_canvasArea)
        m_canvasArea->setSearchState(m_model.searchExpanded(), m_model.searchOtherResultsExpanded());
    syncArchivedSpaces();
    syncShortcutCheatsheet();
    syncSpaceEditor();
    syncWelcome();
}

WelcomeOverlay *SessionWindow::welcomeOverlay() const
{
    return m_welcome;
}

TelemetryConsentOverlay *SessionWindow::telemetryConsentOverlay() const
{
    return m_telemetryConsent;
}

void SessionWindow::syncWelcome()
{
    const bool welcomeSeen = m_model.welcomeSeen();
    const std::pair<bool, bool> flags{welcomeSeen, m_model.organizeHintSeen()};
    // The organize hint waits for the welcome and leaves when it was seen.
    if (m_lastOnboardingFlags && *m_lastOnboardingFlags != flags && m_canvasArea)
        m_canvasArea->noticeStack()->refresh();
    m_lastOnboardingFlags = flags;
    if (welcomeSeen) {
        // Later: this may run inside a click of the overlay's own buttons.
        if (m_welcome) {
            m_welcome->hide();
            m_welcome->deleteLater();
            m_welcome = nullptr;
        }
        syncTelemetryConsent();
        return;
    }
    if (m_welcome)
        return;
    m_welcome = new WelcomeOverlay(
        [this] {
            m_model.startOnboarding();
            refresh();
        },
        [this] {
            m_model.skipOnboarding();
            refresh();
        },
        this);
    m_welcome->setGeometry(rect());
    m_welcome->show();
    m_welcome->raise();
}

void SessionWindow::syncTelemetryConsent()
{
    // After the welcome, until the prompt has been answered; continuing marks it answered and the card goes.
    if (m_model.telemetryPromptSeen()) {
        if (m_telemetryConsent) {
            // Later: this may run inside the card's own continue.
            m_telemetryConsent->hide();
            m_telemetryConsent->deleteLater();
            m_telemetryConsent = nullptr;
        }
        return;
    }
    if (m_telemetryConsent)
        return;
    m_telemetryConsent = new TelemetryConsentOverlay(
        [this](bool shareCrash, bool shareUsage) {
            m_model.completeTelemetryConsent(shareCrash, shareUsage);
            refresh();
        },
        m_model.storedShareCrashDiagnostics(), m_model.storedShareUsageStatistics(),
        [this] { m_model.openPrivacyPolicy(); }, this);
    m_telemetryConsent->setGeometry(rect());
    m_telemetryConsent->show();
    m_telemetryConsent->raise();
    m_telemetryConsent->setFocus(Qt::OtherFocusReason);
}

void SessionWindow::syncSpaceEditor()
{
    const std::optional<QString> editing = m_model.editingWorkspaceID();
    QWidget *slot = m_canvasArea ? m_canvasArea->island(CanvasArea::Island::SpaceEditor) : nullptr;
    const WorkspaceEditorHost::PanelFactory factory = m_model.workspaceEditPanelFactory();
    const auto removeEditor = [this, slot] {
        // The panel commits its texts as it goes.
        if (m_spaceEditor) {
            // Later: this may run inside a click of the panel itself.
            m_spaceEditor->hide();
            m_spaceEditor->deleteLater();
            m_spaceEditor = nullptr;
        }
        if (slot && !slot->isHidden()) {
            slot->hide();
            m_canvasArea->layoutIslands();
        }
    };
    if (!editing || !slot || !factory || (m_spaceEditor && m_spaceEditor->workspaceId() != *editing)
        || (m_spaceEditor && m_spaceEditor->parentWidget() != slot)) {
        removeEditor();
        if (!editing || !slot || !factory)
            return;
    }
    const WorkspaceEditorModel model = m_model.workspaceEditorModel();
    const qint64 revision = m_model.summariesRevision();
    // A placement that starts or ends while the panel is open disables or enables it, with the reason.
    const bool placing = model.isIngestPlacementInFlight && model.isIngestPlacementInFlight();
    if (m_spaceEditor) {
        if (revision == m_spaceEditorRevision && placing == m_spaceEditorPlacing)
            return;
        m_spaceEditorRevision = revision;
        m_spaceEditorPlacing = placing;
        // A space removed while its panel is open takes the panel with it.
        if (!m_spaceEditor->refresh()) {
            removeEditor();
            m_model.setEditingWorkspaceID(std::nullopt);
        }
        return;
    }
    const std::optional<WorkspaceSummary> summary = model.summary ? model.summary(*editing) : std::nullopt;
    if (!summary) {
        m_model.setEditingWorkspaceID(std::nullopt);
        return;
    }
    m_spaceEditorRevision = revision;
    m_spaceEditorPlacing = placing;
    if (!slot->layout()) {
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_spaceEditor = new WorkspaceEditorHost(model, *summary, factory, slot);
    slot->layout()->addWidget(m_spaceEditor);
    slot->show();
    slot->raise();
    applySpaceEditorVisibility();
    m_canvasArea->layoutIslands();
}

void SessionWindow::applySpaceEditorVisibility()
{
    QWidget *slot = m_canvasArea ? m_canvasArea->island(CanvasArea::Island::SpaceEditor) : nullptr;
    if (!slot)
        return;
    // Under the command bar the panel keeps its place but is neither seen nor hit.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(slot->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(slot);
        slot->setGraphicsEffect(effect);
    }
    effect->setOpacity(m_commandBarNeedsTop ? 0 : 1);
    effect->setEnabled(m_commandBarNeedsTop);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents, m_commandBarNeedsTop);
}

void SessionWindow::syncShortcutCheatsheet()
{
    if (!m_model.shortcutCheatsheetVisible()) {
        // Later: the sheet may be closing itself from one of its own handlers.
        if (m_cheatsheet) {
            m_cheatsheet->hide();
            m_cheatsheet->deleteLater();
            m_cheatsheet = nullptr;
        }
        return;
    }
    if (m_cheatsheet)
        return;
    // A layer over the whole window; the sections are read now, so a changed shortcut shows the next time.
    m_cheatsheet = new ShortcutCheatsheetView(m_model.shortcutCheatsheetSections(), [this] {
        if (m_model.shortcutCheatsheetVisible())
            m_model.dismissShortcutCheatsheet();
    }, this);
    m_cheatsheet->setGeometry(rect());
    m_cheatsheet->show();
    m_cheatsheet->raise();
}

void SessionWindow::syncArchivedSpaces()
{
    const bool presented = m_model.archivedSpacesPresented();
    if (!presented) {
        if (m_archivedSpaces)
            m_archivedSpaces->close();
        return;
    }
    if (m_archivedSpaces)
        return;
    ArchivedSpacesSheetBindings bindings = m_model.archivedSpacesBindings();
    // Undo and restore wait while the open space still places imported files.
    bindings.canModify = [this] {
        const std::shared_ptr<SessionCoordinator> open = m_model.coordinator();
        return !open || !open->editGate().isIngestPlacementInFlight();
    };
    auto *sheet = new ArchivedSpacesSheet(std::move(bindings), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_archivedSpaces = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_model.archivedSpacesPresented())
            m_model.dismissArchivedSpaces();
    });
    sheet->open();
}

std::shared_ptr<const OpeningPreview> SessionWindow::shownOpeningPreview() const
{
    // A preview read for a space that is no longer the one opening shows nothing.
    std::shared_ptr<const OpeningPreview> preview = m_model.openingPreview();
    const std::optional<QString> opening = m_model.openingWorkspaceID();
    if (!preview || !opening || preview->sessionId != *opening)
        return nullptr;
    return preview;
}

void SessionWindow::showSpace(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    QObject::disconnect(m_coordinatorWatch);
    QObject::disconnect(m_organizeWatch);
    // Another space (or none) shows its dock as it is, without sliding.
    m_auditSlide->setShown(false, false);
    // The left space's canvas parks now, before the next space looks for its own parked layers.
    delete m_canvasArea;
    m_canvasArea = nullptr;
    delete m_emptyState;
    m_emptyState = nullptr;
    delete m_openingSign;
    m_openingSign = nullptr;
    delete m_openingPreview;
    m_openingPreview = nullptr;
    m_shown = coordinator;
    // A request for room made by the previous space's command bar does not hide the new space's chrome.
    m_commandBarNeedsTop = false;

    if (!coordinator && m_model.openingWorkspaceID()) {
        // A large space is being read: say so rather than invite the user to choose a folder.
        m_openingSign = new QLabel(SessionWindowLocalization::text(SessionWindowLocalization::Key::OpeningSpace),
                                   m_mainArea);
        m_openingSign->setObjectName(QString::fromLatin1(openingIdentifier));
        m_openingSign->setAccessibleName(m_openingSign->text());
        m_openingSign->setAlignment(Qt::AlignCenter);
        if (std::shared_ptr<const OpeningPreview> preview = shownOpeningPreview()) {
            // The cards under the stored viewport are drawn already, read-only; the sign sits above them.
            m_openingPreview = new OpeningPreviewView(std::move(preview), m_model.thumbnailCache(), m_mainArea);
            m_mainArea->layout()->addWidget(m_openingPreview);
            m_openingPreview->setSign(m_openingSign);
        } else {
            m_mainArea->layout()->addWidget(m_openingSign);
        }
        for (QWidget *dock : {m_outline, m_history, m_auditDock})
            dock->hide();
        syncIdentityIslandRoom();
        return;
    }
    if (!coordinator) {
        m_emptyState = new EmptyStateView(EmptyStateView::Kind::NoSession, [this] { m_picker->chooseSource(); },
                                          true, m_mainArea);
        m_emptyState->setObjectName(QString::fromLatin1(emptyStateIdentifier));
        m_emptyState->setAccessibleName(QString::fromLatin1(emptyStateIdentifier));
        m_mainArea->layout()->addWidget(m_emptyState);
        for (QWidget *dock : {m_outline, m_history, m_auditDock})
            dock->hide();
        syncIdentityIslandRoom();
        Q_EMIT spaceShown();
        return;
    }

    CanvasAreaServices services;
    services.thumbnails = m_model.thumbnailCache();
    services.parkingLot = m_parkingLot;
    services.readNotices = [this](const SessionCoordinator &space) {
        return NoticeStackInput::read(space, m_model.welcomeSeen(), m_model.organizeHintSeen());
    };
    services.windowCommand = [this](NoticeCommand command) {
        if (command == NoticeCommand::MarkOrganizeHintSeen) {
            m_model.setOrganizeHintSeen(true);
            if (m_canvasArea)
                m_canvasArea->noticeStack()->refresh();
        }
    };
    services.makePreviewIsland = m_model.previewIslandFactory();
    services.makeCalendarPreviewIsland = m_model.calendarPreviewIslandFactory();
    services.makeCompareTileContent = m_model.compareTileContentFactory();
    services.attachQuickPreview = m_model.quickPreviewBinder();
    m_canvasArea = new CanvasArea(coordinator, std::move(services), this, m_mainArea);
    m_canvasArea->setCommandBarNeedsTop(false);
    m_canvasArea->setRailFrame(m_railFrame);
    connect(m_canvasArea, &CanvasArea::identityIslandRoomChanged, this, &SessionWindow::syncIdentityIslandRoom);
    m_mainArea->layout()->addWidget(m_canvasArea);
    m_lastInspectorOpen = coordinator->docks().inspectorOpen();
    m_lastAuditDocked = coordinator->audit().isAuditDocked();
    m_lastRightDock = AuditDockRules::effectiveRightDock(m_lastAuditDocked, coordinator->viewRequests().rightDock());
    m_coordinatorWatch = connect(coordinator.get(), &SessionCoordinator::changed, this,
                                 &SessionWindow::coordinatorChanged);
    m_organizeWatch = connect(&organize(*coordinator), &Organize::changed, this, &SessionWindow::coordinatorChanged);
    coordinatorChanged();
    placeOverlays();
    syncIdentityIslandRoom();
    Q_EMIT spaceShown();
}

void SessionWindow::coordinatorChanged()
{
    const std::shared_ptr<SessionCoordinator> coordinator = m_shown.lock();
    if (!coordinator)
        return;
    const bool inspectorOpen = coordinator->docks().inspectorOpen();
    const bool auditDocked = coordinator->audit().isAuditDocked();
    const RightDock rightDock = AuditDockRules::effectiveRightDock(auditDocked, coordinator->viewRequests().rightDock());

    // Change handlers: the space editor yields to the inspector and to the outline and history docks; docking the
    // audit marks the organize hint as seen.
    if (auditDocked != m_lastAuditDocked && auditDocked)
        m_model.setOrganizeHintSeen(true);
    if (inspectorOpen != m_lastInspectorOpen && inspectorOpen)
        m_model.setEditingWorkspaceID(std::nullopt);
    if (rightDock != m_lastRightDock && rightDock != RightDock::None)
        m_model.setEditingWorkspaceID(std::nullopt);
    const bool auditDockMoves = auditDocked != m_lastAuditDocked;
    m_lastInspectorOpen = inspectorOpen;
    m_lastAuditDocked = auditDocked;
    m_lastRightDock = rightDock;

    m_outline->setVisible(rightDock == RightDock::Outline);
    m_history->setVisible(rightDock == RightDock::History);
    // A change that does not move the dock leaves a slide under way to go on.
    m_auditSlide->setShown(auditDocked, auditDockMoves || m_auditSlide->isSliding());
}

void SessionWindow::setCommandBarNeedsTop(bool needsTop)
{
    m_commandBarNeedsTop = needsTop;
    if (m_canvasArea)
        m_canvasArea->setCommandBarNeedsTop(needsTop);
    applySpaceEditorVisibility();
}

void SessionWindow::setRailOutset(const QMargins &outset)
{
    Q_ASSERT(outset.left() >= 0 && outset.top() >= 0 && outset.right() >= 0 && outset.bottom() >= 0);
    m_railOutset = outset;
    placeOverlays();
}

void SessionWindow::setRailFrame(const std::optional<QRectF> &frame)
{
    m_railFrame = frame;
    if (m_canvasArea)
        m_canvasArea->setRailFrame(m_railFrame);
}

void SessionWindow::placeOverlays()
{
    const QSize identity = m_identityIsland->sizeHint().isValid() ? m_identityIsland->sizeHint()
                                                                   : m_identityIsland->minimumSize();
    m_identityIsland->setGeometry(islandPadding, islandPadding, identity.width(), identity.height());
    // The rail slot reaches out by its outset (room for its islands' shadows); its content keeps its place.
    m_rail->setGeometry(islandPadding - m_railOutset.left(), railTop - m_railOutset.top(),
                        std::max(m_rail->minimumWidth(), m_rail->sizeHint().width()),
                        std::max(height() - railTop - railBottom, 0) + m_railOutset.top() + m_railOutset.bottom());
    for (QWidget *overlay : {m_identityIsland, m_rail})
        overlay->raise();
    // The consent card lies over the content and under the shortcut sheet.
    if (m_telemetryConsent) {
        m_telemetryConsent->setGeometry(rect());
        m_telemetryConsent->raise();
    }
    if (m_cheatsheet) {
        m_cheatsheet->setGeometry(rect());
        m_cheatsheet->raise();
    }
    if (m_welcome) {
        m_welcome->setGeometry(rect());
        m_welcome->raise();
    }
    if (m_canvasArea)
        m_canvasArea->setIdentityIslandFrame(m_identityIsland->isHidden()
                                                 ? std::nullopt
                                                 : std::optional<QRectF>(QRectF(m_identityIsland->geometry())));
}

void SessionWindow::syncIdentityIslandRoom()
{
    const std::optional<qreal> room = m_canvasArea ? m_canvasArea->identityIslandRoom() : std::nullopt;
    if (room == m_identityIslandRoom)
        return;
    m_identityIslandRoom = room;
    Q_EMIT identityIslandRoomChanged();
}

void SessionWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void SessionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT presentationHostShown(m_hostId);
}

void SessionWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT presentationHostHidden(m_hostId);
}

bool SessionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_identityIsland
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &SessionWindow::placeOverlays, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvo
