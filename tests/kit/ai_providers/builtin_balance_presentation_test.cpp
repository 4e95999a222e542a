/*
 * Checks how a quota snapshot becomes the balance a user sees, and how a refusal becomes a
 * recovery kind. Two helpers build snapshots and buckets whose numbers add up, and the tests then
 * set flags or buckets on copies to form cases. Tables of cases pin the text of a credit amount,
 * the headline with its status, and the breakdown. The last test reuses the snapshots to show that
 * a given refusal reason outranks what the snapshot says.
 */
#include "kit/ai_providers/builtin_balance_presentation.h"
#include "kit/ai_providers/builtin_recovery_kind.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

using Presentation = BuiltinBalancePresentation;
using Status = BuiltinBalancePresentation::Status;
using Bucket = ZelvoQuotaSnapshot::Bucket;

// Derives the used figure from the other two, so granted always equals used plus remaining. A
// negative remainder means overspending: balanceSnapshot(-20, 100) gives 120 used. Flags and the
// paid and gift buckets stay at their defaults for the caller to set.
ZelvoQuotaSnapshot balanceSnapshot(qint64 remaining, qint64 granted = 1000)
{
    ZelvoQuotaSnapshot snapshot;
    snapshot.identityKind = QStringLiteral("installation");
    snapshot.creditsGranted = granted;
    snapshot.creditsUsed = granted - remaining;
    snapshot.creditsRemaining = remaining;
    snapshot.month = QStringLiteral("2026-12");
    return snapshot;
}

// Takes the used amount, not the remaining one as balanceSnapshot does. The difference is not
// floored, so balanceBucket(50, 70) has -20 remaining.
Bucket balanceBucket(qint64 granted, qint64 used)
{
    Bucket bucket;
    bucket.granted = granted;
    bucket.used = used;
    bucket.remaining = granted - used;
    return bucket;
}

/// Restores the default locale a test changed.
class BalanceLocaleGuard
{
public:
    // QLocale() copies the current default, so the guard has to be constructed before the first
    // setDefault call.
    BalanceLocaleGuard() : m_saved(QLocale()) {}
    ~BalanceLocaleGuard() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(BuiltinBalancePresentation, CreditsTextGroupsTheMagnitudeInEveryLocale)
{
    const BalanceLocaleGuard guard;
    // U+2212 is the typographic minus sign, not the ASCII hyphen, so text built with a plain "-"
    // fails the comparison.
    const QString minus(QChar(0x2212));
    struct Case
    {
        qint64 amount;
        QString text;
    };
    // The smallest qint64 has a magnitude one above the largest, so negating it in qint64 would
    // overflow; its row demands all the digits, ending in 808.
    const Case cases[] = {
        {0, QStringLiteral("0")},
        {999, QStringLiteral("999")},
        {1234, QStringLiteral("1,234")},
        {12345, QStringLiteral("12,345")},
        {1234567, QStringLiteral("1,234,567")},
        {-1234, minus + QStringLiteral("1,234")},
        {-20, minus + QStringLiteral("20")},
        {std::numeric_limits<qint64>::max(), QStringLiteral("9,223,372,036,854,775,807")},
        {std::numeric_limits<qint64>::min(), minus + QStringLiteral("9,223,372,036,854,775,808")},
    };
    // These locales group digits differently, German with a dot for example, while the expected
    // text keeps its commas. Formatting through the default locale would therefore fail here.
    const QLocale locales[] = {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Arabic, QLocale::Egypt),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        for (const Case &c : cases)
            EXPECT_EQ(Presentation::creditsText(c.amount), c.text) << c.amount << " " << locale.name().toStdString();
    }
}

