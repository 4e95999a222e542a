/*
 * Supplies the command agent's messages and turns its errors into text for the user. One
 * compile-time table pairs each key with a Chinese source text, which also serves to look up the
 * translation through a KitTextContext. Errors take two steps: humanize finds the dynamic type,
 * and a switch function for that type reduces the error's case to a key. Two further functions
 * examine the same errors for a provider error, bare or wrapped in a router error, that calls for
 * more than a message. Apart from the cached key list, nothing is kept between calls.
 */
#include "kit/command_bar/command_agent_localization.h"

#include "kit/agent/router_error.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/command_bar/command_bar_log.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/tools/command_error.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using AgentTextKey = CommandAgentLocalization::Key;
using AgentTextEntry = KitTextEntry<AgentTextKey>;

// The source texts are the lookup keys; lupdate collects them from here. Rows in the order of the keys.
constexpr std::array agentTextTable{
    AgentTextEntry{AgentTextKey::SelectionDriftNotice,
                   QT_TRANSLATE_NOOP("Kit", "（注意：画布选区已变化，本命令仍作用于提交时选中的文件）"), false},
    AgentTextEntry{AgentTextKey::BulkOpenConfirmation,
                   QT_TRANSLATE_NOOP("Kit", "范围：〔%1$@〕；命中：%2$lld；将打开：%3$lld；尚未解读：%4$lld。将用每个文件的系统默认应用打开吗？Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。"),
                   false},
    AgentTextEntry{AgentTextKey::ProgressWithoutDisclosure, QT_TRANSLATE_NOOP("Kit", "正在%1$@…（%2$lld/%3$lld）"), false},
    AgentTextEntry{AgentTextKey::ProgressWithDisclosure,
                   QT_TRANSLATE_NOOP("Kit", "正在%1$@…（%2$lld/%3$lld｜已读取 %4$lld 个文件的解读摘要并发送给 AI）"),
                   false},
    AgentTextEntry{AgentTextKey::TraceSummary, QT_TRANSLATE_NOOP("Kit", "（查证 %1$lld 步：%2$@）"), false},
    AgentTextEntry{AgentTextKey::Disclosure, QT_TRANSLATE_NOOP("Kit", "（已读取 %lld 个文件的解读摘要并发送给 AI）"), false},
    AgentTextEntry{AgentTextKey::StowAll, QT_TRANSLATE_NOOP("Kit", "收起全部组"), false},
    AgentTextEntry{AgentTextKey::RestoreGroupPositions, QT_TRANSLATE_NOOP("Kit", "恢复组位置"), false},
    AgentTextEntry{AgentTextKey::CollapseAllGroups, QT_TRANSLATE_NOOP("Kit", "折叠全部组（将更改 %lld 个组）"), false},
    AgentTextEntry{AgentTextKey::ExpandAllGroups, QT_TRANSLATE_NOOP("Kit", "展开全部组（将更改 %lld 个组）"), false},
    AgentTextEntry{AgentTextKey::CollapseSelectedGroups, QT_TRANSLATE_NOOP("Kit", "折叠 %lld 个指定组"), false},
    AgentTextEntry{AgentTextKey::ExpandSelectedGroups, QT_TRANSLATE_NOOP("Kit", "展开 %lld 个指定组"), false},
    AgentTextEntry{AgentTextKey::ScopePreview, QT_TRANSLATE_NOOP("Kit", "把〔%1$@〕的文件（命中 %2$lld 张）%3$@"), false},
    AgentTextEntry{AgentTextKey::ScopePreviewWithUndetermined,
                   QT_TRANSLATE_NOOP("Kit", "把〔%1$@〕的文件（命中 %2$lld 张，另 %3$lld 张尚未解读）%4$@"), false},
    AgentTextEntry{AgentTextKey::AppendedUndetermined, QT_TRANSLATE_NOOP("Kit", "（另 %lld 张尚未解读）"), false},
    AgentTextEntry{AgentTextKey::GroupIntoAction, QT_TRANSLATE_NOOP("Kit", "拢成组『%@』"), false},
    AgentTextEntry{AgentTextKey::PartitionBaseAction, QT_TRANSLATE_NOOP("Kit", "按%@重新分组"), false},
    AgentTextEntry{AgentTextKey::PartitionAction, QT_TRANSLATE_NOOP("Kit", "按%1$@重新分组为 %2$lld 组"), false},
    AgentTextEntry{AgentTextKey::PartitionUnsortedSuffix, QT_TRANSLATE_NOOP("Kit", "（另 %lld 张未分组）"), false},
    AgentTextEntry{AgentTextKey::SubdivideConfirmation,
                   QT_TRANSLATE_NOOP("Kit", "将组『%1$@』（%2$lld 个文件）按%3$@拆分；计划子组数：%4$lld，留在原组的文件数：%5$lld。"),
                   false},
    AgentTextEntry{AgentTextKey::SubdivideConfirmationUnnamed,
                   QT_TRANSLATE_NOOP("Kit", "将目标组（%1$lld 个文件）按%2$@拆分；计划子组数：%3$lld，留在原组的文件数：%4$lld。"),
                   false},
    AgentTextEntry{AgentTextKey::SubdivideUndeterminedSuffix,
                   QT_TRANSLATE_NOOP("Kit", "（另 %lld 张尚未解读，均在该组之外，不影响本次拆分）"), false},
    AgentTextEntry{AgentTextKey::MoveToSlotAction, QT_TRANSLATE_NOOP("Kit", "移入「%@」阶段"), false},
    AgentTextEntry{AgentTextKey::MoveToUnsortedAction, QT_TRANSLATE_NOOP("Kit", "移回未分阶段"), false},
    AgentTextEntry{AgentTextKey::SlotPartitionConfirmation,
                   QT_TRANSLATE_NOOP("Kit", "按规则把「%1$@」的 %2$lld 张分到 %3$lld 个阶段，%4$lld 张未匹配留在原处"), false},
    AgentTextEntry{AgentTextKey::SlotPartitionUnnamedBlock, QT_TRANSLATE_NOOP("Kit", "目标框架"), false},
    AgentTextEntry{AgentTextKey::DimensionFileType, QT_TRANSLATE_NOOP("Kit", "类型"), false},
    AgentTextEntry{AgentTextKey::DimensionExtension, QT_TRANSLATE_NOOP("Kit", "扩展名"), false},
    AgentTextEntry{AgentTextKey::DimensionModificationDate, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    AgentTextEntry{AgentTextKey::DimensionUnknown, QT_TRANSLATE_NOOP("Kit", "指定维度"), false},
    AgentTextEntry{AgentTextKey::RenameSmartBase, QT_TRANSLATE_NOOP("Kit", "让 AI 建议新名字"), false},
    AgentTextEntry{AgentTextKey::RenameTemplateBase, QT_TRANSLATE_NOOP("Kit", "按模板『%@』重命名"), false},
    AgentTextEntry{AgentTextKey::RenameSmartAction,
                   QT_TRANSLATE_NOOP("Kit", "让 AI 建议新名字（%lld 条建议，确认后到详情里审阅）"), false},
    AgentTextEntry{AgentTextKey::RenameSmartActionWithSkipped,
                   QT_TRANSLATE_NOOP("Kit", "让 AI 建议新名字（%1$lld 条建议，跳过 %2$lld 个，确认后到详情里审阅）"), false},
    AgentTextEntry{AgentTextKey::RenameTemplateAction,
                   QT_TRANSLATE_NOOP("Kit", "按模板『%1$@』重命名（%2$lld 条建议，跳过 %3$lld 个，确认后到详情里审阅）"),
                   false},
    AgentTextEntry{AgentTextKey::RenameTemplateActionWithoutSkipped,
                   QT_TRANSLATE_NOOP("Kit", "按模板『%1$@』重命名（%2$lld 条建议，确认后到详情里审阅）"), false},
    AgentTextEntry{AgentTextKey::FallbackAction, QT_TRANSLATE_NOOP("Kit", "执行「%@」"), false},
    AgentTextEntry{AgentTextKey::IncompleteAnswerSuffix,
                   QT_TRANSLATE_NOOP("Kit", "\n（另 %lld 张尚未解读，结果可能不完整）"), false},
    AgentTextEntry{AgentTextKey::UnreadableSuffix, QT_TRANSLATE_NOOP("Kit", "\n（这些文件当前不可读，无法补解读。）"), false},
    AgentTextEntry{AgentTextKey::VisionDisclosure,
                   QT_TRANSLATE_NOOP("Kit", "\n这批含 %lld 张图片；未配置视觉模型时只依据文件名和文字识别，可能无法判断画面内容。"),
                   false},
    AgentTextEntry{AgentTextKey::CancelledCommand, QT_TRANSLATE_NOOP("Kit", "已取消这条命令。"), false},
    AgentTextEntry{AgentTextKey::AbandonedCommand, QT_TRANSLATE_NOOP("Kit", "已放弃这条命令。"), false},
    AgentTextEntry{AgentTextKey::ZeroHitUndetermined,
                   QT_TRANSLATE_NOOP("Kit", "命中 0 张：%lld 张文件尚未解读，无法按语义筛选。"), false},
    AgentTextEntry{AgentTextKey::ZeroHitUnreadable,
                   QT_TRANSLATE_NOOP("Kit", "命中 0 张：%lld 张文件尚未解读，且这些文件当前不可读，无法补解读。"), false},
    AgentTextEntry{AgentTextKey::UnderstandingZero, QT_TRANSLATE_NOOP("Kit", "解读完成：命中仍为 0 张。"), false},
    AgentTextEntry{AgentTextKey::UnderstandingZeroWithDetail,
                   QT_TRANSLATE_NOOP("Kit", "解读完成：命中仍为 0 张，另 %lld 张未能解读（在详情里可查看原因并重试）。"), false},
    AgentTextEntry{AgentTextKey::UnderstandingZeroRetry,
                   QT_TRANSLATE_NOOP("Kit", "解读完成：命中仍为 0 张，另 %lld 张尚未解读——重试这条命令可继续补解读。"), false},
    AgentTextEntry{AgentTextKey::Completed, QT_TRANSLATE_NOOP("Kit", "完成"), false},
    AgentTextEntry{AgentTextKey::RouterUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 未配置或不可用，请在设置里配置后再试。"), false},
    AgentTextEntry{AgentTextKey::RouterTransport, QT_TRANSLATE_NOOP("Kit", "AI 连接出了点问题，稍后再试。"), false},
    AgentTextEntry{AgentTextKey::RouterUndecodable, QT_TRANSLATE_NOOP("Kit", "没太听懂这条指令，换个说法试试？"), false},
    AgentTextEntry{AgentTextKey::RouterUnknownTool, QT_TRANSLATE_NOOP("Kit", "这个操作暂时做不了。"), false},
    AgentTextEntry{AgentTextKey::ScopeUnsupported,
                   QT_TRANSLATE_NOOP("Kit", "这个操作只支持整个空间，不能只对选中或筛选出的文件做。"), false},
    AgentTextEntry{AgentTextKey::CurrentSelectionRequired,
                   QT_TRANSLATE_NOOP("Kit", "提交这条命令时有选中的文件，这个操作会优先作用于选区；若要按描述找其他文件，请先清除选区再试。"),
                   false},
    AgentTextEntry{AgentTextKey::BlockTargetMismatch,
                   QT_TRANSLATE_NOOP("Kit", "已选中框架「%@」，这条命令却落到了别的框架；要处理别的框架请说出它的名字，或先取消选中。"),
                   false},
    AgentTextEntry{AgentTextKey::BlockTargetAmbiguous,
                   QT_TRANSLATE_NOOP("Kit", "画布上有多个框架，请先选中一个框架，或说出框架名。"), false},
    AgentTextEntry{AgentTextKey::UnavailableGroup, QT_TRANSLATE_NOOP("Kit", "指定的组不存在或已解散，请重新选择后再试。"), false},
    AgentTextEntry{AgentTextKey::CommandUnsupported, QT_TRANSLATE_NOOP("Kit", "这个操作暂时做不了。"), false},
    AgentTextEntry{AgentTextKey::ModelUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 模型当前不可用，请稍后重试。"), false},
    AgentTextEntry{AgentTextKey::ModelInvalidRequest, QT_TRANSLATE_NOOP("Kit", "AI 请求无法构造，换个说法或稍后再试。"), false},
    AgentTextEntry{AgentTextKey::ModelInvalidResponse, QT_TRANSLATE_NOOP("Kit", "AI 返回无法解析，换个说法或稍后再试。"), false},
    AgentTextEntry{AgentTextKey::ModelRateLimited, QT_TRANSLATE_NOOP("Kit", "AI 请求过于频繁，请稍后重试。"), false},
    AgentTextEntry{AgentTextKey::BuiltinConsentDeclined,
                   QT_TRANSLATE_NOOP("Kit", "未启用 Zelvo 内置额度；你仍可在设置中配置自己的 API Key。"), false},
    AgentTextEntry{AgentTextKey::BuiltinQuotaExhausted,
                   QT_TRANSLATE_NOOP("Kit", "Zelvo 内置额度已用完；也可以改用自己的 Key。"), false},
    AgentTextEntry{AgentTextKey::BuiltinPoolExhausted,
                   QT_TRANSLATE_NOOP("Kit", "Zelvo 本月免费额度已用完；也可以改用自己的 Key。"), false},
    AgentTextEntry{AgentTextKey::BuiltinTopupRequired,
                   QT_TRANSLATE_NOOP("Kit", "Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。"), false},
    AgentTextEntry{AgentTextKey::BuiltinPaused,
                   QT_TRANSLATE_NOOP("Kit", "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。"), false},
    AgentTextEntry{AgentTextKey::GenericFailure, QT_TRANSLATE_NOOP("Kit", "出了点问题，没能执行。"), false},
};
// A row added or removed needs this number changed with it, or the build stops.
static_assert(agentTextTable.size() == 68);
// Checks the row order at compile time, so a new row belongs at the position its key has in the
// enumeration, not simply at the end.
static_assert(followsDeclarationOrder(agentTextTable));

// The switch has no default, which lets a compiler warn when a new case is left out; the return
// after it covers values outside the named cases. Router errors that carry a provider error come
// through here too, so a text chosen here serves both routes.
AgentTextKey agentProviderErrorKey(const ModelProviderError &error)
{
    using Case = ModelProviderError::Case;
    switch (error.errorCase()) {
    case Case::Network:
        // Shares the router's connection message, so a network failure reads the same whether it
        // arrives bare or inside a router error.
        return AgentTextKey::RouterTransport;
    case Case::InvalidRequest:
        return AgentTextKey::ModelInvalidRequest;
    case Case::InvalidResponse:
    // Both cases read the same to the user, yet commandCardReason tells them apart: a response
    // defect gets no card there.
    case Case::ResponseDefect:
        return AgentTextKey::ModelInvalidResponse;
    // A missing configuration gets the text that points to the settings, while an unavailable
    // model gets the one that asks to retry later.
    case Case::NotConfigured:
        return AgentTextKey::RouterUnavailable;
    case Case::Unavailable:
        return AgentTextKey::ModelUnavailable;
    case Case::RateLimited:
        return AgentTextKey::ModelRateLimited;
    // The built-in quota cases keep a key each because their texts offer different ways on, such
    // as using one's own key, topping up or waiting for maintenance to end.
    case Case::BuiltinConsentDeclined:
        return AgentTextKey::BuiltinConsentDeclined;
    case Case::BuiltinQuotaExhausted:
        return AgentTextKey::BuiltinQuotaExhausted;
    case Case::BuiltinPoolExhausted:
        return AgentTextKey::BuiltinPoolExhausted;
    case Case::BuiltinTopupRequired:
        return AgentTextKey::BuiltinTopupRequired;
    case Case::BuiltinPaused:
        return AgentTextKey::BuiltinPaused;
    }
    return AgentTextKey::GenericFailure;
}

AgentTextKey agentRouterErrorKey(const RouterError &error)
{
    switch (error.errorCase()) {
    case RouterError::Case::Transport:
        // The more specific cause wins when there is one: a transport error carrying a
        // rate-limited provider error yields ModelRateLimited, and one without a provider error
        // yields the general connection text. The optional is tested before it is dereferenced.
        return error.providerError() ? agentProviderErrorKey(*error.providerError()) : AgentTextKey::RouterTransport;
    case RouterError::Case::Undecodable:
        return AgentTextKey::RouterUndecodable;
    case RouterError::Case::UnknownTool:
        return AgentTextKey::RouterUnknownTool;
    // Decided by the case alone; a provider error is not consulted here.
    case RouterError::Case::ProviderUnavailable:
        return AgentTextKey::RouterUnavailable;
    }
    return AgentTextKey::GenericFailure;
}

AgentTextKey agentCommandErrorKey(const CommandError &error)
{
    switch (error.errorCase()) {
    case CommandError::Case::UnknownTool:
        return AgentTextKey::CommandUnsupported;
    case CommandError::Case::InvalidParams:
        // Among invalid parameters, a missing group is the one reason the user can act on by
        // choosing again, so it has its own text. Other reasons read like an unknown tool.
        return error.reason() == InvalidParamsReason::UnavailableGroup ? AgentTextKey::UnavailableGroup
                                                                       : AgentTextKey::CommandUnsupported;
    case CommandError::Case::ScopeUnsupported:
        return AgentTextKey::ScopeUnsupported;
    case CommandError::Case::CurrentSelectionRequired:
        return AgentTextKey::CurrentSelectionRequired;
    // The text of this key has a placeholder for the block's name, so a caller must fill it in
    // with format instead of fetching it with localized.
    case CommandError::Case::BlockTargetMismatch:
        return AgentTextKey::BlockTargetMismatch;
    case CommandError::Case::BlockTargetAmbiguous:
        return AgentTextKey::BlockTargetAmbiguous;
    }
    return AgentTextKey::GenericFailure;
}

} // namespace

// The list is built from the table on the first call and then reused. Initialisation of a local
// static is thread-safe in C++, and the returned reference stays valid until static objects are
// destroyed at exit.
const QList<CommandAgentLocalization::Key> &CommandAgentLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(agentTextTable);
    return keys;
}

// The pointer comes from the constant table, so the caller does not own it and must not free it.
const char *CommandAgentLocalization::sourceText(Key key)
{
    return kitTextEntry(agentTextTable, key).source;
}

// Takes no arguments, so it suits keys whose text has no placeholders; a key such as StowAll can
// be fetched this way, while ExpandAllGroups needs format for its count.
QString CommandAgentLocalization::localized(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

// Numbered placeholders name their argument by position, so a translation can reorder them without
// a change to the caller. ScopePreview, for example, needs three arguments: the scope as text, the
// number of hits, and the action as text.
QString CommandAgentLocalization::format(Key key, const QList<KitTextArgument> &arguments,
                                         const KitTextContext &context)
{
    return formatKitText(agentTextTable, context, key, arguments);
}

// The dynamic casts depend on the object's real type, so the error must arrive by reference. A
// copy made as std::exception would be sliced, match none of the casts and end as the generic
// failure.
QString CommandAgentLocalization::humanize(const std::exception &error, const KitTextContext &context)
{
    if (const auto *router = dynamic_cast<const RouterError *>(&error))
        return localized(agentRouterErrorKey(*router), context);
    if (const auto *command = dynamic_cast<const CommandError *>(&error)) {
        const Key key = agentCommandErrorKey(*command);
        // The one command error whose text names something: the selected block's name goes into
        // the placeholder. The other keys from this mapping are fetched as they are.
        if (key == Key::BlockTargetMismatch)
            return format(key, {command->selectedBlockName()}, context);
        return localized(key, context);
    }
    // A gate error brings its own finished message, which is returned as it stands; neither the
    // table nor the context plays a part.
    if (const auto *gate = dynamic_cast<const CommandGateError *>(&error))
        return gate->message();
    // Reached by provider errors that were not wrapped in a router error; they use the same
    // mapping as wrapped ones.
    if (const auto *provider = dynamic_cast<const ModelProviderError *>(&error))
        return localized(agentProviderErrorKey(*provider), context);
    return localized(Key::GenericFailure, context);
}

// An exception_ptr does not reveal its type, so the error is rethrown and caught to get at the
// object. The pointer must not be null, because rethrowing a null one is undefined behaviour.
QString CommandAgentLocalization::humanize(std::exception_ptr error, const KitTextContext &context)
{
    Q_ASSERT(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        // Caught by reference, the error keeps its dynamic type, which the casts in the other
        // overload rely on.
        return humanize(caught, context);
    } catch (...) {
        // Something thrown that does not derive from std::exception, an int for example, offers no
        // text to show. The log entry is its only trace, and the user gets the generic failure.
        qCWarning(lcCommandBar) << "a command failed with an error of no known type";
    }
    return localized(Key::GenericFailure, context);
}

// Looks for the provider error in both places it can be, bare or inside a router error. A router
// error without one ends the search with no reason, as does any other type of error.
std::optional<BuiltinQuotaRecoveryReason> CommandAgentLocalization::builtinRecoveryReason(const std::exception &error)
{
    if (const auto *router = dynamic_cast<const RouterError *>(&error))
        return router->providerError() ? builtinQuotaRecoveryReason(*router->providerError()) : std::nullopt;
    if (const auto *provider = dynamic_cast<const ModelProviderError *>(&error))
        return builtinQuotaRecoveryReason(*provider);
    return std::nullopt;
}

// Selects the failures that deserve a card of their own and gives back a copy, so the result may
// outlive the exception it came from.
std::optional<ModelProviderError> CommandAgentLocalization::commandCardReason(const std::exception &error)
{
    const ModelProviderError *provider = dynamic_cast<const ModelProviderError *>(&error);
    // For a router error this replaces the result of the first cast, with null when no provider
    // error is inside. The pointer leads into the exception object and is valid only as long as
    // that lives.
    if (const auto *router = dynamic_cast<const RouterError *>(&error))
        provider = router->providerError() ? &*router->providerError() : nullptr;
    if (!provider)
        return std::nullopt;
    switch (provider->errorCase()) {
    case ModelProviderError::Case::Network:
        return *provider;
    case ModelProviderError::Case::InvalidResponse:
        // An invalid response qualifies only if some detail is left after sanitising, since a card
        // would otherwise have nothing to add to the message. The sanitised text serves as a test
        // here and is not stored in the returned error.
        if (ReportingProvider::sanitizedDetail(provider->detail()))
            return *provider;
        return std::nullopt;
    // Rate limits, quota cases and the rest get no card, though humanize still has a text for
    // them.
    default:
        return std::nullopt;
    }
}

} // namespace zelvo
