/*
 * Wraps a frameless line edit in a widget that paints the field's background itself. User edits
 * travel out through forwarded signals, and the owner's value comes in through `setText`, which
 * does not report back. Colours depend on the enabled state and the appearance, so both changes
 * lead to `applyColors`.
 */
#include "app/settings/settings_field.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace zelvo {

SettingsField::SettingsField(const QString &placeholder, bool secure, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    const QMarginsF padding = ViewStyle::fieldPadding();
    // The conversion drops fractions: a padding of 4.5 would become 4.
    row->setContentsMargins(int(padding.left()), int(padding.top()), int(padding.right()), int(padding.bottom()));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("settingsFieldEdit"));
    m_edit->setFrame(false);
    m_edit->setFont(DesignTokens::Fonts::body());
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_edit);
    // Focus given to the field lands in the line edit, so callers can treat the field as the input
    // itself.
    setFocusProxy(m_edit);
    setSecure(secure);
    // `textEdited`, unlike `textChanged`, stays silent on `setText`, so an owner that writes its
    // value back starts no loop.
    connect(m_edit, &QLineEdit::textEdited, this, &SettingsField::textEdited);
    connect(m_edit, &QLineEdit::editingFinished, this, &SettingsField::editingFinished);
    applyColors();
}

SettingsField::~SettingsField() = default;

QString SettingsField::text() const
{
    return m_edit->text();
}

void SettingsField::setText(const QString &text)
{
    // Setting equal text would still move the cursor to the end and drop the selection, which
    // would disturb typing when the owner echoes each edit.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QString SettingsField::placeholder() const
{
    return m_edit->placeholderText();
}

void SettingsField::setSecure(bool secure)
{
    m_secure = secure;
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void SettingsField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintFieldBackground(painter, QRectF(rect()), isEnabled(), currentAppearance());
}

void SettingsField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void SettingsField::applyColors()
{
    const Appearance appearance = currentAppearance();
    QPalette palette = m_edit->palette();
    // A transparent base lets the background painted by this widget show through the line edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    // The colour is already chosen by `isEnabled()`, so it goes into all three groups, whichever
    // one Qt then draws with.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, ViewStyle::fieldTextColor(isEnabled(), appearance));
    m_edit->setPalette(palette);
    update();
}

} // namespace zelvo
