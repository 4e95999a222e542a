/*
 * Runs CodexContextTaskList against shell scripts that play the part of the tool. The fixture
 * writes a script at the bundled tool's place in a temporary folder; fetch starts it and exchanges
 * one JSON message per line, and the script appends what it reads to a file that the test inspects
 * afterwards. A script must therefore be written before fetch or load is called. The tests cover
 * the exchange itself, tools that answer badly or not at all, the environment handed down, the
 * choice of the tool, and the delivery through a future.
 */
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/codex_context_task_list.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

// One id is written in digits and the other in capital letters. Comparisons go through QUuid, so
// the case of the letters has no effect on them.
constexpr const char *kTaskA = "11111111-2222-4333-8444-555555555555";
constexpr const char *kTaskB = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

/// A folder application whose tool is a shell script; what the tool read is kept in "received.txt".
class TaskListFixture : public ::testing::Test
{
protected:
    QString application() const { return dir.filePath(QStringLiteral("Codex")); }
    QString received() const { return dir.filePath(QStringLiteral("received.txt")); }

    /// Writes the tool with `body` after a line that records the first request; `@REC@` stands for the record.
    QString writeTool(const QString &body, bool recordFirst = true)
    {
        QString script = QStringLiteral("#!/bin/sh\n");
        // `read -r` leaves backslashes alone and `printf '%s\n'` prints the line as it came, so
        // the record can be parsed as JSON again. The script also waits here until the first
        // request arrives, before it runs `body`.
        if (recordFirst)
            script += QStringLiteral("read -r line; printf '%s\\n' \"$line\" >> '@REC@'\n");
        script += body;
        // Done after the body is appended, so that the marks inside the body are replaced as well.
        script.replace(QStringLiteral("@REC@"), received());
        const QString path =
            dir.writeFile(QStringLiteral("Codex/") + QString::fromLatin1(CodexContextTaskList::kBundledToolPath),
                          script.toUtf8());
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }

    // The script appends, so messages of several runs add up unless the file is removed in
    // between. A missing file gives an empty list. A line that is no JSON makes parse throw, which
    // fails the test.
    QList<nlohmann::json> receivedMessages() const
    {
        QFile file(received());
        QList<nlohmann::json> messages;
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                messages.append(nlohmann::json::parse(line.toStdString()));
        return messages;
    }

    // Passes only if the call throws AgentContextFailure with the case TaskListUnavailable. A
    // normal return is reported as a failure, and an exception of another type is not caught here
    // and ends the test as failed.
    static void expectUnavailable(const std::function<void()> &call)
    {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const AgentContextFailure &failure) {
            EXPECT_EQ(failure.failureCase(), AgentContextFailure::Case::TaskListUnavailable);
        }
    }

    test::TempDir dir;
};

/// The answer to "initialize", then the list request read and answered: `listReply` is printed as it stands.
QString answeringBody(const QString &listReply)
{
    // The first line printed is a notification without an id, which the reader has to pass over
    // before the answer to request 1. The two reads that follow take the "initialized"
    // notification and the list request. Together with the line writeTool records, that makes
    // three messages in the record.
    return QStringLiteral("printf '{\"method\":\"started\"}\\n{\"id\":1,\"result\":{}}\\n'\n"
                          "read -r line; printf '%s\\n' \"$line\" >> '@REC@'\n"
                          "read -r line; printf '%s\\n' \"$line\" >> '@REC@'\n")
        + listReply;
}

