/*
 * Compares whole feedback sentences with their expected wording in three setups: no catalogs,
 * Chinese and English. A ScopedKitTexts object held in a local selects the setup for the Feedback
 * calls made while it lives, so it has to exist before the first expectation. Without catalogs a
 * text is its Chinese key with the arguments filled in and keeps ⌘ and 废纸篓; the Chinese catalog
 * turns the same key into its Linux wording with Ctrl+ and 回收站. Tables that mix setups store a
 * pointer to the factory, and the loop makes the object for one row at a time.
 */
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;
using Feedback = CanvasFeedbackLocalization;
using Failure = CanvasFeedbackLocalization::ProviderFailure;

// Pins the enumeration by its size and both ends, so adding or removing a key changes the 67, and
// a new first or last key has to be named here too.
TEST(CanvasFeedbackTexts, KeysAreTheSourceTexts)
{
    EXPECT_EQ(Feedback::allKeys().size(), 67);
    EXPECT_EQ(Feedback::allKeys().constFirst(), Feedback::Key::CompareLimit);
    EXPECT_EQ(Feedback::allKeys().constLast(), Feedback::Key::TransferReplayBlockedBySpace);
    EXPECT_STREQ(Feedback::sourceText(Feedback::Key::SubdivideAction), "拆分");
    // The numbers in the placeholders tie them to argument positions, not to their place in the
    // sentence: the verb is argument 2 but stands first, the dimension is argument 1 and the group
    // count argument 3. A translation can thus reorder the words without a change to the call.
    EXPECT_STREQ(Feedback::sourceText(Feedback::Key::PartitionApplied), "%2$@（按%1$@，%3$lld 组）——⌘Z 撤销");
}

TEST(CanvasFeedbackTexts, WithoutCatalogsEveryTextIsItsKeyFilledIn)
{
    auto texts = ScopedKitTexts::withoutCatalogs();
    EXPECT_EQ(Feedback::compareLimit(6), QStringLiteral("最多同时对比 6 项"));
    EXPECT_EQ(Feedback::renameInTrash(), QStringLiteral("文件已在废纸篓，无法重命名"));
    // The arguments are name, subgroups made and old subgroups dissolved: 3 lands in the brackets,
    // and 2 brings in the clause after the undo hint.
    EXPECT_EQ(Feedback::subdivisionApplied(QStringLiteral("报告"), 3, 2),
              QStringLiteral("已拆分『报告』（3 子组）——⌘Z 撤销，解散 2 个既有子组"));
    EXPECT_EQ(Feedback::subdivisionNoResult(), QStringLiteral("拆分未产生有效分法（文件太相似或太少），画布未变化"));
    EXPECT_EQ(Feedback::ingestPlacing(), QStringLiteral("正在放到画布…"));
}

// The clause about dissolved groups depends on the count being above zero: 0 and -1 both leave the
// sentence ending at the undo hint, while 1 and 2 add it.
TEST(CanvasFeedbackTexts, SubdivisionAppliedAddsTheSuffixOnlyForDissolvedGroups)
{
    struct Case
    {
        // A pointer to the factory, not a made object: objects stored in the table would put
        // several setups in force at once, before the first row is checked.
        ScopedKitTexts (*language)();
        qint64 children;
        qint64 dissolved;
        const char *expected;
    };
    // The two counts choose their English plural independently. With 3 children and 1 dissolved
    // the text has "3 subgroups" but "1 existing subgroup", so one plural form for the whole
    // sentence would not do.
    const Case cases[] = {
        {&ScopedKitTexts::chinese, 3, 0, "已拆分『A』（3 子组）——Ctrl+Z 撤销"},
        {&ScopedKitTexts::chinese, 3, 2, "已拆分『A』（3 子组）——Ctrl+Z 撤销，解散 2 个既有子组"},
        {&ScopedKitTexts::english, 1, 0, "Split “A” (1 subgroup) — Ctrl+Z to undo"},
        {&ScopedKitTexts::english, 3, 1, "Split “A” (3 subgroups) — Ctrl+Z to undo, dissolved 1 existing subgroup"},
        {&ScopedKitTexts::english, 3, 2, "Split “A” (3 subgroups) — Ctrl+Z to undo, dissolved 2 existing subgroups"},
        {&ScopedKitTexts::english, 2, -1, "Split “A” (2 subgroups) — Ctrl+Z to undo"},
    };
    for (const auto &c : cases) {
        // Made inside the loop body, so this row's setup ends before the next row makes its own.
        auto texts = c.language();
        EXPECT_EQ(Feedback::subdivisionApplied(QStringLiteral("A"), c.children, c.dissolved), QString::fromUtf8(c.expected));
    }
}

