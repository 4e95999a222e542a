/*
 * Draws a small square symbol button whose strength follows the pointer and the keyboard focus.
 * The enter, leave and focus handlers let the base class act first and then call follow(), which
 * points the one animation at a new target. Each value the animation sends is stored in m_opacity
 * and asks for a repaint, and paintEvent() draws fill and symbol through that opacity.
 */
#include "app/organize/organize_action_button.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace zelvo {

namespace {
constexpr int organizeActionSide = 20;
constexpr qreal organizeActionRadius = 6;
} // namespace

OrganizeActionButton::OrganizeActionButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_fade(new QVariantAnimation(this))
{
    setFixedSize(organizeActionSide, organizeActionSide);
    setCursor(Qt::PointingHandCursor);
    // Tab alone gives the focus, so a mouse click does not leave the button raised after the
    // pointer has gone.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // The help text is ours, but a tool tip reads rich text: it is escaped like every other.
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
    // The token is in seconds and the animation counts milliseconds: 0.15 gives 150.
    m_fade->setDuration(int(DesignTokens::Motion::micro * 1000));
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
}

OrganizeActionButton::~OrganizeActionButton() = default;

QSize OrganizeActionButton::sizeHint() const
{
    return {organizeActionSide, organizeActionSide};
}

// Hover and focus count together, so a button that keeps the focus stays raised when the pointer
// leaves. The early return leaves a running fade alone when the result is the same.
void OrganizeActionButton::follow()
{
    const bool raised = m_hovered || hasFocus();
    if (raised == m_raised)
        return;
    m_raised = raised;
    // A fade in flight turns round from where it is.
    m_fade->stop();
    // A fade caught at 0.8 on its way up runs from 0.8 back to 0.5, without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(raised ? 1.0 : restingOpacity);
    m_fade->start();
}

void OrganizeActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    follow();
}

void OrganizeActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    follow();
}

void OrganizeActionButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    follow();
}

void OrganizeActionButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    follow();
}

void OrganizeActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity * (isDown() ? DesignTokens::Colors::actionButtonPressedAlpha : 1.0));
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), organizeActionRadius, organizeActionRadius);
    painter.fillPath(square, DesignTokens::Colors::regionFill().resolved());
    const qreal glyph = DesignTokens::Fonts::caption().pixelSize() > 0 ? DesignTokens::Fonts::caption().pixelSize() : 11;
    const QImage image =
        SymbolIcons::render(m_symbol, glyph, DesignTokens::Colors::textTertiary().resolved(), devicePixelRatioF());
    // The image is measured in device pixels and the button in logical units: 22 pixels at ratio 2
    // are 11 units, drawn from (20 - 11) / 2 = 4.5.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
}

} // namespace zelvo
