// The start-up failure view and the failure messages take their texts from the settings text table, in the
// interface's language.

#include "app/shell/app_startup.h"
#include "app/shell/database_startup_failure_view.h"
#include "kit/database/startup_error.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(StartupFailureTexts, TheViewSpeaksTheInterfaceLanguage)
{
    struct Case
    {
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
    EXPECT_EQ(startupFailureText(StartupError::migrationFailed("/d/db.sqlite", "/d/backup.sqlite", "disk full")),
              QStringLiteral("The database upgrade failed; Zelvo Rozidedor did not open your workspace.\nDatabase: "
                             "/d/db.sqlite\nRecovery point: /d/backup.sqlite\nReason: disk full"));
    EXPECT_EQ(startupFailureText(StartupError::backupFailed("/d/db.sqlite", "%@ gone")),
              QStringLiteral("The backup before the database upgrade failed; Zelvo Rozidedor left the database "
                             "unchanged.\nDatabase: /d/db.sqlite\nReason: %@ gone"));
}

} // namespace
} // namespace zelvo
