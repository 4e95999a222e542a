/*
 * Builds the colours, gradients, fonts and easing curves behind the accessors of the token table.
 * Each accessor keeps its value in a function-local static, built on the first call and returned
 * by const reference, so nothing is made before it is asked for. Colours start as numbers passed
 * through hex() or grey() and are mostly paired per look; fonts go through systemFont() and curves
 * through cubic(). The first call of a font accessor needs an existing QGuiApplication.
 */
#include "kit/vocabulary/design_tokens.h"

#include <QEasingCurve>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zelvo::DesignTokens {
namespace {

// Splits 0xRRGGBB by shifting and masking: 0x4257B5 gives 66, 87 and 181. Bits above the lowest 24
// are dropped, so opacity can only come from `alpha`, in the range 0 to 1.
QColor hex(quint32 rgb, qreal alpha = 1)
{
    QColor color = QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    color.setAlphaF(float(alpha));
    return color;
}

// Both arguments run from 0 to 1: grey(1, 0.055) is white at 5.5 % opacity, grey(0, 0.42) black at
// 42 %.
QColor grey(qreal white, qreal alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor systemWhite()
{
    return QColor(Qt::white);
}

// Only accent() reads this constant. The soft accents, the region hover fill and the document chip
// write the same number out again, so a new accent has to be entered there too.
const QColor &accentLight()
{
    static const QColor color = hex(0x4257B5);
    return color;
}

const QColor &accentDark()
{
    static const QColor color = hex(0x7B8CDE);
    return color;
}

} // namespace

DynamicColor dynamic(const QColor &light, const QColor &dark)
{
    return DynamicColor(light, dark);
}

namespace Colors {

const DynamicColor &accent()
{
    static const DynamicColor color = dynamic(accentLight(), accentDark());
    return color;
}

const DynamicColor &accentSoft()
{
    // The accent itself at low opacity, so whatever lies beneath shows through; the hover variant
    // raises 10 % to 18 % in the light look and 16 % to 26 % in the dark one.
    static const DynamicColor color = dynamic(hex(0x4257B5, 0.1), hex(0x7B8CDE, 0.16));
    return color;
}

const DynamicColor &accentSoftHover()
{
    static const DynamicColor color = dynamic(hex(0x4257B5, 0.18), hex(0x7B8CDE, 0.26));
    return color;
}

const DynamicColor &onAccent()
{
    // The text colour flips because the accent does: white on the deeper light-look blue,
    // near-black on the paler dark-look blue.
    static const DynamicColor color = dynamic(systemWhite(), hex(0x14151A));
    return color;
}

const DynamicColor &canvasBackground()
{
    static const DynamicColor color = dynamic(hex(0xF1F2F4), hex(0x212228));
    return color;
}

const DynamicColor &canvasDot()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.065), grey(1, 0.055));
    return color;
}

const DynamicColor &islandTint()
{
    static const DynamicColor color = dynamic(grey(1, 0.86), hex(0x2B2D34, 0.88));
    return color;
}

const DynamicColor &panelBackground()
{
    static const DynamicColor color = dynamic(systemWhite(), hex(0x2B2D34));
    return color;
}

const DynamicColor &cardBackground()
{
    static const DynamicColor color = dynamic(systemWhite(), hex(0x33353C));
    return color;
}

const DynamicColor &scrim()
{
    // Black in the dark look, where the hairlines and fills use white: a scrim has to darken in
    // both looks.
    static const DynamicColor color = dynamic(hex(0x23252C, 0.25), grey(0, 0.42));
    return color;
}

const DynamicColor &hairline()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.09), grey(1, 0.1));
    return color;
}

const DynamicColor &hairlineSoft()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.055), grey(1, 0.06));
    return color;
}

const DynamicColor &regionFill()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.045), grey(1, 0.05));
    return color;
}

const DynamicColor &regionHoverFill()
{
    static const DynamicColor color = dynamic(hex(0x4257B5, 0.07), hex(0x7B8CDE, 0.1));
    return color;
}

const DynamicColor &stateFill()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.1), grey(1, 0.14));
    return color;
}

