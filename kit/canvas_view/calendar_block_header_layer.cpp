/*
 * Lays out and paints the six controls of a calendar block's header row. apply turns a
 * configuration into texts, plates and icons held in fixed arrays, and paintContent later draws
 * those arrays as they are. The arrays share the index order of frames: 0 previous, 1 title, 2
 * next, 3 today, 4 week, 5 month. The layer's bounds must be set before apply, because the frames
 * are computed from the width at that moment.
 */
#include "kit/canvas_view/calendar_block_header_layer.h"

#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QPainter>

namespace zelvo {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;

CalendarBlockHeaderLayer::CalendarBlockHeaderLayer(std::shared_ptr<const TextMeasurer> measurer)
    : PartLayer(std::move(measurer))
{
    for (LayerPart &text : m_texts)
        text.alignment = Qt::AlignCenter;
}

QList<QRectF> CalendarBlockHeaderLayer::frames(double width)
{
    // The last frame ends at x0 + 532, which leaves 14 to the right edge, and neighbours stand 8
    // apart. At a width of 800, x0 is 254 and the month control spans 714 to 786; below 546 the
    // row starts left of the block.
    const double x0 = width - 546;
    return {QRectF(x0, 14, 28, 28),       QRectF(x0 + 36, 14, 220, 28), QRectF(x0 + 264, 14, 28, 28),
            QRectF(x0 + 300, 14, 72, 28), QRectF(x0 + 380, 14, 72, 28), QRectF(x0 + 460, 14, 72, 28)};
}

void CalendarBlockHeaderLayer::apply(const CalendarBlockConfiguration &config)
{
    m_config = config;
    const QStringList labels{QString(),
                             CalendarTitles::title(config),
                             QString(),
                             KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "今天")),
                             KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "周")),
                             KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "月"))};
    const QList<QRectF> r = frames(bounds().width());
    const int selected = config.mode == CalendarBlockConfiguration::Mode::Week ? 4 : 5;
    for (int i = 0; i < 6; ++i) {
        LayerPart &text = m_texts[size_t(i)];
        text.font = i == 1 ? F::bodyEmphasis() : F::captionDigits();
        text.text = labels[i];
        text.textColor = resolvedForDrawing(C::textPrimary());
        // Centres a text box 4 higher than the font's pixel size: a 12 px font in a 28 high
        // control gives an inset of 6 and a box of 16.
        const double inset = (r[i].height() - fontPixelSize(text.font)) / 2 - 2;
        text.frame = r[i].adjusted(0, inset, 0, -inset);
        LayerPart &plate = m_plates[size_t(i)];
        plate.frame = r[i];
        plate.cornerRadius = 6;
        // In week mode controls 3 and 4 get the panel colour and 5 the region fill; in month mode
        // 4 and 5 swap.
        if (i == 3 || i == selected)
            plate.background = resolvedForDrawing(C::panelBackground());
        else if (i <= 2)
            plate.background = Qt::transparent;
        else
            plate.background = resolvedForDrawing(C::regionFill());
    }
    for (int k = 0; k < 2; ++k) {
        LayerPart &icon = m_icons[size_t(k)];
        icon.frame = r[k == 0 ? 0 : 2].adjusted(8, 8, -8, -8);
        icon.gravity = ImageGravity::ResizeAspect;
        icon.image = SymbolRaster::image(k == 0 ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"),
                                         14, SymbolWeight::Regular, resolvedForDrawing(C::textSecondary()));
    }
}

void CalendarBlockHeaderLayer::paintContent(QPainter &painter) const
{
    // Plates go first, since texts and icons lie on top of them.
    for (const LayerPart &plate : m_plates)
        plate.paint(painter, measurer());
    for (const LayerPart &text : m_texts)
        text.paint(painter, measurer());
    for (const LayerPart &icon : m_icons)
        icon.paint(painter, measurer());
}

} // namespace zelvo
