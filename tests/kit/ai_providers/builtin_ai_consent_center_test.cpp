/*
 * Runs consent requests as coroutines against a centre backed by a temporary preferences file, and
 * checks who is answered, when, and which window holds the prompt. A request either finishes on
 * the spot (consent stored, refused earlier in the run, already stopped, or no window) or waits
 * until accept, decline, its own stop token or the centre's destruction answers it. Waiting
 * requests share one prompt, which sits on one registered host at a time. The fixture keeps the
 * tasks and their answer slots, so a test can start several requests and inspect them step by
 * step.
 */
#include "kit/ai_providers/client/builtin_ai_consent_center.h"

#include "kit/base/preferences.h"

#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// Asks for consent and keeps the answer once it comes.
QCoro::Task<> consentTestAsk(BuiltinAIConsentCenter &center, std::optional<bool> &answer, std::stop_token stop = {})
{
    // QCoro tasks start running when called, so the request goes as far as it can before this
    // returns. That is why the tests can read an immediate answer, or see a new waiter, without
    // turning the event loop. The answer is written by reference after the wait, so its target
    // must outlive it.
    QCoro::Task<bool> request = center.requestConsent(stop);
    answer = co_await std::move(request);
}

class BuiltinAIConsentCenterTest : public ::testing::Test
{
protected:
    BuiltinAIConsentCenterTest()
        : preferences(dir.filePath(QStringLiteral("prefs.conf"))),
          center(&preferences, false, [this] { ++acceptHookRuns; })
    {
    }

    /// Starts a request and returns where its answer lands.
    std::shared_ptr<std::optional<bool>> ask(std::stop_token stop = {})
    {
        // The slot lives on the heap because the coroutine writes to it later through a reference.
        // The copy kept in answers lets a test drop the returned pointer, as *ask() does, without
        // freeing the slot.
        auto answer = std::make_shared<std::optional<bool>>();
        running.push_back(consentTestAsk(center, *answer, stop));
        answers.push_back(answer);
        return answer;
    }

    test::TempDir dir;
    Preferences preferences;
    int acceptHookRuns = 0;
    // Declared after preferences and the counter: it is given a pointer to the first and its hook
    // increments the second, so both must be built before it and destroyed after it.
    BuiltinAIConsentCenter center;
    std::vector<QCoro::Task<>> running;
    std::vector<std::shared_ptr<std::optional<bool>>> answers;
    const QUuid hostA = QUuid::createUuid();
    const QUuid hostB = QUuid::createUuid();
    const QUuid hostC = QUuid::createUuid();
};

TEST_F(BuiltinAIConsentCenterTest, StoredConsentAnswersTrueWithoutPromptEvenWithoutWindows)
{
    // No host is registered here, so a yes shows that stored consent is looked at before the lack
    // of a window.
    preferences.setValue(BuiltinAIConsentCenter::kDefaultsKey, true);
    const auto answer = ask();
    EXPECT_EQ(*answer, true);
    EXPECT_FALSE(center.isPresented());
    EXPECT_EQ(center.waiterCount(), 0);
}

TEST_F(BuiltinAIConsentCenterTest, WithoutAnyWindowTheAnswerIsNoAtOnce)
{
    // A no for want of a window must not be recorded as the user's refusal, which would suppress
    // prompts for the rest of the run.
    const auto answer = ask();
    EXPECT_EQ(*answer, false);
    EXPECT_FALSE(center.isPresented());
    EXPECT_FALSE(center.hasDeclinedThisSession());
}

TEST_F(BuiltinAIConsentCenterTest, ACentreMadeToDeclineWithoutHostNeverPrompts)
{
    BuiltinAIConsentCenter declining(&preferences, true, [] {});
    // A host is registered, yet the answer below is still no: the true flag rules out the prompt
    // itself, not just a prompt without a window.
    declining.registerPresentationHost(hostA);
    std::optional<bool> answer;
    QCoro::Task<> request = consentTestAsk(declining, answer);
    EXPECT_EQ(answer, false);
    EXPECT_FALSE(declining.isPresented());
    // Stored consent still counts.
    preferences.setValue(BuiltinAIConsentCenter::kDefaultsKey, true);
    std::optional<bool> again;
    QCoro::Task<> second = consentTestAsk(declining, again);
    EXPECT_EQ(again, true);
}

