#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/ai_providers/zelvo_relay_identity.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Preferences;
class SecretStore;

/// The AI settings: plain values in the preferences, the API keys and the installation identifier in the secret
/// store (which may answer reads from its cache). Nothing is cached here; nothing throws (a store failure reads as
/// no key, writes as false). No key ever reaches the preferences or a log line.
class ModelSettings final
{
public:
    static const QString kServiceModeKey;
    static const QString kTextBaseURLKey;
    static const QString kTextModelKey;
    static const QString kVisionBaseURLKey;
    static const QString kVisionModelKey;
    static const QString kReasoningProfileKey;
    static const QString kLegacyBaseURLKey;
    static const QString kLegacyModelKey;
    static const QString kTextAccount;
    static const QString kVisionAccount;
    static const QString kBuiltinIdentityAccount;
    static const QString kLegacyAccount;

    ModelSettings(Preferences &preferences, std::shared_ptr<SecretStore> secrets);

    /// The stored mode; absent or unknown (compared exactly) is inferred from the stored base URLs and written back.
    AIServiceMode serviceMode() const;
    void setServiceMode(AIServiceMode mode);

    QString textBaseURL() const;
    void setTextBaseURL(const QString &text);
    QString textModel() const;
    void setTextModel(const QString &text);
    QString visionBaseURL() const;
    void setVisionBaseURL(const QString &text);
    QString visionModel() const;
    void setVisionModel(const QString &text);
    /// `Balanced` when absent or unknown.
    ModelReasoningProfile reasoningProfile() const;
    void setReasoningProfile(ModelReasoningProfile profile);

    std::optional<QString> textAPIKey() const { return getKey(kTextAccount); }
    std::optional<QString> visionAPIKey() const { return getKey(kVisionAccount); }
    /// A non-empty text is stored unchanged; an empty one clears the item. Whether it took effect.
    bool setTextAPIKey(const QString &key) { return setOrClear(key, kTextAccount); }
    bool setVisionAPIKey(const QString &key) { return setOrClear(key, kVisionAccount); }
    void clearTextAPIKey() { clearKey(kTextAccount); }
    void clearVisionAPIKey() { clearKey(kVisionAccount); }

    /// Base URL and model non-empty as stored, and a key held.
    bool isTextBYOKConfigured() const;
    bool isVisionBYOKConfigured() const;
    bool isVisionUnavailableInBYOK() const;
    /// The own endpoint is configured, or else an installation identifier is available (possibly created now).
    bool isTextConfigured() const;
    bool isVisionConfigured() const;

    /// The installation identifier (lower case), created and stored when needed; none when it cannot be stored.
    std::optional<QString> ensureBuiltinInstallationID() const;
    /// The identifier as the relay token, checked once more; none without one.
    std::optional<QString> builtinIdentityToken() const;
    /// The installation's relay identity (the identifier made when needed); none when it cannot be stored.
    std::optional<ZelvoRelayIdentity> builtinIdentity() const;

    /// Moves the single-endpoint settings of the earlier layout to the text settings, once.
    void migrateLegacyIfNeeded() const;

    /// The key of an account: none on failure, for data that is not UTF-8, or for an empty text.
    std::optional<QString> getKey(const QString &account) const;
    bool setKey(const QString &key, const QString &account) const;
    /// Deletes the item and reads back; true when it is gone. Failures are logged with the statuses only.
    bool clearKey(const QString &account) const;

    /// Version 1–8, variant 8/9/a/b, any letter case.
    static bool isInstallationIdentifier(const QString &text);

private:
    bool setOrClear(const QString &key, const QString &account);
    QString text(const QString &key) const;

    Preferences &m_preferences;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace zelvo
