/*
 * Runs the AI settings tab: it holds the edited values and test states as members and writes them
 * to the widgets through render(). The constructor reads the stored settings, builds the frame,
 * renders once and then asks for the keys, which arrive later in keysRead(). A mode change comes
 * from a card or from the preferences, and both ways meet in applyServiceMode(), which discards
 * the tests of the old mode. Showing the tab, switching the mode or activating the application can
 * start a quota fetch, but only in built-in mode.
 */
#include "app/settings/model_settings_view.h"

#include "app/settings/ai_content_language_view.h"
#include "app/settings/builtin_balance_panel.h"
#include "app/settings/model_connection_probe_runner.h"
#include "app/settings/model_endpoint_group.h"
#include "app/settings/model_notice_bar.h"
#include "app/settings/model_settings_view_widgets.h"
#include "app/settings/service_mode_card.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/settings_localization.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelvo {

namespace {

using ViewTextKey = SettingsLocalization::Key;

QString viewText(ViewTextKey key)
{
    return SettingsLocalization::text(key);
}

QLabel *viewCaption(const QString &text, const DynamicColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(DesignTokens::Fonts::caption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(currentAppearance()));
    label->setPalette(palette);
    return label;
}

ModelSettingsServices viewStandardServices(const SettingsContext &context)
{
    Q_ASSERT(context.preferences);
    // Without a store in the context the keys go to an in-memory one, so the tab still works but
    // nothing reaches the keychain.
    std::shared_ptr<SecretStore> secrets = context.modelSecrets;
    if (!secrets)
        secrets = std::make_shared<InMemorySecretStore>();
    return ModelSettingsServices::standard(*context.preferences, std::move(secrets));
}

/// How long a quota fetched before still counts as fresh when the mode switches or the application comes back.
constexpr std::chrono::seconds kViewQuotaFreshness{30};

} // namespace

ModelSettingsView::ModelSettingsView(const SettingsContext &context, QWidget *parent)
    : ModelSettingsView(context, viewStandardServices(context), parent)
{
}

