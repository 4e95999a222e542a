#pragma once

#include "app/settings/model_settings_services.h"
#include "app/settings/model_test_result.h"
#include "app/settings/settings_context.h"
#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/model_reasoning.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <exception>
#include <stop_token>
#include <variant>

namespace zelvo {

class BuiltinAIQuotaCenter;
class ModelConnectionProbeRunner;
class ModelKeyQueue;
struct ModelProviderPreset;

/// The AI tab of the settings window: who provides the AI features (the built-in relay "Zelvo AI" or the user's own
/// key), the content-language section, then the relay's balance or the own-key form, and a footnote on local text
/// recognition.
///
/// Every edit is written through at once (base URLs, models and the reasoning profile to the preferences, trimmed of
/// spaces and tabs, a base URL without any user name or password; keys to the keychain) and discards that group's
/// test result. Keys travel through a `ModelKeyQueue` and connection tests through a `ModelConnectionProbeRunner`, so
/// the GUI thread never waits on the keychain or the network; the answers come back as queued calls and are
/// dropped when the tab is gone. A test writes its result only while the token it started with is current.
///
/// The tab follows the stored mode: a mode written elsewhere switches the cards and the content while it is open.
/// Coming on screen in built-in mode it asks the quota centre for a refresh, called off when the tab leaves the
/// screen before the fetch could start; switching to built-in mode and
/// activating the application while the window is visible ask for one unless the last is younger than 30 s. In a
/// build without a relay (`ModelSettingsServices::relayConfigured` false) the built-in card stays selectable but says
/// the service is not configured, the balance panel says so too, and no quota is ever asked for.
/// GUI thread only.
class ModelSettingsView final : public QWidget
{
    Q_OBJECT
public:
    using TestResult = ModelTestResult;

    /// The application's tab: services over the context's preferences and own-key keychain
    /// (`SettingsContext::modelSecrets`), talking to the shared centres.
    explicit ModelSettingsView(const SettingsContext &context, QWidget *parent = nullptr);
    /// A tab over services of the caller's choosing (tests).
    ModelSettingsView(const SettingsContext &context, ModelSettingsServices services, QWidget *parent = nullptr);
    ~ModelSettingsView() override;

    /// Stores the mode, forgets a relay refusal when leaving the own key for the relay, refreshes the availability
    /// and shows the mode; a change of mode discards both tests and recomputes the vision notice.
    void selectServiceMode(AIServiceMode mode);
    AIServiceMode serviceMode() const { return m_serviceMode; }

    /// Cancels a running test of the group, clears its running flag, advances its token and empties its result.
    void invalidateTextTest();
    void invalidateVisionTest();
    /// The groups' "测试连接": one test at a time per group; a press while one runs does nothing.
    void startTextTest();
    void startVisionTest();

    const TestResult &textResult() const { return m_textResult; }
    const TestResult &visionResult() const { return m_visionResult; }
    bool textTesting() const { return m_textTesting; }
    bool visionTesting() const { return m_visionTesting; }
    qint64 textTestToken() const { return m_textTestToken; }
    qint64 visionTestToken() const { return m_visionTestToken; }
    bool visionUnavailable() const { return m_visionUnavailable; }
    ModelReasoningProfile reasoningProfile() const { return m_reasoningProfile; }

    /// The form's fields as typed.
    QString textBaseURL() const { return m_textBaseURL; }
    QString textKey() const { return m_textKey; }
    QString textModel() const { return m_textModel; }
    QString visionBaseURL() const { return m_visionBaseURL; }
    QString visionKey() const { return m_visionKey; }
    QString visionModel() const { return m_visionModel; }
    /// Whether the stored keys have been read (the key fields take input from then on).
    bool keysLoaded() const { return m_keysLoaded; }

    /// The text group's notices, first that holds shown: a base URL that is not usable, no key, no model. None
    /// holds while the base URL is empty.
    bool textInvalidBaseURL() const;
    bool textMissingKey() const;
    bool textMissingModel() const;
    /// The notice text for an unusable base URL: the clear-text warning for plain http to another machine, else
    /// "Base URL 格式不正确（示例：…）".
    static QString invalidBaseURLText(const QString &baseURL);

    /// The model field's hint: the generic example without a preset, "本机已安装的模型名" for a local server, else
    /// "如 <the preset's example>" (the generic example when the preset has none).
    static QString modelHint(const std::optional<ModelProviderPreset> &preset, bool isVision, const QString &generic);

    /// The relay's quota state (`services().quotaCenter`): what the balance panel shows; null only in tests that
    /// give none.
    BuiltinAIQuotaCenter *quotaCenter() const { return m_services.quotaCenter; }
    /// Asks the quota centre for a fetch now, with this installation's relay token read off the GUI thread (the
    /// balance panel's refresh control and its consent acceptance use this). Nothing without a relay.
    void refreshQuota();
    /// The services the tab talks to.
    const ModelSettingsServices &services() const { return m_services; }
    /// The keys' queue (tests wait on it).
    ModelKeyQueue &keyQueue() const { return *m_keyQueue; }

Q_SIGNALS:
    /// Anything the tab shows changed (mode, fields, results, running flags).
    void stateChanged();
    /// The stored keys have been read into the key fields.
    void keysArrived();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Widgets;
    enum class Group { Text, Vision };

