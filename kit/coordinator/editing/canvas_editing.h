#pragma once

// Canvas editing of an open space: every edit of cards, groups and new files, each run as one recorded step through
// the canvas history, with the confirmations and the group editor it asks for. The parts beside it (links, transfers,
// blocks) step through it and share its host, held publication, snapshot rebuilds and group tidying.

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/canvas_interaction/new_file_kind.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
struct CanvasSelectionDrop;
struct CardMovePlan;
struct CardReferencePlacement;
struct CanvasStepRow;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread. Publishes
/// its fields as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class CanvasEditing final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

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

    CanvasEditing(const SpaceContext &space, const EditGate &gate, CanvasHistory &history,
                  SnapshotPublisher &publisher, const ViewLink &view, Host &host, QObject *parent = nullptr);
    ~CanvasEditing() override;

    /// The pointer continuations and flows hold: it shares the owner's count, so it expires when the owner is
    /// released. Set once, before anything starts.
    void setSelf(std::weak_ptr<CanvasEditing> self);

    // Fields ----------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Confirmations asked of the window -------------------------------------------------------------------------------

    /// Asks the window to confirm dissolving or removing the group, when edits are allowed.
    void requestGroupDissolve(const QString &groupId);
    void requestGroupRemove(const QString &groupId);

    // Single edits started from other screens, and the organise flows' previews ---------------------------------------

    /// Takes one card reference off the canvas as one step; the file stays on disk. A selected card hands the
    /// selection to another card of the same file.
    void removeCard(const QString &cardId);
    /// Stores the group's new name (trimmed; a blank name is refused and the editor stays open) as one step.
    void commitGroupRename(const QString &groupId, const QString &name);
    void cancelGroupEdit();
    /// Takes the pending name suggestion and notes that the editor was filled from it.
    std::optional<QString> consumeGroupRenameSuggestion();
    /// The snapshot's groups that accepting the proposal would leave empty, in snapshot order.
    QList<GroupRecord> doomedGroups(const OrganizeProposal &proposal) const;
    /// The name of the folder that holds the file; none at the root or for a bare name.
    static std::optional<QString> dirName(const QString &originalPath);

    /// What a rule partition did.
    struct PartitionOutcome
    {
        enum class Result { NotApplied, Applied, TargetsMissing };
        Result result = Result::NotApplied;
        qint64 groupCount = 0;
        /// Groups the partition emptied and deleted.
        qint64 dissolvedCount = 0;
        /// Files left alone because several of their cards are among the cards sorted.
        qint64 skippedCount = 0;
    };
    /// Sorts the cards (none: every card of the canvas) into one new group per file type, extension or month,
    /// placed side by side where the cards were (clear of what stays), as one recorded step. A file with several
    /// of the cards is left alone; a file without an extension leaves its group and stays where it is. Groups left
    /// empty are deleted. Says what happened in the canvas hint.
    PartitionOutcome partitionCards(PartitionDimension dimension, const std::optional<QSet<QString>> &cardIds);
    /// What a subdivision by rule did; nothing applied when it was refused or would not split the group.
    struct SubdivideOutcome
    {
        bool applied = false;
        qint64 childCount = 0;
        /// Former child groups the subdivision replaced.
        qint64 dissolvedCount = 0;
    };
    /// Sorts the cards of a top-level plain group (its children's included) into one new child group per file type,
    /// extension or month, side by side inside it, as one recorded step; the former children are replaced and what
    /// no child takes (files with several cards in the group, files without an extension) stays in the group below
    /// them. Refused unless the split makes at least two parts. Says what happened in the canvas hint.
    SubdivideOutcome subdivideGroup(const QString &groupId, PartitionDimension dimension);
    // Canvas editing --------------------------------------------------------------------------------------------------
    // Every operation below that changes the canvas runs as one recorded step. Refused or empty requests do nothing.

    /// Moves, regroups and raises cards as one step. `undoLabel` none: the label follows from what moved.
    void applyCardMoves(const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges,
                        const std::optional<CanvasZIslandRaiseRequest> &raiseIslands,
                        const std::optional<QString> &undoLabel, CanvasOperationKind kind,
                        bool preserveLooseCardOrder);
    /// The aligned or distributed cards, labelled by the action.
    void alignCards(AlignmentAction action, const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges);
    /// Puts the cards into the group (none: makes them loose) without moving them by hand.
    void moveCards(const QStringList &cardIds, const std::optional<QString> &groupId);

    /// Makes a plain group of the cards and selects it; the new id, or none.
    std::optional<QString> createGroupSelecting(const QSet<QString> &cardIds);
    /// As `createGroupSelecting`, then opens the new group's name for editing.
    std::optional<QString> groupCards(const QSet<QString> &cardIds);
    /// Makes a group of the cards under `name` (trimmed; a blank name is refused) without changing the selection.
    std::optional<QString> moveCardsToNewGroup(const QSet<QString> &cardIds, const QString &name,
                                               bool applyLargeGroupCollapse);
    void confirmPendingGroupDissolve();
    void cancelPendingGroupDissolve();
    void confirmPendingGroupRemove();
    void cancelPendingGroupRemove();
    /// Removes the group and keeps its cards as loose cards.
    void dissolveGroup(const QString &groupId);
    /// Removes the group with its cards.
    void removeGroup(const QString &groupId);

    /// Asks the window to rename the group (a double click on its title), when edits are allowed.
    void requestGroupRename(const QString &groupId);
    /// False in an archived space and for a collapsed group inside a block.
    bool canToggleGroupCollapsed(const QString &groupId) const;
    void toggleGroupCollapsed(const QString &groupId);
    /// Writes the collapsed state of the listed groups that differ and re-lays their arranged parents; on a failure
    /// puts the groups and cards back as they were and throws. Answers the changed ids.
    QStringList applyGroupCollapseWithAutomaticLayout(const QSet<QString> &groupIds, bool collapsed,
                                                      bool raiseZIslands);
    /// Collapses or expands groups for a command; the message for the user, or none when groups changed.
    std::optional<QString> materializeGroupVisibility(const QSet<QString> &groupIds, bool collapsed,
                                                      bool requestedAll);
    /// Switches the cards (outside blocks) to preview, or all back to normal when all are in preview.
    void toggleCardPreview(const QSet<QString> &cardIds);
    QString previewToggleLabel(const QList<CardRecord> &targets, bool expanding) const;
    /// Whether the card lies in a block, directly or in a child group of one.
    static bool isInsideFlowBlock(const CardRecord &card, const QList<GroupRecord> &groups);

    /// One group dropped at a new frame; a pure resize keeps its stow anchor.
    void moveGroup(const QString &groupId, const QRectF &frame);
    /// Groups and the cards that travel with them, with raised islands, as one step.
    void applyGroupMoves(const QList<GroupMove> &groupMoves, const QList<CardMove> &cardMoves,
                         const std::optional<CanvasZIslandRaiseRequest> &raiseIslands);
    /// Makes a child group top level at the frame; an emptied former parent goes.
    void liftSubgroup(const QString &groupId, const QRectF &frame, const QList<CardMove> &cardMoves,
                      bool raiseIsland);
    /// Nests a plain top-level group without children into another plain top-level group.
    void reparentPlainGroup(const QString &groupId, const QString &targetId, const QRectF &frame,
                            const QList<CardMove> &cardMoves, bool raiseIsland);



    // Raising an island (the links between files are `AssociationEditing`'s).
    /// Puts the group's island on top as one step; nothing when it is on top already.
    void raiseGroupIsland(const QString &groupId);


    /// A dropped mixed selection of cards and groups as one step (group and card batches, parent changes, raised
    /// islands, tidied destinations).
    void dropSelection(const CanvasSelectionDrop &drop);

    // New empty files in the space's default folder.
    /// Creates the file (never replacing one), its reference and its card centred on the point as one step, then
    /// opens it; the new file's path, or none (the reason is in `lastCommandMessage` and the canvas hint).
    std::optional<QString> createNewFile(NewFileKind kind, QPointF point);
    /// Why no new file can be made now: an archived space, the edit gate, no default folder, or an unwritable one.
    std::optional<QString> newFileBlockedReason() const;
    /// The space's base folder, else its first source folder.
    std::optional<QString> newFileBaseDirectory() const;
    static QString newFileBaseDirectoryUnwritableReason(const QString &folder);
    /// The first free name of "stem.ext", "stem 2.ext" … "stem 999.ext", created exclusively. Throws the first
    /// failure that is not EEXIST, or `NewFileNamesTaken`.
    std::pair<QString, CreatedEmptyFileIdentity> createExclusiveNewFile(const QString &folder, const QString &stem,
                                                                        const QString &extension);

    // Subdivision: the frames and card places worked out before the step writes them.
    struct SubdivisionLayout
    {
        struct Child
        {
            QString name;
            QRectF frame;
            std::vector<CardMove> cards;
        };
        QList<Child> children;
        std::vector<CardMove> residual;
        QRectF parentFrame;
    };
    SubdivideOutcome runSubdivision(const GroupRecord &group, qsizetype childCount, const SubdivisionLayout &layout);

    // Shared steps of every edit: measuring, re-laying and tidying groups, and the names in history labels.
    QSizeF cardRenderSize(const CardRecord &card) const;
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
    /// The parents of the groups, as the published snapshot has them.
    QSet<QString> captureParentIds(const QSet<QString> &leafIds) const;
    /// Deletes the emptied ones among the parents, re-lays the others. Throws the first store error.
    void reflowCapturedParents(const QSet<QString> &parentIds, bool animate);
    QString canvasUndoGroupName(const QString &groupId) const;
    QString refDisplayName(const QString &fileRefId) const;
    /// Not awaiting members, and no card or child group in the store; a block never is. Throws.
    bool isEmptyForCleanup(const QString &groupId) const;

    // Card copies and group layout editing ----------------------------------------------------------------------------
    /// References of the dragged cards as one step, each in the group or block that `toGroups` names for its source
    /// card (loose without an entry); the copies become the selection. Refused whole on an unknown card, a position
    /// that is not finite, or a block point that takes no card.
    void copyCardsToGroups(const QList<CardMove> &moves, const QHash<QString, QString> &toGroups);
    /// The placements, with new positions for copies entering a thumbnail host or a child group of one.
    QList<CardReferencePlacement> thumbnailCopyPlacements(const QList<CardReferencePlacement> &placements);
    /// The moves, with new positions for cards whose last group change enters a thumbnail host or a child of one.
    QList<CardMove> thumbnailEntryPlacements(const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges,
                                             const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
    static QSet<QString> thumbnailDerivedTargets(const QList<GroupRecord> &groups);

    /// Whether the members or the frame of the plain, expanded group may be re-laid now.
    bool canEditGroupLayout(const QString &groupId) const;
    /// Whether the group may switch between cards and thumbnails now.
    bool canSetGroupDisplayStyle(const QString &groupId) const;
    /// Runs the action as one step; a refused action only rebuilds the snapshot.
    void performGroupLayout(const GroupLayoutAction &action, const QString &groupId);
    void arrangeGroup(const QString &groupId, GroupRecord::ArrangementRule rule);
    void setGroupAutoArrange(const QString &groupId, bool enabled);
    /// Gives up the manual size; the frame follows the contents again.
    void fitGroupToContents(const QString &groupId);
    /// Stores a hand-made frame; a rectangle that is not finite or not positive is ignored.
    void resizeGroup(const QString &groupId, const QRectF &frame);
    void setGroupDisplayStyle(const QString &groupId, GroupRecord::DisplayStyle style);
    /// Moves a card or child group to the index among the members of a thumbnail host arranged compactly.
    void reorderThumbnailMember(const QString &memberId, const QString &groupId, qsizetype toIndex);
    /// The step of every layout edit but the display style: the body, then the group and its parent re-laid;
    /// recorded under "action · group name" when some group or card row changed.
    void changeGroupLayout(const QString &groupId, const QString &action, CanvasOperationKind kind,
                           const std::function<void(const GroupRecord &)> &body);
    // (end of card copies and group layout editing)

    // Relocation of new loose cards -----------------------------------------------------------------------------------

    /// Asks for a relocation of new loose cards 4 s after the last request.
    void scheduleRelocate(const QStringList &newCardIds);
    /// The relocation request that waits for its quiet period.
    const FlowSlot &relocateFlow() const { return m_relocateFlow; }

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::CanvasEditing::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    // The parts of editing beside this one step through its history, host and held publication.
    friend class EditingPart;
    friend class AssociationEditing;
    friend class TransferEditing;
    friend class BlockEditing;

#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(CanvasEditing)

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
        explicit HeldPublication(CanvasEditing &editing, Change change = Change::GroupsAndCards);
        ~HeldPublication();
        HeldPublication(const HeldPublication &) = delete;
        HeldPublication &operator=(const HeldPublication &) = delete;

    private:
        CanvasEditing &m_editing;
        int m_exceptions;
    };
    /// What the held steps would have published so far.
    struct Held
    {
        int depth = 0;
        std::optional<CanvasSnapshot> snapshot;
        std::optional<RebuildReason> reason;
        bool animate = false;
        /// Some held step may have changed links or taken cards off the canvas.
        bool linksOrLeavingCards = false;
    };
    /// The kept rows' card arrivals (`CanvasRowCache::cardArrivals`) when their cards were last found to be of files
    /// the published snapshot knows.
    qint64 m_cardFilesCheckedAt = -1;
    /// The snapshot as the running edit's earlier steps left it: the held one, else the published one.
    const CanvasSnapshot &shownSnapshot() const { return m_held.snapshot ? *m_held.snapshot : m_snapshot; }
    /// The snapshot the kept rows give as they stand, with everything else as published (the links, and the files
    /// that leave with cards or links, follow the rows too when `linksOrLeavingCards`); none when a card of the rows
    /// is of a file the published snapshot does not know (another writer brought it in), so that the snapshot is
    /// reloaded instead. Throws the database's errors.
    std::optional<CanvasSnapshot> snapshotFromRows(bool linksOrLeavingCards = false);
    /// The snapshot after an edit step: held as made from the kept rows while a publication is held, else reloaded
    /// and published.
    void reshow(RebuildReason reason, bool animate);
    /// The re-layout of groups on the kept rows as the window gives them, against the groups the edit shows (its
    /// held snapshot, else the published one). Throws the database's errors.
    GroupReflow keptRowsReflow(CanvasRowCache::EditWindow &window) const;

    // Canvas editing: the bodies of the recorded steps.
    std::pair<std::optional<QString>, CanvasStepOutcome> createGroupBody(const QStringList &cardIds,
                                                                         const QString &name, bool collapseLarge);
    CanvasStepOutcome dissolveGroupBody(const QString &groupId);
    CanvasStepOutcome removeGroupBody(const QString &groupId);
    std::optional<CanonicalLanguage> generationAnchorOrLog();
    /// Lane plans of the moved cards that land in blocks; false when one lands on a lane that takes no cards.
    bool buildLanePlans(CardMovePlan &plan) const;
    CanvasStepOutcome cardMovesBody(const CardMovePlan &plan, const std::optional<QString> &undoLabel,
                                    CanvasOperationKind kind, bool preserveLoose);
    /// After a card move is written: re-lays the groups it touched and their parents, tidies emptied groups and
    /// publishes the snapshot, made from the rows read once after the write.
    void settleCardMoves(const CardMovePlan &plan, const QSet<QString> &affected, const QSet<QString> &capturedParents);
    struct GroupMovePlan;
    CanvasStepOutcome groupMovesBody(const GroupMovePlan &plan);
    /// After a group move is written: re-lays the groups holding the moved cards and their parents, and publishes
    /// the snapshot made from the rows kept in memory.
    void settleGroupMoves(const QSet<QString> &holders);
    /// Gives the groups, as they stood before the move, their automatic arrangement back.
    CanvasStepOutcome restoreAutoArrange(const QList<GroupRecord> &before);
    CanvasStepOutcome dropSelectionBody(const CanvasSelectionDrop &drop, const CanvasUndoSnapshot &before);
    /// The kept rows as they stand before an edit, stamped with the clock's now; none when they cannot be read (the
    /// failure is logged, and the snapshot rebuilt from the store when `rebuildOnFailure`).
    std::optional<CanvasUndoSnapshot> rowsBeforeEdit(CanvasRowCache::EditWindow &window, bool rebuildOnFailure = true);
    std::pair<std::optional<QString>, CanvasStepOutcome> createNewFileBody(const QString &folder, const QString &stem,
                                                                           const QString &extension, QPointF point);
    /// Raises the islands of the dropped groups and cards by their top-level groups (a loose card by itself).
    CanvasStepOutcome raiseDroppedIslands(const CanvasZIslandRaiseRequest &request);
    /// What a lift or a nesting decided: the new parent (none: top level), the label, the islands to raise, and the
    /// tidying once the group stands at its frame.
    struct ReparentChoice
    {
        std::optional<QString> parentId;
        QString label;
        QSet<QString> raisedGroupIds;
        std::function<void()> tidy;
    };
    /// One step of the operation whose row is `row` that gives the group the chosen parent and frame; `choose`
    /// none: no change. Recorded once the parent is written.
    void reparentStep(const CanvasStepRow &row, const QString &groupId, const QRectF &frame,
                      const QList<CardMove> &cardMoves,
                      const std::function<std::optional<ReparentChoice>(const QList<GroupRecord> &)> &choose);
    // Card copies and group layout editing: the step bodies.
    CanvasStepOutcome copyCardsBody(const std::vector<CardReferencePlacement> &placements);
    /// The gates of both layout readiness questions that do not concern the group itself.
    bool groupLayoutGatesOpen() const;
    std::optional<GroupRecord> snapshotGroup(const QString &groupId) const;
    /// The body of a member reorder: writes nothing when the member is unknown or the order stays.
    void reorderThumbnailMemberBody(const GroupRecord &group, const QString &memberId, qsizetype toIndex);

    // Editing step bodies.
    CanvasStepOutcome removeCardBody(const CardRecord &card, bool wasSelected);

    const EditGate &m_gate;
    Host &m_host;
    SnapshotPublisher &m_publisher;
    // The parts of the space under the names the step bodies use.
    const std::shared_ptr<DatabaseQueue> &m_db;
    const QString &m_sessionId;
    const SpaceServices &m_services;
    SessionStore *const m_sessionStore;
    FileRefStore *const m_refStore;
    CanvasHistory *const m_history;
    const CanvasSnapshot &m_snapshot;
    const CanvasViewPointer &m_canvasView;
    std::weak_ptr<CanvasEditing> m_self;
    FlowSlot m_relocateFlow;
    Held m_held;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