ModelSettingsView::ModelSettingsView(const SettingsContext &context, ModelSettingsServices services, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_services(std::move(services))
    , m_widgets(std::make_unique<Widgets>())
{
    Q_ASSERT(m_context.preferences);
    Q_ASSERT(m_services.settings);
    setObjectName(QStringLiteral("modelSettingsTab"));
    m_keyQueue = std::make_unique<ModelKeyQueue>(m_services.settings);
    m_probes = std::make_unique<ModelConnectionProbeRunner>();

    // The initial values come from the stored settings; the keys follow when the keychain has answered.
    const ModelSettings &settings = *m_services.settings;
    m_textBaseURL = settings.textBaseURL();
    m_textModel = settings.textModel();
    m_visionBaseURL = settings.visionBaseURL();
    m_visionModel = settings.visionModel();
    m_reasoningProfile = settings.reasoningProfile();
    m_serviceMode = settings.serviceMode();
    // A first answer; keysRead() works it out again, since it depends on whether a vision key is
    // stored.
    recomputeVisionUnavailable();

    // The order matters: render() and loadKeys() use the widgets that buildFrame() makes, and the
    // keys' arrival renders again.
    buildFrame();
    connectObservers();
    render();
    loadKeys();
}

ModelSettingsView::~ModelSettingsView()
{
    // Running tests report nothing once the tab is gone, and a quota fetch not yet started is not started.
    for (std::stop_source *task : {&m_textTestTask, &m_visionTestTask, &m_shownRefresh}) {
        // A source made with std::nostopstate, as invalidateTextTest() leaves behind, has no test
        // to stop.
        if (task->stop_possible())
            task->request_stop();
    }
}

// Building ---------------------------------------------------------------------------------------------------------

void ModelSettingsView::buildFrame()
{
    Widgets &w = *m_widgets;
    QVBoxLayout *column = SettingsStyle::scrollingColumn(this, QStringLiteral("models"), 16);
    QWidget *content = column->parentWidget();
    // The name has to match what scrollingColumn gives its scroll area for the id "models".
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("settings.models.scroll"));
    // A bar that is there in both modes keeps the content width the same when switching modes
    // makes the page longer or shorter.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, DesignTokens::Colors::canvasBackground().resolve(currentAppearance()));
    content->setPalette(palette);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(viewText(ViewTextKey::modelSettingsTitle), content);
    title->setObjectName(QStringLiteral("settings.models.title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(DesignTokens::Fonts::panelTitle());
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, DesignTokens::Colors::textPrimary().resolve(currentAppearance()));
    title->setPalette(titlePalette);
    header->addWidget(title);
    QLabel *subtitle = SettingsStyle::hint(viewText(ViewTextKey::modelSettingsSubtitle), content);
    subtitle->setObjectName(QStringLiteral("settings.models.subtitle"));
    header->addWidget(subtitle);
    column->addLayout(header);

    auto *cards = new ServiceModeCardGroup(content);
    cards->setObjectName(QStringLiteral("settings.models.modeCards"));
    cards->setAccessibleName(viewText(ViewTextKey::modelSettingsTitle));
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    // The relay's name is shown as it is in every language. A build without a relay keeps the card selectable and
    // says on it that the service is not there.
    w.zelvoCard = new ServiceModeCard(AIServiceMode::Zelvo, QStringLiteral("Zelvo AI"),
                                      viewText(m_services.relayConfigured ? ViewTextKey::serviceModeZelvoDescription
                                                                          : ViewTextKey::serviceModeZelvoNotConfigured),
                                      cards);
    w.zelvoCard->setObjectName(QStringLiteral("settings.models.mode.zelvo"));
    w.byokCard = new ServiceModeCard(AIServiceMode::Byok, viewText(ViewTextKey::serviceModeBYOKTitle),
                                     viewText(ViewTextKey::serviceModeBYOKDescription), cards);
    w.byokCard->setObjectName(QStringLiteral("settings.models.mode.byok"));
    cardColumn->addWidget(w.zelvoCard);
    cardColumn->addWidget(w.byokCard);
    column->addWidget(cards);
    for (ServiceModeCard *card : {w.zelvoCard, w.byokCard}) {
        // A button emits toggled before clicked, so a click that checks another card selects the
        // mode from the handler below first. This call then finds the mode stored and applied. A
        // click on the current card ends up here as well.
        connect(card, &QAbstractButton::clicked, this, [this, card] { selectServiceMode(card->mode()); });
        // Assistive technologies check a card without a click; the choice follows, so that the cards and the mode
        // never disagree.
        connect(card, &QAbstractButton::toggled, this, [this, card](bool checked) {
            // render() checks the card of the mode already in m_serviceMode, so its own
            // setChecked() calls stop at this test instead of selecting a mode again.
            if (checked && card->mode() != m_serviceMode)
                selectServiceMode(card->mode());
        });
    }

    if (m_context.model) {
        w.contentLanguage = new AIContentLanguageView(*m_context.model, content);
        column->addWidget(w.contentLanguage);
    }

    // Both forms are built up front and stay alive; render() shows the one that belongs to the
    // mode.
    w.zelvoContent = buildZelvoContent(content);
    column->addWidget(w.zelvoContent);
    w.byokContent = buildByokContent(content);
    column->addWidget(w.byokContent);

    QLabel *footnote = SettingsStyle::hint(viewText(ViewTextKey::localOCRDescription), content);
    footnote->setObjectName(QStringLiteral("settings.models.ocrNote"));
    column->addWidget(footnote);
    column->addStretch(1);
    // A QScrollArea wants the layout in place before its widget is set, so this comes after
    // everything has been added. The scroll area takes ownership of the content.
    scroll->setWidget(content);
}

QWidget *ModelSettingsView::buildZelvoContent(QWidget *parent)
{
    Widgets &w = *m_widgets;
    auto *section = new SettingsSection(viewText(ViewTextKey::balanceSection), parent);
    section->setObjectName(QStringLiteral("settings.models.zelvo"));
    // The panel gets the view while the view's constructor is still running. The stored values
    // have been read by then, but the widgets built after this one do not exist yet.
    w.balancePanel = new BuiltinBalancePanel(*this, section);
    section->addRow(w.balancePanel);
    QLabel *pricing = viewCaption(viewText(ViewTextKey::pricingNote), DesignTokens::Colors::textTertiary(), section);
    pricing->setObjectName(QStringLiteral("settings.models.pricingNote"));
    // Without a relay nothing is relayed: the note would describe a service this build does not have.
    pricing->setVisible(m_services.relayConfigured);
    section->addRow(pricing);
    return section;
}

QWidget *ModelSettingsView::buildByokContent(QWidget *parent)
{
    Widgets &w = *m_widgets;
    auto *form = new QWidget(parent);
    form->setObjectName(QStringLiteral("settings.models.byok"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QLabel *difference = SettingsStyle::hint(viewText(ViewTextKey::byokDifferenceNote), form);
    difference->setObjectName(QStringLiteral("settings.models.byokNote"));
    column->addWidget(difference);
    column->addWidget(buildReasoningSection(form));
    w.textGroup = new ModelEndpointGroup(QStringLiteral("text"), viewText(ViewTextKey::textModelSection), form);
    column->addWidget(w.textGroup);
    w.visionGroup = new ModelEndpointGroup(QStringLiteral("vision"), viewText(ViewTextKey::visionModelSection), form);
    column->addWidget(w.visionGroup);
    connectGroup(Group::Text);
    connectGroup(Group::Vision);
    return form;
}

QWidget *ModelSettingsView::buildReasoningSection(QWidget *parent)
{
    Widgets &w = *m_widgets;
    auto *section = new SettingsSection(viewText(ViewTextKey::reasoningSection), parent);
    section->setObjectName(QStringLiteral("settings.models.reasoning"));
    auto *row = new QWidget(section);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    const QString label = viewText(ViewTextKey::reasoningProfileLabel);
    auto *name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(DesignTokens::Fonts::body());
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, DesignTokens::Colors::textSecondary().resolve(currentAppearance()));
    name->setPalette(namePalette);
    rowLayout->addWidget(name);
    rowLayout->addStretch(1);
    w.reasoning = new QComboBox(row);
    w.reasoning->setObjectName(QStringLiteral("settings.models.reasoningProfile"));
    w.reasoning->setAccessibleName(label);
    // Each entry carries the profile's raw value as its data, which is how render() finds the
    // entry to select, whatever the language or the order.
    for (ModelReasoningProfile profile : allModelReasoningProfiles())
        w.reasoning->addItem(viewText(ModelSettingsViewWidgets::profileLabel(profile)),
                             modelReasoningProfileRawValue(profile));
    w.reasoning->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    rowLayout->addWidget(w.reasoning);
    section->addRow(row);
    w.reasoningDescription = SettingsStyle::hint(QString(), section);
    w.reasoningDescription->setObjectName(QStringLiteral("settings.models.reasoningDescription"));
    section->addRow(w.reasoningDescription);
    QLabel *capability =
        viewCaption(viewText(ViewTextKey::reasoningCapabilityNote), DesignTokens::Colors::textTertiary(), section);
    section->addRow(capability);
    // activated fires for the user's choices only, so the index set in render() does not come back
    // as one.
    connect(w.reasoning, &QComboBox::activated, this, &ModelSettingsView::reasoningChosen);
    return section;
}

void ModelSettingsView::connectGroup(Group group)
{
    ModelEndpointGroup *widget = group == Group::Text ? m_widgets->textGroup : m_widgets->visionGroup;
    connect(widget, &ModelEndpointGroup::baseURLEdited, this, [this, group](const QString &text) { baseURLEdited(group, text); });
    connect(widget, &ModelEndpointGroup::keyEdited, this, [this, group](const QString &text) { keyEdited(group, text); });
    connect(widget, &ModelEndpointGroup::keyCommitted, this, [this, group] { commitKey(group); });
    connect(widget, &ModelEndpointGroup::modelEdited, this, [this, group](const QString &text) { modelEdited(group, text); });
    connect(widget, &ModelEndpointGroup::presetChosen, this, [this, group](const QString &id) { presetChosen(group, id); });
    connect(widget, &ModelEndpointGroup::testRequested, this, [this, group] { startTest(group); });
}

void ModelSettingsView::connectObservers()
{
    // A mode stored elsewhere (another window, kitctl) shows up in the open tab.
    connect(m_context.preferences->notifier(), &PreferencesNotifier::changed, this, [this](const QString &key) {
        // While selectServiceMode() is storing, the flag is set and the change is left to that
        // method, which applies it after telling the centres.
        if (key == ModelSettings::kServiceModeKey && !m_selectingMode)
            storedModeChanged();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
}

void ModelSettingsView::loadKeys()
{
    m_widgets->textGroup->setKeyEditable(false);
    m_widgets->visionGroup->setKeyEditable(false);
    // The answer may come after the tab has been destroyed. The guarded pointer is null by then
    // and the answer is dropped.
    const QPointer<ModelSettingsView> self(this);
    m_keyQueue->readKeys([self](std::optional<QString> text, std::optional<QString> vision) {
        if (self)
            self->keysRead(text, vision);
    });
}

void ModelSettingsView::keysRead(const std::optional<QString> &text, const std::optional<QString> &vision)
{
    // The key fields took no input until now, so nothing typed is overwritten.
    m_textKey = text.value_or(QString());
    // A missing key and an empty one look the same in the field; the two Stored flags below keep
    // them apart. With nothing stored for vision, m_visionKey is empty and m_visionKeyStored is
    // false.
    m_visionKey = vision.value_or(QString());
    m_textKeyStored = text.has_value();
    m_visionKeyStored = vision.has_value();
    m_textKeyCommitted = m_textKey;
    m_visionKeyCommitted = m_visionKey;
    m_keysLoaded = true;
    m_widgets->textGroup->setKeyEditable(true);
    m_widgets->visionGroup->setKeyEditable(true);
    // Needs the Stored flags set above and has to come before render(), which turns the result
    // into the vision notice.
    recomputeVisionUnavailable();
    render();
    // Sent last, when the members and the widgets already hold the keys.
    Q_EMIT keysArrived();
}

// Lifecycle --------------------------------------------------------------------------------------------------------

void ModelSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored, and does not count as the tab being opened.
    if (event->spontaneous())
        return;
    // Each time the tab comes on screen in built-in mode the balance is fetched anew, however recent it is; the
    // fetch is called off when the tab leaves the screen before it could start.
    m_shownRefresh.request_stop();
    // A stop request cannot be taken back, so each showing gets a source of its own.
    m_shownRefresh = std::stop_source();
    if (m_serviceMode == AIServiceMode::Zelvo)
        startQuotaRefresh(m_shownRefresh.get_token());
}

void ModelSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_shownRefresh.request_stop();
}

void ModelSettingsView::refreshQuota()
{
    // An empty token has no stop state, so hiding the tab does not call this fetch off. The mode
    // is not checked here either.
    startQuotaRefresh({});
}

void ModelSettingsView::startQuotaRefresh(std::stop_token stop)
{
    // A build without a relay has no quota to ask for.
    if (!m_services.relayConfigured)
        return;
    if (m_services.refreshQuota)
        m_services.refreshQuota(std::move(stop));
}

void ModelSettingsView::applicationActivated()
{
    const QWidget *host = window();
    // The tab must sit inside a visible window; host == this means it is not placed in one. The
    // window's visibility counts, not the tab's own.
    if (m_serviceMode != AIServiceMode::Zelvo || !m_services.relayConfigured || !host || host == this
        || !host->isVisible())
        return;
    // With a freshness of 30 s, a quota fetched 12 s ago is kept and one fetched 45 s ago is
    // fetched again.
    if (m_services.refreshQuotaIfStale)
        m_services.refreshQuotaIfStale(kViewQuotaFreshness);
}

void ModelSettingsView::storedModeChanged()
{
    // The mode is read back from the settings and applied without storing it again. The consent
    // and availability hooks are not called on this path.
    const AIServiceMode stored = m_services.settings->serviceMode();
    if (stored != m_serviceMode)
        applyServiceMode(stored);
}

// Mode ---------------------------------------------------------------------------------------------------------------

void ModelSettingsView::selectServiceMode(AIServiceMode mode)
{
    ModelSettings &settings = *m_services.settings;
    // Read before storing, since the Byok to Zelvo step below can be told only from the old value.
    const AIServiceMode old = settings.serviceMode();
    // Storing announces the change to everyone; this tab follows it below, after the centres were told.
    m_selectingMode = true;
    settings.setServiceMode(mode);
    m_selectingMode = false;
    // Only a real switch from Byok to Zelvo forgets a refused consent; choosing the Zelvo card
    // again while it is current leaves the refusal in force.
    if (old == AIServiceMode::Byok && mode == AIServiceMode::Zelvo && m_services.forgetDecline)
        m_services.forgetDecline();
    if (m_services.refreshAvailability)
        m_services.refreshAvailability();
    applyServiceMode(mode);
}

void ModelSettingsView::applyServiceMode(AIServiceMode mode)
{
    // Still rendered, so that the cards and fields are set back to the members even when nothing
    // changed.
    if (mode == m_serviceMode) {
        render();
        return;
    }
    // Set before the tests are discarded, because both discards render and would otherwise show
    // the old mode. The last render() is still needed: vision availability is worked out after
    // them.
    m_serviceMode = mode;
    invalidateTextTest();
    invalidateVisionTest();
    recomputeVisionUnavailable();
    if (mode == AIServiceMode::Zelvo && m_services.relayConfigured && m_services.refreshQuotaIfStale)
        m_services.refreshQuotaIfStale(kViewQuotaFreshness);
    render();
}

void ModelSettingsView::recomputeVisionUnavailable()
{
    // The stored settings decide, with the key as the tab last learnt it from the keychain (read on the GUI thread
    // the keychain would block).
    const ModelSettings &settings = *m_services.settings;
    // A base URL and a model without a stored key do not count as configured. In Byok mode this
    // makes vision unavailable; in Zelvo mode the flag is false whatever the fields hold.
    const bool configured =
        !settings.visionBaseURL().isEmpty() && !settings.visionModel().isEmpty() && m_visionKeyStored;
    m_visionUnavailable = settings.serviceMode() == AIServiceMode::Byok && !configured;
}

// Discarding tests ---------------------------------------------------------------------------------------------------

void ModelSettingsView::invalidateTextTest()
{
    if (m_textTestTask.stop_possible())
        m_textTestTask.request_stop();
    m_textTestTask = std::stop_source(std::nostopstate);
    m_textTesting = false;
    // A test that remembers the number it started with can tell from the change that its late
    // answer is out of date.
    ++m_textTestToken;
    m_textResult = TestResult::idle();
    render();
}

void ModelSettingsView::invalidateVisionTest()
{
    if (m_visionTestTask.stop_possible())
        m_visionTestTask.request_stop();
    m_visionTestTask = std::stop_source(std::nostopstate);
    m_visionTesting = false;
    ++m_visionTestToken;
    m_visionResult = TestResult::idle();
    render();
}

// Showing ------------------------------------------------------------------------------------------------------------

void ModelSettingsView::render()
{
    Widgets &w = *m_widgets;
    // The cards do not exist before buildFrame(). byokCard is made after zelvoCard, so one check
    // covers both.
    if (!w.byokCard)
        return;
    const bool byok = m_serviceMode == AIServiceMode::Byok;
    w.zelvoCard->setChecked(!byok);
    w.byokCard->setChecked(byok);
    w.zelvoContent->setVisible(!byok);
    w.byokContent->setVisible(byok);
    if (w.reasoning) {
        const QSignalBlocker blocker(w.reasoning);
        w.reasoning->setCurrentIndex(w.reasoning->findData(modelReasoningProfileRawValue(m_reasoningProfile)));
        w.reasoningDescription->setText(viewText(ModelSettingsViewWidgets::profileDescription(m_reasoningProfile)));
    }
    renderGroup(Group::Text);
    renderGroup(Group::Vision);
    // Sent on every render that gets this far, whether or not something changed; a slot that
    // renders again without a condition would never end.
    Q_EMIT stateChanged();
}

void ModelSettingsView::renderGroup(Group group)
{
    const bool vision = group == Group::Vision;
    ModelEndpointGroup *widget = vision ? m_widgets->visionGroup : m_widgets->textGroup;
    if (!widget)
        return;
    widget->setTexts(baseURLField(group), keyField(group), modelField(group));
    // The picker's entry is not stored: it follows from the base URL and the mode at each render.
    // An address for which no preset is found shows Custom.
    const std::optional<ModelProviderPreset> preset = ModelProviderPreset::effective(baseURLField(group), m_serviceMode);
    widget->setSelectedPreset(preset ? preset->id() : QString::fromLatin1(ModelEndpointGroup::customTag));
    const bool local = preset && modelKnownEndpointIsLocal(preset->endpoint);
    // A preset with a local endpoint gets its own key placeholder; Custom is never taken as local,
    // whatever its address.
    widget->setKeyPlaceholder(viewText(local ? ViewTextKey::localAPIKeyPlaceholder : ViewTextKey::apiKeyPlaceholder));
    const QString generic = viewText(vision ? ViewTextKey::visionModelExample : ViewTextKey::textModelExample);
    widget->setModelPlaceholder(
        SettingsLocalization::format(ViewTextKey::modelPlaceholder, {modelHint(preset, vision, generic)}));
    widget->setNotice(groupNotice(group));
    widget->setTesting(testing(group));
    widget->setResult(vision ? m_visionResult : m_textResult);
}

std::optional<QString> ModelSettingsView::groupNotice(Group group) const
{
    // The first match wins. A failed key write comes before everything else, then the text form
    // reports address, key and model in that order: with an invalid address and no key, only the
    // address is mentioned.
    if (group == Group::Vision ? m_visionKeyWriteFailed : m_textKeyWriteFailed)
        return viewText(ViewTextKey::keychainWriteFailed);
    if (group == Group::Vision) {
        // Vision has a single notice for a missing address, model or key, as m_visionUnavailable
        // does not say which.
        if (m_visionUnavailable)
            return viewText(ViewTextKey::byokVisionUnavailable);
        return std::nullopt;
    }
    if (textInvalidBaseURL())
        return invalidBaseURLText(m_textBaseURL);
    if (textMissingKey())
        return viewText(ViewTextKey::byokMissingAPIKey);
    if (textMissingModel())
        return viewText(ViewTextKey::byokMissingModel);
    return std::nullopt;
}

QString ModelSettingsView::modelHint(const std::optional<ModelProviderPreset> &preset, bool isVision,
                                     const QString &generic)
{
    // The cases go from no preset over a local endpoint to the preset's own example. A preset with
    // a text example but no vision example shows its example in the text form and the generic one
    // in the vision form.
    if (!preset)
        return generic;
    if (modelKnownEndpointIsLocal(preset->endpoint))
        return viewText(ViewTextKey::presetLocalModelHint);
    const std::optional<QString> &example = isVision ? preset->visionModelHint : preset->textModelHint;
    if (!example)
        return generic;
    return SettingsLocalization::format(ViewTextKey::presetModelExampleFormat, {*example});
}

} // namespace zelvo
