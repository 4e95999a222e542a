#pragma once

// Card editing of an open space: moving, aligning and regrouping cards, copying them, taking one off the canvas, new
// empty files, opening and closing groups and the cards' preview faces, each run as one recorded step through the
// canvas history; and the relocation request of new loose cards.

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/canvas_interaction/new_file_kind.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/editing/editing_part.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

struct CanvasSnapshot;
struct CanvasUndoSnapshot;
struct CardMovePlan;
struct CardReferencePlacement;
class CanvasStepOutcome;
class Database;
class DatabaseQueue;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread.
class CardEditing final : public QObject, public EditingPart
{
public:
    explicit CardEditing(EditingCore &core, QObject *parent = nullptr);
    ~CardEditing() override;

    /// The pointer continuations and flows hold: it shares the owner's count, so it expires when the owner is
    /// released. Set once, before anything starts.
    void setSelf(std::weak_ptr<CardEditing> self);

    // Every operation below that changes the canvas runs as one recorded step. Refused or empty requests do nothing.

    /// Takes one card reference off the canvas as one step; the file stays on disk. A selected card hands the
    /// selection to another card of the same file.
    void removeCard(const QString &cardId);

    /// Gives cards their places and makes them members of other groups as one step, as a move of `groupChanges`
    /// after `places` were written would, in one write transaction: the places and memberships whole or not at all,
    /// then the groups re-laid around them and their parents. Answers whether all of it was written (false: the
    /// re-layout failed, logged, and the cards stand in their groups as one step to undo), or none when nothing was
    /// (refused, nothing to change, or the places and memberships failed, logged). Not for groups with lanes.
    std::optional<bool> placeAndMoveCardsTogether(const std::vector<CardMove> &places,
                                                  const QList<CardGroupChange> &groupChanges);
    /// As `placeAndMoveCardsTogether`, with the transaction on a worker: the GUI thread only plans the move and, once
    /// it landed, publishes the snapshot read there. `finished` runs on the GUI thread inside one step of the row
    /// `step` recorded from the rows before the edit, with what `placeAndMoveCardsTogether` would have answered, and
    /// answers that step's outcome; it does not run when the editing is gone by then. False when nothing was
    /// started (refused or nothing to change); `finished` then never runs. The caller holds the edit gate meanwhile.
    bool placeAndMoveCardsInBackground(const std::vector<CardMove> &places, const QList<CardGroupChange> &groupChanges,
                                       CanvasStep step, std::function<CanvasStepOutcome(std::optional<bool>)> finished);
    /// Moves, regroups and raises cards as one step. `undoLabel` none: the label follows from what moved.
    void applyCardMoves(const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges,
                        const std::optional<CanvasZIslandRaiseRequest> &raiseIslands,
                        const std::optional<QString> &undoLabel, CanvasOperationKind kind,
                        bool preserveLooseCardOrder);
    /// The aligned or distributed cards, labelled by the action.
    void alignCards(AlignmentAction action, const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges);
    /// Puts the cards into the group (none: makes them loose) without moving them by hand.
    void moveCards(const QStringList &cardIds, const std::optional<QString> &groupId);

    // Card copies.
    /// References of the dragged cards as one step, each in the group or block that `toGroups` names for its source
    /// card (loose without an entry); the copies become the selection. Refused whole on an unknown card, a position
    /// that is not finite, or a block point that takes no card.
    void copyCardsToGroups(const QList<CardMove> &moves, const QHash<QString, QString> &toGroups);
    /// The placements, with new positions for copies entering a thumbnail host or a child group of one.
    QList<CardReferencePlacement> thumbnailCopyPlacements(const QList<CardReferencePlacement> &placements);
    /// The moves, with new positions for cards whose last group change enters a thumbnail host or a child of one, and
    /// for cards entering a group that shows its cards at a place that covers one of its members (the group's next
    /// free masonry slot, so that no two members overlap). `cardIndex` and `cardsByGroup` tell where each card and
    /// the cards of each group stand in `cards` (the kept rows' indexes), so that a card and a group's members are
    /// found without a pass over all of them.
    QList<CardMove> thumbnailEntryPlacements(const QList<CardMove> &moves, const QList<CardGroupChange> &groupChanges,
                                             const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                             const QHash<QString, qsizetype> &cardIndex,
                                             const QHash<QString, QList<qsizetype>> &cardsByGroup);
    /// A plain, open group outside any block: its cards stand where they were put.
    static bool showsCardsFreely(const GroupRecord &group, const QList<GroupRecord> &groups);
    static QSet<QString> thumbnailDerivedTargets(const QList<GroupRecord> &groups);

