#pragma once

// The machinery every part of canvas editing shares: the host through which editing reaches the rest of the open
// space, the publication an edit holds while its inner steps run, the snapshot rebuilds, and the steps that measure,
// re-lay and tidy groups. The coordinator makes one per space, before the parts, and the parts hold it.

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

class CanvasHistory;
class DatabaseQueue;
class EditGate;
class FileRefStore;
class GroupReflow;
class SessionStore;
class SnapshotPublisher;
class SpaceContext;
struct SpaceServices;
class ViewLink;
enum class CanonicalLanguage;

/// Lives on the GUI thread with the parts of editing; every entry point asserts the thread.
class EditingCore final
{
public:
    /// What editing needs of the rest of the open space.
    class Host
    {
    public:
        virtual ~Host() = default;

        // The selection.
        virtual const QSet<QString> &selectedCardIds() const = 0;
        virtual const std::optional<QString> &selectedGroupId() const = 0;
        virtual const std::optional<QString> &selectedAssociationId() const = 0;
        /// Exactly these cards are selected; the group and link selections stay.
        virtual void selectCards(const QSet<QString> &cardIds) = 0;
        virtual void deselectGroup() = 0;
        /// Selects the group and tells the view, which did not make this selection.
        virtual void adoptGroupSelection(const QString &groupId) = 0;
        /// Selects the link; the cards and the group are deselected.
        virtual void selectAssociation(const QString &associationId) = 0;
        virtual void clearAssociationSelection() = 0;

        /// Another feature holds the canvas so that group layouts may not change now (a rename or organize flow or
        /// its error, an apply result, a compare overlay, the docked audit).
        virtual bool holdsGroupLayouts() const = 0;
        /// Shows the outcome of a command (the last command message).
        virtual void showCommandMessage(const QString &message) = 0;
        /// No command message is shown (a flow about to say its own).
        virtual void clearCommandMessage() = 0;
        /// Shows the canvas hint for a while; a reason drops the detail.
        virtual void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason = {},
                                    const std::optional<QString> &detail = {}) = 0;
        /// The calendar panel shows its files tab.
        virtual void showCalendarFiles() = 0;
        /// Creates an empty file at the path, failing when one exists; throws the failure.
        virtual CreatedEmptyFileIdentity createEmptyFile(const QString &path) const = 0;
        /// New references were made: their metadata and relations are read in the background.
        virtual void newReferencesPlaced(const QStringList &refIds) = 0;
        /// A transfer changed the shelf: whoever shows it reloads.
        virtual void shelfChanged() = 0;
    };

    EditingCore(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, SnapshotPublisher &publisher,
                const ViewLink &view, Host &host);
    ~EditingCore();
    EditingCore(const EditingCore &) = delete;
    EditingCore &operator=(const EditingCore &) = delete;

    // The parts of the space under the names the step bodies use.
    const EditGate &gate() const { return m_gate; }
    Host &host() const { return m_host; }
    SnapshotPublisher &publisher() const { return m_publisher; }
    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }
    const QString &sessionId() const { return m_sessionId; }
    const SpaceServices &services() const { return m_services; }
    SessionStore *sessionStore() const { return m_sessionStore; }
    FileRefStore *refStore() const { return m_refStore; }
    CanvasHistory *history() const { return m_history; }
    const CanvasSnapshot &snapshot() const { return m_snapshot; }
    const CanvasViewPointer &canvasView() const { return m_canvasView; }

    /// The groups that stay while a dropped selection's card batches land (the group part's field), so that tidying
    /// does not delete them. Bound once by the part that keeps them; unbound, no group is awaiting members.
    void bindGroupsAwaitingBatchMembers(const QSet<QString> *groupIds);

    // Publication ----------------------------------------------------------------------------------------------------

    /// Reloads and publishes the snapshot (or takes `preloadedSnapshot`). While a publication is held, a preloaded
    /// snapshot is held instead; a reload is published at once and supersedes what was held.
    void rebuildSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds = {}, bool animate = false,
                         std::optional<CanvasSnapshot> preloadedSnapshot = {});

    /// While one is alive, the edit publishes nothing: what its steps would publish becomes the snapshot its later
    /// steps see (`shownSnapshot`), and the outermost one publishes once, at its end, the snapshot made from the kept
    /// rows. Only for edits that change nothing but groups, cards and links, and that bring no file into the space:
    /// an edit that may change links or take cards off the canvas says so (`LinksOrLeavingCards`), so that what the
    /// published snapshot shows of the space's files and links follows the rows too. Opened inside the edit's row
    /// window, so that the rows it publishes need no whole-space read.
    class HeldPublication
    {
    public:
        enum class Change { GroupsAndCards, LinksOrLeavingCards };
        explicit HeldPublication(EditingCore &core, Change change = Change::GroupsAndCards);
        ~HeldPublication();
        HeldPublication(const HeldPublication &) = delete;
        HeldPublication &operator=(const HeldPublication &) = delete;

    private:
        EditingCore &m_core;
        int m_exceptions;
    };

    /// The snapshot as the running edit's earlier steps left it: the held one, else the published one.
    const CanvasSnapshot &shownSnapshot() const { return m_held.snapshot ? *m_held.snapshot : m_snapshot; }
    /// The snapshot the kept rows give as they stand, with everything else as published (the links, and the files
    /// that leave with cards or links, follow the rows too when `linksOrLeavingCards`); none when a card of the rows
    /// is of a file the published snapshot does not know (another writer brought it in), so that the snapshot is
    /// reloaded instead. Throws the database's errors.
    std::optional<CanvasSnapshot> snapshotFromRows(bool linksOrLeavingCards = false);
    /// The snapshot after an edit step: held as made from the kept rows while a publication is held, else read again
    /// on a worker and published once it is in.
    void reshow(RebuildReason reason, bool animate);
    /// The re-layout of groups on the kept rows as the window gives them, against the groups the edit shows (its
    /// held snapshot, else the published one). Throws the database's errors.
    GroupReflow keptRowsReflow(CanvasRowCache::EditWindow &window) const;
    /// The kept rows as they stand before an edit, stamped with the clock's now; none when they cannot be read (the
    /// failure is logged, and the snapshot rebuilt from the store when `rebuildOnFailure`).
    std::optional<CanvasUndoSnapshot> rowsBeforeEdit(CanvasRowCache::EditWindow &window, bool rebuildOnFailure = true);

    // Shared steps of every edit: measuring, re-laying and tidying groups, and the names in history labels ---------

    QSizeF cardRenderSize(const CardRecord &card) const;
    /// Sizes cards as `cardRenderSize` does, with the published snapshot's groups indexed once: for measuring many
    /// cards of the same snapshot (it shares the snapshot's rows, and sees no later publication).
    GroupReflow cardMeasure() const;
    QRectF groupBounds(const QList<CardRecord> &cards) const;
    /// The stored group, read inside a step; none when it is unknown. Throws the store's error, which the step runner
    /// logs before drawing the canvas again from the store.
    std::optional<GroupRecord> storedGroupForStep(const QString &groupId);
    /// The frame the group should have around its contents; none when it encloses nothing. Throws the store's error.
    std::optional<QRectF> expectedGroupFrame(const QString &groupId);
    /// Re-lays a block by its lanes, or arranges (when asked and on) and fits a plain group. Throws.
    void reflowGroup(const QString &groupId, bool arrangeAutomatically);
    /// `reflowGroup` of each, from one read and in one write. Throws.
    void reflowGroups(const QStringList &groupIds, bool arrangeAutomatically);
    void reflowFlowBlock(const QString &blockId);
    void arrangeGroupMembers(const QString &groupId);
    void reflowAutomaticParents(const QStringList &groupIds);
    /// Deletes the group when the edit left it empty (and then an emptied parent), else re-lays it. Throws.
    void cleanupEmptyGroup(const QString &groupId, bool animate);
    /// `cleanupEmptyGroup` of each group; the emptied ones without a parent are deleted in one write. Throws.
    void cleanupEmptyGroups(const QSet<QString> &groupIds, bool animate);
    /// The parents of the groups, as the published snapshot has them.
    QSet<QString> captureParentIds(const QSet<QString> &leafIds) const;
    /// Deletes the emptied ones among the parents, re-lays the others. Throws the first store error.
    void reflowCapturedParents(const QSet<QString> &parentIds, bool animate);
    /// Re-lays the given parents against the groups `next` shows, on the kept rows, and remakes `next` from those
    /// rows (keeping what `shown` shows) when that moved anything. Nothing for no parents.
    void reflowParentsAgainst(const QStringList &parentIds, CanvasSnapshot &next, const CanvasSnapshot &shown);
    QString canvasUndoGroupName(const QString &groupId) const;
    QString refDisplayName(const QString &fileRefId) const;
    /// Not awaiting members, and no card or child group in the store; a block never is. Throws.
    bool isEmptyForCleanup(const QString &groupId) const;
    /// The language generated names are written in; none when it cannot be read (the failure is logged).
    std::optional<CanonicalLanguage> generationAnchorOrLog();
    /// The trashed files of the references the edits' snapshots are made against (`canvas_edit_snapshot::fromRows`).
    canvas_edit_snapshot::Memo &snapshotMemo() { return m_snapshotMemo; }

