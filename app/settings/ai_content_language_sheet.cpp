/*
 * Builds a fixed-width dialog from one preview's id, language and file count, and carries the
 * user's answer back to the model. The constructor picks the texts from the count and wires the
 * two buttons. Confirming accepts the dialog and then starts the model's `confirm()`, while every
 * other way of closing by the user runs through `reject()`, which may drop the preview. `m_quiet`
 * marks a sheet whose closing must leave the preview alone. Label colours are stored as
 * properties, so that `applyColors` can resolve them again when the appearance changes.
 */
#include "app/settings/ai_content_language_sheet.h"

#include "app/shell/ai_content_language_model.h"

#include "kit/vocabulary/ai_content_language_copy.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

/// A label of the sheet whose colour follows the appearance (`AIContentLanguageSheet::applyColors`).
QLabel *contentLanguageSheetLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // The property holds the address of `color` and not a copy, so the colour object has to live
    // as long as the label.
    label->setProperty("contentLanguageColor", QVariant::fromValue(quintptr(&color)));
    return label;
}

} // namespace

AIContentLanguageSheet::AIContentLanguageSheet(AIContentLanguageModel &model, const QUuid &previewId,
                                               CanonicalLanguage language, qint64 count, QWidget *parent)
    : QDialog(parent), m_model(&model), m_previewId(previewId)
{
    setObjectName(QStringLiteral("settings.models.contentLanguage.sheet"));
    setWindowTitle(AIContentLanguageCopy::sheetTitle());
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    namespace C = DesignTokens::Colors;
    namespace F = DesignTokens::Fonts;
    const DynamicColor &primary = C::textPrimary();
    const DynamicColor &secondary = C::textSecondary();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::sheetTitle(), F::panelTitle(), primary, this));
    QLabel *languageName = contentLanguageSheetLabel(AIContentLanguageCopy::name(language), F::body(), C::accent(), this);
    languageName->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.language"));
    column->addWidget(languageName);
    // A count of 0 gives the "nothing to update" line and the change-only button; a count of 12
    // gives the affected, clearing and cost lines and the regenerate button. The test is repeated
    // for the button text below, so both must change together.
    if (count < 1) {
        column->addWidget(
            contentLanguageSheetLabel(AIContentLanguageCopy::nothingToUpdate(), F::caption(), secondary, this));
    } else {
        QLabel *affected =
            contentLanguageSheetLabel(AIContentLanguageCopy::affected(count), F::body(), primary, this);
        affected->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.count"));
        column->addWidget(affected);
        column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::clearsNow(), F::caption(), secondary, this));
        column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::costs(), F::caption(), secondary, this));
    }
    column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::keeps(), F::caption(), secondary, this));
    column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::pauseAnyTime(), F::caption(), secondary, this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(AIContentLanguageCopy::cancel(), this);
    m_cancel->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.cancel"));
    m_cancel->setFixedHeight(30);
    // Without this, a focused cancel button would take over as the default and Return would
    // cancel; now Return goes to the confirm button.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(
        count < 1 ? AIContentLanguageCopy::changeOnly() : AIContentLanguageCopy::changeAndRegenerate(), this);
    m_confirm->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.confirm"));
    m_confirm->setFixedHeight(30);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &AIContentLanguageSheet::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Set before `accept()`, so that a `reject()` arriving while the change is under way
        // cannot drop the preview that `confirm()` works on.
        m_quiet = true;
        accept();
        if (m_model) {
            QCoro::Task<void> confirming = m_model->confirm();
        }
    });
    applyColors();
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &AIContentLanguageSheet::applyColors);
}

AIContentLanguageSheet::~AIContentLanguageSheet() = default;

// Calls the base class directly, which skips the check in `reject()`; the flag also covers a later
// `reject()` on the same sheet.
void AIContentLanguageSheet::dismissQuietly()
{
    m_quiet = true;
    QDialog::reject();
}

void AIContentLanguageSheet::reject()
{
    // Escape, "取消" and closing the window drop the preview.
    if (!m_quiet && m_model && m_model->preview() && m_model->preview()->id == m_previewId)
        m_model->dismissPreview();
    QDialog::reject();
}

// Sets the dialog's own palette first, then gives each label its text colour on top of what it
// inherits.
void AIContentLanguageSheet::applyColors()
{
    const Appearance appearance = currentAppearance();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesignTokens::Colors::panelBackground().resolve(appearance));
    setPalette(palette);
    for (QLabel *label : findChildren<QLabel *>()) {
        const auto *color = reinterpret_cast<const DynamicColor *>(label->property("contentLanguageColor").value<quintptr>());
        // A label without the property yields 0, hence a null pointer, and keeps its palette.
        if (!color)
            continue;
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, color->resolve(appearance));
        label->setPalette(labelPalette);
    }
}

} // namespace zelvo
