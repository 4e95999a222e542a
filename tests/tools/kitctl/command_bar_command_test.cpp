// `kitctl command preview|humanize|log-unsupported` as processes: a decision through the pipeline with its refusal
// text, a failure's sentence, and the log's bytes and mode in a data folder of the test's own.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace zelvo {
namespace {

// The outcome of one run. `out` holds the parsed stdout, or a discarded JSON value when stdout was
// not JSON.
struct CommandBarRun
{
    int status = -1;
    nlohmann::json out;
};

// Starts kitctl with `command` put before `args`, feeds it `input` and collects the result. A
// default call passes no input and the test's own environment.
CommandBarRun runCommandBar(const QStringList &args, const QByteArray &input = {},
                            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("command")} + args);
    process.write(input);
    // Ends the child's stdin once the pending bytes are written; a child that reads to end of file
    // would otherwise wait until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    // The `false` turns off parse exceptions, so a run that prints no JSON can still be judged by
    // its exit status.
    return {process.exitCode(), nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false)};
}

// Pins the language, because the tests compare whole Chinese sentences. The rest of the system
// environment is kept.
QProcessEnvironment commandBarChinese()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    return environment;
}

TEST(CommandBarCommand, PreviewRunsTheDecisionOrShowsItsRefusal)
{
    // A bare member without its outer braces: each request opens the object with its decision and
    // appends this plus "}".
    const QByteArray space = R"("records":[{"id":"f1","path":"/s/a/x.pdf"},{"id":"f2","path":"/s/a/y.txt"}])";
    const CommandBarRun counted = runCommandBar(
        {QStringLiteral("preview")},
        R"({"decision":{"invoke":{"toolId":"count","scope":{"wholeSpace":{}},"params":{}}},)" + space + "}",
        commandBarChinese());
    ASSERT_EQ(counted.status, 0) << counted.out.dump();
    // The whole-space scope resolves to both records, f1 and f2, and that count of 2 is the number
    // in the message below.
    EXPECT_EQ(counted.out["produced"]["scope"], nlohmann::json::array({"f1", "f2"}));
    EXPECT_EQ(counted.out["produced"]["effect"], "message");
    EXPECT_EQ(counted.out["produced"]["result"]["message"], "命中 2 张");

    const CommandBarRun refused = runCommandBar(
        {QStringLiteral("preview")},
        R"({"decision":{"invoke":{"toolId":"group-stow","scope":{"currentSelection":{}},"params":{}}},)" + space + "}",
        commandBarChinese());
    // A refusal exits with 1 but still prints its error object on stdout, the stream `out` is
    // parsed from.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out["error"]["case"], "scopeUnsupported");
    EXPECT_EQ(refused.out["error"]["text"], "这个操作只支持整个空间，不能只对选中或筛选出的文件做。");
}

TEST(CommandBarCommand, HumanizeGivesTheSentenceAndTheRecovery)
{
    const CommandBarRun run =
        runCommandBar({QStringLiteral("humanize")},
                      R"({"kind":"router","case":"transport","provider":{"case":"builtinQuotaExhausted"}})",
                      commandBarChinese());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out["text"], "Zelvo 内置额度已用完；也可以改用自己的 Key。");
    EXPECT_EQ(run.out["builtinRecovery"], "exhausted");
}

TEST(CommandBarCommand, LogUnsupportedAppendsOwnerOnlyLines)
{
    const test::TempDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends the log into the temporary folder. Both runs share this environment, so the second
    // finds the first one's file.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Two fixed times, one minute apart, make the bytes predictable and show that the second run
    // appends instead of overwriting.
    for (const char *now : {"2025-03-01T08:30:00Z", "2025-03-01T08:31:00Z"}) {
        const CommandBarRun run = runCommandBar({QStringLiteral("log-unsupported"), QStringLiteral("--utterance"),
                                                 QStringLiteral("send a/b"), QStringLiteral("--reason"),
                                                 QStringLiteral("no mail"), QStringLiteral("--now"),
                                                 QString::fromLatin1(now)},
                                                {}, environment);
        ASSERT_EQ(run.status, 0) << run.out.dump();
    }
    const QString path = data.filePath(QStringLiteral("ai.zelvo.app/unsupported-events.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares raw bytes, so key order, the slash written as `\/` and the newline after the last
    // record all count.
    EXPECT_EQ(file.readAll(),
              QByteArray(R"({"timestamp":"2025-03-01T08:30:00Z","utterance":"send a\/b","reason":"no mail"})"
                         "\n"
                         R"({"timestamp":"2025-03-01T08:31:00Z","utterance":"send a\/b","reason":"no mail"})"
                         "\n"));
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits from `st_mode`, leaving the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
}

} // namespace
} // namespace zelvo
