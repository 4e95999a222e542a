#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QMimeData;

namespace zelvo {

class CanvasHistory;
class CanvasViewDelegate;
class CanvasViewPort;
class EditGate;
class ViewLink;
struct CanvasSnapshot;
struct ExternalDropInput;
struct ExternalFileImportPolicy;
struct FileRefRecord;

/// What the window and the canvas view ask of an open space beyond editing: drags out of the canvas and drops onto
/// it, the compare overlay, the preview island, the calendar panel and the stack browse the view hosts, revealing a
/// file, the right dock, the feedback of files imported from outside, and the delegate the views report to. Lives on
/// the GUI thread, owned by the space's coordinator; every entry point asserts that.
class ViewRequests final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the view requests, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the requests reach of the rest of the space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// Publishes a snapshot read anew.
        virtual void rebuild(RebuildReason reason) = 0;

        // Edits that requests of the view lead to.
        /// Takes one card off the canvas as one step.
        virtual void removeCard(const QString &cardId) = 0;
        /// Switches the cards to preview, or back.
        virtual void toggleCardPreview(const QSet<QString> &cardIds) = 0;

        // The audit review and the dock.
        /// A selection move is under review.
        virtual bool hasSelectionMove() const = 0;
        /// Ends the audit review.
        virtual void closeAuditDock() = 0;
        /// The applications of the tool dock.
        virtual const AppDockPresentation &appDockPresentation() const = 0;
        /// Opens the inspector.
        virtual void openInspector() = 0;

        // Revealing a file.
        /// Expands or unstacks what hides the card.
        virtual void revealCardIfHidden(const QString &cardId) = 0;
        /// Shows, selects and scrolls to one card (stack browse, collapsed groups, calendar day, thumbnail stack).
        virtual void revealCardOnCanvas(const QString &cardId) = 0;
        /// The cards of a revealed file become the selection on the view (none: the selection is emptied); a
        /// selected group keeps its selection when there are cards.
        virtual void selectRevealedCards(CanvasViewPort &view, const QSet<QString> &cardIds) = 0;

        // What the preview island follows.
        /// The floating inspector shows.
        virtual bool inspectorOpen() const = 0;
        /// The audit holds the space's dock.
        virtual bool isAuditDocked() const = 0;
        /// The one selected card when the selection is exactly one card.
        virtual std::optional<QString> singleSelectedCardId() const = 0;

