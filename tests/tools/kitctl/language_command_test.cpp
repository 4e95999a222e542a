// `kitctl language …` run as a process on a temporary database: status, preview, the guarded change, failures, and
// the regeneration against a fake model service on 127.0.0.1.

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

// Drives the language subcommand as a child process on a database seeded in this process, and
// checks its exit codes and the JSON lines it prints. The fixture migrates a new database for each
// test, analysedFile fills it, withDb points the child at the same file, and runLanguage collects
// the result. State passes from one run to the next through that file, so the change that queues
// files must come before the resume that works on them. The resume test also serves a fake chat
// model from here, which needs this process's event loop to turn while the child runs.
struct LanguageRun
{
    int status = -1;
    std::vector<json> lines;
};

/// Runs `kitctl language …` while this process's event loop turns, so that a fake server here can answer it.
LanguageRun runLanguage(const QStringList &args, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The socket path does not exist, so a D-Bus client in the child finds no session bus and the
    // test stays off the user's own desktop.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // Asks for Chinese whatever the machine's own setting, since the resume test compares a
    // Chinese message word for word.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    // Applied last, so a caller's variable wins over the inherited ones and the two above.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Upper limit of two minutes: the timer ends the loop, and the state check after it then fails
    // instead of the test hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("language")} + args);
    // A process that fails to start never emits finished, so entering the loop then would only
    // wait for the timer.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    LanguageRun run{process.exitCode(), {}};
    // The output is one JSON document per line. The newline at the end leaves an empty last piece,
    // which is skipped.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // With exceptions off, a line that is not JSON becomes a discarded value and still counts
        // in lines.size().
        if (!line.isEmpty())
            run.lines.push_back(json::parse(line.toStdString(), nullptr, false));
    }
    return run;
}

class LanguageCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
    }

    // Sets up a file that already counts as analysed: a real file on disk, its ref, and an
    // understanding row at stage 'done'. The returned id lets a test match output lines to this
    // file.
    QString analysedFile(const QString &name)
    {
        const QString path = dir.writeFile(name, "季度预算与采购计划");
        const QString id = newIdentifier();
        queue->write([&](Database &db) {
            test::insertRef(db, {.id = id, .path = path});
            db.execute("INSERT INTO understanding (file_ref_id, purpose, pipeline_stage) VALUES (?, '旧', 'done')",
                       {id});
        });
        return id;
    }

    QStringList withDb(QStringList args) const { return args << QStringLiteral("--db") << dbPath; }

    test::TempDir dir;
    QString dbPath;
    // Declared after dir, so it is destroyed first and the test lets go of the database before its
    // folder object goes away.
    std::shared_ptr<DatabaseQueue> queue;
};

// A change goes through only if the expected language, generation and count match what the
// database holds. Before the first change these are "none" for the null language, "initial", and
// the number of analysed files, here 2.
TEST_F(LanguageCommand, StatusPreviewAndAGuardedChange)
{
    analysedFile("a.txt");
    analysedFile("b.txt");
    const LanguageRun status = runLanguage(withDb({"status"}));
    ASSERT_EQ(status.status, 0);
    ASSERT_EQ(status.lines.size(), 1u);
    EXPECT_EQ(status.lines[0]["status"]["generation"], "initial");
    EXPECT_TRUE(status.lines[0]["status"]["language"].is_null());

    const LanguageRun preview = runLanguage(withDb({"preview", "en"}));
    ASSERT_EQ(preview.status, 0);
    EXPECT_EQ(preview.lines[0]["preview"]["count"], 2);
    EXPECT_EQ(preview.lines[0]["preview"]["unchanged"], false);

    // A count that no longer matches: refused with the section's text, nothing written.
    const LanguageRun stale = runLanguage(withDb({"change", "en", "--expected-language", "none",
                                                  "--expected-generation", "initial", "--expected-count", "3"}));
    EXPECT_NE(stale.status, 0);
    const LanguageRun unchanged = runLanguage(withDb({"status"}));
    EXPECT_TRUE(unchanged.lines[0]["status"]["language"].is_null());

    const LanguageRun changed = runLanguage(withDb({"change", "en", "--expected-language", "none",
                                                    "--expected-generation", "initial", "--expected-count", "2"}));
    ASSERT_EQ(changed.status, 0);
    EXPECT_EQ(changed.lines[0]["status"]["language"], "en");
    // The change only queues the files: with no model run yet, both of the 2 are still remaining.
    EXPECT_EQ(changed.lines[0]["status"]["total"], 2);
    EXPECT_EQ(changed.lines[0]["status"]["remaining"], 2);
    // The change replaces "initial" with a new generation of 36 characters, the length of a UUID
    // written with hyphens.
    EXPECT_EQ(changed.lines[0]["status"]["generation"].get<std::string>().size(), 36u);

    // The guard values that worked a moment ago are now out of date, as the language is "en" and
    // the generation has moved on, so using them again is refused.
    EXPECT_NE(runLanguage(withDb({"change", "zh-Hans", "--expected-language", "none", "--expected-generation",
                                  "initial", "--expected-count", "2"}))
                  .status,
              0);
    EXPECT_NE(runLanguage(withDb({"preview", "fr"})).status, 0);
}

