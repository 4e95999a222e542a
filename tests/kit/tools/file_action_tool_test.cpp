// The file-action tool through the tool interface: when a query is required, how the scope is ordered with and
// without one, what `singular` keeps, and its parameter refusals.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/file_action_tool.h"
#include "kit/tools/search_tool.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Sets just an id and a path under /d/, which is all these tests supply for ordering and ranking.
// Both arguments are read as UTF-8 because some names are Chinese.
FileFacts fileActionFacts(const char *id, const char *name)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QStringLiteral("/d/") + QString::fromUtf8(name));
    return facts;
}

// The facts stand in the order e, c, a, d, b, which is not the order of their ids, so a result in
// facts order cannot be confused with a sorted one. Only c and d have 合同 in their names, which
// makes them the hits for that query. Changing this order or these names changes the expected
// values in the tests below.
ToolContext fileActionContext(ToolScopeOrigin origin)
{
    ToolContext context;
    context.facts = {fileActionFacts("e", "e.txt"), fileActionFacts("c", "租赁合同.pdf"),
                     fileActionFacts("a", "a.txt"), fileActionFacts("d", "合同草稿.docx"),
                     fileActionFacts("b", "b.txt")};
    context.scopeOrigin = origin;
    return context;
}

// Runs the tool through its task and blocks until the result is there. The refusal tests rely on
// an exception from the run surfacing at this call, where their try blocks catch it.
SkillResult fileAction(const QSet<QString> &ids, const char *params, const ToolContext &context)
{
    return waitForTask(FileActionTool().run(ids, ToolParams{JSONValue::fromJsonText(QByteArray(params))}, context));
}

// Builds the expected result. fileAction equality respects order, so comparing against this checks
// the sequence of ids as well as their membership.
SkillResult fileActionResult(FileActionVerb verb, QStringList ids)
{
    return SkillResult::imperative(ImperativeAction::fileAction(verb, std::move(ids)));
}

// Compared as the complete description, so any change of wording in the tool has to be made here
// too.
const char *const kQueryRequired = "该作用域命中多个文件时 query 必须是非空核心关键词";

// With several files in scope, Predicate needs a query whatever `singular` says, WholeSpace and
// Unknown need one only when `singular` is true, and CurrentSelection needs none. A query made
// only of white space, the full-width space included, counts as missing. `singular` then keeps the
// first id of the order: without a query, five selected files give e, the first of the facts.
TEST(FileActionToolTest, QueryRuleByScopeOriginAndSingular)
{
    using O = ToolScopeOrigin;
    const QSet<QString> three = {"a", "c", "d"};
    const QSet<QString> five = {"a", "b", "c", "d", "e"};
    const struct
    {
        ToolScopeOrigin origin;
        QSet<QString> ids;
        const char *params;
        std::optional<QStringList> ordered; // none: the query text is the refusal
    } cases[] = {
        {O::Predicate, three, R"({"action":"open","singular":false})", std::nullopt},
        {O::Predicate, three, R"({"action":"open","singular":false,"query":" \n\t　"})", std::nullopt},
        {O::Predicate, three, R"({"action":"open","singular":false,"query":"合同"})",
         SearchTool::rank(three, fileActionContext(O::Predicate).facts, QStringLiteral("合同"))},
        {O::Predicate, three, R"({"action":"open","singular":true,"query":" 合同 "})",
         QStringList{SearchTool::rank(three, fileActionContext(O::Predicate).facts, QStringLiteral("合同")).first()}},
        {O::WholeSpace, five, R"({"action":"open","singular":false})", QStringList{"e", "c", "a", "d", "b"}},
        {O::WholeSpace, five, R"({"action":"open","singular":true})", std::nullopt},
        {O::Unknown, five, R"({"action":"open","singular":false})", QStringList{"e", "c", "a", "d", "b"}},
        {O::Unknown, five, R"({"action":"open","singular":true,"query":""})", std::nullopt},
        {O::CurrentSelection, five, R"({"action":"open","singular":true})", QStringList{"e"}},
        {O::CurrentSelection, five, R"({"action":"open","singular":false,"query":"   "})",
         QStringList{"e", "c", "a", "d", "b"}},
        // One file needs no query, whatever the origin and `singular`.
        {O::Predicate, {"d"}, R"({"action":"open","singular":false})", QStringList{"d"}},
        {O::WholeSpace, {"d"}, R"({"action":"open","singular":true})", QStringList{"d"}},
        {O::Unknown, {"zz"}, R"({"action":"open","singular":true})", QStringList{"zz"}},
        // An empty scope is an empty action; `singular` does not change that.
        {O::Predicate, {}, R"({"action":"open","singular":true})", QStringList{}},
        {O::WholeSpace, {}, R"({"action":"open","singular":false,"query":"合同"})", QStringList{}},
    };
    for (const auto &c : cases) {
        // The same parameters appear under several origins, so the trace needs both to identify a
        // row.
        SCOPED_TRACE(std::string(c.params) + " from " + toolScopeOriginRawValue(c.origin).toStdString());
        const ToolContext context = fileActionContext(c.origin);
        if (!c.ordered) {
            try {
                fileAction(c.ids, c.params, context);
                // Reached only when the call did not throw, so a query rule that has become too
                // lenient fails here.
                ADD_FAILURE() << "accepted";
            } catch (const StrictJsonError &error) {
                EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
                EXPECT_EQ(error.path(), QString());
                EXPECT_EQ(error.description(), QString::fromUtf8(kQueryRequired));
            }
        } else {
            // Expected orders with a query come from SearchTool::rank itself, so these rows pin
            // that the tool delegates to it, not how ranking works.
            EXPECT_EQ(fileAction(c.ids, c.params, context), fileActionResult(FileActionVerb::Open, *c.ordered));
        }
    }
}