        // Files dropped from outside.
        /// Cards for the references that have none in the space yet, at `origin`: in loose columns, or in five
        /// columns; the new card ids in layout order.
        virtual QStringList placeDroppedRefs(const std::vector<FileRefRecord> &refs, QPointF origin,
                                             bool looseLayout) = 0;
        /// Gathers the new cards into a new group named `name` as one recorded step (a large group is collapsed).
        virtual void groupDroppedCards(const QSet<QString> &cardIds, const QString &name) = 0;
        /// Offers new loose cards for relocation.
        virtual void droppedCardsPlaced(const QStringList &cardIds) = 0;
        /// Reads the snapshot again off the GUI thread and publishes it as a rebuild would, then runs `then` (when
        /// set); the future finishes once it is published (or given up).
        virtual QFuture<void> reloadSnapshot(RebuildReason reason, std::function<void()> then) = 0;
    };

    ViewRequests(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, ViewLink &viewLink,
                 Host &host, QObject *parent = nullptr);
    ~ViewRequests() override;

    /// The continuations of the requests (the delayed hints, the calendar panel's activation) hold this weakly.
    void setSelf(std::weak_ptr<ViewRequests> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // The delegate the views report to -----------------------------------------------------------------------------

    /// The delegate the canvas views of this space report to. The window makes it (`SessionCanvasDelegate::
    /// forCoordinator`) and the space keeps it, so it lives as long as the space; views hold it weakly.
    const std::shared_ptr<CanvasViewDelegate> &canvasDelegate() const { return m_canvasDelegate; }
    void setCanvasDelegate(std::shared_ptr<CanvasViewDelegate> delegate);

    // Cards and groups ----------------------------------------------------------------------------------------------

    /// Each card removed as its own step, in the order given; cards not on the canvas are skipped.
    void removeCards(const QStringList &cardIds);
    /// The canvas's preview request: nothing while a compare overlay is open.
    void requestTogglePreview(const QSet<QString> &cardIds);
    /// Whether the canvas may reorder at all: not in an archived space (an ingest in flight does not matter).
    bool canvasViewAllowsOrderChanges() const;

    // Compare, preview and Escape ---------------------------------------------------------------------------------

    /// The compare toggle: closes an open overlay, else opens it for 2 to 6 files or shows the limit hint.
    void requestCompare(const QStringList &cardIds);
    static constexpr int compareMaximum = 6;
    /// Opens the compare overlay over these files as given (a command's choice), clearing the limit hint.
    void showCompareFiles(const FileRefRecordList &refs);
    void showCompareLimitHint();
    void closeCompare();
    /// Escape on the canvas: closes the compare overlay, the selection move or the preview island, the first that
    /// is open; false when none was.
    bool canvasViewHandleEscape();
    void closePreviewIsland();
    /// Shows the file in the preview, alone.
    void previewFile(const QUrl &url);
    /// The quick preview stepped to another file of its list (the list stays), or was closed (none).
    void setQuickPreviewSelection(const std::optional<QUrl> &url);
    /// The files the quick preview shows for the cards, in snapshot order: a card's file once per card, files that
    /// are missing or in the Trash left out.
    QList<QUrl> quickLookURLs(const QSet<QString> &cardIds) const;
    /// Opens the quick preview on the cards' files, the first shown; with none it closes and keeps its list.
    void openQuickLook(const QSet<QString> &cardIds);
    /// The quick preview key: opens it, closes it when it shows these very files, else shows these instead.
    void requestQuickLook(const QSet<QString> &cardIds);
    /// A double click on a card opens the quick preview on it alone.
    void canvasViewDidDoubleClickCard(const QString &cardId) { openQuickLook({cardId}); }
    /// The island may show: the inspector is open, the audit does not hold the dock, and one card is selected.
    bool previewIslandAvailable() const;
    /// The island shows: it was asked for and may show.
    bool previewIslandVisible() const { return m_previewIslandOpen && previewIslandAvailable(); }
    /// The file of the selected card while the island shows; none otherwise.
    std::optional<FileRefRecord> previewIslandRef() const;
    void openPreviewIsland();
    void togglePreviewIsland();

    // Calendar panel, stack browse and reveal -----------------------------------------------------------------------

    /// The window hosts the calendar panel; every view attached from now on puts its panel there.
    void enableCalendarPanelHosting() { setCalendarPanelHostingEnabled(true); }
    /// Hands a newly attached view the calendar panel and the stack browse; the browse starts closed.
    void hostPanelsIn(CanvasViewPort &view);
    /// Hands the calendar drawer to the container (none: the drawer is taken out and shown nowhere). The container
    /// is held weakly; the previous one gives the drawer up first.
    void hostCalendarPanel(QObject *container);
    /// Takes the drawer out of the container, only when it is the current host.
    void unhostCalendarPanel(QObject *container);
    /// Hands the stack-browse grid to the container (none: taken out, and cleared unless a stack is browsed).
    void hostStackBrowsePanel(QObject *container);
    void unhostStackBrowsePanel(QObject *container);
    /// The cards hidden inside collapsed groups, less those the open stack browse shows.
    QSet<QString> collapsedHiddenCardIdsOutsideStackBrowse() const;
    /// Drops the file reveal that waits for a view, and the view's wait for a usable layout.
    void cancelPendingFileReveal();
    /// Reveals the file that waited for a view, once one is attached.
    void revealPendingFile();
    /// Shows and selects the cards of the file; waits for an attached, laid-out view when there is none yet.
    void revealFileOnCanvas(const QString &fileRefId);
    /// The inspector opens on the calendar panel's details.
    void showCalendarDetails();
    /// The calendar panel shows its files; the preview island closes.
    void showCalendarFiles();
    /// The calendar panel shows the files of a newly focused calendar block; the preview island closes.
    void followFocusedCalendarBlock(const std::optional<QString> &blockId);
    /// The stack browse the attached view shows; reports of another view are ignored.
    void canvasViewDidChangeStackBrowse(const CanvasViewPort *view,
                                        const std::optional<StackBrowsePresentation> &presentation);
    /// The stack browse closes (the space became read-only).
    void closeStackBrowse();

    // Drags and drops -----------------------------------------------------------------------------------------------

    /// Files dropped from outside: imported at the canvas point (files in temporary places are copied into the
    /// import folder first). Refused while edits are not allowed. False when nothing was taken.
    bool canvasViewDidDropFiles(const QList<QUrl> &files, QPointF canvasPoint);
    /// Folders dropped on the tool dock, imported as groups from the canvas point `origin` on, each next folder 81
    /// points further right and down, so that none lands on another (folders in temporary places are copied into the
    /// import folder first). Refused while edits are not allowed. False when nothing was taken.
    bool ingestFoldersFromDock(const QList<QUrl> &folders, QPointF origin);
    /// A drop from another application (files, web links, image data) imported at the canvas point. A drop that
    /// cannot be read sets the import error. False when nothing was taken.
    bool canvasViewDidDropExternalPasteboard(const QMimeData &data, QPointF canvasPoint);
    /// Starts the import of a drop: copies go below `destination`, else below the import folder. Runs off the GUI
    /// thread; `externalImportCount` counts it while it runs and its failure lands in `externalImportError`. False
    /// when no import was started.
    bool importExternalFiles(const ExternalDropInput &input, QPointF canvasPoint,
                             const std::optional<QString> &destination, const ExternalFileImportPolicy &policy,
                             bool staggerFolders);
    /// Removes, off the GUI thread, what imports killed mid-copy left in the import folder; when there was any, the
    /// import error tells that those files were not saved.
    void sweepInterruptedImports();
    /// A drag of cards leaves (true) or re-enters the canvas; the end of a drag forgets the dock's eligibility.
    void canvasViewDidChangeDraggingOut(bool draggingOut, std::optional<QPointF> screenPoint = std::nullopt);
    /// Notes which dock applications cannot take the dragged files; an empty list changes nothing.
    void canvasViewDidBeginDraggingOut(const QList<QUrl> &files);
    /// The view's drag targets another application; leaving it counts only after a short delay.
    void reportExternalAppDragTargeting(bool targeting);
    void endExternalAppDragSession();
    /// The shelf panel's drop zone near the screen point; the null rectangle when no shelf is installed.
    QRectF shelfDropZone(QPointF screenPoint) const;
    /// Installs the shelf panel's side: its drop zone near a screen point, and what hears card drags leaving and
    /// re-entering the canvas.
    void setShelfHooks(DropZoneCallback dropZone, DragOutCallback dragOut)
    {
        setShelfDropZoneAtScreenPoint(std::move(dropZone));
        setOnCanvasDragOutChanged(std::move(dragOut));
    }
    /// The dock applications that never take dragged files, and those that always do.
    static const QStringList &alwaysIneligibleDockApplications();
    static const QStringList &alwaysEligibleDockApplications();

    // Import feedback and the right dock ------------------------------------------------------------------------

    /// The notice of a failed import was dismissed.
    void dismissExternalImportError() { setExternalImportError(std::nullopt); }
    /// The right dock gives way while the audit holds the dock, and closes once the audit that took it ends.
    void followAuditDock(bool auditDocked);
    /// The close button of the outline or history dock: no right dock.
    void closeRightDock();
    /// Shows the history dock, or closes it when it shows; nothing while the audit holds the dock.
    void toggleHistory(bool auditDocked);
    /// Shows the outline dock (in place of the history), or closes it when it shows; nothing while the audit holds
    /// the dock.
    void toggleOutline(bool auditDocked);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::ViewRequests::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    struct PreparedDrop;
    /// The import of the local files among dropped URLs at the canvas point; the gate refuses as the import does.
    bool importDroppedLocalFiles(const QList<QUrl> &urls, QPointF canvasPoint, bool staggerFolders);
    /// The import task of one drop: materialises the files off the GUI thread, then places them.
    static QCoro::Task<bool> runExternalImport(std::weak_ptr<ViewRequests> weak, std::shared_ptr<PreparedDrop> drop);
    static QCoro::Task<bool> runInterruptedImportSweep(std::weak_ptr<ViewRequests> weak, QString root);
    /// How placing a drop ended: placed, with the reload that puts it on the canvas (read off the GUI thread).
    struct DropPlacement
    {
        bool placed = false;
        std::optional<QFuture<void>> shown;
    };
    /// Back on the GUI thread with the prepared files: checks the space again and places them, each folder made a
    /// group once a reload read off the GUI thread shows its cards; not placed (the batch discarded, the error set)
    /// when that fails.
    static QCoro::Task<DropPlacement> placePreparedDrop(std::weak_ptr<ViewRequests> weak,
                                                        std::shared_ptr<PreparedDrop> drop);
    /// The checks of a drop and its loose files; false (the batch discarded, the error set) when they fail.
    bool beginPlacingDrop(const PreparedDrop &drop, QStringList &looseCardIds);
    /// The references and cards of the drop's folder at `index`; false (as `abandonDrop`) when they cannot be
    /// written.
    bool placeDroppedFolder(const PreparedDrop &drop, qsizetype index, QStringList &cardIds);
    /// A write of the drop failed: what was placed is shown, the batch discarded and the error set.
    void abandonDrop(const PreparedDrop &drop, const std::exception_ptr &error);
    void failExternalImport(const QString &detail);
    /// Off the GUI thread: the files of the drop on disk, then what each dropped file and folder becomes. A failure
    /// is kept in the drop; a batch made before it is still named, so that it can be discarded.
    static void prepareDroppedFiles(PreparedDrop &drop);

#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(ViewRequests)

    const SpaceContext &m_space;
    const EditGate &m_gate;
    CanvasHistory &m_history;
    ViewLink &m_viewLink;
    Host &m_host;
    std::weak_ptr<ViewRequests> m_self;
    std::shared_ptr<CanvasViewDelegate> m_canvasDelegate;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
