// The registry of write tools: its fixed order and flags, lookup by id, the prompt's menu lines; and the "search" tool
// through the tool interface.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/search_tool.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// One row of the registry's table: the id, the effect, and the flags wholeSpaceOnly,
/// requiresCurrentSelectionWhenAvailable, sendsContentToProvider, languageAnchorExempt, blockTargeted.
struct RegistryRow
{
    // Rows fill these fields by position, so the field order is the column order of the table.
    // Five of them are bools, and swapping two would still compile.
    const char *id;
    Effect effect;
    bool wholeSpaceOnly;
    bool currentSelection;
    bool sendsContent;
    bool anchorExempt;
    bool blockTargeted;
};

// One-letter names keep the flag columns of the table aligned, so that a set flag stands out as an
// X.
constexpr bool o = false;
constexpr bool X = true;

// Every write tool, in menu order.
const RegistryRow kRegistryTable[] = {
    {"group-into", Effect::Canvas, o, o, o, o, o},
    {"count", Effect::Message, o, o, o, X, o},
    {"partition", Effect::Canvas, o, o, o, o, o},
    {"relocate", Effect::Imperative, o, o, X, o, o},
    {"smart-organize", Effect::Imperative, o, o, X, o, o},
    {"template-rename", Effect::FsPlan, o, o, o, o, o},
    {"smart-rename", Effect::FsPlan, o, o, X, o, o},
    {"smart-group-rename", Effect::Imperative, o, o, X, o, o},
    {"search", Effect::Imperative, o, o, o, X, o},
    {"file-action", Effect::Imperative, o, X, o, X, o},
    {"group-visibility", Effect::Canvas, X, o, o, X, o},
    {"group-stow", Effect::Canvas, X, o, o, X, o},
    {"move-to-slot", Effect::Canvas, o, X, o, X, X},
    {"slot-partition", Effect::Canvas, o, o, o, X, X},
};

// Walks the table and the menu together and moves on in the menu only at a matching id. A row
// without a tool is skipped, but a tool that is missing from the table or out of order stops the
// walk. The next test demands that all the rows are present.
TEST(ToolRegistryTest, BuiltinsFollowTheTableInOrderAndFlags)
{
    const QList<ToolMetadata> menu = ToolRegistry::builtins().menu();
    // Without this an empty menu would pass, since the walk would end with 0 equal to 0.
    ASSERT_FALSE(menu.isEmpty());
    qsizetype next = 0;
    for (const RegistryRow &row : kRegistryTable) {
        if (next < menu.size() && menu[next].id == QLatin1String(row.id)) {
            SCOPED_TRACE(row.id);
            const ToolMetadata &m = menu[next];
            EXPECT_EQ(m.effect, row.effect);
            EXPECT_EQ(m.wholeSpaceOnly, row.wholeSpaceOnly);
            EXPECT_EQ(m.requiresCurrentSelectionWhenAvailable, row.currentSelection);
            EXPECT_EQ(m.sendsContentToProvider, row.sendsContent);
            EXPECT_EQ(m.languageAnchorExempt, row.anchorExempt);
            EXPECT_EQ(m.blockTargeted, row.blockTargeted);
            EXPECT_EQ(m.paramSchema.type(), JSONSchema::Kind::Object);
            ++next;
        }
    }
    // The message is built only on failure, and then next is smaller than the menu's size, so
    // menu[next] exists.
    EXPECT_EQ(next, menu.size()) << "a tool out of order or not in the table: " << menu[next].id.toStdString();
    QStringList ids;
    for (const ToolMetadata &m : menu)
        ids.append(m.id);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "ids are unique";
}

TEST(ToolRegistryTest, AllFourteenToolsStandAtTheirPlaces)
{
    QStringList expected;
    for (const RegistryRow &row : kRegistryTable)
        expected.append(QString::fromUtf8(row.id));
    QStringList ids;
    for (const ToolMetadata &m : ToolRegistry::builtins().menu())
        ids.append(m.id);
    EXPECT_EQ(ids, expected);
    const ToolRegistry &registry = ToolRegistry::builtins();
    // An ASSERT, because the loop below indexes the expected ids by the registry's size, and the
    // comparison of the lists above does not stop the test.
    ASSERT_EQ(registry.tools().size(), 14);
    // Compares pointers: the lookup must return the very object that stands at that place in the
    // list, not an equal one.
    for (qsizetype i = 0; i < registry.tools().size(); ++i)
        EXPECT_EQ(registry.tool(expected[i]), registry.tools().at(i)) << expected[i].toStdString();
    EXPECT_EQ(registry.tool(u"Count"), nullptr);
    EXPECT_EQ(registry.tool(u" count"), nullptr);
}

