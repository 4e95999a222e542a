/*
 * Sorts a call by two questions: is a groupId given, and does the scope cover only part of the
 * space. Without a groupId the result is an imperative action for the scope's files or for the
 * whole space. An id without a stage entry leads to a subdivision action, while a flow block's id
 * makes the tool await m_propose and return the proposal as a canvas mutation. The parameters are
 * decoded and checked before that await, so a call refused here never reaches the proposer.
 */
#include "kit/tools/smart_organize_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"
#include "kit/skills/block_slot_error.h"
#include "kit/tools/command_error.h"

namespace zelvo {

namespace {

// Shared by the metadata and the invalid-parameters error, so both carry the same id.
const QString kSmartOrganizeId = QStringLiteral("smart-organize");

[[noreturn]] void smartOrganizeRefuse(const QString &description)
{
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(), description);
}

[[noreturn]] void smartOrganizeInvalidParams()
{
    throw CommandError::invalidParams(kSmartOrganizeId);
}

// Any other origin counts as the whole space, including Unknown, which is the context's default.
bool smartOrganizePartialScope(ToolScopeOrigin origin)
{
    return origin == ToolScopeOrigin::Predicate || origin == ToolScopeOrigin::CurrentSelection;
}

// Everything but All becomes Unsorted, so a value added to the tool's enum needs its own case
// here.
BlockSlotInput smartOrganizeSlotInput(SlotPartitionTool::Input input)
{
    return input == SlotPartitionTool::Input::All ? BlockSlotInput::All : BlockSlotInput::Unsorted;
}

} // namespace

SmartOrganizeTool::Params SmartOrganizeTool::Params::decode(const ToolParams &params)
{
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    Params decoded;
    decoded.groupId = ToolParamDecoding::optionalString(members, QStringLiteral("groupId"));
    decoded.instruction = ToolParamDecoding::optionalString(members, QStringLiteral("instruction"));
    // Uses the slot-partition tool's decoder, so both tools accept the same words for "input".
    decoded.input = SlotPartitionTool::decodeInput(members);
    return decoded;
}

SmartOrganizeTool::SmartOrganizeTool()
    : SmartOrganizeTool([](QString blockId, BlockSlotInput input, std::optional<QString> instruction,
                           BlockSlotContext context) {
          // The lambda is not a coroutine: it passes on the service's task, so no frame of its own
          // has to outlive the call.
          return BlockSlotService::propose(std::move(blockId), input, std::move(instruction), std::move(context));
      })
{
}

SmartOrganizeTool::SmartOrganizeTool(Proposer proposer) : m_propose(std::move(proposer))
{
    // Calling an empty std::function would throw std::bad_function_call, and only once a flow
    // block is asked for; the assertion shows the mistake at construction in debug builds.
    Q_ASSERT(m_propose);
}

BlockSlotContext SmartOrganizeTool::blockSlotContext(const ToolContext &context)
{
    // Copied by hand, so a field added to BlockSlotContext keeps its default until it is assigned
    // here. The space name, group members, collapsed states, calendar ids and current time are not
    // passed on.
    BlockSlotContext slotContext;
    slotContext.blockStages = context.blockStages;
    slotContext.slots = context.slots;
    slotContext.scopeOrigin = context.scopeOrigin;
    slotContext.facts = context.facts;
    slotContext.blockReferenceFacts = context.blockReferenceFacts;
    slotContext.blockNames = context.blockNames;
    slotContext.blockNotes = context.blockNotes;
    slotContext.cardGroups = context.cardGroups;
    slotContext.decisionRouter = context.decisionRouter;
    slotContext.provider = context.provider;
    slotContext.languageAnchor = context.languageAnchor;
    slotContext.slotProgress = context.slotProgress;
    return slotContext;
}

