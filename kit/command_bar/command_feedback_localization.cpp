/*
 * Maps each feedback key to a fixed source text and a plural flag, and turns a key into a sentence
 * for the user. One compile-time table feeds everything: the key list, the source text, the plural
 * flag and both ways of producing text read the same rows. The source text is itself the
 * translation key, so rewording a row also detaches its existing translations. Texts without
 * values go through localized, those with placeholders through format, which also picks the number
 * that governs the plural. Nothing here changes after start-up, apart from a key list that is
 * built on first use.
 */
#include "kit/command_bar/command_feedback_localization.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>
#include <optional>
#include <variant>

namespace zelvo {

namespace {

using FeedbackKey = CommandFeedbackLocalization::Key;
using FeedbackEntry = KitTextEntry<FeedbackKey>;

// The source texts are the lookup keys; lupdate collects them from here. Texts with one count have plural forms.
constexpr std::array feedbackTextTable{
    FeedbackEntry{FeedbackKey::ArchivedCannotStow, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能收起组"), false},
    FeedbackEntry{FeedbackKey::GroupsAlreadyStowed, QT_TRANSLATE_NOOP("Kit", "已有组处于收起状态；请先恢复组位置"), false},
    FeedbackEntry{FeedbackKey::NoGroupsToStow, QT_TRANSLATE_NOOP("Kit", "当前没有可收起的组"), false},
    FeedbackEntry{FeedbackKey::StowFailed, QT_TRANSLATE_NOOP("Kit", "收起组未能完成，画布未变化；请稍后再试。"), false},
    FeedbackEntry{FeedbackKey::ArchivedCannotRestore, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能恢复组位置"), false},
    FeedbackEntry{FeedbackKey::NoGroupPositionsToRestore, QT_TRANSLATE_NOOP("Kit", "当前没有收起的组"), false},
    FeedbackEntry{FeedbackKey::RestoreFailed, QT_TRANSLATE_NOOP("Kit", "恢复组位置未能完成，画布未变化；请稍后再试。"), false},
    FeedbackEntry{FeedbackKey::AllGroupsAlreadyCollapsed, QT_TRANSLATE_NOOP("Kit", "所有组都已折叠，无需更改"), false},
    FeedbackEntry{FeedbackKey::AllGroupsAlreadyExpanded, QT_TRANSLATE_NOOP("Kit", "所有组都已展开，无需更改"), false},
    FeedbackEntry{FeedbackKey::SelectedGroupsAlreadyCollapsed, QT_TRANSLATE_NOOP("Kit", "指定组都已折叠，无需更改"), false},
    FeedbackEntry{FeedbackKey::SelectedGroupsAlreadyExpanded, QT_TRANSLATE_NOOP("Kit", "指定组都已展开，无需更改"), false},
    FeedbackEntry{FeedbackKey::ArchivedCannotCollapseGroups, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能折叠组"), false},
    FeedbackEntry{FeedbackKey::ArchivedCannotExpandGroups, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能展开组"), false},
    FeedbackEntry{FeedbackKey::GroupStructureChanged,
                  QT_TRANSLATE_NOOP("Kit", "组结构已变化，这条命令未执行；请重新确认后再试。"), false},
    FeedbackEntry{FeedbackKey::SessionMissing, QT_TRANSLATE_NOOP("Kit", "当前空间已不存在，这条命令未执行。"), false},
    FeedbackEntry{FeedbackKey::CollapseZOrderExhausted,
                  QT_TRANSLATE_NOOP("Kit", "画布层级已到上限，无法折叠这些组；画布未变化。"), false},
    FeedbackEntry{FeedbackKey::ExpandZOrderExhausted,
                  QT_TRANSLATE_NOOP("Kit", "画布层级已到上限，无法展开这些组；画布未变化。"), false},
    FeedbackEntry{FeedbackKey::GroupVisibilityFailed, QT_TRANSLATE_NOOP("Kit", "组开合未能完成，画布未变化；请稍后再试。"), false},
    FeedbackEntry{FeedbackKey::RenameArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能重命名"), false},
    FeedbackEntry{FeedbackKey::RenameBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再重命名"), false},
    FeedbackEntry{FeedbackKey::RenameResultOpen,
                  QT_TRANSLATE_NOOP("Kit", "上一次操作的结果还在面板上，先确认或关闭它再重命名"), false},
    FeedbackEntry{FeedbackKey::UnderstandingArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能补解读"), false},
    FeedbackEntry{FeedbackKey::SearchNoMatches, QT_TRANSLATE_NOOP("Kit", "命中 0 张"), false},
    FeedbackEntry{FeedbackKey::SearchHighlighted, QT_TRANSLATE_N_NOOP("Kit", "命中 %lld 张，已在画布高亮"), true},
    FeedbackEntry{FeedbackKey::StaleSearch,
                  QT_TRANSLATE_NOOP("Kit", "期间有新的搜索输入，这条搜索命令的结果未上屏；需要时请重新执行。"), false},
    FeedbackEntry{FeedbackKey::OrganizeArchived, QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能整理"), false},
    FeedbackEntry{FeedbackKey::OrganizeInProgress, QT_TRANSLATE_NOOP("Kit", "整理正在进行中"), false},
    FeedbackEntry{FeedbackKey::OrganizeProposalPending,
                  QT_TRANSLATE_NOOP("Kit", "已有整理方案在审阅栏待确认，先应用或取消它"), false},
    FeedbackEntry{FeedbackKey::OrganizeBusy, QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再整理"), false},
    FeedbackEntry{FeedbackKey::OrganizeEmptySpace, QT_TRANSLATE_NOOP("Kit", "空间里还没有文件，加入文件后再整理"), false},
    FeedbackEntry{FeedbackKey::OrganizeEmptySelection,
                  QT_TRANSLATE_NOOP("Kit", "选中的卡片不在画布上，没有可分组的文件"), false},
    FeedbackEntry{FeedbackKey::SubdivideNested, QT_TRANSLATE_NOOP("Kit", "子组不能再拆分，先把它移出来"), false},
    FeedbackEntry{FeedbackKey::SubdivideMissing, QT_TRANSLATE_NOOP("Kit", "找不到要拆分的组（可能已被删除）"), false},
    FeedbackEntry{FeedbackKey::SubdivideEmpty, QT_TRANSLATE_NOOP("Kit", "组还是空的，无法拆分"), false},
    FeedbackEntry{FeedbackKey::SlotTargetChanged, QT_TRANSLATE_NOOP("Kit", "目标框架或阶段已变化，未执行"), false},
    FeedbackEntry{FeedbackKey::SlotSubgroupMember,
                  QT_TRANSLATE_NOOP("Kit", "所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动"),
                  false},
    FeedbackEntry{FeedbackKey::SlotPartiallyApplied,
                  QT_TRANSLATE_NOOP("Kit", "部分文件未能移入阶段，已完成的部分可撤销"), false},
    FeedbackEntry{FeedbackKey::OrganizeStarted, QT_TRANSLATE_NOOP("Kit", "正在整理，方案就绪后到审阅栏查看"), false},
    FeedbackEntry{FeedbackKey::SubdivideStarted, QT_TRANSLATE_NOOP("Kit", "正在拆分组，方案就绪后到审阅栏查看"), false},
    FeedbackEntry{FeedbackKey::PartitionStarted,
                  QT_TRANSLATE_N_NOOP("Kit", "正在给选中的 %lld 张卡片分组，方案就绪后到审阅栏查看"), true},
    FeedbackEntry{FeedbackKey::CanvasMutationBusy,
                  QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再用命令调整组"), false},
    FeedbackEntry{FeedbackKey::AnchorUnavailable, QT_TRANSLATE_NOOP("Kit", "空间数据暂时无法写入，命令已取消，请稍后重试"), false},
    FeedbackEntry{FeedbackKey::ProposalTargetsMissing,
                  QT_TRANSLATE_NOOP("Kit", "方案涉及的内容已不在画布上，未做任何改动"), false},
    FeedbackEntry{FeedbackKey::NoFilesToOpen, QT_TRANSLATE_NOOP("Kit", "没有可打开的文件"), false},
    FeedbackEntry{FeedbackKey::NoFilesToReveal, QT_TRANSLATE_NOOP("Kit", "没有可定位的文件"), false},
    FeedbackEntry{FeedbackKey::OpenedFiles, QT_TRANSLATE_N_NOOP("Kit", "已打开 %lld 个文件"), true},
    FeedbackEntry{FeedbackKey::RevealedFiles, QT_TRANSLATE_N_NOOP("Kit", "已在 Finder 中定位 %lld 个文件"), true},
    FeedbackEntry{FeedbackKey::NoFilesToPreview, QT_TRANSLATE_NOOP("Kit", "没有可预览的文件"), false},
    FeedbackEntry{FeedbackKey::PreviewTruncated,
                  QT_TRANSLATE_NOOP("Kit", "共 %1$lld 个文件，已先看前 %2$lld 个；请缩小范围后继续预览"), false},
    FeedbackEntry{FeedbackKey::PreviewedSideBySide, QT_TRANSLATE_N_NOOP("Kit", "已并排预览 %lld 个文件"), true},
    FeedbackEntry{FeedbackKey::PreviewBlockedByReview, QT_TRANSLATE_NOOP("Kit", "审阅栏打开时暂时不能显示文件预览"), false},
    FeedbackEntry{FeedbackKey::PreviewUnavailable, QT_TRANSLATE_NOOP("Kit", "当前无法显示文件预览"), false},
    FeedbackEntry{FeedbackKey::PreviewHiddenInCollapsedGroup,
                  QT_TRANSLATE_NOOP("Kit", "这个文件在折叠的组里，展开该组后再预览"), false},
    FeedbackEntry{FeedbackKey::PreviewedOne, QT_TRANSLATE_N_NOOP("Kit", "已预览 %lld 个文件"), true},
    FeedbackEntry{FeedbackKey::RenameNoEligibleFiles, QT_TRANSLATE_NOOP("Kit", "没有可重命名的文件"), false},
};
// The array takes its size from the rows written, so a dropped or doubled row would otherwise go
// unnoticed here. Adding a key means raising this number together with the table.
static_assert(feedbackTextTable.size() == 55);
// Rows must stand in the order in which Key declares its values; a new key therefore needs its row
// at the matching position, not simply at the end.
static_assert(followsDeclarationOrder(feedbackTextTable));

} // namespace

// Lists the keys from the table itself, so there is no second list to keep in step with it.
const QList<CommandFeedbackLocalization::Key> &CommandFeedbackLocalization::allKeys()
{
    // Built on the first call and kept for the rest of the program, which is why a reference can
    // be returned. The language makes this initialisation happen once even when several threads
    // call at the same time.
    static const QList<Key> keys = kitTextKeys(feedbackTextTable);
    return keys;
}

// Returns the untranslated text with its placeholders still in it. It points to a string literal,
// so the caller neither owns nor frees it.
const char *CommandFeedbackLocalization::sourceText(Key key)
{
    return kitTextEntry(feedbackTextTable, key).source;
}

// True for the rows marked with QT_TRANSLATE_N_NOOP, where one count governs the sentence.
// PreviewTruncated holds two numbers and is not among them. The macro and the flag of a row have
// to be changed together, since the macro serves the collecting tool and the flag serves this
// code.
bool CommandFeedbackLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(feedbackTextTable, key).plural;
}

// Looks the source text up in the given context and fills in nothing, so it suits rows without
// placeholders; a row with %lld needs format.
QString CommandFeedbackLocalization::localized(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

// The caller passes the values once, and the plural count is derived from them, so the number
// shown and the number that governs the plural cannot drift apart.
QString CommandFeedbackLocalization::format(Key key, const QList<KitTextArgument> &arguments,
                                            const KitTextContext &context)
{
    // Stays empty when no argument is a qint64, as with text alone; that is different from a count
    // of zero, which is a real count.
    std::optional<qint64> count;
    for (const KitTextArgument &argument : arguments) {
        // Only the qint64 alternative is considered, so text arguments before the number are
        // passed over.
        if (const qint64 *value = std::get_if<qint64>(&argument)) {
            count = *value;
            // The first number wins: {3} for OpenedFiles gives the count 3, and {20, 6} for
            // PreviewTruncated gives 20. Without the break the last number would be taken, so the
            // order of the arguments matters.
            break;
        }
    }
    // All arguments go on unchanged, the counted one included: the count is an addition for
    // choosing the form and does not take the number out of the list.
    return formatKitText(feedbackTextTable, context, key, arguments, count);
}

} // namespace zelvo
