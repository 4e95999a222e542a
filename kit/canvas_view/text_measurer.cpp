#include "kit/canvas_view/text_measurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <vector>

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

namespace {

/// A font made at a size, kept with what it was made from.
struct SizedFontEntry
{
    QFont from;
    double pixelSize;
    qreal dpi;
    QFont made;
};

} // namespace

QFont fontWithPixelSize(QFont font, double pixelSize)
{
    // Every card of a space asks for the same few token fonts at the same sizes: the fonts made last are handed out
    // again, so that they share one font's data instead of each holding its own. Only for a copy of the very font
    // they were made from (unchanged since), at the same size and dpi: the answer is then what it would be anew.
    thread_local std::vector<SizedFontEntry> made;
    const qreal dpi = logicalDpi();
    for (const SizedFontEntry &entry : made) {
        if (entry.pixelSize == pixelSize && entry.dpi == dpi && entry.from.isCopyOf(font)
            && entry.from.resolveMask() == font.resolveMask())
            return entry.made;
    }
    const QFont from = font;
    if (pixelSize == std::floor(pixelSize))
        font.setPixelSize(int(pixelSize));
    else
        font.setPointSizeF(pixelSize * 72 / dpi);
    constexpr size_t sizedFontsKept = 16;
    if (made.size() >= sizedFontsKept)
        made.erase(made.begin());
    made.push_back({from, pixelSize, dpi, font});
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
