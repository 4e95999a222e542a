/*
 * Reads and writes the AI settings: plain values go to the preferences, while the keys and the
 * installation identifier go to the secret store as UTF-8. Values are fetched afresh on each call,
 * so there is no copy to refresh after a change. Some const reads also write: asking for the mode
 * may save an inferred one, and asking for the installation identifier may create it. Migration of
 * the older single-endpoint layout is a separate call, to be made before the text settings are
 * relied on.
 */
#include "kit/ai_providers/client/model_settings.h"

#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/log.h"
#include "kit/base/preferences.h"

#include <QStringDecoder>
#include <QUuid>

namespace zelvo {

namespace {

int secretStatusCode(SecretStore::Status status)
{
    return static_cast<int>(status);
}

} // namespace

// These names are the stored form of the settings and accounts: after renaming one, values saved
// under the old name are no longer found.
const QString ModelSettings::kServiceModeKey = QStringLiteral("ai.service.mode");
const QString ModelSettings::kTextBaseURLKey = QStringLiteral("ai.text.baseURL");
const QString ModelSettings::kTextModelKey = QStringLiteral("ai.text.model");
const QString ModelSettings::kVisionBaseURLKey = QStringLiteral("ai.vision.baseURL");
const QString ModelSettings::kVisionModelKey = QStringLiteral("ai.vision.model");
const QString ModelSettings::kReasoningProfileKey = QStringLiteral("ai.reasoning.profile");
const QString ModelSettings::kLegacyBaseURLKey = QStringLiteral("ai.baseURL");
const QString ModelSettings::kLegacyModelKey = QStringLiteral("ai.model");
const QString ModelSettings::kTextAccount = QStringLiteral("text");
const QString ModelSettings::kVisionAccount = QStringLiteral("vision");
const QString ModelSettings::kBuiltinIdentityAccount = QStringLiteral("builtin-identity");
const QString ModelSettings::kLegacyAccount = QStringLiteral("default");

ModelSettings::ModelSettings(Preferences &preferences, std::shared_ptr<SecretStore> secrets)
    : m_preferences(preferences), m_secrets(std::move(secrets))
{
    Q_ASSERT(m_secrets);
}

QString ModelSettings::text(const QString &key) const
{
    return m_preferences.stringValue(key);
}

AIServiceMode ModelSettings::serviceMode() const
{
    if (const std::optional<AIServiceMode> stored = aiServiceModeFromRawValue(text(kServiceModeKey)))
        return *stored;
    // A user of the earlier layout with a base URL stays on their own endpoint; a new user starts on the relay.
    AIServiceMode inferred = AIServiceMode::Zelvo;
    // Both the new and the old key are looked at, so the inferred mode is the same before and
    // after migration.
    for (const QString &key : {kTextBaseURLKey, kLegacyBaseURLKey}) {
        if (!text(key).trimmed().isEmpty()) {
            inferred = AIServiceMode::Byok;
            break;
        }
    }
    // Saving the guess pins it: a user who starts with no base URL gets the relay mode stored, and
    // adding a URL later does not change the mode until setServiceMode is called.
    m_preferences.setValue(kServiceModeKey, aiServiceModeRawValue(inferred));
    return inferred;
}

void ModelSettings::setServiceMode(AIServiceMode mode)
{
    m_preferences.setValue(kServiceModeKey, aiServiceModeRawValue(mode));
}

QString ModelSettings::textBaseURL() const { return text(kTextBaseURLKey); }
void ModelSettings::setTextBaseURL(const QString &value) { m_preferences.setValue(kTextBaseURLKey, value); }
QString ModelSettings::textModel() const { return text(kTextModelKey); }
void ModelSettings::setTextModel(const QString &value) { m_preferences.setValue(kTextModelKey, value); }
QString ModelSettings::visionBaseURL() const { return text(kVisionBaseURLKey); }
void ModelSettings::setVisionBaseURL(const QString &value) { m_preferences.setValue(kVisionBaseURLKey, value); }
QString ModelSettings::visionModel() const { return text(kVisionModelKey); }
void ModelSettings::setVisionModel(const QString &value) { m_preferences.setValue(kVisionModelKey, value); }

// An unknown stored text is left in place, unlike an unknown mode, which serviceMode overwrites.
ModelReasoningProfile ModelSettings::reasoningProfile() const
{
    return modelReasoningProfileFromRawValue(text(kReasoningProfileKey)).value_or(ModelReasoningProfile::Balanced);
}

void ModelSettings::setReasoningProfile(ModelReasoningProfile profile)
{
    m_preferences.setValue(kReasoningProfileKey, modelReasoningProfileRawValue(profile));
}

std::optional<QString> ModelSettings::getKey(const QString &account) const
{
    const SecretStore::ReadResult result = m_secrets->read(account);
    if (result.status != SecretStore::Status::Success)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError below has a meaning only
    // after this line.
    const QString key = decoder.decode(result.data);
    if (decoder.hasError() || key.isEmpty())
        return std::nullopt;
    return key;
}

bool ModelSettings::setKey(const QString &key, const QString &account) const
{
    return m_secrets->write(account, key.toUtf8()) == SecretStore::Status::Success;
}

// The read-back alone decides the result, whatever the removal said: an item found missing counts
// as cleared, while a read that fails gives false, since its absence is then unproven.
bool ModelSettings::clearKey(const QString &account) const
{
    const SecretStore::Status deleted = m_secrets->remove(account);
    bool fallbackAttempted = false;
    SecretStore::Status fallback = SecretStore::Status::Success;
    if (deleted == SecretStore::Status::Failure) {
        // The desktop keychain has no older interface; the fallback asks once more, a few times at most.
        fallbackAttempted = true;
        // Ends at the first answer other than Success, so at most three removals follow the failed
        // one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            fallback = m_secrets->remove(account);
            if (fallback != SecretStore::Status::Success)
                break;
        }
    }
    const SecretStore::Status readback = m_secrets->read(account).status;
    const bool cleared = readback == SecretStore::Status::NotFound;
    if (!fallbackAttempted && cleared)
        return true;
    // Also reached when the item is gone but the first removal failed, so that failure leaves a
    // trace. The number after legacy= has a meaning only when legacyAttempted is 1.
    qCCritical(lcByokKeychain, "clearKey: delete=%d legacyAttempted=%d legacy=%d readback=%d cleared=%d",
               secretStatusCode(deleted), int(fallbackAttempted), fallbackAttempted ? secretStatusCode(fallback) : 0,
               secretStatusCode(readback), int(cleared));
    return cleared;
}

