// The space's search field and the agent command through the registry, end to end: real files on a temporary
// database, and for the agent a loopback chat-completions server.

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/store/session_store.h"
#include "tests/kit/commands/model_command_space.h"
#include "tests/kit/commands/understanding_rows.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/pool_drain.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using nlohmann::json;

class AgentCommandsTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
        ASSERT_TRUE(server.start());
        // These memories are static to the provider class, so what one test's server taught it
        // could otherwise shape the requests of the next.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
        // The fallback for requests without a queued reply: they fail with a 500, so a test has to
        // queue each successful answer it counts on.
        server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(500); });
    }

    std::shared_ptr<ModelProvider> provider() const
    {
        return std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"),
                                                          QStringLiteral("text-model"),
                                                          ModelReasoningProfile::Balanced);
    }

    // Runs a command by its id and returns the JSON it produced. The pools and events are drained
    // after the result is taken, so work the command left behind settles before the next command
    // or check.
    json run(CommandSpace &space, const char *id, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        json result = CommandRegistry::run(*command, space, arguments);
        drainPoolsServingEvents();
        processEvents();
        return result;
    }

    void summarize(const QString &refId, const QString &summary) { writeUnderstoodSummary(*queue, refId, summary); }

    // Keeps the order of the values, so comparing against it checks the ranking and not just which
    // ids are present.
    static json ids(const QStringList &values)
    {
        json list = json::array();
        for (const QString &value : values)
            list.push_back(value.toStdString());
        return list;
    }

    TempDir work;
    FakeChatServer server;
};

// The search field -------------------------------------------------------------------------------------------------

TEST_F(AgentCommandsTest, TheSearchFieldRanksTheSpacesFilesAndStepsThroughTheirCards)
{
    // Hits by the best field a word matched: the name, then the folder's name, then the summary.
    QString bySummary, byFolder, byName, unrelated, trashed;
    QString summaryCard, folderCard, nameCard, secondNameCard;
    // Neither the file name nor the folder contains the searched word; this file becomes a hit
    // through the summary written below.
    fileCard(work, "notes/会议.txt", std::nullopt, &bySummary, &summaryCard);
    fileCard(work, "发票夹/清单.txt", std::nullopt, &byFolder, &folderCard);
    fileCard(work, "docs/发票-五月.pdf", std::nullopt, &byName, &nameCard);
    fileCard(work, "docs/无关.txt", std::nullopt, &unrelated);
    // Its name contains the searched word, so its absence from the hits comes from the trashed
    // status set below.
    fileCard(work, "docs/发票-旧.pdf", std::nullopt, &trashed);
    // A second card for the same file, so that the number of hit cards differs from the number of
    // hit files.
    secondNameCard = addCard(byName);
    summarize(bySummary, QStringLiteral("五月的发票汇总"));
    execute("UPDATE file_refs SET status = 'trashed' WHERE id = ?", {trashed});
    const auto coordinator = open();
    processEvents();
    ModelCommandSpace space(*coordinator, nullptr);

    // The spaces around the word must not count as part of it.
    const json hits = run(space, "search", {{"query", "  发票 "}});
    EXPECT_EQ(hits["rankedFileRefIds"], ids({byName, byFolder, bySummary})) << hits.dump();
    // Cards follow the rank of their file, and the two cards of the best file stay next to each
    // other.
    EXPECT_EQ(hits["searchOrderedCardIds"], ids({nameCard, secondNameCard, folderCard, summaryCard}));
    // Counts cards, not files: two for the name hit and one each for the folder and summary hits.
    EXPECT_EQ(hits["searchMatchCount"], 4);
    EXPECT_TRUE(hits["searchActive"].get<bool>());
    EXPECT_EQ(coordinator->navigation().searchMatchedCardIds(),
              (QSet<QString>{nameCard, secondNameCard, folderCard, summaryCard}));

    // Stepping goes forward from the first hit and wraps around backwards.
    EXPECT_EQ(run(space, "focusNextMatch", json::object())["searchNavIndex"], 0);
    // The step forward focused index 0, so one step back wraps to 3, the last of the four cards,
    // which is the summary hit.
    EXPECT_EQ(run(space, "focusPrevMatch", json::object())["searchNavIndex"], 3);

    // Two words must both hit; a refined query keeps the focused card when it still is a hit.
    const json refined = run(space, "search", {{"query", "发票 五月"}});
    // The file found by its folder drops out because nothing of it contains the second word. The
    // other two have both words, one in its name and one in its summary.
    EXPECT_EQ(refined["rankedFileRefIds"], ids({byName, bySummary})) << refined.dump();
    // The focused summary card was at index 3. With the folder card gone the order is two name
    // cards and then this one, so the focus follows the card to index 2.
    EXPECT_EQ(refined["searchNavIndex"], 2);

    const json none = run(space, "search", {{"query", "没有这个词"}});
    EXPECT_EQ(none["rankedFileRefIds"], json::array());
    // A search without hits is still a running search, unlike the blank query below, which ends
    // it.
    EXPECT_TRUE(none["searchActive"].get<bool>());
    // Blank text ends the search.
    const json blank = run(space, "search", {{"query", "   "}});
    EXPECT_FALSE(blank["searchActive"].get<bool>());
    EXPECT_EQ(blank["searchMatchCount"], 0);
}

