// `kitctl relay decide` and `kitctl relay complete`: the built-in service's calls against the relay configured in
// ZELVO_RELAY_BASE_URL, in one process without a window. The token comes only from an environment variable; consent
// is read from the preferences, never asked for.

#include "tools/kitctl/kitctl.h"

#include "tools/kitctl/decision_json.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/ai_providers/client/zelvo_relay_provider.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Sends decisions and completions to the relay and prints their outcome as JSON. Both commands
// take the token from a named environment variable, turn standard input into requests before the
// first call goes out, and then drive the provider's coroutines to their end from ordinary
// blocking code. A `ModelProviderError` becomes an "error" object in the output instead of ending
// the program. `decide` makes one call and logs what the client tells its hooks, while `complete`
// runs a list of requests in order through one provider and one quota center.
QString relayCallRequiredOption(const ParsedArguments &arguments, const char *name)
{
    const std::optional<QString> value = arguments.option(QLatin1String(name));
    if (!value)
        throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(name)));
    return *value;
}

/// The token from the named variable; never from the command line, which other users can read.
QString relayCallToken(const ParsedArguments &arguments)
{
    // The option holds the name of the variable, not the token: `--token-env MY_TOKEN` reads
    // MY_TOKEN. The byte array is a named local so that constData() stays valid during the lookup.
    // An unset variable gives an empty token here, not an error.
    const QByteArray variable = relayCallRequiredOption(arguments, "token-env").toUtf8();
    return qEnvironmentVariable(variable.constData());
}

/// Runs a task to its end in a nested event loop.
QCoro::Task<> relayCallFinish(QCoro::Task<> inner, bool *finished, QEventLoop *owner)
{
    // The flag and the quit come after the await, so they are reached only when `inner` ends
    // normally. Tasks handed in should therefore turn expected errors into results themselves, as
    // relayDecideOnce and relayCompleteOnce do for provider errors.
    co_await inner;
    *finished = true;
    owner->quit();
}

// Blocks until the task is done, while the nested loop keeps delivering the network and timer
// events it waits for. The coroutine holds pointers to `done` and `loop`, which are locals here,
// so this function must not return before the task has finished.
void relayCallRun(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    QCoro::Task<> running = relayCallFinish(std::move(task), &done, &loop);
    // A QCoro task starts running at once and may finish before relayCallFinish returns. Its
    // quit() would then come before exec() and have no effect, so entering the loop without this
    // test would wait forever.
    if (!done)
        loop.exec();
}

// --- relay decide ---

/// What the decision client told its hooks; kitctl reports them rather than touching the application's centres.
struct RelayDecisionHookLog
{
    int quotaRefreshes = 0;
    json quotaNotes = json::array();
    json statusReports = json::array();
    int statusSuccesses = 0;
};

/// Records into `log`, which outlives every call (the hooks' bodies finish before they first suspend).
ZelvoDecisionProvider::Hooks relayDecisionHooks(RelayDecisionHookLog *log)
{
    // The hooks hold a bare pointer to the log, so the log has to outlive the client that owns
    // them. For errors they keep just the case name, in the order reported, and leave the detail
    // text out.
    ZelvoDecisionProvider::Hooks hooks;
    hooks.quotaRefresh = [log](const QString &) { ++log->quotaRefreshes; };
    hooks.quotaNote = [log](const ModelProviderError &error) -> QCoro::Task<void> {
        log->quotaNotes.push_back(ModelProviderError::caseName(error.errorCase()).toStdString());
        co_return;
    };
    hooks.statusReport = [log](const ModelProviderError &error) -> QCoro::Task<void> {
        log->statusReports.push_back(ModelProviderError::caseName(error.errorCase()).toStdString());
        co_return;
    };
    hooks.statusSuccess = [log]() -> QCoro::Task<void> {
        ++log->statusSuccesses;
        co_return;
    };
    return hooks;
}

QCoro::Task<json> relayDecideOnce(ZelvoDecisionProvider *client, SemanticChoiceRequest request)
{
    // The await has to be inside the try block: an error raised after the call has suspended is
    // rethrown at that point, not by choose() itself.
    try {
        QCoro::Task<SemanticChoice> choosing = client->choose(std::move(request));
        co_return decisionChoiceJson(co_await choosing);
    } catch (const ModelProviderError &error) {
        co_return json{{"error", decisionErrorJson(error)}};
    }
}