TEST_F(LanguageCommand, ResumeUnderstandsQueuedFilesAndMarksUnreadableOnes)
{
    const QString good = analysedFile("good.txt");
    const QString gone = analysedFile("gone.txt");
    // Only the file on disk goes. Its rows stay, so the change below must still expect 2 files.
    ASSERT_TRUE(QFile::remove(dir.filePath("gone.txt")));
    ASSERT_EQ(runLanguage(withDb({"change", "en", "--expected-language", "none", "--expected-generation", "initial",
                                  "--expected-count", "2"}))
                  .status,
              0);

    FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const FakeChatServer::Request &) {
        return FakeChatServer::Reply::content(QStringLiteral(
            R"({"summary":"Budget plan","purpose":"Plan purchases","topic":"Budget","entities":["Q3"]})"));
    });
    QProcessEnvironment environment;
    // The option --key-env takes the name of a variable, so the key travels in the environment and
    // not on the command line.
    environment.insert(QStringLiteral("ZELVO_LANGUAGE_TEST_KEY"), QStringLiteral("sk-test"));
    const LanguageRun resumed =
        runLanguage(withDb({"resume", "--base-url", server.url(), "--model", "m", "--key-env", "ZELVO_LANGUAGE_TEST_KEY"}),
                    environment);
    ASSERT_EQ(resumed.status, 0);
    bool sawUnavailable = false;
    bool sawResult = false;
    // Progress lines are told apart by the key they carry, so the loop does not depend on which
    // file is handled first.
    for (const json &line : resumed.lines) {
        if (line.contains("unavailable"))
            sawUnavailable = line["unavailable"] == gone.toStdString();
        if (line.contains("result")) {
            sawResult = line["result"]["fileRefId"] == good.toStdString();
            EXPECT_EQ(line["result"]["purpose"], "Plan purchases");
        }
    }
    EXPECT_TRUE(sawUnavailable);
    EXPECT_TRUE(sawResult);
    // The last line is the closing status. Of the 2 queued files one was completed, and the
    // removed one still counts as remaining.
    const json &end = resumed.lines.back();
    EXPECT_EQ(end["status"]["remaining"], 1);
    EXPECT_EQ(end["status"]["completed"], 1);
    EXPECT_EQ(end["message"], "部分文件尚未更新。请检查文件是否可访问及 AI 服务状态，然后继续更新。");

    // A new process reads the failure back, which shows that the resume stored it in the database
    // and did not just print it.
    const LanguageRun failures = runLanguage(withDb({"failures"}));
    ASSERT_EQ(failures.status, 0);
    ASSERT_EQ(failures.lines[0]["failures"].size(), 1u);
    EXPECT_EQ(failures.lines[0]["failures"][0]["reason"], "unavailable");
    EXPECT_EQ(failures.lines[0]["failures"][0]["name"], "gone.txt");
}

// The change first leaves one file waiting, so the resume has work to do and must fail for lack of
// a base URL, model and key.
TEST_F(LanguageCommand, ResumeWithoutAServiceSaysSo)
{
    analysedFile("a.txt");
    ASSERT_EQ(runLanguage(withDb({"change", "en", "--expected-language", "none", "--expected-generation", "initial",
                                  "--expected-count", "1"}))
                  .status,
              0);
    EXPECT_NE(runLanguage(withDb({"resume"})).status, 0);
}

} // namespace
} // namespace zelvo