TEST(CanvasFeedbackTexts, AppDockLaunchFailedNamesTheApplication)
{
    {
        // The inner block ends the Chinese setup before the English one is made. The quotation
        // marks around the name come with the translation: 「」 in Chinese, “” in English.
        auto texts = ScopedKitTexts::chinese();
        EXPECT_EQ(Feedback::appDockLaunchFailed(QStringLiteral("终端工具")), QStringLiteral("无法启动「终端工具」"));
    }
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(Feedback::appDockLaunchFailed(QStringLiteral("htop")), QStringLiteral("“htop” could not start"));
}

// The verb value picks the opening word: Selection gives 已分组, WholeSpace 已整理 and Group 已拆分. The
// dimension and the group count follow in brackets, and a dissolved count above zero adds a last
// clause as it does for subdivisions, here speaking of groups and not subgroups.
TEST(CanvasFeedbackTexts, PartitionAppliedPutsTheVerbFirst)
{
    struct Case
    {
        ScopedKitTexts (*language)();
        PartitionDimension dimension;
        PartitionVerb verb;
        qint64 groups;
        qint64 dissolved;
        const char *expected;
    };
    // The first two rows have the same input and differ in setup alone: the bare key shows ⌘Z, the
    // Chinese catalog Ctrl+Z. The last row has 1 for both counts, so "1 group" and "1 existing
    // group" are both singular.
    const Case cases[] = {
        {&ScopedKitTexts::withoutCatalogs, PartitionDimension::Ext, PartitionVerb::Selection, 4, 0,
         "已分组（按扩展名，4 组）——⌘Z 撤销"},
        {&ScopedKitTexts::chinese, PartitionDimension::Ext, PartitionVerb::Selection, 4, 0,
         "已分组（按扩展名，4 组）——Ctrl+Z 撤销"},
        {&ScopedKitTexts::chinese, PartitionDimension::Type, PartitionVerb::WholeSpace, 2, 3,
         "已整理（按类型，2 组）——Ctrl+Z 撤销，解散 3 个既有组"},
        {&ScopedKitTexts::chinese, PartitionDimension::Mtime, PartitionVerb::Group, 5, 0,
         "已拆分（按修改日期，5 组）——Ctrl+Z 撤销"},
        {&ScopedKitTexts::english, PartitionDimension::Ext, PartitionVerb::Selection, 4, 0,
         "Grouped (by extension, 4 groups) — Ctrl+Z to undo"},
        {&ScopedKitTexts::english, PartitionDimension::Mtime, PartitionVerb::WholeSpace, 1, 1,
         "Organized (by modification date, 1 group) — Ctrl+Z to undo, dissolved 1 existing group"},
    };
    for (const auto &c : cases) {
        auto texts = c.language();
        EXPECT_EQ(Feedback::partitionApplied(c.dimension, c.verb, c.groups, c.dissolved), QString::fromUtf8(c.expected));
    }
}

