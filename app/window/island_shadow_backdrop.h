#pragma once

#include "kit/vocabulary/view_style.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QPainter;

namespace zelvo {

/// The soft shadow of a floating island whose content cannot draw through a graphics effect (a web page, a video, a
/// PDF view): a sibling below the island that follows its place and visibility and draws the shadow around it, never
/// under it. Transparent to the pointer.
class IslandShadowBackdrop final : public QWidget
{
public:
    /// Follows `island` (which must have a parent) for as long as both exist.
    IslandShadowBackdrop(QWidget *island, ViewStyle::Island style);

    /// How far the shadow reaches beyond the island.
    int reach() const;
    /// The island's rectangle in this widget's coordinates.
    QRect islandRect() const;
    /// The most pixels a shadow is kept drawn for; a larger one is drawn on each paint.
    static constexpr qint64 keptShadowPixels = qint64(1) << 20;

    /// Draws the shadow of an island at `island` within `bounds`, around the island and never under it.
    static void paintShadow(QPainter &painter, const QRectF &bounds, const QRectF &island, ViewStyle::IslandShape shape,
                            const ViewStyle::Shadow &shadow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_island;
    ViewStyle::Island m_style;
    /// The shadow as last drawn, and what it was drawn for.
    QImage m_shadow;
    QSize m_shadowSize;
    qreal m_shadowRatio = 0;
    ViewStyle::Shadow m_shadowLook;
};

} // namespace zelvo