bool ModelSettings::setOrClear(const QString &key, const QString &account)
{
    if (key.isEmpty())
        return clearKey(account);
    return setKey(key, account);
}

// The preferences are tested first, so the secret store is not read while the URL or the model is
// missing.
bool ModelSettings::isTextBYOKConfigured() const
{
    return !textBaseURL().isEmpty() && !textModel().isEmpty() && textAPIKey().has_value();
}

bool ModelSettings::isVisionBYOKConfigured() const
{
    return !visionBaseURL().isEmpty() && !visionModel().isEmpty() && visionAPIKey().has_value();
}

bool ModelSettings::isVisionUnavailableInBYOK() const
{
    return serviceMode() == AIServiceMode::Byok && !isVisionBYOKConfigured();
}

// The service mode plays no part here, so true does not tell which of the two routes a selection
// will take.
bool ModelSettings::isTextConfigured() const
{
    return isTextBYOKConfigured() || ensureBuiltinInstallationID().has_value();
}

bool ModelSettings::isVisionConfigured() const
{
    return isVisionBYOKConfigured() || ensureBuiltinInstallationID().has_value();
}

bool ModelSettings::isInstallationIdentifier(const QString &text)
{
    return ZelvoRelayIdentity::isInstallationIdentifier(text);
}

std::optional<QString> ModelSettings::ensureBuiltinInstallationID() const
{
    if (const std::optional<QString> stored = getKey(kBuiltinIdentityAccount); stored && isInstallationIdentifier(*stored))
        return stored->toLower();
    // Reached when no valid identifier could be read. createUuid makes a random version 4 UUID, a
    // form the identifier check accepts.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // An identifier that could not be saved is withheld, because the next call would make a
    // different one.
    if (!setKey(created, kBuiltinIdentityAccount))
        return std::nullopt;
    return created;
}

std::optional<QString> ModelSettings::builtinIdentityToken() const
{
    const std::optional<QString> identifier = ensureBuiltinInstallationID();
    if (!identifier || !isInstallationIdentifier(*identifier))
        return std::nullopt;
    return identifier;
}

std::optional<ZelvoRelayIdentity> ModelSettings::builtinIdentity() const
{
    const std::optional<QString> token = builtinIdentityToken();
    return token ? ZelvoRelayIdentity::installation(*token) : std::nullopt;
}

// Runs only while the text base URL and the text model are both empty, so entered values are not
// overwritten. The key is copied first, then the preferences move, and the old items go last. A
// failed key copy therefore leaves the old layout whole for another try, and a run cut short after
// the copy can resume, as the two keys are then equal.
void ModelSettings::migrateLegacyIfNeeded() const
{
    if (!textBaseURL().isEmpty() || !textModel().isEmpty())
        return;
    const QString oldBaseURL = text(kLegacyBaseURLKey);
    const QString oldModel = text(kLegacyModelKey);
    const std::optional<QString> oldKey = getKey(kLegacyAccount);
    if (oldBaseURL.isEmpty() && oldModel.isEmpty() && !oldKey)
        return;
    const std::optional<QString> textKey = getKey(kTextAccount);
    if (oldKey) {
        if (!textKey) {
            if (!setKey(*oldKey, kTextAccount))
                return;
        } else if (*textKey != *oldKey) {
            // Two different keys do not show which one belongs to the old address, so both layouts
            // stay untouched.
            return;
        }
    } else if (textKey) {
        // A text key without an old key beside it may belong to another endpoint, and taking over
        // the old address would send it there.
        return;
    }
    m_preferences.setValue(kTextBaseURLKey, oldBaseURL);
    m_preferences.setValue(kTextModelKey, oldModel);
    m_preferences.remove(kLegacyBaseURLKey);
    m_preferences.remove(kLegacyModelKey);
    clearKey(kLegacyAccount);
}

} // namespace zelvo
