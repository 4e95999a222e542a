// Which notices the stack shows for a space's state, in which order, and what their buttons do.

#include "app/window/notice_stack_model.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;
using Slot = NoticeSlot;
using Command = NoticeCommand;

// Feeds hand-filled NoticeStackInput values to NoticeStackModel::notices and checks the specs that
// come back: their slots and order, their texts, and the commands behind their buttons. A default
// input raises no notice, so a test sets just the fields its case needs, while everything() sets
// enough of them to raise twelve slots at once. slotsOf reduces a result to its order, and find
// picks one slot out of it. The expected texts are literals in one language, so a ScopedKitTexts
// has to be alive while the notices are made.
QList<Slot> slotsOf(const QList<NoticeSpec> &notices)
{
    QList<Slot> result;
    for (const NoticeSpec &notice : notices)
        result.append(notice.slot);
    return result;
}

// The result points into the caller's list, so that list must be a named variable that outlives
// the pointer; a temporary would leave it dangling. Null means that the slot is not shown, which
// the tests use as an answer in its own right.
const NoticeSpec *find(const QList<NoticeSpec> &notices, Slot slot)
{
    for (const NoticeSpec &notice : notices) {
        if (notice.slot == slot)
            return &notice;
    }
    return nullptr;
}

// auditDocked and organizeHintSeen are left at their defaults on purpose of the result: either one
// set would take the organize hint out of the expected twelve.
NoticeStackInput everything()
{
    NoticeStackInput input;
    input.welcomeSeen = true;
    input.cardCount = 3;
    input.newFileToastVisible = true;
    input.pendingNewFileCount = 4;
    // Set together with the visible toast, this adds no slot of its own: the expected order holds
    // NewFiles but not ScanTruncated.
    input.newFileScanTruncated = true;
    input.externalImportCount = 1;
    input.externalImportError = QStringLiteral("无法读取拖入的文件");
    input.canvasUndoHint = QStringLiteral("已撤销");
    input.compareLimitHint = QStringLiteral("最多同时对比 6 项");
    input.appDockPinLimitHint = QStringLiteral("常驻区已满");
    input.recentExportDone = 2;
    input.lastFileMoveOutcome = FileMoveOutcome{QStringLiteral("P"), 2, FileMoveOutcome::Operation::Move, 0};
    // The count of 1 is what makes this failure show. With a count of 0 and no description it
    // would say nothing and its slot would be missing.
    input.transferFailure = TransferFailure{TransferFailure::Operation::Export, 1, std::nullopt};
    input.lastRevertFailure = RevertFailure{QStringLiteral("P"), 1, false};
    input.lastIgnoreOutcome = IgnoreOutcome{{QStringLiteral("/a/x")}, {}, {}};
    return input;
}

TEST(NoticeStackModel, EveryEligibleSlotShowsAtOnceInItsFixedOrder)
{
    auto texts = ScopedKitTexts::chinese();
    // The silent default input is what the sparse inputs of the other tests rest on: whatever they
    // see was raised by the fields they set.
    EXPECT_TRUE(NoticeStackModel::notices(NoticeStackInput()).isEmpty());
    // The whole list is compared, so a missing, extra or swapped slot fails here.
    EXPECT_EQ(slotsOf(NoticeStackModel::notices(everything())),
              (QList<Slot>{Slot::OrganizeHint, Slot::NewFiles, Slot::SavingDroppedFiles, Slot::ImportError,
                           Slot::CanvasHint, Slot::CompareLimit, Slot::DockPinLimit, Slot::ExportReceipt,
                           Slot::FileMoveReceipt, Slot::TransferFailure, Slot::RevertFailure,
                           Slot::IgnoreReceipt}));
}

// The first row meets all the conditions, and each later row breaks one of them. The last row has
// 5 cards, so it is the open dock and not an empty canvas that hides the hint.
TEST(NoticeStackModel, OrganizeHintNeedsTheWelcomeCardsAndNoAuditDock)
{
    struct Case
    {
        const char *name;
        bool welcomeSeen;
        bool hintSeen;
        qint64 cards;
        bool docked;
        bool shown;
    };
    const Case cases[] = {
        {"first run after the welcome", true, false, 1, false, true},
        {"already seen", true, true, 1, false, false},
        {"welcome not seen", false, false, 1, false, false},
        {"empty canvas", true, false, 0, false, false},
        {"audit dock open", true, false, 5, true, false},
    };
    auto texts = ScopedKitTexts::chinese();
    for (const Case &c : cases) {
        NoticeStackInput input;
        input.welcomeSeen = c.welcomeSeen;
        input.organizeHintSeen = c.hintSeen;
        input.cardCount = c.cards;
        input.auditDocked = c.docked;
        const auto notices = NoticeStackModel::notices(input);
        // Comparing presence with c.shown checks both directions: the hint must appear in the
        // first row and must be absent in the others.
        EXPECT_EQ(find(notices, Slot::OrganizeHint) != nullptr, c.shown) << c.name;
        if (c.shown) {
            // Nothing else in this input raises a notice, so the hint is the first one.
            EXPECT_EQ(notices.constFirst().message,
                      QStringLiteral("试试整理（Shift+Ctrl+O）——AI 先给提议，不会直接动文件"));
            EXPECT_EQ(notices.constFirst().close, Command::MarkOrganizeHintSeen);
        }
    }
}

