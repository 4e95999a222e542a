/*
 * Supplies the name field and the small builders that give the rename pages a common look. The
 * field paints its own rounded background and lets QLineEdit draw the text on top, so its palette
 * and its painting depend on each other. It also tracks input-method composition, which
 * showPublished consults before replacing the text. The builders return widgets and layouts for
 * the pages to place and connect.
 */
#include "app/rename/rename_page_widgets.h"

#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

RenameNameField::RenameNameField(const QString &placeholder, QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(DesignTokens::Fonts::body());
    setTextMargins(6, 3, 6, 3);
    setPlaceholderText(placeholder);
    applyColors();
}

void RenameNameField::showPublished(const QString &text)
{
    // setText moves the cursor to the end and clears the undo history, so even an equal text is
    // not set again.
    if (m_composing || this->text() == text)
        return;
    setText(text);
}

// Stores the tokens as fixed colours, which go stale when the appearance changes. paintEvent
// compares the text colour before calling this, since the update here would otherwise schedule one
// paint after another.
void RenameNameField::applyColors()
{
    QPalette colors = palette();
    // A solid base would cover the background that paintEvent has drawn before the text.
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, DesignTokens::Colors::textPrimary().resolved());
    colors.setColor(QPalette::PlaceholderText, DesignTokens::Colors::textTertiary().resolved());
    setPalette(colors);
    update();
}

void RenameNameField::inputMethodEvent(QInputMethodEvent *event)
{
    // Set before the base class handles the event, so handlers of its text signals see the new
    // value. Composing pinyin gives a non-empty preedit and true; the commit comes with an empty
    // one and gives false.
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void RenameNameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving the field ends the composition, so later published names are not held back.
    m_composing = false;
}

void RenameNameField::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QLineEdit opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath field;
        // The half-pixel inset keeps a 1-pixel border inside the widget: a width of 200 is stroked
        // along 0.5 and 199.5.
        field.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(field, DesignTokens::Colors::regionFill().resolved());
        painter.setPen(QPen(DesignTokens::Colors::hairlineSoft().resolved(), hasFocus() ? 1.0 : 0.5));
        painter.drawPath(field);
    }
    // The colours follow the appearance the tokens resolve to at this paint.
    if (palette().color(QPalette::Text) != DesignTokens::Colors::textPrimary().resolved())
        applyColors();
    QLineEdit::paintEvent(event);
}

QVBoxLayout *makeRenamePageColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    return column;
}

QLabel *makeRenameLineLabel(const QString &text, const QFont &font, const DynamicColor &color, Qt::TextElideMode elide,
                            QWidget *parent)
{
    // RenameProposalView casts its notes back to ElidedLabel, so the type made here must stay the
    // same.
    auto *label = new ElidedLabel(text, elide, parent);
    label->setFont(font);
    setAuditLabelColor(label, color);
    return label;
}

QPushButton *makeRenamePlainButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFont(DesignTokens::Fonts::body());
    // In a dialog a push button is auto-default unless told otherwise, and could take Return as
    // the default button.
    button->setAutoDefault(false);
    return button;
}

DesignButton *makeRenamePrimaryButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new DesignButton(DesignButton::Kind::Primary, text, 30, parent);
    button->setObjectName(objectName);
    return button;
}

QBoxLayout *makeRenameButtonRow(QAbstractButton *leading, QAbstractButton *trailing)
{
    // Has no parent until the caller adds it to a layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace zelvo