TEST_F(BuiltinAIConsentCenterTest, TheApplicationCentreIsMadeToPromptWhateverTheProcess)
{
    // Decided by construction: nothing about the running process (a test runner here) turns the prompt off.
    EXPECT_FALSE(BuiltinAIConsentCenter::shared().declinesWithoutPresentationHost());
    EXPECT_EQ(&BuiltinAIConsentCenter::shared(), &BuiltinAIConsentCenter::shared());
}

TEST_F(BuiltinAIConsentCenterTest, AcceptAnswersEveryWaiterAndStoresConsentOnce)
{
    center.registerPresentationHost(hostA);
    // Attached after the registration, so the two signals counted below come from the two
    // requests.
    QSignalSpy changes(&center, &BuiltinAIConsentCenter::changed);
    const auto first = ask();
    const auto second = ask();
    EXPECT_FALSE(first->has_value());
    EXPECT_FALSE(second->has_value());
    EXPECT_TRUE(center.isPresented(hostA));
    EXPECT_EQ(center.waiterCount(), 2);
    EXPECT_EQ(changes.count(), 2); // one per new waiter

    // Both waiters are resumed before accept returns; no event loop runs between this call and the
    // checks.
    center.accept();
    EXPECT_GT(changes.count(), 2);
    EXPECT_EQ(*first, true);
    EXPECT_EQ(*second, true);
    EXPECT_FALSE(center.isPresented());
    EXPECT_EQ(center.presentationHost(), std::nullopt);
    EXPECT_EQ(center.waiterCount(), 0);
    EXPECT_TRUE(center.hasAccepted());
    EXPECT_EQ(acceptHookRuns, 1);
    // Later requests need no prompt.
    EXPECT_EQ(*ask(), true);
    EXPECT_FALSE(center.isPresented());
}

TEST_F(BuiltinAIConsentCenterTest, DeclineIsRememberedForTheRunUntilForgottenOrAccepted)
{
    center.registerPresentationHost(hostA);
    const auto first = ask();
    center.decline();
    EXPECT_EQ(*first, false);
    EXPECT_TRUE(center.hasDeclinedThisSession());
    EXPECT_FALSE(center.hasAccepted());
    EXPECT_FALSE(preferences.contains(BuiltinAIConsentCenter::kDefaultsKey));

    // No prompt while the refusal holds.
    EXPECT_EQ(*ask(), false);
    EXPECT_FALSE(center.isPresented());

    center.forgetDecline();
    EXPECT_FALSE(center.hasDeclinedThisSession());
    const auto asked = ask();
    EXPECT_FALSE(asked->has_value());
    EXPECT_TRUE(center.isPresented(hostA));
    center.decline();
    EXPECT_EQ(*asked, false);

    // Accepting clears the refusal as well.
    center.accept();
    EXPECT_FALSE(center.hasDeclinedThisSession());
    EXPECT_EQ(*ask(), true);
    EXPECT_EQ(acceptHookRuns, 1);
}

TEST_F(BuiltinAIConsentCenterTest, CancellingOneWaiterLeavesThePromptForTheOther)
{
    center.registerPresentationHost(hostA);
    std::stop_source firstStop;
    std::stop_source secondStop;
    const auto first = ask(firstStop.get_token());
    const auto second = ask(secondStop.get_token());

    firstStop.request_stop();
    // The loop is turned before looking, since a cancelled request's answer may arrive through it,
    // unlike the answers of accept and decline, which are there on return.
    QCoreApplication::processEvents();
    EXPECT_EQ(*first, false);
    EXPECT_FALSE(second->has_value());
    EXPECT_TRUE(center.isPresented(hostA));
    EXPECT_EQ(center.waiterCount(), 1);
    // Withdrawing a request is not the user saying no, so it must not suppress later prompts.
    EXPECT_FALSE(center.hasDeclinedThisSession());

    secondStop.request_stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(*second, false);
    EXPECT_FALSE(center.isPresented());
    EXPECT_EQ(center.presentationHost(), std::nullopt);

    // A cancellation after the answer resumes nothing a second time.
    const auto third = ask(firstStop.get_token());
    EXPECT_EQ(*third, false);
    EXPECT_FALSE(center.isPresented());
}

