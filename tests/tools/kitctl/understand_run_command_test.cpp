// `kitctl understand run|analyze-reply` run as a process: a batch on a database file against a loopback server
// (progress, results, a stop on the service), and the analysis stored for a reply.

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"
#include "tools/kitctl/database_access.h"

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

struct UrcRun
{
    int status = -1;
    // One entry for each non-blank line of output, in the order printed. A line that is not JSON
    // is kept as a discarded value, so it still counts in checks on the number of lines.
    std::vector<json> lines;
};

/// Runs `kitctl understand …` while this process's event loop keeps turning, so that the fake server answers it.
UrcRun runUnderstandVerb(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The key is set in the child's environment only, so this test process and later tests are not
    // affected.
    environment.insert(QStringLiteral("URC_TEST_KEY"), QStringLiteral("sk-run"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Limits the wait to two minutes. The loop is the timer's context object, so the timer is
    // dropped with it and cannot fire into a later run.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("understand")} + args);
    process.write(input);
    process.closeWriteChannel();
    // If the start has already failed, `finished` will not be emitted and the loop would turn
    // until the timer ends it.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Fails when the timer and not the child ended the loop; the exit code read next would then
    // mean nothing.
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    UrcRun run{process.exitCode(), {}};
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // Splitting at newlines leaves an empty piece after the last one, which must not be parsed
        // as JSON.
        if (!line.trimmed().isEmpty())
            run.lines.push_back(json::parse(line.toStdString(), nullptr, false));
    }
    return run;
}

TEST(UnderstandRunCommand, RunsABatchAndStopsOnTheService)
{
    test::TempDir dir;
    const QString database = dir.filePath(QStringLiteral("db.sqlite"));
    const QString first = dir.writeFile(QStringLiteral("first.txt"), "第一");
    const QString second = dir.writeFile(QStringLiteral("second.txt"), "第二");
    const QString third = dir.writeFile(QStringLiteral("third.txt"), "第三");
    {
        // The block releases this handle before the child process opens the same file.
        const std::shared_ptr<DatabaseQueue> db = kitctl::openDatabase(database, kitctl::DatabaseUse::CreateIfMissing);
        db->write([&](Database &writer) {
            int index = 0;
            for (const QString &path : {first, second, third}) {
                // The ids follow the order of the list, so first.txt is r1, second.txt is r2 and
                // third.txt is r3.
                test::insertRef(writer, {.id = QStringLiteral("r%1").arg(++index), .path = path, .mtime = 1});
            }
        });
    }
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // Replies are used in the order queued, one for each file: r1 succeeds, r2 gets a 500 and r3 a
    // 429. The test relies on one request for each file, because a retry would take the reply
    // meant for the next one.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral(R"({"summary":"概","purpose":"笔记","topic":"t","entities":["A"]})")));
    server.enqueue(FakeChatServer::Reply::withStatus(500, R"({"error":{"message":"boom"}})"));
    server.enqueue(FakeChatServer::Reply::withStatus(429));

    const UrcRun run = runUnderstandVerb({QStringLiteral("run"), QStringLiteral("--db"), database, QStringLiteral("--refs"),
                                          QStringLiteral("r1,r2,r3"), QStringLiteral("--base-url"), server.url(),
                                          QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--key-env"),
                                          QStringLiteral("URC_TEST_KEY")});
    // Stopping early on the service is still an orderly end of the batch, so the exit code is 0
    // and the stop is reported in the output.
    ASSERT_EQ(run.status, 0);
    std::vector<json> progress;
    std::vector<json> results;
    std::vector<json> stops;
    // Sorts the lines by kind. Order is checked within each kind, but not between progress and
    // results.
    for (const json &line : run.lines) {
        if (line.contains("progress"))
            progress.push_back(line["progress"]);
        else if (line.contains("result"))
            results.push_back(line["result"]);
        else if (line.contains("batchLevelStop"))
            stops.push_back(line["batchLevelStop"]);
    }
    // The first number counts the files already handled, so it starts at 0 and ends at 2. The
    // third file is announced although the stop keeps it from getting a result.
    EXPECT_EQ(progress, (std::vector<json>{json::array({0, 3, "first.txt"}), json::array({1, 3, "second.txt"}),
                                           json::array({2, 3, "third.txt"})}));
    // The 500 is charged to its file, which gets a result without a purpose, and the batch goes
    // on. The 429 concerns the service as a whole, so it ends the batch and r3 has no result.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["fileRefId"], "r1");
    EXPECT_EQ(results[0]["purpose"], "笔记");
    EXPECT_EQ(results[0]["extracted"], "第一");
    EXPECT_EQ(results[1]["fileRefId"], "r2");
    EXPECT_TRUE(results[1]["purpose"].is_null());
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["case"], "rateLimited");
    for (const FakeChatServer::Request &request : server.requests())
        EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer sk-run"));

    // Reads the file again after the child has exited, to show that the failure of r2 was stored
    // and not just printed. The query must find a row, because its value is dereferenced directly.
    const std::shared_ptr<DatabaseQueue> db = kitctl::openDatabase(database, kitctl::DatabaseUse::Existing);
    const auto error = db->read([](Database &reader) {
        return reader.fetchScalar(QStringLiteral("SELECT error FROM understanding WHERE file_ref_id = 'r2'"))->toText();
    });
    EXPECT_TRUE(error.startsWith(QStringLiteral("理解失败："))) << error.toStdString();

    // An id that is not in the database fails with 1, a fault found while running. The call after
    // it leaves out the provider options and fails with 2, a fault in the command line.
    EXPECT_EQ(runUnderstandVerb({QStringLiteral("run"), QStringLiteral("--db"), database, QStringLiteral("--refs"),
                                 QStringLiteral("nope"), QStringLiteral("--base-url"), server.url(),
                                 QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--key-env"),
                                 QStringLiteral("URC_TEST_KEY")})
                  .status,
              1);
    EXPECT_EQ(runUnderstandVerb({QStringLiteral("run"), QStringLiteral("--db"), database, QStringLiteral("--refs"),
                                 QStringLiteral("r1")})
                  .status,
              2);
}

