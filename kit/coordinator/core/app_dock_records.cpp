/*
 * Supplies the dock's localized texts and decides, without touching a timer itself, whether a hint
 * may be cleared and when seals need the next wake-up.
 */
#include "kit/coordinator/core/app_dock_records.h"

#include "kit/vocabulary/canvas_feedback_localization.h"

namespace zelvo {

QString AppDockRules::pinLimitHint()
{
    return CanvasFeedbackLocalization::appDockPinLimit(maximumPins);
}

QString AppDockRules::launchFailure(const QString &applicationName)
{
    return CanvasFeedbackLocalization::appDockLaunchFailed(applicationName);
}

bool AppDockRules::hintIsCurrent(const std::optional<QString> &shownNow, const QString &shownByTimer)
{
    return shownNow && *shownNow == shownByTimer;
}

AppDockRules::RevivalDecision AppDockRules::reconcileSealRevival(const QHash<QString, AppDockSealState> &seals,
                                                                 std::optional<qint64> waitingForDeadline)
{
    if (seals.isEmpty())
        return {RevivalDecision::Action::Cancel, 0};
    // The first seal can seed the minimum because an empty hash has already returned.
    qint64 earliest = seals.constBegin()->deadline;
    for (const AppDockSealState &seal : seals)
        earliest = std::min(earliest, seal.deadline);
    // With seals ending at 500 and 900, a timer waiting for 400 is kept, while one waiting for
    // 700, or none, gives a reschedule to 500.
    if (waitingForDeadline && *waitingForDeadline <= earliest)
        return {RevivalDecision::Action::Keep, *waitingForDeadline};
    return {RevivalDecision::Action::Reschedule, earliest};
}

} // namespace zelvo
