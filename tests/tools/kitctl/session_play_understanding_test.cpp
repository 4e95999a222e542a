// The understanding operations of `kitctl session play`: metadata, the user's fields, and batches that stop on the
// service and record it on the space until a later file is understood.

#include "kit/base/ids.h"
#include "kit/database/card_record.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

/// Plays `script` while this process's event loop turns, so that a fake server here can answer the player.
std::vector<json> playUnderstanding(const QStringList &args, const json &script)
{
    QProcess process;
    // The player gets a copy of this process's environment plus one variable. The tests pass only
    // the variable's name through --key-env, so the value has to be set here before the start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELVO_PLAY_TEST_KEY"), QStringLiteral("sk-test"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Bounds the wait at 120 seconds. With the loop as context, a timer still pending when the
    // function returns is dropped with it and cannot touch a dead loop.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), args);
    process.write(QByteArray::fromStdString(script.dump()));
    // The channel closes once the pending script has been written, which gives the player its end
    // of input.
    process.closeWriteChannel();
    // A process that failed to start never emits finished, so entering the loop would sit out the
    // whole timeout. Waiting by waitForFinished instead would not turn this event loop, and the
    // fake server here could not answer.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Fails when the loop was left by the timer while the player still ran.
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<json> lines;
    // Output ending in a newline splits into a last empty piece, which is skipped. Parsing does
    // not throw: a line that is not JSON becomes a discarded value and keeps its place, so the
    // count still matches the steps.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(json::parse(line.toStdString(), nullptr, false));
    }
    return lines;
}

TEST(SessionPlayUnderstanding, UserFieldsMetadataAndABatchStopRecordedOnTheSpace)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    const QString path = dir.writeFile("plan.txt", "季度预算");
    {
        // The block lets go of the queue before the player is started on the same database file.
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space")});
            test::insertRef(db, {.id = QStringLiteral("R"), .space = QStringLiteral("S"), .path = path});
            test::insertCard(db, {.id = QStringLiteral("C"), .space = QStringLiteral("S"), .ref = QStringLiteral("R")});
        });
    }
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // The queued 429 is meant for the first request and the handler for the ones after it. The
    // order of the two understand steps in the script relies on this.
    server.enqueue(FakeChatServer::Reply::withStatus(429));
    server.setHandler([](const FakeChatServer::Request &) {
        return FakeChatServer::Reply::content(
            QStringLiteral(R"({"summary":"预算","purpose":"规划","topic":"财务","entities":["Q3"]})"));
    });
    // Each step answers with one line, so lines[n] belongs to step n, counted from 0. Steps 1 to 3
    // store the user's fields between two metadata reads; steps 5 and 7 are the batches, each
    // followed by a state read.
    const json script = json::array({
        {{"op", "understandingMetadata"}, {"ref", "R"}},
        {{"op", "setNote"}, {"ref", "R"}, {"note", "记得复核"}},
        {{"op", "setTags"}, {"ref", "R"}, {"tags", {"财务", "季度"}}},
        {{"op", "setFileSummary"}, {"ref", "R"}, {"summary", "我的摘要"}},
        {{"op", "understandingMetadata"}, {"ref", "R"}},
        {{"op", "understand"}, {"refs", {"R"}}},
        {{"op", "state"}},
        {{"op", "understand"}, {"refs", {"R"}}, {"force", true}},
        {{"op", "state"}},
        {{"op", "setTags"}, {"ref", "R"}},
    });
    const std::vector<json> lines =
        playUnderstanding({"session", "play", "--db", dbPath, "--space", "S", "--base-url", server.url(), "--model",
                           "m", "--key-env", "ZELVO_PLAY_TEST_KEY"},
                          script);
    // Fatal, because the checks below index up to lines[9].
    ASSERT_EQ(lines.size(), script.size());
    // Nothing has been stored for the file yet, so its metadata is null rather than an object with
    // empty fields.
    EXPECT_TRUE(lines[0]["understandingMetadata"].is_null());
    EXPECT_EQ(lines[1]["stored"], true);
    EXPECT_EQ(lines[2]["stored"], true);
    EXPECT_EQ(lines[3]["stored"], true);
    const json &metadata = lines[4]["understandingMetadata"];
    EXPECT_EQ(metadata["note"], "记得复核");
    EXPECT_EQ(metadata["tags"], json({"财务", "季度"}));
    // No batch has run at this step, so the summary can only be the one set in step 3.
    EXPECT_EQ(metadata["summary"], "我的摘要");
    EXPECT_EQ(metadata["summarySource"], "user");

    // A 429 stops the batch and is recorded on the space.
    EXPECT_EQ(lines[5]["understandingBatchStopError"]["case"], "rateLimited");
    EXPECT_EQ(lines[6]["state"]["understandingBatchStopError"]["case"], "rateLimited");
    // The next file understood clears it.
    ASSERT_EQ(lines[7]["results"].size(), 1u);
    // The user set no purpose, so this value can only have come from the server's reply.
    EXPECT_EQ(lines[7]["results"][0]["purpose"], "规划");
    EXPECT_TRUE(lines[8]["state"]["understandingBatchStopError"].is_null());
    // The last step leaves out its tags. It is refused on its own line, while the player still
    // exits with 0, as the helper expects.
    EXPECT_EQ(lines[9]["error"]["case"], "invalidArgument");
}

