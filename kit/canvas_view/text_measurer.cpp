#include "kit/canvas_view/text_measurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zelvo {

namespace {

class FontMetricsMeasurer final : public TextMeasurer
{
public:
    QSizeF size(const QString &text, const QFont &font) const override
    {
        const QFontMetricsF metrics(font);
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    }
    QString elided(const QString &text, const QFont &font, Qt::TextElideMode mode, double width) const override
    {
        return QFontMetricsF(font).elidedText(text, mode, qMax(0.0, width));
    }
};

} // namespace

std::shared_ptr<const TextMeasurer> TextMeasurer::fontMetrics()
{
    static const std::shared_ptr<const TextMeasurer> measurer = std::make_shared<FontMetricsMeasurer>();
    return measurer;
}

namespace {

qreal logicalDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96;
}

} // namespace

QFont fontWithPixelSize(QFont font, double pixelSize)
{
    if (pixelSize == std::floor(pixelSize))
        font.setPixelSize(int(pixelSize));
    else
        font.setPointSizeF(pixelSize * 72 / logicalDpi());
    return font;
}

double fontPixelSize(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Fractional token sizes are stored as points at the screen's logical dpi, as the tokens made them.
    return font.pointSizeF() * logicalDpi() / 72.0;
}

} // namespace zelvo
