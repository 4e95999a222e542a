/*
 * Keeps the source texts of the audit views and of the history dock in two constexpr tables and
 * serves them by key. A lookup goes from the key to its table row, and the row's source text is
 * then translated through the KitTextContext passed in. Plain texts stop there, while format also
 * fills placeholders. The two classes work alike, except that the audit views' format hands on a
 * count for the plural form. The tables are checked at compile time, so adding a key means
 * changing the enum and the table together.
 */
#include "app/audit/audit_views_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {
namespace {

using ViewsKey = AuditViewsLocalization::Key;
using ViewsEntry = KitTextEntry<ViewsKey>;
using HistoryKey = HistoryDockLocalization::Key;
using HistoryEntry = KitTextEntry<HistoryKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array viewsTable{
    ViewsEntry{ViewsKey::ProposalHint, QT_TRANSLATE_NOOP("Kit", "这是提议，还没动你的文件——逐组检查后再应用"), false},
    ViewsEntry{ViewsKey::ApplyHint, QT_TRANSLATE_NOOP("Kit", "已完成。改动随时可在操作历史中撤销"), false},
    ViewsEntry{ViewsKey::SetAsDestination, QT_TRANSLATE_NOOP("Kit", "设为目标文件夹"), false},
    ViewsEntry{ViewsKey::ScopeConstrained, QT_TRANSLATE_NOOP("Kit", "本次仅按列去向移动，关联文件不会自动随行。"), false},
    ViewsEntry{ViewsKey::AlreadyThere, QT_TRANSLATE_NOOP("Kit", "已经在这个文件夹，跳过"), false},
    ViewsEntry{ViewsKey::From, QT_TRANSLATE_NOOP("Kit", "从"), false},
    ViewsEntry{ViewsKey::To, QT_TRANSLATE_NOOP("Kit", "到"), false},
    ViewsEntry{ViewsKey::MoveTitle, QT_TRANSLATE_NOOP("Kit", "移动文件"), false},
    ViewsEntry{ViewsKey::ConfirmTitle, QT_TRANSLATE_NOOP("Kit", "确认"), false},
    ViewsEntry{ViewsKey::ResultTitle, QT_TRANSLATE_NOOP("Kit", "结果"), false},
    ViewsEntry{ViewsKey::StepChoose, QT_TRANSLATE_NOOP("Kit", "1 选文件夹"), false},
    ViewsEntry{ViewsKey::StepConfirm, QT_TRANSLATE_NOOP("Kit", "2 确认"), false},
    ViewsEntry{ViewsKey::CloseLabel, QT_TRANSLATE_NOOP("Kit", "返回"), false},
    ViewsEntry{ViewsKey::FileCount, QT_TRANSLATE_N_NOOP("Kit", "%lld 个实际文件"), true},
    ViewsEntry{ViewsKey::SelectedFiles, QT_TRANSLATE_NOOP("Kit", "所选文件"), false},
    ViewsEntry{ViewsKey::Unstaged, QT_TRANSLATE_NOOP("Kit", "未分阶段"), false},
    ViewsEntry{ViewsKey::Scope, QT_TRANSLATE_NOOP("Kit", "范围"), false},
    ViewsEntry{ViewsKey::SelectedItems, QT_TRANSLATE_N_NOOP("Kit", "已选 %lld 项"), true},
    ViewsEntry{ViewsKey::ScopePicker, QT_TRANSLATE_NOOP("Kit", "只这一列"), false},
    ViewsEntry{ViewsKey::WholeBlock, QT_TRANSLATE_NOOP("Kit", "整个框架"), false},
    ViewsEntry{ViewsKey::DuplicatesMerged, QT_TRANSLATE_NOOP("Kit", "重复选中的组和成员已合并，每个文件只移动一次。"), false},
    ViewsEntry{ViewsKey::ShowFiles, QT_TRANSLATE_NOOP("Kit", "查看哪些文件"), false},
    ViewsEntry{ViewsKey::WhereTo, QT_TRANSLATE_NOOP("Kit", "移到哪里"), false},
    ViewsEntry{ViewsKey::ModeIndividual, QT_TRANSLATE_NOOP("Kit", "各组各自的文件夹"), false},
    ViewsEntry{ViewsKey::ModeCommon, QT_TRANSLATE_NOOP("Kit", "都移到同一个文件夹"), false},
    ViewsEntry{ViewsKey::KeepGroupFolders, QT_TRANSLATE_NOOP("Kit", "每个组各建一个文件夹"), false},
    ViewsEntry{ViewsKey::CommonNote, QT_TRANSLATE_NOOP("Kit", "只对这次移动有效，组和阶段记住的文件夹不变。"), false},
    ViewsEntry{ViewsKey::IndividualNote, QT_TRANSLATE_NOOP("Kit", "已有去向已预填。框架和列名不生成文件夹；没有去向的文件会跳过。"), false},
    ViewsEntry{ViewsKey::EmptyScope, QT_TRANSLATE_NOOP("Kit", "这里还没有文件。可返回选择其他内容。"), false},
    ViewsEntry{ViewsKey::SkipThisTime, QT_TRANSLATE_NOOP("Kit", "这次不移"), false},
    ViewsEntry{ViewsKey::NotChosenSkipped, QT_TRANSLATE_NOOP("Kit", "没选，这次不移"), false},
    ViewsEntry{ViewsKey::ChooseFolderEllipsis, QT_TRANSLATE_NOOP("Kit", "选择文件夹…"), false},
    ViewsEntry{ViewsKey::ChooseFolder, QT_TRANSLATE_NOOP("Kit", "选择文件夹"), false},
    ViewsEntry{ViewsKey::RememberFolder, QT_TRANSLATE_NOOP("Kit", "以后也移到这个文件夹"), false},
    ViewsEntry{ViewsKey::Checking, QT_TRANSLATE_NOOP("Kit", "正在检查…"), false},
    ViewsEntry{ViewsKey::ConfirmPaths, QT_TRANSLATE_NOOP("Kit", "确认下面的真实路径。画布分组和阶段保持不变。"), false},
    ViewsEntry{ViewsKey::RelatedFilesHint, QT_TRANSLATE_NOOP("Kit", "选区含相关文件。本次仅移动选中范围，各文件保持预览中的去向。"), false},
    ViewsEntry{ViewsKey::NothingToMove, QT_TRANSLATE_NOOP("Kit", "没有需要移动的文件。请返回调整去向或范围。"), false},
    ViewsEntry{ViewsKey::FolderNotWritable, QT_TRANSLATE_NOOP("Kit", "文件夹不可写，跳过"), false},
    ViewsEntry{ViewsKey::SkippedByChoice, QT_TRANSLATE_NOOP("Kit", "同名，按你的选择跳过"), false},
    ViewsEntry{ViewsKey::NoFolderChosen, QT_TRANSLATE_NOOP("Kit", "没选文件夹"), false},
    ViewsEntry{ViewsKey::SourceUnavailable, QT_TRANSLATE_NOOP("Kit", "原文件不可用，暂不移动"), false},
    ViewsEntry{ViewsKey::OnCollision, QT_TRANSLATE_NOOP("Kit", "遇到同名"), false},
    ViewsEntry{ViewsKey::OverwriteToTrash, QT_TRANSLATE_NOOP("Kit", "原目标文件将先移入废纸篓。"), false},
    ViewsEntry{ViewsKey::WillCreateThisFolder, QT_TRANSLATE_NOOP("Kit", "会新建这个文件夹"), false},
    ViewsEntry{ViewsKey::MovedFiles, QT_TRANSLATE_N_NOOP("Kit", "已移动 %lld 个文件"), true},
    ViewsEntry{ViewsKey::FilesNotMoved, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件未移动"), true},
    ViewsEntry{ViewsKey::CanvasUnchanged, QT_TRANSLATE_NOOP("Kit", "画布中的位置、分组和阶段保持不变。"), false},
    ViewsEntry{ViewsKey::PartialUndo, QT_TRANSLATE_NOOP("Kit", "部分文件未能撤回，可重试撤销。"), false},
    ViewsEntry{ViewsKey::ShowMovedFiles, QT_TRANSLATE_NOOP("Kit", "查看已移动文件"), false},
    ViewsEntry{ViewsKey::PreviewOnly, QT_TRANSLATE_NOOP("Kit", "下一步只预览，不会立即移动文件。"), false},
    ViewsEntry{ViewsKey::Cancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    ViewsEntry{ViewsKey::Preview, QT_TRANSLATE_NOOP("Kit", "预览"), false},
    ViewsEntry{ViewsKey::UndoableAfter, QT_TRANSLATE_NOOP("Kit", "执行后可撤销本次移动。"), false},
    ViewsEntry{ViewsKey::PreviousStep, QT_TRANSLATE_NOOP("Kit", "上一步"), false},
    ViewsEntry{ViewsKey::MoveFiles, QT_TRANSLATE_N_NOOP("Kit", "移动 %lld 个文件"), true},
    ViewsEntry{ViewsKey::Done, QT_TRANSLATE_NOOP("Kit", "完成"), false},
    ViewsEntry{ViewsKey::InspectorMoveEntry, QT_TRANSLATE_NOOP("Kit", "移动文件…"), false},
    ViewsEntry{ViewsKey::InspectorMoveHelp, QT_TRANSLATE_NOOP("Kit", "选文件夹，移动前先预览"), false},
    ViewsEntry{ViewsKey::InspectorMoveBusy, QT_TRANSLATE_NOOP("Kit", "先完成或关闭当前操作"), false},
    ViewsEntry{ViewsKey::SizeZero, QT_TRANSLATE_NOOP("Kit", "零字节"), false},
    ViewsEntry{ViewsKey::SizeBytes, QT_TRANSLATE_N_NOOP("Kit", "%lld 字节"), true},
    ViewsEntry{ViewsKey::DirectFiles, QT_TRANSLATE_NOOP("Kit", "直接文件"), false},
    ViewsEntry{ViewsKey::HintClose, QT_TRANSLATE_NOOP("Kit", "关闭"), false},
};
// The rows have to stand in the order of the enum, or the build stops here. Put the row of a new
// key at the same place as the key itself.
static_assert(followsDeclarationOrder(viewsTable));

// No row here has plural forms, so the third column is false throughout. LandedAccessibility
// numbers its placeholders, so the order of its arguments matters: %1$@ is the step's label and
// %2$@ its summary, as HistoryEntryModel::data passes them.
constexpr std::array historyTable{
    HistoryEntry{HistoryKey::Title, QT_TRANSLATE_NOOP("Kit", "历史"), false},
    HistoryEntry{HistoryKey::CloseHelp, QT_TRANSLATE_NOOP("Kit", "收起历史"), false},
    HistoryEntry{HistoryKey::EmptyTitle, QT_TRANSLATE_NOOP("Kit", "还没有操作"), false},
    HistoryEntry{HistoryKey::EmptySubtitle, QT_TRANSLATE_NOOP("Kit", "在画布上建组、移卡或完成文件操作，记录会出现在这里"), false},
    HistoryEntry{HistoryKey::LandedBadge, QT_TRANSLATE_NOOP("Kit", "已改动文件"), false},
    HistoryEntry{HistoryKey::LandedHelp, QT_TRANSLATE_NOOP("Kit", "已改动文件，撤销画布不会撤销它"), false},
    HistoryEntry{HistoryKey::LandedAccessibility, QT_TRANSLATE_NOOP("Kit", "%1$@，%2$@，已改动文件"), false},
    HistoryEntry{HistoryKey::Baseline, QT_TRANSLATE_NOOP("Kit", "起点"), false},
    HistoryEntry{HistoryKey::CurrentStep, QT_TRANSLATE_NOOP("Kit", "当前"), false},
    HistoryEntry{HistoryKey::RedoToStep, QT_TRANSLATE_NOOP("Kit", "前进到这一步"), false},
    HistoryEntry{HistoryKey::JumpBackToStep, QT_TRANSLATE_NOOP("Kit", "退回这一步"), false},
    HistoryEntry{HistoryKey::BaselineBeforeAll, QT_TRANSLATE_NOOP("Kit", "退回到起点"), false},
    HistoryEntry{HistoryKey::BaselineCurrentAccessibility, QT_TRANSLATE_NOOP("Kit", "%@，当前"), false},
    HistoryEntry{HistoryKey::BaselineHint, QT_TRANSLATE_NOOP("Kit", "退回到起点"), false},
    HistoryEntry{HistoryKey::RedoAccessibility, QT_TRANSLATE_NOOP("Kit", "%@，已撤销"), false},
};
static_assert(followsDeclarationOrder(historyTable));
// The array takes its length from the rows written above, so its type alone would not show that a
// row is gone. The number equals the count of keys in HistoryDockLocalization::Key and has to
// change with it.
static_assert(historyTable.size() == 15);

// Finds the number that decides the plural form. Arguments are tried in their order and texts are
// passed over, so a name followed by 3 and 7 gives 3. Without a number the result is nullopt, not
// 0, because 0 is a real count.
std::optional<qint64> firstCountOf(const QList<KitTextArgument> &arguments)
{
    for (const KitTextArgument &argument : arguments) {
        // get_if gives null for an argument of another type, which sends the loop on to the next
        // one.
        if (const qint64 *value = std::get_if<qint64>(&argument))
            return *value;
    }
    return std::nullopt;
}

} // namespace

// The list is built from the table on the first call and kept for the rest of the run, so the
// returned reference stays valid and callers need no copy.
const QList<ViewsKey> &AuditViewsLocalization::allKeys()
{
    static const QList<ViewsKey> keys = kitTextKeys(viewsTable);
    return keys;
}

// Gives the untranslated text, which is also what the translation is looked up by. Changing a
// string in the table therefore cuts it off from its existing translations.
const char *AuditViewsLocalization::sourceText(Key key)
{
    return kitTextEntry(viewsTable, key).source;
}

// Reads the third column of the table. It is true for the rows whose text contains %lld, such as
// FileCount, and false for the others.
bool AuditViewsLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(viewsTable, key).plural;
}

// Translates without filling anything in. A key with a placeholder, such as MovedFiles, has to go
// through format instead.
QString AuditViewsLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

// The first count does two jobs: it picks the plural form and it is still among the arguments that
// fill the template. MoveFiles with the argument 3 asks for the form for 3 and becomes "移动 3 个文件"
// in the source language.
QString AuditViewsLocalization::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    return formatKitText(viewsTable, context, key, arguments, firstCountOf(arguments));
}

// Built once from the history table and then shared, like the list of the audit views' keys.
const QList<HistoryKey> &HistoryDockLocalization::allKeys()
{
    static const QList<HistoryKey> keys = kitTextKeys(historyTable);
    return keys;
}

const char *HistoryDockLocalization::sourceText(Key key)
{
    return kitTextEntry(historyTable, key).source;
}

QString HistoryDockLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

// Passes no count, unlike the audit views' format, because no text of this table has plural forms.
// A row with a count would need firstCountOf here as well.
QString HistoryDockLocalization::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    return formatKitText(historyTable, context, key, arguments);
}

QString HistoryDockLocalization::stepAccessibility(const QString &label, bool isCurrent, bool isRedoable,
                                                   const Context &context)
{
    // Current is tested before redoable, so a step flagged as both is read out as current. The
    // template is named after the baseline but holds a single placeholder for the label, so it
    // serves canvas steps too: "建组" becomes "建组，当前".
    if (isCurrent)
        return format(Key::BaselineCurrentAccessibility, {label}, context);
    if (isRedoable)
        return format(Key::RedoAccessibility, {label}, context);
    // A step that is done and not current needs no addition; the label is returned as it came,
    // without a lookup.
    return label;
}

} // namespace zelvo
