// Understanding on the user's word through the registry, end to end: real files, a space on a temporary database and
// a loopback chat-completions server whose first answer fails and whose later ones succeed.

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/core/command_gate_error.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/database/understanding_record.h"
#include "kit/store/session_store.h"
#include "tests/kit/commands/model_command_space.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/pool_drain.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using nlohmann::json;

// The handler's default answer. The tests compare the stored purpose with "规划", so a change to
// that value here has to be made in their assertions too.
const QString kUnderstandingReply =
    QStringLiteral(R"({"summary":"预算","purpose":"规划","topic":"财务","entities":["Q3"]})");

// Each test drives commands against a real coordinator and checks two ends: the JSON the command
// answers with, and the row left in the database. The model side is a real provider pointed at the
// loopback server, so failures are made by queueing a reply on the server, not by replacing the
// provider.
class UnderstandingCommandsTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        ASSERT_TRUE(server.start());
        // These memories are reached through a static call and not through one provider, so what
        // one test's replies taught could otherwise carry over into the next test.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
        // Replies put in with enqueue are used up first; the handler answers the requests after
        // them. A test therefore queues only its failure and gets success from then on.
        server.setHandler([](const FakeChatServer::Request &) {
            return FakeChatServer::Reply::content(kUnderstandingReply);
        });
    }

    std::shared_ptr<ModelProvider> provider() const
    {
        return std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"),
                                                          QStringLiteral("text-model"),
                                                          ModelReasoningProfile::Balanced);
    }

    // Runs the command, then lets the worker pools and the event queue run dry, so that rows and
    // coordinator state have settled before the caller looks at them. When the command throws, the
    // draining is skipped and the exception reaches the test.
    json run(CommandSpace &space, const char *id, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        json result = CommandRegistry::run(*command, space, arguments);
        drainPoolsServingEvents();
        processEvents();
        return result;
    }

    // An empty result means no row exists, which the tests keep apart from a row that exists but
    // has no purpose.
    std::optional<UnderstandingRecord> row(const QString &refId)
    {
        return queue->read([&](Database &db) { return UnderstandingRecord::fetchOne(db, refId); });
    }

    TempDir work;
    FakeChatServer server;
};

TEST_F(UnderstandingCommandsTest, AFailedBatchIsTheFilesReasonUntilARetryUnderstandsIt)
{
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    QString plan;
    fileCard(work, "plan.txt", std::nullopt, &plan);
    const QString gone = addRef("/nowhere/gone.txt", "missing");
    addCard(gone);
    const auto coordinator = open();
    processEvents();
    ModelCommandSpace space(*coordinator, provider());

    // The missing file is named first and still drops out, so the answer is a filtered list and
    // not an echo of the argument.
    EXPECT_EQ(run(space, "understandableRefIds", {{"refs", {gone.toStdString(), plan.toStdString()}}})["refs"],
              json({plan.toStdString()}));

    // The service is out of breath: the batch stops, and the stop is the reason shown beside the file.
    server.enqueue(FakeChatServer::Reply::withStatus(429));
    const json first = run(space, "understandOnDemand", {{"refs", {plan.toStdString(), gone.toStdString()}}});
    EXPECT_EQ(first["understandingBatchStopError"]["case"], "rateLimited") << first.dump();
    EXPECT_EQ(first["retryingUnderstandingRefIds"], json::array());
    ASSERT_FALSE(first["progress"].empty()) << first.dump();
    // Progress pairs are files done and files in total. Two refs were asked for but the missing
    // one is not counted, so the batch starts at 0 of 1.
    EXPECT_EQ(first["progress"][0], json({0, 1}));
    EXPECT_EQ(run(space, "understandingBatchStopReason", {{"ref", plan.toStdString()}})["reason"]["case"],
              "rateLimited");
    // The missing file was never part of the batch, so the batch's stop is not its reason.
    EXPECT_TRUE(run(space, "understandingBatchStopReason", {{"ref", gone.toStdString()}})["reason"].is_null());
    // Holds both when no row was written and when one was written without a purpose.
    EXPECT_FALSE(row(plan) && row(plan)->purpose);

    // The retry is answered: the file is understood and the stop is gone.
    const json retried = run(space, "retryUnderstanding", {{"ref", plan.toStdString()}});
    EXPECT_TRUE(retried["understandingBatchStopError"].is_null()) << retried.dump();
    EXPECT_EQ(retried["retryingUnderstandingRefIds"], json::array());
    const std::optional<UnderstandingRecord> stored = row(plan);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->purpose, "规划");
    EXPECT_EQ(stored->error, std::nullopt);
    EXPECT_TRUE(run(space, "understandingBatchStopReason", {{"ref", plan.toStdString()}})["reason"].is_null());
    // One request for the 429 and one for the retry: the limited answer was not repeated by
    // itself, and nothing was sent for the missing file.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(row(gone), std::nullopt);
}

