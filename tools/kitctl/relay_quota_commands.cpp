// `kitctl relay quota`: the built-in service's credit report as the quota centre fetches it, against the relay at
// ZELVO_RELAY_BASE_URL. Consent is read from the given preferences and never asked for.

#include "tools/kitctl/kitctl.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/ai_providers/zelvo_relay_identity.h"
#include "kit/base/preferences.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kRelayQuotaUsage = "usage: kitctl relay quota --token-env VAR --prefs FILE [--refreshes N]";

// The switch has no default, so a compiler that checks enum switches can point here when a kind is
// added. The return after it serves only a value outside the enumerators and reports it as "idle".
const char *relayQuotaStateName(BuiltinAIQuotaCenter::State::Kind kind)
{
    using Kind = BuiltinAIQuotaCenter::State::Kind;
    switch (kind) {
    case Kind::Idle:
        return "idle";
    case Kind::Loading:
        return "loading";
    case Kind::ConsentRequired:
        return "consentRequired";
    case Kind::Available:
        return "available";
    case Kind::Failed:
        return "failed";
    }
    return "idle";
}

json relayQuotaStateJson(const BuiltinAIQuotaCenter::State &state)
{
    json object{{"state", relayQuotaStateName(state.kind())}};
    // The snapshot is encoded to text and parsed again so that it nests as a JSON object rather
    // than a quoted string. Without a snapshot the key is left out, not set to null.
    if (state.snapshot())
        object["snapshot"] = json::parse(state.snapshot()->encode().toStdString());
    return object;
}

// One refresh as a coroutine. It takes the identity by value, so its frame holds its own copy
// across the suspension, but the centre, counter and loop by reference: those three must outlive
// it. relayQuota declares them before the vector of tasks for that reason.
QCoro::Task<> relayQuotaRun(BuiltinAIQuotaCenter &center, std::optional<ZelvoRelayIdentity> identity, int &open,
                            QEventLoop &loop)
{
    QCoro::Task<> refresh = center.refresh(identity);
    co_await std::move(refresh);
    if (--open == 0)
        loop.quit();
}

int relayQuota(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(kRelayQuotaUsage),
               {QStringLiteral("token-env"), QStringLiteral("prefs"), QStringLiteral("refreshes")},
               {},
               0,
               0,
               DatabaseUse::None});
    const std::optional<QString> variable = arguments.option(QStringLiteral("token-env"));
    const std::optional<QString> prefsFile = arguments.option(QStringLiteral("prefs"));
    if (!variable || !prefsFile)
        throw UsageError(QStringLiteral("--token-env and --prefs are required"));
    int refreshes = 1;
    // A missing option leaves the count at 1. toInt clears ok for text that is not a whole number,
    // so "abc" is refused just as 0 and 1001 are.
    if (const std::optional<QString> count = arguments.option(QStringLiteral("refreshes"))) {
        bool ok = false;
        refreshes = count->toInt(&ok);
        if (!ok || refreshes < 1 || refreshes > 1000)
            throw UsageError(QStringLiteral("--refreshes takes a number from 1 to 1000"));
    }
    // The token comes only from the environment, never from the command line (which other users can read).
    const QByteArray variableName = variable->toUtf8();
    // An unset variable reads as an empty string. Whether a usable identity came out is held in
    // the optional and printed later as "identity".
    const std::optional<ZelvoRelayIdentity> identity =
        ZelvoRelayIdentity::installation(qEnvironmentVariable(variableName.constData()).trimmed().toLower());

    Preferences preferences(*prefsFile);
    // Never asks: there is no window here, and the preferences alone say whether consent was given.
    BuiltinAIConsentCenter consent(&preferences, true, [] {});
    BuiltinAIQuotaCenter::Options options;
    options.relayBaseURL = relayBaseURL();
    // The consent centre is captured by reference and read whenever the callback runs. It is
    // declared before the quota centre, so it is destroyed after it.
    options.consentGranted = [&consent] { return consent.hasAccepted(); };
    BuiltinAIQuotaCenter center(std::move(options));

    // The starting state is recorded before the signal is connected, so "states" begins with it
    // even if nothing changes afterwards.
    json seen = json::array({relayQuotaStateJson(center.state())});
    QObject::connect(&center, &BuiltinAIQuotaCenter::stateChanged, &center,
                     [&] { seen.push_back(relayQuotaStateJson(center.state())); });
    QEventLoop loop;
    // Set to the full count before any refresh starts, because a QCoro task runs at once up to its
    // first suspension. With three refreshes that all finish on the spot it goes 3, 2, 1, 0 inside
    // the loop below; counting up one by one could reach zero after the first.
    int open = refreshes;
    std::vector<QCoro::Task<>> running;
    for (int index = 0; index < refreshes; ++index)
        running.push_back(relayQuotaRun(center, identity, open, loop));
    // If the refreshes have already finished, quit() was called on a loop that was not running and
    // had no effect, so entering exec() now would wait for a quit that never comes.
    if (open > 0)
        loop.exec();

    // A refresh that ended in the "failed" or "consentRequired" state still exits with success;
    // callers have to look at "last" and "states" for the outcome.
    printLine(json{{"relayConfigured", !relayBaseURL().isEmpty()},
                   {"identity", identity.has_value()},
                   {"consent", consent.hasAccepted()},
                   {"refreshes", refreshes},
                   {"requestsSent", center.requestsSent()},
                   {"states", seen},
                   {"last", relayQuotaStateJson(center.state())}}
                  .dump());
    return kExitSuccess;
}

const SubcommandRegistrar relayQuotaCommand("relay", "quota", relayQuota);

} // namespace

} // namespace zelvo::kitctl
