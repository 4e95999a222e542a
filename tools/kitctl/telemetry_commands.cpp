// `kitctl telemetry signals|bucket|event|suite|gate`: the usage-event vocabulary (signal names, count buckets, an
// event's parameters), the name of the analytics client's preference domain for an application id, and one request
// through the egress gate (`--open` sets the gate's generation, `--generation` the manager's; `--inert` uses the
// inert manager). `telemetry run --prefs F --endpoint URL --app-id ID --cache FILE` runs one usage-telemetry
// controller over the preference file F (its analytics domains beside F) and reads operations from standard input,
// one JSON object a line: {"op":"start"}, {"op":"set","key":K,"value":V}, {"op":"record","signal":S,
// "parameters":{...}}, {"op":"completeConsent","crash":B,"usage":B,"pending":"started"|"skipped"}, {"op":"flush"}
// (sends what is cached and waits for the answer), {"op":"state"} (prints {"state","generation"}).

#include "tools/kitctl/kitctl.h"

#include "kit/base/preferences.h"
#include "kit/crash_reports/crash_report_envelope.h"
#include "kit/telemetry/analytics/usage_analytics_client.h"
#include "kit/telemetry/analytics/usage_telemetry_controller.h"
#include "kit/telemetry/egress/egress_gate.h"
#include "kit/telemetry/egress/gated_network_access_manager.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "kit/telemetry/usage_analytics_suite.h"
#include "kit/telemetry/usage_event.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

// Shown by the dispatcher and by `gate` and `run`; the other subcommands carry shorter usage lines
// of their own. An option added to a subcommand has to be added here as well as in its argument
// list.
constexpr const char *telemetryUsageLine = "usage: kitctl telemetry signals | bucket COUNT | event SIGNAL "
                                           "[--launch K] [--action A] [--kind K] [--bucket B] [--status S] "
                                           "[--result R] | suite APP_ID | gate --url URL [--open G] "
                                           "[--generation N] [--header V] [--inert] | run --prefs F "
                                           "--endpoint URL --app-id ID --cache FILE < ops\n";

// Reads one required option and turns its text into an enum value through the parser passed in,
// from which Enum is deduced. An absent option is a usage error, while a present but unknown value
// is a command error that repeats the text, so a caller can tell the two apart.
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

// Shared by `telemetry event` and the "record" operation, so both accept the same vocabulary. The
// signal decides which options are read: `app_launched` looks only at --launch, and
// `space_created` at none.
UsageEvent telemetryEventFromArguments(const ParsedArguments &arguments)
{
    // value(0) gives an empty string instead of failing when there is no positional argument, and
    // an empty signal would end as unknownSignal. Both callers already require exactly one.
    const QString signal = arguments.positional.value(0);
    if (signal == QLatin1String("app_launched"))
        return UsageEvent::appLaunched(telemetryParameter(arguments, "launch", &UsageEvent::launchKindFromRawValue));
    if (signal == QLatin1String("onboarding_completed"))
        return UsageEvent::onboardingCompleted(
            telemetryParameter(arguments, "action", &UsageEvent::onboardingActionFromRawValue));
    // C++ does not fix the order in which these three arguments are evaluated. When several
    // options are missing or wrong, which one the error names is therefore not something to rely
    // on.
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
    // A QMap is walked in key order and the ordered object keeps insertion order, so the printed
    // parameters are sorted by name whatever order the options had.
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
    // Text that is not a whole decimal number, or one outside the 64-bit range, clears ok. The
    // returned 0 must not be used then, since it would look like a real count.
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
    // The parsed result is not needed; the call is there to reject extra arguments.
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
    // The inert name is put together here by appending "#inert" to the suite name; it is not asked
    // of the analytics client. The two must be kept in step if the suffix changes.
    printLine(nlohmann::ordered_json{{"appID", arguments.positional.front().toStdString()},
                                     {"suite", suite.toStdString()},
                                     {"inertSuite", (suite + QStringLiteral("#inert")).toStdString()}}
                  .dump());
    return kExitSuccess;
}

// An absent option and the word `none` both give no generation, so `--open none` leaves the gate
// as constructed. Other text goes through the manager's own parser, and what that refuses becomes
// a usage error.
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

