// The AI tab's connection tests: local preconditions, then one fixed request through the client every AI feature
// uses, then one result line. Every write after a wait is guarded by the group's token.

#include "app/settings/model_connection_probe_runner.h"
#include "app/settings/model_settings_view.h"
#include "app/settings/model_settings_view_widgets.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/ai_providers/model_request.h"
#include "kit/vocabulary/settings_localization.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace zelvo {

namespace {

using ProbeTextKey = SettingsLocalization::Key;

/// The first `count` user-perceived characters of a text, or all of it when shorter.
QString probeLeadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

void ModelSettingsView::startTextTest()
{
    startTest(Group::Text);
}

void ModelSettingsView::startVisionTest()
{
    startTest(Group::Vision);
}

void ModelSettingsView::startTest(Group group)
{
    if (testing(group))
        return;
    // The key as typed is stored first; the test reads it back after that write.
    commitKey(group);
    // A refusal of the relay consent given earlier in this run no longer holds.
    if (m_services.forgetDecline)
        m_services.forgetDecline();
    std::stop_source &task = testTask(group);
    if (task.stop_possible())
        task.request_stop();
    task = std::stop_source();
    const qint64 token = ++testToken(group);
    testing(group) = true;
    render();
    runTest(group, token);
}

void ModelSettingsView::runTest(Group group, qint64 token)
{
    if (testToken(group) != token)
        return;
    const bool vision = group == Group::Vision;
    const ModelSettings &settings = *m_services.settings;
    const QString storedBaseURL = vision ? settings.visionBaseURL() : settings.textBaseURL();
    if (!BYOKBaseURLValidation::isValid(storedBaseURL)) {
        setResult(group, TestResult::failure(invalidBaseURLText(storedBaseURL)));
        finishTest(group, token);
        return;
    }
    const QString formKey = ModelSettingsViewWidgets::trimmedSpacesAndTabs(keyField(group));
    if (formKey.isEmpty()) {
        setResult(group, TestResult::failure(SettingsLocalization::text(ProbeTextKey::byokMissingAPIKey)));
        finishTest(group, token);
        return;
    }
    if (modelField(group).trimmed().isEmpty()) {
        setResult(group, TestResult::failure(SettingsLocalization::text(ProbeTextKey::byokMissingModel)));
        finishTest(group, token);
        return;
    }
    // The stored key is read through the keys' queue, after any write still waiting there.
    const QPointer<ModelSettingsView> self(this);
    m_keyQueue->readKeys([self, group, token](std::optional<QString> text, std::optional<QString> vision) {
        if (self)
            self->testKeysRead(group, token, group == Group::Vision ? vision : text);
    });
}

void ModelSettingsView::testKeysRead(Group group, qint64 token, const std::optional<QString> &storedKey)
{
    if (testToken(group) != token)
        return;
    const bool vision = group == Group::Vision;
    const QString formKey = ModelSettingsViewWidgets::trimmedSpacesAndTabs(keyField(group));
    if (!storedKey || *storedKey != formKey) {
        setResult(group, TestResult::failure(SettingsLocalization::text(
                             storedKey ? ProbeTextKey::keychainMismatch : ProbeTextKey::keychainReadFailed)));
        if (!vision && m_services.refreshAvailability)
            m_services.refreshAvailability();
        finishTest(group, token);
        return;
    }
    const ModelSettings &settings = *m_services.settings;
    ModelConnectionProbeRunner::Endpoint endpoint;
    endpoint.baseURL = vision ? settings.visionBaseURL() : settings.textBaseURL();
    endpoint.apiKey = *storedKey;
    endpoint.model = vision ? settings.visionModel() : settings.textModel();
    // The probe's intent sends no reasoning control whatever the profile; the user's own profile is not used.
    endpoint.reasoningProfile = ModelReasoningProfile::Balanced;
    endpoint.transferTimeout = m_services.transferTimeout;
    std::optional<ModelRequest> request;
    if (vision) {
        const std::optional<QByteArray> image = m_services.probeImage ? m_services.probeImage() : std::nullopt;
        if (!image) {
            setResult(group, TestResult::failure(SettingsLocalization::text(ProbeTextKey::probeImageGenerationFailed)));
            finishTest(group, token);
            return;
        }
        request = ModelRequest::visionConnectionProbe(*image);
    } else {
        request = ModelRequest::textConnectionProbe();
    }
    const QPointer<ModelSettingsView> self(this);
    m_probes->send(std::move(endpoint), std::move(*request), testTask(group).get_token(),
                   [self, group, token](ModelConnectionProbeRunner::Outcome outcome) {
                       if (self)
                           self->testAnswered(group, token, outcome);
                   });
}

void ModelSettingsView::testAnswered(Group group, qint64 token, const std::variant<QString, std::exception_ptr> &outcome)
{
    // A discarded or superseded test writes nothing and reports nothing.
    if (testToken(group) != token)
        return;
    const AICapability capability = group == Group::Vision ? AICapability::Vision : AICapability::Text;
    if (const QString *reply = std::get_if<QString>(&outcome)) {
        if (m_services.reportSuccess)
            m_services.reportSuccess(capability);
        // Any reply counts: the answer itself is not examined.
        setResult(group, group == Group::Vision
                             ? TestResult::success(SettingsLocalization::format(ProbeTextKey::visionConnectionSucceeded,
                                                                               {probeLeadingCharacters(*reply, 10)}))
                             : TestResult::success(SettingsLocalization::text(ProbeTextKey::connectionSucceeded)));
    } else {
        const std::exception_ptr error = std::get<std::exception_ptr>(outcome);
        const QString description = m_services.describe ? m_services.describe(error)
                                                         : ModelSettingsServices::fallbackDescription(error);
        if (m_services.reportFailure)
            m_services.reportFailure(description, capability);
        setResult(group, TestResult::failure(SettingsLocalization::format(ProbeTextKey::connectionFailed, {description})));
    }
    finishTest(group, token);
}

void ModelSettingsView::finishTest(Group group, qint64 token)
{
    if (testToken(group) == token) {
        testing(group) = false;
        testTask(group) = std::stop_source(std::nostopstate);
    }
    render();
}

void ModelSettingsView::setResult(Group group, TestResult result)
{
    (group == Group::Vision ? m_visionResult : m_textResult) = std::move(result);
}

} // namespace zelvo