TEST(FileActionToolTest, OrderWithAndWithoutAQuery)
{
    // This origin accepts several files without a query, which lets the first call below exercise
    // the fallback order.
    const ToolContext context = fileActionContext(ToolScopeOrigin::CurrentSelection);
    // Ids the facts do not carry come last, in ascending order of the id text.
    const QSet<QString> scope = {"z9", "b", "Z1", "d", "a1"};
    // d comes before b as in the facts. The ids without facts follow by code unit, so the capital
    // Z of Z1 sorts before a1, while a case-insensitive sort would give a1, Z1, z9.
    EXPECT_EQ(fileAction(scope, R"({"action":"reveal","singular":false})", context),
              fileActionResult(FileActionVerb::Reveal, {"d", "b", "Z1", "a1", "z9"}));
    // With a query the search tool's ranking decides, hits first.
    const SkillResult ranked = fileAction({"a", "c", "d", "nofacts"}, R"({"action":"preview","singular":false,"query":"合同"})", context);
    EXPECT_EQ(ranked, fileActionResult(FileActionVerb::Preview,
                                       SearchTool::rank({"a", "c", "d", "nofacts"}, context.facts, QStringLiteral("合同"))));
    // Two variants are unwrapped here: the result holds an imperative action, which in turn holds
    // the file action. std::get throws if either is of another kind.
    const auto &action = std::get<ImperativeAction::FileAction>(std::get<ImperativeAction>(ranked.value).value);
    // All four ids must survive, including the one with no facts. The check is fatal because the
    // range below reads the first two elements.
    ASSERT_EQ(action.orderedFileRefIds.size(), 4);
    // Compared as a set, since the order between the two hits is the ranking's business. What
    // matters here is that both precede the ids that do not match.
    EXPECT_EQ(QSet<QString>(action.orderedFileRefIds.begin(), action.orderedFileRefIds.begin() + 2),
              QSet<QString>({"c", "d"}));
    // The query keeps the scope as it is: no file is added or dropped.
    EXPECT_EQ(fileAction({"a", "b"}, R"({"action":"open","singular":false,"query":"合同"})", context),
              fileActionResult(FileActionVerb::Open, SearchTool::rank({"a", "b"}, context.facts, QStringLiteral("合同"))));
}