int relayDecide(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QStringLiteral("usage: kitctl relay decide --token-env VAR < request.json"),
                              {QStringLiteral("token-env")},
                              {},
                              0,
                              0,
                              DatabaseUse::None});
    const QString token = relayCallToken(arguments);
    SemanticChoiceRequest request = decisionRequestFromJson(decisionStandardInput());
    // Declared before the client so that it is destroyed after it, since the client's hooks point
    // here.
    RelayDecisionHookLog log;
    ZelvoDecisionProvider client(token, relayDecisionHooks(&log));
    json result;
    // This lambda captures nothing and takes everything as parameters. Parameters are stored in
    // the coroutine's own frame, whereas captures would stay in the lambda object and be lost if
    // that went away during a suspension.
    const auto deciding = [](ZelvoDecisionProvider *provider, SemanticChoiceRequest question,
                             json *out) -> QCoro::Task<> {
        QCoro::Task<json> once = relayDecideOnce(provider, std::move(question));
        *out = co_await once;
    };
    relayCallRun(deciding(&client, std::move(request), &result));
    // Added after the run, when the counts are final, and for a failed decision as well as a
    // successful one.
    result["hooks"] = {{"quotaRefresh", log.quotaRefreshes},
                       {"quotaNote", log.quotaNotes},
                       {"statusReport", log.statusReports},
                       {"statusSuccess", log.statusSuccesses}};
    printLine(result.dump());
    // A failed decision still prints its JSON, but the exit code reports the failure; `complete`
    // differs and exits with success even when single requests failed.
    return result.contains("error") ? kExitFailure : kExitSuccess;
}

// --- relay complete ---

ModelRequest relayCompletionRequest(const json &item)
{
    if (!item.is_object())
        throw UsageError(QStringLiteral("each request is a JSON object"));
    const QString intentText = QString::fromStdString(decisionJsonText(item, "intent"));
    // Empty text selects Background. A name that is not empty but unknown gives nullopt and is
    // refused just below, so a typing mistake does not fall back to the default.
    const std::optional<ModelReasoningIntent> intent =
        intentText.isEmpty() ? ModelReasoningIntent::Background : modelReasoningIntentFromName(intentText);
    if (!intent)
        throw UsageError(QStringLiteral("unknown intent: %1").arg(intentText));
    std::optional<ModelFeatureTag> feature;
    if (item.contains("feature")) {
        const QString featureText = QString::fromStdString(decisionJsonText(item, "feature"));
        feature = modelFeatureTagFromRawValue(featureText);
        if (!feature)
            throw UsageError(QStringLiteral("unknown feature: %1").arg(featureText));
    }
    std::optional<double> temperature;
    if (item.contains("temperature")) {
        // Checked first because get<double>() on a string would throw the JSON library's own
        // exception instead of a usage error. Whole numbers pass: 1 becomes 1.0.
        if (!item["temperature"].is_number())
            throw UsageError(QStringLiteral("\"temperature\" is a number"));
        temperature = item["temperature"].get<double>();
    }
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    if (item.contains("anchor")) {
        const QString anchorText = QString::fromStdString(decisionJsonText(item, "anchor"));
        const std::optional<CanonicalLanguage> parsed = canonicalLanguageFromRawValue(anchorText);
        if (!parsed)
            throw UsageError(QStringLiteral("unknown anchor: %1 (zh-Hans or en)").arg(anchorText));
        anchor = *parsed;
    }
    // Anything but a JSON true counts as false without an error, so "true" in quotes or 1 leaves
    // the schema off. The contains() test must come first, because operator[] on a const object
    // requires the key to exist.
    const bool jsonSchema = item.contains("jsonSchema") && item["jsonSchema"].is_boolean() && item["jsonSchema"].get<bool>();
    return ModelRequest::make(QString::fromStdString(decisionJsonText(item, "system")),
                              QString::fromStdString(decisionJsonText(item, "user")), jsonSchema, {}, temperature, *intent,
                              feature, LocaleProvider::canonical(anchor));
}

