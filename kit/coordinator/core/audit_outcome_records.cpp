/*
 * Converts the right dock to and from text and derives the audit page, docked state and visible
 * right dock purely from its arguments. Nothing is stored here: reconcileRightDock hands back the
 * docked flag, to be passed as wasAuditDocked on the next call.
 */
#include "kit/coordinator/core/audit_outcome_records.h"

namespace zelvo {

QString rightDockRawValue(RightDock dock)
{
    switch (dock) {
    case RightDock::None:
        return QStringLiteral("none");
    case RightDock::Outline:
        return QStringLiteral("outline");
    case RightDock::History:
        return QStringLiteral("history");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<RightDock> rightDockFromRawValue(QStringView text)
{
    // Reusing rightDockRawValue keeps both directions in step; a new enumerator must also join
    // this list to be parsed.
    for (RightDock dock : {RightDock::None, RightDock::Outline, RightDock::History}) {
        if (text == rightDockRawValue(dock))
            return dock;
    }
    return std::nullopt;
}

AuditPage AuditDockRules::auditPage(bool hasApplyResultSummary, bool hasPreflightDraft, bool preflightLoading)
{
    if (hasApplyResultSummary)
        return AuditPage::Result;
    if (hasPreflightDraft || preflightLoading)
        return AuditPage::Preflight;
    return AuditPage::Plan;
}

bool AuditDockRules::isAuditDocked(bool auditSessionActive, bool hasSelectionMove, bool hasOrganizeProgress,
                                   bool hasOrganizeProposal)
{
    return (auditSessionActive && !hasSelectionMove) || hasOrganizeProgress || hasOrganizeProposal;
}

RightDock AuditDockRules::effectiveRightDock(bool auditDocked, RightDock rightDock)
{
    return auditDocked ? RightDock::None : rightDock;
}

AuditDockRules::Reconciled AuditDockRules::reconcileRightDock(bool auditDockedNow, bool wasAuditDocked,
                                                              RightDock rightDock)
{
    // Only the change from docked to undocked closes it: true then false turns History into None,
    // while false then false leaves History open.
    if (!auditDockedNow && wasAuditDocked && rightDock != RightDock::None)
        rightDock = RightDock::None;
    return {rightDock, auditDockedNow};
}

} // namespace zelvo