    void buildFrame();
    QWidget *buildZelvoContent(QWidget *parent);
    QWidget *buildByokContent(QWidget *parent);
    QWidget *buildReasoningSection(QWidget *parent);
    void connectGroup(Group group);
    void connectObservers();
    void loadKeys();
    void keysRead(const std::optional<QString> &text, const std::optional<QString> &vision);

    /// Shows the state: cards, content, fields, presets, notices, tests.
    void render();
    void renderGroup(Group group);
    std::optional<QString> groupNotice(Group group) const;

    /// Runs the mode-change steps when `mode` differs from the shown one.
    void applyServiceMode(AIServiceMode mode);
    void recomputeVisionUnavailable();
    void storedModeChanged();
    void applicationActivated();
    void startQuotaRefresh(std::stop_token stop);

    // Edit handlers of the own-key form.
    void baseURLEdited(Group group, const QString &text);
    void modelEdited(Group group, const QString &text);
    void keyEdited(Group group, const QString &text);
    /// Stores the key as typed once the user is done with it; nothing when it is the one last stored.
    void commitKey(Group group);
    void reasoningChosen(int index);
    void presetChosen(Group group, const QString &id);
    void presetKeyCleared(Group group, const QString &presetBaseURL, bool cleared);

    // Connection tests.
    void startTest(Group group);
    void runTest(Group group, qint64 token);
    void testKeysRead(Group group, qint64 token, const std::optional<QString> &storedKey);
    void testAnswered(Group group, qint64 token, const std::variant<QString, std::exception_ptr> &outcome);
    void finishTest(Group group, qint64 token);
    void setResult(Group group, TestResult result);

    // Per-group access to the state.
    QString &baseURLField(Group group) { return group == Group::Text ? m_textBaseURL : m_visionBaseURL; }
    QString &keyField(Group group) { return group == Group::Text ? m_textKey : m_visionKey; }
    QString &modelField(Group group) { return group == Group::Text ? m_textModel : m_visionModel; }
    qint64 &testToken(Group group) { return group == Group::Text ? m_textTestToken : m_visionTestToken; }
    bool &testing(Group group) { return group == Group::Text ? m_textTesting : m_visionTesting; }
    std::stop_source &testTask(Group group) { return group == Group::Text ? m_textTestTask : m_visionTestTask; }
    qint64 &keyWriteGeneration(Group group) { return group == Group::Text ? m_textKeyWrites : m_visionKeyWrites; }
    bool &keyStored(Group group) { return group == Group::Text ? m_textKeyStored : m_visionKeyStored; }
    bool &keyWriteFailed(Group group) { return group == Group::Text ? m_textKeyWriteFailed : m_visionKeyWriteFailed; }
    std::optional<QString> &keyCommitted(Group group)
    {
        return group == Group::Text ? m_textKeyCommitted : m_visionKeyCommitted;
    }

    SettingsContext m_context;
    ModelSettingsServices m_services;
    std::unique_ptr<ModelKeyQueue> m_keyQueue;
    std::unique_ptr<ModelConnectionProbeRunner> m_probes;
    std::unique_ptr<Widgets> m_widgets;

    // The tab's state.
    QString m_textBaseURL;
    QString m_textKey;
    QString m_textModel;
    QString m_visionBaseURL;
    QString m_visionKey;
    QString m_visionModel;
    ModelReasoningProfile m_reasoningProfile = ModelReasoningProfile::Balanced;
    TestResult m_textResult;
    TestResult m_visionResult;
    bool m_textTesting = false;
    bool m_visionTesting = false;
    qint64 m_textTestToken = 0;
    qint64 m_visionTestToken = 0;
    /// The running tests' cancellation; a fresh source per test.
    std::stop_source m_textTestTask{std::nostopstate};
    std::stop_source m_visionTestTask{std::nostopstate};
    /// The quota fetch asked for when the tab came on screen; stopped when it leaves the screen.
    std::stop_source m_shownRefresh{std::nostopstate};
    AIServiceMode m_serviceMode = AIServiceMode::Zelvo;
    bool m_visionUnavailable = false;

    /// Generations of the key writes per group: an answer of an older write changes nothing.
    qint64 m_textKeyWrites = 0;
    qint64 m_visionKeyWrites = 0;
    /// Whether the keychain holds a key of the group, as far as the tab knows.
    bool m_textKeyStored = false;
    bool m_visionKeyStored = false;
    /// The key last handed to the keychain (or read from it), trimmed: a key is written only whole, when the user
    /// is done typing, and only when it differs from this. None until the keys are read, and after a failed write.
    std::optional<QString> m_textKeyCommitted;
    std::optional<QString> m_visionKeyCommitted;
    /// The last key handed to the keychain was refused: the group says so until a later one is stored, since the
    /// user has usually moved on to the next field (which clears a test result) by the time the answer comes.
    bool m_textKeyWriteFailed = false;
    bool m_visionKeyWriteFailed = false;
    bool m_keysLoaded = false;
    /// Set while `selectServiceMode` stores the mode, so that its own notice is not taken for one from elsewhere.
    bool m_selectingMode = false;
};

} // namespace zelvo
