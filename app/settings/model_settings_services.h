#pragma once

#include "kit/ai_providers/ai_service_mode.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class BuiltinAIQuotaCenter;
class ModelSettings;
class Preferences;
class SecretStore;

/// What the AI tab reaches outside itself: the settings it reads and writes, and the shared status, consent and
/// quota centres it tells about what happened. The application's set talks to the shared centres; tests record the
/// calls or hand in centres of their own. Every hook is called on the GUI thread; a hook left empty does nothing.
struct ModelSettingsServices
{
    /// The AI settings over the tab's preferences and the own-key keychain. Never null.
    std::shared_ptr<ModelSettings> settings;

    /// A refusal of the relay consent given in this run no longer holds.
    std::function<void()> forgetDecline;
    /// The AI availability is worked out again (a key, a base URL or the mode changed).
    std::function<void()> refreshAvailability;
    /// A connection test of the capability passed / failed with the given description.
    std::function<void(AICapability)> reportSuccess;
    std::function<void(const QString &description, AICapability)> reportFailure;
    /// The user-facing text of a failed request.
    std::function<QString(std::exception_ptr)> describe;
    /// The relay quota is fetched now (the tab came on screen in built-in mode, or the user asked). Nothing is
    /// asked once `stop` is requested: the tab left the screen before the fetch could start.
    std::function<void(std::stop_token stop)> refreshQuota;
    /// The relay quota is fetched unless the last fetch for this installation is younger than `minimumInterval`.
    std::function<void(std::chrono::seconds minimumInterval)> refreshQuotaIfStale;
    /// The JPEG the vision test sends; none when it cannot be made.
    std::function<std::optional<QByteArray>()> probeImage;

    /// The relay's quota state the balance panel shows: the shared centre in the application; may be null in tests.
    BuiltinAIQuotaCenter *quotaCenter = nullptr;
    /// Whether this build has a relay (`relayBaseURL()` is not empty; `standard` reads it, tests choose). Without
    /// one the built-in service says it is not configured and the tab asks for no quota at all.
    bool relayConfigured = true;

    /// The transfer time-out of a connection test.
    std::chrono::milliseconds transferTimeout{60'000};

    /// The application's set: the shared centres, the desktop keychain's own-key service over `preferences`.
    static ModelSettingsServices standard(Preferences &preferences, std::shared_ptr<SecretStore> secrets);
    /// A set whose hooks do nothing but `describe` and `probeImage`; settings over `preferences` and `secrets`.
    static ModelSettingsServices inert(Preferences &preferences, std::shared_ptr<SecretStore> secrets);

    /// The description of a failure when no `describe` hook is set: the error's own message.
    static QString fallbackDescription(std::exception_ptr error);
    /// A 64 × 64 JPEG (quality 70) filled with one strong red; none when it cannot be encoded.
    static std::optional<QByteArray> redProbeImage();
};

} // namespace zelvo
