// `kitctl relay credits|balance|recovery` run as a process: the credit formatter, the balance card of a quota report
// and the kind of a refusal.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Both streams are kept as JSON; text that does not parse becomes a discarded value.
struct RelayBalanceRun
{
    int status = -1;
    json out;
    json error;
};

// The input is queued and the write channel then closed, which gives a command reading standard
// input its end of file; left open, such a command would wait until the timeout. Standard error is
// parsed as a whole, so it must hold one JSON document and nothing else.
RelayBalanceRun runRelayBalance(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("relay")} + args);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(u' ').toStdString();
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

// An overdrawn account: 1000 - 1020 gives -20 in total, matching the gift bucket's 0 plus the paid
// bucket's 10 - 30 = -20. Both exhausted and bannedUntilTopup are true, so the tests can see which
// of them decides.
const char *const kRelayBalanceReport
    = R"({"identityKind":"installation","creditsGranted":1000,"creditsUsed":1020,"creditsRemaining":-20,)"
      R"("exhausted":true,"poolExhausted":true,"month":"2026-12","bannedUntilTopup":true,)"
      R"("gift":{"granted":100,"used":100,"remaining":0},"paid":{"granted":10,"used":30,"remaining":-20}})";

TEST(RelayBalanceCommand, CreditsFormatsWithTheMinusSignAndEnglishGrouping)
{
    // The UTF-8 bytes of U+2212, the typographic minus sign, and not the ASCII hyphen that the
    // input uses.
    const std::string minus = "\xE2\x88\x92";
    // The last amount is the lowest signed 64-bit value. Its magnitude is one more than the
    // highest such value, so formatting it by negating first would overflow.
    const std::pair<const char *, std::string> cases[] = {
        {"0", "0"},
        {"1234567", "1,234,567"},
        {"-1234", minus + "1,234"},
        {"-9223372036854775808", minus + "9,223,372,036,854,775,808"},
    };
    for (const auto &[amount, text] : cases) {
        const RelayBalanceRun run = runRelayBalance({QStringLiteral("credits"), QString::fromLatin1(amount)});
        ASSERT_EQ(run.status, 0) << amount;
        EXPECT_EQ(run.out["text"], text) << amount;
    }
    // 9223372036854775808 is one above the highest signed 64-bit value and must be refused, not
    // wrapped around or capped.
    for (const char *bad : {"12.5", "abc", "9223372036854775808"}) {
        const RelayBalanceRun run = runRelayBalance({QStringLiteral("credits"), QString::fromLatin1(bad)});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(run.error["error"]["kind"], "usage") << bad;
    }
}

TEST(RelayBalanceCommand, BalanceWorksOutTheCard)
{
    const RelayBalanceRun run = runRelayBalance({QStringLiteral("balance")}, kRelayBalanceReport);
    ASSERT_EQ(run.status, 0);
    // The headline figure stops at zero although the report says -20; the paid bucket below keeps
    // its negative remainder.
    EXPECT_EQ(run.out["remainingCredits"], 0);
    // Suspension wins over exhaustion when the report carries both flags.
    EXPECT_EQ(run.out["status"], "suspended");
    EXPECT_EQ(run.out["breakdown"]["kind"], "buckets");
    EXPECT_EQ(run.out["breakdown"]["gift"]["text"], "0 / 100");
    EXPECT_EQ(run.out["breakdown"]["paid"]["remaining"], -20);

    // The input is valid JSON but lacks the other fields of a report. That counts as a failure of
    // the data, status 1, and not as a usage error.
    const RelayBalanceRun broken = runRelayBalance({QStringLiteral("balance")}, R"({"creditsGranted":1})");
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.error.contains("error"));
}

TEST(RelayBalanceCommand, RecoveryLetsANamedReasonDecide)
{
    test::TempDir dir;
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.json"));
    QFile file(snapshot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kRelayBalanceReport);
    // Closing writes out what QFile still buffers, so the child process finds the complete report.
    file.close();
    // Without a reason or a snapshot the kind is "exhausted". The snapshot alone gives "suspended"
    // because of its ban flag, but in the third case --reason exhausted overrides that same
    // snapshot. The reason topupRequired leads to the same kind as the ban flag does.
    const std::pair<QStringList, const char *> cases[] = {
        {{}, "exhausted"},
        {{QStringLiteral("--snapshot"), snapshot}, "suspended"},
        {{QStringLiteral("--reason"), QStringLiteral("exhausted"), QStringLiteral("--snapshot"), snapshot},
         "exhausted"},
        {{QStringLiteral("--reason"), QStringLiteral("maintenance")}, "maintenance"},
        {{QStringLiteral("--reason"), QStringLiteral("topupRequired")}, "suspended"},
    };
    for (const auto &[args, kind] : cases) {
        const RelayBalanceRun run = runRelayBalance(QStringList{QStringLiteral("recovery")} + args);
        ASSERT_EQ(run.status, 0) << args.join(u' ').toStdString();
        EXPECT_EQ(run.out["kind"], kind) << args.join(u' ').toStdString();
        EXPECT_EQ(run.out["actions"], json::array({"useOwnKey"}));
    }
    // A reason that is not known and a snapshot file that does not exist both count as usage
    // errors, not as a fallback to the default kind.
    EXPECT_EQ(runRelayBalance({QStringLiteral("recovery"), QStringLiteral("--reason"), QStringLiteral("soon")}).status,
              2);
    EXPECT_EQ(runRelayBalance({QStringLiteral("recovery"), QStringLiteral("--snapshot"), dir.filePath("missing")}).status,
              2);
}

} // namespace
} // namespace zelvo
