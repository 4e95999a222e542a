/*
 * Converts the relay's credit report between JSON and ZelvoQuotaSnapshot. Decoding goes field by
 * field through small typed helpers, and the first missing or mistyped value throws, so a partly
 * filled snapshot does not reach the caller. Required values, optional flags and optional buckets
 * have separate helpers, which settle what an absent key or a null means. Encoding writes the same
 * keys, so its output can be decoded again.
 */
#include "kit/ai_providers/zelvo_quota_snapshot.h"

#include "kit/base/json_nesting.h"
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvo {

namespace {

using nlohmann::json;

// Declared as not returning, so a helper such as quotaSnapshotInteger can end in this call without
// a return value after it.
[[noreturn]] void quotaSnapshotFail(const char *key, const char *problem)
{
    throw ZelvoQuotaDecodingError(QStringLiteral("credit report: \"%1\" %2").arg(QLatin1String(key), QLatin1String(problem)));
}

// The result refers into `object` and is valid only as long as that lives. A key holding null
// counts as present here; the type test of the calling helper then refuses it.
const json &quotaSnapshotRequired(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        quotaSnapshotFail(key, "is missing");
    return *it;
}

qint64 quotaSnapshotInteger(const json &object, const char *key)
{
    const json &value = quotaSnapshotRequired(object, key);
    // The unsigned test must come first, because is_number_integer is true for unsigned values
    // too. Otherwise 9223372036854775808, one above the signed maximum, would be converted to a
    // negative count instead of being refused.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            quotaSnapshotFail(key, "does not fit a signed 64-bit integer");
        return qint64(value.get<std::uint64_t>());
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("40.0") is still that number; anything else is not a count.
        const double number = value.get<double>();
        // The bounds are -2^63, which fits, and 2^63, which does not, hence the strict comparison
        // above. The signed maximum itself has no exact double, so it cannot serve as the limit.
        // 40.5 fails the truncation test, and an integer too long for 64 bits also arrives here as
        // a float and fails the range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18
            && number < 9.2233720368547758e18)
            return qint64(number);
        quotaSnapshotFail(key, "is not a whole number");
    }
    quotaSnapshotFail(key, "is not a number");
}

bool quotaSnapshotBool(const json &object, const char *key)
{
    const json &value = quotaSnapshotRequired(object, key);
    if (!value.is_boolean())
        quotaSnapshotFail(key, "is not a Boolean");
    return value.get<bool>();
}

// Absent and null both read as false, but a present value of another type, such as 1 or "true",
// still fails the whole report.
bool quotaSnapshotOptionalBool(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        quotaSnapshotFail(key, "is not a Boolean");
    return it->get<bool>();
}

QString quotaSnapshotText(const json &object, const char *key)
{
    const json &value = quotaSnapshotRequired(object, key);
    if (!value.is_string())
        quotaSnapshotFail(key, "is not a text");
    return QString::fromStdString(value.get<std::string>());
}

std::optional<ZelvoQuotaSnapshot::Bucket> quotaSnapshotBucket(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_object())
        quotaSnapshotFail(key, "is not an object");
    // The braces evaluate from left to right, so an empty object fails on "granted" first. The
    // error names that inner key, not the bucket it belongs to.
    return ZelvoQuotaSnapshot::Bucket{quotaSnapshotInteger(*it, "granted"), quotaSnapshotInteger(*it, "used"),
                                      quotaSnapshotInteger(*it, "remaining")};
}

json quotaBucketJson(const ZelvoQuotaSnapshot::Bucket &bucket)
{
    return json{{"granted", bucket.granted}, {"used", bucket.used}, {"remaining", bucket.remaining}};
}

} // namespace

ZelvoQuotaDecodingError::ZelvoQuotaDecodingError(const QString &message)
    : Error(message)
{
}

QString zelvoInitialGiftRawValue(ZelvoQuotaSnapshot::InitialGift gift)
{
    // With no default label, compilers can warn here when a case is added. Until it is handled, a
    // new case would be written as "granted".
    switch (gift) {
    case ZelvoQuotaSnapshot::InitialGift::Granted:
        break;
    }
    return QStringLiteral("granted");
}

ZelvoQuotaSnapshot ZelvoQuotaSnapshot::decode(const QByteArray &text)
{
    // Depth is checked before the parser sees the text, and too deep a report gets its own
    // message, apart from "not JSON".
    if (!jsonNestingWithin(std::string_view(text.constData(), std::size_t(text.size()))))
        throw ZelvoQuotaDecodingError(QStringLiteral("credit report: ") + jsonNestingRefusal());
    const json object = json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded())
        throw ZelvoQuotaDecodingError(QStringLiteral("credit report: not JSON"));
    if (!object.is_object())
        throw ZelvoQuotaDecodingError(QStringLiteral("credit report: not a JSON object"));
    ZelvoQuotaSnapshot snapshot;
    snapshot.identityKind = quotaSnapshotText(object, "identityKind");
    // Counts are kept as sent: a negative one passes, and used plus remaining need not equal
    // granted.
    snapshot.creditsGranted = quotaSnapshotInteger(object, "creditsGranted");
    snapshot.creditsUsed = quotaSnapshotInteger(object, "creditsUsed");
    snapshot.creditsRemaining = quotaSnapshotInteger(object, "creditsRemaining");
    snapshot.exhausted = quotaSnapshotBool(object, "exhausted");
    snapshot.poolExhausted = quotaSnapshotBool(object, "poolExhausted");
    snapshot.month = quotaSnapshotText(object, "month");
    snapshot.gift = quotaSnapshotBucket(object, "gift");
    snapshot.paid = quotaSnapshotBucket(object, "paid");
    snapshot.giftPoolClosed = quotaSnapshotOptionalBool(object, "giftPoolClosed");
    snapshot.bannedUntilTopup = quotaSnapshotOptionalBool(object, "bannedUntilTopup");
    // "granted" is the only case; whatever else the relay writes there (or nothing) reads as granted.
    snapshot.initialGift = InitialGift::Granted;
    return snapshot;
}

QByteArray ZelvoQuotaSnapshot::encode() const
{
    // This JSON type keeps its keys sorted, so the output is alphabetical whatever the order here,
    // and the buckets added below fall into place. Equal snapshots therefore give equal bytes.
    json object{{"identityKind", identityKind.toStdString()},
                {"creditsGranted", creditsGranted},
                {"creditsUsed", creditsUsed},
                {"creditsRemaining", creditsRemaining},
                {"exhausted", exhausted},
                {"poolExhausted", poolExhausted},
                {"month", month.toStdString()},
                {"giftPoolClosed", giftPoolClosed},
                {"bannedUntilTopup", bannedUntilTopup},
                {"initialGift", zelvoInitialGiftRawValue(initialGift).toStdString()}};
    if (gift)
        object["gift"] = quotaBucketJson(*gift);
    if (paid)
        object["paid"] = quotaBucketJson(*paid);
    return QByteArray::fromStdString(object.dump());
}

} // namespace zelvo
