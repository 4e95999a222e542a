// The main window as a host of the relay consent prompt: its session window shows the sheet, and "用自己的密钥"
// there asks for the settings window on the AI tab.

#include "app/shell/app_delegate.h"
#include "app/shell/main_window.h"
#include "app/shell/settings_tab.h"
#include "app/window/builtin_ai_consent_presenter.h"
#include "app/window/builtin_ai_consent_view.h"
#include "app/window/session_window.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/temp_dir.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

// A consent request to the process-wide centre is followed through the main window: the sheet
// appears, its own-key button is clicked, and the refusal travels back to the waiting coroutine
// while the delegate asks for the settings. The coroutine reports through a reference, so the
// optional must outlive it. The window has to be shown and its host registered before the request
// is made.
QCoro::Task<> mainWindowConsentAsk(BuiltinAIConsentCenter &center, std::optional<bool> &answer)
{
    QCoro::Task<bool> asking = center.requestConsent();
    answer = co_await asking;
}

TEST(MainWindowConsent, OwnKeyInTheSessionWindowOpensTheSettingsOnTheAITab)
{
    test::TempDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    MainWindow window;
    AppDelegate::Options options;
    options.opener = [] { return DatabaseManager::makeInMemoryQueue(); };
    AppDelegate delegate(&window, preferences, options);
    // The spy exists before the launch, so the single request counted below also rules out one
    // made by launching.
    QSignalSpy requested(&delegate, &AppDelegate::settingsRequested);
    delegate.finishLaunching(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return window.sessionWindow() != nullptr; }));
    window.show();
    SessionWindow *session = window.sessionWindow();
    auto *host = session->findChild<BuiltinAIConsentPresenter *>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->hostId(), session->hostId());

    // The application's centre: nothing is stored by a refusal, and the refusal is forgotten afterwards.
    BuiltinAIConsentCenter &center = BuiltinAIConsentCenter::shared();
    ASSERT_FALSE(center.hasAccepted());
    // The request needs a place to show its sheet, so the test waits until this session window is
    // listed as a host.
    ASSERT_TRUE(test::spinUntil([&] { return center.presentationHosts().contains(session->hostId()); }));
    std::optional<bool> answer;
    // The coroutine starts at once and comes back here at its co_await, leaving the request
    // pending while the test looks for the sheet.
    QCoro::Task<> asking = mainWindowConsentAsk(center, answer);
    ASSERT_TRUE(test::spinUntil([&] { return host->sheet() != nullptr; }));
    EXPECT_EQ(host->sheet()->parentWidget(), &window);
    host->sheet()->ownKeyButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    // An empty optional does not equal false, so this holds only for a real refusal.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(requested.size(), 1);
    // The tab is handed over through the preferences: the signal asks for the window, and the
    // stored value names the tab.
    EXPECT_EQ(preferences.stringValue(QString::fromLatin1(SettingsTab::storageKey)), QStringLiteral("models"));
    EXPECT_EQ(host->sheet(), nullptr);
    center.forgetDecline();
    window.hide();
    // There is no waiting here: hiding the window must take its host off the list immediately.
    EXPECT_FALSE(center.presentationHosts().contains(session->hostId()));
}

} // namespace
} // namespace zelvo
