// The start-up failure view and the failure messages take their texts from the settings text table, in the
// interface's language.

#include "app/shell/app_startup.h"
#include "app/shell/database_startup_failure_view.h"
#include "kit/database/startup_error.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(StartupFailureTexts, TheViewSpeaksTheInterfaceLanguage)
{
    struct Case
    {
        // A function and not a ready object, because the texts are in force only while the object
        // lives. Each round calls it to switch the language for that round alone.
        test::ScopedKitTexts (*texts)();
        const char *title;
        const char *retry;
        const char *quit;
        const char *unknown;
    };
    const Case cases[] = {
        {&test::ScopedKitTexts::chinese, "无法安全升级数据库", "重试", "退出 Zelvo Rozidedor", "未知数据库启动错误"},
        {&test::ScopedKitTexts::english, "The Database Could Not Be Upgraded Safely", "Retry", "Quit Zelvo Rozidedor",
         "Unknown database start-up error"},
    };
    for (const Case &c : cases) {
        const test::ScopedKitTexts texts = c.texts();
        // The detail is empty and no kind is set, so this also checks the fallbacks: the view
        // shows the unknown error as its detail and the title of a failed upgrade.
        DatabaseStartupFailureView view(QString(), {}, {});
        EXPECT_EQ(view.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(view.retryButton()->text(), QString::fromUtf8(c.retry));
        EXPECT_EQ(view.quitButton()->text(), QString::fromUtf8(c.quit));
        EXPECT_EQ(view.detail(), QString::fromUtf8(c.unknown));
    }
}

TEST(StartupFailureTexts, TheMessagesInEnglish)
{
    using DatabaseManager::StartupError;
    const test::ScopedKitTexts texts = test::ScopedKitTexts::english();
    // The paths and the reason have to land in their own places: database first, then the recovery
    // point, then the reason.
    EXPECT_EQ(startupFailureText(StartupError::migrationFailed("/d/db.sqlite", "/d/backup.sqlite", "disk full")),
              QStringLiteral("The database upgrade failed; Zelvo Rozidedor did not open your workspace.\nDatabase: "
                             "/d/db.sqlite\nRecovery point: /d/backup.sqlite\nReason: disk full"));
    // The reason itself contains a placeholder mark. It has to come out unchanged, which shows
    // that inserted values are not searched for placeholders again.
    EXPECT_EQ(startupFailureText(StartupError::backupFailed("/d/db.sqlite", "%@ gone")),
              QStringLiteral("The backup before the database upgrade failed; Zelvo Rozidedor left the database "
                             "unchanged.\nDatabase: /d/db.sqlite\nReason: %@ gone"));
}

// Every kind of failure takes its title and advice from the same text table as the rest of the view: with the
// catalogs gone each text is its Chinese source, whatever the interface language; in English each is translated.
TEST(StartupFailureTexts, EveryKindOfFailureSpeaksTheLanguageOfTheViewsTable)
{
    using Kind = AppStartup::FailureKind;
    struct Case
    {
        Kind kind;
        const char *title;
        const char *advice;
        // In English only the title is compared word for word. For the advice it is enough that
        // the Chinese source is no longer shown.
        const char *englishTitle;
    };
    const Case cases[] = {
        {Kind::Upgrade, "无法安全升级数据库", "Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。",
         "The Database Could Not Be Upgraded Safely"},
        {Kind::Damaged, "无法打开数据库",
         "数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。",
         "The Database Could Not Be Opened"},
        {Kind::Locked, "数据库正被另一个程序使用",
         "Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。",
         "The Database Is in Use by Another Program"},
    };
    // Collects the texts of all labels at any depth inside the view, so the advice is found
    // wherever the layout puts it.
    const auto labelTexts = [](const DatabaseStartupFailureView &view) {
        QStringList texts;
        for (const QLabel *label : view.findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        {
            // The inner block ends this override, and the view built under it, before the English
            // texts are put in place. The two must not overlap, or the checks would not show which
            // table a text came from.
            const test::ScopedKitTexts texts = test::ScopedKitTexts::withoutCatalogs();
            DatabaseStartupFailureView view(QStringLiteral("detail"), {}, {});
            view.setFailureKind(c.kind);
            EXPECT_EQ(view.title(), QString::fromUtf8(c.title));
            // On failure all label texts are printed, separated by bars, since a bare false would
            // not tell what the view showed instead.
            EXPECT_TRUE(labelTexts(view).contains(QString::fromUtf8(c.advice))) << labelTexts(view).join(u'|').toStdString();
            EXPECT_EQ(view.retryButton()->text(), QStringLiteral("重试"));
        }
        const test::ScopedKitTexts texts = test::ScopedKitTexts::english();
        // A second view is built under the English texts, so the check does not depend on a view
        // changing its language while it is open.
        DatabaseStartupFailureView view(QStringLiteral("detail"), {}, {});
        view.setFailureKind(c.kind);
        EXPECT_EQ(view.title(), QString::fromUtf8(c.englishTitle));
        // Finding the Chinese advice here would mean that this kind has no translation, or that
        // its advice bypasses the table.
        EXPECT_FALSE(labelTexts(view).contains(QString::fromUtf8(c.advice)));
    }
}

TEST(StartupFailureTexts, TheDamagedAndUnknownMessagesComeFromTheViewsTable)
{
    using DatabaseManager::StartupError;
    struct Case
    {
        // With no copies the message has to say "none" in the table's language. Two copies are
        // joined by a line break, so the second path stands on a line of its own without a label.
        QStringList copies;
        const char *withoutCatalogs;
        const char *english;
    };
    const Case cases[] = {
        {{}, "数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：/d/db.sqlite\n恢复副本：无\n原因：%@ bad",
         "The database file is damaged; Zelvo Rozidedor left it unchanged.\nDatabase: /d/db.sqlite\nRecovery copies: "
         "none\nReason: %@ bad"},
        {{QStringLiteral("/d/a.sqlite"), QStringLiteral("/d/b.sqlite")},
         "数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：/d/db.sqlite\n恢复副本：/d/a.sqlite\n/d/b.sqlite\n原因：%@ bad",
         "The database file is damaged; Zelvo Rozidedor left it unchanged.\nDatabase: /d/db.sqlite\nRecovery copies: "
         "/d/a.sqlite\n/d/b.sqlite\nReason: %@ bad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copies.size());
        // The error is made once, outside both overrides, and turned into text twice. Its language
        // is thus chosen when the text is asked for, not when the error is created.
        const StartupError damaged = StartupError::damagedDatabase("/d/db.sqlite", c.copies, "%@ bad");
        {
            const test::ScopedKitTexts texts = test::ScopedKitTexts::withoutCatalogs();
            EXPECT_EQ(startupFailureText(damaged), QString::fromUtf8(c.withoutCatalogs));
        }
        const test::ScopedKitTexts texts = test::ScopedKitTexts::english();
        EXPECT_EQ(startupFailureText(damaged), QString::fromUtf8(c.english));
    }
    // A failure that is no error of ours says the table's unknown error.
    const test::ScopedKitTexts texts = test::ScopedKitTexts::withoutCatalogs();
    // An int is thrown because it carries no message and is not derived from std::exception, so a
    // handler for that type alone would miss it. The return type is written out since the lambda
    // never returns.
    AppStartup startup([]() -> std::shared_ptr<DatabaseQueue> { throw 42; });
    startup.start();
    // The failure is awaited through the event loop for at most ten seconds, in steps of up to 20
    // ms. If it never comes, the loop ends and the assertion below reports the state, so the test
    // does not hang.
    const QDeadlineTimer deadline(10000);
    while (startup.state() != AppStartup::State::Failed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(startup.state(), AppStartup::State::Failed);
    EXPECT_EQ(startup.failureText(), QStringLiteral("未知数据库启动错误"));
}

} // namespace
} // namespace zelvo
