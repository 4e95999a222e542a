#include "kit/vocabulary/canvas_feedback_localization.h"

#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_table.h"
#include "kit/vocabulary/partition_wording.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"

#include <array>

namespace zelvo {

namespace {

using Key = CanvasFeedbackLocalization::Key;

using KeyEntry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array keyTable{
    KeyEntry{Key::CompareLimit, QT_TRANSLATE_N_NOOP("Kit", "最多同时对比 %lld 项"), true},
    KeyEntry{Key::AppDockPinLimit, QT_TRANSLATE_N_NOOP("Kit", "常驻区已满（最多 %lld 个）——右键已钉图标可移除"), true},
    KeyEntry{Key::CanvasNotReady, QT_TRANSLATE_NOOP("Kit", "画布还没准备好，请稍后再试"), false},
    KeyEntry{Key::GroupSuggestionBlockedByAction,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」"), false},
    KeyEntry{Key::GroupSuggestionBlockedByEditor,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」"), false},
    KeyEntry{Key::GroupSuggestionFailed, QT_TRANSLATE_NOOP("Kit", "组名建议生成失败，可稍后重试"), false},
    KeyEntry{Key::GroupSuggestionCancelledForAudit,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」"),
             false},
    KeyEntry{Key::GroupSuggestionInProgress, QT_TRANSLATE_NOOP("Kit", "正在生成组名建议…"), false},
    KeyEntry{Key::GroupRenameArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能重命名"), false},
    KeyEntry{Key::GroupRenameMissing, QT_TRANSLATE_NOOP("Kit", "找不到这个组"), false},
    KeyEntry{Key::GroupRenameBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再改名"), false},
    KeyEntry{Key::GroupRenameNoMembers, QT_TRANSLATE_NOOP("Kit", "组还是空的，无法按内容起名"), false},
    KeyEntry{Key::GroupSuggestionAlreadyRunning, QT_TRANSLATE_NOOP("Kit", "正在生成组名建议，稍等"), false},
    KeyEntry{Key::GroupSuggestionAIUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 未配置，无法生成组名建议"), false},
    KeyEntry{Key::ManualRelocateStarted,
             QT_TRANSLATE_N_NOOP("Kit", "正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认"), true},
    KeyEntry{Key::RelocateArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能放进组"), false},
    KeyEntry{Key::RelocateBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再放进组"), false},
    KeyEntry{Key::RelocateNone, QT_TRANSLATE_NOOP("Kit", "没有要放进组的散卡"), false},
    KeyEntry{Key::RelocateInProgress, QT_TRANSLATE_NOOP("Kit", "正在给散卡找组"), false},
    KeyEntry{Key::RelocateCancelledForAudit,
             QT_TRANSLATE_NOOP("Kit", "整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」"), false},
    KeyEntry{Key::RelocateCancelledForAuditAfterSuggestions,
             QT_TRANSLATE_NOOP("Kit", "放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」"),
             false},
    KeyEntry{Key::RelocateMultiReferenceSkipped,
             QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张散卡，未参与本次放进组，保持不动"), true},
    KeyEntry{Key::RelocateAllMultiReference, QT_TRANSLATE_NOOP("Kit", "要放进组的文件都有多张散卡，一张也没放"), false},
    KeyEntry{Key::RelocateNoTargets, QT_TRANSLATE_NOOP("Kit", "画布上还没有组或框架，散卡没有地方可放"), false},
    KeyEntry{Key::RelocateNoMatch, QT_TRANSLATE_N_NOOP("Kit", "没找到合适的组，%lld 张散卡保持原样"), true},
    KeyEntry{Key::RelocateTruncated,
             QT_TRANSLATE_N_NOOP("Kit", "散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续"), true},
    KeyEntry{Key::MultiReferenceSkipped, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，保持不动"),
             true},
    KeyEntry{Key::MultiReferenceSkippedSubdivision,
             QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，仍留在父组"), true},
    KeyEntry{Key::PartitionAllMultiReferenceSpace, QT_TRANSLATE_NOOP("Kit", "空间里的文件都有多张卡片，没有整理"), false},
    KeyEntry{Key::PartitionAllMultiReferenceSelection,
             QT_TRANSLATE_NOOP("Kit", "选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试"), false},
    KeyEntry{Key::SubdivisionAllMultiReference, QT_TRANSLATE_NOOP("Kit", "组里的文件都有多张卡片，没有拆分"), false},
    KeyEntry{Key::SubdivisionApplied, QT_TRANSLATE_N_NOOP("Kit", "已拆分『%1$@』（%2$lld 子组）——⌘Z 撤销"), true},
    KeyEntry{Key::SubdivisionStructureChanged, QT_TRANSLATE_NOOP("Kit", "组的结构已变化，没有拆分"), false},
    KeyEntry{Key::SubdivisionNoMembers, QT_TRANSLATE_NOOP("Kit", "组是空的，没有拆分"), false},
    KeyEntry{Key::SubdivisionNoResult, QT_TRANSLATE_NOOP("Kit", "%@未产生有效分法（文件太相似或太少），画布未变化"),
             false},
    KeyEntry{Key::SubdivisionFailed, QT_TRANSLATE_NOOP("Kit", "%@中途失败，可 ⌘Z 恢复到拆分前"), false},
    KeyEntry{Key::PartitionApplied, QT_TRANSLATE_N_NOOP("Kit", "%2$@（按%1$@，%3$lld 组）——⌘Z 撤销"), true},
    KeyEntry{Key::DissolvedExistingChildGroupsSuffix, QT_TRANSLATE_N_NOOP("Kit", "，解散 %lld 个既有子组"), true},
    KeyEntry{Key::DissolvedExistingGroupsSuffix, QT_TRANSLATE_N_NOOP("Kit", "，解散 %lld 个既有组"), true},
    KeyEntry{Key::DimensionType, QT_TRANSLATE_NOOP("Kit", "类型"), false},
    KeyEntry{Key::DimensionExtension, QT_TRANSLATE_NOOP("Kit", "扩展名"), false},
    KeyEntry{Key::DimensionModificationTime, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    KeyEntry{Key::VerbOrganize, QT_TRANSLATE_NOOP("Kit", "已整理"), false},
    KeyEntry{Key::VerbBucket, QT_TRANSLATE_NOOP("Kit", "已分组"), false},
    KeyEntry{Key::VerbSubdivide, QT_TRANSLATE_NOOP("Kit", "已拆分"), false},
    KeyEntry{Key::SubdivideAction, QT_TRANSLATE_NOOP("Kit", "拆分"), false},
    KeyEntry{Key::RenameMissing, QT_TRANSLATE_NOOP("Kit", "文件已丢失或被排除，无法重命名"), false},
    KeyEntry{Key::RenameVerificationFailed, QT_TRANSLATE_NOOP("Kit", "无法核验文件状态，请重试"), false},
    KeyEntry{Key::RenameInTrash, QT_TRANSLATE_NOOP("Kit", "文件已在废纸篓，无法重命名"), false},
    KeyEntry{Key::SmartRenameFailed, QT_TRANSLATE_NOOP("Kit", "AI 重命名失败：%@"), false},
    KeyEntry{Key::SmartRenameNotConfigured, QT_TRANSLATE_NOOP("Kit", "AI 重命名未配置（请在设置中选择模型）"), false},
    KeyEntry{Key::SmartRenameUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 模型当前不可用，请稍后重试"), false},
    KeyEntry{Key::SmartRenameNetwork, QT_TRANSLATE_NOOP("Kit", "AI 重命名网络错误：%@"), false},
    KeyEntry{Key::SmartRenameInvalidRequest, QT_TRANSLATE_NOOP("Kit", "AI 请求无法构造：%@"), false},
    KeyEntry{Key::SmartRenameInvalidResponse, QT_TRANSLATE_NOOP("Kit", "AI 返回无法解析：%@"), false},
    KeyEntry{Key::SmartRenameRateLimited, QT_TRANSLATE_NOOP("Kit", "AI 请求过于频繁，请稍后重试"), false},
    KeyEntry{Key::BuiltinConsentDeclined, QT_TRANSLATE_NOOP("Kit", "未启用 Zelvo 内置额度"), false},
    KeyEntry{Key::BuiltinQuotaExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 内置额度已用完；也可以改用自己的 Key"), false},
    KeyEntry{Key::BuiltinPoolExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 本月免费额度已用完；也可以改用自己的 Key"),
             false},
    KeyEntry{Key::BuiltinTopupRequired,
             QT_TRANSLATE_NOOP("Kit", "Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。"), false},
    KeyEntry{Key::BuiltinPaused, QT_TRANSLATE_NOOP("Kit", "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。"),
             false},
    KeyEntry{Key::TransferCopiedToSpace, QT_TRANSLATE_N_NOOP("Kit", "已复制 %1$lld 张卡片到「%2$@」"), true},
    KeyEntry{Key::TransferMovedToSpace, QT_TRANSLATE_N_NOOP("Kit", "已移动 %1$lld 张卡片到「%2$@」"), true},
    KeyEntry{Key::TransferSkippedSuffix, QT_TRANSLATE_N_NOOP("Kit", "，其中 %lld 张已在目标空间"), true},
    KeyEntry{Key::TransferAllAlreadyInSpace, QT_TRANSLATE_N_NOOP("Kit", "%1$lld 张卡片已在「%2$@」"), true},
    KeyEntry{Key::TransferReplayBlockedBySpace,
             QT_TRANSLATE_NOOP("Kit", "目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步"), false},
};

static_assert(keyTable.size() == 66);

static_assert(followsDeclarationOrder(keyTable));

const KeyEntry &entry(Key key)
{
    return kitTextEntry(keyTable, key);
}

QString formatKey(const KitTextContext &context, Key key, const QList<KitTextArgument> &arguments,
                  std::optional<qint64> count = std::nullopt)
{
    return formatKitText(keyTable, context, key, arguments, count);
}

QString formatKey(Key key, const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt)
{
    return formatKey(KitTextContext::current(), key, arguments, count);
}

} // namespace

const QList<CanvasFeedbackLocalization::Key> &CanvasFeedbackLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(keyTable);
    return keys;
}

const char *CanvasFeedbackLocalization::sourceText(Key key)
{
    return entry(key).source;
}

bool CanvasFeedbackLocalization::hasPluralForms(Key key)
{
    return entry(key).plural;
}

QString CanvasFeedbackLocalization::localized(Key key)
{
    return KitLocalization::text(entry(key).source);
}

QString CanvasFeedbackLocalization::responseDefectText(ResponseDefect defect, const Context &context)
{
    switch (defect) {
    case ResponseDefect::NotHTTP:
        return QStringLiteral("no HTTPURLResponse");
    case ResponseDefect::EmptyBody:
        return QStringLiteral("empty response");
    case ResponseDefect::GroupNameParsing:
        return context.text(QT_TRANSLATE_NOOP("Kit", "组名建议 JSON 解析失败"));
    case ResponseDefect::RenameParsing:
        return context.text(QT_TRANSLATE_NOOP("Kit", "重命名建议 JSON 解析失败"));
    case ResponseDefect::UnterminatedReasoningBlock:
        return QStringLiteral("unterminated <think> block");
    }
    return {};
}

QString CanvasFeedbackLocalization::canvasNotReady() { return localized(Key::CanvasNotReady); }
QString CanvasFeedbackLocalization::groupSuggestionBlockedByAction() { return localized(Key::GroupSuggestionBlockedByAction); }
QString CanvasFeedbackLocalization::groupSuggestionBlockedByEditor() { return localized(Key::GroupSuggestionBlockedByEditor); }
QString CanvasFeedbackLocalization::groupSuggestionFailed() { return localized(Key::GroupSuggestionFailed); }
QString CanvasFeedbackLocalization::groupSuggestionCancelledForAudit() { return localized(Key::GroupSuggestionCancelledForAudit); }
QString CanvasFeedbackLocalization::groupSuggestionInProgress() { return localized(Key::GroupSuggestionInProgress); }
QString CanvasFeedbackLocalization::groupRenameArchived() { return localized(Key::GroupRenameArchived); }
QString CanvasFeedbackLocalization::groupRenameMissing() { return localized(Key::GroupRenameMissing); }
QString CanvasFeedbackLocalization::groupRenameBusy() { return localized(Key::GroupRenameBusy); }
QString CanvasFeedbackLocalization::groupRenameNoMembers() { return localized(Key::GroupRenameNoMembers); }
QString CanvasFeedbackLocalization::groupSuggestionAlreadyRunning() { return localized(Key::GroupSuggestionAlreadyRunning); }
QString CanvasFeedbackLocalization::groupSuggestionAIUnavailable() { return localized(Key::GroupSuggestionAIUnavailable); }
QString CanvasFeedbackLocalization::relocateArchived() { return localized(Key::RelocateArchived); }
QString CanvasFeedbackLocalization::relocateBusy() { return localized(Key::RelocateBusy); }
QString CanvasFeedbackLocalization::relocateNone() { return localized(Key::RelocateNone); }
QString CanvasFeedbackLocalization::relocateInProgress() { return localized(Key::RelocateInProgress); }
QString CanvasFeedbackLocalization::relocateAllMultiReference() { return localized(Key::RelocateAllMultiReference); }
QString CanvasFeedbackLocalization::relocateNoTargets() { return localized(Key::RelocateNoTargets); }
QString CanvasFeedbackLocalization::subdivisionAllMultiReference() { return localized(Key::SubdivisionAllMultiReference); }
QString CanvasFeedbackLocalization::renameMissing() { return localized(Key::RenameMissing); }
QString CanvasFeedbackLocalization::renameVerificationFailed() { return localized(Key::RenameVerificationFailed); }
QString CanvasFeedbackLocalization::renameInTrash() { return localized(Key::RenameInTrash); }
QString CanvasFeedbackLocalization::subdivisionStructureChanged() { return localized(Key::SubdivisionStructureChanged); }
QString CanvasFeedbackLocalization::subdivisionNoMembers() { return localized(Key::SubdivisionNoMembers); }

QString CanvasFeedbackLocalization::ingestPlacing()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在放到画布…"));
}

QString CanvasFeedbackLocalization::compareLimit(qint64 maximum)
{
    return formatKey(Key::CompareLimit, {maximum}, maximum);
}

QString CanvasFeedbackLocalization::appDockPinLimit(qint64 maximum)
{
    return formatKey(Key::AppDockPinLimit, {maximum}, maximum);
}

QString CanvasFeedbackLocalization::manualRelocateStarted(qint64 count)
{
    return formatKey(Key::ManualRelocateStarted, {count}, count);
}

QString CanvasFeedbackLocalization::relocateCancelledForAudit(bool suggestionsReady)
{
    return localized(suggestionsReady ? Key::RelocateCancelledForAuditAfterSuggestions : Key::RelocateCancelledForAudit);
}

QString CanvasFeedbackLocalization::relocateMultiReferenceSkipped(qint64 fileCount)
{
    return formatKey(Key::RelocateMultiReferenceSkipped, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::relocateNoMatch(qint64 count)
{
    return formatKey(Key::RelocateNoMatch, {count}, count);
}

QString CanvasFeedbackLocalization::relocateTruncated(qint64 count)
{
    return formatKey(Key::RelocateTruncated, {count}, count);
}

QString CanvasFeedbackLocalization::multiReferenceSkipped(qint64 fileCount)
{
    return formatKey(Key::MultiReferenceSkipped, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::multiReferenceSkippedSubdivision(qint64 fileCount)
{
    return formatKey(Key::MultiReferenceSkippedSubdivision, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::partitionAllMultiReference(bool selection)
{
    return localized(selection ? Key::PartitionAllMultiReferenceSelection : Key::PartitionAllMultiReferenceSpace);
}

QString CanvasFeedbackLocalization::subdivisionApplied(const QString &groupName, qint64 childCount,
                                                       qint64 dissolvedCount)
{
    const Context context = Context::current();
    QString text = formatKey(context, Key::SubdivisionApplied, {groupName, childCount}, childCount);
    if (dissolvedCount >= 1)
        text += formatKey(context, Key::DissolvedExistingChildGroupsSuffix, {dissolvedCount}, dissolvedCount);
    return text;
}

QString CanvasFeedbackLocalization::subdivisionNoResult(const QString &verb)
{
    return formatKey(Key::SubdivisionNoResult, {verb});
}

QString CanvasFeedbackLocalization::subdivisionNoResult()
{
    const Context context = Context::current();
    return formatKey(context, Key::SubdivisionNoResult, {context.text(sourceText(Key::SubdivideAction))});
}

QString CanvasFeedbackLocalization::subdivisionFailed(const QString &verb)
{
    return formatKey(Key::SubdivisionFailed, {verb});
}

QString CanvasFeedbackLocalization::subdivisionFailed()
{
    const Context context = Context::current();
    return formatKey(context, Key::SubdivisionFailed, {context.text(sourceText(Key::SubdivideAction))});
}

QString CanvasFeedbackLocalization::partitionApplied(PartitionDimension dimension, PartitionVerb verb,
                                                     qint64 groupCount, qint64 dissolvedCount)
{
    const Context context = Context::current();
    const Key dimensionKey = partitionDimensionKey<Key>(dimension);
    const Key verbKey = partitionVerbKey<Key>(verb);
    // The wording puts the verb first ("%2$@（按%1$@，%3$lld 组）"); the list keeps the dimension first.
    QString text = formatKey(context, Key::PartitionApplied,
                             {context.text(sourceText(dimensionKey)), context.text(sourceText(verbKey)), groupCount},
                             groupCount);
    if (dissolvedCount >= 1)
        text += formatKey(context, Key::DissolvedExistingGroupsSuffix, {dissolvedCount}, dissolvedCount);
    return text;
}

QString CanvasFeedbackLocalization::smartRenameError(const ProviderFailure &failure)
{
    return smartRenameError(failure, Context::current());
}

QString CanvasFeedbackLocalization::smartRenameError(const ProviderFailure &failure, const Context &context)
{
    using Case = ProviderFailure::Case;
    switch (failure.failureCase) {
    case Case::Network:
        return formatKey(context, Key::SmartRenameNetwork, {failure.detail});
    case Case::InvalidRequest:
        return formatKey(context, Key::SmartRenameInvalidRequest, {failure.detail});
    case Case::InvalidResponse:
        return formatKey(context, Key::SmartRenameInvalidResponse, {failure.detail});
    case Case::ResponseDefect:
        return formatKey(context, Key::SmartRenameInvalidResponse, {responseDefectText(failure.defect, context)});
    // Texts without arguments are shown as looked up, never run through the formatter.
    case Case::NotConfigured:
        return context.text(sourceText(Key::SmartRenameNotConfigured));
    case Case::Unavailable:
        return context.text(sourceText(Key::SmartRenameUnavailable));
    case Case::RateLimited:
        return context.text(sourceText(Key::SmartRenameRateLimited));
    case Case::BuiltinConsentDeclined:
        return context.text(sourceText(Key::BuiltinConsentDeclined));
    case Case::BuiltinQuotaExhausted:
        return context.text(sourceText(Key::BuiltinQuotaExhausted));
    case Case::BuiltinPoolExhausted:
        return context.text(sourceText(Key::BuiltinPoolExhausted));
    case Case::BuiltinTopupRequired:
        return context.text(sourceText(Key::BuiltinTopupRequired));
    case Case::BuiltinPaused:
        return context.text(sourceText(Key::BuiltinPaused));
    case Case::Other:
        break;
    }
    return formatKey(context, Key::SmartRenameFailed, {failure.detail});
}

QString CanvasFeedbackLocalization::crossSpaceTransferReceipt(CrossSpaceTransferMode mode, qint64 count,
                                                              qint64 skipped, const QString &spaceName)
{
    const Context context = Context::current();
    if (mode == CrossSpaceTransferMode::Copy && skipped >= 1 && skipped >= count)
        return formatKey(context, Key::TransferAllAlreadyInSpace, {skipped, spaceName}, skipped);
    const Key key = mode == CrossSpaceTransferMode::Move ? Key::TransferMovedToSpace : Key::TransferCopiedToSpace;
    QString text = formatKey(context, key, {count, spaceName}, count);
    if (skipped >= 1)
        text += formatKey(context, Key::TransferSkippedSuffix, {skipped}, skipped);
    return text;
}

QString CanvasFeedbackLocalization::transferReplayBlocked(const QString &spaceName)
{
    return formatKey(Key::TransferReplayBlockedBySpace, {spaceName});
}

} // namespace zelvo