const DynamicColor &textPrimary()
{
    static const DynamicColor color = dynamic(hex(0x23252C), hex(0xE8EAF0));
    return color;
}

const DynamicColor &textSecondary()
{
    static const DynamicColor color = dynamic(hex(0x6E7280), hex(0xA3A8B5));
    return color;
}

const DynamicColor &textTertiary()
{
    static const DynamicColor color = dynamic(hex(0x72767F), hex(0x9DA1AC));
    return color;
}

const DynamicColor &danger()
{
    static const DynamicColor color = dynamic(hex(0xC8362C), hex(0xE06058));
    return color;
}

const DynamicColor &dangerSoft()
{
    static const DynamicColor color = dynamic(hex(0xC8362C, 0.07), hex(0xE06058, 0.12));
    return color;
}

const DynamicColor &warn()
{
    static const DynamicColor color = dynamic(hex(0xE08930), hex(0xE09A4E));
    return color;
}

const DynamicColor &onWarn()
{
    // Dark in both looks, since warn() stays a mid-bright orange in both.
    static const DynamicColor color = dynamic(hex(0x23252C), hex(0x212228));
    return color;
}

const DynamicColor &statusMissing()
{
    // The grey is lighter in the light look than in the dark one, so onStatusMissing() goes the
    // other way: dark text first, white second.
    static const DynamicColor color = dynamic(hex(0x9DA1AC), hex(0x6E7280));
    return color;
}

const DynamicColor &onStatusMissing()
{
    static const DynamicColor color = dynamic(hex(0x23252C), systemWhite());
    return color;
}

const DynamicColor &cardOverlapStroke()
{
    static const DynamicColor color = dynamic(hex(0x23252C, 0.2), grey(1, 0.22));
    return color;
}

const DynamicColor &tpLineStrong()
{
    static const DynamicColor color = dynamic(grey(0, 0.28), grey(1, 0.3));
    return color;
}

const DynamicColor &tpLine()
{
    static const DynamicColor color = dynamic(grey(0, 0.1), grey(1, 0.12));
    return color;
}

const DynamicColor &mediaPlayBadgeFill()
{
    // A single colour goes in here instead of a light and dark pair.
    static const DynamicColor color = DynamicColor::fixed(grey(0, 0.46));
    return color;
}

const DynamicColor &mediaPlayBadgeGlyph()
{
    static const DynamicColor color = DynamicColor::fixed(grey(1, 0.95));
    return color;
}

const DynamicColor &statusSuccess()
{
    // The platform green, which follows the look by itself.
    static const DynamicColor color(hex(0x28CD41), hex(0x32D74B));
    return color;
}

const ChipStyle &chipDoc()
{
    // The fill repeats the label's hue at low opacity, in each look. Change a hue in both places,
    // or label and fill drift apart; the other two chips are built the same way.
    static const ChipStyle style{dynamic(hex(0x4257B5), hex(0x9AA8E8)),
                                 dynamic(hex(0x4257B5, 0.09), hex(0x9AA8E8, 0.16))};
    return style;
}

const ChipStyle &chipPdf()
{
    static const ChipStyle style{dynamic(hex(0xA8574A), hex(0xD89287)),
                                 dynamic(hex(0xA8574A, 0.1), hex(0xD89287, 0.14))};
    return style;
}

const ChipStyle &chipEtc()
{
    static const ChipStyle style{dynamic(hex(0x5A6072), hex(0xA3A8B5)),
                                 dynamic(hex(0x5A6072, 0.1), hex(0xA3A8B5, 0.12))};
    return style;
}