const ToolMetadata &SmartOrganizeTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = kSmartOrganizeId,
        .displayName = QStringLiteral("智能整理"),
        .summary = QStringLiteral(
            "用 AI 理解文件内容，按事情/主题归类成分组提案，到面板审阅后才落地；「按语义/主题/内容帮我分组、智能整理」走这里，"
            "按类型/扩展名/时间的确定性分组走 partition，安置散卡进既有组走 relocate。scope 三分：scope=wholeSpace 且省略 "
            "groupId=「智能整理」全空间重建；scope=currentSelection/predicate 且省略 groupId=「智能分桶」只把选中/筛出的这些"
            "文件分成组（范围外文件不动）；带 groupId 参数：普通组=细分为子组；流程框架=把 scope 指定的文件按内容提议放入已有"
            "列：currentSelection/predicate 处理所选/筛出文件（可在框架外），省略 input；wholeSpace 仅处理框架直属文件，input "
            "默认 unsorted（未分列）或 all（全部直属文件）。参考列名及各列已有文件示例，示例不移动；缺理解时给显式补理解出口，"
            "不新增列，逐条审阅后落地；日历不支持 AI 排期（组 id 先用 list_groups 查）"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("groupId"),
              JSONSchema::string(QStringLiteral(
                  "目标组或流程框架 id（list_groups 披露）。流程框架可与 currentSelection 连用，将所选文件分类放入其已有列；"
                  "普通组仅 wholeSpace 细分。省略=按 scope 整理或分桶"))},
             {QStringLiteral("input"),
              JSONSchema::string(QStringLiteral(
                  "仅流程框架 wholeSpace：unsorted（默认未分列）或 all（全部直属文件）。currentSelection/predicate "
                  "处理所选/筛出文件并省略 input；未理解文件及列示例需用户显式补理解"))},
             {QStringLiteral("instruction"),
              JSONSchema::string(QStringLiteral(
                  "可选的分法指示（如「按项目分」），只与 groupId（细分）或局部 scope（分桶）连用；全空间整理不收"))}},
            {}),
        .effect = Effect::Imperative,
        .sendsContentToProvider = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> SmartOrganizeTool::run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const
{
    // Taken before the first suspension: the run must not depend on the tool outliving it.
    const Proposer propose = m_propose;
    // Must come before decoding, which would see a misspelt key merely as absent: "groupID" would
    // then read as no group at all and could start a whole-space run.
    params.requireKnownKeys({QStringLiteral("groupId"), QStringLiteral("instruction"), QStringLiteral("input")});
    Params decoded = Params::decode(params);
    const bool partialScope = smartOrganizePartialScope(context.scopeOrigin);

    if (!decoded.groupId) {
        // "input" chooses among a flow block's own files, so it has no meaning without a block.
        if (decoded.input)
            smartOrganizeInvalidParams();
        // The file set goes out even when it is empty, since a missing set stands for the whole
        // space in the last return of this branch.
        if (partialScope)
            co_return SkillResult::imperative(
                ImperativeAction::smartOrganize(std::move(fileRefIds), std::move(decoded.instruction)));
        if (decoded.instruction)
            smartOrganizeRefuse(QStringLiteral("instruction 仅与 groupId（细分）或选中/筛出的局部 scope（分桶）连用——"
                                               "全空间整理不收指示参数"));
        co_return SkillResult::imperative(ImperativeAction::smartOrganize(std::nullopt, std::nullopt));
    }

    QString groupId = std::move(*decoded.groupId);
    // An empty string counts as given, so it skips the branch above; unchecked, it could go out as
    // a subdivision of a group with no id.
    if (groupId.isEmpty())
        smartOrganizeRefuse(QStringLiteral("groupId 不得为空串（组 id 用 list_groups 查）"));

    // The test is for an entry, not for stages: a flow block whose stage list is empty still takes
    // the path below.
    if (!context.blockStages.contains(groupId)) {
        // A plain group, a calendar block, or an id that names no block: subdivision, for the whole space only.
        if (partialScope)
            smartOrganizeRefuse(QStringLiteral("groupId（细分此组）只能与全空间 scope 连用；只想处理选中/筛出的文件请省略 "
                                               "groupId 走分桶"));
        // Under a partial scope a calendar id was already refused above with the scope text; here
        // it fails as invalid parameters. An id that is unknown to the context is passed on as it
        // is.
        if (decoded.input || context.calendarBlockIds.contains(groupId))
            smartOrganizeInvalidParams();
        co_return SkillResult::imperative(
            ImperativeAction::subdivideGroup(std::move(groupId), std::move(decoded.instruction)));
    }

    // A flow block: the stage proposal, reviewed by the user before anything moves.
    if (decoded.input && partialScope)
        smartOrganizeInvalidParams();
    // A partial scope has no "input" at this point, so the proposer then gets Unsorted together
    // with the context's scopeOrigin.
    const BlockSlotInput input = smartOrganizeSlotInput(decoded.input.value_or(SlotPartitionTool::Input::Unsorted));
    // Both calls in the handler below throw, so after the try block the optional holds a value and
    // may be dereferenced.
    std::optional<BlockSlotProposal> proposal;
    try {
        proposal = co_await propose(groupId, input, std::move(decoded.instruction), blockSlotContext(context));
    } catch (const BlockSlotError &error) {
        // The service's own refusals read as the tool's parameter faults.
        if (error.errorCase() == BlockSlotError::Case::InvalidParams)
            smartOrganizeInvalidParams();
        smartOrganizeRefuse(error.description());
    }
    co_return SkillResult::canvas(CanvasMutation::reviewSlots(std::move(*proposal)));
}

} // namespace zelvo
