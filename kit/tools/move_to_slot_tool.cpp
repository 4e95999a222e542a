/*
 * Turns a request to place files in one lane of a block into a single slot assignment, leaving the
 * change itself to whoever applies the result. Control runs from parameter decoding, through
 * choosing the lane by the kind of block, to collecting the scope's files. A refused calendar day
 * throws before any mutation is built, so no partial result comes out.
 */
#include "kit/tools/move_to_slot_tool.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_param_decoding.h"
#include "kit/database/calendar_day.h"
#include "kit/tools/slot_target_resolver.h"

namespace zelvo {

const ToolMetadata &MoveToSlotTool::descriptor()
{
    // Built once on the first call and shared by later ones, so the returned reference stays valid
    // for callers. The summary and schema texts describe the slot forms that `run` handles, so a
    // change to either side has to be carried to the other.
    static const ToolMetadata metadata{
        .id = QStringLiteral("move-to-slot"),
        .displayName = QStringLiteral("移入阶段"),
        .summary = QStringLiteral(
            "把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 "
            "\"unsorted\"=未分列区），两者取自组数据节或 list_groups 披露的 id；不在该框架里的文件会被移入该框架并落到"
            "该阶段末尾；用户选中了文件就用 currentSelection；日历框架的 slot 填具体 YYYY-MM-DD（可在当前视窗外），"
            "unsorted 取消安排；日期只属于本空间放置，不改文件属性"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("groupId"),
              JSONSchema::string(QStringLiteral("目标流程或日历框架的组 id（组数据节「框架 id=…」或 list_groups 披露）"))},
             {QStringLiteral("slot"),
              JSONSchema::string(
                  QStringLiteral("目标阶段或安排日期：流程阶段 id/名，日历填 YYYY-MM-DD，或 \"unsorted\"=未分列区"))}},
            {QStringLiteral("groupId"), QStringLiteral("slot")}),
        .effect = Effect::Canvas,
        .requiresCurrentSelectionWhenAvailable = true,
        .languageAnchorExempt = true,
        .blockTargeted = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> MoveToSlotTool::run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const
{
    const QString what = QStringLiteral("move-to-slot");
    params.requireKnownKeys({QStringLiteral("groupId"), QStringLiteral("slot")});
    const JSONValue::Object &members = ToolParamDecoding::members(params);
    const QString groupId = ToolParamDecoding::requiredString(members, QStringLiteral("groupId"));
    const QString slot = ToolParamDecoding::requiredString(members, QStringLiteral("slot"));

    // Stays empty for "unsorted" on a calendar block, while a day such as "2025-03-14" is passed
    // on as the text given once it parses.
    std::optional<QString> stage;
    if (!context.calendarBlockIds.contains(groupId)) {
        stage = SlotTargetResolver::resolve(slot, SlotTargetResolver::stages(groupId, context, what), true, what);
    } else if (slot != QLatin1String("unsorted")) {
        // A day is a placement within this space only; the calendar's lanes are not listed among the stages.
        if (!CalendarDay::fromRawValue(slot))
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                                  QStringLiteral("日历安排需要 YYYY-MM-DD 或 unsorted"));
        stage = slot;
    }

    // Walking the facts instead of the set gives a repeatable order, since a QSet iterates in no
    // defined one.
    QStringList memberIds;
    for (const FileFacts &fact : context.facts)
        if (fileRefIds.contains(fact.id))
            memberIds.append(fact.id);
    co_return SkillResult::canvas(
        CanvasMutation::assignSlots(groupId, {SlotAssignment{std::move(stage), std::move(memberIds)}}, {}, 0));
}

} // namespace zelvo
