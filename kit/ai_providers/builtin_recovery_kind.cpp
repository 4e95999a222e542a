/*
 * Names the recovery kinds and actions, and classifies a relay refusal into the kind whose card is
 * shown. Parsing a name walks the list of kinds and compares with the naming function, so both
 * directions share one spelling.
 */
#include "kit/ai_providers/builtin_recovery_kind.h"

namespace zelvo {

const QList<BuiltinRecoveryKind> &allBuiltinRecoveryKinds()
{
    // A kind left out of this list would still have a name but could not be parsed back from it.
    static const QList<BuiltinRecoveryKind> kinds{BuiltinRecoveryKind::Exhausted, BuiltinRecoveryKind::Suspended,
                                                  BuiltinRecoveryKind::Maintenance};
    return kinds;
}

QString builtinRecoveryKindName(BuiltinRecoveryKind kind)
{
    switch (kind) {
    case BuiltinRecoveryKind::Exhausted:
        return QStringLiteral("exhausted");
    case BuiltinRecoveryKind::Suspended:
        return QStringLiteral("suspended");
    case BuiltinRecoveryKind::Maintenance:
        return QStringLiteral("maintenance");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<BuiltinRecoveryKind> builtinRecoveryKindFromName(QStringView name)
{
    for (BuiltinRecoveryKind kind : allBuiltinRecoveryKinds()) {
        if (name == builtinRecoveryKindName(kind))
            return kind;
    }
    return std::nullopt;
}

QString builtinRecoveryActionName(BuiltinRecoveryAction action)
{
    switch (action) {
    case BuiltinRecoveryAction::UseOwnKey:
        return QStringLiteral("useOwnKey");
    }
    Q_UNREACHABLE();
    return {};
}

QList<BuiltinRecoveryAction> builtinRecoveryActions(BuiltinRecoveryKind kind)
{
    Q_UNUSED(kind);
    return {BuiltinRecoveryAction::UseOwnKey};
}

BuiltinRecoveryKind resolveBuiltinRecoveryKind(std::optional<BuiltinQuotaRecoveryReason> reason,
                                               const std::optional<ZelvoQuotaSnapshot> &snapshot)
{
    // The reason wins over the snapshot in both directions: `TopupRequired` gives `Suspended` even
    // when the snapshot shows no ban, and `Exhausted` stays `Exhausted` even when it shows one.
    if (reason) {
        switch (*reason) {
        case BuiltinQuotaRecoveryReason::Maintenance:
            return BuiltinRecoveryKind::Maintenance;
        case BuiltinQuotaRecoveryReason::TopupRequired:
            return BuiltinRecoveryKind::Suspended;
        case BuiltinQuotaRecoveryReason::Exhausted:
            return BuiltinRecoveryKind::Exhausted;
        }
    }
    // The snapshot speaks only when the refusal named no reason of its own.
    if (snapshot && snapshot->bannedUntilTopup)
        return BuiltinRecoveryKind::Suspended;
    // Reached with no reason and either no snapshot or one without a ban.
    return BuiltinRecoveryKind::Exhausted;
}

} // namespace zelvo
