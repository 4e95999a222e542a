// The texts under which the agent's tools and runs are shown: tool names and summaries in the interface language,
// and the message of a run that spent its read calls, with the path of its steps.

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_step.h"
#include "kit/agent/agent_tool_localization.h"
#include "kit/agent/agent_trace_localization.h"
#include "kit/agent/read_tool.h"
#include "kit/agent/read_tool_registry.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

AgentStep textsStep(const QString &displayName, const QString &resultText)
{
    AgentStep step;
    step.displayName = displayName;
    step.resultText = resultText;
    return step;
}

// Counts visible characters, the unit in which the message limit is checked below. The finder
// starts at position 0, so each boundary it reaches closes one character. It returns -1 at the
// end, and an empty text counts 0.
int textsGraphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

using Trace = AgentTraceLocalization;

TEST(AgentTraceTexts, ChinesePathShowsFirstResultLines)
{
    // The first result has two lines, and only "A" may reach the message. Each entry is label,
    // name, colon and that line.
    const QList<AgentStep> steps{textsStep(QStringLiteral("查组结构"), QStringLiteral("A\n第二行")),
                                 textsStep(QStringLiteral("查文件"), QStringLiteral("B"))};
    EXPECT_EQ(Trace::exhaustedMessage(steps, Trace::Context::forLocalization(QStringLiteral("zh-Hans"))),
              QStringLiteral("查了 2 步仍未收敛。查证路径：①查组结构：A；②查文件：B"));
}

TEST(AgentTraceTexts, EnglishPathShowsNamesOnly)
{
    // The results "A" and "B" are given but must not show up: the English message leaves out raw
    // results, which may be in another language.
    const QList<AgentStep> steps{textsStep(QStringLiteral("Look Up Groups"), QStringLiteral("A")),
                                 textsStep(QStringLiteral("Look Up Files"), QStringLiteral("B"))};
    EXPECT_EQ(Trace::exhaustedMessage(steps, Trace::Context::forLocalization(QStringLiteral("en"))),
              QStringLiteral("Still no answer after 2 steps. Steps taken: ①Look Up Groups; ②Look Up Files"));
    // A single step also needs the singular "1 step".
    EXPECT_EQ(Trace::exhaustedMessage({steps.first()}, Trace::Context::forLocalization(QStringLiteral("en"))),
              QStringLiteral("Still no answer after 1 step. Steps taken: ①Look Up Groups"));
}

TEST(AgentTraceTexts, ResultLinesTable)
{
    struct Row
    {
        QString result;
        QString entry;
    };
    // Leading line breaks are skipped to find the first line with text. When there is none, the
    // entry still keeps its name and colon, so the path shows that the step ran.
    const Row rows[] = {
        {QStringLiteral("\n\n首行\n次行"), QStringLiteral("①查文件：首行")},
        {QString(), QStringLiteral("①查文件：")},
        {QStringLiteral("\n\n"), QStringLiteral("①查文件：")},
        // A result line is model-facing text; a tab in it does not reach the message.
        {QStringLiteral("总数\t3"), QStringLiteral("①查文件：总数 3")},
    };
    const auto context = Trace::Context::forLocalization(QStringLiteral("zh-Hans"));
    for (const Row &row : rows) {
        EXPECT_EQ(Trace::exhaustedMessage({textsStep(QStringLiteral("查文件"), row.result)}, context),
                  QStringLiteral("查了 1 步仍未收敛。查证路径：") + row.entry)
            << row.result.toStdString();
    }
}

TEST(AgentTraceTexts, StepLabels)
{
    // The index is zero-based: 0 gives the label for step one. Circled digits end at index 8, and
    // from index 9 the label is a plain number with a full stop.
    EXPECT_EQ(Trace::stepLabel(0), QStringLiteral("①"));
    EXPECT_EQ(Trace::stepLabel(8), QStringLiteral("⑨"));
    EXPECT_EQ(Trace::stepLabel(9), QStringLiteral("10."));
    EXPECT_EQ(Trace::stepLabel(10), QStringLiteral("11."));
}

TEST(AgentTraceTexts, LongTraceIsCutToTheMessageLength)
{
    // Each step brings 5 characters of name and 60 of result, so twelve offer 780 before labels
    // and separators, enough to force a cut.
    QList<AgentStep> steps;
    for (int i = 0; i < 12; ++i)
        steps << textsStep(QStringLiteral("读文件理解"), QString(60, QChar(u'字')));
    const QString message =
        Trace::exhaustedMessage(steps, Trace::Context::forLocalization(QStringLiteral("zh-Hans")));
    // Equality matters here: the cut message must fill the limit, not merely stay below it.
    EXPECT_EQ(textsGraphemeCount(message), AgentLimits::messageClip);
    EXPECT_TRUE(message.startsWith(QStringLiteral("查了 12 步仍未收敛。查证路径：①读文件理解：字")));

    // Empty results keep this message short enough for its end to survive, which lets the test see
    // the tenth label in place.
    QList<AgentStep> ten;
    for (int i = 0; i < 10; ++i)
        ten << textsStep(QStringLiteral("查文件"), QString());
    EXPECT_TRUE(Trace::exhaustedMessage(ten, Trace::Context::forLocalization(QStringLiteral("zh-Hans")))
                    .endsWith(QStringLiteral("；10.查文件：")));
}

