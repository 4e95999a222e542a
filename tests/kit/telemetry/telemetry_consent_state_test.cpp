/*
 * Checks the stored telemetry choices and the state object that sits in front of them. The choices
 * are plain preference keys that read as false while absent. TelemetryConsentState takes the
 * prompt flag from the store when constructed and writes each assignment back, whereas the pending
 * onboarding action lives in memory until it is taken. Every test that needs a store uses a file
 * in its own temporary directory.
 */
#include "kit/telemetry/telemetry_consent_state.h"

#include "kit/base/preferences.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Action = TelemetryConsentState::OnboardingAction;

TEST(TelemetryPreferences, EachChoiceReadsItsOwnKeyAndIsOffWhileAbsent)
{
    struct Case
    {
        const char *key;
        // Readers take the store as a parameter and keep no state here, so each key can be paired
        // with a plain function pointer.
        bool (*read)(const Preferences *);
    };
    const Case cases[] = {
        {TelemetryPreferences::shareCrashDiagnosticsKey, &TelemetryPreferences::shareCrashDiagnostics},
        {TelemetryPreferences::shareUsageStatisticsKey, &TelemetryPreferences::shareUsageStatistics},
        {TelemetryPreferences::consentPromptSeenKey, &TelemetryPreferences::consentPromptSeen},
    };
    // The names are spelled out because a changed key would make choices already stored under the
    // old one read as absent.
    EXPECT_STREQ(cases[0].key, "telemetry.shareCrashDiagnostics");
    EXPECT_STREQ(cases[1].key, "telemetry.shareUsageStatistics");
    EXPECT_STREQ(cases[2].key, "telemetry.consentPromptSeen");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        test::TempDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
        EXPECT_FALSE(c.read(&prefs));
        prefs.setValue(QString::fromLatin1(c.key), true);
        EXPECT_TRUE(c.read(&prefs));
        // Only this key is on: the other two still read off.
        for (const Case &other : cases) {
            if (&other != &c)
                EXPECT_FALSE(other.read(&prefs)) << other.key;
        }
        // A stored false must read the same as a missing key.
        prefs.setValue(QString::fromLatin1(c.key), false);
        EXPECT_FALSE(c.read(&prefs));
    }
}

TEST(TelemetryConsentState, StartsFromTheStoredPromptFlagAndWritesEveryAssignment)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("p.conf"));
    const QString key = QString::fromLatin1(TelemetryPreferences::consentPromptSeenKey);
    {
        Preferences prefs(file);
        TelemetryConsentState state(&prefs);
        EXPECT_FALSE(state.promptSeen());
        QSignalSpy changed(&state, &TelemetryConsentState::promptSeenChanged);

        // Same value: written to the store, nobody told.
        state.setPromptSeen(false);
        EXPECT_TRUE(prefs.contains(key));
        EXPECT_EQ(changed.count(), 0);

        // The signal carries the new value and is sent only on a real change: false to true counts
        // once, and setting true again adds nothing.
        state.setPromptSeen(true);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_TRUE(changed.at(0).at(0).toBool());
        state.setPromptSeen(true);
        EXPECT_EQ(changed.count(), 1);
        // Brings the value to the file before this store goes out of scope and the same file is
        // opened again below.
        prefs.sync();
    }
    Preferences reopened(file);
    TelemetryConsentState again(&reopened);
    EXPECT_TRUE(again.promptSeen());
}

TEST(TelemetryConsentState, ThePendingActionIsHeldInMemoryAndTakenOnce)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    TelemetryConsentState state(&prefs);
    QSignalSpy changed(&state, &TelemetryConsentState::pendingOnboardingActionChanged);
    EXPECT_FALSE(state.pendingOnboardingAction().has_value());
    // Taking from an empty slot is allowed; it yields nothing and signals nothing.
    EXPECT_FALSE(state.takePendingOnboardingAction().has_value());
    EXPECT_EQ(changed.count(), 0);

    // A later action replaces the earlier one. Three assignments give two signals because the
    // repeated Started changes nothing, and the single take that follows returns Started and
    // empties the slot.
    state.setPendingOnboardingAction(Action::Skipped);
    state.setPendingOnboardingAction(Action::Started);
    state.setPendingOnboardingAction(Action::Started);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(state.takePendingOnboardingAction(), Action::Started);
    EXPECT_FALSE(state.pendingOnboardingAction().has_value());
    EXPECT_FALSE(state.takePendingOnboardingAction().has_value());
    // Nothing of it reaches the store.
    EXPECT_TRUE(prefs.keys().isEmpty());

    // These names match the action values that the onboarding event carries.
    EXPECT_EQ(TelemetryConsentState::onboardingActionName(Action::Started), QStringLiteral("started"));
    EXPECT_EQ(TelemetryConsentState::onboardingActionName(Action::Skipped), QStringLiteral("skipped"));
}

} // namespace
} // namespace zelvo
