/*
 * Checks the text that the read tools write, the errors they raise on bad parameters, and the
 * registry that offers them. Helpers build parameters from JSON text and records from a few
 * fields; ReadContext::make turns the records into the context that a tool's run reads. Output is
 * mostly compared as exact strings, so a change of wording or separator shows up here.
 * disclosedRefIds works on the text that run has written, so the two must agree on the layout of a
 * block. query_cards is covered through its registry entry only.
 */
#include "kit/agent/get_understanding_tool.h"
#include "kit/agent/list_groups_tool.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent/strict_json_error.h"
#include "kit/database/card_record.h"
#include "tests/support/qstring_printer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// The shape of the value is not checked here, so a test can hand a tool an array where it wants an
// object.
ToolParams readToolParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(json)};
}

CardRecord readToolCard(const QString &id, const QString &refId, std::optional<QString> groupId,
                        std::optional<QString> slot = std::nullopt)
{
    CardRecord card;
    card.id = id;
    card.fileRefId = refId;
    card.groupId = std::move(groupId);
    card.slot = std::move(slot);
    return card;
}

// Leaves the parent, note, summary and stages unset; a test that needs them fills them in
// afterwards.
GroupRecord readToolGroup(const QString &id, const QString &name, GroupRecord::Kind kind = GroupRecord::Kind::Plain)
{
    GroupRecord group;
    group.id = id;
    group.name = name;
    group.kind = kind;
    return group;
}

// With 53 groups the tool writes a heading, 50 group lines and one line for the 3 left out, which
// makes 52 lines.
TEST(ListGroupsTool, ListsTheFirstFiftyGroupsAndCountsTheRest)
{
    QList<GroupRecord> groups;
    for (int i = 0; i < 53; ++i)
        groups.append(readToolGroup(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("组")));
    QList<CardRecord> cards;
    for (int i = 0; i < 4; ++i)
        cards.append(readToolCard(QStringLiteral("c%1").arg(i), QStringLiteral("r%1").arg(i), std::nullopt));
    // r0 now has a loose card and a grouped one. The heading still says 4, so a card in a group
    // does not stop a file from counting as loose.
    cards.append(readToolCard("c9", "r0", QStringLiteral("g00")));
    const ReadContext context = ReadContext::make({}, {}, groups, cards, 0);
    const QStringList lines = ListGroupsTool().run(ToolParams::empty(), context).split('\n');
    ASSERT_EQ(lines.size(), 52);
    EXPECT_EQ(lines.first(), QStringLiteral("组数=53（散卡 4 张）"));
    EXPECT_EQ(lines.at(1), QStringLiteral("- id=g00｜组｜直接卡 1｜子组 0｜成员 1"));
    EXPECT_EQ(lines.at(50), QStringLiteral("- id=g49｜组｜直接卡 0｜子组 0｜成员 0"));
    EXPECT_EQ(lines.last(), QStringLiteral("（仅列前 50 组，其余 3 组略）"));
}

