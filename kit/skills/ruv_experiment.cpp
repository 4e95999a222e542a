/*
 * Builds a decision router from environment variables. routerFromProcessEnvironment() copies the
 * relevant variables into a map and passes it to router(), which does all the deciding, so the
 * rules can be exercised with a hand-made map.
 */
#include "kit/skills/ruv_experiment.h"

#include "kit/ai_providers/client/ruv_decision_provider.h"
#include "kit/skills/semantic_decision_router.h"

#include <QProcessEnvironment>

namespace zelvo {

const QString RuvExperiment::EnvironmentKey::enabled = QStringLiteral("ZELVO_RUV_ENABLED");
const QString RuvExperiment::EnvironmentKey::tessaryKey = QStringLiteral("ZELVO_RUV_TESSARY_KEY");
const QString RuvExperiment::EnvironmentKey::cloudflareKey = QStringLiteral("ZELVO_RUV_CLOUDFLARE_KEY");
const QString RuvExperiment::EnvironmentKey::cloudflareAccount = QStringLiteral("ZELVO_RUV_CLOUDFLARE_ACCOUNT");

std::shared_ptr<SemanticDecisionRouter> RuvExperiment::router(const QMap<QString, QString> &environment)
{
    // The match is exact: "true" or "1 " leaves the router off, as does a missing variable.
    if (environment.value(EnvironmentKey::enabled) != QLatin1String("1"))
        return nullptr;
    std::shared_ptr<SemanticDecisionProvider> primary;
    const QString tessaryKey = environment.value(EnvironmentKey::tessaryKey);
    if (!tessaryKey.isEmpty())
        primary = std::make_shared<RuvDecisionProvider>(RuvDecisionProvider::Endpoint::tessary(), tessaryKey);
    std::shared_ptr<SemanticDecisionProvider> backup;
    const QString cloudflareKey = environment.value(EnvironmentKey::cloudflareKey);
    const QString account = environment.value(EnvironmentKey::cloudflareAccount);
    // The backup's endpoint is built from the account, so a key alone is not enough and the slot
    // stays null.
    if (!cloudflareKey.isEmpty() && !account.isEmpty())
        backup = std::make_shared<RuvDecisionProvider>(RuvDecisionProvider::Endpoint::cloudflare(account),
                                                       cloudflareKey);
    // Either pointer may be null here, even both.
    return std::make_shared<SemanticDecisionRouter>(std::move(primary), std::move(backup));
}

std::shared_ptr<SemanticDecisionRouter> RuvExperiment::routerFromProcessEnvironment()
{
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> environment;
    for (const QString &name : {EnvironmentKey::enabled, EnvironmentKey::tessaryKey, EnvironmentKey::cloudflareKey,
                                EnvironmentKey::cloudflareAccount}) {
        // Unset variables stay out of the map. A variable set to empty goes in, but router()
        // treats it the same as a missing one.
        if (process.contains(name))
            environment.insert(name, process.value(name));
    }
    return router(environment);
}

} // namespace zelvo
