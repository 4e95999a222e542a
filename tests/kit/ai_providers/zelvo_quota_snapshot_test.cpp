/*
 * Checks how a quota report is read from JSON, which faults make the reading fail, and what is
 * written back. The edited reports start from one body that holds just the required keys, which is
 * changed, dumped to bytes and decoded, so a failure points at the changed key. Optional keys that
 * are absent or null take defaults, while a missing required key or a value of the wrong shape
 * raises ZelvoQuotaDecodingError. Encoding is checked twice over, as parsed JSON and by decoding
 * it again into an equal snapshot.
 */
#include "kit/ai_providers/zelvo_quota_snapshot.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Holds the seven required keys and no optional one, so unedited it shows the defaults, and
// erasing any one key must make decoding fail. It is returned by value, which keeps a test's edits
// to itself.
json quotaSnapshotTestBody()
{
    return json{{"identityKind", "installation"},
                {"creditsGranted", 100},
                {"creditsUsed", 40},
                {"creditsRemaining", 60},
                {"exhausted", false},
                {"poolExhausted", false},
                {"month", "2026-12"}};
}

// Passing through real bytes makes the spelling of a number count: 40.0 reaches the decoder as
// "40.0", not as "40".
ZelvoQuotaSnapshot quotaSnapshotDecode(const json &body)
{
    return ZelvoQuotaSnapshot::decode(QByteArray::fromStdString(body.dump()));
}

TEST(ZelvoQuotaSnapshotTest, ReadsEveryFieldAndIgnoresUnknownKeys)
{
    json body = quotaSnapshotTestBody();
    body["gift"] = {{"granted", 50}, {"used", 10}, {"remaining", 40}, {"expires", "soon"}};
    // Nine trillion does not fit in 32 bits, so an amount narrowed to an int on the way would come
    // back changed.
    body["paid"] = {{"granted", 9'000'000'000'000LL}, {"used", 0}, {"remaining", 9'000'000'000'000LL}};
    body["giftPoolClosed"] = true;
    body["bannedUntilTopup"] = true;
    body["initialGift"] = "granted";
    body["somethingNew"] = {1, 2, 3};
    const ZelvoQuotaSnapshot snapshot = quotaSnapshotDecode(body);
    EXPECT_EQ(snapshot.identityKind, QStringLiteral("installation"));
    EXPECT_EQ(snapshot.creditsGranted, 100);
    EXPECT_EQ(snapshot.creditsUsed, 40);
    EXPECT_EQ(snapshot.creditsRemaining, 60);
    EXPECT_FALSE(snapshot.exhausted);
    EXPECT_FALSE(snapshot.poolExhausted);
    EXPECT_EQ(snapshot.month, QStringLiteral("2026-12"));
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(snapshot.gift, (ZelvoQuotaSnapshot::Bucket{50, 10, 40}));
    EXPECT_EQ(snapshot.paid, (ZelvoQuotaSnapshot::Bucket{9'000'000'000'000LL, 0, 9'000'000'000'000LL}));
    EXPECT_TRUE(snapshot.giftPoolClosed);
    EXPECT_TRUE(snapshot.bannedUntilTopup);
    EXPECT_EQ(snapshot.initialGift, ZelvoQuotaSnapshot::InitialGift::Granted);
}

