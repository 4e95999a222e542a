// `kitctl settings render` run as a process: the window drawn with and without a model, on the stored tab or the
// one asked for, the report beside the picture, the given preferences left as they were, and bad arguments refused.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Each test gets its own temporary directory, which holds the preferences, database and pictures
// it makes and also serves as the home of the commands it starts.
class SettingsRenderCommand : public ::testing::Test
{
protected:
    struct Run
    {
        int status = -1;
        QByteArray err;
    };
    // Blocks until the command ends, so it suits runs that need nothing from this thread
    // meanwhile. The subcommand and its options come from the caller; "settings" is put in front
    // here. Standard error is kept for the failure messages of the callers.
    Run kitctl(QStringList args) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        args.prepend(QStringLiteral("settings"));
        process.start(test::kitctlPath(), args);
        EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
        return Run{process.exitCode(), process.readAllStandardError()};
    }
    // The report lies beside the picture under the picture's full name plus ".json", so
    // "settings-1.png" has "settings-1.png.json". Text that does not parse gives a discarded
    // value, on which the at() calls of the tests throw and so fail the test.
    static json readReport(const QString &image)
    {
        QFile file(image + QStringLiteral(".json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << image.toStdString();
        return json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // Creates the file and brings its schema up to date without adding a row. The queue is a
    // local, so this handle is released when the function returns, before the command opens the
    // same path.
    QString makeDatabase() const
    {
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        auto queue = DatabaseQueue::open(path);
        DatabaseManager::migrator().migrate(*queue);
        return path;
    }

    test::TempDir dir;
};

TEST_F(SettingsRenderCommand, WithAndWithoutModelOnTheStoredOrTheAskedTab)
{
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    {
        // QSettings writes pending changes at the latest when it is destroyed. The inner scope
        // therefore puts the file on disk before its bytes are read below.
        QSettings stored(prefs, QSettings::IniFormat);
        stored.setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("about"));
    }
    // Bytes of the preferences before any run, compared at the end to show that no run wrote to
    // them. A file that cannot be opened gives an empty array.
    const QByteArray before = [&] {
        QFile file(prefs);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString db = makeDatabase();
    // One run: its options after "render -o FILE", the tab titles expected in order, and the
    // identifier of the tab expected to be shown.
    struct Case
    {
        QStringList args;
        std::vector<std::string> tabs;
        const char *current;
    };
    // The first case names no tab and gets "about" from the stored preferences. The second stores
    // the same tab but asks for toolDock, and the option wins. That tab's title, 工具坞, is listed
    // for the run with a database and missing from the runs with --no-model, which is why the
    // third case cannot show it.
    const Case cases[] = {
        {{"--no-model", "--prefs", prefs, "--appearance", "light"}, {"通用", "AI", "关于"}, "about"},
        {{"--db", db, "--prefs", prefs, "--tab", "toolDock", "--appearance", "dark"}, {"通用", "工具坞", "AI", "关于"},
         "toolDock"},
        // A tab the window does not have shows the general tab.
        {{"--no-model", "--tab", "toolDock", "--appearance", "dark"}, {"通用", "AI", "关于"}, "general"},
        {{"--no-model", "--tab", "models", "--appearance", "light"}, {"通用", "AI", "关于"}, "models"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The counter is raised before use, so the pictures are settings-1.png to settings-4.png
        // in the order of the cases. The check after the loop opens number 4 by name, so moving or
        // inserting cases means changing that name too.
        const QString out = dir.filePath(QStringLiteral("settings-%1.png").arg(++n));
        const Run run = kitctl(QStringList{"render", "-o", out} + c.args);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QImage image(out);
        // An unreadable or absent picture loads as a null image of size 0 by 0, so this also
        // proves that the file was written.
        EXPECT_EQ(image.size(), QSize(480, 560));
        const json report = readReport(out);
        EXPECT_EQ(report.at("tabs").get<std::vector<std::string>>(), c.tabs);
        EXPECT_EQ(report.at("currentTab"), c.current);
        EXPECT_TRUE(report.at("controls").is_array());
    }
    // Report of the fourth case, the models tab drawn without a model.
    const json models = readReport(dir.filePath(QStringLiteral("settings-4.png")));
    // Records that the control was found. Without it, a report lacking the subtitle would skip
    // both checks in the loop and the test would still pass.
    bool subtitle = false;
    for (const json &control : models.at("controls")) {
        if (control.at("name") == "settings.models.subtitle") {
            subtitle = true;
            EXPECT_EQ(control.at("enabled"), true);
            EXPECT_EQ(control.at("opacity"), 1.0);
        }
    }
    EXPECT_TRUE(subtitle);
    QFile after(prefs);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before) << "the given preferences are read through a copy";
}

// The runs share one output path, so a single look after the loop shows that none of them left a
// picture behind.
TEST_F(SettingsRenderCommand, BadArgumentsAreRefused)
{
    const QString out = dir.filePath(QStringLiteral("x.png"));
    // In order: no appearance, an unknown appearance, no output file, neither --no-model nor a
    // database, a preferences file that does not exist, and a subcommand other than render. Apart
    // from the last, each list differs from a valid call in one point, so that point is what gets
    // refused.
    for (const QStringList &args : {QStringList{"render", "--no-model", "-o", out},
                                    QStringList{"render", "--no-model", "--appearance", "sepia", "-o", out},
                                    QStringList{"render", "--no-model", "--appearance", "light"},
                                    QStringList{"render", "--appearance", "light", "-o", out},
                                    QStringList{"render", "--no-model", "--prefs", dir.filePath("none.conf"),
                                                "--appearance", "light", "-o", out},
                                    QStringList{"paint"}}) {
        const Run run = kitctl(args);
        EXPECT_NE(run.status, 0) << args.join(u' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

// AI tab: keys from the environment in a keychain of the command's own, the connection tests pressed against a
// loopback server, their result lines in the report.
TEST_F(SettingsRenderCommand, ModelTabRunsItsConnectionTests)
{
    // Lives on this thread and answers from its event loop, which is why this test starts the
    // process itself and does not use the blocking kitctl() helper.
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    // The path decides the reply: the vision service is stored below with a base URL under
    // /limited/ and gets status 429, while the text service under /ok/ gets a normal answer. One
    // run thus shows both a success and a failure.
    server.setHandler([](const test::FakeChatServer::Request &request) {
        if (request.path.startsWith("/limited/"))
            return test::FakeChatServer::Reply::withStatus(429);
        return test::FakeChatServer::Reply::content(QStringLiteral("红色"));
    });
    const QString prefs = dir.filePath(QStringLiteral("ai.conf"));
    {
        // Scoped so that the settings are flushed to the file before the command reads it.
        QSettings stored(prefs, QSettings::IniFormat);
        stored.setValue(QStringLiteral("ai.service.mode"), QStringLiteral("byok"));
        stored.setValue(QStringLiteral("ai.text.baseURL"), server.url(QStringLiteral("/ok/v1")));
        stored.setValue(QStringLiteral("ai.text.model"), QStringLiteral("m"));
        stored.setValue(QStringLiteral("ai.vision.baseURL"), server.url(QStringLiteral("/limited/v1")));
        stored.setValue(QStringLiteral("ai.vision.model"), QStringLiteral("v"));
    }
    const QString image = dir.filePath(QStringLiteral("models.png"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // The command line carries just the names of these two variables; the keys themselves travel
    // in the environment.
    environment.insert(QStringLiteral("RENDER_TEXT_KEY"), QStringLiteral("sk-render-text"));
    environment.insert(QStringLiteral("RENDER_VISION_KEY"), QStringLiteral("sk-render-vision"));
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(),
                  {QStringLiteral("settings"), QStringLiteral("render"), QStringLiteral("--tab"), QStringLiteral("models"),
                   QStringLiteral("--no-model"), QStringLiteral("--prefs"), prefs, QStringLiteral("--appearance"),
                   QStringLiteral("light"), QStringLiteral("--text-key-env"), QStringLiteral("RENDER_TEXT_KEY"),
                   QStringLiteral("--vision-key-env"), QStringLiteral("RENDER_VISION_KEY"), QStringLiteral("--ai-test"),
                   QStringLiteral("both"), QStringLiteral("--scroll-to"), QStringLiteral("settings.models.vision.testRow"),
                   QStringLiteral("-o"), image});
    // The server answers on this thread's loop while the command runs.
    QDeadlineTimer deadline(60000);
    // The two steps take turns: processEvents lets the server accept and answer requests, and the
    // short wait lets QProcess notice that the child has ended. One long waitForFinished would
    // leave the server silent while the command waits for its replies. The deadline ends the loop
    // after 60 seconds if the command hangs.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const json report = readReport(image);
    // Control name to shown text. If a name occurs twice the later control wins, and looking up a
    // missing name gives an empty string, so an absent result line fails the comparisons below.
    std::map<std::string, std::string> texts;
    for (const json &control : report.at("controls"))
        texts[control.at("name").get<std::string>()] = control.at("text").get<std::string>();
    EXPECT_EQ(texts["settings.models.text.result"], "连接成功");
    EXPECT_EQ(texts["settings.models.vision.result"], "失败：请求被限流");
    // One request for each service; a retry after the 429 would make it three.
    ASSERT_EQ(server.requests().size(), 2);
    QList<QByteArray> keys;
    for (const auto &request : server.requests())
        keys.append(request.headers.value("authorization"));
    // The two connection tests may reach the server in either order, so the keys are sorted before
    // they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, QList<QByteArray>({"Bearer sk-render-text", "Bearer sk-render-vision"}));
    EXPECT_FALSE(QImage(image).isNull());
    // Nothing of the keys reached the preferences.
    QFile stored(prefs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The searched text is the beginning shared by both keys, so finding either one would fail the
    // check.
    EXPECT_FALSE(stored.readAll().contains("sk-render"));
}

} // namespace
} // namespace zelvo
