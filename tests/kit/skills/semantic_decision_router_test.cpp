/*
 * Drives SemanticDecisionRouter::choose with scripted providers and pins the path of a question.
 * Cancellation is checked first, then the number of candidates; after that the primary is asked,
 * and the backup only when the primary is absent, fails in an ordinary way or gives an invalid
 * answer. A valid answer with too little confidence ends without a decision. Refusals by the
 * built-in service and cancellation reach the caller as exceptions, which the fixture's run turns
 * into a RouterOutcome. The scripted providers share the fixture's stop source, so a script can
 * cancel the very call it is answering.
 */
#include "kit/skills/semantic_decision_router.h"

#include "kit/ai_providers/client/semantic_decision_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <variant>

namespace zelvo {
namespace {

using Case = ModelProviderError::Case;

/// What a scripted provider does when asked: answer, fail with a provider error, or fail with another error.
struct ProviderScript
{
    // A provider that is asked without a script fails, so it cannot pass for one that answered.
    std::variant<SemanticChoice, ModelProviderError, std::runtime_error> outcome = std::runtime_error("unscripted");
    /// Cancels the caller's task while the call runs, before the outcome.
    bool cancelDuringCall = false;
};

class ScriptedDecisionProvider final : public SemanticDecisionProvider
{
public:
    // The stop source is borrowed, not owned, and has to outlive the provider; in these tests it
    // is a member of the fixture.
    ScriptedDecisionProvider(ProviderScript script, std::stop_source *source) : m_script(std::move(script)), m_source(source) {}

    // Ignores the stop token, so a cancelled call still delivers its scripted outcome and it is up
    // to the router to notice the stop. An exception thrown in this coroutine reaches the router
    // when it awaits the task.
    QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest request, std::stop_token) override
    {
        // Counted before the outcome, so calls that fail are counted too.
        ++calls;
        Q_UNUSED(request);
        if (m_script.cancelDuringCall)
            m_source->request_stop();
        if (const auto *choice = std::get_if<SemanticChoice>(&m_script.outcome))
            co_return *choice;
        if (const auto *error = std::get_if<ModelProviderError>(&m_script.outcome))
            throw *error;
        // The other two alternatives are ruled out above, so this get cannot miss.
        throw std::get<std::runtime_error>(m_script.outcome);
    }

    int calls = 0;

private:
    ProviderScript m_script;
    std::stop_source *m_source;
};

SemanticChoiceRequest requestWith(int count)
{
    SemanticChoiceRequest request{QStringLiteral("file: a.pdf"), QStringLiteral("Pick one"), {}};
    // The ids are padded to three digits, c000 to c255 for the largest request here, so the map's
    // text order is also the numeric order.
    for (int index = 0; index < count; ++index)
        request.candidates.insert(QStringLiteral("c%1").arg(index, 3, 10, QLatin1Char('0')), QStringLiteral("place"));
    return request;
}

/// An answer for the two candidates "c000" and "c001" choosing the first.
SemanticChoice twoWayAnswer(double first, double second, double confidence = 0.9)
{
    // Nothing is checked here, so a test can build invalid answers as well, such as 0.6 and 0.38,
    // whose sum is too low. The confidence is independent of the probabilities.
    return SemanticChoice{QStringLiteral("c000"), confidence,
                          {{QStringLiteral("c000"), first}, {QStringLiteral("c001"), second}}, QStringLiteral("m-1")};
}

ProviderScript routerAnswering(SemanticChoice choice)
{
    return ProviderScript{std::move(choice), false};
}

ProviderScript failing(Case errorCase, bool cancelDuringCall = false)
{
    return ProviderScript{ModelProviderError::of(errorCase), cancelDuringCall};
}

// When no field is set, the router ended without a decision, which is neither an error nor a
// cancellation.
struct RouterOutcome
{
    std::optional<SemanticChoice> choice;
    std::optional<ModelProviderError> error;
    bool cancelled = false;
};

class SemanticDecisionRouterTest : public ::testing::Test
{
protected:
    std::shared_ptr<ScriptedDecisionProvider> provider(ProviderScript script)
    {
        return std::make_shared<ScriptedDecisionProvider>(std::move(script), &stopSource);
    }

    // Catches only the two exceptions a caller is meant to see. Any other one, such as a
    // provider's runtime_error that the router let through, escapes and fails the test.
    RouterOutcome run(SemanticDecisionRouter router, SemanticChoiceRequest request)
    {
        RouterOutcome outcome;
        try {
            outcome.choice = test::waitForTask(router.choose(std::move(request), stopSource.get_token()));
        } catch (const ModelProviderError &error) {
            outcome.error = error;
        } catch (const ModelRequestCancelled &) {
            outcome.cancelled = true;
        }
        return outcome;
    }

