// `kitctl notices` and `kitctl update` run as processes: the embedded notices and another folder's, and the update
// checker's start gate and one check against a fake feed on 127.0.0.1.

#include "tests/tools/kitctl/kitctl_path.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Runs the notices and update subcommands as child processes and checks their exit codes and JSON
// output. Both tests go through one helper that waits on a signal spy, so the event loop keeps
// turning and a fake feed in this thread can answer the child. The notices test reads the embedded
// texts and then a folder with a bad manifest. The update test shares one preferences file between
// its runs, and that file must be on disk before the first of them starts.
struct NoticesUpdateRun
{
    int status = -1;
    json out;
    QString error;
};

/// Runs kitctl while this thread's event loop keeps serving the fake feed.
NoticesUpdateRun runNoticesKitctl(const QStringList &args)
{
    QProcess process;
    // Connected before the start, so that even a very short run cannot finish unseen. Its wait
    // runs an event loop, which a blocking wait on the process would not do.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(test::kitctlPath(), args);
    EXPECT_TRUE(finished.wait(60000));
    // Output that is not JSON becomes a discarded value instead of throwing. Standard error stays
    // as text, because it serves both as a failure message and as a report to parse.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(NoticesCommand, ListsTextsAndLabels)
{
    const NoticesUpdateRun list = runNoticesKitctl({QStringLiteral("notices"), QStringLiteral("list")});
    ASSERT_EQ(list.status, 0) << list.error.toStdString();
    ASSERT_TRUE(list.out.is_array());
    bool markdown = false;
    // Once found, the flag stays true, so the entry may stand anywhere in the list.
    for (const json &entry : list.out)
        markdown = markdown || entry["id"] == "cmark-gfm";
    EXPECT_TRUE(markdown);

    const NoticesUpdateRun text = runNoticesKitctl({QStringLiteral("notices"), QStringLiteral("text"), QStringLiteral("cmark-gfm")});
    ASSERT_EQ(text.status, 0) << text.error.toStdString();
    EXPECT_NE(text.out["text"].get<std::string>().find("Copyright"), std::string::npos);

    const NoticesUpdateRun label = runNoticesKitctl({QStringLiteral("notices"), QStringLiteral("label"), QStringLiteral("MIT (modified)")});
    // Only the "modified" part is translated, with full-width brackets. The licence name stays as
    // it is.
    EXPECT_EQ(label.out, json::parse(R"json({"label": "MIT（修改版）"})json"));

    const test::TempDir dir;
    // The file entry climbs out of the OpenSourceLicenses folder. No a.txt is written anywhere, so
    // the kind "invalidFileName" shows that the name itself was refused and not that a file was
    // missing.
    dir.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"),
                  R"json([{"id":"a","name":"A","version":"1","license":"MIT","file":"../a.txt"}])json");
    const NoticesUpdateRun escape = runNoticesKitctl(
        {QStringLiteral("notices"), QStringLiteral("text"), QStringLiteral("a"), QStringLiteral("--dir"), dir.path()});
    EXPECT_EQ(escape.status, 1);
    const json report = json::parse(escape.error.toStdString(), nullptr, false);
    // Stops here if standard error was not a JSON object, since the lookup by key below needs one.
    ASSERT_TRUE(report.is_object()) << escape.error.toStdString();
    EXPECT_EQ(report["error"]["kind"], "invalidFileName");
}

TEST(UpdateCommand, StartGateAndOneCheck)
{
    const test::TempDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    {
        // The inner block matters: QSettings writes its pending changes when it is destroyed, so
        // the file is complete before the child reads it.
        QSettings settings(prefs, QSettings::IniFormat);
        settings.setValue(QStringLiteral("updates.automaticCheckEnabled"), false);
    }
    const QStringList update{QStringLiteral("update")};
    // With --production 0 the checker does not start. It then reports automaticChecks as true,
    // although the preferences file says false.
    const NoticesUpdateRun closed = runNoticesKitctl(update + QStringList{QStringLiteral("start"), QStringLiteral("--prefs"), prefs,
                                                                   QStringLiteral("--app-id"), QStringLiteral("ai.zelvo.app"),
                                                                   QStringLiteral("--production"), QStringLiteral("0")});
    ASSERT_EQ(closed.status, 0) << closed.error.toStdString();
    EXPECT_EQ(closed.out, json::parse(R"json({"started": false, "automaticChecks": true, "result": null,
                                              "version": null, "url": null})json"));
    // The same command with --production 1 starts the checker, and now the stored false shows up
    // in automaticChecks.
    const NoticesUpdateRun open = runNoticesKitctl(update + QStringList{QStringLiteral("start"), QStringLiteral("--prefs"), prefs,
                                                                 QStringLiteral("--app-id"), QStringLiteral("ai.zelvo.app"),
                                                                 QStringLiteral("--production"), QStringLiteral("1")});
    EXPECT_EQ(open.out["started"], true);
    EXPECT_EQ(open.out["automaticChecks"], false);

    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.enqueue(test::FakeChatServer::Reply::withStatus(
        200, R"json({"version":"3.0.1","build":"7","url":"https://example.com/releases/3.0.1"})json"));
    // The feed offers 3.0.1 and the caller says it has 3.0, so the result is "available", with the
    // version and link taken from the feed.
    const NoticesUpdateRun check = runNoticesKitctl(
        update + QStringList{QStringLiteral("check"), QStringLiteral("--prefs"), prefs, QStringLiteral("--feed"),
                             server.url(QStringLiteral("/feed.json")), QStringLiteral("--version"), QStringLiteral("3.0")});
    ASSERT_EQ(check.status, 0) << check.error.toStdString();
    EXPECT_EQ(check.out["result"], "available");
    EXPECT_EQ(check.out["version"], "3.0.1");
    EXPECT_EQ(check.out["url"], "https://example.com/releases/3.0.1");
    // One check makes exactly one request. The assertion also protects first() below, which needs
    // a list that is not empty.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), QByteArray("Zelvo-Rozidedor-UpdateCheck"));

    // Without --feed the check still reports a result, "notConfigured", while leaving out --prefs
    // as well is a usage error with exit code 2.
    const NoticesUpdateRun unset = runNoticesKitctl(update + QStringList{QStringLiteral("check"), QStringLiteral("--prefs"), prefs});
    EXPECT_EQ(unset.out["result"], "notConfigured");
    const NoticesUpdateRun usage = runNoticesKitctl(update + QStringList{QStringLiteral("check")});
    EXPECT_EQ(usage.status, 2);
}

} // namespace
} // namespace zelvo
