// Slot targets as the tools that name a block's slot resolve them, and the move-to-slot tool through the tool
// interface: stage ids before names, ambiguous names, calendar days, the unsorted lane and the scope's members.

#include "kit/agent/strict_json_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/move_to_slot_tool.h"
#include "kit/tools/slot_target_resolver.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Only id and name play a part in finding a stage, so the two optional fields stay empty.
BlockConfig::Stage slotStage(const char *id, const char *name)
{
    return BlockConfig::Stage{QString::fromUtf8(id), QString::fromUtf8(name), std::nullopt, std::nullopt};
}

/// The description of the `StrictJsonError` that `call` throws, or "<no error>".
template <typename Call>
QString slotRefusal(Call call)
{
    try {
        call();
    } catch (const StrictJsonError &error) {
        // These checks do not stop the test, so the description is returned even when the kind is
        // wrong, and the caller's comparison still reports it. An exception of another type is not
        // caught here.
        EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted) << error.description().toStdString();
        EXPECT_EQ(error.path(), QString());
        return error.description();
    }
    return QStringLiteral("<no error>");
}

const QString kUnsortedHint = QStringLiteral("；未分列区填 \"unsorted\"");

// Runs the resolver directly with a tool name passed in, which is the prefix of each refusal
// expected below.
TEST(SlotTargetResolverTest, ResolvesIdsBeforeUniqueNames)
{
    const QList<BlockConfig::Stage> flow = {slotStage("s1", "待处理"), slotStage("s2", "处理中")};
    // With two stages of the same name, the name alone is refused and the message gives the number
    // of candidates, while the ids "a" and "b" still work.
    const QList<BlockConfig::Stage> twins = {slotStage("a", "待处理"), slotStage("b", "待处理")};
    // A name that is another stage's id: the id wins wherever it stands.
    const QList<BlockConfig::Stage> crossed = {slotStage("x", "y"), slotStage("y", "z")};
    // A stage whose name equals the reserved word. Where the unsorted lane is allowed, the word
    // means the lane; where it is not, it is looked up like a name and finds "u".
    const QList<BlockConfig::Stage> unsortedStage = {slotStage("u", "unsorted")};
    const struct
    {
        // Points at one of the lists above, which have to outlive the table.
        const QList<BlockConfig::Stage> *stages;
        const char *slot;
        bool allowUnsorted;
        // Absent without a refusal means the unsorted lane; with a refusal the field is not looked
        // at.
        std::optional<QString> stage;
        // Matching is exact, so "S2" and " s2" are both refused for stage s2, and the text repeats
        // the input unchanged. The hint about "unsorted" appears only where that word is allowed.
        const char *refusal;
    } cases[] = {
        {&flow, "s2", true, "s2", nullptr},
        {&flow, "待处理", true, "s1", nullptr},
        {&flow, "unsorted", true, std::nullopt, nullptr},
        {&flow, "已归档", true, std::nullopt,
         "move-to-slot 阶段不存在：已归档（可先 list_groups 查阶段 id；未分列区填 \"unsorted\"）"},
        {&flow, "已归档", false, std::nullopt, "move-to-slot 阶段不存在：已归档（可先 list_groups 查阶段 id）"},
        {&flow, "unsorted", false, std::nullopt, "move-to-slot 阶段不存在：unsorted（可先 list_groups 查阶段 id）"},
        {&flow, "S2", true, std::nullopt,
         "move-to-slot 阶段不存在：S2（可先 list_groups 查阶段 id；未分列区填 \"unsorted\"）"},
        {&flow, " s2", true, std::nullopt,
         "move-to-slot 阶段不存在： s2（可先 list_groups 查阶段 id；未分列区填 \"unsorted\"）"},
        {&twins, "待处理", true, std::nullopt, "move-to-slot 阶段名不唯一：待处理（同名阶段 2 个，请改用阶段 id）"},
        {&twins, "a", true, "a", nullptr},
        {&twins, "b", true, "b", nullptr},
        {&crossed, "y", true, "y", nullptr},
        {&crossed, "z", true, "y", nullptr},
        {&unsortedStage, "unsorted", false, "u", nullptr},
        {&unsortedStage, "unsorted", true, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        // The same slot occurs in several rows, so the trace also says whether the unsorted lane
        // was allowed.
        SCOPED_TRACE(std::string(c.slot) + (c.allowUnsorted ? " (unsorted allowed)" : ""));
        const QString slot = QString::fromUtf8(c.slot);
        if (c.refusal) {
            EXPECT_EQ(slotRefusal([&] { SlotTargetResolver::resolve(slot, *c.stages, c.allowUnsorted, "move-to-slot"); }),
                      QString::fromUtf8(c.refusal));
        } else {
            // With the crossed list, "y" is the name of the first stage and the id of the second,
            // and the second wins. "z" is no id, so it is found as a name, and the result is that
            // stage's id "y", not the name.
            EXPECT_EQ(SlotTargetResolver::resolve(slot, *c.stages, c.allowUnsorted, "move-to-slot"), c.stage);
        }
    }
}

// A block listed with no stages is accepted and gives an empty list; only an id that is not listed
// at all is refused. Callers therefore have to cope with an empty list.
TEST(SlotTargetResolverTest, StagesOfAGroupWithoutStagesAreRefused)
{
    ToolContext context;
    context.blockStages = {{"flow", {slotStage("s1", "一")}}, {"bare", {}}};
    EXPECT_EQ(SlotTargetResolver::stages("flow", context, "slot-partition"), QList{slotStage("s1", "一")});
    EXPECT_TRUE(SlotTargetResolver::stages("bare", context, "slot-partition").isEmpty());
    EXPECT_EQ(slotRefusal([&] { SlotTargetResolver::stages("nope", context, "slot-partition"); }),
              "slot-partition 目标组不是流程框架或不存在：nope（可先 list_groups 查）");
}

FileFacts slotToolFacts(const char *id)
{
    FileFacts facts;
    facts.id = QString::fromUtf8(id);
    facts.setPath(QStringLiteral("/d/") + facts.id + QStringLiteral(".txt"));
    return facts;
}

// The facts are deliberately out of alphabetical order, so that an assignment sorted by id would
// not pass for one in facts order. "cal" is known only as a calendar block and has no stages.
ToolContext moveToSlotContext()
{
    ToolContext context;
    context.facts = {slotToolFacts("b"), slotToolFacts("c"), slotToolFacts("a")};
    context.blockStages = {{"flow", {slotStage("s1", "待处理"), slotStage("s2", "处理中")}},
                           {"twins", {slotStage("t1", "待处理"), slotStage("t2", "待处理")}}};
    context.calendarBlockIds = {"cal"};
    return context;
}

SkillResult moveToSlot(const QSet<QString> &ids, const char *params, const ToolContext &context)
{
    return waitForTask(MoveToSlotTool().run(ids, ToolParams{JSONValue::fromJsonText(QByteArray(params))}, context));
}

// The tool yields exactly one assignment whatever the number of members, and it has no undecided
// or unmatched files to report, hence the empty list and the 0.
SkillResult assigned(const char *block, std::optional<QString> stage, QStringList members)
{
    return SkillResult::canvas(
        CanvasMutation::assignSlots(QString::fromUtf8(block), {SlotAssignment{std::move(stage), members}}, {}, 0));
}

// Stage blocks and calendar blocks give the same kind of result: for a calendar the day itself
// stands where the stage id would be, and "unsorted" leaves it absent in both.
TEST(MoveToSlotToolTest, AssignsTheScopeInFactsOrderToTheNamedSlot)
{
    const ToolContext context = moveToSlotContext();
    // "x" has no facts and is dropped, and "c" has facts but is not in the scope. What remains,
    // taken in facts order, is b, a.
    const QSet<QString> scope = {"a", "b", "x"};
    // A name is turned into the stage's id, so 待处理 comes out as "s1". 2024-02-29 is accepted
    // because 2024 is a leap year.
    const struct
    {
        const char *params;
        const char *block;
        std::optional<QString> stage;
    } cases[] = {
        {R"({"groupId":"flow","slot":"s2"})", "flow", "s2"},
        {R"({"groupId":"flow","slot":"待处理"})", "flow", "s1"},
        {R"({"groupId":"flow","slot":"unsorted"})", "flow", std::nullopt},
        {R"({"groupId":"twins","slot":"t2"})", "twins", "t2"},
        {R"({"groupId":"cal","slot":"2024-03-05"})", "cal", "2024-03-05"},
        {R"({"groupId":"cal","slot":"2024-02-29"})", "cal", "2024-02-29"},
        {R"({"groupId":"cal","slot":"unsorted"})", "cal", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(moveToSlot(scope, c.params, context), assigned(c.block, c.stage, {"b", "a"}));
    }
    // No file of the scope has facts: the one assignment is still there, empty.
    EXPECT_EQ(moveToSlot({"x", "y"}, R"({"groupId":"flow","slot":"s1"})", context), assigned("flow", "s1", {}));
    // An empty scope behaves the same way: no error, one assignment without members.
    EXPECT_EQ(moveToSlot({}, R"({"groupId":"cal","slot":"2024-03-05"})", context), assigned("cal", "2024-03-05", {}));
}

TEST(MoveToSlotToolTest, RefusalTexts)
{
    ToolContext context = moveToSlotContext();
    // A calendar block listed among the stages too is still read as a calendar.
    context.blockStages.insert("cal", {slotStage("2024-3-5", "周二")});
    // For the calendar, "2024-3-5" is refused although the context now has a stage with that very
    // id, and 2024-02-30 is refused because it has the right shape but is no day. The row with
    // "nope" and "unsorted" shows that the block has to be found even when the slot word needs no
    // stage.
    const struct
    {
        const char *params;
        const char *refusal;
    } cases[] = {
        {R"({"groupId":"flow","slot":"已归档"})",
         "move-to-slot 阶段不存在：已归档（可先 list_groups 查阶段 id；未分列区填 \"unsorted\"）"},
        {R"({"groupId":"twins","slot":"待处理"})",
         "move-to-slot 阶段名不唯一：待处理（同名阶段 2 个，请改用阶段 id）"},
        {R"({"groupId":"nope","slot":"s1"})", "move-to-slot 目标组不是流程框架或不存在：nope（可先 list_groups 查）"},
        {R"({"groupId":"nope","slot":"unsorted"})",
         "move-to-slot 目标组不是流程框架或不存在：nope（可先 list_groups 查）"},
        {R"({"groupId":"cal","slot":"2024-3-5"})", "日历安排需要 YYYY-MM-DD 或 unsorted"},
        {R"({"groupId":"cal","slot":"2024-02-30"})", "日历安排需要 YYYY-MM-DD 或 unsorted"},
        {R"({"groupId":"cal","slot":"周二"})", "日历安排需要 YYYY-MM-DD 或 unsorted"},
        {R"({"groupId":"cal","slot":"Unsorted"})", "日历安排需要 YYYY-MM-DD 或 unsorted"},
        {R"({"groupId":"flow","slot":"s1","extra":1})", "未知参数键 extra（合法键：groupId/slot）"},
        {R"({"groupId":"flow","slot":null})", "参数 slot 不得为 null——省略该键或给出有效值"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        // `slotRefusal` returns "<no error>" if the call succeeds, so an accepted slot shows up as
        // a difference in text.
        EXPECT_EQ(slotRefusal([&] { moveToSlot({"a"}, c.params, context); }), QString::fromUtf8(c.refusal));
    }
    // Shapes the reader refuses before any block is looked up.
    for (const char *params : {R"({"groupId":"nope"})", R"({"slot":"s1"})", R"({"groupId":1,"slot":"s1"})",
                               R"({"groupId":"flow","slot":["s1"]})", R"([])", R"("flow")"}) {
        SCOPED_TRACE(params);
        try {
            moveToSlot({"a"}, params, context);
            ADD_FAILURE() << "accepted";
        } catch (const StrictJsonError &error) {
            // The refusals of the table above are all `DataCorrupted`, so another kind means that
            // decoding failed first. That matters for the unknown block "nope" without a slot:
            // looking it up too early would give `DataCorrupted`.
            EXPECT_NE(error.kind(), StrictJsonError::Kind::DataCorrupted) << error.description().toStdString();
        }
    }
}

// The start and the end of the summary are pinned because they tell the model how to fill in the
// two keys and what "unsorted" does for a calendar.
TEST(MoveToSlotToolTest, DescriptorAndSchema)
{
    const ToolMetadata &m = MoveToSlotTool::descriptor();
    EXPECT_EQ(m.displayName, "移入阶段");
    EXPECT_TRUE(m.summary.startsWith("把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 \"unsorted\"=未分列区）"));
    EXPECT_TRUE(m.summary.endsWith("unsorted 取消安排；日期只属于本空间放置，不改文件属性"));
    // Both keys are required and both are plain strings; that a slot may be a stage, a day or
    // "unsorted" is said only in the description, and the tool itself enforces it.
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()), nlohmann::json::parse(R"({
        "type":"object","required":["groupId","slot"],"properties":{
        "groupId":{"type":"string","description":"目标流程或日历框架的组 id（组数据节「框架 id=…」或 list_groups 披露）"},
        "slot":{"type":"string","description":"目标阶段或安排日期：流程阶段 id/名，日历填 YYYY-MM-DD，或 \"unsorted\"=未分列区"}}})"));
    EXPECT_EQ(ToolRegistry::builtins().tool(u"move-to-slot")->metadata(), m);
}

} // namespace
} // namespace zelvo::test
