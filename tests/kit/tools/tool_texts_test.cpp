// The write tools' names and summaries as the user sees them: the table's texts are the descriptors' own, and a tool
// the table does not know shows its descriptor.

#include "kit/agent/agent_tool_localization.h"
#include "kit/tools/tool.h"
#include "kit/tools/tool_registry.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(ToolTexts, RegisteredToolsAreTheTableSourceTexts)
{
    // A tool without table keys ends the test here, since the two comparisons below dereference
    // them. The source texts are UTF-8 bytes and are decoded before the comparison.
    for (const auto &tool : ToolRegistry::builtins().tools()) {
        const ToolMetadata &metadata = tool->metadata();
        const auto keys = AgentToolLocalization::keys(metadata.id);
        ASSERT_TRUE(keys) << metadata.id.toStdString();
        EXPECT_EQ(QString::fromUtf8(AgentToolLocalization::sourceText(keys->displayName)), metadata.displayName);
        EXPECT_EQ(QString::fromUtf8(AgentToolLocalization::sourceText(keys->summary)), metadata.summary);
    }
}

TEST(ToolTexts, PresentationFollowsTheInterfaceLanguage)
{
    // Taken once, outside the language scopes: the same descriptor has to answer in whichever
    // language is active at the moment of the call.
    const ToolMetadata &search = ToolRegistry::builtins().tool(u"search")->metadata();
    {
        // The guard needs a name. An unnamed one would be destroyed at the semicolon, before the
        // expectations run.
        const auto texts = ScopedKitTexts::chinese();
        EXPECT_EQ(search.presentationDisplayName(), QStringLiteral("搜索"));
        // The Chinese summary is the descriptor's own text, so the descriptors hold the Chinese
        // wording and English comes from a translation.
        EXPECT_EQ(search.presentationSummary(), search.summary);
    }
    {
        const auto texts = ScopedKitTexts::english();
        EXPECT_EQ(search.presentationDisplayName(), QStringLiteral("Search"));
        EXPECT_TRUE(search.presentationSummary().startsWith(QStringLiteral("Finds the files that match")));
    }
    const auto texts = ScopedKitTexts::english();
    // With English active, an id the table does not hold still shows its Chinese descriptor texts
    // unchanged.
    ToolMetadata later{.id = QStringLiteral("merge-groups"), .displayName = QStringLiteral("合并组"),
                       .summary = QStringLiteral("把两个组合成一个")};
    EXPECT_EQ(later.presentationDisplayName(), QStringLiteral("合并组"));
    EXPECT_EQ(later.presentationSummary(), QStringLiteral("把两个组合成一个"));
}

} // namespace
} // namespace zelvo::test