// The wording depends on the mode as well as on the counts. A copy whose skipped count reaches the
// total says that the cards are already there, while a move with the same numbers (3 and 3) still
// reports 3 moved and mentions the 3 in a second clause. With 0 skipped that clause is left out.
TEST(CanvasFeedbackTexts, CrossSpaceTransferReceipt)
{
    struct Case
    {
        CrossSpaceTransferMode mode;
        qint64 count;
        qint64 skipped;
        const char *chinese;
        const char *english;
    };
    // The row with count 1 and skipped 4 shows which number the "already in" sentence prints: it
    // says 4, the skipped count. It also shows that a skipped count above the total takes the same
    // branch as an equal one.
    const Case cases[] = {
        {CrossSpaceTransferMode::Copy, 3, 3, "3 张卡片已在「目标」", "3 cards are already in “目标”"},
        {CrossSpaceTransferMode::Copy, 1, 4, "4 张卡片已在「目标」", "4 cards are already in “目标”"},
        {CrossSpaceTransferMode::Move, 3, 3, "已移动 3 张卡片到「目标」，其中 3 张已在目标空间",
         "Moved 3 cards to “目标”, 3 of them already in the destination space"},
        {CrossSpaceTransferMode::Copy, 5, 2, "已复制 5 张卡片到「目标」，其中 2 张已在目标空间",
         "Copied 5 cards to “目标”, 2 of them already in the destination space"},
        {CrossSpaceTransferMode::Copy, 1, 0, "已复制 1 张卡片到「目标」", "Copied 1 card to “目标”"},
        {CrossSpaceTransferMode::Move, 2, 0, "已移动 2 张卡片到「目标」", "Moved 2 cards to “目标”"},
    };
    for (const auto &c : cases) {
        // The space name is user text and goes in untranslated, which is why the English sentences
        // also contain 目标.
        const QString space = QStringLiteral("目标");
        {
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(Feedback::crossSpaceTransferReceipt(c.mode, c.count, c.skipped, space), QString::fromUtf8(c.chinese));
        }
        {
            auto texts = ScopedKitTexts::english();
            EXPECT_EQ(Feedback::crossSpaceTransferReceipt(c.mode, c.count, c.skipped, space), QString::fromUtf8(c.english));
        }
    }
}

// A failure becomes a fixed sentence or a prefix followed by a detail. Network, InvalidRequest,
// InvalidResponse and Other put the given string after the colon; ResponseDefect shares the
// InvalidResponse prefix and takes its detail from the defect value. The remaining cases need no
// more than the case itself.
TEST(CanvasFeedbackTexts, SmartRenameErrorTexts)
{
    using Case = Failure::Case;
    struct Row
    {
        // Filled by position as case, detail and defect, so rows with a defect write {} to leave
        // the detail empty.
        Failure failure;
        const char *chinese;
    };
    // The last row has a percent sign in its detail: "磁盘已满 100%" must come through unchanged, so
    // inserted text may not be read as part of the format.
    const Row rows[] = {
        {{Case::Network, QStringLiteral("超时")}, "AI 重命名网络错误：超时"},
        {{Case::InvalidRequest, QStringLiteral("x")}, "AI 请求无法构造：x"},
        {{Case::InvalidResponse, QStringLiteral("y")}, "AI 返回无法解析：y"},
        {{Case::ResponseDefect, {}, ResponseDefect::EmptyBody}, "AI 返回无法解析：empty response"},
        {{Case::ResponseDefect, {}, ResponseDefect::NotHTTP}, "AI 返回无法解析：no HTTPURLResponse"},
        {{Case::ResponseDefect, {}, ResponseDefect::GroupNameParsing}, "AI 返回无法解析：组名建议 JSON 解析失败"},
        {{Case::ResponseDefect, {}, ResponseDefect::RenameParsing}, "AI 返回无法解析：重命名建议 JSON 解析失败"},
        {{Case::ResponseDefect, {}, ResponseDefect::UnterminatedReasoningBlock},
         "AI 返回无法解析：unterminated <think> block"},
        {{Case::NotConfigured}, "AI 重命名未配置（请在设置中选择模型）"},
        {{Case::Unavailable}, "AI 模型当前不可用，请稍后重试"},
        {{Case::RateLimited}, "AI 请求过于频繁，请稍后重试"},
        {{Case::BuiltinConsentDeclined}, "未启用 Zelvo 内置额度"},
        {{Case::BuiltinQuotaExhausted}, "Zelvo 内置额度已用完；也可以改用自己的 Key"},
        {{Case::BuiltinPoolExhausted}, "Zelvo 本月免费额度已用完；也可以改用自己的 Key"},
        {{Case::BuiltinTopupRequired}, "Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。"},
        {{Case::BuiltinPaused}, "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。"},
        {{Case::Other, QStringLiteral("磁盘已满 100%")}, "AI 重命名失败：磁盘已满 100%"},
    };
    auto texts = ScopedKitTexts::chinese();
    for (const auto &row : rows)
        EXPECT_EQ(Feedback::smartRenameError(row.failure), QString::fromUtf8(row.chinese)) << row.chinese;

    // In English the parsing defects read in English; the technical tokens stand as they are.
    auto english = ScopedKitTexts::english();
    // The Chinese setup made above is still alive here, so these expectations also need the newer
    // object to take over from an older one.
    EXPECT_EQ(Feedback::smartRenameError({Case::ResponseDefect, {}, ResponseDefect::RenameParsing}),
              QStringLiteral("Couldn't read the AI response: the rename suggestions are not valid JSON"));
    EXPECT_EQ(Feedback::smartRenameError({Case::ResponseDefect, {}, ResponseDefect::GroupNameParsing}),
              QStringLiteral("Couldn't read the AI response: the group name suggestion is not valid JSON"));
    EXPECT_EQ(Feedback::smartRenameError({Case::ResponseDefect, {}, ResponseDefect::EmptyBody}),
              QStringLiteral("Couldn't read the AI response: empty response"));
}

