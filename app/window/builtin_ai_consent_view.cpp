/*
 * Builds the consent dialog and turns each way out of it into an answer. The buttons call the
 * consent centre and leave the sheet open; its owner closes it with closeQuietly() once the prompt
 * is over. Escape and closing the window make no choice here but emit dismissed(), and the owner
 * decides what that means. The flag m_quiet separates the two paths. Colours are set apart from
 * the layout, so they can be applied again when the palette changes.
 */
#include "app/window/builtin_ai_consent_view.h"

#include "app/window/design_button.h"
#include "app/window/desktop_handoff.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

namespace ConsentColors = DesignTokens::Colors;

// The platform's second title size, in which the symbol is drawn.
constexpr qreal kConsentSymbolSize = 22;

// Plain text keeps any markup characters in a translation visible as typed. The object name gives
// the label a fixed handle that does not depend on the language.
QLabel *consentLabel(const QString &text, const QFont &font, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Starts from the widget's own palette, so its other roles stay as they are.
void consentSetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

BuiltinAIConsentView::BuiltinAIConsentView(BuiltinAIConsentCenter &center, BuiltinAIConsentSheetActions actions,
                                           QWidget *parent)
    : QDialog(parent)
    , m_center(&center)
    , m_actions(std::move(actions))
{
    using Key = SettingsLocalization::Key;
    setObjectName(QStringLiteral("builtinAIConsent"));
    setWindowTitle(SettingsLocalization::text(Key::builtinAIConsentTitle));
    setAutoFillBackground(true);
    setFixedWidth(sheetWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    // 16 units of margin on each side are what the text width below subtracts.
    column->setSpacing(16);
    // Height follows the wrapped texts; the width stays fixed in every language.
    column->setSizeConstraint(QLayout::SetFixedSize);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("builtinAIConsent.symbol"));
    m_symbol->setAccessibleName(QString());
    m_symbol->setFixedSize(int(kConsentSymbolSize), int(kConsentSymbolSize));
    column->addWidget(m_symbol, 0, Qt::AlignLeft);

    m_title = consentLabel(SettingsLocalization::text(Key::builtinAIConsentTitle), DesignTokens::Fonts::panelTitle(),
                           this, "builtinAIConsent.title");
    m_body = consentLabel(SettingsLocalization::text(Key::builtinAIConsentBody), DesignTokens::Fonts::body(), this,
                          "builtinAIConsent.body");
    m_storage = consentLabel(SettingsLocalization::text(Key::builtinAIConsentStorage),
                             DesignTokens::Fonts::caption(), this, "builtinAIConsent.storage");
    // The sheet's width less the left and right margins, 16 + 16 = 32. Wrapped labels need a fixed
    // width for their height to be worked out from the text.
    const int textWidth = sheetWidth - 32;
    for (QLabel *label : {m_title, m_body, m_storage}) {
        label->setFixedWidth(textWidth);
        column->addWidget(label);
    }

    // Our own text, so the link may be rich text; the address is opened by the action, never by the label.
    m_privacy = new QLabel(this);
    m_privacy->setObjectName(QStringLiteral("builtinAIConsent.privacy"));
    m_privacy->setFont(DesignTokens::Fonts::caption());
    m_privacy->setTextFormat(Qt::RichText);
    m_privacy->setOpenExternalLinks(false);
    m_privacy->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's own address is ignored, because it is just a marker inside the label's text. The
    // real address comes from the actions, and a click does nothing when that address is not
    // valid.
    connect(m_privacy, &QLabel::linkActivated, this, [this] {
        if (!m_actions.privacyURL.isValid())
            return;
        DesktopHandoff::open(m_actions.privacyURL, this, m_actions.openURL);
    });
    column->addWidget(m_privacy, 0, Qt::AlignLeft);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_decline = new QPushButton(SettingsLocalization::text(Key::builtinAIConsentDecline), this);
    m_decline->setObjectName(QStringLiteral("builtinAIConsent.decline"));
    m_ownKey = new QPushButton(SettingsLocalization::text(Key::builtinAIConfigureOwnKey), this);
    m_ownKey->setObjectName(QStringLiteral("builtinAIConsent.ownKey"));
    for (QPushButton *button : {m_decline, m_ownKey}) {
        // Return belongs to "同意并继续" wherever the focus is.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_accept = new DesignButton(DesignButton::Kind::Primary, SettingsLocalization::text(Key::builtinAIConsentAccept),
                                30, this);
    m_accept->setObjectName(QStringLiteral("builtinAIConsent.accept"));
    buttons->addWidget(m_decline);
    buttons->addWidget(m_ownKey);
    buttons->addSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);

    connect(m_decline, &QPushButton::clicked, this, &BuiltinAIConsentView::declineChosen);
    connect(m_ownKey, &QPushButton::clicked, this, &BuiltinAIConsentView::ownKeyChosen);
    connect(m_accept, &DesignButton::clicked, this, &BuiltinAIConsentView::acceptChosen);
    // Must come after the labels are made, since it writes to them; it also gives the symbol its
    // picture and the privacy link its text.
    applyColors();
    m_accept->setFocus();
}

