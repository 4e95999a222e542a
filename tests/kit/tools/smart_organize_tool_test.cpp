// The smart-organize tool through the tool interface, with a stub in place of the block-slot service: which action or
// proposal each scope and parameter set yields, every refusal in the order the checks run, and how the service's
// errors reach the caller.

#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/task_wait.h"
#include "kit/skills/block_slot_error.h"
#include "kit/tools/command_error.h"
#include "kit/tools/smart_organize_tool.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace zelvo::test {
namespace {

/// What the stub service was asked, one entry per call.
struct OrganizeProposeCall
{
    QString blockId;
    BlockSlotInput input = BlockSlotInput::Unsorted;
    std::optional<QString> instruction;
    // The whole context is kept, callback included, so a test can compare its fields and even call
    // slotProgress after the run has ended.
    BlockSlotContext context;
};

/// The stub's answer: a proposal, or an error it throws.
using OrganizeStubAnswer = std::variant<BlockSlotProposal, BlockSlotError, ModelProviderError>;

// Both members are shared pointers because the closure inside the tool holds them too: a test may
// assign *answer after building the tool and the next run sees it, and each call the tool makes
// shows up in calls. Copies of a stub share the same state.
struct OrganizeStub
{
    std::shared_ptr<QList<OrganizeProposeCall>> calls = std::make_shared<QList<OrganizeProposeCall>>();
    // Until a test assigns something else, the answer is a default proposal, so a call to an
    // unconfigured stub succeeds and leaves its trace only in calls.
    std::shared_ptr<OrganizeStubAnswer> answer = std::make_shared<OrganizeStubAnswer>(BlockSlotProposal{});