TEST(ToolRegistryTest, OnlyTheWholeSpaceToolsCarryTheNoteInTheMenu)
{
    // Only the start of the note, up to the scope it demands; the rest of the sentence is pinned
    // further down, where a whole menu text is compared.
    const QString note = QStringLiteral("（此工具 scope 只能用 {\"wholeSpace\":{}}");
    const QStringList lines = ToolRegistry::builtins().menuText().split(u'\n');
    // Holds only while each tool takes exactly one line, so a line break inside a summary or a
    // schema would show up here.
    EXPECT_EQ(lines.size(), ToolRegistry::builtins().tools().size());
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The closing quote belongs to the prefix, so a longer id that begins with "group-stow"
        // would not match.
        const bool wholeSpace = line.startsWith(QStringLiteral("- toolId=\"group-visibility\"")) ||
                                line.startsWith(QStringLiteral("- toolId=\"group-stow\""));
        EXPECT_EQ(line.contains(note), wholeSpace);
    }
}

TEST(ToolRegistryTest, LookupIsExactAndCaseSensitive)
{
    const ToolRegistry &registry = ToolRegistry::builtins();
    ASSERT_TRUE(registry.tool(u"search"));
    EXPECT_EQ(registry.tool(u"search")->metadata().id, "search");
    // The smart-organize texts mention list_groups, yet it is no write tool and must not be found
    // here. The other ids vary case and blanks, or are empty.
    for (const char16_t *id : {u"Search", u" search", u"search ", u"", u"list_groups"})
        EXPECT_EQ(registry.tool(id), nullptr) << QString::fromUtf16(id).toStdString();
}

/// A tool that only has a descriptor, for registries made in tests.
class DescriptorOnlyTool final : public Tool
{
public:
    explicit DescriptorOnlyTool(ToolMetadata metadata) : m_metadata(std::move(metadata)) {}
    // The reference is to a member, so it is valid only as long as the tool lives.
    const ToolMetadata &metadata() const override { return m_metadata; }
    QCoro::Task<SkillResult> run(QSet<QString>, ToolParams, ToolContext) const override
    {
        co_return SkillResult::message(m_metadata.id);
    }

private:
    ToolMetadata m_metadata;
};

TEST(ToolRegistryTest, MenuLinesCarryTheWholeSpaceNoteOnlyWhereTheToolNeedsIt)
{
    ToolMetadata stow{.id = "group-stow",
                      .displayName = "收起/恢复组",
                      .summary = "收起",
                      .paramSchema = JSONSchema::object({}, {}),
                      .effect = Effect::Canvas,
                      .wholeSpaceOnly = true};
    // No schema is given here, yet the menu text below shows the same empty object schema as for
    // the other tool, which sets one explicitly.
    ToolMetadata count{.id = "count", .displayName = "数一数", .summary = "数一数命中多少个文件"};
    // The same descriptor goes in twice as two separate objects. The menu must list both, and the
    // pointer comparison at the end can tell which of them the lookup returned.
    const ToolRegistry registry({std::make_shared<const DescriptorOnlyTool>(count),
                                 std::make_shared<const DescriptorOnlyTool>(stow),
                                 std::make_shared<const DescriptorOnlyTool>(count)});
    EXPECT_EQ(registry.menuText(),
              QStringLiteral("- toolId=\"count\"（数一数）：数一数命中多少个文件 "
                             "参数schema={\"properties\":{},\"required\":[],\"type\":\"object\"}\n"
                             "- toolId=\"group-stow\"（收起/恢复组）：收起（此工具 scope 只能用 {\"wholeSpace\":{}}；"
                             "用户只想处理选中/筛选出的文件时不要选它，走 unsupported 说明） "
                             "参数schema={\"properties\":{},\"required\":[],\"type\":\"object\"}\n"
                             "- toolId=\"count\"（数一数）：数一数命中多少个文件 "
                             "参数schema={\"properties\":{},\"required\":[],\"type\":\"object\"}"));
    // Of two tools with one id the first is found.
    EXPECT_EQ(registry.tool(u"count"), registry.tools().first());
}