TEST(NoticeStackModel, NewFilesNoticeAndItsTruncationVariant)
{
    auto texts = ScopedKitTexts::chinese();
    NoticeStackInput input;
    input.newFileToastVisible = true;
    input.pendingNewFileCount = 4;
    input.newFileScanTruncated = true;
    // The dock greys the button of this notice but does not remove the notice, unlike the organize
    // hint, which leaves altogether.
    input.auditDocked = true;
    const auto shown = NoticeStackModel::notices(input);
    // Two conditions are set, the toast and the truncation, yet one slot comes back, with the
    // truncation as its detail. The assertion also guards constFirst, which needs a list that is
    // not empty.
    ASSERT_EQ(slotsOf(shown), QList<Slot>{Slot::NewFiles});
    const NoticeSpec &notice = shown.constFirst();
    EXPECT_EQ(notice.message, QStringLiteral("发现 4 个新文件"));
    EXPECT_EQ(notice.detail, QStringLiteral("文件夹太大，只扫了一部分"));
    ASSERT_EQ(notice.actions.size(), 1);
    EXPECT_EQ(notice.actions[0].title, QStringLiteral("查看"));
    EXPECT_TRUE(notice.actions[0].isDisabled);
    EXPECT_EQ(notice.actions[0].disabledHelp, QStringLiteral("整理审阅进行中：先应用或关闭审阅栏"));
    EXPECT_EQ(notice.actions[0].command, Command::OpenReviewInbox);
    EXPECT_EQ(notice.close, Command::DismissNewFileToast);
    EXPECT_EQ(notice.closeHelp, QStringLiteral("只收起通知；文件仍在新建议里等你处理"));

    // Dismissed: only the truncation remains, with nothing to press.
    input.newFileToastVisible = false;
    // The pending count is still 4 here, so the toast's visibility alone decides between the two
    // variants.
    const auto truncated = NoticeStackModel::notices(input);
    ASSERT_EQ(slotsOf(truncated), QList<Slot>{Slot::ScanTruncated});
    EXPECT_TRUE(truncated[0].actions.isEmpty());
    // The close command is optional; an empty one means that the notice cannot be closed by hand.
    EXPECT_FALSE(truncated[0].close);
    EXPECT_FALSE(truncated[0].detail);
}

TEST(NoticeStackModel, HintsShowTheirReasonInsteadOfTheirDetail)
{
    auto texts = ScopedKitTexts::chinese();
    NoticeStackInput input;
    input.canvasUndoHint = QStringLiteral("无法撤销");
    input.canvasUndoHintDetail = QStringLiteral("细节");
    // Using the first notice of a temporary list is fine within one expression, because the list
    // lives until the statement ends.
    EXPECT_EQ(NoticeStackModel::notices(input).constFirst().detail, QStringLiteral("细节"));
    // The detail stays set, so the next check shows that the reason takes its place and is not
    // joined to it.
    input.canvasUndoHintReason = QStringLiteral("磁盘已满");
    // Stored as a copy, since the list it comes from is gone after this statement.
    const NoticeSpec hint = NoticeStackModel::notices(input).constFirst();
    EXPECT_EQ(hint.detail, QStringLiteral("原因：磁盘已满"));
    EXPECT_TRUE(hint.actions.isEmpty());
    EXPECT_FALSE(hint.close);
    EXPECT_EQ(hint.closeHelp, QString());
}