TEST(UnderstandRunCommand, AnalyzeReplyShowsWhatIsStored)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        json expected;
    };
    // In the fenced reply the JSON is found behind other text, values are trimmed, the empty
    // entity is dropped and the missing topic becomes an empty string. The two failed replies have
    // null fields instead, and their `entities` is an empty array while `entitiesText` is null.
    // That array is written as `json::array()` because empty braces would give null.
    const std::vector<Case> cases = {
        {"fenced", "ok ```json\n{\"summary\":\" s \",\"purpose\":\"p\",\"entities\":[\" A \",\"\"]}\n```",
         {{"summary", "s"}, {"purpose", "p"}, {"topic", ""}, {"entities", {"A"}}, {"error", nullptr},
          {"succeeded", true}, {"entitiesText", "[\"A\"]"}}},
        {"blank", " \n", {{"summary", nullptr}, {"purpose", nullptr}, {"topic", nullptr}, {"entities", json::array()},
                          {"error", "理解为空：模型返回空响应"}, {"succeeded", false}, {"entitiesText", nullptr}}},
        {"no json", "sorry", {{"summary", nullptr}, {"purpose", nullptr}, {"topic", nullptr},
                              {"entities", json::array()}, {"error", "理解解析失败：非法 JSON"}, {"succeeded", false},
                              {"entitiesText", nullptr}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const UrcRun run = runUnderstandVerb({QStringLiteral("analyze-reply")}, testCase.reply);
        // A reply that cannot be analyzed is still a successful run of the command; the failure
        // shows in `error` and `succeeded`.
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_EQ(run.lines[0], testCase.expected);
    }
}

} // namespace
} // namespace zelvo