TEST_F(TaskListFixture, ExchangeSkipsNotificationsJoinsSplitLinesAndFiltersTasks)
{
    // One message split over two writes, and several messages in one write.
    const QString reply = QStringLiteral(
        "printf '{\"method\":\"progress\"}\\n{\"id\":\"2\",\"result\":{}}\\n{\"id\":3,\"result\":{}}\\n{\"id\":2,\"res'\n"
        "sleep 0.2\n"
        "cat <<'EOF'\n"
        "ult\":{\"nextCursor\":\"next page\",\"data\":["
        "{\"id\":\"%1\",\"cwd\":\"/work/a\",\"path\":\"/p\",\"name\":\"<b>Fix</b> &amp; ship\"},"
        "{\"id\":\"%2\",\"cwd\":\"/work/b\",\"path\":\"/p\",\"ephemeral\":\"yes\",\"canAcceptDirectInput\":true},"
        "{\"id\":\"not-a-uuid\",\"cwd\":\"/w\",\"path\":\"/p\"},"
        "{\"id\":\"{%1}\",\"cwd\":\"/w\",\"path\":\"/p\"},"
        "{\"id\":\"%1\",\"cwd\":\"relative\",\"path\":\"/p\"},"
        "{\"id\":\"%1\",\"cwd\":\"/w\"},"
        "{\"id\":\"%1\",\"cwd\":\"/w\",\"path\":\"/p\",\"ephemeral\":true},"
        "{\"id\":\"%1\",\"cwd\":\"/w\",\"path\":\"/p\",\"canAcceptDirectInput\":false}"
        "]}}\n"
        "EOF\n"
        "sleep 5\n")
                              .arg(QLatin1String(kTaskA), QLatin1String(kTaskB));
    // The first printf stops in the middle of a message, at `"res`, and 0.2 seconds later the
    // here-document goes on with `ult":`. Before that come a notification, an answer whose id is
    // the string "2", and one with id 3; none of them may be taken as the answer to request 2.
    const QString tool = writeTool(answeringBody(reply));

    // The 10 is the time limit in seconds, not a page size; the size asked for is the 50 in the
    // request checked below.
    const CodexContextTaskList::Page page = CodexContextTaskList::fetch(tool, std::nullopt, 10);
    // Two of eight entries stay. The others fall out for an id that is no UUID, an id in braces, a
    // relative directory, a missing path, "ephemeral" being true, and "canAcceptDirectInput" being
    // false. The string "yes" for "ephemeral" does not count as true, so the second entry stays.
    ASSERT_EQ(page.tasks.size(), 2);
    EXPECT_EQ(page.tasks.at(0).id, QUuid(QLatin1String(kTaskA)));
    // Markup is text like any other: kept exactly, never interpreted here.
    EXPECT_EQ(page.tasks.at(0).name, QStringLiteral("<b>Fix</b> &amp; ship"));
    EXPECT_EQ(page.tasks.at(0).directory, QStringLiteral("/work/a"));
    EXPECT_EQ(page.tasks.at(1).id, QUuid(QLatin1String(kTaskB)));
    EXPECT_FALSE(page.tasks.at(1).name.has_value());
    EXPECT_EQ(page.nextCursor, QStringLiteral("next page"));

    const QList<nlohmann::json> messages = receivedMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.at(0),
              (nlohmann::json{{"id", 1},
                              {"method", "initialize"},
                              {"params", {{"clientInfo", {{"name", "zelvo_materials"}, {"version", "1.0"}}}}}}));
    // A notification carries no id and gets no answer, so the client may send the list request
    // right after it.
    EXPECT_EQ(messages.at(1), (nlohmann::json{{"method", "initialized"}}));
    EXPECT_EQ(messages.at(2)["id"], 2);
    EXPECT_EQ(messages.at(2)["method"], "thread/list");
    // Compares the whole object, which also shows that no "cursor" key is sent when the caller
    // gives none.
    EXPECT_EQ(messages.at(2)["params"],
              (nlohmann::json{{"limit", 50},
                              {"archived", false},
                              {"sortKey", "updated_at"},
                              {"sourceKinds", {"cli", "vscode", "appServer"}},
                              {"useStateDbOnly", true}}));
}

TEST_F(TaskListFixture, GivenCursorIsSentAsItStands)
{
    const QString tool =
        writeTool(answeringBody(QStringLiteral("printf '{\"id\":2,\"result\":{\"data\":[],\"nextCursor\":null}}\\n'\n")));
    // The slash and the plus sign would change under URL encoding, so the cursor shows any such
    // step. The answer's null "nextCursor" must read as no further page.
    const CodexContextTaskList::Page page = CodexContextTaskList::fetch(tool, QStringLiteral("c/2+3"), 10);
    EXPECT_TRUE(page.tasks.isEmpty());
    EXPECT_FALSE(page.nextCursor.has_value());
    const QList<nlohmann::json> messages = receivedMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.at(2)["params"]["cursor"], "c/2+3");
}

// One script and the limits for its run. The body starts after the first request has been read.
struct MisbehavingTool
{
    const char *name;
    QString body;
    double timeoutSeconds;
    /// The call must end well before this.
    qint64 withinMs;
};

