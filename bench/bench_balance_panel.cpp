// The relay balance panel of the AI tab, offscreen on the CPU: the GUI-thread turn of a state change of the quota
// centre, from the change to the repainted panel (the panel builds its content anew on every change). The states
// go round loading → balance card (a report with both buckets, answered by a relay on 127.0.0.1) → failed →
// consent required. The old content is deleted in a later turn of its own. Figures per state and overall: p50, p95, worst; the goal is under 16 ms.
// Rounds: ZELVO_BENCH_TURNS.

#include "bench/bench_figures.h"

#include "app/settings/builtin_balance_panel.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/base/preferences.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <vector>

using namespace zelvo;

namespace {

QByteArray balanceBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

/// Answers every request with the same quota report.
class BalanceBenchRelay final : public QTcpServer
{
public:
    BalanceBenchRelay()
    {
        const QByteArray report
            = "{\"identityKind\":\"installation\",\"creditsGranted\":1100,\"creditsUsed\":70,\"creditsRemaining\":1030,"
              "\"exhausted\":false,\"poolExhausted\":false,\"month\":\"2026-12\","
              "\"gift\":{\"granted\":100,\"used\":70,\"remaining\":30},"
              "\"paid\":{\"granted\":1000,\"used\":0,\"remaining\":1000}}";
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(report.size()) + "\r\n\r\n" + report;
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.erase(socket);
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_reply;
    std::map<QTcpSocket *, QByteArray> m_pending;
};

const char *balanceBenchStateName(BuiltinAIQuotaCenter::State::Kind kind)
{
    using Kind = BuiltinAIQuotaCenter::State::Kind;
    switch (kind) {
    case Kind::Idle:
        return "idle";
    case Kind::Loading:
        return "loading";
    case Kind::ConsentRequired:
        return "consent required";
    case Kind::Available:
        return "balance card";
    case Kind::Failed:
        return "failed";
    }
    return "?";
}

void balanceBenchPrint(const char *name, const std::vector<double> &turns)
{
    std::printf("  %-18s n=%zu  p50 %.3f ms  p95 %.3f ms  worst %.3f ms\n", name, turns.size(),
                bench::median(turns) * 1000, bench::percentile(turns, 0.95) * 1000,
                turns.empty() ? 0.0 : *std::max_element(turns.begin(), turns.end()) * 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_TURNS", 100);
    std::printf("balance panel, offscreen; load %s\n", balanceBenchLoad().constData());

    BalanceBenchRelay relay;
    if (!relay.listen(QHostAddress::LocalHost, 0)) {
        std::printf("could not listen on 127.0.0.1\n");
        return 1;
    }
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("prefs.conf")));
    BuiltinAIConsentCenter consent(&preferences, true, [] {});
    bool consentGiven = true;
    BuiltinAIQuotaCenter::Options options;
    options.relayBaseURL = QStringLiteral("http://127.0.0.1:%1/v1").arg(relay.serverPort());
    options.consentGranted = [&consentGiven] { return consentGiven; };
    BuiltinAIQuotaCenter quota(options);

    // Connected before the panel, so that it runs before the panel's rebuild; the end is taken after the panel's.
    bench::Clock::time_point changed;
    QObject::connect(&quota, &BuiltinAIQuotaCenter::stateChanged, &quota, [&changed] { changed = bench::Clock::now(); });
    BuiltinBalancePanel::Sources sources;
    sources.quota = &quota;
    sources.consent = &consent;
    sources.identity = [] { return std::optional<QString>(QStringLiteral("bench-token")); };
    sources.useOwnKey = [] {};
    BuiltinBalancePanel panel(sources);
    panel.resize(448, 320);
    panel.show();
    QApplication::processEvents();
    std::map<std::string, std::vector<double>> figures;
    std::vector<double> all;
    QObject::connect(&quota, &BuiltinAIQuotaCenter::stateChanged, &panel, [&] {
        // The new content laid out and painted now, as the next frame would show it.
        panel.layout()->activate();
        panel.repaint();
        const double turn = bench::secondsSince(changed);
        figures[balanceBenchStateName(quota.state().kind())].push_back(turn);
        all.push_back(turn);
    });

    const QString token = QStringLiteral("bench-token");
    for (int round = 0; round < rounds; ++round) {
        consentGiven = true;
        QCoro::Task<> fetching = quota.refresh(token);
        QDeadlineTimer deadline(5000);
        while (!quota.state().isAvailable() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!quota.state().isAvailable()) {
            std::printf("the local relay did not answer\n");
            return 1;
        }
        QCoro::Task<> failing = quota.refresh(std::optional<QString>());
        consentGiven = false;
        QCoro::Task<> gating = quota.refresh(token);
        QApplication::processEvents();
    }
    std::printf("GUI turn of a state change, to the repainted panel (goal < 16 ms), %d rounds:\n", rounds);
    for (const auto &[name, turns] : figures)
        balanceBenchPrint(name.c_str(), turns);
    balanceBenchPrint("all", all);
    return 0;
}
