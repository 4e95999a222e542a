#pragma once

#include "app/shelf/shelf_drag_operation_mask_provider.h"
#include "app/shelf/shelf_external_drop_policy.h"
#include "app/shelf/shelf_put_back_policy.h"
#include "app/shelf/shelf_row.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/database/file_ref_record.h"
#include "kit/shelf/shelf_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace zelvo {

class Clock;
class DatabaseQueue;
class Preferences;
struct ExternalDropInput;
namespace CanvasDragMime {
struct Drop;
} // namespace CanvasDragMime
struct ShelfImportJob;

/// What the panel model needs of the shelf's reference monitor: a watcher of the shelf's files that works on its
/// own thread. Both calls return at once; the futures finish when the pass or the shutdown has.
class ShelfReferenceMonitoring
{
public:
    virtual ~ShelfReferenceMonitoring() = default;
    /// A full pass over the shelf's references; calls the owner's refresh callback when done.
    virtual QFuture<void> refresh() = 0;
    /// Ends watching and polling for good.
    virtual QFuture<void> stop() = 0;
};

/// The observable model of the shelf panel: the shelf's entries as rows with group headers, the selection, the
/// items being dragged out, each item's put-back state, the drop-rejection hint and the external imports under way.
/// It follows the reference monitor so that renamed and moved files show at once.
///
/// Lives on the GUI thread. Every read and write of the shelf store runs on one serial worker, so operations reach
/// the database in the order they were asked for; results come back to the GUI thread, and a read that a newer one
/// has overtaken is dropped. Continuations hold the model weakly.
class ShelfPanelModel final : public QObject
{
    Q_OBJECT

public:
    using Entry = ShelfStore::Entry;
    using MenuState = ShelfPutBackPolicy::MenuState;
    using Rejection = ShelfExternalDropPolicy::Rejection;
    /// Makes the monitor for a database; `onRefresh` may be called from any thread.
    using ReferenceMonitorFactory = std::function<std::unique_ptr<ShelfReferenceMonitoring>(
        std::shared_ptr<DatabaseQueue> db, std::function<void()> onRefresh)>;

    /// What the application gives the model.
    struct Dependencies
    {
        /// The shared database; every store the model makes is over it.
        std::shared_ptr<DatabaseQueue> db;
        /// The preference store (import folder, drag behaviour); must outlive the model.
        const Preferences *defaults = nullptr;
        /// The space that owns file references made by imports onto the shelf; none when there is none.
        std::function<std::optional<QString>()> ownerSessionID;
        /// Reads all entries in shelf order; runs on the model's worker thread and may throw. Unset: the shelf
        /// store's entries.
        std::function<std::vector<Entry>()> loadEntries;
        /// Whether the shelf may take new items now.
        std::function<bool()> canCreateOrder;
        /// Whether the open space is placing newly ingested files on its canvas.
        std::function<bool()> isIngestPlacementInFlight;
        /// Puts one item back where it came from; answers whether the item left the shelf. Unset: put back is
        /// always refused.
        std::function<QCoro::Task<bool>(QString itemID)> putBackHandler;
        /// Moves or copies the open canvas's actively dragged cards onto the shelf as one undoable step; answers the
        /// committed entries, or none when nothing was transferred. Unset: canvas cards are refused.
        std::function<std::optional<std::vector<Entry>>(const QStringList &cardIDs, ShelfStore::TransferMode mode)>
            canvasCardsToShelf;
        /// Makes the reference monitor when watching starts. Unset: no watching.
        ReferenceMonitorFactory makeReferenceMonitor;
        /// How long a drop-rejection hint stays.
        std::chrono::milliseconds rejectionHintDuration{3000};
        /// Timers of the hint and of the external-move watch; unset: the system clock.
        std::shared_ptr<Clock> clock;
    };

    /// One file of a drag out of the panel.
    struct DragPayload
    {
        QString itemID;
        QUrl url;
        friend bool operator==(const DragPayload &, const DragPayload &) = default;
    };

    /// A dragged-out item is watched this long for its file to be moved by the receiver.
    static constexpr std::chrono::milliseconds externalMoveWindow{30000};
    /// Time between two checks of dragged-out files, and the most checks of one polling run.
    static constexpr std::chrono::milliseconds externalMovePollInterval{500};
    static constexpr int externalMoveMaxChecks = 60;