// Each group brings out a different form of line: a flow with stages, a calendar, a flow without
// stages, a child with note and summary, and a parent whose note and summary are empty.
TEST(ListGroupsTool, WritesEveryKindOfLineExactly)
{
    GroupRecord flow = readToolGroup("F", "流程", GroupRecord::Kind::Flow);
    flow.blockConfig = BlockConfig({{"A", "待办", {}, {}}, {"B", "完成", {}, {}}});
    GroupRecord calendar = readToolGroup("C", "日程", GroupRecord::Kind::Calendar);
    GroupRecord emptyFlow = readToolGroup("E", "空", GroupRecord::Kind::Flow);
    // The name holds the field separator and a line break. The tool writes them as "|" and a
    // space, so that one group stays on one line with its fields intact.
    GroupRecord child = readToolGroup("K", QStringLiteral("子｜组\n名"));
    child.parentId = QStringLiteral("P");
    child.note = QStringLiteral("报销\n用");
    child.summary = QStringLiteral("发票");
    GroupRecord parent = readToolGroup("P", "父组");
    // Empty texts add no field: the line for P ends after its member count.
    parent.note = QString();
    parent.summary = QString();
    const QList<CardRecord> cards = {readToolCard("c1", "r1", QStringLiteral("C")),
                                     readToolCard("c2", "r2", QStringLiteral("K")),
                                     readToolCard("c3", "r3", QStringLiteral("P"))};
    const ReadContext context = ReadContext::make({}, {}, {flow, calendar, emptyFlow, child, parent}, cards, 0);
    const QString text = ListGroupsTool().run(ToolParams::empty(), context);
    // C has one card without a day, so its list of days is empty and its unsorted count is 1. P
    // has one direct card but two members, because the card in its child K counts as well.
    EXPECT_EQ(text, QStringLiteral(
                        "组数=5（散卡 0 张）\n"
                        "- id=F｜流程｜直接卡 0｜子组 0｜成员 0｜类型=流程｜阶段：待办(id=A)=0、完成(id=B)=0｜未分列=0\n"
                        "- id=C｜日程｜直接卡 1｜子组 0｜成员 1｜类型=日历（move-to-slot 可安排 YYYY-MM-DD 或 unsorted；"
                        "仅改变此放置）｜日期列：｜未分列=1\n"
                        "- id=E｜空｜直接卡 0｜子组 0｜成员 0｜类型=流程｜阶段：｜未分列=0\n"
                        "- id=K｜子|组 名｜直接卡 1｜子组 0｜成员 1｜父=P｜意图：报销 用｜简介：发票\n"
                        "- id=P｜父组｜直接卡 1｜子组 1｜成员 2"));
}

// An unknown key is refused, not ignored, and the message names both the key and the empty list of
// accepted ones. An array is refused even when it is empty.
TEST(ListGroupsTool, TakesNoParameters)
{
    const ReadContext context;
    EXPECT_EQ(ListGroupsTool().run(readToolParams("{}"), context), QStringLiteral("组数=0（散卡 0 张）"));
    try {
        ListGroupsTool().run(readToolParams(R"({"limit":5})"), context);
        // Without this line a run that throws nothing would pass the test.
        ADD_FAILURE() << "accepted";
    } catch (const StrictJsonError &error) {
        EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
        EXPECT_EQ(error.description(), QStringLiteral(R"(list_groups 含多余键 ["limit"]（只接受 []）)"));
    }
    EXPECT_THROW(ListGroupsTool().run(readToolParams("[]"), context), StrictJsonError);
}

// The tool shows the last part of the path as the name, so "/d/新.txt" appears as "新.txt".
FileRefRecord understandingRecord(const QString &id, const QString &path)
{
    FileRefRecord record;
    record.id = id;
    record.currentPath = path;
    return record;
}

// Four files cover the cases: all facts present, no entry at all, an entry whose values are empty,
// and a topic alone. The summary argument goes to "full" only.
ReadContext understandingContext(const QString &summary)
{
    UnderstandingFacts full;
    full.purpose = QStringLiteral("报销");
    full.topic = QStringLiteral("发票");
    full.entities = {QStringLiteral("甲"), QStringLiteral("乙")};
    full.tags = {QStringLiteral("财务")};
    full.note = QStringLiteral("急\n用");
    full.summary = summary;
    UnderstandingFacts empty;
    empty.purpose = QString();
    empty.note = QString();
    empty.summary = QString();
    UnderstandingFacts topicOnly;
    topicOnly.topic = QStringLiteral("合同");
    const QList<FileRefRecord> records = {
        understandingRecord("full", "/d/发票.pdf"), understandingRecord("none", "/d/新.txt"),
        understandingRecord("empty", "/d/空.txt"), understandingRecord("topic", "/d/合同.doc"),
    };
    return ReadContext::make(records, {{"full", full}, {"empty", empty}, {"topic", topicOnly}}, {}, {}, 0);
}

