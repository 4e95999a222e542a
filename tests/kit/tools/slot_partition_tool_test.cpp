// The slot-partition tool through the tool interface: the first rule a file hits decides its stage, undecidable files
// are reported, a file already in its stage is left alone, and the tool's own refusals in the order it checks them.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/slot_partition_tool.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// With `understood` the file gets the purpose 报销, the word the purpose rule looks for. Without it
// there is no understanding at all, and a rule on purpose cannot be decided for the file.
FileFacts partitionFacts(const char *id, const char *name, FileType type, bool understood = false)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QStringLiteral("/d/") + QString::fromUtf8(name));
    facts.type = type;
    if (understood) {
        UnderstandingFacts understanding;
        understanding.purpose = QStringLiteral("报销");
        facts.understanding = understanding;
    }
    return facts;
}

/// Block "flow" with stages A, B, C (named 甲, 乙, 乙); f1–f3 unsorted in it, f4 in stage A, f5 outside every block.
ToolContext partitionContext()
{
    ToolContext context;
    // The order here is the order in which members are expected in an assignment. Three names
    // contain 发票: f1 in the unsorted lane, f4 already in stage A, and f5, which has no slot and so
    // must not turn up in a result.
    context.facts = {partitionFacts("f1", "发票.pdf", FileType::Doc), partitionFacts("f2", "photo.png", FileType::Image),
                     partitionFacts("f3", "notes.txt", FileType::Doc), partitionFacts("f4", "发票-旧.pdf", FileType::Doc),
                     partitionFacts("f5", "发票-外.pdf", FileType::Doc)};
    // B and C share a name, so that name cannot pick a stage while either id can. "empty" is a
    // known block without stages, which is different from a block id that is not listed.
    context.blockStages = {{"flow",
                            {BlockConfig::Stage{"A", "甲", std::nullopt, std::nullopt},
                             BlockConfig::Stage{"B", "乙", std::nullopt, std::nullopt},
                             BlockConfig::Stage{"C", "乙", std::nullopt, std::nullopt}}},
                           {"empty", {}}};
    // An absent stage means the unsorted lane of that block. The last entry belongs to a block
    // with no stages listed and to a file without facts, so it must have no influence on "flow".
    context.slots = {{"f1", {"flow", std::nullopt}},
                     {"f2", {"flow", std::nullopt}},
                     {"f3", {"flow", std::nullopt}},
                     {"f4", {"flow", "A"}},
                     {"other", {"elsewhere", std::nullopt}}};
    return context;
}

// The scope passed is empty on purpose: the tool takes its files from the context's facts and
// slots, so the tests vary those instead.
SkillResult slotPartition(const std::string &params, const ToolContext &context)
{
    return waitForTask(SlotPartitionTool().run({}, ToolParams{JSONValue::fromJsonText(QByteArray::fromStdString(params))},
                                               context));
}

// Files fall into separate groups: those assigned, those whose rule could not be decided, listed
// by id, and those that no rule hit, given only as a count.
SkillResult slotsAssigned(QList<SlotAssignment> assignments, QStringList undetermined, qint64 unmatched)
{
    return SkillResult::canvas(CanvasMutation::assignSlots("flow", std::move(assignments), std::move(undetermined),
                                                           unmatched));
}

// The two rules are spliced as text into the `rules` array of larger parameter strings, so each
// has to remain one complete JSON object.
const std::string kInvoiceRule = R"({"slot":"A","predicate":{"name":{"contains":"发票"}}})";
const std::string kImageRule = R"({"slot":"B","predicate":{"type":{"in":["image"]}}})";

