// `kitctl decide …`: semantic decisions without a window. `route` runs the router over scripted providers, `ruv`
// asks the Ruv decision service once (its host from ZELVO_RUV_TESSARY_BASE_URL or ZELVO_RUV_CLOUDFLARE_BASE_URL, its
// key only from an environment variable), `ruv-router` shows the router the environment would build, and `assembly`
// the router that given preferences give. Keys are never printed.

#include "tools/kitctl/kitctl.h"

#include "tools/kitctl/decision_json.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/ruv_decision_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/client/semantic_decision_provider.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/ai_providers/provider_error_cases.h"
#include "kit/base/preferences.h"
#include "kit/base/task_wait.h"
#include "kit/skills/ruv_experiment.h"
#include "kit/skills/semantic_decision_assembly.h"
#include "kit/skills/semantic_decision_router.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <variant>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Kept by hand beside the table in `decideDispatch`: a subcommand added there has to be named here
// too.
const char kDecideUsage[] = "usage: kitctl decide route|ruv|ruv-router|assembly …";

// Only absence is refused here; what the value may be is left to the caller.
QString decideRequiredOption(const ParsedArguments &arguments, const char *name)
{
    const std::optional<QString> value = arguments.option(QLatin1String(name));
    if (!value)
        throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(name)));
    return *value;
}

/// What a router's decision came to, as `route` and `ruv-router` print it.
json decideOutcomeJson(const std::variant<std::optional<SemanticChoice>, ModelProviderError, ModelRequestCancelled> &outcome)
{
    // Two questions in one: the pointer says whether the routing ended without an error, the
    // optional inside whether it chose anything. No choice gives {"none": true}, which has no
    // "error" key and so counts as success in `decideRoute`.
    if (const auto *choice = std::get_if<std::optional<SemanticChoice>>(&outcome))
        return *choice ? json{{"choice", decisionChoiceJson(**choice)}} : json{{"none", true}};
    if (const auto *error = std::get_if<ModelProviderError>(&outcome))
        return json{{"error", decisionErrorJson(*error)}};
    // Only `ModelRequestCancelled` is left of the three alternatives.
    return json{{"error", {{"case", "cancelled"}}}};
}

// --- decide route ---

/// One scripted provider of a case: {"answer": {choice, confidence, probabilities, model}} or {"error": case,
/// "detail"?}; "cancel": true cancels the routing while the call runs, before its outcome. Read when the case is.
class DecideScriptedProvider final : public SemanticDecisionProvider
{
public:
    // Reads the whole script at once, so that a malformed one is a `UsageError` before any routing
    // starts. When it returns, exactly one of `m_answer` and `m_error` is set, and `choose` relies
    // on that.
    DecideScriptedProvider(QString name, const json &script, std::stop_source *stop, json *asked)
        : m_name(std::move(name)), m_cancel(script.value("cancel", false)), m_stop(stop), m_asked(asked)
    {
        // An answer wins: with both keys present, "error" is not even read.
        if (script.contains("answer")) {
            m_answer = SemanticChoice::fromJson(QByteArray::fromStdString(script["answer"].dump()));
            if (!m_answer)
                throw UsageError(QStringLiteral("an answer has \"choice\", \"confidence\", \"probabilities\", \"model\""));
            return;
        }
        // A script with neither key, such as {}, is treated as {"error": "unavailable"}.
        const QString errorName = QString::fromStdString(script.value("error", std::string("unavailable")));
        const std::optional<ModelProviderError::Case> errorCase = modelProviderErrorCaseFromName(errorName);
        if (!errorCase)
            throw UsageError(QStringLiteral("unknown error case: %1").arg(errorName));
        const QString detail = QString::fromStdString(script.value("detail", std::string()));
        // Three cases carry the script's detail. For the others the default branch builds the
        // error from its case alone, and a "detail" given with them is dropped.
        switch (*errorCase) {
        case ModelProviderError::Case::Network:
            m_error = ModelProviderError::network(detail);
            break;
        case ModelProviderError::Case::InvalidRequest:
            m_error = ModelProviderError::invalidRequest(detail);
            break;
        case ModelProviderError::Case::InvalidResponse:
            m_error = ModelProviderError::invalidResponse(detail);
            break;
        default:
            m_error = ModelProviderError::of(*errorCase);
            break;
        }
    }