TEST(BuiltinBalancePresentation, MakeFloorsTheHeadlineAndPicksTheStatus)
{
    struct Case
    {
        const char *name;
        ZelvoQuotaSnapshot snapshot;
        qint64 headline;
        std::optional<Status> status;
    };
    // A ban hides credits that are still there: 500 remain, yet the headline must be 0 and the
    // status Suspended.
    auto banned = balanceSnapshot(500);
    banned.bannedUntilTopup = true;
    auto negative = balanceSnapshot(-20);
    auto poolNoPaid = balanceSnapshot(0);
    poolNoPaid.poolExhausted = true;
    poolNoPaid.exhausted = true;
    auto poolWithPaid = poolNoPaid;
    // An unspent paid bucket is the only difference from poolNoPaid, and it moves the status from
    // GiftPoolEmpty to Exhausted.
    poolWithPaid.paid = balanceBucket(5, 0);
    // With the gift pool closed, the paid remainder decides the status: 5 - 5 = 0 gives
    // GiftPoolEmpty, while 5 - 4 = 1 in the next case gives none. The headline stays at the
    // snapshot's 10 in both.
    auto closedPaidUsedUp = balanceSnapshot(10);
    closedPaidUsedUp.giftPoolClosed = true;
    closedPaidUsedUp.paid = balanceBucket(5, 5);
    auto closedPaidLeft = closedPaidUsedUp;
    closedPaidLeft.paid = balanceBucket(5, 4);
    auto exhausted = balanceSnapshot(0);
    exhausted.exhausted = true;
    auto bannedAndPool = poolNoPaid;
    bannedAndPool.bannedUntilTopup = true;
    const Case cases[] = {
        {"in order", balanceSnapshot(12345), 12345, std::nullopt},
        {"banned with credits left", banned, 0, Status::Suspended},
        {"negative remaining", negative, 0, std::nullopt},
        {"pool gone, nothing paid", poolNoPaid, 0, Status::GiftPoolEmpty},
        {"pool gone, paid left", poolWithPaid, 0, Status::Exhausted},
        {"gift pool closed, paid used up", closedPaidUsedUp, 10, Status::GiftPoolEmpty},
        {"gift pool closed, paid left", closedPaidLeft, 10, std::nullopt},
        {"used up", exhausted, 0, Status::Exhausted},
        {"ban wins over the pool", bannedAndPool, 0, Status::Suspended},
    };
    for (const Case &c : cases) {
        const Presentation presentation = Presentation::make(c.snapshot);
        EXPECT_EQ(presentation.remainingCredits, c.headline) << c.name;
        EXPECT_EQ(presentation.status, c.status) << c.name;
    }
}

// Without buckets the breakdown is a Total; one bucket is enough to switch it to Buckets, with the
// absent side left empty. The gift side keeps the whole bucket, the paid side only its remainder.
// Unlike the headline, negative amounts pass through unfloored.
TEST(BuiltinBalancePresentation, MakeBreaksDownByTheBucketsPresent)
{
    const auto negative = balanceSnapshot(-20, 100);
    EXPECT_EQ(Presentation::make(negative).breakdown, Presentation::Breakdown(Presentation::Total{-20, 100}));

    auto paidOnly = balanceSnapshot(30);
    paidOnly.paid = balanceBucket(50, 70);
    EXPECT_EQ(Presentation::make(paidOnly).breakdown,
              Presentation::Breakdown(Presentation::Buckets{std::nullopt, qint64(-20)}));

    auto giftOnly = balanceSnapshot(30);
    giftOnly.gift = balanceBucket(100, 70);
    EXPECT_EQ(Presentation::make(giftOnly).breakdown,
              Presentation::Breakdown(Presentation::Buckets{balanceBucket(100, 70), std::nullopt}));

    auto both = giftOnly;
    both.paid = balanceBucket(500, 0);
    EXPECT_EQ(Presentation::make(both).breakdown,
              Presentation::Breakdown(Presentation::Buckets{balanceBucket(100, 70), qint64(500)}));
}

// The snapshot counts only when no reason is given: then a ban means Suspended, and anything else,
// even no snapshot, means Exhausted. With a reason, the snapshot may contradict it without effect,
// as in Exhausted with a banned snapshot.
TEST(BuiltinRecoveryKind, ResolveLetsANamedReasonDecideAlone)
{
    using Reason = BuiltinQuotaRecoveryReason;
    using Kind = BuiltinRecoveryKind;
    auto banned = balanceSnapshot(0);
    banned.bannedUntilTopup = true;
    const auto plain = balanceSnapshot(0);
    struct Case
    {
        std::optional<Reason> reason;
        std::optional<ZelvoQuotaSnapshot> snapshot;
        Kind kind;
    };
    const Case cases[] = {
        {Reason::Maintenance, std::nullopt, Kind::Maintenance},
        {Reason::Maintenance, banned, Kind::Maintenance},
        {Reason::TopupRequired, std::nullopt, Kind::Suspended},
        {Reason::TopupRequired, plain, Kind::Suspended},
        {Reason::Exhausted, banned, Kind::Exhausted},
        {Reason::Exhausted, std::nullopt, Kind::Exhausted},
        {std::nullopt, banned, Kind::Suspended},
        {std::nullopt, plain, Kind::Exhausted},
        {std::nullopt, std::nullopt, Kind::Exhausted},
    };
    for (const Case &c : cases) {
        // In the failure message -1 stands for an absent reason or snapshot.
        EXPECT_EQ(resolveBuiltinRecoveryKind(c.reason, c.snapshot), c.kind)
            << (c.reason ? int(*c.reason) : -1) << " " << (c.snapshot ? int(c.snapshot->bannedUntilTopup) : -1);
    }
    // Each listed kind must survive the trip to its name and back, and must offer UseOwnKey as its
    // single action.
    for (Kind kind : allBuiltinRecoveryKinds()) {
        EXPECT_EQ(builtinRecoveryKindFromName(builtinRecoveryKindName(kind)), kind);
        EXPECT_EQ(builtinRecoveryActions(kind), QList<BuiltinRecoveryAction>{BuiltinRecoveryAction::UseOwnKey});
    }
}

} // namespace
} // namespace zelvo