const QList<PhotoPlaceholderStyle> &photoPlaceholders()
{
    // Stops and locations pair up by index, so both lists of an entry need the same length, with
    // locations rising from 0 to 1. Reordering, adding or removing an entry changes which gradient
    // a file's hash lands on.
    static const QList<PhotoPlaceholderStyle> styles{
        {{dynamic(hex(0xC9D2C4), hex(0x5D6B58)), dynamic(hex(0xA9B8A6), hex(0x49574A)),
          dynamic(hex(0x8FA08F), hex(0x3A463C))},
         {0, 0.52, 1},
         145},
        {{dynamic(hex(0xD8D3C8), hex(0x6B6357)), dynamic(hex(0xB8AD9E), hex(0x57503F)),
          dynamic(hex(0x93887B), hex(0x453E33))},
         {0, 0.55, 1},
         155},
        {{dynamic(hex(0xC7CCD8), hex(0x565C6E)), dynamic(hex(0xA3AABC), hex(0x454B5E)),
          dynamic(hex(0x7E8699), hex(0x363B4A))},
         {0, 0.5, 1},
         140},
    };
    return styles;
}

} // namespace Colors

namespace Fonts {
namespace {

// Fonts are set by pixel size. Whole sizes go in as pixels; QFont takes fractional sizes only in points, so those
// are converted with the screen's logical resolution.
QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    // Only the family and remaining traits come from the desktop's general font; weight and size
    // are overwritten.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    // An int cast would cut 10.5 to 10, so only sizes without a fraction take the pixel route.
    if (pixelSize == std::floor(pixelSize)) {
        font.setPixelSize(int(pixelSize));
    } else {
        // A point is 1/72 inch: at 96 dpi, 10.5 pixels become 7.875 points and 12.5 become 9.375.
        // The 96 stands in when there is no primary screen. Callers cache the font, so the
        // resolution at the first call is the one that counts.
        qreal dpi = 96;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
        font.setPointSizeF(pixelSize * 72 / dpi);
    }
    return font;
}

} // namespace

const QFont &numHero()
{
    static const QFont font = systemFont(20, QFont::DemiBold);
    return font;
}

const QFont &panelTitle()
{
    static const QFont font = systemFont(15, QFont::DemiBold);
    return font;
}

const QFont &bodyEmphasis()
{
    // Takes the shared constant, not a literal, so geometry computed without a font object matches
    // the font drawn.
    static const QFont font = systemFont(bodyEmphasisPixelSize, QFont::DemiBold);
    return font;
}

const QFont &body()
{
    static const QFont font = systemFont(13, QFont::Normal);
    return font;
}

const QFont &cardTitle()
{
    static const QFont font = systemFont(11, QFont::Normal);
    return font;
}

const QFont &caption()
{
    static const QFont font = systemFont(11, QFont::Normal);
    return font;
}

const QFont &sectionLabel()
{
    static const QFont font = systemFont(10.5, QFont::DemiBold);
    return font;
}

const QFont &digits()
{
    static const QFont font = systemFont(13, QFont::Normal);
    return font;
}

const QFont &chipLabel()
{
    static const QFont font = systemFont(10, QFont::DemiBold);
    return font;
}

const QFont &captionDigits()
{
    static const QFont font = systemFont(11, QFont::Normal);
    return font;
}

const QFont &railInitial()
{
    static const QFont font = systemFont(11, QFont::DemiBold);
    return font;
}

const QFont &flowStageName()
{
    static const QFont font = systemFont(12.5, QFont::DemiBold);
    return font;
}

} // namespace Fonts

namespace Motion {
namespace {

QEasingCurve cubic(QPointF c1, QPointF c2)
{
    // The segment starts implicitly at (0, 0), and an easing spline must end at (1, 1). Keep the x
    // of both control points within 0 to 1, so that progress has one value at each moment.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

const QEasingCurve &microCurve()
{
    // The first control point sits on the start, so motion sets off at speed; the second has y =
    // 1, so it arrives flat.
    static const QEasingCurve curve = cubic({0, 0}, {0.58, 1});
    return curve;
}

const QEasingCurve &panelCurve()
{
    // The control points mirror each other (0.42 and 1 − 0.58), so half the time gives exactly
    // half the progress.
    static const QEasingCurve curve = cubic({0.42, 0}, {0.58, 1});
    return curve;
}

const QEasingCurve &moveCurve()
{
    // Same shape as microCurve(), but a separate object, so either can be tuned alone.
    static const QEasingCurve curve = cubic({0, 0}, {0.58, 1});
    return curve;
}

} // namespace Motion

} // namespace zelvo::DesignTokens
