#pragma once

// Group editing of an open space: making, renaming, dissolving and removing groups, moving and nesting them, their
// layout, the materialization of proposals, raised islands and dropped selections, each run as one recorded step
// through the canvas history; with the confirmations and the group editor it asks for, which are its fields.

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/proposal_layout.h"
#include "kit/coordinator/editing/editing_part.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/canvas_operation_kind.h"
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

class CanvasStepOutcome;
struct CanvasSelectionDrop;
struct CanvasStepRow;
struct CanvasUndoSnapshot;
class CardEditing;
struct OrganizeProposal;
struct ProposalMaterializeCanvas;
struct ProposalMaterializeCanvasCreateGroup;
struct ProposalMaterializePlan;
struct ProposalMaterializeWritten;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread. Publishes
/// its fields as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class GroupEditing final : public QObject, public EditingPart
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

    /// `cards` moves the cards that group edits take along.
    GroupEditing(EditingCore &core, CardEditing &cards, QObject *parent = nullptr);
    ~GroupEditing() override;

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

    /// Stores the group's new name (trimmed; a blank name is refused and the editor stays open) as one step.
    void commitGroupRename(const QString &groupId, const QString &name);
    void cancelGroupEdit();
    /// Takes the pending name suggestion and notes that the editor was filled from it.
    std::optional<QString> consumeGroupRenameSuggestion();
    /// Leaves an AI-suggested name for the editor to take and, when edits are allowed, opens the group's editor.
    void offerGroupRenameSuggestion(const QString &groupId, const QString &name);
    /// The snapshot's groups that accepting the proposal would leave empty, in snapshot order.
    QList<GroupRecord> doomedGroups(const OrganizeProposal &proposal) const;
    /// The name of the folder that holds the file; none at the root or for a bare name.
    static std::optional<QString> dirName(const QString &originalPath);

    /// Makes the proposal's groups (and child groups) below what stays and dissolves the groups it empties, as one
    /// recorded step under the label `undoLabel` gives for the proposal without its skipped files. Each file resolves to its one card in `scopeCardIds` (none: the selected
    /// cards of a file, or all of them when none is selected); files with several cards in scope are left out. A
    /// refusal writes nothing and leaves its text in the command message; a store error half way keeps the step and
    /// says so in the canvas hint.
    ProposalMaterialization materializeProposal(const OrganizeProposal &proposal,
                                                const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                CanvasOperationKind undoKind,
                                                const std::optional<QSet<QString>> &scopeCardIds);
    /// As `materializeProposal`, with the planning, the writes (one transaction) and the reading of the settled
    /// canvas on the edits' write thread: the GUI thread takes the rows before the edit and, once the writes landed,
    /// records the step from them and publishes the snapshot read there. Answers the result when it ended at once
    /// (refused by the gate, or the rows unreadable; `finished` then never runs); otherwise none, and `finished` runs
    /// on the GUI thread, on a later turn, with what `materializeProposal` would have answered, unless the editing is
    /// gone by then. The caller holds the edit gate meanwhile.
    std::optional<ProposalMaterialization>
    materializeProposalInBackground(const OrganizeProposal &proposal,
                                    const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                    CanvasOperationKind undoKind, const std::optional<QSet<QString>> &scopeCardIds,
                                    std::function<void(const ProposalMaterialization &)> finished);
    /// Splits the group into the proposal's top-level groups as child groups side by side inside it, as one recorded
    /// step: its former children go, and the members no child takes (and those of the skipped files) lie below the
    /// row. The first child to name a file takes its card. None when refused (the reason, when the gate gives one,
    /// left in the command message) or when a store error stopped it half way (the step stays to be undone).
    std::optional<SubdivisionMaterialization> materializeSubdivision(const OrganizeProposal &proposal,
                                                                     const QString &groupId,
                                                                     const QSet<QString> &multiReferenceRefIds);
    /// Makes one group named `name` (blank: the unnamed group's name) of every card of the files, below what stays,
    /// as one recorded step; groups it empties go. The new group's id, or none when nothing was made.
    std::optional<QString> materializeCreateGroup(const QString &name, const QSet<QString> &fileRefIds);
    /// As `materializeCreateGroup`, planned, written and read on the edits' write thread as
    /// `materializeProposalInBackground` does: the result, whose only created group is the one made, at once when
    /// refused at once, else none and `finished` on a later turn. The caller holds the edit gate meanwhile.
    std::optional<ProposalMaterialization>
    materializeCreateGroupInBackground(const QString &name, const QSet<QString> &fileRefIds,
                                       std::function<void(const ProposalMaterialization &)> finished);
    /// "方案涉及的内容已不在画布上，未做任何改动", in the user's language.
    static QString proposalTargetsMissingMessage();
    /// "整理中途失败，可 ⌘Z 撤销", in the user's language.
    static QString materializeFailedPartwayMessage();

    // Groups ----------------------------------------------------------------------------------------------------------
    // Every operation below that changes the canvas runs as one recorded step. Refused or empty requests do nothing.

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

    // Raising an island.
    /// Puts the group's island on top as one step; nothing when it is on top already.
    void raiseGroupIsland(const QString &groupId);

    /// A dropped mixed selection of cards and groups as one step (group and card batches, parent changes, raised
    /// islands, tidied destinations).
    void dropSelection(const CanvasSelectionDrop &drop);

    // Group layout editing --------------------------------------------------------------------------------------------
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

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::GroupEditing::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(GroupEditing)

    // Proposals made real.
    /// What accepting a proposal reads of the canvas, as values.
    ProposalMaterializeCanvas materializeCanvas(const std::optional<CanvasUndoSnapshot> &rows,
                                                const OrganizeProposal &proposal,
                                                const std::optional<QSet<QString>> &scopeCardIds) const;
    /// The worker of both background materializations: the proposal, or one group of files when `createGroup` is set.
    /// A refusal of the gate leaves the gate's reason in the command message.
    std::optional<ProposalMaterialization>
    startMaterializationInBackground(const OrganizeProposal &proposal, const std::optional<QSet<QString>> &scopeCardIds,
                                     const std::optional<ProposalMaterializeCanvasCreateGroup> &createGroup,
                                     const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                     CanvasOperationKind undoKind,
                                     std::function<void(const ProposalMaterialization &)> finished);
    /// Records what a background accept wrote as one step from the rows before it (`kept`, or those its worker read)
    /// and publishes the canvas.
    ProposalMaterialization finishMaterialization(const std::optional<CanvasUndoSnapshot> &kept,
                                                  const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                  CanvasOperationKind undoKind, ProposalMaterializeWritten written);
    /// Says the text in the command message and the canvas hint; nothing was applied.
    ProposalMaterialization refuseMaterialization(const QString &text);
    /// What a refused plan answers, with its text said.
    ProposalMaterialization refusedMaterialization(const ProposalMaterializePlan &plan);
    /// After the groups were written: the groups the cards left go when empty (unless `interrupted`; a failure there
    /// sets it), the canvas is shown from the rows and the parents of the groups left are re-laid.
    void tidyAfterMaterialization(const ProposalMaterializePlan &plan, const QSet<QString> &capturedParents,
                                  bool &interrupted);

    // The bodies of the recorded steps.
    std::pair<std::optional<QString>, CanvasStepOutcome> createGroupBody(const QStringList &cardIds,
                                                                         const QString &name, bool collapseLarge);
    CanvasStepOutcome dissolveGroupBody(const QString &groupId);
    CanvasStepOutcome removeGroupBody(const QString &groupId);
    struct GroupMovePlan;
    CanvasStepOutcome groupMovesBody(const GroupMovePlan &plan);
    /// After a group move is written: re-lays the groups holding the moved cards and their parents, and publishes
    /// the snapshot made from the rows kept in memory.
    void settleGroupMoves(const QSet<QString> &holders);
    /// Gives the groups, as they stood before the move, their automatic arrangement back.
    CanvasStepOutcome restoreAutoArrange(const QList<GroupRecord> &before);
    CanvasStepOutcome dropSelectionBody(const CanvasSelectionDrop &drop, const CanvasUndoSnapshot &before);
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
    // Group layout editing: the step bodies.
    /// The gates of both layout readiness questions that do not concern the group itself.
    bool groupLayoutGatesOpen() const;
    std::optional<GroupRecord> snapshotGroup(const QString &groupId) const;
    /// The body of a member reorder: writes nothing when the member is unknown or the order stays.
    void reorderThumbnailMemberBody(const GroupRecord &group, const QString &memberId, qsizetype toIndex);

    CardEditing &m_cards;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
