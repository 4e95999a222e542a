// The own-key form's edit handlers: every edit is stored at once and discards its group's test result.

#include "app/settings/model_endpoint_group.h"
#include "app/settings/model_settings_view.h"
#include "app/settings/model_settings_view_widgets.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/model_known_endpoint.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/settings_localization.h"

#include <QComboBox>
#include <QPointer>
#include <QUrl>

namespace zelvo {

namespace {

using FormTextKey = SettingsLocalization::Key;
using ModelSettingsViewWidgets::trimmedSpacesAndTabs;

QString formAccount(bool vision)
{
    return vision ? ModelSettings::kVisionAccount : ModelSettings::kTextAccount;
}

} // namespace

// Notices ------------------------------------------------------------------------------------------------------------

bool ModelSettingsView::textInvalidBaseURL() const
{
    const QString trimmed = m_textBaseURL.trimmed();
    return !trimmed.isEmpty() && !BYOKBaseURLValidation::isValid(trimmed);
}

bool ModelSettingsView::textMissingKey() const
{
    return !m_textBaseURL.trimmed().isEmpty() && trimmedSpacesAndTabs(m_textKey).isEmpty();
}

bool ModelSettingsView::textMissingModel() const
{
    return !m_textBaseURL.trimmed().isEmpty() && !trimmedSpacesAndTabs(m_textKey).isEmpty()
        && m_textModel.trimmed().isEmpty();
}

QString ModelSettingsView::invalidBaseURLText(const QString &baseURL)
{
    // Plain http to another machine would carry the key in the clear: the notice says why it is refused.
    const QUrl url(baseURL.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty() && !isLoopbackHost(url.host()))
        return KitTextContext::current().text(QT_TRANSLATE_NOOP("Kit", "非本机地址须使用 https，以免密钥明文发送"));
    return SettingsLocalization::text(FormTextKey::byokInvalidBaseURL);
}

// Edit handlers ------------------------------------------------------------------------------------------------------

void ModelSettingsView::baseURLEdited(Group group, const QString &text)
{
    baseURLField(group) = text;
    ModelSettings &settings = *m_services.settings;
    // A user name or password in the address would sit in the preferences file in clear: it is never stored.
    const QString stored = BYOKBaseURLValidation::withoutUserInfo(trimmedSpacesAndTabs(text));
    if (group == Group::Text) {
        settings.setTextBaseURL(stored);
        invalidateTextTest();
        if (m_services.refreshAvailability)
            m_services.refreshAvailability();
    } else {
        settings.setVisionBaseURL(stored);
        invalidateVisionTest();
        recomputeVisionUnavailable();
    }
    render();
}

void ModelSettingsView::modelEdited(Group group, const QString &text)
{
    modelField(group) = text;
    ModelSettings &settings = *m_services.settings;
    if (group == Group::Text) {
        settings.setTextModel(trimmedSpacesAndTabs(text));
        invalidateTextTest();
        if (m_services.refreshAvailability)
            m_services.refreshAvailability();
    } else {
        settings.setVisionModel(trimmedSpacesAndTabs(text));
        invalidateVisionTest();
        recomputeVisionUnavailable();
    }
    render();
}

void ModelSettingsView::keyEdited(Group group, const QString &text)
{
    // Nothing is stored while the user types: a key half typed never reaches the keychain.
    keyField(group) = text;
    if (group == Group::Text)
        invalidateTextTest();
    else
        invalidateVisionTest();
    render();
}

void ModelSettingsView::commitKey(Group group)
{
    if (!m_keysLoaded)
        return;
    const QString key = trimmedSpacesAndTabs(keyField(group));
    if (key == keyCommitted(group))
        return;
    keyCommitted(group) = key;
    const qint64 generation = ++keyWriteGeneration(group);
    const qint64 token = testToken(group);
    const QPointer<ModelSettingsView> self(this);
    // The keychain answers later; only the answer to the newest edit counts, and a refusal is shown unless a
    // test started since.
    m_keyQueue->write(formAccount(group == Group::Vision), key, [self, group, generation, token, key](bool tookEffect) {
        if (!self || self->keyWriteGeneration(group) != generation)
            return;
        self->keyWriteFailed(group) = !tookEffect;
        if (tookEffect)
            self->keyStored(group) = !key.isEmpty();
        else
            self->keyCommitted(group).reset(); // the next commit tries again
        if (!tookEffect && self->testToken(group) == token)
            self->setResult(group, TestResult::failure(SettingsLocalization::text(FormTextKey::keychainWriteFailed)));
        if (group == Group::Text) {
            if (self->m_services.refreshAvailability)
                self->m_services.refreshAvailability();
        } else {
            self->recomputeVisionUnavailable();
        }
        self->render();
    });
    render();
}

void ModelSettingsView::reasoningChosen(int index)
{
    const std::optional<ModelReasoningProfile> profile =
        modelReasoningProfileFromRawValue(m_widgets->reasoning->itemData(index).toString());
    if (!profile)
        return;
    m_reasoningProfile = *profile;
    // No test result is discarded: the tests never use the profile.
    m_services.settings->setReasoningProfile(*profile);
    render();
}

void ModelSettingsView::presetChosen(Group group, const QString &id)
{
    const std::optional<ModelProviderPreset> preset = ModelProviderPreset::preset(id);
    if (!preset || preset->endpoint == ModelKnownEndpoint::Zelvo) {
        render(); // "自定义" changes nothing; the picker shows the current preset again
        return;
    }
    const QString presetBaseURL = modelKnownEndpointBaseURL(preset->endpoint);
    if (ModelEndpointIdentity::normalize(baseURLField(group)) == ModelEndpointIdentity::normalize(presetBaseURL)) {
        // The same endpoint: only its written form changes; key, model and result stay.
        if (baseURLField(group) != presetBaseURL)
            baseURLEdited(group, presetBaseURL);
        else
            render();
        return;
    }
    // Another endpoint: the old key must not go to the new host.
    if (group == Group::Text)
        invalidateTextTest();
    else
        invalidateVisionTest();
    const qint64 generation = ++keyWriteGeneration(group);
    const QPointer<ModelSettingsView> self(this);
    m_keyQueue->write(formAccount(group == Group::Vision), QString(), [self, group, generation, presetBaseURL](bool cleared) {
        if (self && self->keyWriteGeneration(group) == generation)
            self->presetKeyCleared(group, presetBaseURL, cleared);
    });
    // Until the keychain answers, the picker keeps showing the endpoint in use.
    render();
}

void ModelSettingsView::presetKeyCleared(Group group, const QString &presetBaseURL, bool cleared)
{
    if (!cleared) {
        setResult(group, TestResult::failure(SettingsLocalization::text(FormTextKey::presetKeyClearFailed)));
        render();
        return;
    }
    keyStored(group) = false;
    keyField(group).clear();
    keyCommitted(group) = QString();
    if (group == Group::Text) {
        invalidateTextTest();
        if (m_services.refreshAvailability)
            m_services.refreshAvailability();
    } else {
        invalidateVisionTest();
    }
    baseURLEdited(group, presetBaseURL);
}

} // namespace zelvo
