/*
 * Supplies the pieces of a card shown over the canvas: the scrim, the centred card, its labels and
 * its rounded regions. The painted pieces look up their colours at each paint, while a label keeps
 * the colour last given to setLabelColor().
 */
#include "app/window/card_overlay_parts.h"

#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

namespace zelvo {

namespace {

class CardOverlayCard final : public QWidget
{
public:
    explicit CardOverlayCard(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
    }
};

} // namespace

namespace CardOverlayParts {

QWidget *newCard(QWidget *overlay)
{
    // The overlay is the parent: it deletes the card, and the card's position is in its
    // coordinates.
    return new CardOverlayCard(overlay);
}

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wraps)
{
    auto *label = new QLabel(text, parent);
    // A file name containing markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The width serves for measuring and centring; the caller has to give the card that same width.
void placeCard(QWidget *overlay, QWidget *card, int width)
{
    // Wrapped labels make the height depend on the width, so the layout is asked at this width.
    const int height = card->layout() && card->layout()->hasHeightForWidth() ? card->layout()->heightForWidth(width)
                                                                              : card->sizeHint().height();
    card->setFixedHeight(height);
    // An 800 by 600 overlay with a card of 400 by 200 puts it at (200, 200).
    card->move((overlay->width() - width) / 2, (overlay->height() - height) / 2);
}

// Call it from the overlay's own paintEvent(), the only place where Qt lets a widget be painted.
void paintScrim(QWidget *overlay)
{
    QPainter painter(overlay);
    painter.fillRect(overlay->rect(), DesignTokens::Colors::scrim().resolved());
}

} // namespace CardOverlayParts

void CardOverlayRegion::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::Colors::regionFill().resolved());
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

} // namespace zelvo
