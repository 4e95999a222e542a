/*
 * Builds one endpoint form from a section with a preset picker, three text fields, a notice bar
 * and a test row, and turns what the user does there into signals. The constructor creates the
 * controls once; after that the setters push state down into them and the signals carry input up,
 * with no copy of that state kept beside the widgets. selectedPreset() and notice() therefore read
 * their answers back from the picker and the bar. A chosen preset fills the fields, and a
 * requested test shows progress, only when the owner calls the setters.
 */
#include "app/settings/model_endpoint_group.h"

#include "app/settings/model_notice_bar.h"
#include "app/settings/settings_field.h"
#include "app/settings/settings_section.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/settings_localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelvo {

namespace {

using EndpointGroupKey = SettingsLocalization::Key;

QLabel *endpointGroupBodyLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DesignTokens::Fonts::body());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::Colors::textSecondary().resolve(currentAppearance()));
    label->setPalette(palette);
    return label;
}

} // namespace

ModelEndpointGroup::ModelEndpointGroup(const QString &name, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings.models.%1").arg(name));
    // For the name "text" and the part "key" this gives settings.models.text.key. It holds `name`
    // by reference, so it must not outlive the constructor.
    const auto named = [&name](const char *part) { return QStringLiteral("settings.models.%1.%2").arg(name, QLatin1String(part)); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_section = new SettingsSection(title, this);
    m_section->setObjectName(named("section"));
    outer->addWidget(m_section);

    auto *presetRow = new QWidget(m_section);
    presetRow->setObjectName(named("presetRow"));
    auto *presetLayout = new QHBoxLayout(presetRow);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->setSpacing(12);
    const QString pickerLabel = SettingsLocalization::text(EndpointGroupKey::presetPickerLabel);
    presetLayout->addWidget(endpointGroupBodyLabel(pickerLabel, presetRow));
    presetLayout->addStretch(1);
    m_preset = new QComboBox(presetRow);
    m_preset->setObjectName(named("preset"));
    m_preset->setAccessibleName(title + u' ' + pickerLabel);
    // Custom has to stay at index 0, because setSelectedPreset falls back to that index. With the
    // separator at 1, the presets start at 2.
    m_preset->addItem(SettingsLocalization::text(EndpointGroupKey::presetCustom), QString::fromLatin1(customTag));
    m_preset->insertSeparator(1);
    // Vendor names are shown as they are, in every language.
    for (const ModelProviderPreset &preset : ModelProviderPreset::byokPresets())
        m_preset->addItem(preset.displayName, preset.id());
    m_preset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    presetLayout->addWidget(m_preset);
    m_section->addRow(presetRow);

    m_baseURL = new SettingsField(SettingsLocalization::text(EndpointGroupKey::baseURLPlaceholder), false, m_section);
    m_baseURL->setObjectName(named("baseURL"));
    m_section->addRow(m_baseURL);
    m_key = new SettingsField(SettingsLocalization::text(EndpointGroupKey::apiKeyPlaceholder), true, m_section);
    m_key->setObjectName(named("key"));
    m_section->addRow(m_key);
    // Starts without a placeholder; setModelPlaceholder supplies one that fits the preset.
    m_model = new SettingsField(QString(), false, m_section);
    m_model->setObjectName(named("model"));
    m_section->addRow(m_model);

    m_notice = new ModelNoticeBar(QString(), false, m_section);
    m_notice->setObjectName(named("notice"));
    // The bar names its label noticeText itself; the longer name keeps the labels of two groups on
    // one page apart.
    m_notice->textLabel()->setObjectName(named("noticeText"));
    // An explicitly hidden bar is what notice() reads as no notice, so the group starts without
    // one.
    m_notice->hide();
    m_section->addRow(m_notice);

    auto *testRow = new QWidget(m_section);
    testRow->setObjectName(named("testRow"));
    auto *testLayout = new QHBoxLayout(testRow);
    testLayout->setContentsMargins(0, 0, 0, 0);
    testLayout->setSpacing(8);
    m_test = new QPushButton(SettingsLocalization::text(EndpointGroupKey::testConnection), testRow);
    m_test->setObjectName(named("test"));
    QPalette buttonPalette = m_test->palette();
    buttonPalette.setColor(QPalette::ButtonText, DesignTokens::Colors::accent().resolve(currentAppearance()));
    m_test->setPalette(buttonPalette);
    m_test->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    testLayout->addWidget(m_test, 0, Qt::AlignVCenter);
    m_busy = new QProgressBar(testRow);
    m_busy->setObjectName(named("busy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 6);
    m_busy->hide();
    testLayout->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_result = new QLabel(testRow);
    m_result->setObjectName(named("result"));
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    m_result->setFont(DesignTokens::Fonts::caption());
    m_result->hide();
    testLayout->addWidget(m_result, 1, Qt::AlignVCenter);
    // While the result line is hidden, this spacer takes the spare width and keeps the button at
    // the leading edge.
    testLayout->addStretch(0);
    m_section->addRow(testRow);

    // activated reports a choice by the user, even of the entry already selected, and stays silent
    // when code sets the index. Choosing the first entry emits customTag.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        const QString id = m_preset->itemData(index).toString();
        Q_EMIT presetChosen(id);
    });
    connect(m_baseURL, &SettingsField::textEdited, this, &ModelEndpointGroup::baseURLEdited);
    connect(m_key, &SettingsField::textEdited, this, &ModelEndpointGroup::keyEdited);
    connect(m_key, &SettingsField::editingFinished, this, &ModelEndpointGroup::keyCommitted);
    connect(m_model, &SettingsField::textEdited, this, &ModelEndpointGroup::modelEdited);
    connect(m_test, &QPushButton::clicked, this, &ModelEndpointGroup::testRequested);
}

ModelEndpointGroup::~ModelEndpointGroup() = default;

void ModelEndpointGroup::setTexts(const QString &baseURL, const QString &key, const QString &model)
{
    // Writing a line edit moves its cursor to the end and clears its undo history. The tab passes
    // the texts in on each render, so equal texts are skipped to leave the user's typing position
    // alone.
    if (m_baseURL->text() != baseURL)
        m_baseURL->setText(baseURL);
    if (m_key->text() != key)
        m_key->setText(key);
    if (m_model->text() != model)
        m_model->setText(model);
}

void ModelEndpointGroup::setSelectedPreset(const QString &id)
{
    // findData gives -1 for an id that is not in the list; the picker then shows Custom, and
    // selectedPreset() returns customTag.
    int index = m_preset->findData(id);
    if (index < 0)
        index = 0;
    const QSignalBlocker blocker(m_preset);
    m_preset->setCurrentIndex(index);
}

QString ModelEndpointGroup::selectedPreset() const
{
    return m_preset->currentData().toString();
}

void ModelEndpointGroup::setKeyPlaceholder(const QString &placeholder)
{
    m_key->lineEdit()->setPlaceholderText(placeholder);
}

void ModelEndpointGroup::setModelPlaceholder(const QString &placeholder)
{
    m_model->lineEdit()->setPlaceholderText(placeholder);
}

void ModelEndpointGroup::setNotice(const std::optional<QString> &notice)
{
    if (notice)
        m_notice->setText(*notice);
    m_notice->setVisible(notice.has_value());
}

std::optional<QString> ModelEndpointGroup::notice() const
{
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
    // the whole tab is off screen and would lose the notice.
    if (m_notice->isHidden())
        return std::nullopt;
    return m_notice->text();
}

void ModelEndpointGroup::setTesting(bool testing)
{
    // A running test cannot be started again from the button. The result line is left alone here;
    // setResult clears or replaces it.
    m_test->setEnabled(!testing);
    m_busy->setVisible(testing);
}

void ModelEndpointGroup::setResult(const ModelTestResult &result)
{
    if (result.isIdle()) {
        m_result->clear();
        m_result->hide();
        return;
    }
    const bool success = result.kind == ModelTestResult::Kind::Success;
    QPalette palette = m_result->palette();
    const auto &color = success ? DesignTokens::Colors::statusSuccess() : DesignTokens::Colors::danger();
    palette.setColor(QPalette::WindowText, color.resolve(currentAppearance()));
    m_result->setPalette(palette);
    m_result->setText(result.line);
    // A failure line takes two lines at most; a success line as many as it needs.
    const int lineHeight = QFontMetrics(m_result->font()).lineSpacing();
    // With a line spacing of 15 px a failure is capped at 30 px. A success sets the limit back to
    // Qt's maximum, or the cap of an earlier failure would stay on the label.
    m_result->setMaximumHeight(success ? QWIDGETSIZE_MAX : 2 * lineHeight);
    m_result->show();
}

void ModelEndpointGroup::setKeyEditable(bool editable)
{
    m_key->lineEdit()->setReadOnly(!editable);
}

} // namespace zelvo