// Sends one POST through the chosen manager, waits for the reply and prints how it ended. A
// refused or failed request is still an answer, so the exit status is success once a reply has
// finished.
int runTelemetryGate(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(telemetryUsageLine),
               {QStringLiteral("url"), QStringLiteral("open"), QStringLiteral("generation"), QStringLiteral("header")},
               {QStringLiteral("inert")}, 0, 0, DatabaseUse::None});
    const QUrl url(arguments.option(QStringLiteral("url")).value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw UsageError(QStringLiteral("missing or malformed --url"));
    // Declared before the manager, which is given its address, so that it is destroyed after the
    // manager.
    EgressGate gate;
    if (const std::optional<qint64> open = telemetryGeneration(arguments, "open"))
        gate.open(*open);
    std::unique_ptr<QNetworkAccessManager> manager;
    // With --inert neither the gate nor --generation is consulted, so the value of --generation is
    // not even parsed.
    if (arguments.flag(QStringLiteral("inert")))
        manager = std::make_unique<InertNetworkAccessManager>();
    else
        manager = std::make_unique<GatedNetworkAccessManager>(telemetryGeneration(arguments, "generation"), &gate);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The gate header is set by hand before the manager sees the request, which lets a run try a
    // request that already carries one.
    if (const std::optional<QString> header = arguments.option(QStringLiteral("header")))
        request.setRawHeader(kTelemetryGateHeader, header->toLatin1());
    // Declared after the manager so that the reply is destroyed first; a reply must not outlive
    // its manager's cleanup.
    std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArrayLiteral("{}")));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply may already be finished when post returns, and waiting for its signal could then
    // block forever. The connection is made before this check, and no events are handled between
    // them, so a later finish is not missed.
    if (!reply->isFinished())
        loop.exec();
    const QNetworkReply::NetworkError error = reply->error();
    // Only a cancelled operation counts as not admitted; other errors mean the request got past
    // the gate and failed afterwards. A 404 answer prints admitted true with status 404. When no
    // HTTP answer arrived the status attribute is empty, and toInt makes it 0.
    printLine(nlohmann::ordered_json{
        {"admitted", error != QNetworkReply::OperationCanceledError},
        {"error", error == QNetworkReply::NoError
                      ? std::string("none")
                      : std::string(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error))},
        {"status", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()}}
                  .dump());
    return kExitSuccess;
}

/// The event of a "record" operation, read as `telemetry event` reads its arguments.
UsageEvent telemetryRunEvent(const nlohmann::json &op)
{
    QStringList args{QString::fromStdString(op.value("signal", std::string()))};
    // Kept in a named variable because items() only refers to the object it walks; calling it on
    // the temporary returned by value() would leave the loop with a dead reference.
    const nlohmann::json parameters = op.value("parameters", nlohmann::json::object());
    for (const auto &[key, value] : parameters.items()) {
        if (!value.is_string())
            throw UsageError(QStringLiteral("parameter values are texts"));
        // Each parameter becomes an option and its value.
        // {"signal":"plan_executed","parameters":{"kind":K}} turns into plan_executed --kind K,
        // which the parser below reads like a command line.
        args << QStringLiteral("--") + QString::fromStdString(key) << QString::fromStdString(value.get<std::string>());
    }
    // The option names must stay the same as those in runTelemetryEvent, or an event could be
    // accepted by one command and not by the other.
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("record: signal and parameters"),
               {QStringLiteral("launch"), QStringLiteral("action"), QStringLiteral("kind"), QStringLiteral("bucket"),
                QStringLiteral("status"), QStringLiteral("result")},
               {}, 1, 1, DatabaseUse::None});
    return telemetryEventFromArguments(arguments);
}

// Blocks until the client reports that it has settled. With flush set, sending is requested first
// so that the wait covers it; without it only the work already handed over is awaited.
void telemetryRunSettle(UsageTelemetryController &controller, bool flush)
{
    if (flush)
        controller.client().flush();
    QEventLoop loop;
    // invokeMethod runs quit on the loop's own thread, queued if the callback arrives on another
    // one. The lambda refers to the local loop, which stays alive because the function does not
    // return before exec does.
    controller.client().whenSettled([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit); });
    loop.exec();
}

