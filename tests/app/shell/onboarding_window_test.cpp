// The first-run welcome over the main window on a real application model: shown while unseen, its two buttons,
// and the Help menu's replay bringing it back at once.

#include "app/shell/app_menu_bar.h"
#include "app/shell/main_window.h"
#include "app/window/notice_stack.h"
#include "app/window/session_window.h"
#include "app/window/welcome_overlay.h"
#include "kit/onboarding/onboarding_state.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/window/space_model_fixture.h"

#include <QAction>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Flag = OnboardingState::Flag;
using Action = TelemetryConsentState::OnboardingAction;

// Drives the first-run welcome through a real main window by clicking its buttons and triggering
// the menu action. Set-up clears the stored seen marks, builds a model and window over one space
// and opens it, so each test starts with the welcome due. The helpers look the overlay, the hint
// card and the flags up afresh on every call, because a click or a replay can replace or remove
// them. Events are drained after each action, before its outcome is checked. One test follows the
// start button, the other skips and then replays twice.
class OnboardingWindowTest : public test::SpaceModelFixture
{
protected:
    void SetUp() override
    {
        // A new user: nothing seen yet.
        m_prefs.remove(QString::fromLatin1(OnboardingState::welcomeSeenKey));
        // Both keys go before the model and window are built, so nothing can pick up an earlier
        // answer.
        m_prefs.remove(QStringLiteral("telemetry.consentPromptSeen"));
        m_spaceId = space(QStringLiteral("alpha"), 2);
        makeModel();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1200, 800);
        m_window->setModel(m_model);
        m_model->openWorkspace(m_spaceId);
        m_window->show();
        test::drainEvents();
    }
    void TearDown() override
    {
        // The window goes while the fixture still holds the model it shows; the drain then runs
        // what its destruction left queued.
        m_window.reset();
        test::drainEvents();
    }

    /// The welcome the session window shows now (one taken away may wait for its deletion).
    WelcomeOverlay *welcome() const
    {
        auto *session = m_window->findChild<SessionWindow *>(QString::fromLatin1(SessionWindow::identifier));
        WelcomeOverlay *overlay = session ? session->welcomeOverlay() : nullptr;
        // A hidden overlay counts as none, so a null result means that no welcome is on screen.
        return overlay && overlay->isVisible() ? overlay : nullptr;
    }
    bool flag(Flag which) const { return m_model->onboarding().flag(which); }
    bool organizeHintShown() const
    {
        auto *stack = m_window->findChild<NoticeStack *>();
        return stack && stack->card(NoticeSlot::OrganizeHint) != nullptr;
    }
    void replayFromHelp()
    {
        // Refreshed before the lookup, so the text and enabled state checked below are current.
        m_window->menus()->refresh();
        QAction *replay = m_window->menus()->action(test::registeredItem("replayOnboarding"));
        // A failed ASSERT here leaves only this helper, not the calling test, so callers check the
        // welcome themselves afterwards.
        ASSERT_NE(replay, nullptr);
        ASSERT_TRUE(replay->isEnabled());
        EXPECT_EQ(replay->text(), QStringLiteral("重看新手引导"));
        replay->trigger();
        test::drainEvents();
    }

    QString m_spaceId;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(OnboardingWindowTest, ANewUserSeesTheWelcomeOverTheWholeWindowAndStartKeepsTheHints)
{
    WelcomeOverlay *overlay = welcome();
    ASSERT_NE(overlay, nullptr);
    auto *session = m_window->findChild<SessionWindow *>(QString::fromLatin1(SessionWindow::identifier));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(overlay->geometry(), session->rect());
    EXPECT_EQ(overlay->card()->width(), WelcomeOverlay::cardWidth);
    EXPECT_TRUE(overlay->geometry().contains(overlay->card()->geometry()));
    EXPECT_EQ(overlay->skipButton()->text(), QStringLiteral("跳过引导"));
    EXPECT_EQ(overlay->startButton()->text(), QStringLiteral("开始"));

    // The organize hint waits for the welcome.
    EXPECT_FALSE(organizeHintShown());
    overlay->startButton()->click();
    test::drainEvents();
    EXPECT_EQ(welcome(), nullptr);
    // The hint may need more than one drain to appear, hence the wait.
    EXPECT_TRUE(test::spinUntil([&] { return organizeHintShown(); }));
    EXPECT_TRUE(flag(Flag::WelcomeSeen));
    // Showing the hint does not mark it seen: only the welcome's flag is set by starting.
    EXPECT_FALSE(flag(Flag::OrganizeHintSeen));
    EXPECT_FALSE(flag(Flag::ProposalHintSeen));
    EXPECT_FALSE(flag(Flag::ApplyHintSeen));
    EXPECT_EQ(m_model->telemetryConsent().pendingOnboardingAction(), Action::Started);
    // The fallback is false, so true proves that the mark was stored in the preferences.
    EXPECT_TRUE(m_prefs.boolValue(QString::fromLatin1(OnboardingState::welcomeSeenKey), false));
}

TEST_F(OnboardingWindowTest, SkipMarksEverythingSeenAndTheHelpReplayBringsTheWelcomeBack)
{
    ASSERT_NE(welcome(), nullptr);
    welcome()->skipButton()->click();
    test::drainEvents();
    EXPECT_EQ(welcome(), nullptr);
    for (const Flag each : OnboardingState::allFlags)
        EXPECT_TRUE(flag(each)) << int(each);
    EXPECT_EQ(m_model->telemetryConsent().pendingOnboardingAction(), Action::Skipped);
    // Skipping set the organize hint's flag too, so no hint follows the welcome here, unlike after
    // starting.
    EXPECT_FALSE(organizeHintShown());

    replayFromHelp();
    ASSERT_NE(welcome(), nullptr);
    // Replay clears every flag that skipping set, the hints' included.
    for (const Flag each : OnboardingState::allFlags)
        EXPECT_FALSE(flag(each)) << int(each);

    // Replaying while the welcome already shows changes nothing.
    replayFromHelp();
    EXPECT_NE(welcome(), nullptr);
}

} // namespace
} // namespace zelvo
