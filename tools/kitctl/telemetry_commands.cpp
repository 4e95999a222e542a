// `kitctl telemetry signals|bucket|event|suite|gate`: the usage-event vocabulary (signal names, count buckets, an
// event's parameters), the name of the analytics client's preference domain for an application id, and one request
// through the egress gate (`--open` sets the gate's generation, `--generation` the manager's; `--inert` uses the
// inert manager).

#include "tools/kitctl/kitctl.h"

#include "kit/telemetry/egress/egress_gate.h"
#include "kit/telemetry/egress/gated_network_access_manager.h"
#include "kit/telemetry/usage_analytics_suite.h"
#include "kit/telemetry/usage_event.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

constexpr const char *telemetryUsageLine = "usage: kitctl telemetry signals | bucket COUNT | event SIGNAL "
                                           "[--launch K] [--action A] [--kind K] [--bucket B] [--status S] "
                                           "[--result R] | suite APP_ID | gate --url URL [--open G] "
                                           "[--generation N] [--header V] [--inert]\n";

template<typename Enum>
Enum telemetryParameter(const ParsedArguments &arguments, const char *name,
                        std::optional<Enum> (*fromRawValue)(QStringView))
{
    const std::optional<QString> text = arguments.option(QString::fromLatin1(name));
    if (!text)
        throw UsageError(QStringLiteral("missing --%1").arg(QString::fromLatin1(name)));
    const std::optional<Enum> value = fromRawValue(*text);
    if (!value)
        throw CommandError(QStringLiteral("unknownParameterValue"),
                           QStringLiteral("--%1: no such value: %2").arg(QString::fromLatin1(name), *text));
    return *value;
}

UsageEvent telemetryEventFromArguments(const ParsedArguments &arguments)
{
    const QString signal = arguments.positional.value(0);
    if (signal == QLatin1String("app_launched"))
        return UsageEvent::appLaunched(telemetryParameter(arguments, "launch", &UsageEvent::launchKindFromRawValue));
    if (signal == QLatin1String("onboarding_completed"))
        return UsageEvent::onboardingCompleted(
            telemetryParameter(arguments, "action", &UsageEvent::onboardingActionFromRawValue));
    if (signal == QLatin1String("plan_executed"))
        return UsageEvent::planExecuted(telemetryParameter(arguments, "kind", &UsageEvent::planKindFromRawValue),
                                        telemetryParameter(arguments, "bucket", &UsageEvent::countBucketFromRawValue),
                                        telemetryParameter(arguments, "status", &UsageEvent::planOutcomeFromRawValue));
    if (signal == QLatin1String("ai_request_completed"))
        return UsageEvent::aiRequestCompleted(
            telemetryParameter(arguments, "kind", &UsageEvent::aiRequestKindFromRawValue),
            telemetryParameter(arguments, "result", &UsageEvent::requestResultFromRawValue));
    if (signal == QLatin1String("space_created"))
        return UsageEvent::spaceCreated();
    throw CommandError(QStringLiteral("unknownSignal"), QStringLiteral("no such signal: %1").arg(signal));
}

int runTelemetryEvent(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl telemetry event SIGNAL [--PARAMETER VALUE ...]"),
               {QStringLiteral("launch"), QStringLiteral("action"), QStringLiteral("kind"), QStringLiteral("bucket"),
                QStringLiteral("status"), QStringLiteral("result")},
               {}, 1, 1, DatabaseUse::None});
    const UsageEvent event = telemetryEventFromArguments(arguments);
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    const QMap<QString, QString> values = event.parameters();
    for (auto it = values.begin(); it != values.end(); ++it)
        parameters[it.key().toStdString()] = it.value().toStdString();
    printLine(nlohmann::ordered_json{{"signal", event.signalName().toStdString()}, {"parameters", parameters}}.dump());
    return kExitSuccess;
}

int runTelemetryBucket(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl telemetry bucket COUNT"), {}, {}, 1, 1, DatabaseUse::None});
    bool ok = false;
    const qint64 count = arguments.positional.front().toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("COUNT must be an integer"));
    printLine(nlohmann::ordered_json{
        {"count", count}, {"bucket", UsageEvent::countBucketRawValue(UsageEvent::bucketFor(count)).toStdString()}}
                  .dump());
    return kExitSuccess;
}

int runTelemetrySignals(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl telemetry signals"), {}, {}, 0, 0, DatabaseUse::None});
    nlohmann::json names = nlohmann::json::array();
    for (const QString &name : UsageEvent::allSignalNames())
        names.push_back(name.toStdString());
    printLine(names.dump());
    return kExitSuccess;
}

int runTelemetrySuite(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl telemetry suite APP_ID"), {}, {}, 1, 1, DatabaseUse::None});
    const QString suite = usageAnalyticsSuiteName(arguments.positional.front());
    printLine(nlohmann::ordered_json{{"appID", arguments.positional.front().toStdString()},
                                     {"suite", suite.toStdString()},
                                     {"inertSuite", (suite + QStringLiteral("#inert")).toStdString()}}
                  .dump());
    return kExitSuccess;
}

std::optional<qint64> telemetryGeneration(const ParsedArguments &arguments, const char *name)
{
    const std::optional<QString> text = arguments.option(QString::fromLatin1(name));
    if (!text || *text == QLatin1String("none"))
        return std::nullopt;
    const std::optional<qint64> value = GatedNetworkAccessManager::parseGeneration(text->toLatin1());
    if (!value)
        throw UsageError(QStringLiteral("--%1 must be a generation or none").arg(QString::fromLatin1(name)));
    return value;
}

int runTelemetryGate(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(telemetryUsageLine),
               {QStringLiteral("url"), QStringLiteral("open"), QStringLiteral("generation"), QStringLiteral("header")},
               {QStringLiteral("inert")}, 0, 0, DatabaseUse::None});
    const QUrl url(arguments.option(QStringLiteral("url")).value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw UsageError(QStringLiteral("missing or malformed --url"));
    EgressGate gate;
    if (const std::optional<qint64> open = telemetryGeneration(arguments, "open"))
        gate.open(*open);
    std::unique_ptr<QNetworkAccessManager> manager;
    if (arguments.flag(QStringLiteral("inert")))
        manager = std::make_unique<InertNetworkAccessManager>();
    else
        manager = std::make_unique<GatedNetworkAccessManager>(telemetryGeneration(arguments, "generation"), &gate);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (const std::optional<QString> header = arguments.option(QStringLiteral("header")))
        request.setRawHeader(kTelemetryGateHeader, header->toLatin1());
    std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArrayLiteral("{}")));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QNetworkReply::NetworkError error = reply->error();
    printLine(nlohmann::ordered_json{
        {"admitted", error != QNetworkReply::OperationCanceledError},
        {"error", error == QNetworkReply::NoError
                      ? std::string("none")
                      : std::string(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error))},
        {"status", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()}}
                  .dump());
    return kExitSuccess;
}

int runTelemetry(const QStringList &args)
{
    return dispatchSubcommand("telemetry", telemetryUsageLine,
                              {{QStringLiteral("signals"), runTelemetrySignals},
                               {QStringLiteral("bucket"), runTelemetryBucket},
                               {QStringLiteral("event"), runTelemetryEvent},
                               {QStringLiteral("suite"), runTelemetrySuite},
                               {QStringLiteral("gate"), runTelemetryGate}},
                              args);
}

const Registrar telemetryCommand(
    {"telemetry", "the usage-event vocabulary, the analytics domain name, and one request through the egress gate",
     runTelemetry});

} // namespace

} // namespace zelvo::kitctl
