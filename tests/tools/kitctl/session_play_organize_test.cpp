// AI organize through `kitctl session play`: a run against the model service of "understand", its proposal printed,
// renamed and accepted onto the canvas; rule partitions and splits, undone and redone.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

/// Plays `script` while this process's event loop turns, so that a fake server here can answer the player.
std::vector<nlohmann::json> playOrganize(const QStringList &args, const nlohmann::json &script)
{
    QProcess process;
    // The child gets a copy of this process's environment with the key added. The scripts'
    // arguments name only the variable, through --key-env, so the key itself never appears on the
    // command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELVO_PLAY_TEST_KEY"), QStringLiteral("sk-test"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    // Connected before the start, so that even a very short run cannot finish unnoticed.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Ends the loop after two minutes if the player hangs. The process is then still running, and
    // the state check after the loop fails instead of the test waiting for ever.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), args);
    // QProcess keeps what is written until the child can take it, so there is no need to wait for
    // the start.
    process.write(QByteArray::fromStdString(script.dump()));
    // Closes the player's input once the script has been written, so that it sees the end of the
    // script.
    process.closeWriteChannel();
    // A process that is no longer running would not emit finished again, and the loop would then
    // last until the timer.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<nlohmann::json> lines;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // The output ends with a line break, which leaves an empty last piece to skip. Parsing
        // without exceptions turns a broken line into a discarded value that keeps its place in
        // the list, so the lines after it still match their steps.
        if (!line.isEmpty())
            lines.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return lines;
}

TEST(SessionPlayOrganize, ARunAgainstTheModelIsProposedRenamedAndAccepted)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    {
        // The queue lives only in this block, so the test lets go of it before the player opens
        // the same file.
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space")});
            // One id names everything: "R1" is the reference, R1.txt its file and "CR1" its card.
            for (const QString id : {"R1", "R2", "R3"}) {
                const QString path = dir.writeFile(id + ".txt", id.toUtf8());
                test::insertRef(db, {.id = id, .space = QStringLiteral("S"), .path = path});
                test::insertCard(db, {.id = "C" + id, .space = QStringLiteral("S"), .ref = id});
            }
        });
    }
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    int groupingRequests = 0;
    server.setHandler([&](const test::FakeChatServer::Request &request) {
        // The first message holds the system prompt, which tells the two kinds of request apart:
        // one that starts with the organizing assistant's introduction asks for groups, and any
        // other gets the fixed description of a file.
        const QString system = request.json().value("messages").toArray().at(0).toObject().value("content").toString();
        if (!system.startsWith(QStringLiteral("你是文件整理助手")))
            return test::FakeChatServer::Reply::content(
                QStringLiteral(R"({"summary":"票据","purpose":"报销","topic":"财务","entities":[]})"));
        // Only requests for groups are counted; those that describe a file may come in any number.
        ++groupingRequests;
        // R3 is left out of the answer, so the proposal must not simply contain all the files.
        return test::FakeChatServer::Reply::content(
            QStringLiteral(R"({"groups":[{"name":"票据","files":["R1","R2"]}]})"));
    });
    // The first step has an unusable "wait" value and must not start a run. The second starts the
    // real one, and the steps after it work on its proposal.
    const nlohmann::json script = nlohmann::json::array({
        {{"op", "startSmartOrganize"}, {"wait", "soon"}},
        {{"op", "startSmartOrganize"}},
        {{"op", "organize"}},
        {{"op", "renameProposalGroup"}, {"group", "g0"}, {"name", "发票"}},
        {{"op", "acceptProposal"}},
        {{"op", "snapshot"}},
    });
    const std::vector<nlohmann::json> lines =
        playOrganize({"session", "play", "--db", dbPath, "--space", "S", "--base-url", server.url(), "--model", "m",
                      "--key-env", "ZELVO_PLAY_TEST_KEY"},
                     script);
    ASSERT_EQ(lines.size(), script.size());
    // The bad value is reported as an error of this step alone, and the script goes on.
    EXPECT_EQ(lines[0]["error"]["case"], "invalidArgument");
    EXPECT_EQ(lines[1]["feedback"], "正在整理，方案就绪后到审阅栏查看");
    // No progress is printed any more: the step returns once the run is over, so the next one can
    // read the proposal without a wait of its own.
    EXPECT_FALSE(lines[1].contains("progress")) << lines[1].dump();
    const nlohmann::json &proposal = lines[2]["proposal"];
    // An assertion, because the checks below read the first group.
    ASSERT_EQ(proposal["groups"].size(), 1u) << lines[2].dump();
    EXPECT_FALSE(proposal.contains("fallback")) << "the model's grouping, not the file-type rule";
    EXPECT_EQ(proposal["groups"][0]["name"], "票据");
    EXPECT_EQ(proposal["groups"][0]["refs"], nlohmann::json({"R1", "R2"}));
    // One request for groups in the whole script: the refused first step sent none.
    EXPECT_EQ(groupingRequests, 1);
    // The rename found the group by its id, "g0", and changed the proposal before anything reached
    // the canvas.
    EXPECT_EQ(lines[3]["proposal"]["groups"][0]["name"], "发票");
    EXPECT_FALSE(lines[4].contains("proposal")) << lines[4].dump();
    // Searches the snapshot's text for the new name. This works because dump() writes characters
    // outside ASCII as they are unless told to escape them.
    EXPECT_NE(lines[5].dump().find("发票"), std::string::npos) << lines[5].dump();
}

