#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

#include <memory>

namespace zelvo {

/// Measures text for layout. Layers take one so that their geometry can be tested without the installed fonts.
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    /// The size of one line of `text` in `font`.
    virtual QSizeF size(const QString &text, const QFont &font) const = 0;
    /// `text` shortened to `width` with an ellipsis (middle or right), or as it is when it fits.
    virtual QString elided(const QString &text, const QFont &font, Qt::TextElideMode mode, double width) const = 0;

    /// Measures with the fonts themselves (`QFontMetricsF`).
    static std::shared_ptr<const TextMeasurer> fontMetrics();
};

/// The pixel size of a font set by pixel or point size: the "point size" the layers' geometry uses.
double fontPixelSize(const QFont &font);
/// `font` at `pixelSize`, fractional sizes included.
QFont fontWithPixelSize(QFont font, double pixelSize);

} // namespace zelvo