// Each file is tried against the rules in order until one hits or cannot be decided, and hits are
// then collected per stage.
TEST(SlotPartitionToolTest, FirstHittingRuleDecidesTheStage)
{
    const ToolContext context = partitionContext();
    // In the first row the input is f1, f2 and f3: f1 hits by name, f2 by type, and f3 hits
    // nothing, which gives the count 1. In the purpose row f1 would hit the invoice rule, but the
    // earlier rule cannot be decided for it, so it stays undetermined. With input "all" f4 joins:
    // it hits the rule for A, where it already is, so it is neither assigned nor counted, and f2
    // and f3 make 2.
    const struct
    {
        const char *label;
        std::string params;
        SkillResult result;
    } cases[] = {
        {"two rules over the unsorted lane", R"({"groupId":"flow","rules":[)" + kInvoiceRule + "," + kImageRule + "]}",
         slotsAssigned({{"A", {"f1"}}, {"B", {"f2"}}}, {}, 1)},
        {"an input of unsorted is the default",
         R"({"groupId":"flow","input":"unsorted","rules":[)" + kInvoiceRule + "," + kImageRule + "]}",
         slotsAssigned({{"A", {"f1"}}, {"B", {"f2"}}}, {}, 1)},
        {"a rule on understanding first: the file without it is undetermined, the later rule is not tried",
         R"({"groupId":"flow","rules":[{"slot":"B","predicate":{"purpose":{"contains":"报销"}}},)" + kInvoiceRule + "]}",
         slotsAssigned({}, {"f1", "f2", "f3"}, 0)},
        {"two rules with one stage share one assignment at the first rule's place, in facts order",
         R"({"groupId":"flow","rules":[{"slot":"B","predicate":{"type":{"in":["image"]}}},)"
         R"({"slot":"A","predicate":{"name":{"contains":"notes"}}},{"slot":"B","predicate":{"name":{"contains":"发票"}}}]})",
         slotsAssigned({{"B", {"f1", "f2"}}, {"A", {"f3"}}}, {}, 0)},
        {"input all: a file already in its stage is left alone and not counted",
         R"({"groupId":"flow","input":"all","rules":[)" + kInvoiceRule + "]}",
         slotsAssigned({{"A", {"f1"}}}, {}, 2)},
        {"input all: a file in stage A hitting a rule for stage C moves there; a stage by its id though another's "
         "name is shared",
         R"({"groupId":"flow","input":"all","rules":[{"slot":"C","predicate":{"name":{"contains":"旧"}}}]})",
         slotsAssigned({{"C", {"f4"}}}, {}, 3)},
        {"a stage named by its unique name", R"({"groupId":"flow","rules":[{"slot":"甲","predicate":{"name":{"contains":"photo"}}}]})",
         slotsAssigned({{"A", {"f2"}}}, {}, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // In the row with three rules, f2 hits the first and f1 the third, both for B. They are
        // still expected as f1, f2, since members follow the facts and only the stages follow the
        // rules.
        EXPECT_EQ(slotPartition(c.params, context), c.result);
    }
}

// Separates two situations that look alike: a block with nothing to sort, which is a valid empty
// result, and facts that lack a file the block does hold, which is refused.
TEST(SlotPartitionToolTest, EmptyLaneAndScopesThatDoNotCoverTheBlock)
{
    ToolContext context = partitionContext();
    const std::string params = R"({"groupId":"flow","rules":[)" + kInvoiceRule + "]}";
    // Only the file in stage A: the unsorted lane is empty.
    ToolContext staged = context;
    // The facts still contain f1 to f3, but without a slot entry they do not belong to the block,
    // so the count of unmatched files is 0 and not 3.
    staged.slots = {{"f4", {"flow", "A"}}};
    EXPECT_EQ(slotPartition(params, staged), slotsAssigned({}, {}, 0));

    // A scope that leaves out one unsorted file of the block.
    ToolContext narrowed = context;
    // Index 2 is f3. Its slot entry remains, so the block has an unsorted file for which no facts
    // were handed over, and sorting only part of the lane is refused.
    narrowed.facts.removeAt(2);
    try {
        slotPartition(params, narrowed);
        ADD_FAILURE() << "accepted";
    } catch (const StrictJsonError &error) {
        EXPECT_EQ(error.description(),
                  "分槽要求作用于该框架全部输入文件——scope 用 {\"wholeSpace\":{}}，不要与选区/谓词组合");
    }
    // Leaving out only a staged file is fine while the input is the unsorted lane.
    ToolContext withoutStaged = context;
    // Index 3 is f4, which is in stage A and therefore no part of the default input. f1 is
    // assigned, and f2 and f3 are the 2 unmatched.
    withoutStaged.facts.removeAt(3);
    EXPECT_EQ(slotPartition(params, withoutStaged), slotsAssigned({{"A", {"f1"}}}, {}, 2));
}

// Many rows carry more than one mistake, and the expected error tells which check came first: the
// keys and shapes of the parameters, then the block, then the list of rules, then each rule in
// turn. Reordering the checks in the tool changes which message the model gets.
TEST(SlotPartitionToolTest, RefusalsInTheOrderTheyAreChecked)
{
    const ToolContext context = partitionContext();
    // Covers a predicate that would hit every file, such as a name containing the empty string, as
    // well as an empty `and` or `or`. Accepting one would sweep the whole input into a single
    // stage.
    const char *const degenerate = "slot-partition.rules[].predicate 退化（空 and/or 或恒真叶）——拒收，不静默放大";
    const struct
    {
        // The unknown block "nope" serves as a probe: where `KeyNotFound` or `TypeMismatch` is
        // expected, a lookup made too early would give `DataCorrupted` instead. The "empty" row
        // shows that missing rules are reported even for a block without stages. "unsorted" is no
        // valid target here, and 乙 is refused because two stages bear it.
        std::string params;
        StrictJsonError::Kind kind;
        const char *description; // null: the reader's own text
    } cases[] = {
        {R"({"groupId":"flow","rules":[],"extra":1})", StrictJsonError::Kind::DataCorrupted,
         "未知参数键 extra（合法键：groupId/input/rules）"},
        {R"({"groupId":"flow","rules":[],"input":null})", StrictJsonError::Kind::DataCorrupted,
         "参数 input 不得为 null——省略该键或给出有效值"},
        // A malformed rule fails before the block is looked up.
        {R"({"groupId":"nope","rules":[{"slot":"A","predicate":{"name":{"contains":"x"}},"stage":"B"}]})",
         StrictJsonError::Kind::DataCorrupted,
         "slot-partition.rules[] 含多余键 [\"stage\"]（只接受 [\"predicate\", \"slot\"]）"},
        {R"({"groupId":"nope","rules":[{"predicate":{"name":{"contains":"x"}}}]})", StrictJsonError::Kind::KeyNotFound,
         nullptr},
        {R"({"groupId":"nope","rules":[{"slot":"A"}]})", StrictJsonError::Kind::KeyNotFound, nullptr},
        {R"({"groupId":"nope","rules":[{"slot":1,"predicate":{"name":{"contains":"x"}}}]})",
         StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"groupId":"nope","rules":["A"]})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"groupId":"nope","rules":{"slot":"A"}})", StrictJsonError::Kind::TypeMismatch, nullptr},
        {R"({"groupId":"nope","rules":[],"input":"everything"})", StrictJsonError::Kind::DataCorrupted, nullptr},
        {R"({"rules":[]})", StrictJsonError::Kind::KeyNotFound, nullptr},
        {R"({"groupId":"flow"})", StrictJsonError::Kind::KeyNotFound, nullptr},
        // Then the block, then the rules themselves.
        {R"({"groupId":"nope","rules":[]})", StrictJsonError::Kind::DataCorrupted,
         "slot-partition 目标组不是流程框架或不存在：nope（可先 list_groups 查）"},
        {R"({"groupId":"flow","rules":[]})", StrictJsonError::Kind::DataCorrupted,
         "slot-partition.rules 不得为空（至少一条「谓词→阶段」规则）"},
        {R"({"groupId":"empty","rules":[]})", StrictJsonError::Kind::DataCorrupted,
         "slot-partition.rules 不得为空（至少一条「谓词→阶段」规则）"},
        {R"({"groupId":"flow","rules":[{"slot":"A","predicate":{"and":[]}}]})", StrictJsonError::Kind::DataCorrupted,
         degenerate},
        {R"({"groupId":"flow","rules":[)" + kInvoiceRule + R"(,{"slot":"A","predicate":{"name":{"contains":""}}}]})",
         StrictJsonError::Kind::DataCorrupted, degenerate},
        {R"({"groupId":"flow","rules":[{"slot":"unsorted","predicate":{"name":{"contains":"x"}}}]})",
         StrictJsonError::Kind::DataCorrupted, "slot-partition 阶段不存在：unsorted（可先 list_groups 查阶段 id）"},
        {R"({"groupId":"flow","rules":[{"slot":"乙","predicate":{"name":{"contains":"x"}}}]})",
         StrictJsonError::Kind::DataCorrupted, "slot-partition 阶段名不唯一：乙（同名阶段 2 个，请改用阶段 id）"},
        // Rule by rule: the first rule's missing stage fails before the second rule's degenerate predicate is seen.
        {R"({"groupId":"flow","rules":[{"slot":"Z","predicate":{"name":{"contains":"x"}}},{"slot":"A","predicate":{"or":[]}}]})",
         StrictJsonError::Kind::DataCorrupted, "slot-partition 阶段不存在：Z（可先 list_groups 查阶段 id）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        try {
            // The result is dropped, because only the exception matters; a run that returns
            // reaches the failure below.
            slotPartition(c.params, context);
            ADD_FAILURE() << "accepted";
        } catch (const StrictJsonError &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.description().toStdString();
            // Without an expected text only the kind is checked, so the wording of the reader's
            // errors can change without touching this table.
            if (c.description) {
                EXPECT_EQ(error.description(), QString::fromUtf8(c.description));
            }
        }
    }
}

