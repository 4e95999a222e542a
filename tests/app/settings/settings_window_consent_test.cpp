/*
 * Checks how the settings window hosts the consent prompt for the built-in AI. A test raises a
 * request on the consent center through a small coroutine, lets the event loop settle, and then
 * looks for the sheet on the window's consent host. The window counts as a host while it is shown,
 * and an answer given on the sheet travels through the center back to the waiting coroutine. Since
 * these steps pass through the event loop, settle() follows each action before its result is
 * checked.
 */
#include "app/settings/settings_context.h"
#include "app/settings/settings_window.h"
#include "app/window/builtin_ai_consent_presenter.h"
#include "app/window/builtin_ai_consent_view.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/temp_dir.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo::test {
namespace {

// Stores the outcome through a reference, so an empty optional means that the request is still
// waiting and is distinct from a refusal, which is false. Both referenced objects must live until
// the request is answered.
QCoro::Task<> settingsConsentAsk(BuiltinAIConsentCenter &center, std::optional<bool> &answer)
{
    QCoro::Task<bool> asking = center.requestConsent();
    answer = co_await asking;
}

class SettingsWindowConsentTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Ends a request that a test left open, and lets the event loop run while the center and
        // the preferences still exist.
        center.decline();
        settle();
    }

    SettingsContext context()
    {
        // No model is set, so the window has no tool dock tab; the prompt does not need one.
        SettingsContext context;
        context.preferences = &preferences;
        context.consentCenter = &center;
        return context;
    }

    TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    // The center keeps a pointer to the preferences, which live in a file under dir. The
    // declaration order matters: members are destroyed in reverse, so the center goes first and
    // the folder last.
    BuiltinAIConsentCenter center{&preferences, false, [] {}};
};

TEST_F(SettingsWindowConsentTest, ThePromptShowsOverTheWindowWhileItIsShown)
{
    SettingsWindow window(context());
    ASSERT_NE(window.consentHost(), nullptr);
    // Building the window is not enough to become a host; it registers when it is shown.
    EXPECT_TRUE(center.presentationHosts().isEmpty());
    window.present();
    settle();
    EXPECT_EQ(center.presentationHosts(), QList<QUuid>{window.hostId()});
    std::optional<bool> answer;
    QCoro::Task<> asking = settingsConsentAsk(center, answer);
    settle();
    BuiltinAIConsentView *sheet = window.consentHost()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Closing the window's content takes the prompt away, still waiting.
    window.close();
    settle();
    EXPECT_TRUE(center.presentationHosts().isEmpty());
    EXPECT_EQ(window.consentHost()->sheet(), nullptr);
    // Hiding the window removes the sheet but is not an answer, so the same request can be shown
    // again when the window comes back.
    EXPECT_FALSE(answer);
    window.present();
    settle();
    ASSERT_NE(window.consentHost()->sheet(), nullptr);
    // Unlike closing the window, closing the sheet itself counts as a refusal and ends the
    // request.
    window.consentHost()->sheet()->close();
    settle();
    EXPECT_EQ(answer, false);
}

TEST_F(SettingsWindowConsentTest, EscapeOnTheSheetDeclinesTheWaitingRequest)
{
    SettingsWindow window(context());
    window.present();
    settle();
    std::optional<bool> answer;
    QCoro::Task<> asking = settingsConsentAsk(center, answer);
    settle();
    BuiltinAIConsentView *sheet = window.consentHost()->sheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(center.hasDeclinedThisSession());
    // A refusal is remembered for the session and is something other than acceptance, so both
    // flags are checked.
    EXPECT_FALSE(center.hasAccepted());
    EXPECT_FALSE(center.isPresented());
    EXPECT_EQ(window.consentHost()->sheet(), nullptr);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SettingsWindowConsentTest, OwnKeySwitchesThisWindowToTheAITabInPlace)
{
    // Starts on another tab, so that the move to "models" is a visible change.
    preferences.setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("about"));
    SettingsWindow window(context());
    window.present();
    settle();
    EXPECT_EQ(window.currentTabId(), QStringLiteral("about"));
    std::optional<bool> answer;
    QCoro::Task<> asking = settingsConsentAsk(center, answer);
    settle();
    ASSERT_NE(window.consentHost()->sheet(), nullptr);
    window.consentHost()->sheet()->ownKeyButton()->click();
    settle();
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(center.hasDeclinedThisSession());
    EXPECT_EQ(window.currentTabId(), QStringLiteral("models"));
    // The switch is stored as well, just as if the user had chosen the tab.
    EXPECT_EQ(preferences.stringValue(QStringLiteral("settings.selectedTab")), QStringLiteral("models"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.consentHost()->sheet(), nullptr);
}

TEST_F(SettingsWindowConsentTest, ANewlyShownWindowDoesNotTakeThePromptFromTheActiveOne)
{
    QWidget sessionLike;
    auto *sessionHost = new BuiltinAIConsentPresenter(sessionLike, QUuid::createUuid(), center, {});
    sessionLike.show();
    // A plain QWidget does not announce itself when shown, so the presenter is told by hand. This
    // has to happen before the request, so that there is a host to show it.
    sessionHost->hostShown();
    std::optional<bool> answer;
    QCoro::Task<> asking = settingsConsentAsk(center, answer);
    settle();
    ASSERT_NE(sessionHost->sheet(), nullptr);
    SettingsWindow window(context());
    window.present();
    settle();
    // The settings window is a host by now, but the request already has its sheet elsewhere and
    // must stay there instead of moving or appearing twice.
    EXPECT_EQ(window.consentHost()->sheet(), nullptr);
    EXPECT_NE(sessionHost->sheet(), nullptr);
    sessionHost->sheet()->acceptButton()->click();
    settle();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(center.hasAccepted());
}

// Pictures for looking at: the consent sheet over the settings window, light and dark, kept only with
// ZELVO_SCREENSHOT_DIR set (tools/balance_screenshots.sh).
TEST_F(SettingsWindowConsentTest, Screenshots)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    for (const bool dark : {false, true}) {
        ScopedAppearance appearance(dark);
        SettingsWindow window(context());
        window.present();
        settle();
        std::optional<bool> answer;
        QCoro::Task<> asking = settingsConsentAsk(center, answer);
        settle();
        BuiltinAIConsentView *sheet = window.consentHost()->sheet();
        ASSERT_NE(sheet, nullptr);
        sheet->adjustSize();
        settle();
        sheet->grab().save(
            QDir(out).filePath(QStringLiteral("consent-%1.png").arg(dark ? QLatin1String("dark") : QLatin1String("light"))));
        center.decline();
        // The center remembers a refusal for the session, so it is cleared here to let the dark
        // pass ask afresh.
        center.forgetDecline();
        settle();
    }
}

} // namespace
} // namespace zelvo::test