    std::stop_source stopSource;
};

TEST_F(SemanticDecisionRouterTest, OnlyQuestionsOfTwoTo255CandidatesAreAsked)
{
    // Both limits are tested on either side: 1 and 256 are not asked, 2 and 255 are.
    const struct
    {
        int count;
        bool asked;
    } cases[] = {{0, false}, {1, false}, {2, true}, {255, true}, {256, false}};
    for (const auto &c : cases) {
        // A valid, confident answer for whatever was asked: everything on the first candidate.
        SemanticChoiceRequest request = requestWith(c.count);
        QMap<QString, double> probabilities;
        for (auto it = request.candidates.cbegin(); it != request.candidates.cend(); ++it)
            probabilities.insert(it.key(), it == request.candidates.cbegin() ? 1.0 : 0.0);
        // firstKey must not be called on an empty map, which the case with no candidates would do.
        const QString first = request.candidates.isEmpty() ? QString() : request.candidates.firstKey();
        auto primary = provider(routerAnswering(SemanticChoice{first, 0.95, probabilities, QStringLiteral("m")}));
        const RouterOutcome outcome = run(SemanticDecisionRouter(primary, nullptr), request);
        EXPECT_EQ(primary->calls, c.asked ? 1 : 0) << c.count;
        EXPECT_EQ(outcome.choice.has_value(), c.asked) << c.count;
    }
}

TEST_F(SemanticDecisionRouterTest, ARouterWithoutProvidersDecidesNothing)
{
    const RouterOutcome outcome = run(SemanticDecisionRouter(), requestWith(2));
    EXPECT_FALSE(outcome.choice);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.cancelled);
}

TEST_F(SemanticDecisionRouterTest, ThePrimaryAnswerDecidesAndFailuresFallBackToTheBackup)
{
    // Differs from every primary answer below and is confident enough to pass, so a comparison
    // shows which provider decided.
    const SemanticChoice backupAnswer = twoWayAnswer(0.6, 0.4, 0.85);
    // The probabilities may miss a sum of 1 slightly: 0.6 + 0.395 = 0.995 and 0.6 + 0.405 = 1.005
    // pass, while 0.98 and 1.02 do not. They must also cover exactly the candidates: zz in place
    // of c001, or c001 left out, is invalid although both sums are 1. A confidence of 0.8 is
    // enough. At 0.79 the answer is still valid, so the router stops undecided and does not ask
    // the backup.
    const struct
    {
        const char *name;
        ProviderScript primary;
        /// Whether the backup is asked, and what the router answers (none: no decision).
        bool backupAsked;
        std::optional<SemanticChoice> answer;
    } cases[] = {
        {"valid and confident", routerAnswering(twoWayAnswer(0.9, 0.1)), false, twoWayAnswer(0.9, 0.1)},
        {"confidence 0.8 passes", routerAnswering(twoWayAnswer(0.9, 0.1, 0.8)), false, twoWayAnswer(0.9, 0.1, 0.8)},
        {"valid at 0.79 ends undecided", routerAnswering(twoWayAnswer(0.9, 0.1, 0.79)), false, std::nullopt},
        {"sum 0.995 is valid", routerAnswering(twoWayAnswer(0.6, 0.395)), false, twoWayAnswer(0.6, 0.395)},
        {"sum 1.005 is valid", routerAnswering(twoWayAnswer(0.6, 0.405)), false, twoWayAnswer(0.6, 0.405)},
        {"a tie for the highest is valid", routerAnswering(twoWayAnswer(0.5, 0.5)), false, twoWayAnswer(0.5, 0.5)},
        {"sum 0.98 is invalid", routerAnswering(twoWayAnswer(0.6, 0.38)), true, backupAnswer},
        {"sum 1.02 is invalid", routerAnswering(twoWayAnswer(0.6, 0.42)), true, backupAnswer},
        {"a stranger's probability",
         routerAnswering(SemanticChoice{QStringLiteral("c000"), 0.9,
                                  {{QStringLiteral("c000"), 0.9}, {QStringLiteral("zz"), 0.1}}, QStringLiteral("m")}),
         true, backupAnswer},
        {"a candidate left out",
         routerAnswering(SemanticChoice{QStringLiteral("c000"), 0.9, {{QStringLiteral("c000"), 1.0}}, QStringLiteral("m")}),
         true, backupAnswer},
        {"rateLimited", failing(Case::RateLimited), true, backupAnswer},
        {"unavailable", failing(Case::Unavailable), true, backupAnswer},
        {"builtinPaused", failing(Case::BuiltinPaused), true, backupAnswer},
        {"notConfigured", failing(Case::NotConfigured), true, backupAnswer},
        {"another kind of error", ProviderScript{std::runtime_error("decode"), false}, true, backupAnswer},
    };
    for (const auto &c : cases) {
        auto primary = provider(c.primary);
        // The backup is present in every case, so a count of 0 means that the router chose not to
        // ask it.
        auto backup = provider(routerAnswering(backupAnswer));
        const RouterOutcome outcome = run(SemanticDecisionRouter(primary, backup), requestWith(2));
        EXPECT_EQ(primary->calls, 1) << c.name;
        EXPECT_EQ(backup->calls, c.backupAsked ? 1 : 0) << c.name;
        EXPECT_EQ(outcome.choice, c.answer) << c.name;
        // A primary's failure that the backup makes good must not show up as an error.
        EXPECT_FALSE(outcome.error) << c.name;
    }
}