TEST(ZelvoQuotaSnapshotTest, OptionalKeysTakeTheirDefaults)
{
    struct Case
    {
        const char *name;
        std::function<void(json &)> edit;
    };
    // The rows must all end in the same defaults. The initial gift is the lenient key: unknown
    // text or even a number reads as Granted, whereas a wrong type in giftPoolClosed fails the
    // whole report, as a later test shows.
    const std::vector<Case> cases = {
        {"absent", [](json &) {}},
        {"null", [](json &body) {
             body["gift"] = nullptr;
             body["paid"] = nullptr;
             body["giftPoolClosed"] = nullptr;
             body["bannedUntilTopup"] = nullptr;
             body["initialGift"] = nullptr;
         }},
        {"unknown initial gift", [](json &body) { body["initialGift"] = "pending_review"; }},
        {"initial gift of another type", [](json &body) { body["initialGift"] = 3; }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        json body = quotaSnapshotTestBody();
        testCase.edit(body);
        const ZelvoQuotaSnapshot snapshot = quotaSnapshotDecode(body);
        EXPECT_EQ(snapshot.gift, std::nullopt);
        EXPECT_EQ(snapshot.paid, std::nullopt);
        EXPECT_FALSE(snapshot.giftPoolClosed);
        EXPECT_FALSE(snapshot.bannedUntilTopup);
        EXPECT_EQ(snapshot.initialGift, ZelvoQuotaSnapshot::InitialGift::Granted);
    }
}

TEST(ZelvoQuotaSnapshotTest, WholeNumbersWrittenWithAFractionPartAreRead)
{
    json body = quotaSnapshotTestBody();
    body["creditsUsed"] = 40.0;
    EXPECT_EQ(quotaSnapshotDecode(body).creditsUsed, 40);
    // Amounts are not limited to zero and above; a negative count is kept as it came.
    body["creditsUsed"] = -3;
    EXPECT_EQ(quotaSnapshotDecode(body).creditsUsed, -3);
}

TEST(ZelvoQuotaSnapshotTest, ReportsThatDoNotFitFailWhole)
{
    struct Case
    {
        const char *name;
        std::function<void(json &)> edit;
    };
    std::vector<Case> cases;
    // The key is captured by value because the lambdas run after this loop has ended; the pointer
    // stays good since it refers to a string literal.
    for (const char *key : {"identityKind", "creditsGranted", "creditsUsed", "creditsRemaining", "exhausted",
                            "poolExhausted", "month"}) {
        cases.push_back({key, [key](json &body) { body.erase(key); }});
    }
    // Null counts as absent only for optional keys; in a required one it is an error.
    cases.push_back({"required null", [](json &body) { body["month"] = nullptr; }});
    cases.push_back({"bucket without used", [](json &body) { body["gift"] = {{"granted", 1}, {"remaining", 1}}; }});
    cases.push_back({"bucket not an object", [](json &body) { body["paid"] = "none"; }});
    cases.push_back({"Boolean as text", [](json &body) { body["exhausted"] = "false"; }});
    cases.push_back({"Boolean as number", [](json &body) { body["poolExhausted"] = 0; }});
    cases.push_back({"optional Boolean as text", [](json &body) { body["giftPoolClosed"] = "yes"; }});
    cases.push_back({"fraction", [](json &body) { body["creditsUsed"] = 1.5; }});
    cases.push_back({"number as text", [](json &body) { body["creditsGranted"] = "100"; }});
    // This is 2^63, one more than the largest signed 64-bit value, so it must be refused rather
    // than wrap to a negative amount.
    cases.push_back({"beyond 64 bits", [](json &body) { body["creditsGranted"] = 9'223'372'036'854'775'808ULL; }});
    cases.push_back({"month as number", [](json &body) { body["month"] = 202612; }});
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        json body = quotaSnapshotTestBody();
        testCase.edit(body);
        // Only this error type passes, so an exception of the JSON library that escaped the
        // decoder would fail the test.
        EXPECT_THROW(quotaSnapshotDecode(body), ZelvoQuotaDecodingError);
    }
    // Covers text that is no JSON at all, and valid JSON whose top level is not an object.
    for (const QByteArray &text : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(""), QByteArray("null")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(ZelvoQuotaSnapshot::decode(text), ZelvoQuotaDecodingError);
    }
}

TEST(ZelvoQuotaSnapshotTest, EncodingWritesTheSameKeysAndBucketsOnlyWhenPresent)
{
    ZelvoQuotaSnapshot snapshot = quotaSnapshotDecode(quotaSnapshotTestBody());
    // Parsing the output first makes the checks independent of key order and spacing.
    const json plain = json::parse(snapshot.encode().toStdString());
    EXPECT_FALSE(plain.contains("gift"));
    EXPECT_FALSE(plain.contains("paid"));
    EXPECT_EQ(plain["giftPoolClosed"], false);
    EXPECT_EQ(plain["bannedUntilTopup"], false);
    EXPECT_EQ(plain["initialGift"], "granted");
    EXPECT_EQ(ZelvoQuotaSnapshot::decode(snapshot.encode()), snapshot);

    snapshot.gift = ZelvoQuotaSnapshot::Bucket{5, 1, 4};
    snapshot.exhausted = true;
    const json withGift = json::parse(snapshot.encode().toStdString());
    EXPECT_EQ(withGift["gift"], (json{{"granted", 5}, {"used", 1}, {"remaining", 4}}));
    EXPECT_EQ(ZelvoQuotaSnapshot::decode(snapshot.encode()), snapshot);
}

} // namespace
} // namespace zelvo