    // Ignores both the request and the stop token. Even after it has requested the stop itself, it
    // still delivers its scripted outcome, so a case can show what the router makes of an answer
    // or error that arrives after a cancellation.
    QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest, std::stop_token) override
    {
        // Noted before the outcome, so that a call that fails is listed as well.
        m_asked->push_back(m_name.toStdString());
        if (m_cancel)
            m_stop->request_stop();
        if (m_answer)
            co_return *m_answer;
        // Thrown inside the coroutine, the error reaches whoever awaits the task, as a real
        // provider's would.
        throw *m_error;
    }

private:
    QString m_name;
    bool m_cancel = false;
    std::optional<SemanticChoice> m_answer;
    std::optional<ModelProviderError> m_error;
    // Borrowed, like `m_asked`, from the locals of `decideRoute`, which must outlive the provider.
    std::stop_source *m_stop;
    json *m_asked;
};

// A role that is missing or null gives no provider at all, which differs from {}, a provider that
// fails. Any other value that is not an object is refused.
std::shared_ptr<SemanticDecisionProvider> decideScripted(const json &input, const char *role, std::stop_source *stop,
                                                        json *asked)
{
    const auto found = input.find(role);
    if (found == input.end() || found->is_null())
        return nullptr;
    if (!found->is_object())
        throw UsageError(QStringLiteral("\"%1\" is a script object or null").arg(QLatin1String(role)));
    return std::make_shared<DecideScriptedProvider>(QLatin1String(role), *found, stop, asked);
}

int decideRoute(const QStringList &args)
{
    // Called for its refusals alone: the case comes from standard input, so there is no result to
    // keep.
    parseArguments(args, {QStringLiteral("usage: kitctl decide route < case.json"), {}, {}, 0, 0, DatabaseUse::None});
    const json input = decisionStandardInput();
    if (!input.is_object() || !input.contains("request"))
        throw UsageError(QStringLiteral("standard input holds {\"request\", \"primary\", \"backup\"}"));
    const SemanticChoiceRequest request = decisionRequestFromJson(input["request"]);
    // `stop` and `asked` are declared before the router and so destroyed after it, which keeps the
    // providers' pointers to them valid for as long as the router holds the providers.
    std::stop_source stop;
    json asked = json::array();
    // Both providers append to the one `asked` array, so it shows the order of the calls:
    // ["primary", "backup"] means that the backup was asked after the primary.
    SemanticDecisionRouter router(decideScripted(input, "primary", &stop, &asked),
                                  decideScripted(input, "backup", &stop, &asked));
    json result;
    // A thrown error or cancellation is a result to print here, not a failure of the command, so
    // both go through the same JSON function as a returned choice.
    try {
        result = decideOutcomeJson(waitForTask(router.choose(request, stop.get_token())));
    } catch (const ModelProviderError &error) {
        result = decideOutcomeJson(error);
    } catch (const ModelRequestCancelled &cancelled) {
        result = decideOutcomeJson(cancelled);
    }
    // Works because each form of the outcome is a JSON object; the list is added whether the
    // routing failed or not.
    result["asked"] = asked;
    printLine(QString::fromStdString(result.dump()));
    return result.contains("error") ? kExitFailure : kExitSuccess;
}

// --- decide ruv ---

int decideRuv(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl decide ruv --endpoint tessary|cloudflare [--account A] --key-env VAR "
                              "< request.json"),
               {QStringLiteral("endpoint"), QStringLiteral("account"), QStringLiteral("key-env")},
               {},
               0,
               0,
               DatabaseUse::None});
    const QString kind = decideRequiredOption(arguments, "endpoint");
    // Stays as constructed for tessary. Only cloudflare replaces it, and only then is `--account`
    // required; with tessary the option is accepted but not read.
    RuvDecisionProvider::Endpoint endpoint;
    if (kind == QLatin1String("cloudflare"))
        endpoint = RuvDecisionProvider::Endpoint::cloudflare(decideRequiredOption(arguments, "account"));
    else if (kind != QLatin1String("tessary"))
        throw UsageError(QStringLiteral("--endpoint is tessary or cloudflare"));
    // The key from the named variable; never from the command line, which other users can read.
    const QByteArray variable = decideRequiredOption(arguments, "key-env").toUtf8();
    RuvDecisionProvider provider(endpoint, qEnvironmentVariable(variable.constData()));
    // Read after the options are checked, so that a missing one is reported without waiting for
    // input.
    const SemanticChoiceRequest request = decisionRequestFromJson(decisionStandardInput());
    json result;
    // No stop token is passed, so this call is never cancelled from here and only provider errors
    // become a result. The choice is printed bare, not under a "choice" key as `route` prints it.
    try {
        result = decisionChoiceJson(waitForTask(provider.choose(request)));
    } catch (const ModelProviderError &error) {
        result = json{{"error", decisionErrorJson(error)}};
    }
    printLine(QString::fromStdString(result.dump()));
    return result.contains("error") ? kExitFailure : kExitSuccess;
}