/// The group names of a printed snapshot, by card id (empty for a loose card).
std::map<std::string, std::string> playGroupNamesByCard(const nlohmann::json &line)
{
    // Group names by id, gathered first because the cards refer to their group by id only.
    std::map<std::string, std::string> names;
    for (const nlohmann::json &group : line["snapshot"]["groups"])
        names[group["id"].get<std::string>()] = group["name"].get<std::string>();
    // Relies on each printed card having a "groupId", which is null for a loose card. For nested
    // groups the result is the name of the group that the card itself refers to.
    std::map<std::string, std::string> result;
    for (const nlohmann::json &card : line["snapshot"]["cards"])
        result[card["id"].get<std::string>()] = card["groupId"].is_string() ? names[card["groupId"].get<std::string>()] : "";
    return result;
}

TEST(SessionPlayOrganize, RulePartitionsAndSplitsLandAsOneStepThatUndoesAndRedoes)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    {
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space")});
            // The names cover the cases of the extension rule: "a.txt" and "c.TXT" differ only in
            // case and must share a group, "b.pdf" gets one to itself, and "d" has no extension.
            // The first letter makes the ids, such as "Ra" and "Ca".
            for (const QString name : {"a.txt", "b.pdf", "c.TXT", "d"}) {
                const QString id = "R" + name.left(1);
                test::insertRef(db, {.id = id, .space = QStringLiteral("S"), .path = dir.writeFile(name, name.toUtf8())});
                test::insertCard(db, {.id = "C" + name.left(1), .space = QStringLiteral("S"), .ref = id});
            }
            // The group gets no name here; the checks below expect it to be shown as "G".
            test::insertGroup(db, {.id = QStringLiteral("G"), .space = QStringLiteral("S"),
                                   .frame = QRectF(2000, 0, 600, 400)});
            // Two cards with different extensions inside G, so that splitting it by extension
            // gives two subgroups.
            for (const QString name : {"e.png", "f.jpg"}) {
                const QString id = "R" + name.left(1);
                test::insertRef(db, {.id = id, .space = QStringLiteral("S"), .path = dir.writeFile(name, name.toUtf8())});
                test::insertCard(db, {.id = "C" + name.left(1), .space = QStringLiteral("S"), .ref = id,
                                      .group = QStringLiteral("G"), .x = 2010, .y = 60});
            }
        });
    }
    // An undo follows the split, so the partition after it starts from the stored arrangement.
    // Snapshots taken before and after its undo and redo are then compared as whole maps.
    const nlohmann::json script = nlohmann::json::array({
        {{"op", "runSubdividePartition"}, {"group", "G"}, {"dimension", "ext"}},
        {{"op", "snapshot"}},
        {{"op", "undo"}},
        {{"op", "runPartition"}, {"dimension", "ext"}, {"cards", {"Ca", "Cb", "Cc", "Cd"}}},
        {{"op", "snapshot"}},
        {{"op", "undo"}},
        {{"op", "snapshot"}},
        {{"op", "redo"}},
        {{"op", "snapshot"}},
        {{"op", "runPartition"}, {"dimension", "size"}},
    });
    // No model service is given: the rules work without one.
    const std::vector<nlohmann::json> lines =
        playOrganize({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["hint"], "已拆分『G』（2 子组）——Ctrl+Z 撤销") << lines[0].dump();
    // The subgroups are named after the extension in capitals. The loose cards are not touched by
    // a split of G.
    const std::map<std::string, std::string> split{{"Ca", ""}, {"Cb", ""}, {"Cc", ""}, {"Cd", ""},
                                                   {"Ce", "PNG"}, {"Cf", "JPG"}};
    EXPECT_EQ(playGroupNamesByCard(lines[1]), split) << lines[1].dump();
    EXPECT_EQ(lines[2]["accepted"], true) << lines[2].dump();
    // Four cards make two groups: TXT with "Ca" and "Cc", and PDF with "Cb". "Cd" gets no group
    // and stays loose.
    EXPECT_EQ(lines[3]["hint"], "已分组（按扩展名，2 组）——Ctrl+Z 撤销") << lines[3].dump();
    // "Ce" and "Cf" are back in G itself, which shows that the undo took back the whole split.
    const std::map<std::string, std::string> sorted{{"Ca", "TXT"}, {"Cb", "PDF"}, {"Cc", "TXT"}, {"Cd", ""},
                                                    {"Ce", "G"},   {"Cf", "G"}};
    EXPECT_EQ(playGroupNamesByCard(lines[4]), sorted) << lines[4].dump();
    EXPECT_EQ(lines[5]["accepted"], true) << lines[5].dump();
    const std::map<std::string, std::string> before{{"Ca", ""}, {"Cb", ""}, {"Cc", ""}, {"Cd", ""},
                                                    {"Ce", "G"}, {"Cf", "G"}};
    // A single undo brings back the arrangement from before the partition, so both new groups were
    // recorded as one step.
    EXPECT_EQ(playGroupNamesByCard(lines[6]), before) << lines[6].dump();
    // The redo must give exactly the arrangement that the partition made.
    EXPECT_EQ(playGroupNamesByCard(lines[8]), sorted) << lines[8].dump();
    // "size" is not a dimension the player accepts: the step fails by itself and the run still
    // exits with 0.
    EXPECT_EQ(lines[9]["error"]["case"], "invalidArgument") << lines[9].dump();
}