// The registry's requests on the user's word: a batch the service stops, its reason beside the file, a retry that
// understands it; without a model the request is refused as not configured.
TEST(SessionPlayUnderstanding, OnDemandBatchAndRetryOfAFile)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    const QString path = dir.writeFile("plan.txt", "季度预算");
    {
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space")});
            test::insertRef(db, {.id = QStringLiteral("R"), .space = QStringLiteral("S"), .path = path});
            test::insertCard(db, {.id = QStringLiteral("C"), .space = QStringLiteral("S"), .ref = QStringLiteral("R")});
        });
    }
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // Stops the on-demand batch in step 0, leaving the handler to answer the retry in step 2.
    server.enqueue(FakeChatServer::Reply::withStatus(429));
    server.setHandler([](const FakeChatServer::Request &) {
        return FakeChatServer::Reply::content(
            QStringLiteral(R"({"summary":"预算","purpose":"规划","topic":"财务","entities":["Q3"]})"));
    });
    const json script = json::array({
        {{"op", "understandOnDemand"}, {"refs", {"R", "nothing"}}},
        {{"op", "understandingBatchStopReason"}, {"ref", "R"}},
        {{"op", "retryUnderstanding"}, {"ref", "R"}},
        {{"op", "understandingMetadata"}, {"ref", "R"}},
        {{"op", "state"}},
    });
    const std::vector<json> lines =
        playUnderstanding({"session", "play", "--db", dbPath, "--space", "S", "--base-url", server.url(), "--model",
                           "m", "--key-env", "ZELVO_PLAY_TEST_KEY"},
                          script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["understandingBatchStopError"]["case"], "rateLimited") << lines[0].dump();
    // Two ids were asked for, but only R exists in the space. The total is therefore 1, and [0, 1]
    // means none of one file done.
    EXPECT_EQ(lines[0]["progress"][0], json({0, 1}));
    // The reason is read by file in a separate step, after the batch has ended.
    EXPECT_EQ(lines[1]["reason"]["case"], "rateLimited");
    EXPECT_TRUE(lines[2]["understandingBatchStopError"].is_null()) << lines[2].dump();
    // By the time the retry's line is printed, the file is no longer listed as being retried.
    EXPECT_EQ(lines[2]["retryingUnderstandingRefIds"], json::array());
    EXPECT_EQ(lines[3]["understandingMetadata"]["purpose"], "规划");
    EXPECT_TRUE(lines[4]["state"]["understandingBatchStopError"].is_null());

    // A second player on the same database, started without a server address, model or key. R
    // already has its understanding from the first run.
    const std::vector<json> bare = playUnderstanding(
        {"session", "play", "--db", dbPath, "--space", "S"},
        json::array({{{"op", "understandOnDemand"}, {"refs", {"R"}}}, {{"op", "retryUnderstanding"}, {"ref", "R"}}}));
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0]["error"]["case"], "notConfigured") << bare[0].dump();
    // Unlike the on-demand batch, a retry without a model prints a line with no error in it.
    EXPECT_FALSE(bare[1].contains("error")) << bare[1].dump();
}

} // namespace
} // namespace zelvo