TEST_F(TaskListFixture, MisbehavingToolsFailClearlyAndSoon)
{
    // In the rows that end in "sleep 5" with a 10 second limit, 5000 ms can be met only by failing
    // on the bad answer itself, not by waiting for the script or the limit. The silent tool and
    // the one that ignores TERM have to be cut off by their short limits. The long line is 9 *
    // 1048576 = 9437184 bytes and must be given up before its 20 seconds are over.
    const QList<MisbehavingTool> tools{
        {"error answer to initialize", QStringLiteral("printf '{\"id\":1,\"error\":{\"code\":-1}}\\n'; sleep 5\n"), 10,
         5000},
        {"error with another id", QStringLiteral("printf '{\"id\":3,\"error\":{}}\\n'; sleep 5\n"), 10, 5000},
        {"not JSON", QStringLiteral("printf 'hello\\n'; sleep 5\n"), 10, 5000},
        {"empty line", QStringLiteral("printf '\\n'; sleep 5\n"), 10, 5000},
        {"JSON that is no object", QStringLiteral("printf '[1]\\n'; sleep 5\n"), 10, 5000},
        {"nested too deep", QStringLiteral("printf '%s\\n' '") + QString(100, u'[') + QString(100, u']')
                                + QStringLiteral("'; sleep 5\n"),
         10, 5000},
        {"list result no object", answeringBody(QStringLiteral("printf '{\"id\":2,\"result\":[]}\\n'; sleep 5\n")), 10,
         5000},
        {"data element no object",
         answeringBody(QStringLiteral("printf '{\"id\":2,\"result\":{\"data\":[1]}}\\n'; sleep 5\n")), 10, 5000},
        {"exits at once", QStringLiteral("exit 0\n"), 10, 5000},
        {"ends before the page", answeringBody(QStringLiteral("exit 0\n")), 10, 5000},
        {"silent", QStringLiteral("sleep 30\n"), 0.6, 4000},
        {"ignores the termination request",
         QStringLiteral("trap '' TERM\nwhile :; do sleep 0.1; done\n"), 0.3, 4000},
        {"9 MiB without a line feed", QStringLiteral("head -c 9437184 /dev/zero | tr '\\0' 'x'; sleep 5\n"), 20,
         15000},
    };
    for (const MisbehavingTool &tool : tools) {
        SCOPED_TRACE(tool.name);
        // Scripts append to this file, so without the removal the count of one tool would include
        // the messages of those before it.
        QFile::remove(received());
        const QString path = writeTool(tool.body);
        QElapsedTimer timer;
        // The measured time covers the whole call, including the ending of the tool.
        timer.start();
        expectUnavailable([&] { CodexContextTaskList::fetch(path, std::nullopt, tool.timeoutSeconds); });
        EXPECT_LT(timer.elapsed(), tool.withinMs);
        if (QLatin1String(tool.name) == QLatin1String("error answer to initialize")) {
            EXPECT_EQ(receivedMessages().size(), 1) << "nothing sent after the failed initialize";
        }
    }
}

TEST_F(TaskListFixture, AToolThatIgnoresTerminationIsKilledAfterTheGrace)
{
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // `$$` is the process id of the shell, written before the endless loop starts. With TERM
    // ignored, the loop does not end on a polite request.
    const QString path =
        writeTool(QStringLiteral("trap '' TERM\necho $$ > '%1'\nwhile :; do sleep 0.1; done\n").arg(pidFile));
    expectUnavailable([&] { CodexContextTaskList::fetch(path, std::nullopt, 0.5); });
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    // Also guards the next call: a text that is no number gives 0, and kill with pid 0 addresses
    // the test's own process group.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A process that has ended
    // but was not waited for still exists in this sense, so the tool must have been reaped as
    // well.
    EXPECT_NE(::kill(pid, 0), 0) << "still running";
}