// --- decide ruv-router ---

json decideRuvProviderJson(const std::shared_ptr<SemanticDecisionProvider> &provider)
{
    // The cast gives null both for an absent provider and for one of another type, so both are
    // described as null.
    const auto *ruv = dynamic_cast<const RuvDecisionProvider *>(provider.get());
    if (!ruv)
        return nullptr;
    // The kind decides two things: the origin, which is looked up by kind rather than read from
    // the provider, and whether there is an account to show.
    const bool cloudflare = ruv->endpoint().kind == RuvDecisionProvider::Endpoint::Kind::Cloudflare;
    json described = {{"endpoint", cloudflare ? "cloudflare" : "tessary"},
                      {"origin", RuvDecisionProvider::configuredOrigin(ruv->endpoint().kind).toStdString()}};
    if (cloudflare)
        described["account"] = ruv->endpoint().accountID.toStdString();
    return described;
}

int decideRuvRouter(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl decide ruv-router"), {}, {}, 0, 0, DatabaseUse::None});
    // May be null, which is printed as {"router": null} and is still a success: the command
    // describes the environment and does not judge it.
    const std::shared_ptr<SemanticDecisionRouter> router = RuvExperiment::routerFromProcessEnvironment();
    const json described = router ? json{{"primary", decideRuvProviderJson(router->primary())},
                                         {"backup", decideRuvProviderJson(router->backup())}}
                                  : json(nullptr);
    printLine(QString::fromStdString(json{{"router", described}}.dump()));
    return kExitSuccess;
}

// --- decide assembly ---

int decideAssembly(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl decide assembly --prefs FILE"), {QStringLiteral("prefs")}, {}, 0, 0,
               DatabaseUse::None});
    Preferences preferences(decideRequiredOption(arguments, "prefs"));
    // A keychain of its own: kitctl never reads or writes the user's installation identity.
    const auto secrets = std::make_shared<InMemorySecretStore>();
    // Only assembled and described: no decision is asked of this router.
    const std::shared_ptr<SemanticDecisionRouter> router =
        SemanticDecisionAssembly::configuredRouter(preferences, secrets);
    json described = nullptr;
    if (router) {
        // Recognised by its type: a primary of another class is printed as null, while a missing
        // router makes the whole "router" value null.
        const bool relay = dynamic_cast<const ZelvoDecisionProvider *>(router->primary().get()) != nullptr;
        described = {{"primary", relay ? json("zelvo") : json(nullptr)}, {"backup", nullptr}};
    }
    // Asked after the router is configured, as that call is the only one here that is handed the
    // store: an identity found in it was made there.
    const bool identityMade = secrets->stored(ModelSettings::kBuiltinIdentityAccount).has_value();
    printLine(QString::fromStdString(json{{"router", described}, {"identityMade", identityMade}}.dump()));
    return kExitSuccess;
}

int decideDispatch(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("route"), decideRoute},
        {QStringLiteral("ruv"), decideRuv},
        {QStringLiteral("ruv-router"), decideRuvRouter},
        {QStringLiteral("assembly"), decideAssembly},
    };
    return dispatchSubcommand("decide", kDecideUsage, subcommands, args);
}

// Hooks the dispatcher in during static initialisation, so nothing in this file has to be called
// by name from elsewhere.
const Registrar decideCommand(
    {"decide", "semantic decisions: the router over scripted services, the Ruv service, its router, the assembly",
     decideDispatch});

} // namespace

} // namespace zelvo::kitctl
