/*
 * Checks the texts shown for operation history: count summaries, step labels and the message for
 * an unreadable result. A Context supplies a locale and a function that maps a key to its text.
 * The first two tests pass an English one, and the last omits it and gets the Chinese source
 * texts. summary() fills the counts into the looked-up patterns and joins the parts with the
 * looked-up separator.
 */
#include "kit/history/operation_history_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Key = OperationHistoryLocalization::Key;
using Result = LandedTimelineStep::Result;

// A catalog that translates every key, so that a text taken from the wrong key or not looked up shows.
OperationHistoryLocalization::Context englishContext()
{
    OperationHistoryLocalization::Context context;
    context.locale = QLocale(QLocale::English);
    context.localized = [](Key key) -> QString {
        switch (key) {
        case Key::Completed:
            return QStringLiteral("%lld done");
        case Key::Failed:
            return QStringLiteral("%lld failed");
        case Key::NotExecuted:
            return QStringLiteral("%lld not run");
        case Key::Restored:
            // Uses the numbered placeholder form where the patterns above use %lld, so both forms
            // have to be filled in.
            return QStringLiteral("%1$lld restored");
        case Key::Separator:
            return QStringLiteral(" | ");
        case Key::UnreadableResult:
            return QStringLiteral("Result unreadable");
        case Key::Apply:
            return QStringLiteral("Change files");
        default:
            // The angle brackets show that a key without its own case here still went through the
            // lookup.
            return QStringLiteral("<%1>").arg(OperationHistoryLocalization::sourceText(key));
        }
    };
    return context;
}

TEST(OperationHistoryLocalization, SummaryShowsOnlyTheCountsThatMatter)
{
    struct Case
    {
        Result result;
        bool rollback;
        const char *expected;
    };
    // The first count appears even as 0, while the others appear only when above 0. A rollback
    // uses the restored text and leaves out the third count, so {2, 0, 5} gives "2 restored".
    // 1234567 is expected without grouping marks although the locale is English.
    const Case cases[] = {
        {{5, 1, 2}, false, "5 done | 1 failed | 2 not run"},
        {{5, 0, 2}, false, "5 done | 2 not run"},
        {{5, 3, 0}, false, "5 done | 3 failed"},
        {{0, 0, 0}, false, "0 done"},
        {{0, 4, 0}, false, "0 done | 4 failed"},
        {{1234567, 0, 0}, false, "1234567 done"},
        // Counts no run produces still read as numbers, never as a part of their own.
        {{2, -1, -3}, false, "2 done"},
        {{3, 0, 0}, true, "3 restored"},
        {{2, 1, 0}, true, "2 restored | 1 failed"},
        {{2, 0, 5}, true, "2 restored"},
    };
    const auto context = englishContext();
    for (const Case &c : cases) {
        EXPECT_EQ(OperationHistoryLocalization::summary(c.result, c.rollback, context), QString::fromUtf8(c.expected))
            << c.expected;
    }
}

TEST(OperationHistoryLocalization, LabelsAndUnreadableTextComeFromTheContext)
{
    const auto context = englishContext();
    EXPECT_EQ(OperationHistoryLocalization::label(LandedTimelineStep::Kind::Apply, context), QStringLiteral("Change files"));
    EXPECT_EQ(OperationHistoryLocalization::label(LandedTimelineStep::Kind::RollbackExport, context),
              QStringLiteral("<回滚导出>"));
    EXPECT_EQ(OperationHistoryLocalization::unreadableResult(context), QStringLiteral("Result unreadable"));
}

TEST(OperationHistoryLocalization, WithoutACatalogTheTextsAreTheirChineseKeys)
{
    EXPECT_EQ(OperationHistoryLocalization::summary(Result{5, 1, 2}, false), QStringLiteral("5 完成 · 1 失败 · 2 未执行"));
    EXPECT_EQ(OperationHistoryLocalization::summary(Result{2, 1, 0}, true), QStringLiteral("2 已还原 · 1 失败"));
    EXPECT_EQ(OperationHistoryLocalization::unreadableResult(), QStringLiteral("结果记录不可读"));
    EXPECT_EQ(OperationHistoryLocalization::label(LandedTimelineStep::Kind::RetryUndo), QStringLiteral("重试撤销"));
    EXPECT_EQ(OperationHistoryLocalization::sourceText(Key::Separator), QStringLiteral(" · "));
}

} // namespace
} // namespace zelvo
