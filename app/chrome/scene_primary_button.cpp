/*
 * Draws and sizes a button from a symbol and a title, and runs a stored callback when it is
 * clicked. The constructor and later changes both go through setContent, which stores the content,
 * then asks for a new layout if the width may differ and for a repaint. The hover flag is kept by
 * event and read by paintEvent. sizeHint and paintEvent add up the same paddings, symbol width and
 * font, so a change to one has to be made in the other.
 */
#include "app/chrome/scene_primary_button.h"

#include "app/chrome/control_island_scene_layout.h"
#include "app/chrome/island_icon_button.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelvo {

ScenePrimaryButton::ScenePrimaryButton(const QString &systemImage, const QString &title, const QString &help,
                                       const QString &accessibilityName, bool disabled,
                                       std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setContent(systemImage, title, help, accessibilityName, disabled, std::move(action));
    // Connected once; the lambda reads m_action at click time, so setContent can swap the callback
    // without reconnecting. Calling an empty std::function would throw, hence the test.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action && !m_disabled)
            m_action();
    });
}

ScenePrimaryButton::~ScenePrimaryButton() = default;

void ScenePrimaryButton::setContent(const QString &systemImage, const QString &title, const QString &help,
                                    const QString &accessibilityName, bool disabled, std::function<void()> action)
{
    // Compared before the members are overwritten. Of the arguments only the title and the symbol
    // feed sizeHint, so a new tooltip or disabled state costs a repaint but no relayout.
    const bool resized = text() != title || m_systemImage != systemImage;
    m_systemImage = systemImage;
    setText(title);
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(accessibilityName);
    m_disabled = disabled;
    setEnabled(!disabled);
    m_action = std::move(action);
    if (resized)
        updateGeometry();
    QWidget::update();
}

QSize ScenePrimaryButton::sizeHint() const
{
    const QFont &font = DesignTokens::Fonts::bodyEmphasis();
    // With a symbol 16 wide and a title 50.2 wide this gives 16 + 12 + 4 + 51 + 12 = 95.
    const qreal width = ControlIslandSceneLayout::symbolWidth(m_systemImage, font) + horizontalPadding + spacing
                        + std::ceil(QFontMetricsF(font).horizontalAdvance(text())) + horizontalPadding;
    return {int(std::ceil(width)), int(buttonHeight)};
}

bool ScenePrimaryButton::event(QEvent *event)
{
    switch (event->type()) {
    // Enter and HoverEnter can both arrive for one crossing; testing the flag first keeps that to
    // a single repaint.
    case QEvent::Enter:
    case QEvent::HoverEnter:
        if (!m_hovering) {
            m_hovering = true;
            QWidget::update();
        }
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (m_hovering) {
            m_hovering = false;
            QWidget::update();
        }
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

bool ScenePrimaryButton::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void ScenePrimaryButton::paintEvent(QPaintEvent *)
{
    namespace Colors = DesignTokens::Colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, 9, 9);
    // Disabled wins over hover: the flag may be set while the button is disabled, but the stronger
    // fill is not used then.
    painter.fillPath(shape, (m_hovering && !m_disabled ? Colors::accentSoftHover() : Colors::accentSoft())
                                .resolve(appearance));
    const QColor color = (m_disabled ? Colors::textTertiary() : Colors::accent()).resolve(appearance);
    const QFont &font = DesignTokens::Fonts::bodyEmphasis();
    const qreal symbol = ControlIslandSceneLayout::symbolWidth(m_systemImage, font);
    const QRectF symbolBox(horizontalPadding, (frame.height() - IslandIconButton::symbolSlot) / 2, symbol - 1,
                           IslandIconButton::symbolSlot);
    IslandIconButton::paintSymbol(painter, m_systemImage, symbolBox, color, devicePixelRatioF());
    painter.setFont(font);
    painter.setPen(color);
    const qreal textLeft = horizontalPadding + symbol + spacing;
    // At width 95 with a symbol 16 wide, textLeft is 32 and the box is 95 - 32 - 12 + 1 = 52, one
    // more than the 51 sizeHint reserved. A button narrower than its paddings gets a width of 0,
    // not a negative one.
    const QRectF textBox(textLeft, 0, std::max<qreal>(frame.width() - textLeft - horizontalPadding + 1, 0),
                         frame.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace zelvo
