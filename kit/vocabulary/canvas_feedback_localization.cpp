/*
 * Words the short messages the canvas shows about grouping, renaming, relocating and transferring
 * cards. Most methods turn their case into a key, and a compile-time table gives that key's
 * Chinese source text and whether it has plural forms. Plain texts are then looked up directly,
 * while texts with placeholders go through formatKey(). Messages made of several pieces take one
 * context at the start and use it for every piece. Callers that need a particular language can
 * pass a context to the error methods.
 */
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

using FeedbackKey = CanvasFeedbackLocalization::Key;

using FeedbackKeyEntry = KitTextEntry<FeedbackKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array keyTable{
    FeedbackKeyEntry{FeedbackKey::CompareLimit, QT_TRANSLATE_N_NOOP("Kit", "最多同时对比 %lld 项"), true},
    FeedbackKeyEntry{FeedbackKey::AppDockPinLimit, QT_TRANSLATE_N_NOOP("Kit", "常驻区已满（最多 %lld 个）——右键已钉图标可移除"), true},
    FeedbackKeyEntry{FeedbackKey::AppDockLaunchFailed, QT_TRANSLATE_NOOP("Kit", "无法启动「%@」"), false},
    FeedbackKeyEntry{FeedbackKey::CanvasNotReady, QT_TRANSLATE_NOOP("Kit", "画布还没准备好，请稍后再试"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionBlockedByAction,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionBlockedByEditor,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionFailed, QT_TRANSLATE_NOOP("Kit", "组名建议生成失败，可稍后重试"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionCancelledForAudit,
             QT_TRANSLATE_NOOP("Kit", "组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」"),
             false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionInProgress, QT_TRANSLATE_NOOP("Kit", "正在生成组名建议…"), false},
    FeedbackKeyEntry{FeedbackKey::GroupRenameArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能重命名"), false},
    FeedbackKeyEntry{FeedbackKey::GroupRenameMissing, QT_TRANSLATE_NOOP("Kit", "找不到这个组"), false},
    FeedbackKeyEntry{FeedbackKey::GroupRenameBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再改名"), false},
    FeedbackKeyEntry{FeedbackKey::GroupRenameNoMembers, QT_TRANSLATE_NOOP("Kit", "组还是空的，无法按内容起名"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionAlreadyRunning, QT_TRANSLATE_NOOP("Kit", "正在生成组名建议，稍等"), false},
    FeedbackKeyEntry{FeedbackKey::GroupSuggestionAIUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 未配置，无法生成组名建议"), false},
    FeedbackKeyEntry{FeedbackKey::ManualRelocateStarted,
             QT_TRANSLATE_N_NOOP("Kit", "正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认"), true},
    FeedbackKeyEntry{FeedbackKey::RelocateArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能放进组"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再放进组"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateNone, QT_TRANSLATE_NOOP("Kit", "没有要放进组的散卡"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateInProgress, QT_TRANSLATE_NOOP("Kit", "正在给散卡找组"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateCancelledForAudit,
             QT_TRANSLATE_NOOP("Kit", "整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateCancelledForAuditAfterSuggestions,
             QT_TRANSLATE_NOOP("Kit", "放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」"),
             false},
    FeedbackKeyEntry{FeedbackKey::RelocateMultiReferenceSkipped,
             QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张散卡，未参与本次放进组，保持不动"), true},
    FeedbackKeyEntry{FeedbackKey::RelocateAllMultiReference, QT_TRANSLATE_NOOP("Kit", "要放进组的文件都有多张散卡，一张也没放"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateNoTargets, QT_TRANSLATE_NOOP("Kit", "画布上还没有组或框架，散卡没有地方可放"), false},
    FeedbackKeyEntry{FeedbackKey::RelocateNoMatch, QT_TRANSLATE_N_NOOP("Kit", "没找到合适的组，%lld 张散卡保持原样"), true},
    FeedbackKeyEntry{FeedbackKey::RelocateTruncated,
             QT_TRANSLATE_N_NOOP("Kit", "散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续"), true},
    FeedbackKeyEntry{FeedbackKey::MultiReferenceSkipped, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，保持不动"),
             true},
    FeedbackKeyEntry{FeedbackKey::MultiReferenceSkippedSubdivision,
             QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，仍留在父组"), true},
    FeedbackKeyEntry{FeedbackKey::PartitionAllMultiReferenceSpace, QT_TRANSLATE_NOOP("Kit", "空间里的文件都有多张卡片，没有整理"), false},
    FeedbackKeyEntry{FeedbackKey::PartitionAllMultiReferenceSelection,
             QT_TRANSLATE_NOOP("Kit", "选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试"), false},
    FeedbackKeyEntry{FeedbackKey::SubdivisionAllMultiReference, QT_TRANSLATE_NOOP("Kit", "组里的文件都有多张卡片，没有拆分"), false},
    FeedbackKeyEntry{FeedbackKey::SubdivisionApplied, QT_TRANSLATE_N_NOOP("Kit", "已拆分『%1$@』（%2$lld 子组）——⌘Z 撤销"), true},
    FeedbackKeyEntry{FeedbackKey::SubdivisionStructureChanged, QT_TRANSLATE_NOOP("Kit", "组的结构已变化，没有拆分"), false},
    FeedbackKeyEntry{FeedbackKey::SubdivisionNoMembers, QT_TRANSLATE_NOOP("Kit", "组是空的，没有拆分"), false},
    FeedbackKeyEntry{FeedbackKey::SubdivisionNoResult, QT_TRANSLATE_NOOP("Kit", "%@未产生有效分法（文件太相似或太少），画布未变化"),
             false},
    FeedbackKeyEntry{FeedbackKey::SubdivisionFailed, QT_TRANSLATE_NOOP("Kit", "%@中途失败，可 ⌘Z 恢复到拆分前"), false},
    FeedbackKeyEntry{FeedbackKey::PartitionApplied, QT_TRANSLATE_N_NOOP("Kit", "%2$@（按%1$@，%3$lld 组）——⌘Z 撤销"), true},
    FeedbackKeyEntry{FeedbackKey::DissolvedExistingChildGroupsSuffix, QT_TRANSLATE_N_NOOP("Kit", "，解散 %lld 个既有子组"), true},
    FeedbackKeyEntry{FeedbackKey::DissolvedExistingGroupsSuffix, QT_TRANSLATE_N_NOOP("Kit", "，解散 %lld 个既有组"), true},
    FeedbackKeyEntry{FeedbackKey::DimensionType, QT_TRANSLATE_NOOP("Kit", "类型"), false},
    FeedbackKeyEntry{FeedbackKey::DimensionExtension, QT_TRANSLATE_NOOP("Kit", "扩展名"), false},
    FeedbackKeyEntry{FeedbackKey::DimensionModificationTime, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    FeedbackKeyEntry{FeedbackKey::VerbOrganize, QT_TRANSLATE_NOOP("Kit", "已整理"), false},
    FeedbackKeyEntry{FeedbackKey::VerbBucket, QT_TRANSLATE_NOOP("Kit", "已分组"), false},
    FeedbackKeyEntry{FeedbackKey::VerbSubdivide, QT_TRANSLATE_NOOP("Kit", "已拆分"), false},
    FeedbackKeyEntry{FeedbackKey::SubdivideAction, QT_TRANSLATE_NOOP("Kit", "拆分"), false},
    FeedbackKeyEntry{FeedbackKey::RenameMissing, QT_TRANSLATE_NOOP("Kit", "文件已丢失或被排除，无法重命名"), false},
    FeedbackKeyEntry{FeedbackKey::RenameVerificationFailed, QT_TRANSLATE_NOOP("Kit", "无法核验文件状态，请重试"), false},
    FeedbackKeyEntry{FeedbackKey::RenameInTrash, QT_TRANSLATE_NOOP("Kit", "文件已在废纸篓，无法重命名"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameFailed, QT_TRANSLATE_NOOP("Kit", "AI 重命名失败：%@"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameNotConfigured, QT_TRANSLATE_NOOP("Kit", "AI 重命名未配置（请在设置中选择模型）"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameUnavailable, QT_TRANSLATE_NOOP("Kit", "AI 模型当前不可用，请稍后重试"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameNetwork, QT_TRANSLATE_NOOP("Kit", "AI 重命名网络错误：%@"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameInvalidRequest, QT_TRANSLATE_NOOP("Kit", "AI 请求无法构造：%@"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameInvalidResponse, QT_TRANSLATE_NOOP("Kit", "AI 返回无法解析：%@"), false},
    FeedbackKeyEntry{FeedbackKey::SmartRenameRateLimited, QT_TRANSLATE_NOOP("Kit", "AI 请求过于频繁，请稍后重试"), false},
    FeedbackKeyEntry{FeedbackKey::BuiltinConsentDeclined, QT_TRANSLATE_NOOP("Kit", "未启用 Zelvo 内置额度"), false},
    FeedbackKeyEntry{FeedbackKey::BuiltinQuotaExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 内置额度已用完；也可以改用自己的 Key"), false},
    FeedbackKeyEntry{FeedbackKey::BuiltinPoolExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 本月免费额度已用完；也可以改用自己的 Key"),
             false},
    FeedbackKeyEntry{FeedbackKey::BuiltinTopupRequired,
             QT_TRANSLATE_NOOP("Kit", "Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。"), false},
    FeedbackKeyEntry{FeedbackKey::BuiltinPaused, QT_TRANSLATE_NOOP("Kit", "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。"),
             false},
    FeedbackKeyEntry{FeedbackKey::TransferCopiedToSpace, QT_TRANSLATE_N_NOOP("Kit", "已复制 %1$lld 张卡片到「%2$@」"), true},
    FeedbackKeyEntry{FeedbackKey::TransferMovedToSpace, QT_TRANSLATE_N_NOOP("Kit", "已移动 %1$lld 张卡片到「%2$@」"), true},
    FeedbackKeyEntry{FeedbackKey::TransferSkippedSuffix, QT_TRANSLATE_N_NOOP("Kit", "，其中 %lld 张已在目标空间"), true},
    FeedbackKeyEntry{FeedbackKey::TransferAllAlreadyInSpace, QT_TRANSLATE_N_NOOP("Kit", "%1$lld 张卡片已在「%2$@」"), true},
    FeedbackKeyEntry{FeedbackKey::TransferReplayBlockedBySpace,
             QT_TRANSLATE_NOOP("Kit", "目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步"), false},
};

// Adding or dropping a row without changing this number stops the build.
static_assert(keyTable.size() == 67);

// Checked at compile time, so a row out of the enum's order stops the build. Insert a new row at
// the same place as its key.
static_assert(followsDeclarationOrder(keyTable));

// Gives the methods below a key's source text and plural flag without naming the table.
const FeedbackKeyEntry &entry(FeedbackKey key)
{
    return kitTextEntry(keyTable, key);
}

// The arguments fill the placeholders, while the count chooses the plural form. They are separate
// because a text may hold several values of which one decides the form, so a counted number is
// passed in both places. Leave the count out for rows whose flag is false.
QString formatKey(const KitTextContext &context, FeedbackKey key, const QList<KitTextArgument> &arguments,
                  std::optional<qint64> count = std::nullopt)
{
    return formatKitText(keyTable, context, key, arguments, count);
}

// Takes the current context on each call, which suits a message made in one step. Messages joined
// from pieces use the overload above with one shared context.
QString formatKey(FeedbackKey key, const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt)
{
    return formatKey(KitTextContext::current(), key, arguments, count);
}

} // namespace

const QList<CanvasFeedbackLocalization::Key> &CanvasFeedbackLocalization::allKeys()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<FeedbackKey> keys = kitTextKeys(keyTable);
    return keys;
}

const char *CanvasFeedbackLocalization::sourceText(FeedbackKey key)
{
    return entry(key).source;
}

// True for the rows marked with QT_TRANSLATE_N_NOOP, whose translations differ by count.
bool CanvasFeedbackLocalization::hasPluralForms(FeedbackKey key)
{
    return entry(key).plural;
}

// Passes no arguments, so it suits keys whose text has no placeholder; the others go through
// formatKey().
QString CanvasFeedbackLocalization::localized(FeedbackKey key)
{
    return KitLocalization::text(entry(key).source);
}

// Describes a defective model response for use inside a longer message; smartRenameError() puts it
// after "AI 返回无法解析：". Three defects give fixed English technical phrases that ignore the context,
// and the two JSON parsing failures are looked up in it. A value outside the enum gives an empty
// string.
QString CanvasFeedbackLocalization::responseDefectText(ResponseDefect defect, const Context &context)
{
    switch (defect) {
    case ResponseDefect::NotHTTP:
        return QStringLiteral("no HTTPURLResponse");
    case ResponseDefect::EmptyBody:
        return QStringLiteral("empty response");
    case ResponseDefect::GroupNameParsing:
        // This source text and the next one stand here and not in the table, so allKeys() does not
        // list them.
        return context.text(QT_TRANSLATE_NOOP("Kit", "组名建议 JSON 解析失败"));
    case ResponseDefect::RenameParsing:
        return context.text(QT_TRANSLATE_NOOP("Kit", "重命名建议 JSON 解析失败"));
    case ResponseDefect::UnterminatedReasoningBlock:
        return QStringLiteral("unterminated <think> block");
    }
    return {};
}

// This and the one-line methods after it use rows without placeholders or plural forms, so a plain
// lookup is enough. A placeholder added to one of these texts would need a method with a
// parameter.
QString CanvasFeedbackLocalization::canvasNotReady() { return localized(FeedbackKey::CanvasNotReady); }
// The suggestion exists but another operation is in the way; the next method covers an open rename
// box. Both tell the user to ask again later.
QString CanvasFeedbackLocalization::groupSuggestionBlockedByAction() { return localized(FeedbackKey::GroupSuggestionBlockedByAction); }
QString CanvasFeedbackLocalization::groupSuggestionBlockedByEditor() { return localized(FeedbackKey::GroupSuggestionBlockedByEditor); }
QString CanvasFeedbackLocalization::groupSuggestionFailed() { return localized(FeedbackKey::GroupSuggestionFailed); }
QString CanvasFeedbackLocalization::groupSuggestionCancelledForAudit() { return localized(FeedbackKey::GroupSuggestionCancelledForAudit); }
// Reports progress, whereas groupSuggestionAlreadyRunning() answers a repeated request and asks
// the user to wait.
QString CanvasFeedbackLocalization::groupSuggestionInProgress() { return localized(FeedbackKey::GroupSuggestionInProgress); }
QString CanvasFeedbackLocalization::groupRenameArchived() { return localized(FeedbackKey::GroupRenameArchived); }
QString CanvasFeedbackLocalization::groupRenameMissing() { return localized(FeedbackKey::GroupRenameMissing); }
QString CanvasFeedbackLocalization::groupRenameBusy() { return localized(FeedbackKey::GroupRenameBusy); }
QString CanvasFeedbackLocalization::groupRenameNoMembers() { return localized(FeedbackKey::GroupRenameNoMembers); }
QString CanvasFeedbackLocalization::groupSuggestionAlreadyRunning() { return localized(FeedbackKey::GroupSuggestionAlreadyRunning); }
QString CanvasFeedbackLocalization::groupSuggestionAIUnavailable() { return localized(FeedbackKey::GroupSuggestionAIUnavailable); }
QString CanvasFeedbackLocalization::relocateArchived() { return localized(FeedbackKey::RelocateArchived); }
QString CanvasFeedbackLocalization::relocateBusy() { return localized(FeedbackKey::RelocateBusy); }
QString CanvasFeedbackLocalization::relocateNone() { return localized(FeedbackKey::RelocateNone); }
QString CanvasFeedbackLocalization::relocateInProgress() { return localized(FeedbackKey::RelocateInProgress); }
// Says that nothing was placed because every file has several loose cards. When some files could
// still take part, relocateMultiReferenceSkipped() gives their number instead.
QString CanvasFeedbackLocalization::relocateAllMultiReference() { return localized(FeedbackKey::RelocateAllMultiReference); }
QString CanvasFeedbackLocalization::relocateNoTargets() { return localized(FeedbackKey::RelocateNoTargets); }
QString CanvasFeedbackLocalization::subdivisionAllMultiReference() { return localized(FeedbackKey::SubdivisionAllMultiReference); }
QString CanvasFeedbackLocalization::renameMissing() { return localized(FeedbackKey::RenameMissing); }
QString CanvasFeedbackLocalization::renameVerificationFailed() { return localized(FeedbackKey::RenameVerificationFailed); }
QString CanvasFeedbackLocalization::renameInTrash() { return localized(FeedbackKey::RenameInTrash); }
QString CanvasFeedbackLocalization::subdivisionStructureChanged() { return localized(FeedbackKey::SubdivisionStructureChanged); }
QString CanvasFeedbackLocalization::subdivisionNoMembers() { return localized(FeedbackKey::SubdivisionNoMembers); }

QString CanvasFeedbackLocalization::ingestPlacing()
{
    // Looked up straight from this literal; the text has no key and does not appear in allKeys().
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在放到画布…"));
}

QString CanvasFeedbackLocalization::compareLimit(qint64 maximum)
{
    // The limit is passed as argument and as count: 4 gives "最多同时对比 4 项" from the source text, in
    // the plural form for 4.
    return formatKey(FeedbackKey::CompareLimit, {maximum}, maximum);
}

QString CanvasFeedbackLocalization::appDockPinLimit(qint64 maximum)
{
    // The text also tells the user how to make room, by removing a pinned icon with a right click.
    return formatKey(FeedbackKey::AppDockPinLimit, {maximum}, maximum);
}

QString CanvasFeedbackLocalization::appDockLaunchFailed(const QString &applicationName)
{
    // The application name is inserted as given and no count is passed, since this row has no
    // plural forms.
    return formatKey(FeedbackKey::AppDockLaunchFailed, {applicationName});
}

QString CanvasFeedbackLocalization::manualRelocateStarted(qint64 count)
{
    // Counts loose cards and points to where the suggestions will wait for confirmation.
    return formatKey(FeedbackKey::ManualRelocateStarted, {count}, count);
}

QString CanvasFeedbackLocalization::relocateCancelledForAudit(bool suggestionsReady)
{
    // True when the suggestions had already been made before the review got in the way; the text
    // then says so. Either way the user is told that this run was cancelled and how to start it
    // again.
    return localized(suggestionsReady ? FeedbackKey::RelocateCancelledForAuditAfterSuggestions : FeedbackKey::RelocateCancelledForAudit);
}

QString CanvasFeedbackLocalization::relocateMultiReferenceSkipped(qint64 fileCount)
{
    // Counts files, not cards: a file with three loose cards adds 1.
    return formatKey(FeedbackKey::RelocateMultiReferenceSkipped, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::relocateNoMatch(qint64 count)
{
    // Counts the loose cards that stay where they are, unlike the method above, which counts
    // files.
    return formatKey(FeedbackKey::RelocateNoMatch, {count}, count);
}

QString CanvasFeedbackLocalization::relocateTruncated(qint64 count)
{
    // Expects the number of cards left out of this batch, not the number placed: with 50 cards of
    // which 30 take part, pass 20.
    return formatKey(FeedbackKey::RelocateTruncated, {count}, count);
}

QString CanvasFeedbackLocalization::multiReferenceSkipped(qint64 fileCount)
{
    // Worded for a round in which the skipped files stay where they are; the next method says that
    // they remain in the parent group.
    return formatKey(FeedbackKey::MultiReferenceSkipped, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::multiReferenceSkippedSubdivision(qint64 fileCount)
{
    return formatKey(FeedbackKey::MultiReferenceSkippedSubdivision, {fileCount}, fileCount);
}

QString CanvasFeedbackLocalization::partitionAllMultiReference(bool selection)
{
    // For a selection the text adds the advice to pick one card per file, which would make no
    // sense for a whole space.
    return localized(selection ? FeedbackKey::PartitionAllMultiReferenceSelection : FeedbackKey::PartitionAllMultiReferenceSpace);
}

// Joins the receipt and an optional suffix about child groups that were dissolved. For "A" with 3
// new and 2 dissolved groups the source texts give "已拆分『A』（3 子组）——⌘Z 撤销，解散 2 个既有子组".
QString CanvasFeedbackLocalization::subdivisionApplied(const QString &groupName, qint64 childCount,
                                                       qint64 dissolvedCount)
{
    // Taken once, so the receipt and its suffix are looked up in the same language.
    const Context context = Context::current();
    // The name fills the first placeholder and the child count the second; the child count also
    // chooses the plural form. The dissolved count is a separate text because it needs a plural
    // form of its own.
    QString text = formatKey(context, FeedbackKey::SubdivisionApplied, {groupName, childCount}, childCount);
    if (dissolvedCount >= 1)
        text += formatKey(context, FeedbackKey::DissolvedExistingChildGroupsSuffix, {dissolvedCount}, dissolvedCount);
    return text;
}

// The verb opens the sentence and is inserted as it stands, so it has to arrive already worded in
// the language shown: "拆分" gives "拆分未产生有效分法…".
QString CanvasFeedbackLocalization::subdivisionNoResult(const QString &verb)
{
    return formatKey(FeedbackKey::SubdivisionNoResult, {verb});
}

QString CanvasFeedbackLocalization::subdivisionNoResult()
{
    const Context context = Context::current();
    // Supplies the verb itself, looked up in the same context as the sentence around it so that
    // the two cannot differ in language.
    return formatKey(context, FeedbackKey::SubdivisionNoResult, {context.text(sourceText(FeedbackKey::SubdivideAction))});
}

// For a run that stopped part way: the text tells the user that undo returns to the state before
// the split. The verb is inserted as given, as in subdivisionNoResult().
QString CanvasFeedbackLocalization::subdivisionFailed(const QString &verb)
{
    return formatKey(FeedbackKey::SubdivisionFailed, {verb});
}

QString CanvasFeedbackLocalization::subdivisionFailed()
{
    const Context context = Context::current();
    // Same sentence with the split verb filled in, both from one context.
    return formatKey(context, FeedbackKey::SubdivisionFailed, {context.text(sourceText(FeedbackKey::SubdivideAction))});
}

// Builds the receipt from four looked-up pieces at most: the frame, the dimension, the verb and a
// suffix for dissolved groups. With the keys DimensionType and VerbOrganize and 4 groups the
// source texts give "已整理（按类型，4 组）——⌘Z 撤销".
QString CanvasFeedbackLocalization::partitionApplied(PartitionDimension dimension, PartitionVerb verb,
                                                     qint64 groupCount, qint64 dissolvedCount)
{
    const Context context = Context::current();
    // The templates get this class's key type, so the dimension and the verb come back as keys of
    // the table above.
    const FeedbackKey dimensionKey = partitionDimensionKey<FeedbackKey>(dimension);
    const FeedbackKey verbKey = partitionVerbKey<FeedbackKey>(verb);
    // The wording puts the verb first ("%2$@（按%1$@，%3$lld 组）"); the list keeps the dimension first.
    QString text = formatKey(context, FeedbackKey::PartitionApplied,
                             {context.text(sourceText(dimensionKey)), context.text(sourceText(verbKey)), groupCount},
                             groupCount);
    // Nothing is added for 0. The suffix speaks of groups, where subdivisionApplied() speaks of
    // child groups.
    if (dissolvedCount >= 1)
        text += formatKey(context, FeedbackKey::DissolvedExistingGroupsSuffix, {dissolvedCount}, dissolvedCount);
    return text;
}

// For errors shown right away; the overload below takes the context from the caller, for example
// to word the error in a fixed language.
QString CanvasFeedbackLocalization::smartRenameError(const ProviderFailure &failure)
{
    return smartRenameError(failure, Context::current());
}

// Maps each failure case to one text, and every piece of it comes from the given context. Cases
// with a detail put it after a lead-in, and cases that explain themselves use a fixed sentence.
QString CanvasFeedbackLocalization::smartRenameError(const ProviderFailure &failure, const Context &context)
{
    using Case = ProviderFailure::Case;
    // There is no default label, so Other and a value not listed both end at the general text
    // below the switch.
    switch (failure.failureCase) {
    case Case::Network:
        return formatKey(context, FeedbackKey::SmartRenameNetwork, {failure.detail});
    case Case::InvalidRequest:
        return formatKey(context, FeedbackKey::SmartRenameInvalidRequest, {failure.detail});
    case Case::InvalidResponse:
        return formatKey(context, FeedbackKey::SmartRenameInvalidResponse, {failure.detail});
    case Case::ResponseDefect:
        // Shares the text of InvalidResponse but fills it from the typed defect, worded in the
        // same context; the failure's detail is not read here.
        return formatKey(context, FeedbackKey::SmartRenameInvalidResponse, {responseDefectText(failure.defect, context)});
    // Texts without arguments are shown as looked up, never run through the formatter.
    case Case::NotConfigured:
        return context.text(sourceText(FeedbackKey::SmartRenameNotConfigured));
    case Case::Unavailable:
        return context.text(sourceText(FeedbackKey::SmartRenameUnavailable));
    case Case::RateLimited:
        return context.text(sourceText(FeedbackKey::SmartRenameRateLimited));
    case Case::BuiltinConsentDeclined:
        // This case and the four after it use sentences about the built-in service that do not
        // mention renaming, and they drop the failure's detail.
        return context.text(sourceText(FeedbackKey::BuiltinConsentDeclined));
    case Case::BuiltinQuotaExhausted:
        return context.text(sourceText(FeedbackKey::BuiltinQuotaExhausted));
    case Case::BuiltinPoolExhausted:
        return context.text(sourceText(FeedbackKey::BuiltinPoolExhausted));
    case Case::BuiltinTopupRequired:
        return context.text(sourceText(FeedbackKey::BuiltinTopupRequired));
    case Case::BuiltinPaused:
        return context.text(sourceText(FeedbackKey::BuiltinPaused));
    case Case::Other:
        break;
    }
    // The general text passes the detail on: "timeout" gives "AI 重命名失败：timeout" from the source
    // text.
    return formatKey(context, FeedbackKey::SmartRenameFailed, {failure.detail});
}

// The count includes the skipped cards, as the suffix says "of which". Copying 5 cards to "A" with
// 2 skipped gives "已复制 5 张卡片到「A」，其中 2 张已在目标空间" from the source texts.
QString CanvasFeedbackLocalization::crossSpaceTransferReceipt(CrossSpaceTransferMode mode, qint64 count,
                                                              qint64 skipped, const QString &spaceName)
{
    const Context context = Context::current();
    // Copying 3 cards with 3 skipped reports that they are already there and not that they were
    // copied. The test for at least 1 keeps a copy of 0 cards with 0 skipped out of this branch. A
    // move does not enter it, even when all its cards were skipped, and keeps the moved text with
    // the suffix.
    if (mode == CrossSpaceTransferMode::Copy && skipped >= 1 && skipped >= count)
        return formatKey(context, FeedbackKey::TransferAllAlreadyInSpace, {skipped, spaceName}, skipped);
    // A mode other than Move takes the copied text.
    const FeedbackKey key = mode == CrossSpaceTransferMode::Move ? FeedbackKey::TransferMovedToSpace : FeedbackKey::TransferCopiedToSpace;
    QString text = formatKey(context, key, {count, spaceName}, count);
    // The suffix has its own plural form, chosen by the skipped number and not by the total.
    if (skipped >= 1)
        text += formatKey(context, FeedbackKey::TransferSkippedSuffix, {skipped}, skipped);
    return text;
}

QString CanvasFeedbackLocalization::transferReplayBlocked(const QString &spaceName)
{
    // Explains why undo or redo of a transfer is refused: the named space is archived or busy, and
    // the step becomes possible again once it can be written.
    return formatKey(FeedbackKey::TransferReplayBlockedBySpace, {spaceName});
}

} // namespace zelvo