TEST_F(TaskListFixture, TheToolSeesOnlyTheHelperEnvironment)
{
    test::ScopedEnv env;
    // The first two variables must not reach the tool, the next two must. This way the test sees
    // both a filter that passes too much and one that passes too little.
    env.set("ZELVO_RELAY_BASE_URL", "http://127.0.0.1:9/");
    env.set("OPENAI_API_KEY", "sk-secret");
    env.set("LC_TIME", "C");
    env.set("XDG_CONFIG_HOME", "/tmp/xdg-config");
    const QString dump = dir.filePath(QStringLiteral("env.txt"));
    const QString path = writeTool(QStringLiteral("env > '%1'\n").arg(dump) + QStringLiteral("exit 0\n"));
    // The script exits without answering, so the fetch fails as expected, but by then the dump has
    // been written.
    expectUnavailable([&] { CodexContextTaskList::fetch(path, std::nullopt, 10); });
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seen = file.readAll();
    EXPECT_FALSE(seen.contains("ZELVO_RELAY_BASE_URL")) << seen.constData();
    EXPECT_FALSE(seen.contains("sk-secret"));
    EXPECT_FALSE(seen.contains("QT_QPA_PLATFORM"));
    // The line feeds around the text keep a variable whose name merely ends in "LC_TIME" from
    // matching; the second form covers the first line of the dump.
    EXPECT_TRUE(seen.contains("\nLC_TIME=C\n") || seen.startsWith("LC_TIME=C\n"));
    EXPECT_TRUE(seen.contains("XDG_CONFIG_HOME=/tmp/xdg-config"));
    EXPECT_TRUE(seen.contains("PATH="));
}

TEST_F(TaskListFixture, OnlyAToolOnlyItsOwnerCanChangeIsRun)
{
    const QString tool = writeTool(QStringLiteral("exit 0\n"));
    EXPECT_EQ(CodexContextTaskList::toolPath(application()), tool);
    // 0775 lets the group write, 0757 lets everyone else write, and 0644 cannot be executed. The
    // trace prints the mode in decimal, so 0775 shows as 509.
    for (const mode_t mode : {mode_t(0775), mode_t(0757), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        ::chmod(QFile::encodeName(tool).constData(), mode);
        expectUnavailable([&] { CodexContextTaskList::toolPath(application()); });
    }
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    // Giving a file to another user needs root, so this part runs only then. The mode is back at
    // 0755, which leaves the foreign owner as the one reason for the refusal.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(tool).constData(), 54321, 54321), 0);
        expectUnavailable([&] { CodexContextTaskList::toolPath(application()); });
    }
    expectUnavailable([&] { CodexContextTaskList::toolPath(dir.filePath(QStringLiteral("Nothing"))); });
}

TEST_F(TaskListFixture, ADesktopEntryFindsTheToolBesideItsProgramOrOnThePath)
{
    const QString program = dir.writeFile(QStringLiteral("opt/codex-app/codex-desktop"), "#!/bin/sh\n");
    const QString beside = dir.writeFile(QStringLiteral("opt/codex-app/codex"), "#!/bin/sh\n");
    const QString onPath = dir.writeFile(QStringLiteral("bin/codex"), "#!/bin/sh\n");
    for (const QString &file : {program, beside, onPath})
        ::chmod(QFile::encodeName(file).constData(), 0755);
    // Exec names "codex-desktop" in quotes and with a field code, so the program's path has to be
    // parsed out of the line before its folder can be searched for "codex".
    const QString entry = dir.writeFile(
        QStringLiteral("applications/com.openai.codex.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Codex\nExec=\"%1\" %U\n").arg(program).toUtf8());
    EXPECT_EQ(CodexContextTaskList::toolPath(entry), beside);

    test::ScopedEnv env;
    env.set("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))));
    // With the neighbour gone, the search has to go on to PATH, which now holds nothing but the
    // folder of `onPath`.
    ASSERT_TRUE(QFile::remove(beside));
    EXPECT_EQ(CodexContextTaskList::toolPath(entry), onPath);
}

TEST_F(TaskListFixture, LoadAnswersOnItsFuture)
{
    writeTool(answeringBody(QStringLiteral(
        "printf '{\"id\":2,\"result\":{\"data\":[{\"id\":\"%1\",\"cwd\":\"/w\",\"path\":\"/p\"}]}}\\n'\n")
                                .arg(QLatin1String(kTaskA))));
    // Takes the application and not the tool's path, so finding the tool is part of what load
    // does.
    QFuture<CodexContextTaskList::Page> future = CodexContextTaskList::load(application(), std::nullopt);
    future.waitForFinished();
    ASSERT_EQ(future.result().tasks.size(), 1);
    EXPECT_EQ(future.result().tasks.at(0).directory, QStringLiteral("/w"));

    // The call itself stands outside the check and must not throw: the failure has to travel in
    // the future and come out when it is waited for.
    QFuture<CodexContextTaskList::Page> missing =
        CodexContextTaskList::load(dir.filePath(QStringLiteral("Nothing")), std::nullopt);
    expectUnavailable([&] { missing.waitForFinished(); });
}

} // namespace
} // namespace zelvo
