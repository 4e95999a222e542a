/*
 * Holds the source texts of the audit dock in one compile-time table and answers lookups by key
 * from it. Each row ties a key to its source text and to a flag that says whether the text has
 * plural forms. Plain labels go from the key to the source text and then through the context;
 * templates go through format(), which also works out the count that picks the plural form. list()
 * stands apart from the table: it joins names with ICU, and its result can serve as a text
 * argument for a template. The table is constant, and the key list is built once, so calls share
 * no changing state.
 */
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

using Key = AuditDockLocalization::Key;
using Entry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array table{
    Entry{Key::HeaderOrganizing, QT_TRANSLATE_NOOP("Kit", "整理中"), false},
    Entry{Key::HeaderPlan, QT_TRANSLATE_NOOP("Kit", "整理方案 1/2"), false},
    Entry{Key::HeaderDirectoryMoveReview, QT_TRANSLATE_NOOP("Kit", "移到文件夹 · 确认"), false},
    Entry{Key::HeaderPreflight, QT_TRANSLATE_NOOP("Kit", "移动前确认 2/2"), false},
    Entry{Key::HeaderMoveResult, QT_TRANSLATE_NOOP("Kit", "结果"), false},
    Entry{Key::HeaderOrganizeResult, QT_TRANSLATE_NOOP("Kit", "整理结果"), false},
    Entry{Key::CollapseHelp, QT_TRANSLATE_NOOP("Kit", "收起"), false},
    Entry{Key::OrganizingExplanation, QT_TRANSLATE_NOOP("Kit", "AI 正在理解并归类文件，完成后在此审阅方案。"), false},
    Entry{Key::PreflightLoading, QT_TRANSLATE_NOOP("Kit", "正在检查…"), false},
    Entry{Key::NoGroups, QT_TRANSLATE_NOOP("Kit", "尚无分组。用「整理」生成方案，或在画布上手动建组。"), false},
    Entry{Key::SectionSelectedDetail, QT_TRANSLATE_NOOP("Kit", "所选"), false},
    Entry{Key::SectionPlanOverview, QT_TRANSLATE_NOOP("Kit", "所有组"), false},
    Entry{Key::DetailSizeLabel, QT_TRANSLATE_NOOP("Kit", "大小"), false},
    Entry{Key::DetailModifiedLabel, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    Entry{Key::DetailDestinationLabel, QT_TRANSLATE_NOOP("Kit", "目标"), false},
    Entry{Key::DetailDestinationKeep, QT_TRANSLATE_NOOP("Kit", "%@ · 不移动"), false},
    Entry{Key::DetailDestinationArrow, QT_TRANSLATE_NOOP("Kit", "%1$@ → %2$@"), false},
    Entry{Key::DetailDestinationDefault, QT_TRANSLATE_NOOP("Kit", "%1$@ → %2$@ · 默认"), false},
    Entry{Key::GroupsNeedDestination, QT_TRANSLATE_NOOP("Kit", "分组目前只在画布上。给分组选一个目标文件夹，就能把文件真正移过去。"), false},
    Entry{Key::GroupsUseDefaultDestination, QT_TRANSLATE_NOOP("Kit", "没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。"), false},
    Entry{Key::RevealGroupHelp, QT_TRANSLATE_NOOP("Kit", "在画布上找到此组"), false},
    Entry{Key::KeepInPlace, QT_TRANSLATE_NOOP("Kit", "不移动"), false},
    Entry{Key::DefaultDestination, QT_TRANSLATE_NOOP("Kit", "→ %@ · 默认"), false},
    Entry{Key::ChooseDestination, QT_TRANSLATE_NOOP("Kit", "选文件夹"), false},
    Entry{Key::RestoreMoveTo, QT_TRANSLATE_NOOP("Kit", "恢复移动到 %@"), false},
    Entry{Key::RestoreMove, QT_TRANSLATE_NOOP("Kit", "恢复移动"), false},
    Entry{Key::ChangeDestination, QT_TRANSLATE_NOOP("Kit", "更改文件夹"), false},
    Entry{Key::DefaultMoveTo, QT_TRANSLATE_NOOP("Kit", "默认移到 %@（点击更改）"), false},
    Entry{Key::ChooseDestinationHelp, QT_TRANSLATE_NOOP("Kit", "这组文件移到哪个文件夹"), false},
    Entry{Key::SummaryMove, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    Entry{Key::SummaryRename, QT_TRANSLATE_NOOP("Kit", "重命名"), false},
    Entry{Key::SummaryConflict, QT_TRANSLATE_NOOP("Kit", "同名"), false},
    Entry{Key::SummarySkip, QT_TRANSLATE_NOOP("Kit", "跳过"), false},
    Entry{Key::UngroupedKept, QT_TRANSLATE_N_NOOP("Kit", "未分组 %lld · 保持不动"), true},
    Entry{Key::DuplicateGroups, QT_TRANSLATE_N_NOOP("Kit", "这批文件里发现 %lld 组内容完全相同的重复文件"), true},
    Entry{Key::RestoreFileSet, QT_TRANSLATE_NOOP("Kit", "整组一起"), false},
    Entry{Key::SplitFileSet, QT_TRANSLATE_NOOP("Kit", "分开移动"), false},
    Entry{Key::RestoreFileSetHelp, QT_TRANSLATE_NOOP("Kit", "恢复默认：成套文件一起移动"), false},
    Entry{Key::SplitFileSetHelp, QT_TRANSLATE_NOOP("Kit", "不保持成套，按原方案只移动所选文件"), false},
    Entry{Key::FileSetDescription, QT_TRANSLATE_NOOP("Kit", "「%1$@」%2$@"), false},
    Entry{Key::FileSetSplit, QT_TRANSLATE_NOOP("Kit", "已按你的选择拆开移动，成套文件将分处两地"), false},
    Entry{Key::FileSetFollowing, QT_TRANSLATE_NOOP("Kit", "已改为整体移动：%@ 随正件同行"), false},
    Entry{Key::FileSetRetracted, QT_TRANSLATE_NOOP("Kit", "正件不动，已撤回 %@ 的移动（整套留在原处）"), false},
    Entry{Key::FileSetPartiallySplit, QT_TRANSLATE_NOOP("Kit", "本次移动会拆散这组成套文件（部分成员无法随行）"), false},
    Entry{Key::VersionNotice, QT_TRANSLATE_N_NOOP("Kit", "%1$@ 有 %2$lld 个版本"), true},
    Entry{Key::VersionNoticeWithLatest, QT_TRANSLATE_N_NOOP("Kit", "%1$@ 有 %2$lld 个版本，最新的疑似是「%3$@」"), true},
    Entry{Key::NotExecuted, QT_TRANSLATE_NOOP("Kit", "不执行"), false},
    Entry{Key::ConflictingReferenceDestinations, QT_TRANSLATE_NOOP("Kit", "多个引用的去向不同，请分别选择卡片或设置统一去向。"), false},
    Entry{Key::WillCreateDirectory, QT_TRANSLATE_NOOP("Kit", "会新建文件夹"), false},
    Entry{Key::AppendIndex, QT_TRANSLATE_NOOP("Kit", "加序号"), false},
    Entry{Key::Skip, QT_TRANSLATE_NOOP("Kit", "跳过"), false},
    Entry{Key::Overwrite, QT_TRANSLATE_NOOP("Kit", "覆盖"), false},
    Entry{Key::ResultCompletedSection, QT_TRANSLATE_N_NOOP("Kit", "已完成 · %lld"), true},
    Entry{Key::ResultNotExecuted, QT_TRANSLATE_N_NOOP("Kit", "未执行 %lld · 文件保持原位"), true},
    Entry{Key::CheckChanges, QT_TRANSLATE_N_NOOP("Kit", "检查改动（%lld 组）"), true},
    Entry{Key::KeptGroupsExcluded, QT_TRANSLATE_NOOP("Kit", "保留原位的分组不会列入移动检查"), false},
    Entry{Key::DestinationRequired, QT_TRANSLATE_NOOP("Kit", "先给分组设目标文件夹，才能移动文件"), false},
    Entry{Key::ReviewBeforeMove, QT_TRANSLATE_NOOP("Kit", "移动前会逐个文件列出变化，供你确认"), false},
    Entry{Key::Cancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    Entry{Key::Back, QT_TRANSLATE_NOOP("Kit", "返回"), false},
    Entry{Key::SelectedGroupOnly, QT_TRANSLATE_NOOP("Kit", "只这一组"), false},
    Entry{Key::SelectedGroupOnlyHelp, QT_TRANSLATE_NOOP("Kit", "只移动这一组的文件"), false},
    Entry{Key::SelectedGroupOnlyDisabledHelp, QT_TRANSLATE_NOOP("Kit", "选中组里没有可移动的文件（跳过、不执行、保留原位不计入）"), false},
    Entry{Key::Move, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    Entry{Key::ApplyAll, QT_TRANSLATE_NOOP("Kit", "全部应用"), false},
    Entry{Key::RollbackAgain, QT_TRANSLATE_NOOP("Kit", "再试一次"), false},
    Entry{Key::RollbackAgainHelp, QT_TRANSLATE_NOOP("Kit", "再试着把剩下的文件搬回去"), false},
    Entry{Key::UndoAgain, QT_TRANSLATE_NOOP("Kit", "再试一次"), false},
    Entry{Key::UndoAgainHelp, QT_TRANSLATE_NOOP("Kit", "再次尝试把剩余文件撤回原位"), false},
    Entry{Key::RollbackAll, QT_TRANSLATE_NOOP("Kit", "全部搬回"), false},
    Entry{Key::RollbackAllHelp, QT_TRANSLATE_NOOP("Kit", "把这次移动的文件都搬回原处"), false},
    Entry{Key::RetryFailures, QT_TRANSLATE_NOOP("Kit", "重试失败项"), false},
    Entry{Key::RetryFailuresHelp, QT_TRANSLATE_NOOP("Kit", "重新移动这次失败的文件"), false},
    Entry{Key::UndoMove, QT_TRANSLATE_NOOP("Kit", "撤销本次移动"), false},
    Entry{Key::KeepCurrentState, QT_TRANSLATE_NOOP("Kit", "保持现状"), false},
    Entry{Key::KeepCurrentStateHelp, QT_TRANSLATE_NOOP("Kit", "不再尝试搬回，文件留在目标文件夹（关闭后这里无法再重试）"), false},
    Entry{Key::Done, QT_TRANSLATE_NOOP("Kit", "完成"), false},
    Entry{Key::ResultBackFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件没能搬回原位（仍在目标文件夹）："), true},
    Entry{Key::ResultMoveFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件没有移动成功："), true},
    Entry{Key::ResultNothingExecuted, QT_TRANSLATE_NOOP("Kit", "本次没有移动任何文件。"), false},
    Entry{Key::ResultSuccess, QT_TRANSLATE_NOOP("Kit", "文件已按方案落位。"), false},
    Entry{Key::CreateDestinationDirectories, QT_TRANSLATE_N_NOOP("Kit", "将为 %lld 项新建目标文件夹"), true},
    Entry{Key::OverwriteUndoNote, QT_TRANSLATE_NOOP("Kit", "移动后可一键撤销；被覆盖的文件会先移入废纸篓，可手动还原"), false},
    Entry{Key::UndoNote, QT_TRANSLATE_NOOP("Kit", "移动后可以一步撤销"), false},
    Entry{Key::NoteSeparator, QT_TRANSLATE_NOOP("Kit", "；"), false},
    Entry{Key::ProgressPaused, QT_TRANSLATE_NOOP("Kit", "已暂停"), false},
    Entry{Key::ProgressUnderstanding, QT_TRANSLATE_NOOP("Kit", "解读中"), false},
    Entry{Key::ProgressClassifying, QT_TRANSLATE_NOOP("Kit", "分组中"), false},
    Entry{Key::ProgressResume, QT_TRANSLATE_NOOP("Kit", "继续"), false},
    Entry{Key::ProgressPause, QT_TRANSLATE_NOOP("Kit", "暂停"), false},
    Entry{Key::ProgressCancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    Entry{Key::ProgressUnderstandingSpace, QT_TRANSLATE_NOOP("Kit", "正在解读文件…"), false},
    Entry{Key::ProgressClassifyingFiles, QT_TRANSLATE_NOOP("Kit", "正在分组…"), false},
    Entry{Key::ProgressPrivacy, QT_TRANSLATE_NOOP("Kit", "截图走文字识别、文档读正文，识别在本机完成"), false},
    Entry{Key::ProposalSubdivisionTitle, QT_TRANSLATE_N_NOOP("Kit", "拆分『%1$@』 · %2$lld 子组"), true},
    Entry{Key::ProposalPartitionTitle, QT_TRANSLATE_N_NOOP("Kit", "分组方案 · %lld 组"), true},
    Entry{Key::ProposalTitle, QT_TRANSLATE_N_NOOP("Kit", "整理方案 · %lld 组"), true},
    Entry{Key::ProposalGroupName, QT_TRANSLATE_NOOP("Kit", "组名"), false},
    Entry{Key::ProposalUnsortedSubdivision, QT_TRANSLATE_N_NOOP("Kit", "%lld 个留在原组"), true},
    Entry{Key::ProposalUnsortedInPlace, QT_TRANSLATE_N_NOOP("Kit", "未分组 %lld 个（保留在原处）"), true},
    Entry{Key::ProposalDissolveChildren, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有子组"), true},
    Entry{Key::ProposalDissolveGroups, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有组"), true},
    Entry{Key::ProposalDissolveChildrenNamed, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有子组：%@"), true},
    Entry{Key::ProposalDissolveGroupsNamed, QT_TRANSLATE_N_NOOP("Kit", "接纳将解散 %lld 个既有组：%@"), true},
    Entry{Key::ProgressUnderstandingSelection, QT_TRANSLATE_N_NOOP("Kit", "正在看懂选中的 %lld 张卡片…"), true},
    Entry{Key::ProposalTruncated, QT_TRANSLATE_N_NOOP("Kit", "文件数超单次上限，其余 %lld 个未参与本轮"), true},
    Entry{Key::ProposalMultiReferenceSkipped, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，保持不动"), true},
    Entry{Key::ProposalMultiReferenceSkippedSubdivision, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件有多张卡片，未参与本轮，仍留在父组"), true},
    Entry{Key::ProposalFallbackNotConfigured, QT_TRANSLATE_NOOP("Kit", "AI 未配置，本提案按文件类型规则生成"), false},
    Entry{Key::ProposalFallbackModelFailed, QT_TRANSLATE_NOOP("Kit", "AI 调用失败，本提案按文件类型规则生成"), false},
    Entry{Key::ProposalFallbackReason, QT_TRANSLATE_NOOP("Kit", "原因：%@"), false},
    Entry{Key::ProposalFallbackUnparsable, QT_TRANSLATE_NOOP("Kit", "AI 返回无法解析，本提案按文件类型规则生成"), false},
    Entry{Key::ProposalAcceptAll, QT_TRANSLATE_NOOP("Kit", "全部应用"), false},
    Entry{Key::ProposalCancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
};
// Checked at compile time, so a row in the wrong place stops the build instead of showing a wrong
// text. The rows follow the order of the enum in the header: a new key goes at the same place in
// both. Its flag has to agree with its macro as well: the rows marked true use the N form and
// contain a "%lld", while the rows marked false have no count in them.
static_assert(followsDeclarationOrder(table));
// Has to be changed together with the table, so a row that is dropped or added by accident does
// not pass unnoticed.
static_assert(table.size() == 114);

// Both sides hold UTF-16, so the units are taken over without conversion. This constructor copies
// them, so the result stays valid after the QString is gone. The length is passed along, so a zero
// character inside the text does not cut it short.
icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace

// The keys come from the table itself, so a new row shows up here without a second list to
// maintain.
const QList<Key> &AuditDockLocalization::allKeys()
{
    // Built on the first call and kept until the program ends; the language makes this
    // initialisation thread-safe. Callers can therefore hold on to the returned reference.
    static const QList<Key> keys = kitTextKeys(table);
    return keys;
}

// The pointer leads to a string literal of the table, so nobody has to free it. This is the
// untranslated text, placeholders included; text() and format() are the ways to get something to
// show.
const char *AuditDockLocalization::sourceText(Key key)
{
    return kitTextEntry(table, key).source;
}

// Reads the flag of the row and does not look into the text. UngroupedKept, which contains "%lld",
// gives true; RestoreMoveTo, which takes only a name, gives false.
bool AuditDockLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(table, key).plural;
}

// Passes no arguments on, so it suits keys without placeholders. A key such as RestoreMoveTo,
// whose text contains "%@", needs format() to have the name filled in.
QString AuditDockLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

QString AuditDockLocalization::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // Stays empty when no argument is a count, which is different from a count of zero: zero is a
    // real number that still has to pick a plural form.
    std::optional<qint64> count;
    for (const KitTextArgument &argument : arguments) {
        // Matches only arguments held as qint64, so a number already turned into text does not
        // count. For VersionNotice with a file name and then 3, the name is passed over and the
        // count becomes 3.
        if (const qint64 *value = std::get_if<qint64>(&argument)) {
            count = *value;
            // Only the first count decides. A second number would still be handed on with the
            // arguments, but it would have no say in the plural form.
            break;
        }
    }
    // Takes the whole argument list, the count included, because the number also has to appear in
    // the text and not just choose its form.
    return formatKitText(table, context, key, arguments, count);
}

QString AuditDockLocalization::list(const QStringList &items, const Context &context)
{
    // Returns before any ICU work, so the code below can rely on at least one name.
    if (items.isEmpty())
        return {};
    // Has to start as "no error": ICU functions return at once when they are handed a status that
    // already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    // The list style follows the context's language, not the system's, so the joined names match
    // the sentence they are put into.
    const icu::Locale locale(context.locale.name().toUtf8().constData());
    // createInstance() hands over ownership, and the smart pointer frees the formatter on each way
    // out, the fallback included.
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
    // Both checks guard the call below: the status tells whether ICU found its list data, and the
    // pointer must not be null when it is used.
    if (U_SUCCESS(status) && formatter) {
        std::vector<icu::UnicodeString> parts;
        // The size is known, so the vector allocates once instead of moving the strings while it
        // grows.
        parts.reserve(size_t(items.size()));
        for (const QString &item : items)
            parts.push_back(toUnicode(item));
        icu::UnicodeString joined;
        // ICU wants the strings side by side in memory, which is why they were gathered in a
        // vector. It appends to the string it is given, so that string has to start empty. The
        // status is the one from creation and now reports on the formatting.
        formatter->format(parts.data(), int32_t(parts.size()), joined, status);
        // A single empty name gives an empty result without any error. It then takes the fallback,
        // which returns the same empty text.
        if (U_SUCCESS(status) && !joined.isEmpty())
            return QString(reinterpret_cast<const QChar *>(joined.getBuffer()), joined.length());
    }
    // Reached when the formatter could not be made, when formatting failed or when its result was
    // empty. The names are still shown then, only without the language's own word before the last
    // one: three names give "a, b, c".
    return items.join(QStringLiteral(", "));
}

} // namespace zelvo