// Blocks follow the order of refIds, not of the records, and an unknown id gets a block of its own
// instead of an error.
TEST(GetUnderstandingTool, WritesOneBlockPerFile)
{
    const ReadContext context = understandingContext(QStringLiteral("三月\n报销"));
    const GetUnderstandingTool tool;
    const ToolParams params = readToolParams(R"({"refIds":["full","missing","none","empty","topic"]})");
    const QString text = tool.run(params, context);
    // Line breaks inside a note or summary become spaces, which keeps the blank line free to
    // separate blocks. "none" has no entry and says so, while "empty" has one with nothing to show
    // and leaves just its name. Facts without a value are skipped, as "topic" shows.
    EXPECT_EQ(text, QStringLiteral("[full] name=发票.pdf\n用途=报销｜主题=发票｜实体=甲、乙｜标签=财务｜备注=急 用\n"
                                   "摘要：三月 报销\n\n"
                                   "[missing] 未找到\n\n"
                                   "[none] name=新.txt\n理解未生成\n\n"
                                   "[empty] name=空.txt\n\n"
                                   "[topic] name=合同.doc\n主题=合同"));
    // Only files whose block carries some understanding count as disclosed; a name alone, or a
    // notice that nothing was found or generated, does not.
    EXPECT_EQ(tool.disclosedRefIds(params, text), (QSet<QString>{"full", "topic"}));
    EXPECT_TRUE(tool.sendsContent(params));
    EXPECT_TRUE(tool.result(params, context).undeterminedRefIds.isEmpty());
}

// Tests both sides of the limit: 2000 characters stay whole, and with 2001 the first 2000 are kept
// and the mark is added.
TEST(GetUnderstandingTool, CutsLongSummariesWithAMark)
{
    const GetUnderstandingTool tool;
    const ToolParams params = readToolParams(R"({"refIds":["full"]})");
    const QString whole = tool.run(params, understandingContext(QString(2000, u'文')));
    EXPECT_TRUE(whole.endsWith(QStringLiteral("\n摘要：") + QString(2000, u'文')));
    const QString cut = tool.run(params, understandingContext(QString(2001, u'文')));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n摘要：") + QString(2000, u'文') + QStringLiteral("…[已截断]")));
}

// Ten blocks and the closing notice make 11 pieces. The context is empty, so ids that are not
// found use up the limit too.
TEST(GetUnderstandingTool, ReadsTenIdsAtMost)
{
    QStringList ids;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) {
        ids.append(QStringLiteral("x%1").arg(i));
        list.push_back(ids.last().toStdString());
    }
    const ToolParams params{JSONValue::fromJson(nlohmann::json{{"refIds", list}})};
    const QStringList blocks = GetUnderstandingTool().run(params, ReadContext()).split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 11);
    EXPECT_EQ(blocks.at(9), QStringLiteral("[x9] 未找到"));
    EXPECT_EQ(blocks.last(), QStringLiteral("（仅读取前 10 个，其余 2 个略）"));
}

TEST(GetUnderstandingTool, RefusesBadParameters)
{
    struct Row
    {
        const char *params;
        StrictJsonError::Kind kind;
        const char *description;
    };
    // The repeated id has another between its two uses, so comparing neighbours alone would miss
    // it. A missing key and a wrong element type each have their own error kind; the other rows
    // are corrupted data.
    const Row rows[] = {
        {R"({"refIds":[]})", StrictJsonError::Kind::DataCorrupted, "get_understanding.refIds 恒空（[]）——畸形拒收"},
        {R"({"refIds":["a","b","a"]})", StrictJsonError::Kind::DataCorrupted,
         "get_understanding.refIds 含重复 id——拒收，不静默放大"},
        {R"({"refIds":["a"],"all":true})", StrictJsonError::Kind::DataCorrupted,
         R"(get_understanding 含多余键 ["all"]（只接受 ["refIds"]）)"},
        {R"({})", StrictJsonError::Kind::KeyNotFound, R"(no value for key "refIds")"},
        {R"({"refIds":["a",1]})", StrictJsonError::Kind::TypeMismatch, "expected a string, found number"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.params);
        try {
            // The context is empty, but an unknown id would only give a "not found" block, so the
            // error must come from the parameters.
            GetUnderstandingTool().run(readToolParams(row.params), ReadContext());
            ADD_FAILURE() << "accepted";
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_EQ(error.description(), QString::fromUtf8(row.description));
        }
    }
}