// The count decides whether the receipt shows, and the paths decide its wording and whether it has
// a button.
TEST(NoticeStackModel, ExportReceipt)
{
    auto texts = ScopedKitTexts::chinese();
    NoticeStackInput input;
    // A path is given on purpose of the check below: with a count of 0 it is not enough to raise
    // the receipt.
    input.recentExportDone = 0;
    input.exportedPaths = {QStringLiteral("/home/u/导出/a.pdf")};
    EXPECT_TRUE(NoticeStackModel::notices(input).isEmpty()) << "nothing exported";

    input.recentExportDone = 2;
    input.exportedPaths = {QStringLiteral("/home/u/导出/a.pdf"), QStringLiteral("/home/u/导出/b.pdf")};
    NoticeSpec pill = NoticeStackModel::notices(input).constFirst();
    // Both paths lie in one folder, so the message names it by its last part instead of its full
    // path.
    EXPECT_EQ(pill.message, QStringLiteral("已导出 2 个到 导出"));
    EXPECT_TRUE(pill.leadingDot);
    ASSERT_EQ(pill.actions.size(), 1);
    EXPECT_EQ(pill.actions[0].command, Command::RevealExportedFiles);
    EXPECT_FALSE(pill.actions[0].help);
    EXPECT_EQ(pill.close, Command::DismissRecentExportReport);
    EXPECT_EQ(pill.closeHelp, QStringLiteral("关闭"));

    // Without paths there is no folder to name and nothing to reveal, so the message falls back to
    // the bare count and the button goes.
    input.exportedPaths.clear();
    pill = NoticeStackModel::notices(input).constFirst();
    EXPECT_EQ(pill.message, QStringLiteral("已导出 2 项"));
    EXPECT_TRUE(pill.actions.isEmpty());

    auto english = ScopedKitTexts::english();
    // The item count comes from the first argument and the folder count from the paths: 1 with
    // files in /a/x and /b/y gives "1 item to 2 folders", although two paths are passed.
    EXPECT_EQ(NoticeStackModel::exportedPill(1, {QStringLiteral("/a/x/1.txt"), QStringLiteral("/b/y/2.txt")}).message,
              QStringLiteral("Exported 1 item to 2 folders"));
}

TEST(NoticeStackModel, FileMoveReceiptJoinsSuccessAndFailure)
{
    auto texts = ScopedKitTexts::chinese();
    using Op = FileMoveOutcome::Operation;
    struct Case
    {
        FileMoveOutcome outcome;
        const char *message; // nullptr: no receipt
        bool undo;
    };
    // Undo follows the number that succeeded. With 2 moved and 1 failed, both halves are joined
    // and undo is offered; with 0 moved and 3 failed, only the failure is told and there is
    // nothing to undo. With 0 and 0 there is no receipt.
    const Case cases[] = {
        {{"P", 2, Op::Trash, 1}, "已把 2 项移到回收站；1 项无法移入回收站（该卷可能不支持）", true},
        {{"P", 0, Op::Trash, 3}, "3 项无法移入回收站（该卷可能不支持）", false},
        {{"P", 5, Op::Copy, 0}, "已复制 5 项", true},
        {{"P", 1, Op::Move, 0}, "已移动 1 项", true},
        {{"P", 0, Op::Move, 0}, nullptr, false},
    };
    for (const Case &c : cases) {
        NoticeStackInput input;
        input.lastFileMoveOutcome = c.outcome;
        const auto notices = NoticeStackModel::notices(input);
        if (!c.message) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        // Stops the test before notices[0] is read from a list that might be empty.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].message, QString::fromUtf8(c.message));
        EXPECT_EQ(notices[0].actions.size(), c.undo ? 1 : 0) << c.message;
        EXPECT_EQ(notices[0].close, Command::ClearLastFileMoveOutcome);
    }
}

// A trash or export that stopped names what stopped it under its message; an export whose copies partly failed counts
// them. Both are closed with the dismissal; a failure that says nothing is not shown.
TEST(NoticeStackModel, TransferFailureSaysWhatStoppedOrHowManyFailed)
{
    using Op = TransferFailure::Operation;
    struct Case
    {
        TransferFailure failure;
        bool english;
        const char *message; // nullptr: no notice
        const char *detail;  // nullptr: no detail
    };
    // A failure with a description shows it as the detail under a general message, even though its
    // count is 0. One without a description is told by its count, with singular and plural in
    // English: 1 gives "1 item", 2 gives "2 items".
    const Case cases[] = {
        {{Op::Trash, 0, QStringLiteral("the disk went away")}, false, "移入回收站没有完成", "the disk went away"},
        {{Op::Trash, 0, QStringLiteral("the disk went away")}, true, "The move to the Trash did not finish",
         "the disk went away"},
        {{Op::Export, 0, QStringLiteral("database is locked")}, false, "导出没有完成", "database is locked"},
        {{Op::Export, 0, QStringLiteral("database is locked")}, true, "The export did not finish",
         "database is locked"},
        {{Op::Export, 3, std::nullopt}, false, "3 项未能导出", nullptr},
        {{Op::Export, 1, std::nullopt}, true, "1 item could not be exported", nullptr},
        {{Op::Export, 2, std::nullopt}, true, "2 items could not be exported", nullptr},
        {{Op::Export, 0, std::nullopt}, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Made anew for each row and dropped at the end of the pass, so rows in both languages can
        // follow each other in one table.
        auto texts = c.english ? ScopedKitTexts::english() : ScopedKitTexts::chinese();
        NoticeStackInput input;
        input.transferFailure = c.failure;
        const auto notices = NoticeStackModel::notices(input);
        if (!c.message) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1) << c.message;
        const NoticeSpec &notice = notices[0];
        EXPECT_EQ(notice.slot, Slot::TransferFailure);
        EXPECT_EQ(notice.message, QString::fromUtf8(c.message));
        // A row without a detail expects an absent value, not an empty string, hence the optional
        // on both sides.
        EXPECT_EQ(notice.detail, c.detail ? std::optional<QString>(QString::fromUtf8(c.detail)) : std::nullopt)
            << c.message;
        EXPECT_EQ(notice.detailTone, CanvasNotice::DetailTone::Warn);
        EXPECT_FALSE(notice.leadingDot) << "the dot marks a success";
        EXPECT_TRUE(notice.actions.isEmpty());
        EXPECT_EQ(notice.close, Command::DismissTransferFailure);
        EXPECT_FALSE(notice.closeHelp.isEmpty());
    }
}

