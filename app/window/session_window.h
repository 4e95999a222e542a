#pragma once

#include "app/window/archived_spaces_sheet.h"
#include "app/window/shortcut_cheatsheet_view.h"
#include "app/window/source_picker.h"
#include "app/window/space_editor_host.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/database/file_ref_record.h"

#include <QMargins>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zelvo {

class ArchivedSpacesSheet;
class CanvasArea;
class CanvasPreparationLot;
class DockSlide;
class EmptyStateView;
struct OpeningPreview;
class OpeningPreviewView;
class PreviewIslandContent;
class SessionCoordinator;
class ThumbnailCache;
class TelemetryConsentOverlay;
class WelcomeOverlay;

/// What the session window reads of the application and asks of it. The shell adapts its application model to
/// this and calls `SessionWindow::refresh` when the model changes.
class SessionWindowModel
{
public:
    virtual ~SessionWindowModel() = default;

    /// The coordinator of the open space; none while no space is open.
    virtual std::shared_ptr<SessionCoordinator> coordinator() const = 0;
    /// The space whose editor is open.
    virtual std::optional<QString> editingWorkspaceID() const = 0;
    virtual void setEditingWorkspaceID(const std::optional<QString> &id) = 0;
    /// The application's shared thumbnail cache.
    virtual std::shared_ptr<ThumbnailCache> thumbnailCache() const = 0;
    /// Creates a space over the folder the user chose.
    virtual void newWorkspace(const QString &folderPath) = 0;
    /// The space being read before it opens (a large one); the window says so while no space is open.
    virtual std::optional<QString> openingWorkspaceID() const { return std::nullopt; }
    /// What the space being opened shows under its stored viewport, read ahead of the rest; none until it is read
    /// (the window then only says that the space is opening). Read-only: nothing acts on it.
    virtual std::shared_ptr<const OpeningPreview> openingPreview() const { return nullptr; }
    /// Whether the archived-spaces sheet is asked for, and what it reads and calls.
    virtual bool archivedSpacesPresented() const { return false; }
    virtual ArchivedSpacesSheetBindings archivedSpacesBindings() const { return {}; }
    /// The sheet was closed by the user.
    virtual void dismissArchivedSpaces() {}
    /// Whether the shortcut sheet is asked for; its sections are built from the live menus when it is shown.
    virtual bool shortcutCheatsheetVisible() const { return false; }
    virtual QList<ShortcutCheatsheetSection> shortcutCheatsheetSections() const { return {}; }
    /// The sheet was closed by the user.
    virtual void dismissShortcutCheatsheet() {}
    virtual bool searchExpanded() const { return false; }
    virtual bool searchOtherResultsExpanded() const { return false; }
    // First-run flags.
    virtual bool welcomeSeen() const { return true; }
    virtual bool organizeHintSeen() const { return false; }
    virtual void setOrganizeHintSeen(bool seen) { Q_UNUSED(seen); }
    /// The welcome card's "开始" and "跳过引导"; the window refreshes afterwards.
    virtual void startOnboarding() {}
    virtual void skipOnboarding() {}
    /// Whether the first-run consent prompt has been answered: until it has, its card follows the welcome.
    virtual bool telemetryPromptSeen() const { return true; }
    /// The stored crash-report and usage-statistics choices the card's boxes start from (off when never chosen).
    virtual bool storedShareCrashDiagnostics() const { return false; }
    virtual bool storedShareUsageStatistics() const { return false; }
    /// The card's continue with the two choices; the window refreshes afterwards.
    virtual void completeTelemetryConsent(bool shareCrashDiagnostics, bool shareUsageStatistics)
    {
        Q_UNUSED(shareCrashDiagnostics);
        Q_UNUSED(shareUsageStatistics);
    }
    /// The card's privacy link.
    virtual void openPrivacyPolicy() {}
    /// Makes the preview island of a space's canvas area; empty: no preview island.
    virtual std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *)>
    previewIslandFactory() const
    {
        return {};
    }
    /// Makes the preview island of the calendar column; empty: the canvas's preview island stands there too.
    virtual std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *)>
    calendarPreviewIslandFactory() const
    {
        return {};
    }
    /// Makes what a compare tile shows of its file; empty: only the unavailable texts.
    virtual std::function<QWidget *(const FileRefRecord &, QWidget *)> compareTileContentFactory() const { return {}; }
    /// What the space settings panel reads and calls, and how it is built; no panel while the factory is empty.
    virtual WorkspaceEditorModel workspaceEditorModel() const { return {}; }
    virtual WorkspaceEditorHost::PanelFactory workspaceEditPanelFactory() const { return {}; }
    /// Moves on whenever the space list was read again (the settings panel then takes the new values).
    virtual qint64 summariesRevision() const { return 0; }
    /// Binds a space's quick preview to its canvas area; empty: no quick preview.
    virtual std::function<QObject *(const std::shared_ptr<SessionCoordinator> &, QWidget *)> quickPreviewBinder() const
    {
        return {};
    }
};

