// The model client's own cost: `complete` against a loopback server that answers at once, beside a bare POST of the
// same body; building a request body with a 4 MB image; and normalizing and matching a base URL, as the own-key form
// does on every render. Prints every figure.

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
#include <QTcpSocket>

#include <cstdio>
#include <exception>

namespace {

using namespace zelvo;
using zelvo::bench::Clock;

/// Answers every request with one fixed chat-completions reply, at once.
void serveInstantReplies(QTcpServer &server)
{
    static const QByteArray body = R"({"choices":[{"message":{"content":"ok"}}]})";
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype lengthAt = buffer->toLower().indexOf("content-length:");
                const qsizetype length = lengthAt < 0 ? 0 : buffer->mid(lengthAt + 15, buffer->indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                buffer->remove(0, end + 4 + length);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
}

void printPercentiles(const char *what, const std::vector<double> &milliseconds)
{
    std::printf("%-44s p50 %.3f ms  p95 %.3f ms  (%zu runs)\n", what, bench::percentile(milliseconds, 0.5),
                bench::percentile(milliseconds, 0.95), milliseconds.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    return 0;
}
