#pragma once

#include <QPointF>

class QPainter;

namespace zelvo {

struct LayerPart;
class TextMeasurer;

/// Paints `part` as `part.paint(painter, measurer, origin)` does, from a stamp where it can. A plain part (a tint and
/// a border: no image, no text) under a painter that only scales and moves is drawn once into a small image, at the
/// same place within a device pixel and the same scale, and that image is copied pixel for pixel onto the device:
/// five hundred selected cards of one size show one ring drawn once. Any other part, or painter, is painted as it is.
/// The stamps of the last few looks are kept per thread.
void paintPartStamped(QPainter &painter, const LayerPart &part, const TextMeasurer &measurer,
                      QPointF origin = QPointF());

/// How many stamps the calling thread has drawn, for tests.
int partStampRenderCount();

} // namespace zelvo
