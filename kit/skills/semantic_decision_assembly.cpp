/*
 * Decides whether semantic decisions are available and builds their router. configuredRouter()
 * gathers service mode, flag, stored consent and identity from preferences and secrets, and
 * router() applies the same conditions to plain values. A null result means that no decisions are
 * to be made.
 */
#include "kit/skills/semantic_decision_assembly.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/base/gui_thread.h"
#include "kit/base/preferences.h"
#include "kit/skills/semantic_decision_router.h"

namespace zelvo {

const QString SemanticDecisionAssembly::flagDefaultsKey = QStringLiteral("ai.decision.ruv.enabled");

bool SemanticDecisionAssembly::isFlagEnabled()
{
    return isFlagEnabled(Preferences::standard());
}

bool SemanticDecisionAssembly::isFlagEnabled(const Preferences &preferences)
{
    // A preference that was never set counts as off.
    return preferences.boolValue(flagDefaultsKey, false);
}

std::shared_ptr<SemanticDecisionRouter>
SemanticDecisionAssembly::router(AIServiceMode mode, bool flagEnabled, bool consentAccepted,
                                 const std::optional<ZelvoRelayIdentity> &identity,
                                 std::shared_ptr<SemanticDecisionRouter> debugOverride)
{
    // An override wins before any condition is looked at, so it applies even with the flag off or
    // without consent.
    if (debugOverride)
        return debugOverride;
    // In own-key mode there are no semantic decisions.
    if (mode != AIServiceMode::Zelvo || !flagEnabled || !consentAccepted || !identity)
        return nullptr;
    // The token is read only after the identity check above. The second argument is null: this
    // router has no backup.
    return std::make_shared<SemanticDecisionRouter>(std::make_shared<ZelvoDecisionProvider>(identity->token), nullptr);
}

std::shared_ptr<SemanticDecisionRouter> SemanticDecisionAssembly::configuredRouter()
{
    assertOffGuiThread("SemanticDecisionAssembly");
    return configuredRouter(Preferences::standard(), KeychainSecretStore::standard());
}

std::shared_ptr<SemanticDecisionRouter> SemanticDecisionAssembly::configuredRouter(Preferences &preferences,
                                                                                   std::shared_ptr<SecretStore> secrets)
{
    // Repeated from the overload above because this one can also be called directly with other
    // stores.
    assertOffGuiThread("SemanticDecisionAssembly");
    // In this order, so that the keychain is reached only when everything before allows decisions.
    const ModelSettings settings(preferences, std::move(secrets));
    if (settings.serviceMode() != AIServiceMode::Zelvo || !isFlagEnabled(preferences))
        return nullptr;
    // The stored answer only: the user is never asked here.
    if (!preferences.boolValue(BuiltinAIConsentCenter::kDefaultsKey, false))
        return nullptr;
    const std::optional<ZelvoRelayIdentity> identity = settings.builtinIdentity();
    if (!identity)
        return nullptr;
    // Mode, flag and consent have been checked by now, so they are passed as constants, with no
    // override.
    return router(AIServiceMode::Zelvo, true, true, identity, nullptr);
}

} // namespace zelvo
