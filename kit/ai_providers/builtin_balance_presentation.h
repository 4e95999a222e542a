#pragma once

#include "kit/ai_providers/zelvo_quota_snapshot.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

namespace zelvo {

/// The breakdown row "合计" of a report without buckets (`BuiltinBalancePresentation::Total`).
struct BuiltinBalanceTotal
{
    qint64 remaining = 0;
    qint64 granted = 0;
    friend bool operator==(const BuiltinBalanceTotal &, const BuiltinBalanceTotal &) = default;
};

/// The breakdown rows of a report with buckets (`BuiltinBalancePresentation::Buckets`).
struct BuiltinBalanceBuckets
{
    std::optional<ZelvoQuotaSnapshot::Bucket> gift;
    std::optional<qint64> paid;
    friend bool operator==(const BuiltinBalanceBuckets &, const BuiltinBalanceBuckets &) = default;
};

/// The balance card of the AI tab, worked out from a quota snapshot each time it is drawn: the headline credits,
/// an optional status line and the rows under the headline. It holds no texts: the card looks them up.
struct BuiltinBalancePresentation
{
    /// What the status line says; none while the balance is in order.
    enum class Status {
        /// The credits are used up.
        Exhausted,
        /// Use is suspended until the paid balance is restored (shown in the danger tone).
        Suspended,
        /// The month's gift pool is used up or closed and no purchased credits remain.
        GiftPoolEmpty,
    };

    /// One row "合计": the remaining credits as reported (possibly negative) over those granted.
    using Total = BuiltinBalanceTotal;
    /// The rows "赠送" (the gift bucket) and "已购" (the paid bucket's remaining credits), each when present.
    using Buckets = BuiltinBalanceBuckets;
    using Breakdown = std::variant<Total, Buckets>;

    /// The headline; never negative.
    qint64 remainingCredits = 0;
    std::optional<Status> status;
    Breakdown breakdown;

    friend bool operator==(const BuiltinBalancePresentation &, const BuiltinBalancePresentation &) = default;

    static BuiltinBalancePresentation make(const ZelvoQuotaSnapshot &snapshot);

    /// The one formatter of credit amounts: the magnitude grouped in threes with commas, Western digits, whatever
    /// the user's locale ("1,234"), after the minus sign U+2212 for a negative amount.
    static QString creditsText(qint64 amount);
};

/// "exhausted", "suspended", "giftPoolEmpty".
QString builtinBalanceStatusName(BuiltinBalancePresentation::Status status);

} // namespace zelvo
