// `kitctl ai` run as a process: presets, matching, validation, reasoning members, the language block, the stored
// settings, and requests to a scripted endpoint on 127.0.0.1.

#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

// Standard error is kept as raw bytes, so a test can print it or search it for a key that must not
// appear.
struct AiRun
{
    int status = -1;
    json out;
    QByteArray standardError;
};

/// Runs `kitctl ai …` while this process's event loop keeps turning, so that a fake server here can answer it.
AiRun runAi(const QStringList &args, const QByteArray &input = {}, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A relay address set on the machine running the tests would otherwise reach the child and
    // give the zelvo preset a base URL, where the presets test expects an empty one.
    environment.remove(QStringLiteral("ZELVO_RELAY_BASE_URL"));
    // No desktop keychain reachable: reads answer "absent" at once.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // The caller's variables go in last and so win over the inherited ones and the two adjustments
    // above.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    // Connected before the start, so a child that ends quickly still stops the loop. The timer is
    // bound to the loop object and cannot fire into it after this function returns.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("ai")} + args);
    process.write(input);
    process.closeWriteChannel();
    // If the process is already over, finished will not be emitted again, and entering the loop
    // would just wait out the 60 seconds.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running here means the timer ended the loop. The QProcess destructor then kills the
    // child.
    EXPECT_EQ(process.state(), QProcess::NotRunning) << args.join(u' ').toStdString();
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitCode(), json::parse(out.toStdString(), nullptr, false), process.readAllStandardError()};
}

TEST(AiCommand, PresetsMatchValidateInjectLanguage)
{
    const AiRun presets = runAi({QStringLiteral("presets")});
    ASSERT_EQ(presets.status, 0);
    // Fatal, as fixed positions up to 13 are read below.
    ASSERT_EQ(presets.out.size(), 15u);
    EXPECT_EQ(presets.out[0]["id"], "zelvo");
    EXPECT_EQ(presets.out[0]["baseURL"], ""); // no relay in this build
    EXPECT_EQ(presets.out[13]["isLocal"], true);

    // Matching first normalizes the address: surrounding spaces go, the scheme becomes lower case
    // and the final slash is dropped.
    const AiRun matched = runAi({QStringLiteral("match"), QStringLiteral(" HTTPS://api.deepseek.com/ ")});
    EXPECT_EQ(matched.out, (json{{"normalized", "https://api.deepseek.com"}, {"endpoint", "deepseek"}, {"preset", "deepseek"}}));
    // With the mode given as zelvo, the preset is zelvo even for an address such as "x". The mode
    // is case-sensitive: "ZELVO" is a usage error.
    const AiRun zelvo = runAi({QStringLiteral("match"), QStringLiteral("x"), QStringLiteral("--mode"), QStringLiteral("zelvo")});
    EXPECT_EQ(zelvo.out["preset"], "zelvo");
    EXPECT_EQ(runAi({QStringLiteral("match"), QStringLiteral("x"), QStringLiteral("--mode"), QStringLiteral("ZELVO")}).status, 2);

    // Plain http to a host other than this machine is judged invalid, with a notice that the key
    // would travel in clear text. The verdict is printed in the valid member.
    const AiRun clear = runAi({QStringLiteral("validate"), QStringLiteral("http://api.example.com/v1")});
    EXPECT_EQ(clear.out, (json{{"valid", false}, {"notice", "非本机地址须使用 https，以免密钥明文发送"}}));

    // The background intent gives the minimal mode here although the profile asks for balanced.
    // For qwen that becomes enable_thinking set to false, and wireProfile joins the endpoint name
    // and those same fields as JSON text.
    const AiRun injected = runAi({QStringLiteral("inject"), QStringLiteral("--endpoint"), QStringLiteral("qwen"),
                                  QStringLiteral("--model"), QStringLiteral("qwen-plus"), QStringLiteral("--profile"),
                                  QStringLiteral("balanced"), QStringLiteral("--intent"), QStringLiteral("background")});
    EXPECT_EQ(injected.out, (json{{"mode", "minimal"},
                                  {"fields", {{"enable_thinking", false}}},
                                  {"wireProfile", "qwen:{\"enable_thinking\":false}"}}));

    // English comes from en-GB, the first entry in the list, while the anchor zh-Hans adds the
    // rule that saved names stay in Simplified Chinese.
    const AiRun language = runAi({QStringLiteral("language"), QStringLiteral("--localizations"),
                                  QStringLiteral("en-GB,zh-Hans"), QStringLiteral("--anchor"), QStringLiteral("zh-Hans")});
    EXPECT_EQ(language.out["outputLanguage"], "english");
    EXPECT_NE(language.out["instruction"].get<std::string>().find("# 会被保存下来的名字恒用简体中文"), std::string::npos);
}

