#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/zelvo_relay_identity.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class Preferences;
class SecretStore;
class SemanticDecisionRouter;

/// Whether semantic decisions are made at all, and the router that makes them: only with the built-in service, its
/// switch on, its consent given and an installation identity, through the relay's decision client.
class SemanticDecisionAssembly final
{
public:
    SemanticDecisionAssembly() = delete;

    /// The preference that switches decisions through the built-in service on; false when absent.
    static const QString flagDefaultsKey;

    /// The flag in the application's preferences.
    static bool isFlagEnabled();
    static bool isFlagEnabled(const Preferences &preferences);

    /// The router for these settings; reads nothing itself. An override is returned unchanged; otherwise a router
    /// whose primary is the relay's decision client (with the application's hooks), without backup, in built-in
    /// mode with the flag on, consent given and an identity; none in every other case.
    static std::shared_ptr<SemanticDecisionRouter> router(AIServiceMode mode, bool flagEnabled, bool consentAccepted,
                                                          const std::optional<ZelvoRelayIdentity> &identity,
                                                          std::shared_ptr<SemanticDecisionRouter> debugOverride);

    /// The router for the application's settings and keychain, or none. Made afresh on every call. Reads the
    /// keychain (and may store a new installation identity there), so never on the GUI thread.
    static std::shared_ptr<SemanticDecisionRouter> configuredRouter();
    /// The same over the given preferences and secrets. The identity is read, or made, only once the mode, the
    /// flag and the consent allow decisions.
    static std::shared_ptr<SemanticDecisionRouter> configuredRouter(Preferences &preferences,
                                                                    std::shared_ptr<SecretStore> secrets);
};

} // namespace zelvo