TEST(SearchToolTest, DescriptorAndSchemaText)
{
    const ToolMetadata &m = SearchTool::descriptor();
    EXPECT_EQ(m.displayName, "搜索");
    EXPECT_TRUE(m.summary.startsWith("找出符合条件的文件：在画布上高亮命中卡并报数"));
    EXPECT_TRUE(m.summary.endsWith("只要数量不要高亮走 count"));
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()),
              nlohmann::json::parse(R"({"type":"object","required":[],"properties":{"query":{"type":"string",
                  "description":"用户的关键词原文（可选；只用于命中排序，不影响命中集）"}}})"));
    EXPECT_TRUE(ToolRegistry::menuLine(m).startsWith("- toolId=\"search\"（搜索）：找出符合条件的文件"));
}

// This decoder is more lenient than the one of smart-organize: a null query counts as absent and
// unknown keys are ignored. An empty text is kept as a value and does not become an absent query.
// Any other type for the query fails, as does a parameter that is not an object.
TEST(SearchToolTest, QueryDecoding)
{
    const struct
    {
        const char *params;
        std::optional<QString> query;
        // Where this is true the query column is not looked at.
        bool fails;
    } cases[] = {
        {R"({})", std::nullopt, false},
        {R"({"query":null})", std::nullopt, false},
        {R"({"query":"合同 2024"})", "合同 2024", false},
        {R"({"query":""})", "", false},
        {R"({"query":"x","limit":3,"other":null})", "x", false},
        {R"({"query":1})", std::nullopt, true},
        {R"({"query":true})", std::nullopt, true},
        {R"({"query":["x"]})", std::nullopt, true},
        {R"({"query":{"text":"x"}})", std::nullopt, true},
        {R"("x")", std::nullopt, true},
        {R"([{"query":"x"}])", std::nullopt, true},
        {R"(null)", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        const ToolParams params{JSONValue::fromJsonText(QByteArray(c.params))};
        if (c.fails)
            EXPECT_THROW(SearchTool::decodeQuery(params), StrictJsonError);
        else
            EXPECT_EQ(SearchTool::decodeQuery(params), c.query);
    }
}

FileFacts searchToolFacts(const char *id, const char *path)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QString::fromUtf8(path));
    return facts;
}

// The scope alone decides which files are revealed, and the query only orders them: "outside"
// would match "report" but is not in the scope, while "gone" is revealed although it has no facts.
// "Report.pdf" leads in spite of its capital letter, so the match ignores case.
TEST(SearchToolTest, RunRevealsTheScopeRankedAndFailsOnlyOnParameters)
{
    ToolContext context;
    context.facts = {searchToolFacts("a", "/d/notes.txt"), searchToolFacts("b", "/report/x.txt"),
                     searchToolFacts("c", "/d/Report.pdf"), searchToolFacts("outside", "/d/report-2.txt")};
    const SearchTool tool;
    const SkillResult ranked = waitForTask(tool.run({"a", "b", "c", "gone"},
                                                    ToolParams{JSONValue::fromJsonText(R"({"query":"report"})")},
                                                    context));
    EXPECT_EQ(ranked, SkillResult::imperative(ImperativeAction::revealSearchHits({"c", "b", "gone", "a"})))
        << "name hits before folder hits, then the id without facts (an empty name), then the file without a hit";

    // Without a query there is still a fixed order, which a QSet could not supply. It is not the
    // order of the facts, where "a" comes first, but it agrees with comparing names by character
    // code, as the capital R of "Report.pdf" sorts before the n of "notes.txt".
    const SkillResult unordered = waitForTask(tool.run({"a", "c"}, ToolParams::empty(), context));
    EXPECT_EQ(unordered, SkillResult::imperative(ImperativeAction::revealSearchHits({"c", "a"})));

    // The decoding error must come out of the awaited task unchanged and not turn into a result
    // without hits.
    EXPECT_THROW(waitForTask(tool.run({"a"}, ToolParams{JSONValue::fromJsonText(R"({"query":7})")}, context)),
                 StrictJsonError);
}

} // namespace
} // namespace zelvo::test
