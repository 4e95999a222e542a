// `kitctl panel` run as a process: each view drawn after a script, with its widget tree beside the picture, and the
// refusals of bad arguments.

#include "kit/database/card_record.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using nlohmann::json;

// One space "S" with a group "G" of two cards over real files.
class PanelCommand : public ::testing::Test
{
protected:
    // The space goes in first, then the group, the refs and the cards, so that each row finds what
    // it refers to. The queue is a local variable, so the test no longer holds the database when
    // the child opens it.
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Open")});
            test::insertGroup(db, {.id = QStringLiteral("G"),
                                   .space = QStringLiteral("S"),
                                   .name = QStringLiteral("Docs"),
                                   .frame = QRectF(0, 0, 400, 300)});
            // Counts up to pair the names: c1 gets ref R1 and files/R1.txt, c2 gets R2 and
            // files/R2.txt. The organize test's model answers with these ref names.
            int n = 0;
            for (const char *id : {"c1", "c2"}) {
                const QString ref = QStringLiteral("R%1").arg(++n);
                const QString path = dir.writeFile(QStringLiteral("files/%1.txt").arg(ref), "text");
                // The size of 4 matches the four bytes of "text" written just above.
                test::insertRef(db, {.id = ref, .space = QStringLiteral("S"), .path = path, .sizeBytes = 4});
                test::insertCard(db, {.id = QString::fromLatin1(id),
                                      .space = QStringLiteral("S"),
                                      .ref = ref,
                                      .group = QStringLiteral("G")});
            }
        });
    }

    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs one panel command with its home, data and config folders inside the temporary folder,
    // so the user's own settings are neither read nor changed. The wait blocks without turning the
    // event loop, so a test that serves a fake model must start the process itself.
    Run kitctl(QStringList args) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        // The list was passed by value, so adding the subcommand does not touch the caller's
        // arguments, which the tests still print on failure.
        args.prepend(QStringLiteral("panel"));
        process.start(test::kitctlPath(), args);
        EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
        return Run{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
    // The tree lies beside the picture under the full picture name plus ".json", so "x.png" has
    // "x.png.json".
    static json readTree(const QString &image)
    {
        QFile file(image + QStringLiteral(".json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << image.toStdString();
        return json::parse(file.readAll().toStdString(), nullptr, false);
    }
    /// The first node of the tree with the object name, depth first.
    static const json *find(const json &node, const std::string &name)
    {
        // The default value covers nodes without a name, which would otherwise throw.
        if (node.value("name", std::string()) == name)
            return &node;
        if (node.contains("children")) {
            for (const json &child : node.at("children")) {
                // The result points into the tree that was passed in, so callers keep that tree in
                // a variable for as long as they use the node.
                if (const json *found = find(child, name))
                    return found;
            }
        }
        // Null means that no node in this subtree has the name. Tests also use it to check that
        // something is not shown.
        return nullptr;
    }

    test::TempDir dir;
    QString dbPath;
};

TEST_F(PanelCommand, EachViewIsDrawnAfterTheScriptWithItsTreeBeside)
{
    const QString script = dir.writeFile(QStringLiteral("script.json"),
                                         R"([{"op": "select", "cards": ["c1", "c2"]}, {"op": "wait"}])");
    struct Case
    {
        const char *kind;
        QStringList extra;
        // A height of 0 means the view chooses its own height. The picture is then only checked to
        // be taller than minHeight.
        QSize size;
        // The name expected on the top node of the tree, while control names a node anywhere below
        // it.
        const char *root;
        const char *control;
        /// The least height of a picture whose height is the view's own.
        int minHeight = 100;
    };
    const Case cases[] = {
        {"audit", {"--select", "c1", "--appearance", "dark"}, QSize(300, 800), "auditDock", "auditDock.detail"},
        // The dialog keeps its own width.
        {"move", {"--script", script, "--size", "320x640"}, QSize(292, 0), "inspector.move", "inspector.move.close"},
        {"history", {}, QSize(300, 800), "historyDock", "historyDock.title"},
        // The inspector keeps its own width: the overview while nothing is selected, or the review scene.
        {"inspector", {}, QSize(292, 0), "sessionWindow.inspector", "inspector.overview.start"},
        // Nothing waits: the review is its header and an empty inset.
        {"inspector", {"--scene", "review", "--appearance", "dark"}, QSize(292, 0), "sessionWindow.inspector",
         "inspector.review", 40},
        {"inspector", {"--select", "c1"}, QSize(292, 0), "sessionWindow.inspector", "inspector.title"},
    };
    // Numbers the pictures, because the inspector is drawn three times: its files are
    // inspector-4.png, inspector-5.png and inspector-6.png. Without the number a run could pass on
    // the picture or tree of an earlier one.
    int picture = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString out = dir.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(c.kind)).arg(++picture));
        QStringList args{QString::fromLatin1(c.kind), "--db", dbPath, "--space", "S", "-o", out};
        args += c.extra;
        const Run run = kitctl(args);
        // Stops before the picture is loaded, since a failed run has none to compare.
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QImage image(out);
        EXPECT_EQ(image.width(), c.size.width());
        if (c.size.height() > 0)
            EXPECT_EQ(image.height(), c.size.height());
        else
            EXPECT_GT(image.height(), c.minHeight);
        const json tree = readTree(out);
        if (c.root)
            EXPECT_EQ(tree.value("name", std::string()), c.root);
        const json *control = find(tree, c.control);
        // The control is used on the next line, so a missing one must end the test. The message
        // prints the whole tree to show what was drawn instead.
        ASSERT_NE(control, nullptr) << tree.dump();
        EXPECT_TRUE(control->contains("enabled"));
    }
    // The script's operations printed their lines as `session play` does.
    const Run played = kitctl({"move", "--db", dbPath, "--space", "S", "--script", script, "-o",
                                dir.filePath(QStringLiteral("again.png"))});
    ASSERT_EQ(played.status, 0) << played.err.toStdString();
    const QList<QByteArray> lines = played.out.trimmed().split('\n');
    // The script has two operations, select and wait, and each prints one line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(json::parse(lines[0].toStdString())["op"], "select");
}