TEST(AiCommand, SettingsWriteTheInferredModeBackAndNeverShowKeys)
{
    test::TempDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    {
        // The inner scope matters: QSettings writes its file at the latest when destroyed, and the
        // child must find the address there.
        QSettings settings(prefs, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ai.baseURL"), QStringLiteral("https://old.example/v1"));
    }
    // No service mode is stored, just an address. The command infers byok from it and also saves
    // that, which the last check reads from the file. The key is absent because runAi makes the
    // keychain unreachable.
    const AiRun run = runAi({QStringLiteral("settings"), QStringLiteral("--prefs"), prefs});
    ASSERT_EQ(run.status, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.out["serviceMode"], "byok");
    EXPECT_EQ(run.out["textKey"], "absent");
    EXPECT_EQ(run.out["reasoningProfile"], "balanced");
    EXPECT_EQ(QSettings(prefs, QSettings::IniFormat).value(QStringLiteral("ai.service.mode")).toString(),
              QStringLiteral("byok"));
}

TEST(AiCommand, CompleteRunsEachRequestAgainstTheEndpoint)
{
    // The server lives in this process and can answer because runAi keeps an event loop running
    // while the child works.
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // Two replies for three requests: the third must be refused before it reaches the server. Its
    // temperature is the string "nan", since JSON has no such number.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral("pong")));
    server.enqueue(FakeChatServer::Reply::withStatus(429));
    const json requests = json::array({
        {{"system", "sys"}, {"user", "hi"}, {"intent", "connectionProbe"}},
        {{"system", "sys"}, {"user", "again"}, {"intent", "background"}, {"feature", "organize"}, {"temperature", 0}},
        {{"system", "sys"}, {"user", "nan"}, {"intent", "background"}, {"temperature", "nan"}},
    });
    QProcessEnvironment extra;
    // The key travels in the environment, and the arguments carry just the variable's name.
    extra.insert(QStringLiteral("TEST_MODEL_KEY"), QStringLiteral("sk-from-env"));
    const AiRun run = runAi({QStringLiteral("complete"), QStringLiteral("--base-url"), server.url(),
                             QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--key-env"),
                             QStringLiteral("TEST_MODEL_KEY")},
                            QByteArray::fromStdString(requests.dump()), extra);
    // Failed requests do not fail the run. The status is 0 and the output has one entry per
    // request, in order, even though two of them hold errors.
    ASSERT_EQ(run.status, 0) << run.standardError.toStdString();
    ASSERT_EQ(run.out.size(), 3u);
    EXPECT_EQ(run.out[0], (json{{"reply", "pong"}, {"committed", true}}));
    EXPECT_EQ(run.out[1]["error"]["case"], "rateLimited");
    // A request answered with 429 still counts as committed, because it went out; the refused
    // third one does not.
    EXPECT_EQ(run.out[1]["committed"], true);
    EXPECT_EQ(run.out[2]["error"]["case"], "invalidRequest");
    EXPECT_EQ(run.out[2]["committed"], false);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer sk-from-env");
    // The key must reach the endpoint's header but not the diagnostics.
    EXPECT_EQ(run.standardError.indexOf("sk-from-env"), -1);

    // Without the variable there is no key: not configured, nothing sent.
    const AiRun missing = runAi({QStringLiteral("complete"), QStringLiteral("--base-url"), server.url(),
                                 QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--key-env"),
                                 QStringLiteral("NO_SUCH_KEY_VARIABLE")},
                                QByteArray::fromStdString(json::array({requests[0]}).dump()));
    EXPECT_EQ(missing.out[0]["error"]["case"], "notConfigured");
    // Still the two requests of the first run.
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace zelvo