TEST_F(SemanticDecisionRouterTest, AFailureWithoutBackupGivesNoAnswer)
{
    auto primary = provider(failing(Case::Unavailable));
    // Without a backup the failure is swallowed: the caller gets neither an answer nor an error.
    const RouterOutcome outcome = run(SemanticDecisionRouter(primary, nullptr), requestWith(2));
    EXPECT_FALSE(outcome.choice);
    EXPECT_FALSE(outcome.error);
    // Only a backup: it is asked.
    auto backup = provider(routerAnswering(twoWayAnswer(0.9, 0.1)));
    EXPECT_TRUE(run(SemanticDecisionRouter(nullptr, backup), requestWith(2)).choice);
    EXPECT_EQ(backup->calls, 1);
}

TEST_F(SemanticDecisionRouterTest, TheRelaysRefusalsReachTheCallerAndTheBackupIsNotAsked)
{
    // These four go straight to the caller, unlike BuiltinPaused, which the table above sends on
    // to the backup.
    for (const Case refusal : {Case::BuiltinQuotaExhausted, Case::BuiltinPoolExhausted, Case::BuiltinTopupRequired,
                               Case::BuiltinConsentDeclined}) {
        auto primary = provider(failing(refusal));
        auto backup = provider(routerAnswering(twoWayAnswer(0.9, 0.1)));
        const RouterOutcome outcome = run(SemanticDecisionRouter(primary, backup), requestWith(2));
        // Has to stop the test, because the next line reads the error.
        ASSERT_TRUE(outcome.error) << ModelProviderError::caseName(refusal).toStdString();
        EXPECT_EQ(outcome.error->errorCase(), refusal);
        EXPECT_EQ(backup->calls, 0);
    }
}

TEST_F(SemanticDecisionRouterTest, CancellationDuringTheCallWinsOverAFailureButNotOverARefusal)
{
    // The order of precedence is a refusal first, then the cancellation, then an answer or any
    // other failure. An answer that arrives after the stop is therefore thrown away.
    const struct
    {
        const char *name;
        ProviderScript primary;
        bool cancelled;
        std::optional<Case> error;
    } cases[] = {
        {"unavailable after cancelling", failing(Case::Unavailable, true), true, std::nullopt},
        {"an answer after cancelling", ProviderScript{twoWayAnswer(0.9, 0.1), true}, true, std::nullopt},
        {"a quota refusal after cancelling", failing(Case::BuiltinQuotaExhausted, true), false,
         Case::BuiltinQuotaExhausted},
    };
    for (const auto &c : cases) {
        // A stop request cannot be taken back, so without a fresh source the second case would
        // begin already cancelled and its primary would not be asked. The providers point to this
        // member, so replacing its value reaches them as well.
        stopSource = std::stop_source();
        auto primary = provider(c.primary);
        auto backup = provider(routerAnswering(twoWayAnswer(0.9, 0.1)));
        const RouterOutcome outcome = run(SemanticDecisionRouter(primary, backup), requestWith(2));
        EXPECT_EQ(outcome.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(outcome.error ? std::optional<Case>(outcome.error->errorCase()) : std::nullopt, c.error) << c.name;
        EXPECT_FALSE(outcome.choice) << c.name;
        EXPECT_EQ(backup->calls, 0) << c.name;
    }
}

TEST_F(SemanticDecisionRouterTest, AnAlreadyCancelledTaskAsksNobody)
{
    auto primary = provider(routerAnswering(twoWayAnswer(0.9, 0.1)));
    stopSource.request_stop();
    // Even a question that would not be asked is refused as cancelled.
    EXPECT_TRUE(run(SemanticDecisionRouter(primary, nullptr), requestWith(1)).cancelled);
    EXPECT_TRUE(run(SemanticDecisionRouter(primary, nullptr), requestWith(2)).cancelled);
    // Covers both runs above, as they share this provider.
    EXPECT_EQ(primary->calls, 0);
}

// A cancellation that the provider itself reports (a transfer aborted) ends the routing too.
TEST_F(SemanticDecisionRouterTest, AProvidersCancellationEndsTheRouting)
{
    class CancelledProvider final : public SemanticDecisionProvider
    {
    public:
        QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest, std::stop_token) override
        {
            // The co_return after the throw is never reached, but it makes the function a
            // coroutine. Without it the exception would leave the call to choose directly and not
            // through the awaited task.
            throw ModelRequestCancelled();
            co_return SemanticChoice{};
        }
    };
    auto backup = provider(routerAnswering(twoWayAnswer(0.9, 0.1)));
    // Nobody requests a stop here, so the cancellation comes from the provider's exception alone,
    // and it must not count as a failure that leads to the backup.
    EXPECT_TRUE(run(SemanticDecisionRouter(std::make_shared<CancelledProvider>(), backup), requestWith(2)).cancelled);
    EXPECT_EQ(backup->calls, 0);
}

} // namespace
} // namespace zelvo