// The run goes through two kinds of model request, one to understand a file and one to group the
// files. The proposal in the finished tree must come from the second answer.
TEST_F(PanelCommand, TheAuditDockShowsAnOrganizeRunOfTheScriptAgainstThePlayersModel)
{
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    // The two kinds of request are told apart by how the system message begins. Only the organize
    // prompt starts with this sentence, and any other request gets the answer that describes a
    // file.
    server.setHandler([](const test::FakeChatServer::Request &request) {
        // Missing parts of the request turn into an empty string here instead of an error, and so
        // lead to the file answer.
        const QString system = request.json().value("messages").toArray().at(0).toObject().value("content").toString();
        if (!system.startsWith(QStringLiteral("你是文件整理助手")))
            return test::FakeChatServer::Reply::content(
                QStringLiteral(R"({"summary":"票据","purpose":"报销","topic":"财务","entities":[]})"));
        return test::FakeChatServer::Reply::content(
            QStringLiteral(R"({"groups":[{"name":"票据","files":["R1","R2"]}]})"));
    });
    const QString script = dir.writeFile(QStringLiteral("organize.json"), R"([{"op": "startSmartOrganize"}])");
    const QString out = dir.filePath(QStringLiteral("proposal.png"));

    // The fake server answers on this process's event loop while the panel runs.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // The child gets the key through this variable, and --key-env below passes only its name.
    environment.insert(QStringLiteral("ZELVO_PANEL_TEST_KEY"), QStringLiteral("sk-test"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Ends the loop after two minutes at the latest, so a child that hangs fails the state check
    // below instead of blocking the test.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), {"panel", "audit", "--db", dbPath, "--space", "S", "--script", script,
                                       "--base-url", server.url(), "--model", "m", "--key-env",
                                       "ZELVO_PANEL_TEST_KEY", "-o", out});
    // If the process could not start, finished would never come, so the loop is skipped.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Must come before the exit code is read, because that value means nothing while the process
    // is still running.
    ASSERT_EQ(process.state(), QProcess::NotRunning);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const json tree = readTree(out);
    const json *title = find(tree, "organize.proposal.title");
    ASSERT_NE(title, nullptr) << tree.dump();
    // The number in the title is the count of groups, and the model answered with one.
    EXPECT_EQ(title->value("text", std::string()), "整理方案 · 1 组");
    // The model's group, not the grouping by file type that a run without the options falls back to.
    const json *name = find(tree, "organize.proposal.name.g0");
    ASSERT_NE(name, nullptr) << tree.dump();
    EXPECT_EQ(name->value("text", std::string()), "票据");
    EXPECT_EQ(find(tree, "organize.proposal.fallback"), nullptr);
    // The accept control must be in the same tree, so the proposal is drawn ready to be acted on
    // and not just as text.
    EXPECT_NE(find(tree, "organize.proposal.accept"), nullptr);
    EXPECT_EQ(find(tree, "organize.progress"), nullptr) << "the strip goes once the proposal is there";
}

TEST_F(PanelCommand, RefusesBadArgumentsWithoutWritingAPicture)
{
    // All cases share this one path. A case that did write a picture would therefore also make the
    // cases after it fail.
    const QString out = dir.filePath(QStringLiteral("x.png"));
    struct Case
    {
        QStringList args;
        int status;
    };
    // Exit code 2 is for arguments that are wrong in themselves: an unknown view, a missing
    // option, a size, appearance or scene that is not accepted. Exit code 1 is for well-formed
    // arguments that fail on the data, such as an unknown space or card, or a script file that is
    // not there.
    const QList<Case> cases = {
        {{"sidebar", "--db", dbPath, "--space", "S", "-o", out}, 2},
        {{"audit", "--db", dbPath, "--space", "S"}, 2},
        {{"audit", "--db", dbPath, "-o", out}, 2},
        {{"audit", "--db", dbPath, "--space", "S", "--size", "10x10", "-o", out}, 2},
        {{"audit", "--db", dbPath, "--space", "S", "--appearance", "sepia", "-o", out}, 2},
        {{"audit", "--db", dbPath, "--space", "nope", "-o", out}, 1},
        {{"audit", "--db", dbPath, "--space", "S", "--select", "nope", "-o", out}, 1},
        {{"audit", "--db", dbPath, "--space", "S", "--script", dir.filePath("absent.json"), "-o", out}, 1},
        {{"audit", "--db", dbPath, "--space", "S", "--scene", "review", "-o", out}, 2},
        {{"inspector", "--db", dbPath, "--space", "S", "--scene", "sideways", "-o", out}, 2},
        // Nothing is selected, so no move can begin.
        {{"move", "--db", dbPath, "--space", "S", "-o", out}, 1},
    };
    for (const Case &c : cases) {
        const Run run = kitctl(c.args);
        // These checks do not stop the loop, so one run of the test reports every case that fails,
        // each with its arguments.
        EXPECT_EQ(run.status, c.status) << c.args.join(u' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << c.args.join(u' ').toStdString();
    }
}

} // namespace
} // namespace zelvo
