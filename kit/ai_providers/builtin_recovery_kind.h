#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/ai_providers/zelvo_quota_snapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// How a refusal of the relay is recovered from, as the recovery card shows it: credits used up, use suspended
/// until the paid balance is topped up again, or the service paused.
enum class BuiltinRecoveryKind { Exhausted, Suspended, Maintenance };

/// What a recovery card offers; every kind offers switching to the user's own key.
enum class BuiltinRecoveryAction { UseOwnKey };

/// The kinds in declaration order.
const QList<BuiltinRecoveryKind> &allBuiltinRecoveryKinds();
/// "exhausted", "suspended", "maintenance".
QString builtinRecoveryKindName(BuiltinRecoveryKind kind);
std::optional<BuiltinRecoveryKind> builtinRecoveryKindFromName(QStringView name);
/// "useOwnKey".
QString builtinRecoveryActionName(BuiltinRecoveryAction action);
/// The actions a card of the kind offers, in order.
QList<BuiltinRecoveryAction> builtinRecoveryActions(BuiltinRecoveryKind kind);

/// Classifies a refusal. A named reason decides alone (maintenance, top-up required → suspended, exhausted); only
/// without a reason does the snapshot's ban until top-up make it `Suspended`; everything else is `Exhausted`.
BuiltinRecoveryKind resolveBuiltinRecoveryKind(std::optional<BuiltinQuotaRecoveryReason> reason,
                                               const std::optional<ZelvoQuotaSnapshot> &snapshot);

} // namespace zelvo
