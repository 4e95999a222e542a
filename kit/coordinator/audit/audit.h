#pragma once

#include "kit/coordinator/audit/audit_selection_move.h"
#include "kit/coordinator/audit/audit_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_context.h"

#include <QObject>

#include <memory>
#include <vector>

namespace zelvo {

class CanvasHistory;
class EditGate;
struct LandedTimelineStep;

/// The audit dock of an open space: the move requests it reviews, the preflight of a plan, and the result page of
/// an applied plan, with the values derived from them and the operations that open, leave and close the dock. Lives
/// on the GUI thread, owned by the space's coordinator; every entry point asserts that.
///
/// The dock reviews one of four requests: the group plan (every plain group with a destination folder sends its
/// members there), a directory move (`pendingDirectoryMove`), a flow move (`pendingFlowMove`) or a selection move
/// (`pendingSelectionMove`). The last three are direct move reviews.
class Audit final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the controller reaches of its space beyond the context, the edit gate and the canvas history.
    class Host
    {
    public:
        virtual ~Host() = default;

        /// A selection move, a rename or an organize run is in flight, or a preflight is loading or shown.
        virtual bool hasRenameOrOrganizeInFlight() const = 0;
        /// A rename error is shown.
        virtual bool hasRenameError() const = 0;
        /// An organize run shows its progress or its proposal, which holds the dock.
        virtual bool organizeHoldsDock() const = 0;
        /// Cancels an organize run and drops its proposal.
        virtual void endOrganize() = 0;
        /// The dock may have appeared or gone: the right dock follows (after every assignment of
        /// `auditSessionActive`).
        virtual void reconcileRightDock() = 0;
    };

    Audit(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
          QObject *parent = nullptr);
    ~Audit() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released. Its
    /// flows resume only while it lives. Set once, before the first flow starts.
    void setSelf(std::weak_ptr<Audit> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Derived values --------------------------------------------------------------------------------------------

    /// A directory, flow or selection move is under review. Reads the three pending requests.
    bool isDirectMoveReview() const;
    /// The dock may open on its plan page now: the edit gate gives no refusal, no rename, organize, selection move
    /// or preflight is in flight, no rename error and no apply result is shown.
    bool canOpenAuditSession() const;
    /// Chosen cards may be sent to a folder now; the same answer as `canOpenAuditSession`.
    bool canRequestMoveToDirectory() const { return canOpenAuditSession(); }
    /// The files a review will not move: skipped, blocked or already in place in the draft, the flow move's columns
    /// without a folder, the selection move's cards without one, and while the selection move is set up, the
    /// draft's dropped files.
    int preflightSkippedCount() const;
    /// The result page while a summary is present, else the preflight page while a draft is shown or loading, else
    /// the plan page.
    AuditPage auditPage() const;
    /// The dock holds the space: an audit session without a selection move, or an organize run or proposal.
    bool isAuditDocked() const;
    /// The build of the preflight in flight, if any; cancelled by the next build and by leaving the preflight.
    const FlowSlot &preflightFlow() const { return m_preflightFlow; }

    // Operations ------------------------------------------------------------------------------------------------

    /// Opens the dock on its plan page when `canOpenAuditSession` holds; otherwise nothing.
    void openAuditSession();
    /// Leaves the preflight for the plan page: the build stops, the draft, its notices and the pending move
    /// requests go. The dock stays open; a selection move stays set up.
    void dismissPreflight();
    /// Called by every direct change of groups, destinations or files while a review may be open: a shown or
    /// loading direct move review closes the dock, a group-plan preflight returns to the plan page; without a draft
    /// and not loading nothing happens.
    void invalidateOpenPreflightAfterDirectMutation();
    /// Closes the dock and resets every review and result field. The group map, the default destinations, the group
    /// nesting and the probe of the last build and the landed timeline keep their values.
    void closeAuditDock();

    // Selection move and flow move (audit_selection_move.cpp) -------------------------------------------------

    /// Set once by the owner, before any of the operations below runs.
    void setSelectionMoveHost(SelectionMoveHost &host) { m_selectionMoveHost = &host; }
    /// A selection move may start: the edit gate gives no refusal, nothing is in flight, no rename error, no apply
    /// result, the dock does not hold the space and no compare overlay is open.
    bool canBeginSelectionMove() const;
    /// Captures the selection as a selection move and shows its dialog.
    void beginSelectionMove();
    /// The dialog's edit (mode, common folder, group folders, scope, a row's folder); dropped outside the setup.
    void updateSelectionMove(const SelectionMove &edited);
    /// Stores the folder on the row's group or stage as an undoable step; nothing for the unstaged row and loose
    /// files, or outside the setup.
    void rememberSelectionMoveDestination(const SelectionMove::Target &target, const QString &directory);
    /// Resolves the selection move and builds its preflight.
    void previewSelectionMove(const PlanBuilder::FSProbe &probe);
    /// Leaves the review for the setup with every choice kept; nothing once a result exists.
    void returnToSelectionMoveSetup();
    /// Reviews moving a flow block's members (or one stage's) into the stages' folders.
    void requestMoveFlowMembers(const QString &blockId, const std::optional<QString> &stageId,
                                const PlanBuilder::FSProbe &probe);

    /// Takes the space's landed timeline that a plan run read after it ended.
    void adoptLandedTimeline(const std::vector<LandedTimelineStep> &landed);
    /// Reads the space's landed timeline again; a failed read is logged and the old list kept.
    void refreshLandedTimeline();

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Audit::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Audit)

    void didSetAuditSessionActive(bool previous);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    CanvasHistory &m_history;
    Host &m_host;
    std::weak_ptr<Audit> m_self;
    FlowSlot m_preflightFlow;
    SelectionMoveHost *m_selectionMoveHost = nullptr;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