// Only the opening and the end of the summary are pinned, so its middle can be reworded freely;
// the schema has to match in full.
TEST(SlotPartitionToolTest, DescriptorAndSchema)
{
    const ToolMetadata &m = SlotPartitionTool::descriptor();
    EXPECT_EQ(m.displayName, "按规则分阶段");
    EXPECT_TRUE(m.summary.startsWith("对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，"));
    EXPECT_TRUE(m.summary.endsWith("或 \"all\"（整个框架的直属文件）；scope 用 {\"wholeSpace\":{}}"));
    // The `required` list inside a rule is empty, so the schema alone does not demand `slot` and
    // `predicate`; a rule that lacks either is turned down when the parameters are read.
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()), nlohmann::json::parse(R"({
        "type":"object","required":["groupId","rules"],"properties":{
        "groupId":{"type":"string","description":"目标流程框架的组 id（组数据节「框架 id=…」或 list_groups 披露）"},
        "rules":{"type":"array","description":"规则列表（非空），按顺序首个命中生效","items":{
            "type":"object","description":"一条规则：{\"slot\":\"阶段 id\",\"predicate\":<谓词>}","required":[],
            "properties":{
                "slot":{"type":"string","description":"目标阶段：阶段 id（优先）或阶段名；不接受 unsorted"},
                "predicate":{"type":"object","description":"封闭谓词（语法同 scope 谓词）","properties":{},"required":[]}}}},
        "input":{"type":"string","description":"输入集：unsorted（默认，只处理未分列区）| all（整个框架的直属文件）"}}})"));
    // The registry has to serve the same metadata under this id as the tool's own descriptor.
    EXPECT_EQ(ToolRegistry::builtins().tool(u"slot-partition")->metadata(), m);
}

} // namespace
} // namespace zelvo::test