    // Visibility: open and closed groups, and the cards' preview faces.
    /// False in an archived space and for a collapsed group inside a block.
    bool canToggleGroupCollapsed(const QString &groupId) const;
    void toggleGroupCollapsed(const QString &groupId);
    /// Expands the groups outside any undoable step (the redo history no longer fits, an open step is marked dirty),
    /// re-laying what arranges automatically (no island raised), and shows the result as an edit shows it: made from
    /// the kept rows. False when none changed or the write failed (logged).
    bool expandGroupsOutsideStep(const QSet<QString> &groupIds);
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

    // Relocation of new loose cards.
    /// Asks the space's relocation for a run over new loose cards (debounced there).
    void scheduleRelocate(const QStringList &newCardIds);
    /// Who takes the relocation requests; set once by the coordinator.
    void setRelocationScheduler(std::function<void(const QStringList &)> scheduler);

private:
    /// Lane plans of the moved cards that land in blocks; false when one lands on a lane that takes no cards.
    bool buildLanePlans(CardMovePlan &plan) const;
    CanvasStepOutcome cardMovesBody(const CardMovePlan &plan, const std::optional<QString> &undoLabel,
                                    CanvasOperationKind kind, bool preserveLoose);
    /// The rows a move writes, with the groups it touches and their parents.
    struct CardMoveRows;
    CardMoveRows cardMoveRows(const CardMovePlan &plan) const;
    /// A written move re-laid in memory: the groups it touched that still hold cards, the parents to re-lay after
    /// them and the groups it emptied.
    struct SettledMove;
    /// What a move's re-layout reads of the canvas besides the rows.
    struct CardMoveCanvas;
    /// Re-lays the groups the cards now sit in and those they touched, on `stored`, the rows as the move left them;
    /// `cardsByGroup`, when given, files the cards of `stored` by group (as the kept rows keep it).
    static SettledMove reflowMovedGroups(const QList<CardMove> &placements, const QSet<QString> &affected,
                                         const QSet<QString> &capturedParents, const CanvasUndoSnapshot &stored,
                                         const QHash<QString, qsizetype> &cardIndex, const CardMoveCanvas &canvas,
                                         const QHash<QString, QList<qsizetype>> *cardsByGroup = nullptr);
    /// After a card move is written: re-lays the groups it touched and their parents, tidies emptied groups and
    /// publishes the snapshot, made from the rows read once after the write.
    void settleCardMoves(const CardMovePlan &plan, const QSet<QString> &affected, const QSet<QString> &capturedParents);
    /// Tidies the emptied groups, or re-lays the parents (when `reflowParents`) and publishes the snapshot made from
    /// the kept rows.
    void publishSettledMove(const CardMovePlan &plan, const SettledMove &settled, bool reflowParents);
    /// A placement and move planned on the GUI thread, and what its writes read of the canvas.
    struct PlaceAndMove;
    /// What the worker of `placeAndMoveCardsInBackground` wrote and read.
    struct PlaceAndMoveWritten;
    /// The rows of the space inside the caller's transaction, with where each card stands in them.
    using RowsWithin =
        std::function<std::pair<const CanvasUndoSnapshot *, const QHash<QString, qsizetype> *>(Database &)>;
    std::optional<PlaceAndMove> planPlaceAndMove(const std::vector<CardMove> &places,
                                                 const QList<CardGroupChange> &groupChanges);
    /// The writes of `placeAndMoveCardsTogether`'s step; whether the re-layout was written.
    bool placeAndMoveBody(const PlaceAndMove &move);
    /// The places and memberships as one part of the caller's transaction (a failure there propagates), then the
    /// re-layout as the next: the settled move, or none (logged, `writesUndone` called) when the re-layout failed.
    static std::optional<SettledMove> writePlaceAndMove(Database &db, const PlaceAndMove &move,
                                                        const RowsWithin &rowsWithin,
                                                        const std::function<void()> &writesUndone);
    /// The worker of `placeAndMoveCardsInBackground`; works on values only and throws nothing.
    static PlaceAndMoveWritten writePlaceAndMoveOffGuiThread(const std::shared_ptr<DatabaseQueue> &db,
                                                             const PlaceAndMove &move,
                                                             const CanvasSnapshot &published, qint64 basis);
    /// Re-lays the parents of a settled move inside the caller's transaction.
    static void reflowParentsWithin(Database &db, const SettledMove &settled, const CardMoveCanvas &canvas,
                                    const QString &sessionId);
    CanvasStepOutcome copyCardsBody(const std::vector<CardReferencePlacement> &placements);
    std::pair<std::optional<QString>, CanvasStepOutcome> createNewFileBody(const QString &folder, const QString &stem,
                                                                           const QString &extension, QPointF point);
    CanvasStepOutcome removeCardBody(const CardRecord &card, bool wasSelected);

    std::weak_ptr<CardEditing> m_self;
    std::function<void(const QStringList &)> m_relocationScheduler;
};

} // namespace zelvo
