/*
 * Checks the rules that decide what a crash report looks like and where it may go, without a
 * network or files. Raw payloads are reduced to their crash part, wrapped into an envelope with
 * fixed keys, and recognized again by schema. Further tests cover the derived values: file name,
 * capture time, system version, endpoint and app identity. Most tests are tables of input and
 * expected result, and the input is printed when a row fails.
 */
#include "kit/crash_reports/crash_report_envelope.h"

#include "kit/crash_reports/app_identity.h"
#include "tests/support/scoped_environment.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

namespace Envelope = CrashReportEnvelope;

// A null expectation means the payload is refused. crashDiagnostics must be a non-empty array
// inside a top-level object, so an empty list, an object in its place and a wrapping array all
// fail. Accepted payloads keep only the crash part and the two time stamps, and keys come out
// sorted even inside the diagnostics: z,a becomes a,z.
TEST(CrashReportEnvelope, OnlyPayloadsWithCrashDiagnosticsAreCrashes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"not json", nullptr},
        {"[{\"crashDiagnostics\":[1]}]", nullptr},
        {"{\"hangDiagnostics\":[{}]}", nullptr},
        {"{\"crashDiagnostics\":[]}", nullptr},
        {"{\"crashDiagnostics\":{}}", nullptr},
        {"{\"crashDiagnostics\":[{\"signal\":11}],\"hangDiagnostics\":[{}],\"timeStampEnd\":\"b\","
         "\"timeStampBegin\":\"a\",\"other\":1}",
         "{\"crashDiagnostics\":[{\"signal\":11}],\"timeStampBegin\":\"a\",\"timeStampEnd\":\"b\"}"},
        {"{\"crashDiagnostics\":[{\"z\":1,\"a\":2}]}", "{\"crashDiagnostics\":[{\"a\":2,\"z\":1}]}"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        const std::optional<QByteArray> reduced = Envelope::crashPayload(QByteArray(input));
        if (!expected) {
            EXPECT_FALSE(reduced.has_value());
        } else {
            // The fallback text turns a wrongly refused payload into a readable mismatch instead
            // of an exception.
            EXPECT_EQ(reduced.value_or("none"), QByteArray(expected));
        }
    }
}