// The parameters are empty, so the ids can only come from the text. "a" counts because a line of
// content follows its name line. "[d]" does not open its block, and the blank line after "[e]"
// cuts its summary off into a separate block, so neither counts.
TEST(GetUnderstandingTool, DisclosureReadsBlocksAsWritten)
{
    const GetUnderstandingTool tool;
    const QString text = QStringLiteral("[a] name=x\n主题=y\n\n[b] name=x\n理解未生成\n\n[c] 未找到\n\nno [d] name\nz\n\n"
                                        "（仅读取前 10 个，其余 2 个略）\n\n[e] name=x\n\n摘要：z");
    EXPECT_EQ(tool.disclosedRefIds(ToolParams::empty(), text), QSet<QString>{"a"});
}

TEST(ReadToolRegistry, BuiltinsInMenuOrderFoundByExactId)
{
    const ReadToolRegistry &registry = ReadToolRegistry::builtins();
    EXPECT_EQ(&registry, &ReadToolRegistry::builtins());
    QStringList ids;
    for (const ReadToolMetadata &metadata : registry.menu())
        ids.append(metadata.id);
    EXPECT_EQ(ids, (QStringList{"list_groups", "query_cards", "get_understanding"}));
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(registry.tool("query_cards"), nullptr);
    EXPECT_EQ(registry.tool("query_cards")->metadata().displayName, QStringLiteral("查文件"));
    // Lookup is case-sensitive, and an id that is not among the read tools gives null.
    EXPECT_EQ(registry.tool("Query_cards"), nullptr);
    EXPECT_EQ(registry.tool("group-into"), nullptr);
    EXPECT_EQ(registry.tool("list_groups")->metadata().displayName, QStringLiteral("查组结构"));
    EXPECT_FALSE(registry.tool("list_groups")->metadata().sendsContentToProvider);
    EXPECT_TRUE(registry.tool("get_understanding")->metadata().sendsContentToProvider);
    EXPECT_EQ(registry.tool("get_understanding")->metadata().summary,
              QStringLiteral("按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；"
                             "一次最多 10 个 id（id 先用 query_cards 拿）"));
}

TEST(ReadToolRegistry, ParameterSchemasAreThePromptsOwn)
{
    const ReadToolRegistry &registry = ReadToolRegistry::builtins();
    // The result of the lookup is dereferenced unchecked, so pass only ids of built-in tools.
    const auto schema = [&](const char *id) { return registry.tool(id)->metadata().paramSchema.toJson(); };
    // Schemas are compared as parsed JSON: member order and spacing do not matter, but array order
    // and every word of the descriptions do.
    EXPECT_EQ(schema("list_groups"), nlohmann::json::parse(R"({"type":"object","properties":{},"required":[]})"));
    EXPECT_EQ(schema("get_understanding"), nlohmann::json::parse(R"({"type":"object","required":["refIds"],
        "properties":{"refIds":{"type":"array","description":"要读取理解的文件 id 列表（非空，超 10 个截前 10）",
        "items":{"type":"string","description":"文件 id"}}}})"));
    EXPECT_EQ(schema("query_cards"), nlohmann::json::parse(R"({"type":"object","required":["scope"],"properties":{
        "scope":{"type":"object","description":"恰好一个键：{\"predicate\":<谓词>} 或 {\"groupId\":\"组id\"}",
          "required":[],"properties":{
            "predicate":{"type":"object","description":"封闭谓词（语法同 scope 谓词），与 groupId 二选一",
              "properties":{},"required":[]},
            "groupId":{"type":"string","description":"组 id（list_groups 披露），与 predicate 二选一"}}},
        "fields":{"type":"array",
          "description":"投影字段（name/dirName/ext/type/mtime/purpose/topic/entities/tags/note/summary），缺省 name+type",
          "items":{"type":"string","description":"字段名"}},
        "limit":{"type":"integer","description":"返回行数上限，缺省 20、最大 50；0=只要总数"}}})"));
}

} // namespace
} // namespace zelvo::test
