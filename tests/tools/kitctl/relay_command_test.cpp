// `kitctl relay identity`, `relay error-code` and `ai describe` run as processes.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Standard error is not kept, so a usage error shows here through its status only.
struct RelayRun
{
    int status = -1;
    json out;
};

// Removes the relay address from the inherited environment, so the result does not depend on the
// tester's setup. With no input, the channel is closed at once and the child reads an empty
// stream.
RelayRun runRelayKitctl(const QStringList &args, const QByteArray &input = {}, const QString &language = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ZELVO_RELAY_BASE_URL"));
    // Both variables are set because an inherited LANGUAGE can outrank LC_ALL when the language of
    // messages is chosen. Without a language the child keeps the tester's own.
    if (!language.isEmpty()) {
        environment.insert(QStringLiteral("LANGUAGE"), language);
        environment.insert(QStringLiteral("LC_ALL"), language);
    }
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), args);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(u' ').toStdString();
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false)};
}

TEST(RelayCommand, IdentityAndErrorCodes)
{
    // The token is returned exactly as given, with its capital E, and not folded to lower case.
    const RelayRun valid = runRelayKitctl({QStringLiteral("relay"), QStringLiteral("identity"),
                                           QStringLiteral("123E4567-e89b-42d3-a456-426614174000")});
    EXPECT_EQ(valid.out, (json{{"valid", true}, {"token", "123E4567-e89b-42d3-a456-426614174000"}}));
    // Apart from letter case, only the digit that opens the third group changes, from 4 to 9. This
    // is the version digit of a UUID, so the right shape alone is not enough.
    const RelayRun invalid = runRelayKitctl({QStringLiteral("relay"), QStringLiteral("identity"),
                                             QStringLiteral("123e4567-e89b-92d3-a456-426614174000")});
    EXPECT_EQ(invalid.out, (json{{"valid", false}, {"token", nullptr}}));

    struct Row
    {
        QStringList args;
        QByteArray body;
        json expected;
    };
    // The first row takes the code from the body. In the second, header and body disagree and the
    // header wins. In the third, a header that is present but empty gives the code "", which stays
    // distinct from the null of the last row, where there is no header and the body is not JSON.
    const Row rows[] = {
        {{QStringLiteral("--status"), QStringLiteral("402")}, QByteArrayLiteral("{\"error\":{\"code\":\"quota_exhausted\"}}"),
         {{"code", "quota_exhausted"}, {"error", "builtinQuotaExhausted"}}},
        {{QStringLiteral("--status"), QStringLiteral("429"), QStringLiteral("--header"), QStringLiteral("paid_daily_limited")},
         QByteArrayLiteral("{\"error\":{\"code\":\"quota_exhausted\"}}"),
         {{"code", "paid_daily_limited"}, {"error", "rateLimited"}}},
        {{QStringLiteral("--status"), QStringLiteral("400"), QStringLiteral("--header"), QString()}, {},
         {{"code", ""}, {"error", nullptr}}},
        {{QStringLiteral("--status"), QStringLiteral("503")}, QByteArrayLiteral("oops"), {{"code", nullptr}, {"error", nullptr}}},
    };
    for (const Row &row : rows) {
        const RelayRun run = runRelayKitctl(QStringList{QStringLiteral("relay"), QStringLiteral("error-code")} + row.args, row.body);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, row.expected) << row.args.join(u' ').toStdString();
    }
    // A missing status, a status that is not a number and an unknown subcommand each end with 2,
    // unlike an unrecognised error code, which still ends with 0.
    EXPECT_EQ(runRelayKitctl({QStringLiteral("relay"), QStringLiteral("error-code")}).status, 2);
    EXPECT_EQ(runRelayKitctl({QStringLiteral("relay"), QStringLiteral("error-code"), QStringLiteral("--status"),
                              QStringLiteral("abc")}).status, 2);
    EXPECT_EQ(runRelayKitctl({QStringLiteral("relay"), QStringLiteral("nothing")}).status, 2);
}

TEST(RelayCommand, DescribeReadsWhatAiCompletePrints)
{
    // The first entry is a whole result with its error nested beside "committed"; the others are
    // bare error objects. The command has to accept both shapes in one list.
    const json errors = json::array({
        {{"error", {{"case", "rateLimited"}, {"detail", ""}, {"description", "rateLimited"}}}, {"committed", true}},
        {{"case", "network"}, {"detail", "Connection refused"}},
        {{"case", "invalidResponse"}, {"detail", "{\"error\":{\"message\":\" too long \"}}"}},
        {{"case", "responseDefect"}, {"detail", "empty response"}},
        {{"case", "other"}, {"detail", ""}, {"description", "disk full"}},
    });
    const RelayRun english = runRelayKitctl({QStringLiteral("ai"), QStringLiteral("describe")},
                                            QByteArray::fromStdString(errors.dump()), QStringLiteral("en_GB.UTF-8"));
    ASSERT_EQ(english.status, 0);
    // Stops the test if the count is wrong, before the entries are indexed.
    ASSERT_EQ(english.out.size(), 5u);
    // "current" follows the language of the run, while canonicalZhHans stays Chinese even in this
    // English run.
    EXPECT_EQ(english.out[0], (json{{"current", "Rate limited"}, {"canonicalZhHans", "请求被限流"}, {"sanitizedDetail", nullptr}}));
    EXPECT_EQ(english.out[1]["current"], "Network error: Connection refused");
    EXPECT_EQ(english.out[1]["canonicalZhHans"], "网络错误：Connection refused");
    // The detail is itself JSON, {"error":{"message":" too long "}}. The message is taken out of
    // it and trimmed before it is shown.
    EXPECT_EQ(english.out[2]["canonicalZhHans"], "响应无法解析：too long");
    EXPECT_EQ(english.out[2]["sanitizedDetail"], "too long");
    // The detail "empty response" is left out of the canonical text, which here is the same
    // sentence as for invalidResponse but without the part after the colon.
    EXPECT_EQ(english.out[3]["canonicalZhHans"], "响应无法解析");
    // This case has no detail, so its own description is what is shown.
    EXPECT_EQ(english.out[4]["current"], "disk full");

    // A single object as input gives a single object back and not a list of one.
    const RelayRun single = runRelayKitctl({QStringLiteral("ai"), QStringLiteral("describe")},
                                           QByteArrayLiteral("{\"case\":\"builtinTopupRequired\"}"),
                                           QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(single.out["current"], "Zelvo AI 已暂停，充值后恢复。");
    EXPECT_EQ(runRelayKitctl({QStringLiteral("ai"), QStringLiteral("describe")}, QByteArrayLiteral("not json")).status, 2);
}

} // namespace
} // namespace zelvo
