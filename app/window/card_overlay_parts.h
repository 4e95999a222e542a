#pragma once

#include <QWidget>

class QColor;
class QFont;
class QLabel;
class QString;

namespace zelvo {

// The pieces the first-run cards over the session window (the welcome, the consent prompt) are made of: a scrim over
// the whole window that takes every click, one card of a fixed width centred on it whose height follows its wrapped
// texts, plain-text labels and rounded regions inside the card.
namespace CardOverlayParts {

/// The card's background: the island's material.
QWidget *newCard(QWidget *overlay);
/// A plain-text label in `font`.
QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wraps);
void setLabelColor(QLabel *label, const QColor &color);
/// Exactly `width` wide, as high as its layout wants at that width, centred on `overlay`.
void placeCard(QWidget *overlay, QWidget *card, int width);
/// The scrim over the whole of `overlay`.
void paintScrim(QWidget *overlay);

} // namespace CardOverlayParts

/// A rounded region fill behind a row of the card.
class CardOverlayRegion : public QWidget
{
public:
    explicit CardOverlayRegion(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelvo
