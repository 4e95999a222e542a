// The canvas search field through the space's command part: real files on a temporary database, the field's words
// produced as the search tool's decision and its ranked hits shown, a stored decision run again after a rebuild, an
// older answer that comes late, a command's hits revealed once, a search between a command's produce and its apply,
// and the search flight of a typed instruction whose hits give way to a newer search.

#include "kit/agent/json_value.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/agent/router_decision.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/group_ai/group_ai.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_search.h"
#include "kit/skills/semantic_decision_router.h"
#include "kit/store/session_store.h"
#include "kit/tools/command_error.h"
#include "kit/tools/imperative_action.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "tests/kit/commands/understanding_rows.h"
#include "tests/kit/coordinator/attachment_fake_view.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/pool_drain.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QSemaphore>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo::test {
namespace {

class SearchFieldPipelineTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    }

    void TearDown() override
    {
        gate->release(1000); // a produce still held must not keep the pool busy
        drainPoolsServingEvents();
        CoordinatorFixture::TearDown();
    }

    /// Opens the space with settings whose model choice (read on a worker by the produce of every command but the
    /// search, which uses no model) is counted.
    std::shared_ptr<SessionCoordinator> openCounting()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.chooseModels = [calls = calls] {
            calls->fetch_add(1);
            return SpaceModels{};
        };
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
        processEvents();
        return coordinator;
    }

    void summarize(const QString &refId, const QString &summary) { writeUnderstoodSummary(*queue, refId, summary); }

    /// Types the text into the field and lets the pause pass.
    void type(Navigation &navigation, const QString &text)
    {
        navigation.updateSearch(text);
        clock->advance(Navigation::searchDebounce);
    }

    TempDir work;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
};

TEST_F(SearchFieldPipelineTest, TheFieldsWordsAreProducedByTheCommandPartAndTheirRankedHitsShown)
{
    QString byName, bySummary, unrelated, nameCard, summaryCard;
    fileCard(work, "notes/会议.txt", std::nullopt, &bySummary, &summaryCard);
    fileCard(work, "docs/发票-五月.pdf", std::nullopt, &byName, &nameCard);
    fileCard(work, "docs/无关.txt", std::nullopt, &unrelated);
    summarize(bySummary, QStringLiteral("五月的发票汇总"));
    const auto coordinator = openCounting();
    Navigation &navigation = coordinator->navigation();
    ASSERT_EQ(existingCommandController(*coordinator), nullptr);

    type(navigation, QStringLiteral(" 发票 "));
    ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchActive(); }));
    // The command part produced it, without choosing the settings' models: the search uses none.
    EXPECT_NE(existingCommandController(*coordinator), nullptr);
    EXPECT_EQ(calls->load(), 0);
    // The name before the summary, as the search tool ranks.
    EXPECT_EQ(navigation.searchOrderedCardIds(), (QStringList{nameCard, summaryCard}));
    EXPECT_EQ(navigation.searchMatchCount(), 2);
    // The decision the pipeline answered with: the search tool over the trimmed words.
    ASSERT_TRUE(navigation.activeSearchDecision());
    const RouterDecision::Invoke *call = navigation.activeSearchDecision()->decision.invokeValue();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->toolId, "search");
    EXPECT_EQ(call->params.json, JSONValue::fromObject({{QStringLiteral("query"), JSONValue::fromString("发票")}}));
    EXPECT_EQ(navigation.searchQuery(), " 发票 ");

    // Blank text ends the search without asking the pipeline.
    type(navigation, QStringLiteral("  \n "));
    processEvents();
    EXPECT_FALSE(navigation.searchActive());
    EXPECT_EQ(navigation.searchQuery(), "");
    EXPECT_TRUE(navigation.searchOrderedCardIds().isEmpty());
    EXPECT_FALSE(navigation.activeSearchDecision());
    EXPECT_EQ(calls->load(), 0);
}

TEST_F(SearchFieldPipelineTest, AnOlderQuerysLateAnswerNeverReplacesTheNewerOne)
{
    QString invoiceCard, contractCard;
    fileCard(work, "发票.pdf", std::nullopt, nullptr, &invoiceCard);
    fileCard(work, "合同.pdf", std::nullopt, nullptr, &contractCard);
    const auto coordinator = openCounting();
    Navigation &navigation = coordinator->navigation();
    // The first produce waits on its worker, where it reads the decision router.
    std::shared_ptr<std::atomic<int>> routerReads = std::make_shared<std::atomic<int>>(0);
    commandController(*coordinator).setDecisionRouterSource([routerReads, gate = gate] {
        if (routerReads->fetch_add(1) == 0)
            gate->acquire();
        return std::shared_ptr<SemanticDecisionRouter>();
    });

    type(navigation, QStringLiteral("发票"));
    ASSERT_TRUE(serveEventsUntil([&] { return routerReads->load() == 1; }));
    type(navigation, QStringLiteral("合同"));
    ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchActive(); }));
    EXPECT_EQ(navigation.searchOrderedCardIds(), QStringList{contractCard});

    gate->release();
    drainPoolsServingEvents();
    processEvents();
    EXPECT_EQ(navigation.searchOrderedCardIds(), QStringList{contractCard});
    EXPECT_EQ(navigation.searchQuery(), "合同");
}

TEST_F(SearchFieldPipelineTest, AStoredDecisionsHitsFollowTheCanvasThroughTheCommandPart)
{
    QString first, firstCard;
    fileCard(work, "发票-五月.pdf", std::nullopt, &first, &firstCard);
    fileCard(work, "合同.pdf", std::nullopt);
    const auto coordinator = openCounting();
    Navigation &navigation = coordinator->navigation();

    // The hits of a natural-language search are on screen, the field empty.
    const RouterDecision decision =
        RouterDecision::invoke(QStringLiteral("search"),
                               ScopeSpec::predicate(*KeywordSearchCompiler::compile(QStringLiteral("发票"))),
                               ToolParams{JSONValue::fromObject({})});
    navigation.applySearchProduced(SearchProduced{QStringList{first}, decision, std::nullopt}, std::nullopt);
    ASSERT_EQ(navigation.searchOrderedCardIds(), QStringList{firstCard});

    // A file that the decision also finds joins the canvas: the rebuild runs the decision again.
    QString secondCard;
    fileCard(work, "发票-六月.pdf", std::nullopt, nullptr, &secondCard);
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchMatchCount() == 2; }));
    EXPECT_EQ(calls->load(), 0);
    EXPECT_EQ(navigation.searchOrderedCardIds(), (QStringList{firstCard, secondCard})); // by name
    EXPECT_EQ(navigation.searchQuery(), "");
    ASSERT_TRUE(navigation.activeSearchDecision());
    EXPECT_EQ(navigation.activeSearchDecision()->decision, decision);
}

TEST_F(SearchFieldPipelineTest, AnOutcomeThatIsNoHitsIsAppliedAsTheSpacesCommand)
{
    fileCard(work, "发票.pdf", std::nullopt);
    fileCard(work, "合同.pdf", std::nullopt);
    const auto coordinator = openCounting();
    const std::shared_ptr<SearchProducer> producer = makeCommandSearchProducer(*coordinator);

    // "count" answers a message, not hits: it comes back whole and is carried out as any command is.
    const RouterDecision count = RouterDecision::invoke(QStringLiteral("count"), ScopeSpec::wholeSpace(),
                                                        ToolParams{JSONValue::fromObject({})});
    std::optional<SearchProduced> produced;
    auto run = [&]() -> QCoro::Task<void> {
        QCoro::Task<SearchProduced> producing = producer->produce(SearchRequest{{}, count, {}});
        produced = co_await std::move(producing);
    };
    QCoro::Task<void> running = run();
    ASSERT_TRUE(serveEventsUntil([&] { return produced.has_value(); }));
    EXPECT_FALSE(produced->orderedFileRefIds);
    ASSERT_TRUE(produced->produced);
    EXPECT_EQ(produced->decision, count);
    const std::optional<QString> before = coordinator->lastCommandMessage();
    producer->applyOther(*produced);
    EXPECT_NE(coordinator->lastCommandMessage(), before);
    EXPECT_TRUE(coordinator->lastCommandMessage());
}

TEST_F(SearchFieldPipelineTest, TheSearchToolsRefusalOnItsWorkerReachesTheCallerUnchanged)
{
    QString invoiceCard;
    fileCard(work, "发票.pdf", std::nullopt, nullptr, &invoiceCard);
    const auto coordinator = openCounting();
    Navigation &navigation = coordinator->navigation();
    type(navigation, QStringLiteral("发票"));
    ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchActive(); }));

    // A query that is not text: the tool's parameters fail to decode, as the pipeline's own error.
    const RouterDecision unusable = RouterDecision::invoke(
        QStringLiteral("search"), ScopeSpec::wholeSpace(),
        ToolParams{JSONValue::fromObject({{QStringLiteral("query"), JSONValue::fromInt(5)}})});
    std::optional<CommandError::Case> refused;
    bool ended = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            // Named first: GCC 12 destroys a temporary inside `co_await` twice.
            QCoro::Task<Produced> producing =
                commandController(*coordinator).produceCommand(unusable, false, std::nullopt, {});
            co_await std::move(producing);
        } catch (const CommandError &error) {
            refused = error.errorCase();
        }
        ended = true;
    };
    QCoro::Task<void> running = run();
    ASSERT_TRUE(serveEventsUntil([&] { return ended; }));
    EXPECT_EQ(refused, CommandError::Case::InvalidParams);
    // The field's hits stay.
    EXPECT_EQ(navigation.searchOrderedCardIds(), QStringList{invoiceCard});
}

TEST_F(SearchFieldPipelineTest, ACommandsHitsAreRevealedOnceAndTheirCountIsTheFeedback)
{
    QString invoice, contract, invoiceCard, contractCard;
    fileCard(work, "发票.pdf", std::nullopt, &invoice, &invoiceCard);
    fileCard(work, "合同.pdf", std::nullopt, &contract, &contractCard);
    FakeCanvasView view; // outlives the space it is attached to
    const auto coordinator = openCounting();
    coordinator->attach(&view);
    processEvents();
    const auto dims = [&] { return view.calls.count(QStringLiteral("applySearchDim")); };

    Produced produced;
    produced.scope = {invoice, contract};
    produced.result = SkillResult::imperative(ImperativeAction::revealSearchHits({contract, invoice}));
    produced.effect = Effect::Imperative;
    produced.decision = RouterDecision::invoke(QStringLiteral("search"), ScopeSpec::wholeSpace(),
                                               ToolParams{JSONValue::fromObject({})});
    const qsizetype before = dims();
    EXPECT_EQ(commandController(*coordinator).applyCommand(produced), QStringLiteral("命中 2 张，已在画布高亮"));
    // One dimming ends the field's own search, one shows the command's hits: never a second reveal.
    EXPECT_EQ(dims() - before, 2);
    EXPECT_EQ(coordinator->navigation().searchOrderedCardIds(), (QStringList{contractCard, invoiceCard}));
    ASSERT_TRUE(coordinator->navigation().activeSearchDecision());
    EXPECT_EQ(coordinator->navigation().activeSearchDecision()->decision, *produced.decision);
}

TEST_F(SearchFieldPipelineTest, ASearchBetweenACommandsProduceAndItsApplyLeavesItsModelsAlone)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    const QString group = addGroup();
    fileCard(work, "发票.pdf", group);
    OpenAICompatibleProvider::Options options;
    options.transferTimeout = std::chrono::milliseconds(20000);
    const auto provider = std::make_shared<OpenAICompatibleProvider>(
        server.url(), QStringLiteral("sk-test"), QStringLiteral("m"), ModelReasoningProfile::Balanced, options);
    // The settings have a model when the command is produced and none by the time the field is typed into.
    SessionCoordinator::Services services;
    services.clock = clock;
    services.chooseModels = [calls = calls, provider] {
        return calls->fetch_add(1) == 0 ? SpaceModels{provider, nullptr} : SpaceModels{};
    };
    const auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    processEvents();
    CommandController &commands = commandController(*coordinator);
    commands.setDecisionRouterSource([] { return nullptr; });

    const Produced produced = waitForTask(commands.produceCommand(
        RouterDecision::invoke(QStringLiteral("smart-group-rename"), ScopeSpec::wholeSpace(),
                               ToolParams{JSONValue::fromObject({{QStringLiteral("groupId"), JSONValue::fromString(group)}})}),
        false, std::nullopt, {}));
    ASSERT_EQ(produced.result.resultCase(), SkillResult::Case::Imperative);
    Navigation &navigation = coordinator->navigation();
    type(navigation, QStringLiteral("发票"));
    ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchActive(); }));
    ASSERT_EQ(calls->load(), 1); // the search chose none

    // The rename asks the model the command was produced with.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral(R"({"name":"票据"})")));
    EXPECT_EQ(commands.applyCommand(produced), CanvasFeedbackLocalization::groupSuggestionInProgress());
    ASSERT_TRUE(serveEventsUntil([&] { return !groupAI(*coordinator).groupRenameSuggestionInFlightId(); }));
    EXPECT_FALSE(server.requests().isEmpty());
}

/// The search decision an instruction about invoices comes to.
RouterDecision searchInvoicesDecision()
{
    return RouterDecision::invoke(QStringLiteral("search"),
                                  ScopeSpec::predicate(*KeywordSearchCompiler::compile(QStringLiteral("发票"))),
                                  ToolParams{JSONValue::fromObject({{QStringLiteral("query"), JSONValue::fromString("发票")}})});
}

TEST_F(SearchFieldPipelineTest, AnInstructionsSearchLandsWithItsCardsUnlessANewerSearchCameMeanwhile)
{
    QString invoiceCard, contractCard;
    fileCard(work, "发票.pdf", std::nullopt, nullptr, &invoiceCard);
    fileCard(work, "合同.pdf", std::nullopt, nullptr, &contractCard);
    const QString stale = QStringLiteral("期间有新的搜索输入，这条搜索命令的结果未上屏；需要时请重新执行。");
    enum class Meanwhile { Nothing, Typed, Cleared, NotProducedByTheInstruction };
    const struct
    {
        const char *name;
        Meanwhile meanwhile;
        bool lands;
    } cases[] = {
        {"nothing happened meanwhile", Meanwhile::Nothing, true},
        {"a search was typed", Meanwhile::Typed, false},
        {"the search was cleared", Meanwhile::Cleared, false},
        {"the instruction produced no search of its own", Meanwhile::NotProducedByTheInstruction, false},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const auto coordinator = openCounting();
        CommandController &commands = commandController(*coordinator);
        Navigation &navigation = coordinator->navigation();
        const QSet<QString> cards{contractCard};

        commands.stampNLSearchIntent();
        ASSERT_TRUE(commands.nlSearchFlight());
        EXPECT_EQ(commands.nlSearchFlight()->intentSeq, navigation.searchIntentSeq());
        const bool fills = item.meanwhile != Meanwhile::NotProducedByTheInstruction;
        const Produced produced = waitForTask(commands.produceCommand(searchInvoicesDecision(), fills, cards, {}));
        if (item.meanwhile == Meanwhile::Typed) {
            type(navigation, QStringLiteral("合同"));
            ASSERT_TRUE(serveEventsUntil([&] { return navigation.searchActive(); }));
        } else if (item.meanwhile == Meanwhile::Cleared) {
            navigation.clearSearch();
        }
        const QStringList shownBefore = navigation.searchOrderedCardIds();
        const OptNLSearchFlight flightBefore = commands.nlSearchFlight();

        const std::optional<QString> feedback = commands.applyCommand(produced);
        if (item.lands) {
            EXPECT_EQ(feedback, QStringLiteral("命中 1 张，已在画布高亮"));
            EXPECT_EQ(navigation.searchOrderedCardIds(), QStringList{invoiceCard});
            EXPECT_FALSE(commands.nlSearchFlight());
            // Replayed later with the cards that stood for the selection when it was asked.
            ASSERT_TRUE(navigation.activeSearchDecision());
            EXPECT_EQ(navigation.activeSearchDecision()->decision, searchInvoicesDecision());
            EXPECT_EQ(navigation.activeSearchDecision()->selectionOverride, cards);
        } else {
            // The newer search stays as it was, and so does the flight.
            EXPECT_EQ(feedback, stale);
            EXPECT_EQ(navigation.searchOrderedCardIds(), shownBefore);
            EXPECT_EQ(commands.nlSearchFlight(), flightBefore);
            EXPECT_EQ(navigation.searchQuery(), item.meanwhile == Meanwhile::Typed ? "合同" : "");
        }
    }
}

TEST_F(SearchFieldPipelineTest, OnlyTheInstructionsOwnSearchIsRecordedOnItsFlight)
{
    QString invoiceCard;
    fileCard(work, "发票.pdf", std::nullopt, nullptr, &invoiceCard);
    const auto coordinator = openCounting();
    CommandController &commands = commandController(*coordinator);
    const QSet<QString> cards{invoiceCard};

    // Without a flight nothing is recorded.
    waitForTask(commands.produceCommand(searchInvoicesDecision(), true, cards, {}));
    EXPECT_FALSE(commands.nlSearchFlight());

    // The lift-off opens the flight and targets the selected block (none here) with no utterance yet.
    commands.stampNLSearchIntent();
    EXPECT_EQ(coordinator->selection().nlBlockTargetFlight(), (NLBlockTargetFlight{std::nullopt, std::nullopt}));
    const NLSearchFlight opened{coordinator->navigation().searchIntentSeq(), std::nullopt, std::nullopt};
    EXPECT_EQ(commands.nlSearchFlight(), opened);
    // The search field's produce and other tools leave it alone.
    waitForTask(commands.produceCommand(searchInvoicesDecision(), false, cards, {}));
    waitForTask(commands.produceCommand(
        RouterDecision::invoke(QStringLiteral("count"), ScopeSpec::wholeSpace(), ToolParams{JSONValue::fromObject({})}),
        true, cards, {}));
    EXPECT_EQ(commands.nlSearchFlight(), opened);
    // The instruction's search fills it; the sequence stays the lift-off's.
    waitForTask(commands.produceCommand(searchInvoicesDecision(), true, cards, {}));
    EXPECT_EQ(commands.nlSearchFlight(), (NLSearchFlight{opened.intentSeq, searchInvoicesDecision(), cards}));
}

} // namespace
} // namespace zelvo::test