    explicit ShelfPanelModel(Dependencies dependencies, QObject *parent = nullptr);
    ~ShelfPanelModel() override;

    // Observed state.
    const std::vector<Entry> &entries() const { return m_entries; }
    const QList<ShelfRow> &rows() const { return m_rows; }
    const QSet<QString> &groupedMemberIDs() const { return m_groupedMemberIDs; }
    const QSet<QString> &selectedItemIDs() const { return m_selectedItemIDs; }
    const std::optional<QString> &selectionAnchor() const { return m_selectionAnchor; }
    const QSet<QString> &draggingItemIDs() const { return m_draggingItemIDs; }
    /// Set by the panel view: the ids of a drag when it becomes active; they are removed again when it ends.
    void setDraggingItemIDs(const QSet<QString> &ids);
    const QHash<QString, MenuState> &putBackStates() const { return m_putBackStates; }
    const std::optional<Rejection> &dropRejection() const { return m_dropRejection; }
    bool isDropTargeted() const { return m_isDropTargeted; }
    /// Set by the panel controller while a drop session is inside the panel.
    void setDropTargeted(bool targeted);
    int externalImportCount() const { return m_externalImportCount; }
    const ShelfDragOperationMaskProvider &dragOperationMaskProvider() const { return m_dragOperationMaskProvider; }
    const ExternalFileImportPolicy &externalImportPolicy() const { return m_externalImportPolicy; }
    void setExternalImportPolicy(ExternalFileImportPolicy policy);

    // Entries, put-back states and the reference watch.

    /// Reads the entries (and their put-back states) and publishes them; false when the read failed (printed, the
    /// published state unchanged) or a newer reload overtook it.
    QCoro::Task<bool> reload();
    /// The item's put-back state; hidden for an item that is not on the shelf.
    MenuState putBackState(const QString &itemID) const;
    /// Starts the reference monitor and the follow-up on application activation; a second call while watching
    /// does nothing. Finishes after the monitor's first pass.
    QCoro::Task<void> startWatchingFileReferences();
    /// Stops both; callbacks of the stopped monitor are ignored.
    void stopWatchingFileReferences();
    bool isWatchingFileReferences() const { return m_referenceMonitor != nullptr; }

    // Actions on items.

    /// A press on an item: Shift extends from the anchor (with Ctrl, united with the selection), Ctrl toggles, a
    /// plain press selects the item alone unless it is already selected (so a drag can start from a selection).
    void select(const QString &itemID, Qt::KeyboardModifiers modifiers);
    /// A release without a drag, or the row's default action: the item alone.
    void selectOnly(const QString &itemID);
    void selectAll();
    /// What a drag started on the item carries: the selection when the item is selected, else the item alone; in
    /// shelf order.
    QList<DragPayload> dragPayloads(const QString &fromItemID) const;
    /// Takes the items off the shelf (the files stay); false when the store refused (printed, nothing changes).
    QCoro::Task<bool> removeFromShelf(QStringList itemIDs);
    /// Puts the item back through the application's handler; a refusal is announced with "现在无法放回".
    QCoro::Task<bool> putBackToSource(QString itemID);
    /// Canvas cards dropped on the panel; true when cards landed on the shelf.
    bool acceptCanvasCards(const QStringList &cardIDs, ShelfStore::TransferMode mode);

    // Files from and to other applications.

    /// A drop on the panel, read by `CanvasDragMime::read` (which honours our own formats only for our own drags):
    /// canvas cards go to the open space, moved unless Ctrl is held or the drag allows only copying; our shelf items
    /// dropped back are ignored; anything else is a drop from another application. True when something started.
    bool acceptDrop(const QMimeData &data, const CanvasDragMime::Drop &drop, Qt::KeyboardModifiers modifiers);