TEST(AgentTraceTexts, RawResultsFollowTheLocalizationIdentifier)
{
    struct Row
    {
        const char *localization;
        bool raw;
    };
    // "ZH-Hant" shows that letter case is ignored and that Chinese variants count alike. French
    // behaves like English and leaves raw results out.
    for (const Row row : {Row{"zh-Hans", true}, Row{"ZH-Hant", true}, Row{"en", false}, Row{"fr", false}}) {
        EXPECT_EQ(Trace::Context::forLocalization(QString::fromLatin1(row.localization)).includesRawProtocolResult,
                  row.raw)
            << row.localization;
    }
    {
        // The object must be named to stay alive through the check. The braces end its life before
        // the next block sets up the other language.
        const auto texts = test::ScopedKitTexts::english();
        EXPECT_FALSE(Trace::Context::current().includesRawProtocolResult);
    }
    {
        const auto texts = test::ScopedKitTexts::chinese();
        EXPECT_TRUE(Trace::Context::current().includesRawProtocolResult);
    }
}

TEST(AgentToolTexts, ReadToolsShowTheirDescriptorsInChinese)
{
    const auto texts = test::ScopedKitTexts::chinese();
    // For every built-in tool the Chinese catalog must repeat the descriptor's own name and
    // summary. Changing a descriptor's wording therefore means changing the catalog too.
    for (const auto &tool : ReadToolRegistry::builtins().tools()) {
        const ReadToolMetadata &metadata = tool->metadata();
        EXPECT_EQ(metadata.presentationDisplayName(), metadata.displayName) << metadata.id.toStdString();
        EXPECT_EQ(metadata.presentationSummary(), metadata.summary) << metadata.id.toStdString();
    }
    // The summary states the limit of 10 ids per call, and the next test looks for the same number
    // in English. Keep both in step.
    const ReadToolMetadata &understanding = ReadToolRegistry::builtins().tool(QStringLiteral("get_understanding"))->metadata();
    EXPECT_TRUE(understanding.presentationSummary().contains(QStringLiteral("一次最多 10 个 id")));
}

TEST(AgentToolTexts, EnglishNamesAndUnknownTools)
{
    const auto texts = test::ScopedKitTexts::english();
    const ReadToolRegistry &registry = ReadToolRegistry::builtins();
    EXPECT_EQ(registry.tool(QStringLiteral("list_groups"))->metadata().presentationDisplayName(),
              QStringLiteral("Look Up Groups"));
    EXPECT_TRUE(registry.tool(QStringLiteral("get_understanding"))
                    ->metadata()
                    .presentationSummary()
                    .contains(QStringLiteral("at most 10 ids per call")));

    // This id has no entry in the localization table, so the descriptor's own texts are shown, in
    // Chinese even though the interface is English.
    const ReadToolMetadata later{QStringLiteral("list_tags"), QStringLiteral("查标签"), QStringLiteral("列出标签"),
                                JSONSchema::object({}, {}), false};
    EXPECT_EQ(later.presentationDisplayName(), QStringLiteral("查标签"));
    EXPECT_EQ(later.presentationSummary(), QStringLiteral("列出标签"));
}

TEST(AgentToolTexts, TableHasTwoKeysPerToolInOrder)
{
    const QList<AgentToolLocalization::Key> &keys = AgentToolLocalization::allKeys();
    // Seventeen tools with a name and a summary each make 34 keys. A new tool raises both counts.
    ASSERT_EQ(keys.size(), 34);
    ASSERT_EQ(AgentToolLocalization::toolIds().size(), 17);
    // Each key's numeric value must equal its place in the list, so the enum and the list have to
    // be extended in the same order.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(int(keys.at(i)), i);
    // The lookup by id is exact: "file-action" finds its pair of keys, while "File-Action" finds
    // nothing.
    const auto found = AgentToolLocalization::keys(u"file-action");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayName, AgentToolLocalization::Key::FileActionDisplayName);
    EXPECT_EQ(found->summary, AgentToolLocalization::Key::FileActionSummary);
    EXPECT_FALSE(AgentToolLocalization::keys(u"File-Action"));
    // The Chinese catalog shows the Linux file manager where the source names the macOS one.
    EXPECT_TRUE(AgentToolLocalization::localized(AgentToolLocalization::Key::FileActionSummary,
                                                 agentTextContext(QStringLiteral("zh-Hans")))
                    .contains(QStringLiteral("在文件管理器中定位")));
}

} // namespace
} // namespace zelvo