// Carries out one input line. The caller keeps the controller, the preferences and the consent
// state across lines, so each operation sees what the earlier ones left behind.
void telemetryRunOperation(UsageTelemetryController &controller, Preferences &prefs, TelemetryConsentState &consent,
                           const nlohmann::json &op)
{
    const std::string name = op.value("op", std::string());
    if (name == "start") {
        controller.start();
    } else if (name == "set") {
        const QString key = QString::fromStdString(op.value("key", std::string()));
        // Presence is tested, not null, because an explicit null is meaningful: it removes the
        // key. The test also protects the lookup below, since operator[] on a const object
        // requires the key to exist.
        if (key.isEmpty() || !op.contains("value"))
            throw UsageError(QStringLiteral("set takes a key and a value"));
        const nlohmann::json &value = op["value"];
        // Booleans keep their type and null removes the key. Everything else is stored as text: 3
        // becomes "3", and an array or object becomes its compact JSON.
        if (value.is_boolean())
            prefs.setValue(key, value.get<bool>());
        else if (value.is_null())
            prefs.remove(key);
        else
            prefs.setValue(key, QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    } else if (name == "record") {
        // Goes through the static entry point and not through the controller parameter, as a
        // caller that has no controller at hand would do.
        UsageTelemetry::record(telemetryRunEvent(op));
    } else if (name == "completeConsent") {
        // The pending action is stored before consent is completed, so completeConsent works on a
        // state that already holds it. An absent or non-text value leaves the state untouched, and
        // an unknown text throws before either step has changed anything.
        if (op.contains("pending") && op["pending"].is_string()) {
            const std::optional<UsageEvent::OnboardingAction> action =
                UsageEvent::onboardingActionFromRawValue(QString::fromStdString(op["pending"].get<std::string>()));
            if (!action)
                throw UsageError(QStringLiteral("pending is started or skipped"));
            consent.setPendingOnboardingAction(action);
        }
        // A missing answer counts as false, so consent has to be given explicitly on the line.
        controller.completeConsent(consent, op.value("crash", false), op.value("usage", false));
    } else if (name == "flush") {
        telemetryRunSettle(controller, true);
    } else if (name == "state") {
        printLine(nlohmann::ordered_json{
            {"state", UsageTelemetryController::stateName(controller.state()).toStdString()},
            {"generation", controller.gateGeneration()}}
                      .dump());
    } else {
        throw UsageError(QStringLiteral("unknown op: %1").arg(QString::fromStdString(name)));
    }
}

int runTelemetryRun(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(telemetryUsageLine),
               {QStringLiteral("prefs"), QStringLiteral("endpoint"), QStringLiteral("app-id"), QStringLiteral("cache")},
               {}, 0, 0, DatabaseUse::None});
    const std::optional<QString> prefsPath = arguments.option(QStringLiteral("prefs"));
    const std::optional<QString> endpoint = arguments.option(QStringLiteral("endpoint"));
    const std::optional<QString> cache = arguments.option(QStringLiteral("cache"));
    // The endpoint must be given but may be empty, whereas the two file paths may not be. A
    // missing --app-id is let through and becomes an empty id below.
    if (!prefsPath || prefsPath->isEmpty() || !endpoint || !cache || cache->isEmpty())
        throw UsageError(QString::fromLatin1(telemetryUsageLine).trimmed());
    // An empty endpoint skips the check, so a run without one is possible. Any other must pass the
    // same rule as the crash report endpoint.
    if (!endpoint->isEmpty() && !CrashReportEnvelope::acceptableEndpoint(*endpoint))
        throw CommandError(QStringLiteral("refusedEndpoint"),
                           QStringLiteral("the endpoint needs https, or http to a loopback host"));
    // Declared before the controller and the consent state, which both receive its address, so
    // that it is destroyed last. The path is made absolute against the current directory here.
    Preferences prefs(QFileInfo(*prefsPath).absoluteFilePath());
    UsageTelemetryController::Environment env;
    env.appID = arguments.option(QStringLiteral("app-id")).value_or(QString());
    env.endpoint = QUrl(*endpoint, QUrl::StrictMode);
    env.defaults = &prefs;
    env.cacheFilePath = QFileInfo(*cache).absoluteFilePath();
    // The directory of the preference file, not the file itself; it keeps the analytics domains of
    // a run beside its preferences and apart from those of other runs in other directories.
    env.suiteDirectory = QFileInfo(*prefsPath).absolutePath();
    UsageTelemetryController controller(env);
    TelemetryConsentState consent(&prefs);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("unreadableInput"), QStringLiteral("cannot read standard input"));
    while (!input.atEnd()) {
        const QByteArray line = input.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object. Broken JSON and valid JSON such as `[1]` thus end in the same usage error.
        const nlohmann::json op = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (!op.is_object())
            throw UsageError(QStringLiteral("each line is one JSON object"));
        // Lines take effect one at a time as they are read. A bad line stops the run by its
        // exception, but what the lines before it did stays done.
        telemetryRunOperation(controller, prefs, consent, op);
    }
    // What the operations handed over (files removed, signals cached) is done before the process ends.
    telemetryRunSettle(controller, false);
    // Done while the controller is still alive, since the locals are destroyed only on return; the
    // static entry point must not be left with one that is gone.
    UsageTelemetry::install(nullptr);
    return kExitSuccess;
}

// Picks the handler by the first argument. Each handler parses its own remaining arguments.
int runTelemetry(const QStringList &args)
{
    return dispatchSubcommand("telemetry", telemetryUsageLine,
                              {{QStringLiteral("signals"), runTelemetrySignals},
                               {QStringLiteral("bucket"), runTelemetryBucket},
                               {QStringLiteral("event"), runTelemetryEvent},
                               {QStringLiteral("suite"), runTelemetrySuite},
                               {QStringLiteral("gate"), runTelemetryGate},
                               {QStringLiteral("run"), runTelemetryRun}},
                              args);
}

// Constructed during static initialisation, with runTelemetry as the handler of `telemetry`;
// nothing else in the program text here refers to it.
const Registrar telemetryCommand(
    {"telemetry", "the usage-event vocabulary, the analytics domain name, one request through the egress gate, and a "
     "usage-telemetry controller driven by operations",
     runTelemetry});

} // namespace

} // namespace zelvo::kitctl