private:
    /// What the held steps would have published so far.
    struct Held
    {
        int depth = 0;
        std::optional<CanvasSnapshot> snapshot;
        std::optional<RebuildReason> reason;
        bool animate = false;
        /// Some held step may have changed links or taken cards off the canvas.
        bool linksOrLeavingCards = false;
        /// When `snapshot` was made from the kept rows by `reshow`: the rows' version, the publication it was made
        /// against and whether it followed the links, so that the end of the publication need not make it again.
        struct FromRows
        {
            qint64 rowsVersion = 0;
            qint64 publication = 0;
            bool linksOrLeavingCards = false;
        };
        std::optional<FromRows> fromRows;
    };

    void assertGuiThread() const;
    /// Whether the held snapshot is still the one the kept rows give (read in anything written since). Throws the
    /// database's errors.
    bool heldSnapshotStillFromRows(const Held &held);

    const EditGate &m_gate;
    Host &m_host;
    SnapshotPublisher &m_publisher;
    const std::shared_ptr<DatabaseQueue> &m_db;
    const QString &m_sessionId;
    const SpaceServices &m_services;
    SessionStore *const m_sessionStore;
    FileRefStore *const m_refStore;
    CanvasHistory *const m_history;
    const CanvasSnapshot &m_snapshot;
    const CanvasViewPointer &m_canvasView;
    const QSet<QString> *m_groupsAwaitingBatchMembers = nullptr;
    /// The kept rows' card arrivals (`CanvasRowCache::cardArrivals`) when their cards were last found to be of files
    /// the published snapshot knows.
    qint64 m_cardFilesCheckedAt = -1;
    /// The kept rows' full reads (`CanvasRowCache::fullReadCount`) at that check.
    qint64 m_cardFilesCheckedReads = -1;
    Held m_held;
    canvas_edit_snapshot::Memo m_snapshotMemo;
};

} // namespace zelvo