// A file that failed on its own is understood again, forced, when the user asks for it with the rest.
TEST_F(UnderstandingCommandsTest, AFileThatFailedIsAskedAboutAgainWithTheNewOnes)
{
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    QString failed;
    QString fresh;
    fileCard(work, "failed.txt", std::nullopt, &failed);
    fileCard(work, "fresh.txt", std::nullopt, &fresh);
    const auto coordinator = open();
    processEvents();
    ModelCommandSpace space(*coordinator, provider());

    // The server answers normally here, but the text cannot be parsed. That fails this one file
    // and leaves an error in its row, unlike the 429 above, which stops the batch.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral("not json at all")));
    run(space, "understandOnDemand", {{"refs", {failed.toStdString()}}});
    ASSERT_TRUE(row(failed));
    EXPECT_FALSE(row(failed)->purpose);
    EXPECT_FALSE(row(failed)->error.value_or(QString()).trimmed().isEmpty()) << "the file's failure is stored";

    const json both = run(space, "understandOnDemand", {{"refs", {failed.toStdString(), fresh.toStdString()}}});
    // The last pair is 2 of 2: the file with a stored failure counts again beside the new one.
    // Were it skipped as already handled, the total would be 1.
    EXPECT_EQ(both["progress"].back(), json({2, 2})) << both.dump();
    for (const QString &ref : {failed, fresh}) {
        ASSERT_TRUE(row(ref));
        EXPECT_EQ(row(ref)->purpose, "规划");
    }
}

TEST_F(UnderstandingCommandsTest, RequestsAreRefusedWithTheirReasons)
{
    QString plan;
    fileCard(work, "plan.txt", std::nullopt, &plan);
    auto coordinator = open();
    processEvents();

    // No model chosen: not configured, and a retry ends without a word.
    CommandSpace bare(*coordinator);
    EXPECT_THROW(run(bare, "understandOnDemand", {{"refs", {plan.toStdString()}}}), ModelProviderError);
    // Unlike the request above, a retry without a model does not throw; it answers with an empty
    // list.
    EXPECT_TRUE(run(bare, "retryUnderstanding", {{"ref", plan.toStdString()}})["retryingUnderstandingRefIds"].empty());

    // The space's language cannot be read.
    execute("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('language_anchor', 'xx')");
    ModelCommandSpace space(*coordinator, provider());
    // Caught by hand because the message is checked as well as the type. An exception of another
    // type leaves the test body, and GoogleTest reports it as a failure.
    try {
        run(space, "understandOnDemand", {{"refs", {plan.toStdString()}}});
        ADD_FAILURE() << "an unreadable language refuses the request";
    } catch (const CommandGateError &error) {
        EXPECT_EQ(error.message(), "空间数据暂时无法写入，命令已取消，请稍后重试");
    }
    // Covers all three attempts: each ended before a request went out, and none left a row behind.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(row(plan), std::nullopt);
}

} // namespace
} // namespace zelvo::test
