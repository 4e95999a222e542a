/*
 * Decides from a snapshot of facts whether a flow may start, and separately which text explains
 * what the space is busy with. The `canBegin…` rules share one base condition and add their own
 * exclusions; the reasons are ordered checks where the first match wins. The two sides do not
 * mirror each other: a closed edit gate, a selected group or an open compare overlay refuses a
 * start yet yields no reason here, so a missing reason is not permission.
 */
#include "kit/coordinator/core/flow_gates.h"

#include "kit/vocabulary/kit_localization.h"

namespace zelvo::FlowGates {

namespace {

/// What every start needs: edits accepted, nothing in flight, no apply result page open.
bool spaceIsFree(const Facts &facts)
{
    return facts.orderChangesAccepted && !facts.renameOrOrganizeInFlight && !facts.applyResultOpen;
}

} // namespace

bool hasActionInFlight(const Facts &facts)
{
    return facts.renameOrOrganizeInFlight || facts.renameErrorShown || facts.applyResultOpen;
}

bool canBeginCrossSpaceTransfer(const Facts &facts)
{
    return spaceIsFree(facts) && !facts.renameErrorShown && !facts.auditDocked && !facts.groupNameSuggestionRunning;
}

bool canBeginRename(const Facts &facts)
{
    // A running group name suggestion does not hold a rename back, unlike the other starts.
    return spaceIsFree(facts) && !facts.groupSelected && !facts.marqueeHoldsGroups && !facts.compareOpen
           && !facts.auditDocked;
}

bool canBeginGroupSmartRename(const Facts &facts)
{
    return spaceIsFree(facts) && !facts.renameErrorShown && !facts.groupNameSuggestionRunning && !facts.compareOpen
           && !facts.auditDocked;
}

bool canBeginSmartOrganize(const Facts &facts)
{
    return spaceIsFree(facts) && !facts.renameErrorShown && !facts.smartOrganizeRunning && !facts.auditDocked
           && !facts.groupNameSuggestionRunning;
}

bool canBeginRelocate(const Facts &facts)
{
    return spaceIsFree(facts) && !facts.relocateInFlight && !facts.renameErrorShown && !facts.auditDocked
           && !facts.groupNameSuggestionRunning;
}

QString auditDockedBusyReason()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "整理审阅进行中：先应用或关闭审阅栏"));
}

std::optional<QString> sharedActionBusyReason(const Facts &facts)
{
    if (facts.applyResultOpen)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "上一单的结果页还开着：先关掉它"));
    // A selection move set up inside the review is an action in flight, answered below.
    if (facts.auditSessionActive && !facts.selectionMovePending)
        return auditDockedBusyReason();
    // The specific organize states come before the general in-flight check, which covers them too:
    // with `organizeInProgress` and `renameOrOrganizeInFlight` both set, the user reads that
    // organizing is running.
    if (facts.organizeProposalAwaitsReview)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已有整理方案在审阅栏待确认，先应用或取消它"));
    if (facts.organizeInProgress)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "整理正在进行中"));
    if (facts.renameOrOrganizeInFlight)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "有动作正在进行：先完成或撤销它"));
    // Reached when the bar is docked without an active session, or when a pending selection move
    // skipped the session check above and nothing later matched.
    if (facts.auditDocked)
        return auditDockedBusyReason();
    return std::nullopt;
}

std::optional<QString> canvasActionBusyReason(const Facts &facts)
{
    // Shared reasons win: with an apply result page open and a rename error shown, the page is
    // named first.
    if (std::optional<QString> shared = sharedActionBusyReason(facts))
        return shared;
    if (facts.renameErrorShown)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "上一次重命名失败了：先关掉错误提示再重试"));
    if (facts.groupNameSuggestionRunning)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在生成组名建议…"));
    if (facts.smartOrganizeRunning)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "整理正在进行中"));
    if (facts.relocateInFlight)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在给散卡找组"));
    return std::nullopt;
}

} // namespace zelvo::FlowGates