// Unknown keys, an explicit null and unlisted verbs are corrupted data, a missing required key is
// reported as not found, and a wrong JSON type is a mismatch. There is no coercion: neither "true"
// nor 1 passes for a boolean.
TEST(FileActionToolTest, ParameterRefusals)
{
    const ToolContext context = fileActionContext(ToolScopeOrigin::CurrentSelection);
    const struct
    {
        const char *params;
        StrictJsonError::Kind kind;
        // Null where only the kind of error is pinned and the wording is left open.
        const char *description;
    } cases[] = {
        {R"({"action":"open","singular":true,"limit":1})", StrictJsonError::Kind::DataCorrupted,
         "未知参数键 limit（合法键：action/query/singular）"},
        {R"({"action":"open","singular":true,"query":null})", StrictJsonError::Kind::DataCorrupted,
         "参数 query 不得为 null——省略该键或给出有效值"},
        {R"({"action":"Open","singular":true})", StrictJsonError::Kind::DataCorrupted, nullptr},
        {R"({"action":"delete","singular":true})", StrictJsonError::Kind::DataCorrupted, nullptr},
        {R"({"singular":true})", StrictJsonError::Kind::KeyNotFound, nullptr},
        {R"({"action":"open"})", StrictJsonError::Kind::KeyNotFound, nullptr},
        {R"({"action":"open","singular":"true"})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"action":"open","singular":1})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"action":["open"],"singular":true})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"action":"open","singular":true,"query":3})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"(["open"])", StrictJsonError::Kind::TypeMismatch, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        try {
            // A single selected file never needs a query, so a refusal here can only come from the
            // parameters themselves.
            fileAction({"a"}, c.params, context);
            ADD_FAILURE() << "accepted";
        } catch (const StrictJsonError &error) {
            // The description is printed on a mismatch to show which check refused the input
            // instead of the expected one.
            EXPECT_EQ(error.kind(), c.kind) << error.description().toStdString();
            if (c.description) {
                EXPECT_EQ(error.description(), QString::fromUtf8(c.description));
            }
        }
    }
}

TEST(FileActionToolTest, DescriptorAndSchema)
{
    const ToolMetadata &m = FileActionTool::descriptor();
    EXPECT_EQ(m.displayName, "打开、预览或定位");
    EXPECT_EQ(m.summary, "对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在 Finder 中定位；"
                         "singular 必填，predicate 多命中必须带非空核心 query");
    // Both sides are parsed before comparing, so white space and the order of object keys are free
    // to differ. Array order still counts, so "required" has to list action before singular.
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()), nlohmann::json::parse(R"({
        "type":"object","required":["action","singular"],"properties":{
        "action":{"type":"string","description":"只允许 open、preview、reveal"},
        "singular":{"type":"boolean","description":"单数指称为 true（只取相关性第一项）；复数/全部为 false（作用于全部命中）"},
        "query":{"type":"string","description":"从描述提炼的核心关键词（currentSelection 或单命中可省略；predicate 多命中必须非空；例如「上周那份合同」填「合同」；不要照抄整句，仅用于排序、不影响命中集）"}}})"));
    // The registry must hand out the same metadata as the static descriptor, or the menu would
    // describe the tool differently from the tool itself.
    EXPECT_EQ(ToolRegistry::builtins().tool(u"file-action")->metadata(), m);
}

// Positions are looked up by id instead of being hard-coded, so tools added ahead of these do not
// break the test.
TEST(FileActionToolTest, SlotAndFileToolsStandInRegistryOrder)
{
    QStringList ids;
    for (const ToolMetadata &m : ToolRegistry::builtins().menu())
        ids.append(m.id);
    const qsizetype search = ids.indexOf("search");
    const qsizetype action = ids.indexOf("file-action");
    const qsizetype move = ids.indexOf("move-to-slot");
    const qsizetype partition = ids.indexOf("slot-partition");
    // indexOf gives -1 for a missing id. Once search is known to be present, each later tool has
    // to sit at a higher index, which also proves that it is in the menu.
    ASSERT_GE(search, 0);
    EXPECT_GT(action, search);
    EXPECT_GT(move, action);
    // Together with the next check this fixes the last two places: move-to-slot, then
    // slot-partition. Other tools may still stand between file-action and move-to-slot.
    EXPECT_EQ(partition, ids.size() - 1) << "the last tool of the menu";
    EXPECT_EQ(partition, move + 1);
}

} // namespace
} // namespace zelvo::test
