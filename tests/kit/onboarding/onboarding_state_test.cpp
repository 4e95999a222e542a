/*
 * Checks that the onboarding flags live in a preferences file under fixed keys, are announced
 * through flagChanged only when a value really changes, and move as expected when onboarding is
 * started, skipped or replayed. The tests put an OnboardingState on top of a Preferences store in
 * a temporary directory and record the signal with a QSignalSpy. Start and skip also hand an
 * action to a TelemetryConsentState built on the same store. Where a second Preferences opens the
 * same file, sync is called on the first one beforehand.
 */
#include "kit/onboarding/onboarding_state.h"

#include "kit/base/preferences.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using Flag = OnboardingState::Flag;
using Action = TelemetryConsentState::OnboardingAction;

class OnboardingStateTest : public ::testing::Test
{
protected:
    // The order of these three members matters: file is derived from dir, and prefs opens file.
    // Destruction runs in reverse, so the store is gone before its directory is.
    test::TempDir dir;
    QString file = dir.filePath(QStringLiteral("prefs.conf"));
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(file);

    /// The flag changes in the order they were told.
    static std::vector<std::pair<Flag, bool>> changes(const QSignalSpy &spy)
    {
        // A spy entry holds the signal's arguments: 0 is the flag, 1 its new value. Pairs in a
        // vector let one comparison check the values, their number and their order.
        std::vector<std::pair<Flag, bool>> out;
        for (const QList<QVariant> &call : spy)
            out.emplace_back(call.at(0).value<Flag>(), call.at(1).toBool());
        return out;
    }
};

TEST_F(OnboardingStateTest, EachFlagHasItsKeyIsFalseWhileAbsentAndSurvivesAReopen)
{
    struct Case
    {
        Flag flag;
        const char *key;
    };
    const Case cases[] = {
        {Flag::WelcomeSeen, "onboarding.welcomeSeen"},
        {Flag::OrganizeHintSeen, "onboarding.organizeHintSeen"},
        {Flag::ProposalHintSeen, "onboarding.proposalHintSeen"},
        {Flag::ApplyHintSeen, "onboarding.applyHintSeen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh directory for each case keeps the flag set by one case from being found by the
        // next.
        test::TempDir scratch;
        const QString path = scratch.filePath(QStringLiteral("p.conf"));
        {
            // The inner scope ends the first store and state before the file is opened again, so
            // the later reads can't come from their memory.
            Preferences store(path);
            OnboardingState state(&store);
            EXPECT_STREQ(OnboardingState::key(c.flag), c.key);
            for (const Flag each : OnboardingState::allFlags)
                EXPECT_FALSE(state.flag(each));
            state.setFlag(c.flag, true);
            EXPECT_TRUE(store.boolValue(QString::fromLatin1(c.key), false));
            store.sync();
        }
        Preferences reopened(path);
        OnboardingState again(&reopened);
        // Exactly the one flag that was set may come back true, which also catches two flags
        // sharing a key.
        for (const Flag each : OnboardingState::allFlags)
            EXPECT_EQ(again.flag(each), each == c.flag);
    }
}

TEST_F(OnboardingStateTest, ASameValueWriteIsStoredButNotifiesNobody)
{
    OnboardingState state(prefs.get());
    QSignalSpy spy(&state, &OnboardingState::flagChanged);
    // An absent flag already reads false, so this write changes no value, yet the key must now
    // exist.
    state.setOrganizeHintSeen(false);
    EXPECT_TRUE(prefs->contains(QString::fromLatin1(OnboardingState::organizeHintSeenKey)));
    EXPECT_EQ(spy.count(), 0);

    state.setOrganizeHintSeen(true);
    state.setOrganizeHintSeen(true);
    EXPECT_EQ(changes(spy), (std::vector<std::pair<Flag, bool>>{{Flag::OrganizeHintSeen, true}}));

    // The stored value is rewritten even when memory already holds it (an outside writer changed the file).
    prefs->setValue(QString::fromLatin1(OnboardingState::organizeHintSeenKey), false);
    state.setOrganizeHintSeen(true);
    EXPECT_TRUE(prefs->boolValue(QString::fromLatin1(OnboardingState::organizeHintSeenKey), false));
    // Still the one signal from the first true: the last write repaired the file, while the value
    // held in memory was true throughout.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(OnboardingStateTest, StartHoldsTheActionThenMarksOnlyTheWelcome)
{
    OnboardingState state(prefs.get());
    TelemetryConsentState consent(prefs.get());
    QSignalSpy spy(&state, &OnboardingState::flagChanged);
    // The action is held before the welcome is marked, so whoever reacts to the flag sees it.
    std::optional<Action> seenWithFlag;
    // Connected without a context object, the lambda runs inside the emitting call, so it reads
    // the action exactly as it stands when the flag is announced. Marking the welcome first would
    // leave an empty optional here and fail the comparison below.
    QObject::connect(&state, &OnboardingState::flagChanged, [&] { seenWithFlag = consent.pendingOnboardingAction(); });
    state.start(consent);
    EXPECT_EQ(seenWithFlag, Action::Started);
    EXPECT_EQ(changes(spy), (std::vector<std::pair<Flag, bool>>{{Flag::WelcomeSeen, true}}));
    EXPECT_FALSE(state.organizeHintSeen());
    EXPECT_FALSE(state.proposalHintSeen());
    EXPECT_FALSE(state.applyHintSeen());
}

TEST_F(OnboardingStateTest, SkipMarksEveryFlagInOrderAndReplayClearsThemInOrder)
{
    OnboardingState state(prefs.get());
    TelemetryConsentState consent(prefs.get());
    QSignalSpy spy(&state, &OnboardingState::flagChanged);
    state.skip(consent);
    EXPECT_EQ(consent.pendingOnboardingAction(), Action::Skipped);
    EXPECT_EQ(changes(spy), (std::vector<std::pair<Flag, bool>>{{Flag::WelcomeSeen, true},
                                                                  {Flag::OrganizeHintSeen, true},
                                                                  {Flag::ProposalHintSeen, true},
                                                                  {Flag::ApplyHintSeen, true}}));
    // A later run still has them all.
    prefs->sync();
    Preferences reopened(file);
    OnboardingState later(&reopened);
    for (const Flag each : OnboardingState::allFlags)
        EXPECT_TRUE(later.flag(each));

    // Drops the four signals from the skip, so the next comparison sees only those of the replay.
    spy.clear();
    state.replay();
    EXPECT_EQ(changes(spy), (std::vector<std::pair<Flag, bool>>{{Flag::WelcomeSeen, false},
                                                                  {Flag::OrganizeHintSeen, false},
                                                                  {Flag::ProposalHintSeen, false},
                                                                  {Flag::ApplyHintSeen, false}}));
    // A replay while nothing was seen writes the keys again and tells nobody.
    spy.clear();
    state.replay();
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
} // namespace zelvo