// The canvas's tool of chosen cards, played as the menus run it: it starts with the model of "understand", and a wait
// lasts until its proposal is ready.
TEST(SessionPlayOrganize, TheChosenCardsToolRunsAgainstTheModelAndAWaitEndsWithItsProposal)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    {
        // Closed at the end of this block, before the player opens the database.
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space")});
            for (const QString id : {"R1", "R2", "R3"}) {
                const QString path = dir.writeFile(id + ".txt", id.toUtf8());
                test::insertRef(db, {.id = id, .space = QStringLiteral("S"), .path = path});
                test::insertCard(db, {.id = "C" + id, .space = QStringLiteral("S"), .ref = id});
            }
        });
    }
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    // Keeps the text of the requests for groups, not just their number, so that the test can see
    // which files were sent.
    QStringList groupingRequests;
    server.setHandler([&](const test::FakeChatServer::Request &request) {
        const QJsonArray messages = request.json().value("messages").toArray();
        const QString system = messages.at(0).toObject().value("content").toString();
        if (!system.startsWith(QStringLiteral("你是文件整理助手")))
            return test::FakeChatServer::Reply::content(
                QStringLiteral(R"({"summary":"票据","purpose":"报销","topic":"财务","entities":[]})"));
        // The last message of the request carries the files to be grouped; the first holds only
        // the instructions.
        groupingRequests.append(messages.last().toObject().value("content").toString());
        return test::FakeChatServer::Reply::content(QStringLiteral(R"({"groups":[{"name":"票据","files":["R1","R2"]}]})"));
    });
    // "CR3" is on the canvas but not chosen. The tool's own step does not have to last until the
    // end of the run, so the "wait" must come before the proposal is read.
    const nlohmann::json script = nlohmann::json::array({
        {{"op", "runSmartPartitionOnCards"}, {"cards", {"CR1", "CR2"}}},
        {{"op", "wait"}},
        {{"op", "organize"}},
    });
    const std::vector<nlohmann::json> lines =
        playOrganize({"session", "play", "--db", dbPath, "--space", "S", "--base-url", server.url(), "--model", "m",
                      "--key-env", "ZELVO_PLAY_TEST_KEY"},
                     script);
    ASSERT_EQ(lines.size(), script.size());
    const nlohmann::json &proposal = lines[2]["proposal"];
    ASSERT_EQ(proposal["groups"].size(), 1u) << lines[2].dump();
    // A "fallback" entry would mean that the groups came from the file-type rule and not from the
    // server's answer.
    EXPECT_FALSE(proposal.contains("fallback")) << "the model's grouping, not the file-type rule";
    EXPECT_EQ(proposal["groups"][0]["refs"], nlohmann::json({"R1", "R2"}));
    // An assertion, as the lines below read the first request.
    ASSERT_EQ(groupingRequests.size(), 1);
    EXPECT_TRUE(groupingRequests[0].contains("R1") && groupingRequests[0].contains("R2"));
    // R3's id, file name and content all contain "R3", so any of them in the request would fail
    // this check.
    EXPECT_FALSE(groupingRequests[0].contains("R3")) << "only the chosen cards' files are sent";
}

} // namespace
} // namespace zelvo