TEST_F(BuiltinAIConsentCenterTest, StopAfterTheAnswerChangesNothing)
{
    center.registerPresentationHost(hostA);
    std::stop_source stop;
    const auto answer = ask(stop.get_token());
    center.accept();
    stop.request_stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(*answer, true);
}

TEST_F(BuiltinAIConsentCenterTest, ReRegisteringAHostKeepsItOnceAtTheEnd)
{
    center.registerPresentationHost(hostA);
    center.registerPresentationHost(hostB);
    center.registerPresentationHost(hostA);
    // The list runs from oldest to newest registration, and a new prompt goes to the last entry.
    // Registering hostA again moves it behind hostB instead of adding a second entry.
    EXPECT_EQ(center.presentationHosts(), (QList<QUuid>{hostB, hostA}));
    // Nothing that changes nothing is announced.
    QSignalSpy changes(&center, &BuiltinAIConsentCenter::changed);
    center.registerPresentationHost(hostA);
    center.unregisterPresentationHost(hostC);
    center.forgetDecline();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(BuiltinAIConsentCenterTest, ThePromptMovesWhenItsWindowGoesAndWaitsWithoutOne)
{
    center.registerPresentationHost(hostA);
    center.registerPresentationHost(hostB);
    const auto answer = ask();
    EXPECT_TRUE(center.isPresented(hostB));
    EXPECT_FALSE(center.isPresented(hostA));

    // A window that appears meanwhile does not take the prompt from the one showing it.
    center.registerPresentationHost(hostC);
    EXPECT_TRUE(center.isPresented(hostB));
    EXPECT_FALSE(center.isPresented(hostC));

    // The showing window goes: the newest remaining one shows it.
    center.unregisterPresentationHost(hostB);
    EXPECT_TRUE(center.isPresented(hostC));
    center.unregisterPresentationHost(hostA);
    EXPECT_TRUE(center.isPresented(hostC));

    // The last window goes: still shown, nowhere, and the request keeps waiting.
    center.unregisterPresentationHost(hostC);
    EXPECT_TRUE(center.isPresented());
    EXPECT_EQ(center.presentationHost(), std::nullopt);
    EXPECT_FALSE(answer->has_value());

    // The next window to register shows it.
    center.registerPresentationHost(hostA);
    EXPECT_TRUE(center.isPresented(hostA));
    center.accept();
    EXPECT_EQ(*answer, true);
}

TEST_F(BuiltinAIConsentCenterTest, ANewRequestMovesThePromptToTheNewestWindow)
{
    center.registerPresentationHost(hostA);
    const auto first = ask();
    EXPECT_TRUE(center.isPresented(hostA));
    center.registerPresentationHost(hostB);
    EXPECT_TRUE(center.isPresented(hostA));
    // Registering hostB left the prompt on hostA. It is this second request that picks the newest
    // host afresh and moves the shared prompt there for both waiters.
    const auto second = ask();
    EXPECT_TRUE(center.isPresented(hostB));
    center.decline();
    EXPECT_EQ(*first, false);
    EXPECT_EQ(*second, false);
}

TEST_F(BuiltinAIConsentCenterTest, AnAlreadyStoppedRequestIsNotShown)
{
    center.registerPresentationHost(hostA);
    std::stop_source stop;
    stop.request_stop();
    const auto answer = ask(stop.get_token());
    EXPECT_EQ(*answer, false);
    EXPECT_FALSE(center.isPresented());
    EXPECT_EQ(center.waiterCount(), 0);
}

TEST_F(BuiltinAIConsentCenterTest, ACentreThatGoesAwayAnswersItsWaitersNo)
{
    auto doomed = std::make_unique<BuiltinAIConsentCenter>(&preferences, false, [] {});
    doomed->registerPresentationHost(hostA);
    std::optional<bool> answer;
    std::stop_source stop;
    QCoro::Task<> request = consentTestAsk(*doomed, answer, stop.get_token());
    EXPECT_FALSE(answer.has_value());
    // Destroying the centre resumes the waiter with false within this call; a waiter left
    // suspended would keep its caller hanging.
    doomed.reset();
    EXPECT_EQ(answer, false);
    // A late stop finds no centre and does nothing.
    stop.request_stop();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace zelvo