QCoro::Task<json> relayCompleteOnce(ZelvoRelayProvider *provider, ModelRequest request)
{
    // Set by the callback given to the provider and added to the result on both paths, so an error
    // can appear together with "committed": true. It lives in this coroutine's frame, which
    // outlasts the awaited call.
    bool committed = false;
    json result;
    try {
        QCoro::Task<QString> completing = provider->complete(std::move(request), [&committed] { committed = true; });
        const QString reply = co_await completing;
        result = {{"reply", reply.toStdString()}};
    } catch (const ModelProviderError &error) {
        result = {{"error", decisionErrorJson(error)}};
    }
    result["committed"] = committed;
    co_return result;
}

const char *relayQuotaKindName(BuiltinAIQuotaCenter::State::Kind kind)
{
    switch (kind) {
    case BuiltinAIQuotaCenter::State::Kind::Idle:
        return "idle";
    case BuiltinAIQuotaCenter::State::Kind::Loading:
        return "loading";
    case BuiltinAIQuotaCenter::State::Kind::ConsentRequired:
        return "consentRequired";
    case BuiltinAIQuotaCenter::State::Kind::Available:
        return "available";
    case BuiltinAIQuotaCenter::State::Kind::Failed:
        return "failed";
    }
    // Reached only for a value outside the enumerators. With no default label, compilers can warn
    // when a new kind is not handled above.
    return "idle";
}

int relayComplete(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl relay complete --token-env VAR --prefs FILE < requests.json"),
               {QStringLiteral("token-env"), QStringLiteral("prefs")},
               {},
               0,
               0,
               DatabaseUse::None});
    const QString token = relayCallToken(arguments);
    Preferences preferences(relayCallRequiredOption(arguments, "prefs"));
    // The token is given; only the plain settings (the reasoning profile) are read, so no keychain is opened.
    const ModelSettings settings(preferences, std::make_shared<InMemorySecretStore>());
    const json requests = decisionStandardInput();
    if (!requests.is_array())
        throw UsageError(QStringLiteral("standard input holds a JSON array of requests"));
    std::vector<ModelRequest> built;
    // All requests are built before any is sent, so a malformed third item stops the command
    // before the first one reaches the relay.
    for (const json &item : requests)
        built.push_back(relayCompletionRequest(item));

    // Reads the preference anew on each call and refers to `preferences`, which must therefore
    // outlive the quota center and the provider.
    const auto consented = [&preferences] { return preferences.boolValue(BuiltinAIConsentCenter::kDefaultsKey, false); };
    BuiltinAIQuotaCenter::Options quotaOptions;
    quotaOptions.relayBaseURL = relayBaseURL();
    quotaOptions.consentGranted = consented;
    BuiltinAIQuotaCenter quota(quotaOptions);
    ZelvoRelayProvider::Options options;
    // Consent as stored: kitctl never prompts.
    options.requestConsent = [consented](std::stop_token) -> QCoro::Task<bool> { co_return consented(); };
    // The provider's options hold a plain pointer to the quota center, so it is declared before
    // the provider and destroyed after it.
    options.quotaCenter = &quota;
    ZelvoRelayProvider provider(token, settings.reasoningProfile(), options);

    json results = json::array();
    // Requests run strictly one after another, and results keep the input order. A provider error
    // fills its own entry and the loop goes on to the next request.
    for (ModelRequest &request : built) {
        json result;
        const auto completing = [](ZelvoRelayProvider *relay, ModelRequest one, json *out) -> QCoro::Task<> {
            QCoro::Task<json> once = relayCompleteOnce(relay, std::move(one));
            *out = co_await once;
        };
        relayCallRun(completing(&provider, std::move(request), &result));
        results.push_back(result);
    }
    // The quota state is read once, after the last request, and describes the whole run. An empty
    // input array gives empty results.
    printLine(json{{"results", results}, {"quota", relayQuotaKindName(quota.state().kind())}}.dump());
    return kExitSuccess;
}

const SubcommandRegistrar relayDecideCommand("relay", "decide", relayDecide);
const SubcommandRegistrar relayCompleteCommand("relay", "complete", relayComplete);

} // namespace

} // namespace zelvo::kitctl