// The optional second argument replaces the texts in force, both for the template and for filling
// it in.
TEST(CanvasFeedbackTexts, SmartRenameErrorUsesTheGivenContext)
{
    // English is in force so that the Chinese sentence below can come from nothing but the context
    // passed in.
    auto english = ScopedKitTexts::english();
    // Stored texts are made with the canonical Chinese context whatever the interface language.
    EXPECT_EQ(Feedback::smartRenameError({Failure::Case::Network, QStringLiteral("timeout")},
                                         KitTextContext::canonicalZhHans()),
              QStringLiteral("AI 重命名网络错误：timeout"));
    // A lookup that leaves a visible trace: it upper-cases the key, appends "!" and ignores the
    // count. A result without the mark did not go through this context.
    const KitTextContext fake{QLocale(QLocale::German),
                              [](const char *source, std::optional<qint64>) { return QString::fromUtf8(source).toUpper() + u'!'; }};
    // The "x" stays in lower case although the lookup upper-cases what it is given, so the
    // template is looked up first and the detail filled in afterwards. The reverse order would
    // give "X!".
    EXPECT_EQ(Feedback::smartRenameError({Failure::Case::Other, QStringLiteral("x")}, fake), QStringLiteral("AI 重命名失败：x!"));
    EXPECT_EQ(Feedback::smartRenameError({Failure::Case::RateLimited}, fake), QStringLiteral("AI 请求过于频繁，请稍后重试!"));
}

// The flag selects between two complete sentences with keys of their own, so either can be
// translated without fitting fragments together.
TEST(CanvasFeedbackTexts, FlagsChooseTheKey)
{
    auto texts = ScopedKitTexts::chinese();
    EXPECT_EQ(Feedback::relocateCancelledForAudit(true),
              QStringLiteral("放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」"));
    EXPECT_EQ(Feedback::relocateCancelledForAudit(false),
              QStringLiteral("整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」"));
    // True is the wording for a selection, with advice to pick one card per file; false speaks of
    // the whole space and gives no such advice.
    EXPECT_EQ(Feedback::partitionAllMultiReference(true),
              QStringLiteral("选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试"));
    EXPECT_EQ(Feedback::partitionAllMultiReference(false), QStringLiteral("空间里的文件都有多张卡片，没有整理"));
}