TEST(CrashReportEnvelope, TheEnvelopeIsCompactWithItsKeysInOrderAndTheRunningArchitecture)
{
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-01-31T08:15:30Z"), Qt::ISODate);
    const QByteArray envelope =
        Envelope::make("{\"crashDiagnostics\":[1]}", AppIdentity{"id.app", "1.2.3", "45"}, at,
                       Envelope::currentArch(), QStringLiteral("6.1.0"))
            .value();
    // Compared byte for byte, so key order and the lack of spaces are part of the format. The
    // architecture is taken from Qt at run time so that the test holds on any processor.
    const QByteArray expected = "{\"app\":{\"build\":\"45\",\"bundleId\":\"id.app\",\"version\":\"1.2.3\"},"
                                "\"arch\":\""
        + QSysInfo::currentCpuArchitecture().toUtf8()
        + "\",\"capturedAt\":\"2025-01-31T08:15:30Z\",\"os\":{\"version\":\"6.1.0\"},"
          "\"payload\":{\"crashDiagnostics\":[1]},\"schema\":\"zelvo.crash-report/1\",\"source\":\"metrickit\"}";
    EXPECT_EQ(envelope, expected);
    EXPECT_TRUE(Envelope::isEnvelope(envelope));
    EXPECT_EQ(Envelope::pendingFileName(at, QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F")),
              QStringLiteral("2025-01-31T08-15-30Z-0A1B2C3D-0000-4000-8000-00000000000F.json"));
    // A capture time off UTC is written in UTC, whole seconds.
    EXPECT_EQ(Envelope::capturedAtText(at.addMSecs(999).toOffsetFromUtc(3600)), QStringLiteral("2025-01-31T08:15:30Z"));
}

// Both the exact schema text and a payload are required. Another version number, a missing key or
// a lost closing brace is enough to refuse the bytes, and a sweep deletes such files unsent.
TEST(CrashReportEnvelope, OnlyObjectsOfTheSchemaAreEnvelopes)
{
    const std::pair<const char *, bool> cases[] = {
        {"{\"schema\":\"zelvo.crash-report/1\",\"payload\":{}}", true},
        {"{\"schema\":\"zelvo.crash-report/2\",\"payload\":{}}", false},
        {"{\"schema\":\"zelvo.crash-report/1\"}", false},
        {"{\"payload\":{}}", false},
        {"[\"zelvo.crash-report/1\"]", false},
        {"{\"schema\":\"zelvo.crash-report/1\",\"payload\":{}", false},
        {"", false},
        {"secret notes", false},
    };
    for (const auto &[bytes, envelope] : cases)
        EXPECT_EQ(Envelope::isEnvelope(QByteArray(bytes)), envelope) << bytes;
}

TEST(CrashReportEnvelope, TheSystemVersionIsTheKernelReleasesThreeNumbers)
{
    const std::pair<const char *, const char *> cases[] = {
        {"6.1.0-28-amd64", "6.1.0"}, {"5.15.167.4-microsoft-standard-WSL2", "5.15.167"},
        {"6.8", "6.8.0"},            {"6", "6.0.0"},
        {"6.10.3+rpt", "6.10.3"},    {"weird", "0.0.0"},
        {"", "0.0.0"},
    };
    for (const auto &[release, version] : cases)
        EXPECT_EQ(Envelope::osVersionFromRelease(QString::fromLatin1(release)), QString::fromLatin1(version)) << release;
    // The running kernel differs per machine, so only the shape can be checked: two dots, hence
    // three parts.
    EXPECT_EQ(Envelope::currentOsVersion().count(QLatin1Char('.')), 2);
}

// Plain http is accepted for loopback hosts only, and the host must match as a whole:
// 127.0.0.1.example starts like a loopback address but is refused. A user name and password in the
// address rule it out even with https, and loopback doesn't help another scheme such as ftp.
TEST(CrashReportEnvelope, TheAddressNeedsHttpsOrLoopbackHttpAndTheEnvironmentOverridesTheBuild)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://reports.example/api/crash-reports", true},
        {"http://127.0.0.1:8080/api/crash-reports", true},
        {"http://localhost:9/x", true},
        {"http://[::1]:9/x", true},
        {"http://reports.example/api/crash-reports", false},
        {"http://127.0.0.1.example/x", false},
        {"https://user:pw@reports.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"not a url", false},
    };
    for (const auto &[text, accepted] : cases)
        EXPECT_EQ(Envelope::acceptableEndpoint(QString::fromLatin1(text)), accepted) << text;

    test::ScopedEnv env;
    // Removes a value inherited from the shell first, or the check of the built-in address would
    // depend on who runs the test.
    env.unset("ZELVO_CRASH_REPORT_URL");
    EXPECT_TRUE(Envelope::resolveEndpoint().isEmpty()) << "this build has no address";
    env.set("ZELVO_CRASH_REPORT_URL", "http://127.0.0.1:4000/api/crash-reports");
    EXPECT_EQ(Envelope::resolveEndpoint(), QUrl(QStringLiteral("http://127.0.0.1:4000/api/crash-reports")));
    env.set("ZELVO_CRASH_REPORT_URL", "http://reports.example/api/crash-reports");
    // An override passes through the same acceptance rule, and a refused one leaves the endpoint
    // empty.
    EXPECT_TRUE(Envelope::resolveEndpoint().isEmpty());
}

TEST(AppIdentity, MissingValuesFallBack)
{
    EXPECT_EQ(AppIdentity::fromInfo(std::nullopt, std::nullopt, std::nullopt),
              (AppIdentity{"ai.zelvo.app", "0", "0"}));
    // A null string counts as missing, just like nullopt, so the default bundle id takes its
    // place.
    EXPECT_EQ(AppIdentity::fromInfo(QString(), QStringLiteral("2.0"), std::nullopt),
              (AppIdentity{"ai.zelvo.app", "2.0", "0"}));
    EXPECT_EQ(AppIdentity::fromInfo(QStringLiteral("x.y"), QStringLiteral("2.0"), QStringLiteral("7")),
              (AppIdentity{"x.y", "2.0", "7"}));
    const AppIdentity own = AppIdentity::fromMainBundle();
    EXPECT_EQ(own.bundleId, QStringLiteral("ai.zelvo.app"));
    EXPECT_FALSE(own.version.isEmpty());
}

} // namespace
} // namespace zelvo
