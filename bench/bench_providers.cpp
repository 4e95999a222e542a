// The model client's own cost: `complete` against a loopback server that answers at once, beside a bare POST of the
// same body; building a request body with a 4 MB image; and normalizing and matching a base URL, as the own-key form
// does on every render. Prints every figure.
//
// AI tab (built with the settings window): the longest GUI-thread turn while a 64-character key is typed into the
// own-key form, with the keys in memory and, when a Secret Service answers (run under dbus-run-session with
// gnome-keyring), in the desktop keychain.

#include "bench/bench_chat_server.h"
#include "bench/bench_figures.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_known_endpoint.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <exception>

// AI tab
#ifdef ZELVO_BENCH_AI_TAB
#include "app/settings/model_endpoint_group.h"
#include "app/settings/model_settings_services.h"
#include "app/settings/model_settings_view.h"
#include "app/settings/settings_context.h"
#include "app/settings/settings_field.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#endif

namespace {

using namespace zelvo;
using zelvo::bench::Clock;

/// Answers every request with one fixed chat-completions reply, at once.
void serveInstantReplies(QTcpServer &server)
{
    bench::serveInstantChatReplies(server, [] { return QByteArray(R"({"choices":[{"message":{"content":"ok"}}]})"); });
}

void printPercentiles(const char *what, const std::vector<double> &milliseconds)
{
    std::printf("%-44s p50 %.3f ms  p95 %.3f ms  (%zu runs)\n", what, bench::percentile(milliseconds, 0.5),
                bench::percentile(milliseconds, 0.95), milliseconds.size());
}

// AI tab
#ifdef ZELVO_BENCH_AI_TAB
/// Measures every GUI-thread turn (one event's dispatch) while a key is typed into the AI tab's text key field, one
/// character every 8 ms, then Return, which stores it, until the last keychain answer has come back. Returns the turns in milliseconds, or nothing
/// when the keychain does not answer.
std::optional<std::vector<double>> benchKeyTypingTurns(std::shared_ptr<SecretStore> secrets)
{
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    preferences.setValue(ModelSettings::kServiceModeKey, QStringLiteral("byok"));
    preferences.setValue(ModelSettings::kTextBaseURLKey, QStringLiteral("https://api.example.com/v1"));
    preferences.setValue(ModelSettings::kTextModelKey, QStringLiteral("m"));
    SettingsContext context;
    context.preferences = &preferences;
    ModelSettingsView view(context, ModelSettingsServices::inert(preferences, secrets));
    view.resize(480, 900);
    view.show();
    QDeadlineTimer loading(10'000);
    while (!view.keysLoaded() && !loading.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view.keysLoaded())
        return std::nullopt;
    auto *field = view.findChild<ModelEndpointGroup *>(QStringLiteral("settings.models.text"))->keyField();
    field->lineEdit()->setFocus();

    std::vector<double> turns;
    // Every dispatched event is timed by a filter that sees it begin; it ends when the next one begins or the
    // loop goes idle, so each figure is one turn of the GUI thread.
    const auto pump = [&turns](int milliseconds) {
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < milliseconds) {
            const auto start = bench::Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            turns.push_back(bench::secondsSince(start) * 1000);
            QThread::usleep(200);
        }
    };
    const QString key = QStringLiteral("sk-").append(QString(61, u'k'));
    for (const QChar character : key) {
        const auto start = bench::Clock::now();
        QTest::keyClick(field->lineEdit(), character.toLatin1());
        turns.push_back(bench::secondsSince(start) * 1000);
        pump(8);
    }
    const auto committing = bench::Clock::now();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    turns.push_back(bench::secondsSince(committing) * 1000);
    pump(8);
    view.keyQueue().waitForIdle();
    pump(50);
    const std::optional<QString> stored = ModelSettings(preferences, secrets).textAPIKey();
    if (stored != key)
        std::printf("warning: the keychain holds another key than typed\n");
    ModelSettings(preferences, secrets).clearTextAPIKey();
    return turns;
}

void benchAITab()
{
    const auto report = [](const char *what, const std::optional<std::vector<double>> &turns) {
        if (!turns) {
            std::printf("%-44s not measured (no keychain answered)\n", what);
            return;
        }
        std::printf("%-44s longest %.3f ms  p95 %.3f ms  (%zu turns; goal: under 16 ms)\n", what,
                    *std::max_element(turns->begin(), turns->end()), bench::percentile(*turns, 0.95), turns->size());
    };
    report("GUI turn typing a 64-char key (in memory)", benchKeyTypingTurns(std::make_shared<InMemorySecretStore>()));
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        auto keychain = KeychainSecretStore::forService(byokKeychainServiceName(true));
        // A keychain that refuses a first write is not there: nothing to measure.
        if (keychain->write(QStringLiteral("bench-probe"), "x") == SecretStore::Status::Success) {
            keychain->remove(QStringLiteral("bench-probe"));
            report("GUI turn typing a 64-char key (keychain)", benchKeyTypingTurns(keychain));
        } else {
            report("GUI turn typing a 64-char key (keychain)", std::nullopt);
        }
    } else {
        report("GUI turn typing a 64-char key (keychain)", std::nullopt);
    }
}
#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef ZELVO_BENCH_AI_TAB
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int runs = bench::intFromEnvironment("BENCH_PROVIDER_RUNS", 300);
    QTcpServer server;
    serveInstantReplies(server);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1/v1").arg(server.serverPort());
    QNetworkAccessManager network;
    OpenAICompatibleProvider::Options options;
    options.network = &network;
    OpenAICompatibleProvider provider(base, QStringLiteral("sk-bench"), QStringLiteral("m"),
                                      ModelReasoningProfile::Balanced, options);
    const ModelRequest request = ModelRequest::textConnectionProbe();

    std::vector<double> client;
    std::vector<double> bare;
    const QByteArray payload =
        QJsonDocument(OpenAICompatibleProvider::makeRequestBody(QStringLiteral("m"), request)).toJson(QJsonDocument::Compact);
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        test::waitForTask(provider.complete(request));
        client.push_back(bench::secondsSince(start) * 1000);

        const auto bareStart = Clock::now();
        QNetworkRequest post(QUrl(base + QStringLiteral("/chat/completions")));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        post.setRawHeader("Authorization", "Bearer sk-bench");
        QNetworkReply *reply = network.post(post, payload);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        reply->deleteLater();
        bare.push_back(bench::secondsSince(bareStart) * 1000);
    }
    printPercentiles("complete (loopback, instant reply)", client);
    printPercentiles("bare QNetworkAccessManager POST", bare);
    std::printf("%-44s %.3f ms (goal: under 1 ms)\n", "added by the client at p50",
                bench::percentile(client, 0.5) - bench::percentile(bare, 0.5));

    const QByteArray image(4 * 1024 * 1024, '\x5a');
    const ModelRequest withImage = ModelRequest::make(QStringLiteral("sys"), QStringLiteral("user"), false, {image},
                                                      std::nullopt, ModelReasoningIntent::Background, std::nullopt,
                                                      LocaleProvider::canonical(CanonicalLanguage::ZhHans));
    std::vector<double> building;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        const QByteArray body = QJsonDocument(OpenAICompatibleProvider::makeRequestBody(QStringLiteral("m"), withImage))
                                    .toJson(QJsonDocument::Compact);
        building.push_back(bench::secondsSince(start) * 1000);
        Q_UNUSED(body);
    }
    printPercentiles("request body with a 4 MB image", building);

    std::vector<double> render;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        const QString typed = QStringLiteral(" https://API.deepseek.com/ ");
        const QString normalized = ModelEndpointIdentity::normalize(typed);
        const auto preset = ModelProviderPreset::effective(typed, AIServiceMode::Byok);
        const bool valid = BYOKBaseURLValidation::isValid(typed);
        render.push_back(bench::secondsSince(start) * 1000);
        Q_UNUSED(normalized);
        Q_UNUSED(preset);
        Q_UNUSED(valid);
    }
    printPercentiles("normalize, match and validate per render", render);
    // AI tab
#ifdef ZELVO_BENCH_AI_TAB
    benchAITab();
#endif
    return 0;
}