TEST(CanvasFeedbackTexts, CountedMessagesInBothLanguages)
{
    struct Case
    {
        // Functions that take one count and return the text share this signature, so their
        // addresses fit in one table and both languages run through the same loop.
        QString (*make)(qint64);
        qint64 count;
        const char *chinese;
        const char *english;
    };
    // The English singular and plural differ in more than the noun: 1 file gives "it was left out
    // and stays where it is", 2 files give "they were left out and stay where they are". The
    // plural forms are therefore whole sentences. A count of 0 takes the plural form, "0 items".
    const Case cases[] = {
        {&Feedback::appDockPinLimit, 8, "常驻区已满（最多 8 个）——右键已钉图标可移除",
         "The pinned area is full (8 apps at most) — right-click a pinned icon to remove it"},
        {&Feedback::manualRelocateStarted, 1, "正在给 1 张散卡找组，建议就绪后到「新建议」里确认",
         "Finding a group for 1 loose card. When the suggestion is ready, confirm it in “New Suggestions”"},
        {&Feedback::relocateMultiReferenceSkipped, 2, "2 个文件有多张散卡，未参与本次放进组，保持不动",
         "2 files have several loose cards; they were left out and stay where they are"},
        {&Feedback::relocateNoMatch, 1, "没找到合适的组，1 张散卡保持原样",
         "No suitable group found; 1 loose card stays as it was"},
        {&Feedback::relocateTruncated, 40, "散卡较多，本次先放一批；其余 40 张未参与，处理完可再点「放进组」继续",
         "There are many loose cards, so one batch was placed; 40 cards were left out — click “Put into Groups” again to continue"},
        {&Feedback::multiReferenceSkipped, 1, "1 个文件有多张卡片，未参与本轮，保持不动",
         "1 file has several cards; it was left out and stays where it is"},
        {&Feedback::multiReferenceSkippedSubdivision, 3, "3 个文件有多张卡片，未参与本轮，仍留在父组",
         "3 files have several cards; they were left out and stay in the parent group"},
        {&Feedback::compareLimit, 0, "最多同时对比 0 项", "You can compare at most 0 items at a time"},
    };
    for (const auto &c : cases) {
        {
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(c.make(c.count), QString::fromUtf8(c.chinese));
        }
        {
            auto texts = ScopedKitTexts::english();
            EXPECT_EQ(c.make(c.count), QString::fromUtf8(c.english));
        }
    }
}

// Covers the replaced words and the handling of inserted arguments. The first call is the one that
// returns 废纸篓 when no catalogs are loaded.
TEST(CanvasFeedbackTexts, LinuxDisplayFormsOfMacWords)
{
    auto chinese = ScopedKitTexts::chinese();
    EXPECT_EQ(Feedback::renameInTrash(), QStringLiteral("文件已在回收站，无法重命名"));
    // Called without an argument, the sentence names the split itself (拆分); the English call below
    // passes another action name, which goes in as given.
    EXPECT_EQ(Feedback::subdivisionFailed(), QStringLiteral("拆分中途失败，可 Ctrl+Z 恢复到拆分前"));
    auto english = ScopedKitTexts::english();
    EXPECT_EQ(Feedback::subdivisionFailed(QStringLiteral("Organize")),
              QStringLiteral("Organize failed partway; press Ctrl+Z to return to the state before the split"));
    // The space name contains "%1" on purpose. Text put in by one chained QString::arg call can be
    // taken as a place marker by the next, so a name like this would be damaged if the sentence
    // were filled that way.
    EXPECT_EQ(Feedback::transferReplayBlocked(QStringLiteral("%1 归档")),
              QStringLiteral("The space “%1 归档” can't be changed right now (it's archived or busy); this step can be undone or redone once it can"));
}

} // namespace
} // namespace zelvo