    /// A drop from another application; true when an import started.
    bool acceptExternalDrop(const QMimeData &data);
    /// Files handed to the shelf by path (the "add files" command); true when an import started.
    bool importExternalURLs(const QStringList &paths);
    /// Puts prepared files on the shelf; true when they landed there.
    QCoro::Task<bool> enqueuePreparedURLs(QStringList paths, QMap<QString, QString> originalPaths);
    /// Ends transient work when the panel stops: running imports discard their files, the external-move watch and
    /// the hint end, and the drop highlight goes.
    void resetTransientState();
    /// A drag out of the panel ended with `operation`; `externalSources` maps each item id to the file path it had
    /// when the drag began (none for a drag that stayed in the application). Moves are watched for the file to go.
    void dragEnded(const QStringList &itemIDs, Qt::DropAction operation,
                   const std::optional<QHash<QString, QString>> &externalSources);
    void stopWaitingForExternalMoves();
    /// One check of the dragged-out files; confirmed moves leave the shelf.
    QCoro::Task<void> reconcileExternalMoves();
    bool isWaitingForExternalMoves() const { return m_externalMovePolling; }

Q_SIGNALS:
    /// The end of every publish: entries, rows, grouped members and put-back states are current.
    void entriesChanged();
    void selectionChanged();
    void draggingItemIDsChanged();
    /// The drop-rejection hint or the import count changed.
    void dropRejectionChanged();
    void dropTargetedChanged();
    /// These file references changed on disk (paths, status, size or time).
    void fileReferencesChanged(const QSet<QString> &fileRefIDs);
    /// Text for assistive technology to announce (a refused drop or put back).
    void accessibilityAnnouncement(const QString &text);
    /// An external import ended; `landed` when its files are on the shelf.
    void externalImportFinished(bool landed);

private:
    /// An item dragged out with a move whose file is still being watched.
    struct PendingExternalMove
    {
        /// Where the file was when it was dragged out.
        QString source;
        /// The item's reference as it was at the drag.
        FileRefRecord fileRef;
        /// A new identity per recorded drag, so a check does not confuse two drags of one item.
        quint64 generation = 0;
        /// Monotonic milliseconds after which the move is no longer watched.
        qint64 deadline = 0;
    };

    // Publishing.
    void publish(std::vector<Entry> entries, const std::optional<QHash<QString, MenuState>> &putBackStates);
    void publishWithout(const QSet<QString> &itemIDs);
    void publishCommitted(const std::vector<Entry> &committed);
    void requestReload();
    bool containsItem(const QString &itemID) const;
    QStringList itemIDs() const;
    void setSelection(QSet<QString> selection, std::optional<QString> anchor);

    // The reference watch.
    void monitorDidRefresh(quint64 watchGeneration);
    void reportChangedReferences();
    void refreshMonitor();

    // Imports and the hint.
    bool beginExternalImport(const ExternalDropInput &input, const std::optional<QString> &root,
                             const ExternalFileImportPolicy &policy);
    static QCoro::Task<bool> runExternalImport(QPointer<ShelfPanelModel> model, std::shared_ptr<ShelfImportJob> job);
    void finishExternalImport(quint64 generation, bool landed, bool failed);
    void presentDropRejection(Rejection rejection);
    void clearDropRejection();
    void setExternalImportCount(int count);

    // The watch of dragged-out files.
    void startExternalMovePolling();
    void externalMoveRound(quint64 run, int round);

    Dependencies m_deps;
    std::shared_ptr<Clock> m_clock;

    std::vector<Entry> m_entries;
    QList<ShelfRow> m_rows;
    QSet<QString> m_groupedMemberIDs;
    QSet<QString> m_selectedItemIDs;
    std::optional<QString> m_selectionAnchor;
    QSet<QString> m_draggingItemIDs;
    QHash<QString, MenuState> m_putBackStates;
    std::optional<Rejection> m_dropRejection;
    bool m_isDropTargeted = false;
    int m_externalImportCount = 0;
    ShelfDragOperationMaskProvider m_dragOperationMaskProvider;
    ExternalFileImportPolicy m_externalImportPolicy;

    quint64 m_reloadGeneration = 0;
    quint64 m_webDropGeneration = 0;
    quint64 m_referenceWatchGeneration = 0;
    std::unique_ptr<ShelfReferenceMonitoring> m_referenceMonitor;
    /// The references as they were before a monitor refresh that no published read has followed yet.
    std::optional<QHash<QString, FileRefRecord>> m_refChangeBase;
    QMetaObject::Connection m_activationConnection;
    std::optional<quint64> m_rejectionClearTimer;
    QHash<QString, PendingExternalMove> m_pendingExternalMoves;
    quint64 m_nextMoveGeneration = 0;
    bool m_externalMovePolling = false;
    quint64 m_externalMovePollingRun = 0;
    std::optional<quint64> m_externalMoveTimer;
};

} // namespace zelvo
