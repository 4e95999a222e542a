// `kitctl agent texts` as a process: the tool and trace texts in each shipped language.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

nlohmann::json runAgentTexts(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("agent"), QStringLiteral("texts")} + args);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
}

TEST(AgentTextsCommand, EachLanguageHasEveryToolAndTraceText)
{
    struct Row
    {
        const char *localization;
        bool raw;
        const char *listGroups;
        const char *separator;
        const char *understandingCap;
    };
    const Row rows[] = {
        {"zh-Hans", true, "查组结构", "；", "一次最多 10 个 id"},
        {"en", false, "Look Up Groups", "; ", "at most 10 ids"},
    };
    for (const Row &row : rows) {
        const nlohmann::json out = runAgentTexts({QStringLiteral("--localization"), QString::fromLatin1(row.localization)});
        ASSERT_TRUE(out.is_object()) << row.localization;
        EXPECT_EQ(out["includesRawProtocolResult"], row.raw);
        ASSERT_EQ(out["tools"].size(), 17u);
        EXPECT_EQ(out["tools"][0]["id"], "group-into");
        EXPECT_EQ(out["tools"][14]["id"], "list_groups");
        EXPECT_EQ(out["tools"][14]["displayName"], row.listGroups);
        EXPECT_NE(out["tools"][16]["summary"].get<std::string>().find(row.understandingCap), std::string::npos);
        EXPECT_EQ(out["trace"]["stepSeparator"], row.separator);
        EXPECT_NE(out["trace"]["exhausted"]["other"].get<std::string>().find("%2$@"), std::string::npos);
    }
}

} // namespace
} // namespace zelvo