/// The root of the main window: the main row (the canvas area of the open space, or the empty state inviting the
/// user to choose a folder, then the right docks) with the identity island and the rail of spaces over it. It keeps
/// the panels exclusive (the space editor closes when the inspector or a right dock opens) and parks a left space's
/// canvas in the window's parking lot so that coming back reuses its layers.
class SessionWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow";
    static constexpr const char *emptyStateIdentifier = "sessionWindow.emptyState";
    static constexpr const char *openingIdentifier = "sessionWindow.opening";
    static constexpr const char *outlineIdentifier = "sessionWindow.outlinePanel";
    static constexpr const char *historyIdentifier = "sessionWindow.historyDock";
    static constexpr const char *auditIdentifier = "sessionWindow.auditDock";
    static constexpr const char *identityIslandIdentifier = "sessionWindow.identityIsland";
    static constexpr const char *railIdentifier = "sessionWindow.workspaceRail";
    /// Spaces left last whose canvases are kept.
    static constexpr int parkingDepth = 2;

    /// `model` must outlive the window. `panels`: how the pickers ask for folders and files (file dialogs when
    /// none).
    explicit SessionWindow(SessionWindowModel &model, std::optional<SourcePanelClient> panels = std::nullopt,
                           QWidget *parent = nullptr);
    ~SessionWindow() override;

    /// Reads the model again: the open space, the editor, the search state, the sheet.
    void refresh();

    /// Puts the chosen files on the space's canvas as loose cards near the top left of the view and asks for their
    /// relocation; a chosen folder gives its own regular files (not those of its subfolders). Nothing while the
    /// space refuses edits; a store error is logged and nothing more is placed.
    static void addFilesByURLs(SessionCoordinator &space, const QList<QUrl> &urls);

    CanvasArea *canvasArea() const { return m_canvasArea; }
    EmptyStateView *emptyState() const { return m_emptyState; }
    /// The sign that a space is being opened, while it shows.
    QLabel *openingSign() const { return m_openingSign; }
    /// The read-only canvas of the space being opened, while it shows.
    OpeningPreviewView *openingPreviewView() const { return m_openingPreview; }
    QWidget *identityIsland() const { return m_identityIsland; }
    /// The width the identity island may take: from its place at the leading edge to 12 before the islands it
    /// shares the top edge with (the control island, and the preview island beside it). None while no control
    /// island is placed (no space open); the island then keeps to its own largest width.
    std::optional<qreal> identityIslandRoom() const { return m_identityIslandRoom; }
    QWidget *rail() const { return m_rail; }
    /// How far the rail's slot reaches beyond the rail on each side (room for its shadows); the slot's content draws
    /// the rail that much inside its edges.
    void setRailOutset(const QMargins &outset);
    /// Where the rail's content draws (its island, and its flyout while open), in this window's coordinates; the
    /// canvas's notices keep clear of it. None while the rail shows nothing.
    void setRailFrame(const std::optional<QRectF> &frame);
    QWidget *rightDock(RightDock dock) const;
    QWidget *auditDock() const { return m_auditDock; }
    /// Slides the audit dock in and out as the open space docks and undocks its audit.
    DockSlide *auditDockSlide() const { return m_auditSlide; }
    SourcePicker *sourcePicker() const { return m_picker; }
    /// The archived-spaces sheet while it is shown.
    ArchivedSpacesSheet *archivedSpacesSheet() const { return m_archivedSpaces; }
    /// The host of the space settings panel while it is shown.
    WorkspaceEditorHost *spaceEditor() const { return m_spaceEditor; }
    /// The shortcut sheet while it is shown.
    ShortcutCheatsheetView *shortcutCheatsheet() const { return m_cheatsheet; }
    /// The first-run welcome while it is shown.
    WelcomeOverlay *welcomeOverlay() const;
    /// The first-run consent card, while it is shown.
    TelemetryConsentOverlay *telemetryConsentOverlay() const;
    const std::shared_ptr<CanvasPreparationLot> &parkingLot() const { return m_parkingLot; }
    /// The command bar's request for room; cleared when another space opens.
    bool commandBarNeedsTop() const { return m_commandBarNeedsTop; }
    void setCommandBarNeedsTop(bool needsTop);
    // The relay consent prompt
    /// This window's name as a presentation host of the consent sheet; the same for the window's whole life.
    QUuid hostId() const { return m_hostId; }

