/*
 * Pins how a suite name is built from an application id: a fixed prefix followed by the end of the
 * id's SHA-256 digest in hex.
 */
#include "kit/telemetry/usage_analytics_suite.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(UsageAnalyticsSuite, TheNameEndsInTheLastTwelveDigitsOfTheIdsDigest)
{
    // SHA-256("") = e3b0c442…7852b855; SHA-256("abc") = ba7816bf…f20015ad.
    const std::pair<const char *, const char *> cases[] = {
        {"", "ai.zelvo.analytics.991b7852b855"},
        {"abc", "ai.zelvo.analytics.ff61f20015ad"},
    };
    for (const auto &[id, name] : cases)
        EXPECT_EQ(usageAnalyticsSuiteName(QString::fromUtf8(id)), QString::fromLatin1(name)) << id;
    // The id is hashed without case folding, so ids that differ only in case get separate suites.
    EXPECT_NE(usageAnalyticsSuiteName(QStringLiteral("A")), usageAnalyticsSuiteName(QStringLiteral("a")));
}

} // namespace
} // namespace zelvo
