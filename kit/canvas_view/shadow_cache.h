#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zelvo {

/// Soft drop shadows without per-frame blurring: one pre-blurred nine-slice image per (blur, corner radius, alpha),
/// made once and stretched around any rectangle.
namespace ShadowCache {

/// Paints the shadow of a rounded rectangle `rect` (corner `cornerRadius`) moved down by `offsetY`, blurred by
/// `blur`, black at `alpha`. Nothing for an empty rectangle or a zero alpha.
void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal offsetY, qreal blur, qreal alpha);

/// The same shadow for a painter that turns it (a lifted card): drawn once per turn, size and alpha in device pixels
/// and copied to the whole pixel nearest to its place, so the cards lifted together, turned alike, share one image
/// instead of each sampling nine turned pieces.
void paintTurned(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal offsetY, qreal blur, qreal alpha);

/// Images made so far (for the benchmark's report).
int cachedImageCount();

} // namespace ShadowCache

} // namespace zelvo