BuiltinAIConsentView::~BuiltinAIConsentView() = default;

void BuiltinAIConsentView::closeQuietly()
{
    // Set before close(), which runs closeEvent() before it returns; otherwise dismissed() would
    // be emitted.
    m_quiet = true;
    close();
}

// Does not call the QDialog version, so the result goes out through closeEvent() and dismissed()
// instead of rejected().
void BuiltinAIConsentView::reject()
{
    // Escape dismisses the sheet like closing its window: the host declines.
    close();
}

void BuiltinAIConsentView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad arrives with KeypadModifier, so it counts as unmodified. Return
        // with Shift or Control does not accept and goes on to QDialog.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            m_accept->click();
            return;
        }
        break;
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void BuiltinAIConsentView::closeEvent(QCloseEvent *event)
{
    // QDialog would reject, which closes again; closing the window is a choice of its own.
    event->accept();
    if (m_quiet)
        return;
    // Set before the signal, so a second close, even one made by a receiver, does not emit
    // dismissed() again.
    m_quiet = true;
    Q_EMIT dismissed();
}

void BuiltinAIConsentView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Covers both a change of this dialog's palette and one of the whole application, so a switch
    // between light and dark recolours the open sheet.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void BuiltinAIConsentView::applyColors()
{
    const Appearance appearance = currentAppearance();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ConsentColors::canvasBackground().resolve(appearance));
    // The palette change this sends comes back here once and then finds nothing to change.
    setPalette(palette);
    // The picture has its colour and pixel ratio drawn in, so a new accent needs a new picture.
    m_symbol->setPixmap(QPixmap::fromImage(SymbolIcons::render(QStringLiteral("sparkles"), kConsentSymbolSize,
                                                               ConsentColors::accent().resolve(appearance),
                                                               devicePixelRatioF())));
    consentSetTextColor(m_title, ConsentColors::textPrimary().resolve(appearance));
    consentSetTextColor(m_body, ConsentColors::textSecondary().resolve(appearance));
    consentSetTextColor(m_storage, ConsentColors::textTertiary().resolve(appearance));
    // The link's colour is written into its HTML, so the text is rebuilt each time. The translated
    // words are escaped because this label reads rich text.
    const QString accent = ConsentColors::accent().resolve(appearance).name();
    m_privacy->setText(QStringLiteral("<a href=\"privacy\" style=\"color:%1; text-decoration:none\">%2</a>")
                           .arg(accent, SettingsLocalization::text(SettingsLocalization::Key::privacyPolicy)
                                            .toHtmlEscaped()));
}

// Does not close the sheet itself; that follows when the centre stops presenting the prompt.
void BuiltinAIConsentView::declineChosen()
{
    if (m_center)
        m_center->decline();
}

// The order matters: the tab is chosen first so that settings can open on it, and the prompt is
// answered before settings open. Either callback may be empty, and the refusal is sent all the
// same.
void BuiltinAIConsentView::ownKeyChosen()
{
    if (m_actions.chooseModelsTab)
        m_actions.chooseModelsTab();
    if (m_center)
        m_center->decline();
    if (m_actions.openSettings)
        m_actions.openSettings();
}

void BuiltinAIConsentView::acceptChosen()
{
    if (m_center)
        m_center->accept();
}

} // namespace zelvo
