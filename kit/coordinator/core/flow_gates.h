#pragma once

// Whether a flow of the open space may start now, and what the space is busy with. Plain rules over the facts the
// coordinator reads from its state: they keep nothing, so the answers follow the state without invalidation.

#include <QString>

#include <optional>

namespace zelvo::FlowGates {

/// The state of the space the rules read.
struct Facts
{
    /// Edits are accepted now.
    bool orderChangesAccepted = true;
    /// A selection move, rename input, rename progress, proposal or task, organize progress or proposal, or a
    /// preflight is active.
    bool renameOrOrganizeInFlight = false;
    bool auditDocked = false;
    bool renameErrorShown = false;
    /// The result page of an applied plan is open.
    bool applyResultOpen = false;
    bool groupNameSuggestionRunning = false;
    bool smartOrganizeRunning = false;
    bool relocateInFlight = false;
    bool organizeProposalAwaitsReview = false;
    bool organizeInProgress = false;
    bool auditSessionActive = false;
    bool selectionMovePending = false;
    bool groupSelected = false;
    /// A marquee selection holds groups.
    bool marqueeHoldsGroups = false;
    bool compareOpen = false;
};

/// A rename or organize runs, a rename error is shown, or an apply result page is open.
bool hasActionInFlight(const Facts &facts);
bool canBeginCrossSpaceTransfer(const Facts &facts);
/// Does not look at a shown rename error (the canvas reason tells it), but refuses while a group is selected, a
/// marquee holds groups or the compare overlay is open.
bool canBeginRename(const Facts &facts);
bool canBeginGroupSmartRename(const Facts &facts);
bool canBeginSmartOrganize(const Facts &facts);
bool canBeginRelocate(const Facts &facts);

/// The reason every surface gives (also the AI flows ask it); none while nothing holds the space.
std::optional<QString> sharedActionBusyReason(const Facts &facts);
/// The shared reason, else the reasons only the canvas verbs give.
std::optional<QString> canvasActionBusyReason(const Facts &facts);
/// "整理审阅进行中：先应用或关闭审阅栏", as the control island and the notices show it.
QString auditDockedBusyReason();

} // namespace zelvo::FlowGates