    SmartOrganizeTool tool() const
    {
        // The closure captures the two pointers by value and not the stub, so the tool stays
        // usable after the stub is gone.
        return SmartOrganizeTool([calls = calls, answer = answer](QString blockId, BlockSlotInput input,
                                                                  std::optional<QString> instruction,
                                                                  BlockSlotContext context)
                                     -> QCoro::Task<BlockSlotProposal> {
            // The call is recorded before the answer is looked at, so calls that end in an error
            // count as well.
            calls->append({blockId, input, instruction, context});
            // This throws a copy, which leaves the stored answer in place for the next call. Since
            // the lambda is a coroutine, the exception travels in the task and comes out where the
            // task is awaited.
            if (const auto *error = std::get_if<BlockSlotError>(answer.get()))
                throw *error;
            if (const auto *error = std::get_if<ModelProviderError>(answer.get()))
                throw *error;
            // A copy: co_return of a non-const lvalue moves from it.
            co_return BlockSlotProposal(std::get<BlockSlotProposal>(*answer));
        });
    }
};

// Tells the kinds of group apart by id: "flow" has a stage list, "cal" is listed as a calendar,
// and ids such as "g" or "nowhere" appear in neither. No facts and no slots are set, so a test
// that needs them adds its own.
ToolContext organizeContext(ToolScopeOrigin origin)
{
    ToolContext context;
    context.scopeOrigin = origin;
    context.blockStages = {{"flow", {BlockConfig::Stage{"s1", "待处理", std::nullopt, std::nullopt}}}};
    context.calendarBlockIds = {"cal"};
    return context;
}

// The text must be well-formed JSON: organizeRun calls this inside its try block, so a
// StrictJsonError raised while parsing would pass for a refusal by the tool.
ToolParams organizeParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

// This text and the two after it are compared whole with the description of a StrictJsonError, so
// a refusal reworded in the tool has to be reworded here too.
const QString kInstructionRefusal =
    QStringLiteral("instruction 仅与 groupId（细分）或选中/筛出的局部 scope（分桶）连用——全空间整理不收指示参数");
const QString kEmptyGroupRefusal = QStringLiteral("groupId 不得为空串（组 id 用 list_groups 查）");
const QString kGroupScopeRefusal =
    QStringLiteral("groupId（细分此组）只能与全空间 scope 连用；只想处理选中/筛出的文件请省略 groupId 走分桶");

/// How a run ended: the result, a decoding error's description, or the command error.
using OrganizeOutcome = std::variant<SkillResult, QString, CommandError>;

// Folds three endings into one comparable value. A ModelProviderError is not caught and leaves
// this function, which the test of the service's errors relies on. The default scope of three
// files reappears in the expected results for partial scopes.
OrganizeOutcome organizeRun(const SmartOrganizeTool &tool, const char *params, ToolScopeOrigin origin,
                            QSet<QString> ids = {"a", "b", "c"})
{
    try {
        return waitForTask(tool.run(std::move(ids), organizeParams(params), organizeContext(origin)));
    } catch (const StrictJsonError &error) {
        return error.description();
    } catch (const CommandError &error) {
        return error;
    }
}

// It is built from the tool's id alone, so rows that end in it cannot be told apart by their
// outcome.
const CommandError kInvalid = CommandError::invalidParams(QStringLiteral("smart-organize"));

TEST(SmartOrganizeToolTest, Descriptor)
{
    const ToolMetadata &m = SmartOrganizeTool::descriptor();
    EXPECT_EQ(m.id, "smart-organize");
    EXPECT_EQ(m.displayName, "智能整理");
    EXPECT_EQ(m.effect, Effect::Imperative);
    EXPECT_TRUE(m.sendsContentToProvider);
    // Only the start and the end of the summary are pinned; the wording between them can change
    // without failing here.
    EXPECT_TRUE(m.summary.startsWith("用 AI 理解文件内容，按事情/主题归类成分组提案"));
    EXPECT_TRUE(m.summary.endsWith("日历不支持 AI 排期（组 id 先用 list_groups 查）"));
    // Both sides are parsed before they are compared, so key order and spacing in the schema text
    // do not matter, while the descriptions must match to the letter.
    EXPECT_EQ(nlohmann::json::parse(m.paramSchema.text().toStdString()), nlohmann::json::parse(R"({
        "type":"object","required":[],"properties":{
        "groupId":{"type":"string","description":"目标组或流程框架 id（list_groups 披露）。流程框架可与 currentSelection 连用，将所选文件分类放入其已有列；普通组仅 wholeSpace 细分。省略=按 scope 整理或分桶"},
        "input":{"type":"string","description":"仅流程框架 wholeSpace：unsorted（默认未分列）或 all（全部直属文件）。currentSelection/predicate 处理所选/筛出文件并省略 input；未理解文件及列示例需用户显式补理解"},
        "instruction":{"type":"string","description":"可选的分法指示（如「按项目分」），只与 groupId（细分）或局部 scope（分桶）连用；全空间整理不收"}}})"));
    EXPECT_EQ(ToolRegistry::builtins().tool(u"smart-organize")->metadata(), m);
}

// The rows also fix the order of the checks, through parameters that break two rules at once: an
// empty groupId with "input" on a predicate scope gives the empty-id refusal, and "g" with "input"
// on a selection gives the scope refusal, not the command error. The rows with an Unknown origin
// end as they would on the whole space.
TEST(SmartOrganizeToolTest, ScopeAndParametersChooseTheAction)
{
    using O = ToolScopeOrigin;
    // No id set stands for the whole space, while a partial scope must carry its files. A QSet has
    // no order, so the row that lists "c", "b", "a" still equals the default scope.
    const auto organize = [](std::optional<QSet<QString>> ids, std::optional<QString> instruction) {
        return OrganizeOutcome(SkillResult::imperative(ImperativeAction::smartOrganize(std::move(ids), std::move(instruction))));
    };
    const auto subdivide = [](QString group, std::optional<QString> instruction) {
        return OrganizeOutcome(SkillResult::imperative(ImperativeAction::subdivideGroup(std::move(group), std::move(instruction))));
    };
    const struct
    {
        const char *params;
        ToolScopeOrigin origin;
        OrganizeOutcome expected;
    } cases[] = {
        // No group: organize the whole space, or bucket the scope's files.
        {R"({})", O::WholeSpace, organize(std::nullopt, std::nullopt)},
        {R"({})", O::Unknown, organize(std::nullopt, std::nullopt)},
        {R"({"instruction":"按项目分"})", O::WholeSpace, kInstructionRefusal},
        {R"({"instruction":"按项目分"})", O::Unknown, kInstructionRefusal},
        {R"({"instruction":"按项目分"})", O::CurrentSelection, organize(QSet<QString>{"a", "b", "c"}, "按项目分")},
        {R"({})", O::Predicate, organize(QSet<QString>{"c", "b", "a"}, std::nullopt)},
        {R"({"input":"all"})", O::WholeSpace, kInvalid},
        {R"({"input":"unsorted"})", O::CurrentSelection, kInvalid},
        // A plain group (or an id naming nothing): subdivision on the whole space only.
        {R"({"groupId":"g","instruction":"按年份"})", O::WholeSpace, subdivide("g", "按年份")},
        {R"({"groupId":"nowhere"})", O::Unknown, subdivide("nowhere", std::nullopt)},
        {R"({"groupId":"g"})", O::Predicate, kGroupScopeRefusal},
        {R"({"groupId":"g","input":"all"})", O::CurrentSelection, kGroupScopeRefusal},
        {R"({"groupId":"g","input":"unsorted"})", O::WholeSpace, kInvalid},
        {R"({"groupId":"cal"})", O::WholeSpace, kInvalid},
        {R"({"groupId":"cal"})", O::Predicate, kGroupScopeRefusal},
        // The empty id is refused before any scope test.
        {R"({"groupId":""})", O::WholeSpace, kEmptyGroupRefusal},
        {R"({"groupId":"","input":"all"})", O::Predicate, kEmptyGroupRefusal},
        // A flow block with an input on a partial scope.
        {R"({"groupId":"flow","input":"all"})", O::Predicate, kInvalid},
        {R"({"groupId":"flow","input":"unsorted"})", O::CurrentSelection, kInvalid},
    };
    // One stub serves all the rows, so the check after the loop covers them together: even the
    // rows that name "flow" must be refused before the service is called.
    const OrganizeStub stub;
    const SmartOrganizeTool tool = stub.tool();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.params) + " origin " + std::to_string(int(c.origin)));
        const OrganizeOutcome outcome = organizeRun(tool, c.params, c.origin);
        // The index names the kind of ending: 0 for a result, 1 for a decoding error, 2 for a
        // command error.
        EXPECT_EQ(outcome.index(), c.expected.index());
        if (outcome.index() == c.expected.index())
            EXPECT_TRUE(outcome == c.expected);
        if (const auto *description = std::get_if<QString>(&outcome))
            EXPECT_EQ(description->toStdString(), std::get_if<QString>(&c.expected)->toStdString());
    }
    EXPECT_TRUE(stub.calls->isEmpty()) << "only a flow block reaches the service";
}

