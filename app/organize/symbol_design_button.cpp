/*
 * Draws a footer button whose symbol and title form one centred run, with `sizeHint` and
 * `paintEvent` counting the same glyph, gap and padding, so that a button at its hinted width
 * shows its whole title.
 */
#include "app/organize/symbol_design_button.h"

#include "app/window/design_button.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelvo {
namespace {

constexpr qreal symbolButtonGlyph = 13;
constexpr qreal symbolButtonGap = 4;

} // namespace

SymbolDesignButton::SymbolDesignButton(const QString &symbol, const QString &title, qreal height, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_height(height)
{
    setText(title);
    setFont(DesignTokens::Fonts::bodyEmphasis());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SymbolDesignButton::sizeHint() const
{
    // The 24 is padding, 12 on each side: a title 60 wide asks for 60 + 13 + 4 + 24 = 101.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    return QSize(int(std::ceil(textWidth + symbolButtonGlyph + symbolButtonGap)) + 24, int(std::ceil(m_height)));
}

QSize SymbolDesignButton::minimumSizeHint() const
{
    // The same as the hint, so a layout that honours minimum sizes does not squeeze the title into
    // an ellipsis.
    return sizeHint();
}

void SymbolDesignButton::paintEvent(QPaintEvent *)
{
    const DesignButton::Colors colors =
        DesignButton::colors(DesignButton::Kind::Primary, isEnabled(), currentAppearance());
    QPainter painter(this);
    DesignButton::paintShape(painter, *this, colors);
    // The symbol and the title as one centred run.
    const QFontMetrics metrics(font());
    // At a width of 101 this leaves 60 for the title; below 41 it turns negative, hence the clamp
    // to 0.
    const qreal available = width() - 24 - symbolButtonGlyph - symbolButtonGap;
    const QString title = metrics.elidedText(text(), Qt::ElideRight, int(std::max<qreal>(0, available)));
    const qreal run = symbolButtonGlyph + symbolButtonGap + metrics.horizontalAdvance(title);
    const qreal left = (width() - run) / 2;
    const QImage glyph = SymbolIcons::render(m_symbol, symbolButtonGlyph, colors.text, devicePixelRatioF());
    // An image's size counts device pixels; divided by its ratio it is in the logical units the
    // centring uses.
    const QSizeF glyphSize = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    painter.drawImage(QPointF(left + (symbolButtonGlyph - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2),
                      glyph);
    painter.setPen(colors.text);
    painter.setFont(font());
    painter.drawText(QRectF(left + symbolButtonGlyph + symbolButtonGap, 0, run, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
}

} // namespace zelvo