Q_SIGNALS:
    /// Another space (or none) is shown: its canvas area and empty dock slots are in place.
    void spaceShown();
    /// `identityIslandRoom` changed (the window was resized, the trailing islands moved or another space shows).
    void identityIslandRoomChanged();
    // The relay consent prompt
    /// The window's content came on screen: register `hostId` with the consent centre.
    void presentationHostShown(const QUuid &hostId);
    /// The window's content went off screen: unregister `hostId`.
    void presentationHostHidden(const QUuid &hostId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSpace(const std::shared_ptr<SessionCoordinator> &coordinator);
    void coordinatorChanged();
    void placeOverlays();
    void syncIdentityIslandRoom();
    void syncArchivedSpaces();
    void syncShortcutCheatsheet();
    void syncWelcome();
    /// The model's opening preview when it is of the space opening now.
    std::shared_ptr<const OpeningPreview> shownOpeningPreview() const;
    void syncTelemetryConsent();
    void syncSpaceEditor();
    void applySpaceEditorVisibility();
    QWidget *makeSlot(const char *identifier, QWidget *parent);

    SessionWindowModel &m_model;
    std::shared_ptr<CanvasPreparationLot> m_parkingLot;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_mainArea = nullptr;
    CanvasArea *m_canvasArea = nullptr;
    EmptyStateView *m_emptyState = nullptr;
    QLabel *m_openingSign = nullptr;
    OpeningPreviewView *m_openingPreview = nullptr;
    QWidget *m_outline = nullptr;
    QWidget *m_history = nullptr;
    QWidget *m_auditDock = nullptr;
    DockSlide *m_auditSlide = nullptr;
    QWidget *m_identityIsland = nullptr;
    std::optional<qreal> m_identityIslandRoom;
    QWidget *m_rail = nullptr;
    SourcePicker *m_picker = nullptr;
    QPointer<ArchivedSpacesSheet> m_archivedSpaces;
    QPointer<ShortcutCheatsheetView> m_cheatsheet;
    QPointer<WorkspaceEditorHost> m_spaceEditor;
    qint64 m_spaceEditorRevision = -1;
    /// Whether the open space placed ingested files when the settings panel last read its inputs.
    bool m_spaceEditorPlacing = false;
    std::weak_ptr<SessionCoordinator> m_shown;
    QMetaObject::Connection m_coordinatorWatch;
    // Organize publishes on its own signal: its run and proposal hold the audit dock.
    QMetaObject::Connection m_organizeWatch;
    bool m_commandBarNeedsTop = false;
    // The last values the change handlers saw.
    bool m_lastInspectorOpen = false;
    bool m_lastAuditDocked = false;
    RightDock m_lastRightDock = RightDock::None;
    // The rail's shadows
    QMargins m_railOutset;
    std::optional<QRectF> m_railFrame;
    // The first-run welcome over the whole window, and the flags the notice stack last read.
    QPointer<WelcomeOverlay> m_welcome;
    QPointer<TelemetryConsentOverlay> m_telemetryConsent;
    std::optional<std::pair<bool, bool>> m_lastOnboardingFlags;
    // The relay consent prompt
    QUuid m_hostId = QUuid::createUuid();
};

} // namespace zelvo
