/*
 * Turns a quota snapshot into the balance card's data: a headline kept at zero or above, at most
 * one status, and either a total row or bucket rows. Headline and status are worked out separately
 * from the same snapshot, and a ban overrides the other figures in both.
 */
#include "kit/ai_providers/builtin_balance_presentation.h"

#include <QLocale>

#include <algorithm>

namespace zelvo {

namespace {

std::optional<BuiltinBalancePresentation::Status> balanceStatusOf(const ZelvoQuotaSnapshot &snapshot)
{
    using Status = BuiltinBalancePresentation::Status;
    if (snapshot.bannedUntilTopup)
        return Status::Suspended;
    // The pool rule comes before the used-up one: with the pool gone, topping up is the only way on.
    const qint64 paidLeft = snapshot.paid ? snapshot.paid->remaining : 0;
    // An exhausted pool with 5 paid credits left skips this case; with 0 left, or no paid bucket,
    // it applies even when `exhausted` is set too.
    if ((snapshot.poolExhausted || snapshot.giftPoolClosed) && paidLeft < 1)
        return Status::GiftPoolEmpty;
    if (snapshot.exhausted)
        return Status::Exhausted;
    return std::nullopt;
}

} // namespace

BuiltinBalancePresentation BuiltinBalancePresentation::make(const ZelvoQuotaSnapshot &snapshot)
{
    BuiltinBalancePresentation presentation;
    presentation.remainingCredits = snapshot.bannedUntilTopup ? 0 : std::max<qint64>(snapshot.creditsRemaining, 0);
    presentation.status = balanceStatusOf(snapshot);
    // One bucket is enough to select the bucket rows. The total row keeps a negative remainder: -3
    // of 100 gives a headline of 0 above a row of -3.
    if (!snapshot.gift && !snapshot.paid) {
        presentation.breakdown = Total{snapshot.creditsRemaining, snapshot.creditsGranted};
    } else {
        Buckets buckets;
        buckets.gift = snapshot.gift;
        if (snapshot.paid)
            buckets.paid = snapshot.paid->remaining;
        presentation.breakdown = buckets;
    }
    return presentation;
}

QString BuiltinBalancePresentation::creditsText(qint64 amount)
{
    // Unsigned, so that the smallest amount has a magnitude too (2^63).
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QLocale grouping(QLocale::English, QLocale::UnitedStates);
    const QString digits = grouping.toString(qulonglong(magnitude));
    return amount < 0 ? QChar(0x2212) + digits : digits;
}

QString builtinBalanceStatusName(BuiltinBalancePresentation::Status status)
{
    switch (status) {
    case BuiltinBalancePresentation::Status::Exhausted:
        return QStringLiteral("exhausted");
    case BuiltinBalancePresentation::Status::Suspended:
        return QStringLiteral("suspended");
    case BuiltinBalancePresentation::Status::GiftPoolEmpty:
        return QStringLiteral("giftPoolEmpty");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace zelvo
