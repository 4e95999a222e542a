/*
 * Looks up a block's stages in the tool context and matches a caller's slot text against them. A
 * tool passes the list it got from stages() to resolve(), which yields a stage id, or no id for
 * the unsorted lane where that is allowed. Both leave by exception when nothing fits.
 */
#include "kit/tools/slot_target_resolver.h"

#include "kit/agent/strict_json_error.h"
#include "kit/tools/tool_context.h"

namespace zelvo::SlotTargetResolver {

namespace {

[[noreturn]] void slotTargetRefuse(const QString &description)
{
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(), description);
}

} // namespace

QList<BlockConfig::Stage> stages(const QString &groupId, const ToolContext &context, const QString &what)
{
    const auto it = context.blockStages.constFind(groupId);
    if (it == context.blockStages.constEnd())
        slotTargetRefuse(what + QStringLiteral(" 目标组不是流程框架或不存在：") + groupId +
                         QStringLiteral("（可先 list_groups 查）"));
    return *it;
}

std::optional<QString> resolve(const QString &slot, const QList<BlockConfig::Stage> &stages, bool allowUnsorted,
                               const QString &what)
{
    // Tested before the stages, so where the lane is allowed a stage named "unsorted" can be
    // reached only by its id.
    if (allowUnsorted && slot == QLatin1String("unsorted"))
        return std::nullopt;
    for (const BlockConfig::Stage &stage : stages)
        if (stage.id == slot)
            return stage.id;
    const BlockConfig::Stage *named = nullptr;
    qsizetype sameName = 0;
    // The scan goes on past the first hit because the count decides: two stages named "Done" give
    // sameName 2, and the slot is refused instead of landing in the first.
    for (const BlockConfig::Stage &stage : stages) {
        if (stage.name == slot) {
            if (!named)
                named = &stage;
            ++sameName;
        }
    }
    if (sameName == 1)
        return named->id;
    if (sameName > 1)
        slotTargetRefuse(what + QStringLiteral(" 阶段名不唯一：") + slot + QStringLiteral("（同名阶段 ") +
                         QString::number(sameName) + QStringLiteral(" 个，请改用阶段 id）"));
    slotTargetRefuse(what + QStringLiteral(" 阶段不存在：") + slot + QStringLiteral("（可先 list_groups 查阶段 id") +
                     (allowUnsorted ? QStringLiteral("；未分列区填 \"unsorted\"") : QString()) +
                     QStringLiteral("）"));
}

} // namespace zelvo::SlotTargetResolver
