/*
 * Draws a small accent-coloured disc with a thin ring and a centred letter, either as a widget of
 * its own or into a painter the caller supplies. Both ways run through the same static drawing
 * routine, so they look alike. The widget keeps no colours: it resolves them at each paint, and a
 * change of appearance only has to ask for a repaint.
 */
#include "app/dock/chatgpt_classic_badge.h"

#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QPainter>
#include <QPen>

namespace zelvo {

ChatGPTClassicBadge::ChatGPTClassicBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatGPTClassicBadge"));
    setFixedSize(side, side);
    // Clicks and drags belong to the icon beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, qOverload<>(&QWidget::update));
}

ChatGPTClassicBadge::~ChatGPTClassicBadge() = default;

QSize ChatGPTClassicBadge::sizeHint() const
{
    return {side, side};
}

void ChatGPTClassicBadge::paint(QPainter &painter, const QRectF &frame, Appearance appearance)
{
    Q_ASSERT(frame.width() > 0 && frame.height() > 0);
    namespace C = DesignTokens::Colors;
    // The painter may belong to a caller with more to draw, so its pen, brush, font and hints are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(C::accent().resolve(appearance));
    painter.drawEllipse(frame);
    // The ring lies inside the disc's edge and sets the badge off from the icon beneath.
    QPen ring(C::panelBackground().resolve(appearance), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so an inset of half the 0.5 pen puts the ring's outer edge
    // exactly on the disc's.
    painter.drawEllipse(frame.adjusted(0.25, 0.25, -0.25, -0.25));
    painter.setPen(C::onAccent().resolve(appearance));
    painter.setFont(DesignTokens::Fonts::chipLabel());
    painter.drawText(frame, Qt::AlignCenter, QStringLiteral("C"));
    painter.restore();
}

void ChatGPTClassicBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, side, side), currentAppearance());
}

} // namespace zelvo
