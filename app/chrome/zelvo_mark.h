#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace zelvo {

/// Where the brand mark's two elements lie for a side `size`, on a grid of 64 units: a rounded square outline
/// (outer edge 8 units in, line 5 units, corner radius 15 units) and a filled dot of 17 units whose centre sits
/// below and right of the square's centre.
struct ZelvoMarkGeometry
{
    qreal unit = 0;
    /// The square's outer bounds; the outline lies entirely inside them.
    QRectF square;
    qreal lineWidth = 0;
    /// Corner radius of the outer edge.
    qreal cornerRadius = 0;
    QRectF dot;

    static ZelvoMarkGeometry forSize(qreal size);
    /// The rectangle the outline's stroke runs along: the square inset by half the line width.
    QRectF strokeRect() const;
    /// The corner radius along that stroke line.
    qreal strokeRadius() const;
};

/// The application's brand mark: drawn as a widget at any size (16 in the identity island) and as the tray's
/// 18-pixel icon, both from `ZelvoMarkGeometry`.
class ZelvoMark final : public QWidget
{
    Q_OBJECT

public:
    /// The tray icon's side.
    static constexpr int statusItemSize = 18;

    explicit ZelvoMark(qreal size, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    QSize sizeHint() const override;

    /// Paints the mark into the square of side `size` whose top-left corner is `origin`: the outline in `outline`,
    /// the dot above it in `dot`.
    static void paint(QPainter &painter, const QPointF &origin, qreal size, const QColor &outline, const QColor &dot);
    /// The mark in the current look's primary text and accent colours, `size` × `size` at the device pixel ratio.
    static QImage render(qreal size, qreal devicePixelRatio, const QColor &outline, const QColor &dot);
    /// The tray's template: the mark's coverage in black on transparent, 18 × 18 at the device pixel ratio,
    /// whatever size it is later shown at.
    static QImage statusItemTemplateImage(qreal devicePixelRatio = 1);
    /// The tray icon: the template tinted in `tint` (a tray has no tinting of its own), at ratios 1 and 2, marked as a
    /// mask so desktops that tint masks do so.
    static QIcon statusItemIcon(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

} // namespace zelvo
