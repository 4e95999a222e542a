#pragma once

#include "kit/base/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelvo {

/// The relay's monthly credit report for one installation, as its quota endpoint answers it. The JSON keys are the
/// field names; `identityKind` and `month` are the relay's own texts, kept and compared but not interpreted.
struct ZelvoQuotaSnapshot
{
    /// One credit bucket (gift or paid).
    struct Bucket
    {
        qint64 granted = 0;
        qint64 used = 0;
        qint64 remaining = 0;

        friend bool operator==(const Bucket &, const Bucket &) = default;
    };

    /// Outcome of the first gift of credits. Any text the relay sends that is not a known case reads as `Granted`.
    enum class InitialGift { Granted };

    QString identityKind;
    qint64 creditsGranted = 0;
    qint64 creditsUsed = 0;
    qint64 creditsRemaining = 0;
    bool exhausted = false;
    bool poolExhausted = false;
    QString month;
    std::optional<Bucket> gift;
    std::optional<Bucket> paid;
    bool giftPoolClosed = false;
    bool bannedUntilTopup = false;
    InitialGift initialGift = InitialGift::Granted;

    friend bool operator==(const ZelvoQuotaSnapshot &, const ZelvoQuotaSnapshot &) = default;

    /// Reads a report. The seven leading fields are required; "gift" and "paid" may be absent or null (a present
    /// bucket needs all three numbers); "giftPoolClosed" and "bannedUntilTopup" default to false, "initialGift" to
    /// `Granted`. Unknown keys are ignored. Throws `ZelvoQuotaDecodingError`.
    static ZelvoQuotaSnapshot decode(const QByteArray &json);
    /// The same keys, compact, the buckets only when present.
    QByteArray encode() const;
};

/// The stored name of an initial-gift case ("granted").
QString zelvoInitialGiftRawValue(ZelvoQuotaSnapshot::InitialGift gift);

/// A credit report that could not be read; the message names the key, never the report's values.
class ZelvoQuotaDecodingError final : public Error
{
public:
    explicit ZelvoQuotaDecodingError(const QString &message);
};

} // namespace zelvo
