#include "app/settings/ai_content_language_sheet.h"

#include "kit/vocabulary/ai_content_language_copy.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

QLabel *contentLanguageSheetLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

AIContentLanguageSheet::AIContentLanguageSheet(AIContentLanguageModel &model,
                                               const AIContentLanguageModel::Preview &preview, QWidget *parent)
    : QDialog(parent), m_model(&model), m_previewId(preview.id)
{
    setObjectName(QStringLiteral("settings.models.contentLanguage.sheet"));
    setWindowTitle(AIContentLanguageCopy::sheetTitle());
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    namespace C = DesignTokens::Colors;
    namespace F = DesignTokens::Fonts;
    const Appearance appearance = currentAppearance();
    const QColor primary = C::textPrimary().resolve(appearance);
    const QColor secondary = C::textSecondary().resolve(appearance);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(contentLanguageSheetLabel(AIContentLanguageCopy::sheetTitle(), F::panelTitle(), primary, this));
    QLabel *language = contentLanguageSheetLabel(AIContentLanguageCopy::name(preview.language), F::body(),
                                                 C::accent().resolve(appearance), this);
    language->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.language"));
    column->addWidget(language);
    if (preview.count < 1) {
        column->addWidget(
            contentLanguageSheetLabel(AIContentLanguageCopy::nothingToUpdate(), F::caption(), secondary, this));
    } else {
        QLabel *affected =
            contentLanguageSheetLabel(AIContentLanguageCopy::affected(preview.count), F::body(), primary, this);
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
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(
        preview.count < 1 ? AIContentLanguageCopy::changeOnly() : AIContentLanguageCopy::changeAndRegenerate(), this);
    m_confirm->setObjectName(QStringLiteral("settings.models.contentLanguage.sheet.confirm"));
    m_confirm->setFixedHeight(30);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &AIContentLanguageSheet::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        m_quiet = true;
        accept();
        if (m_model) {
            QCoro::Task<void> confirming = m_model->confirm();
        }
    });
    applyColors();
}

AIContentLanguageSheet::~AIContentLanguageSheet() = default;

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

void AIContentLanguageSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void AIContentLanguageSheet::applyColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesignTokens::Colors::panelBackground().resolve(currentAppearance()));
    setPalette(palette);
}

} // namespace zelvo