// Each row must end the same way on a whole and on a partial scope, which shows that shapes are
// read before the scope is judged. For example, "flow" with "input":"all" on a predicate scope is
// a command error in the test above, but "input":"some" is a decoding error.
TEST(SmartOrganizeToolTest, ParameterShapesAreCheckedFirst)
{
    const struct
    {
        const char *params;
        // Null where only the kind of the error is fixed and not its text.
        const char *description;
    } cases[] = {
        {R"({"mode":"x"})", "未知参数键 mode（合法键：groupId/input/instruction）"},
        {R"({"groupId":null})", "参数 groupId 不得为 null——省略该键或给出有效值"},
        {R"({"instruction":null,"input":"all"})", "参数 instruction 不得为 null——省略该键或给出有效值"},
        {R"({"groupId":"flow","input":"some"})", nullptr},
        {R"({"groupId":7})", nullptr},
        {R"({"instruction":["按项目"]})", nullptr},
        {R"({"input":true})", nullptr},
        {R"([])", nullptr},
        {R"("groupId")", nullptr},
        {R"(null)", nullptr},
    };
    const OrganizeStub stub;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        for (const ToolScopeOrigin origin : {ToolScopeOrigin::WholeSpace, ToolScopeOrigin::Predicate}) {
            const OrganizeOutcome outcome = organizeRun(stub.tool(), c.params, origin);
            // An ASSERT, because std::get<QString> below would throw on another kind of ending.
            ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << "a decoding error";
            if (c.description)
                EXPECT_EQ(std::get<QString>(outcome).toStdString(), c.description);
        }
    }
    EXPECT_TRUE(stub.calls->isEmpty());
}

