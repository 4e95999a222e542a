#include "app/window/audit_dock_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <vector>

namespace zelvo {
namespace {

using AuditKey = AuditDockLocalization::Key;
using AuditEntry = KitTextEntry<AuditKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array table{
    AuditEntry{AuditKey::HeaderOrganizing, QT_TRANSLATE_NOOP("Kit", "整理中"), false},
    AuditEntry{AuditKey::HeaderPlan, QT_TRANSLATE_NOOP("Kit", "整理方案 1/2"), false},
    AuditEntry{AuditKey::HeaderDirectoryMoveReview, QT_TRANSLATE_NOOP("Kit", "移到文件夹 · 确认"), false},
    AuditEntry{AuditKey::HeaderPreflight, QT_TRANSLATE_NOOP("Kit", "移动前确认 2/2"), false},
    AuditEntry{AuditKey::HeaderMoveResult, QT_TRANSLATE_NOOP("Kit", "结果"), false},
    AuditEntry{AuditKey::HeaderOrganizeResult, QT_TRANSLATE_NOOP("Kit", "整理结果"), false},
    AuditEntry{AuditKey::CollapseHelp, QT_TRANSLATE_NOOP("Kit", "收起"), false},
    AuditEntry{AuditKey::OrganizingExplanation, QT_TRANSLATE_NOOP("Kit", "AI 正在理解并归类文件，完成后在此审阅方案。"), false},
    AuditEntry{AuditKey::PreflightLoading, QT_TRANSLATE_NOOP("Kit", "正在检查…"), false},
    AuditEntry{AuditKey::NoGroups, QT_TRANSLATE_NOOP("Kit", "尚无分组。用「整理」生成方案，或在画布上手动建组。"), false},
    AuditEntry{AuditKey::SectionSelectedDetail, QT_TRANSLATE_NOOP("Kit", "所选"), false},
    AuditEntry{AuditKey::SectionPlanOverview, QT_TRANSLATE_NOOP("Kit", "所有组"), false},
    AuditEntry{AuditKey::DetailSizeLabel, QT_TRANSLATE_NOOP("Kit", "大小"), false},
    AuditEntry{AuditKey::DetailModifiedLabel, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    AuditEntry{AuditKey::DetailDestinationLabel, QT_TRANSLATE_NOOP("Kit", "目标"), false},
    AuditEntry{AuditKey::DetailDestinationKeep, QT_TRANSLATE_NOOP("Kit", "%@ · 不移动"), false},
    AuditEntry{AuditKey::DetailDestinationArrow, QT_TRANSLATE_NOOP("Kit", "%1$@ → %2$@"), false},
    AuditEntry{AuditKey::DetailDestinationDefault, QT_TRANSLATE_NOOP("Kit", "%1$@ → %2$@ · 默认"), false},
    AuditEntry{AuditKey::GroupsNeedDestination, QT_TRANSLATE_NOOP("Kit", "分组目前只在画布上。给分组选一个目标文件夹，就能把文件真正移过去。"), false},
    AuditEntry{AuditKey::GroupsUseDefaultDestination, QT_TRANSLATE_NOOP("Kit", "没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。"), false},
    AuditEntry{AuditKey::RevealGroupHelp, QT_TRANSLATE_NOOP("Kit", "在画布上找到此组"), false},
    AuditEntry{AuditKey::KeepInPlace, QT_TRANSLATE_NOOP("Kit", "不移动"), false},
    AuditEntry{AuditKey::DefaultDestination, QT_TRANSLATE_NOOP("Kit", "→ %@ · 默认"), false},
    AuditEntry{AuditKey::ChooseDestination, QT_TRANSLATE_NOOP("Kit", "选文件夹"), false},
    AuditEntry{AuditKey::RestoreMoveTo, QT_TRANSLATE_NOOP("Kit", "恢复移动到 %@"), false},
    AuditEntry{AuditKey::RestoreMove, QT_TRANSLATE_NOOP("Kit", "恢复移动"), false},
    AuditEntry{AuditKey::ChangeDestination, QT_TRANSLATE_NOOP("Kit", "更改文件夹"), false},
    AuditEntry{AuditKey::DefaultMoveTo, QT_TRANSLATE_NOOP("Kit", "默认移到 %@（点击更改）"), false},
    AuditEntry{AuditKey::ChooseDestinationHelp, QT_TRANSLATE_NOOP("Kit", "这组文件移到哪个文件夹"), false},
    AuditEntry{AuditKey::SummaryMove, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    AuditEntry{AuditKey::SummaryRename, QT_TRANSLATE_NOOP("Kit", "重命名"), false},
    AuditEntry{AuditKey::SummaryConflict, QT_TRANSLATE_NOOP("Kit", "同名"), false},
    AuditEntry{AuditKey::SummarySkip, QT_TRANSLATE_NOOP("Kit", "跳过"), false},
    AuditEntry{AuditKey::UngroupedKept, QT_TRANSLATE_N_NOOP("Kit", "未分组 %lld · 保持不动"), true},
    AuditEntry{AuditKey::DuplicateGroups, QT_TRANSLATE_N_NOOP("Kit", "这批文件里发现 %lld 组内容完全相同的重复文件"), true},
    AuditEntry{AuditKey::RestoreFileSet, QT_TRANSLATE_NOOP("Kit", "整组一起"), false},
    AuditEntry{AuditKey::SplitFileSet, QT_TRANSLATE_NOOP("Kit", "分开移动"), false},
    AuditEntry{AuditKey::RestoreFileSetHelp, QT_TRANSLATE_NOOP("Kit", "恢复默认：成套文件一起移动"), false},
    AuditEntry{AuditKey::SplitFileSetHelp, QT_TRANSLATE_NOOP("Kit", "不保持成套，按原方案只移动所选文件"), false},
    AuditEntry{AuditKey::FileSetDescription, QT_TRANSLATE_NOOP("Kit", "「%1$@」%2$@"), false},
    AuditEntry{AuditKey::FileSetSplit, QT_TRANSLATE_NOOP("Kit", "已按你的选择拆开移动，成套文件将分处两地"), false},
    AuditEntry{AuditKey::FileSetFollowing, QT_TRANSLATE_NOOP("Kit", "已改为整体移动：%@ 随正件同行"), false},
    AuditEntry{AuditKey::FileSetRetracted, QT_TRANSLATE_NOOP("Kit", "正件不动，已撤回 %@ 的移动（整套留在原处）"), false},
    AuditEntry{AuditKey::FileSetPartiallySplit, QT_TRANSLATE_NOOP("Kit", "本次移动会拆散这组成套文件（部分成员无法随行）"), false},
    AuditEntry{AuditKey::VersionNotice, QT_TRANSLATE_N_NOOP("Kit", "%1$@ 有 %2$lld 个版本"), true},
    AuditEntry{AuditKey::VersionNoticeWithLatest, QT_TRANSLATE_N_NOOP("Kit", "%1$@ 有 %2$lld 个版本，最新的疑似是「%3$@」"), true},
    AuditEntry{AuditKey::NotExecuted, QT_TRANSLATE_NOOP("Kit", "不执行"), false},
    AuditEntry{AuditKey::ConflictingReferenceDestinations, QT_TRANSLATE_NOOP("Kit", "多个引用的去向不同，请分别选择卡片或设置统一去向。"), false},
    AuditEntry{AuditKey::WillCreateDirectory, QT_TRANSLATE_NOOP("Kit", "会新建文件夹"), false},
    AuditEntry{AuditKey::AppendIndex, QT_TRANSLATE_NOOP("Kit", "加序号"), false},
    AuditEntry{AuditKey::Skip, QT_TRANSLATE_NOOP("Kit", "跳过"), false},
    AuditEntry{AuditKey::Overwrite, QT_TRANSLATE_NOOP("Kit", "覆盖"), false},
    AuditEntry{AuditKey::ResultCompletedSection, QT_TRANSLATE_N_NOOP("Kit", "已完成 · %lld"), true},
    AuditEntry{AuditKey::ResultNotExecuted, QT_TRANSLATE_N_NOOP("Kit", "未执行 %lld · 文件保持原位"), true},
    AuditEntry{AuditKey::CheckChanges, QT_TRANSLATE_N_NOOP("Kit", "检查改动（%lld 组）"), true},
    AuditEntry{AuditKey::KeptGroupsExcluded, QT_TRANSLATE_NOOP("Kit", "保留原位的分组不会列入移动检查"), false},
    AuditEntry{AuditKey::DestinationRequired, QT_TRANSLATE_NOOP("Kit", "先给分组设目标文件夹，才能移动文件"), false},
    AuditEntry{AuditKey::ReviewBeforeMove, QT_TRANSLATE_NOOP("Kit", "移动前会逐个文件列出变化，供你确认"), false},
    AuditEntry{AuditKey::Cancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    AuditEntry{AuditKey::Back, QT_TRANSLATE_NOOP("Kit", "返回"), false},
    AuditEntry{AuditKey::SelectedGroupOnly, QT_TRANSLATE_NOOP("Kit", "只这一组"), false},
    AuditEntry{AuditKey::SelectedGroupOnlyHelp, QT_TRANSLATE_NOOP("Kit", "只移动这一组的文件"), false},
    AuditEntry{AuditKey::SelectedGroupOnlyDisabledHelp, QT_TRANSLATE_NOOP("Kit", "选中组里没有可移动的文件（跳过、不执行、保留原位不计入）"), false},
    AuditEntry{AuditKey::Move, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    AuditEntry{AuditKey::ApplyAll, QT_TRANSLATE_NOOP("Kit", "全部应用"), false},
    AuditEntry{AuditKey::RollbackAgain, QT_TRANSLATE_NOOP("Kit", "再试一次"), false},
    AuditEntry{AuditKey::RollbackAgainHelp, QT_TRANSLATE_NOOP("Kit", "再试着把剩下的文件搬回去"), false},
    AuditEntry{AuditKey::UndoAgain, QT_TRANSLATE_NOOP("Kit", "再试一次"), false},
    AuditEntry{AuditKey::UndoAgainHelp, QT_TRANSLATE_NOOP("Kit", "再次尝试把剩余文件撤回原位"), false},
    AuditEntry{AuditKey::RollbackAll, QT_TRANSLATE_NOOP("Kit", "全部搬回"), false},
    AuditEntry{AuditKey::RollbackAllHelp, QT_TRANSLATE_NOOP("Kit", "把这次移动的文件都搬回原处"), false},
    AuditEntry{AuditKey::RetryFailures, QT_TRANSLATE_NOOP("Kit", "重试失败项"), false},
    AuditEntry{AuditKey::RetryFailuresHelp, QT_TRANSLATE_NOOP("Kit", "重新移动这次失败的文件"), false},
    AuditEntry{AuditKey::UndoMove, QT_TRANSLATE_NOOP("Kit", "撤销本次移动"), false},
    AuditEntry{AuditKey::KeepCurrentState, QT_TRANSLATE_NOOP("Kit", "保持现状"), false},
    AuditEntry{AuditKey::KeepCurrentStateHelp, QT_TRANSLATE_NOOP("Kit", "不再尝试搬回，文件留在目标文件夹（关闭后这里无法再重试）"), false},
    AuditEntry{AuditKey::Done, QT_TRANSLATE_NOOP("Kit", "完成"), false},
    AuditEntry{AuditKey::ResultBackFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件没能搬回原位（仍在目标文件夹）："), true},
    AuditEntry{AuditKey::ResultMoveFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件没有移动成功："), true},
    AuditEntry{AuditKey::ResultNothingExecuted, QT_TRANSLATE_NOOP("Kit", "本次没有移动任何文件。"), false},
    AuditEntry{AuditKey::ResultSuccess, QT_TRANSLATE_NOOP("Kit", "文件已按方案落位。"), false},
    AuditEntry{AuditKey::CreateDestinationDirectories, QT_TRANSLATE_N_NOOP("Kit", "将为 %lld 项新建目标文件夹"), true},
    AuditEntry{AuditKey::OverwriteUndoNote, QT_TRANSLATE_NOOP("Kit", "移动后可一键撤销；被覆盖的文件会先移入废纸篓，可手动还原"), false},
    AuditEntry{AuditKey::UndoNote, QT_TRANSLATE_NOOP("Kit", "移动后可以一步撤销"), false},
    AuditEntry{AuditKey::NoteSeparator, QT_TRANSLATE_NOOP("Kit", "；"), false},
    AuditEntry{AuditKey::ProgressPaused, QT_TRANSLATE_NOOP("Kit", "已暂停"), false},
    AuditEntry{AuditKey::ProgressUnderstanding, QT_TRANSLATE_NOOP("Kit", "解读中"), false},
    AuditEntry{AuditKey::ProgressClassifying, QT_TRANSLATE_NOOP("Kit", "分组中"), false},
    AuditEntry{AuditKey::ProgressResume, QT_TRANSLATE_NOOP("Kit", "继续"), false},
    AuditEntry{AuditKey::ProgressPause, QT_TRANSLATE_NOOP("Kit", "暂停"), false},
    AuditEntry{AuditKey::ProgressCancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    AuditEntry{AuditKey::ProgressUnderstandingSpace, QT_TRANSLATE_NOOP("Kit", "正在解读文件…"), false},
    AuditEntry{AuditKey::ProgressClassifyingFiles, QT_TRANSLATE_NOOP("Kit", "正在分组…"), false},
    AuditEntry{AuditKey::ProgressPrivacy, QT_TRANSLATE_NOOP("Kit", "截图走文字识别、文档读正文，识别在本机完成"), false},
    AuditEntry{AuditKey::ProposalSubdivisionTitle, QT_TRANSLATE_N_NOOP("Kit", "拆分『%1$@』 · %2$lld 子组"), true},
    AuditEntry{AuditKey::ProposalPartitionTitle, QT_TRANSLATE_N_NOOP("Kit", "分组方案 · %lld 组"), true},
    AuditEntry{AuditKey::ProposalTitle, QT_TRANSLATE_N_NOOP("Kit", "整理方案 · %lld 组"), true},
    AuditEntry{AuditKey::ProposalGroupName, QT_TRANSLATE_NOOP("Kit", "组名"), false},
    AuditEntry{AuditKey::ProposalUnsortedSubdivision, QT_TRANSLATE_N_NOOP("Kit", "%lld 个留在原组"), true},
    AuditEntry{AuditKey::ProposalUnsortedInPlace, QT_TRANSLATE_N_NOOP("Kit", "未分组 %lld 个（保留在原处）"), true},
    AuditEntry{AuditKey::ProposalDissolveChildren, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有子组"), true},
    AuditEntry{AuditKey::ProposalDissolveGroups, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有组"), true},
    AuditEntry{AuditKey::ProposalDissolveChildrenNamed, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有子组：%@"), true},
    AuditEntry{AuditKey::ProposalDissolveGroupsNamed, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有组：%@"), true},
    AuditEntry{AuditKey::ProgressUnderstandingSelection, QT_TRANSLATE_N_NOOP("Kit", "正在看懂选中的 %lld 张卡片…"), true},
    AuditEntry{AuditKey::ProposalTruncated, QT_TRANSLATE_N_NOOP("Kit", "文件数超单次上限，其余 %lld 个未参与本轮"), true},
    AuditEntry{AuditKey::ProposalMultiReferenceSkipped, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，保持不动"), true},
    AuditEntry{AuditKey::ProposalMultiReferenceSkippedSubdivision, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，仍留在父组"), true},
    AuditEntry{AuditKey::ProposalFallbackNotConfigured, QT_TRANSLATE_NOOP("Kit", "AI 未配置，本提案按文件类型规则生成"), false},
    AuditEntry{AuditKey::ProposalFallbackModelFailed, QT_TRANSLATE_NOOP("Kit", "AI 调用失败，本提案按文件类型规则生成"), false},
    AuditEntry{AuditKey::ProposalFallbackReason, QT_TRANSLATE_NOOP("Kit", "原因：%@"), false},
    AuditEntry{AuditKey::ProposalFallbackUnparsable, QT_TRANSLATE_NOOP("Kit", "AI 返回无法解析，本提案按文件类型规则生成"), false},
    AuditEntry{AuditKey::ProposalAcceptAll, QT_TRANSLATE_NOOP("Kit", "全部应用"), false},
    AuditEntry{AuditKey::ProposalCancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
};
static_assert(followsDeclarationOrder(table));
static_assert(table.size() == 114);

icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace

const QList<AuditKey> &AuditDockLocalization::allKeys()
{
    static const QList<AuditKey> keys = kitTextKeys(table);
    return keys;
}

const char *AuditDockLocalization::sourceText(AuditKey key)
{
    return kitTextEntry(table, key).source;
}

bool AuditDockLocalization::hasPluralForms(AuditKey key)
{
    return kitTextEntry(table, key).plural;
}

QString AuditDockLocalization::text(AuditKey key, const Context &context)
{
    return context.text(sourceText(key));
}

QString AuditDockLocalization::format(AuditKey key, const QList<KitTextArgument> &arguments, const Context &context)
{
    std::optional<qint64> count;
    for (const KitTextArgument &argument : arguments) {
        if (const qint64 *value = std::get_if<qint64>(&argument)) {
            count = *value;
            break;
        }
    }
    return formatKitText(table, context, key, arguments, count);
}

QString AuditDockLocalization::list(const QStringList &items, const Context &context)
{
    if (items.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(context.locale.name().toUtf8().constData());
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
    if (U_SUCCESS(status) && formatter) {
        std::vector<icu::UnicodeString> parts;
        parts.reserve(size_t(items.size()));
        for (const QString &item : items)
            parts.push_back(toUnicode(item));
        icu::UnicodeString joined;
        formatter->format(parts.data(), int32_t(parts.size()), joined, status);
        if (U_SUCCESS(status) && !joined.isEmpty())
            return QString(reinterpret_cast<const QChar *>(joined.getBuffer()), joined.length());
    }
    return items.join(QStringLiteral(", "));
}

} // namespace zelvo