TEST(NoticeStackModel, AnOpenApplyResultGreysUndoAndRetryButNotTheIgnoreUndo)
{
    auto texts = ScopedKitTexts::chinese();
    NoticeStackInput input;
    input.lastFileMoveOutcome = FileMoveOutcome{QStringLiteral("P"), 2, FileMoveOutcome::Operation::Move, 0};
    input.lastRevertFailure = RevertFailure{QStringLiteral("P"), 2, true};
    input.lastIgnoreOutcome = IgnoreOutcome{{}, {QStringLiteral("/a"), QStringLiteral("/b")}, {QStringLiteral("/c")}};
    // The same input runs with the flag off and on, so a change in the buttons can come only from
    // the open apply result.
    for (const bool applyResult : {false, true}) {
        input.applyResultPresent = applyResult;
        const auto notices = NoticeStackModel::notices(input);
        // These references point into this pass's notices and must not be kept beyond it. All
        // three slots have to be present, since the pointers from find are used unchecked.
        const auto &undo = find(notices, Slot::FileMoveReceipt)->actions.at(0);
        const auto &retry = find(notices, Slot::RevertFailure)->actions.at(0);
        const auto &ignoreUndo = find(notices, Slot::IgnoreReceipt)->actions.at(0);
        EXPECT_EQ(undo.isDisabled, applyResult);
        EXPECT_EQ(retry.isDisabled, applyResult);
        EXPECT_FALSE(ignoreUndo.isDisabled);
        // The help text is there in both passes, so its presence does not mean that the button is
        // disabled; isDisabled has to be asked.
        EXPECT_EQ(undo.disabledHelp, QStringLiteral("先完成或关闭当前移动结果，再撤销"));
        EXPECT_EQ(retry.disabledHelp, QStringLiteral("先完成或关闭当前移动结果，再重试"));
        EXPECT_EQ(retry.command, Command::RetryLastRevert);
        EXPECT_EQ(find(notices, Slot::RevertFailure)->message, QStringLiteral("2 项未能还原（原位可能被占用）"));
    }
}

TEST(NoticeStackModel, IgnoreReceiptCountsOnlyNewIgnoresAndWarnsAfterAFailedUndo)
{
    auto texts = ScopedKitTexts::chinese();
    NoticeStackInput input;
    // The second list holds two folders and the third holds one. The message below says 2, so the
    // third list is not counted.
    input.lastIgnoreOutcome = IgnoreOutcome{{}, {QStringLiteral("/a"), QStringLiteral("/b")}, {QStringLiteral("/c")}};
    NoticeSpec receipt = NoticeStackModel::notices(input).constFirst();
    EXPECT_EQ(receipt.message, QStringLiteral("已忽略 2 个文件夹"));
    EXPECT_FALSE(receipt.detail);
    // The tone is already Warn while there is no detail, so the failed undo below only has to add
    // the text.
    EXPECT_EQ(receipt.detailTone, CanvasNotice::DetailTone::Warn);
    EXPECT_EQ(receipt.actions.at(0).command, Command::RevertLastIgnore);
    EXPECT_EQ(receipt.close, Command::ClearLastIgnoreOutcome);
    EXPECT_EQ(receipt.closeHelp, QStringLiteral("收起回执；之后可在空间设置的「已忽略」中解除"));

    input.lastIgnoreRevertFailed = true;
    receipt = NoticeStackModel::notices(input).constFirst();
    // The failed undo changes only what stands under the message; the receipt stays, so the undo
    // can be pressed again.
    EXPECT_EQ(receipt.detail, QStringLiteral("撤销未完成——忽略仍生效，可重试"));
}

} // namespace
} // namespace zelvo