TEST(SmartOrganizeToolTest, AFlowBlockAwaitsTheStageProposalWithTheWholeContext)
{
    OrganizeStub stub;
    BlockSlotProposal proposal;
    proposal.blockId = "flow";
    proposal.blockName = "流程";
    proposal.items = {{"a", "a.txt", std::nullopt, "s1", "像待处理", "text-model", std::nullopt, "g"}};
    proposal.unchangedCount = 2;
    *stub.answer = proposal;

    // The lists and maps compared below all get content, so one that is lost on the way to the
    // service fails its comparison.
    ToolContext context = organizeContext(ToolScopeOrigin::WholeSpace);
    FileFacts fact;
    fact.id = "a";
    fact.setPath("/d/a.txt");
    context.facts = {fact};
    context.blockReferenceFacts = {fact};
    context.slots = {{"a", {"flow", std::nullopt}}};
    context.blockNames = {{"flow", "流程"}};
    context.blockNotes = {{"flow", "先看这里"}};
    context.cardGroups = {{"a", "g"}};
    context.languageAnchor = CanonicalLanguage::English;
    auto progress = std::make_shared<int>(0);
    context.slotProgress = [progress](const SlotProposalProgress &) { ++*progress; };

    const SmartOrganizeTool tool = stub.tool();
    // Calls run directly, since organizeRun would build its own bare context.
    const SkillResult result = waitForTask(
        tool.run({"a"}, organizeParams(R"({"groupId":"flow","input":"all","instruction":"按紧急程度"})"), context));
    EXPECT_EQ(result, SkillResult::canvas(CanvasMutation::reviewSlots(proposal)));
    ASSERT_EQ(stub.calls->size(), 1);
    const OrganizeProposeCall &call = stub.calls->first();
    EXPECT_EQ(call.blockId, "flow");
    EXPECT_EQ(call.input, BlockSlotInput::All);
    EXPECT_EQ(call.instruction, "按紧急程度");
    EXPECT_EQ(call.context.blockStages, context.blockStages);
    EXPECT_EQ(call.context.slots, context.slots);
    EXPECT_EQ(call.context.scopeOrigin, ToolScopeOrigin::WholeSpace);
    EXPECT_EQ(call.context.facts, context.facts);
    EXPECT_EQ(call.context.blockReferenceFacts, context.blockReferenceFacts);
    EXPECT_EQ(call.context.blockNames, context.blockNames);
    EXPECT_EQ(call.context.blockNotes, context.blockNotes);
    EXPECT_EQ(call.context.cardGroups, context.cardGroups);
    EXPECT_EQ(call.context.languageAnchor, CanonicalLanguage::English);
    ASSERT_TRUE(call.context.slotProgress);
    // The stub reports no progress itself, so the test calls the recorded callback. Copies of the
    // callback share one counter, and its step from 0 to 1 shows that the caller's callback was
    // reached.
    call.context.slotProgress(SlotProposalProgress{SlotProposalProgress::Generating{}});
    EXPECT_EQ(*progress, 1) << "progress reaches the caller's callback";

    // Without "input" the unsorted lane is placed, on any scope; a partial scope keeps its origin for the service.
    for (const ToolScopeOrigin origin : {ToolScopeOrigin::WholeSpace, ToolScopeOrigin::Predicate,
                                         ToolScopeOrigin::CurrentSelection, ToolScopeOrigin::Unknown}) {
        // Starting each round from an empty list makes a size of 1 mean one call per run. The
        // reference named call points into this list and must not be read from here on.
        stub.calls->clear();
        EXPECT_EQ(organizeRun(tool, R"({"groupId":"flow"})", origin),
                  OrganizeOutcome(SkillResult::canvas(CanvasMutation::reviewSlots(proposal))));
        ASSERT_EQ(stub.calls->size(), 1);
        // Leaving "input" out is what makes a partial scope acceptable for "flow": the table above
        // refuses the same scopes when "unsorted" or "all" is written out.
        EXPECT_EQ(stub.calls->first().input, BlockSlotInput::Unsorted);
        EXPECT_EQ(stub.calls->first().instruction, std::nullopt);
        EXPECT_EQ(stub.calls->first().context.scopeOrigin, origin);
    }
}

// The tool is built once and the answer replaced three times. The service's parameter fault
// becomes a command error with this tool's id, a block of the wrong kind becomes a decoding error
// that names the block, and a provider error passes through as it is.
TEST(SmartOrganizeToolTest, TheServicesErrorsAreMappedOrPassUnchanged)
{
    OrganizeStub stub;
    const SmartOrganizeTool tool = stub.tool();

    *stub.answer = BlockSlotError::invalidParams();
    EXPECT_EQ(organizeRun(tool, R"({"groupId":"flow"})", ToolScopeOrigin::WholeSpace), OrganizeOutcome(kInvalid));

    *stub.answer = BlockSlotError::notAFlowBlock("flow");
    EXPECT_EQ(organizeRun(tool, R"({"groupId":"flow"})", ToolScopeOrigin::WholeSpace),
              OrganizeOutcome(QStringLiteral("smart-organize 目标组不是流程框架或不存在：flow（可先 list_groups 查）")));

    *stub.answer = ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    // A try block instead of EXPECT_THROW, so that the error's case can be read as well as its
    // type.
    try {
        organizeRun(tool, R"({"groupId":"flow"})", ToolScopeOrigin::WholeSpace);
        ADD_FAILURE() << "no error";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error.errorCase(), ModelProviderError::Case::NotConfigured);
    }
}

TEST(SmartOrganizeToolTest, TheRealServiceRefusesABlockWhoseFilesLieOutsideTheScope)
{
    // The built-in tool calls the block-slot service itself: a whole-space call whose facts miss one of the block's
    // unsorted files is a parameter fault, before any model is asked.
    ToolContext context = organizeContext(ToolScopeOrigin::WholeSpace);
    // File "a" lies in "flow" without a stage, while the context holds no facts and the run gets
    // no ids, so the block's one unsorted file is not covered.
    context.slots = {{"a", {"flow", std::nullopt}}};
    const std::shared_ptr<const Tool> tool = ToolRegistry::builtins().tool(u"smart-organize");
    ASSERT_TRUE(tool);
    try {
        waitForTask(tool->run({}, organizeParams(R"({"groupId":"flow"})"), context));
        ADD_FAILURE() << "no error";
    } catch (const CommandError &error) {
        EXPECT_EQ(error, kInvalid);
    }
}

} // namespace
} // namespace zelvo::test