TEST_F(AgentCommandsTest, TheTypedSearchLandsAfterThePauseAndALaterWordWins)
{
    QString invoice, contract;
    QString invoiceCard, contractCard;
    fileCard(work, "发票.pdf", std::nullopt, &invoice, &invoiceCard);
    fileCard(work, "合同.pdf", std::nullopt, &contract, &contractCard);
    const auto coordinator = open();
    processEvents();
    Navigation &navigation = coordinator->navigation();

    navigation.updateSearch(QStringLiteral("发票"));
    // Shorter than the pause, so the first word is still waiting when the second one arrives and
    // replaces it.
    clock->advance(std::chrono::milliseconds(100));
    navigation.updateSearch(QStringLiteral("合同"));
    drainPoolsServingEvents();
    processEvents();
    // The clock has not moved since the second word, so even with pools and events drained the
    // search must not have started.
    EXPECT_FALSE(navigation.searchActive()); // still typing
    // Now 200 milliseconds have passed since the second word, enough to end the pause.
    clock->advance(std::chrono::milliseconds(200));
    // Counts real time, unlike the manual clock, so a search that never lands ends the loop after
    // 30 seconds and fails the check below.
    QDeadlineTimer deadline(30000);
    while (!navigation.searchActive() && !deadline.hasExpired()) {
        drainPoolsServingEvents();
        processEvents();
    }
    // The invoice card would be listed here if the replaced word had still been searched.
    EXPECT_EQ(navigation.searchOrderedCardIds(), QStringList{contractCard});
}

// The agent command --------------------------------------------------------------------------------------------------

TEST_F(AgentCommandsTest, TheAgentCommandPrintsItsStepsAndItsOutcomeOrItsSentence)
{
    QString invoice, invoiceCard;
    fileCard(work, "发票.pdf", std::nullopt, &invoice, &invoiceCard);
    const auto coordinator = open();
    processEvents();

    const struct
    {
        const char *name;
        QList<FakeChatServer::Reply> replies;
        bool withModel;
        // Both the expected value and the switch between the two kinds of result: a "toolId" key
        // means a decision is expected, a "case" key an error.
        json check;
    } cases[] = {
        {"a read step, then a decision",
         {FakeChatServer::Reply::content(QStringLiteral(R"({"tool_call":{"toolId":"list_groups","params":{}}})")),
          FakeChatServer::Reply::content(QStringLiteral(
              R"({"final":{"invoke":{"toolId":"group-into","scope":{"currentSelection":{}},"params":{"groupName":"发票"}}}})"))},
         true, json{{"toolId", "group-into"}}},
        {"no model", {}, false, json{{"case", "providerUnavailable"}}},
        {"a failing service", {FakeChatServer::Reply::withStatus(500)}, true, json{{"case", "transport"}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Replies are used in the order they are queued: the tool call first, then the final
        // decision. For the failing service the fallback handler also answers 500, so a repeated
        // request would fail in the same way.
        for (const FakeChatServer::Reply &reply : row.replies)
            server.enqueue(reply);
        // A null provider is how the "no model" row reaches providerUnavailable without queueing a
        // reply.
        ModelCommandSpace space(*coordinator, row.withModel ? provider() : nullptr);
        const json printed = run(space, "agentCommand", {{"text", "把它们放进发票组"}, {"cards", ids({invoiceCard})}});
        if (row.check.contains("toolId")) {
            ASSERT_TRUE(printed.contains("result")) << printed.dump();
            // The decision is printed but not carried out, which is why the space still has no
            // groups at the end of the test.
            EXPECT_EQ(printed["result"]["outcome"]["decision"]["invoke"]["toolId"], "group-into") << printed.dump();
            // Two replies make one step: the tool call counts, the final decision does not.
            EXPECT_EQ(printed["result"]["stepCount"], 1);
            ASSERT_EQ(printed["steps"].size(), 1u);
            EXPECT_EQ(printed["steps"][0]["toolId"], "list_groups");
            EXPECT_EQ(printed["sends"], json::array({json{{"stepCount", 1}}}));
        } else {
            ASSERT_TRUE(printed.contains("error")) << printed.dump();
            EXPECT_EQ(printed["error"]["case"], row.check["case"]);
            EXPECT_FALSE(printed["error"]["text"].get<std::string>().empty());
            // An error still prints its list of steps, empty here because both failing rows stop
            // before a tool has run.
            EXPECT_EQ(printed["steps"], json::array());
        }
    }
    // Nothing of the space was changed by any of them.
    EXPECT_TRUE(SessionStore(queue).groups(sessionId).empty());
}

} // namespace
} // namespace zelvo::test
