/*
 * Pins the design tokens to fixed numbers, so that an accidental edit to a size, colour, font,
 * shadow or curve makes a test fail. The larger groups run over local tables whose row name goes
 * into the failure message. Colours are resolved for a named look and compared channel by channel
 * through one helper, which the shadow test shares. The last tests change the application's own
 * palette, which is state common to the whole process, so their fixture saves it and puts it back.
 * Fonts and palettes need a QGuiApplication to exist before the tests run.
 */
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/hex_color.h"

#include <QEasingCurve>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <type_traits>

namespace zelvo {
namespace {

namespace Metrics = DesignTokens::Metrics;
namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;
namespace Motion = DesignTokens::Motion;
namespace Shadows = DesignTokens::Shadows;

// ---- Metrics

TEST(DesignTokensMetrics, SelectedValuesAcrossTheTables)
{
    // Both sides are qreal and compared exactly. 1.04 has no exact binary form, but the same
    // literal gives the same double on both sides; a token computed by arithmetic could miss by
    // the last bit.
    const struct
    {
        const char *name;
        qreal value;
        qreal expected;
    } cases[] = {
        {"spacingXS", Metrics::spacingXS, 4},
        {"hairlineWidth", Metrics::hairlineWidth, 0.5},
        {"layerContentsScale", Metrics::layerContentsScale, 2},
        {"draggingScale", Metrics::draggingScale, 1.04},
        {"draggingRotationDegrees", Metrics::draggingRotationDegrees, 1.2},
        {"cardGridGap", Metrics::cardGridGap, 20},
        {"photoGlyphSize", Metrics::photoGlyphSize, 26},
        {"tpLineHeightStrong", Metrics::tpLineHeightStrong, 4.5},
        {"collapsedBoxThumbnailGridHeight", Metrics::collapsedBoxThumbnailGridHeight, 92},
        {"flowLaneSeparatorWidth", Metrics::flowLaneSeparatorWidth, 0.5},
        {"calendarWeekMinHeight", Metrics::calendarWeekMinHeight, 460},
        {"stackBrowseSelectionStroke", Metrics::stackBrowseSelectionStroke, 2},
        {"searchControlMinWidth", Metrics::searchControlMinWidth, 656},
        {"reviewFooterActionMinimumScale", Metrics::reviewFooterActionMinimumScale, 0.9},
        {"relatedConnectorDashLength", Metrics::relatedConnectorDashLength, 2.5},
        {"appDockWaveHalfWidth", Metrics::appDockWaveHalfWidth, 110},
        {"shelfRowCardInsetV", Metrics::shelfRowCardInsetV, 1.5},
        {"shelfDragSourceAlpha", Metrics::shelfDragSourceAlpha, 0.35},
        {"windowMinWidth", Metrics::windowMinWidth, 1000},
        {"licenseReaderMinHeight", Metrics::licenseReaderMinHeight, 440},
        {"archivedSheetHeight", Metrics::archivedSheetHeight, 460},
    };
    // All rows fail on the same source line, so the name is what tells them apart. EXPECT rather
    // than ASSERT lets the rows after a wrong one still be checked.
    for (const auto &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(DesignTokensMetrics, CardsAndPlaceholderLines)
{
    EXPECT_EQ(Metrics::cardSize, QSizeF(162, 146));
    // The height is tied to its two parts: changing the thumbnail or the name bar alone fails
    // here, even if the card size still reads 146.
    EXPECT_EQ(Metrics::cardSize.height(), Metrics::cardThumbHeight + Metrics::cardNameBarHeight);
    // Compared element by element, so order counts. The length is part of the std::array type, so
    // a sixth ratio in the token would stop this from compiling.
    const std::array<qreal, 5> ratios{0.55, 1, 0.88, 0.72, 0.8};
    EXPECT_EQ(Metrics::tpLineWidthRatios, ratios);
    // Fixes the span between the two limits and not the limits themselves: 0.25 to 4 would pass,
    // and so would 0.5 to 8.
    EXPECT_EQ(Metrics::canvasMaxZoom / Metrics::canvasMinZoom, 16);
}

TEST(DesignTokensMetrics, CountsAreWholeNumbers)
{
    // Checked while compiling, so a count turned into a qreal breaks the build rather than a run.
    // decltype of a constant includes its const, which is why the comparison is with const int;
    // plain int would not match.
    static_assert(std::is_same_v<decltype(Metrics::cardOverlapPeekCount), const int>);
    static_assert(std::is_same_v<decltype(Metrics::collapsedStackPeekCount), const int>);
    static_assert(std::is_same_v<decltype(Metrics::collapsedBoxThumbnailSlotCount), const int>);
    static_assert(std::is_same_v<decltype(Metrics::collapsedBoxThumbnailColumnCount), const int>);
    static_assert(std::is_same_v<decltype(Metrics::groupThumbnailStackSpan), const int>);
    static_assert(std::is_same_v<decltype(Metrics::stackBrowseMinColumns), const int>);
    static_assert(std::is_same_v<decltype(Metrics::flowCollapsedBarMaxCount), const int>);
    static_assert(std::is_same_v<decltype(Metrics::relatedFileInitialItemLimit), const int>);
    static_assert(std::is_same_v<decltype(Metrics::relatedFileFilterThreshold), const int>);
    // The counter-example: an offset is a distance and stays qreal, although its name is close to
    // that of the peek count above.
    static_assert(std::is_same_v<decltype(Metrics::cardOverlapPeekOffset), const qreal>);
    EXPECT_EQ(Metrics::relatedFileFilterThreshold, 8);
    EXPECT_EQ(Metrics::collapsedBoxThumbnailSlotCount, 4);
}

// ---- Colours

QString describe(const QColor &c)
{
    // Used in failure messages only. Channels print as 0 to 255 and alpha as a fraction, so an
    // opaque 0x4257B5 reads rgba(66,87,181,1).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The expected colour is packed as 0xRRGGBB with its alpha passed apart. For 0x4257B5 the shifts
// give 0x42 = 66, 0x57 = 87 and 0xB5 = 181; >> binds tighter than &, so each shift happens before
// its mask.
void expectColor(const QColor &actual, quint32 rgb, qreal alpha, const char *what)
{
    EXPECT_EQ(actual.red(), int(rgb >> 16 & 0xFF)) << what << ' ' << describe(actual).toStdString();
    EXPECT_EQ(actual.green(), int(rgb >> 8 & 0xFF)) << what << ' ' << describe(actual).toStdString();
    EXPECT_EQ(actual.blue(), int(rgb & 0xFF)) << what << ' ' << describe(actual).toStdString();
    // QColor keeps alpha in 16 bits, so 0.065 comes back off by less than 0.00001 and passes. An
    // alpha squeezed through 8 bits would come back as 17/255, about 0.0667, and fail.
    EXPECT_NEAR(actual.alphaF(), alpha, 1e-4) << what;
}

TEST(DesignTokensColors, LightAndDarkValues)
{
    const struct
    {
        const char *name;
        // A reference, so the rows look at the tokens themselves and copy nothing.
        const DynamicColor &color;
        quint32 light;
        qreal lightAlpha;
        quint32 dark;
        qreal darkAlpha;
    } cases[] = {
        {"accent", Colors::accent(), 0x4257B5, 1, 0x7B8CDE, 1},
        {"accentSoft", Colors::accentSoft(), 0x4257B5, 0.1, 0x7B8CDE, 0.16},
        {"accentSoftHover", Colors::accentSoftHover(), 0x4257B5, 0.18, 0x7B8CDE, 0.26},
        {"onAccent", Colors::onAccent(), 0xFFFFFF, 1, 0x14151A, 1},
        {"canvasBackground", Colors::canvasBackground(), 0xF1F2F4, 1, 0x212228, 1},
        {"canvasDot", Colors::canvasDot(), 0x23252C, 0.065, 0xFFFFFF, 0.055},
        {"islandTint", Colors::islandTint(), 0xFFFFFF, 0.86, 0x2B2D34, 0.88},
        {"panelBackground", Colors::panelBackground(), 0xFFFFFF, 1, 0x2B2D34, 1},
        {"cardBackground", Colors::cardBackground(), 0xFFFFFF, 1, 0x33353C, 1},
        {"scrim", Colors::scrim(), 0x23252C, 0.25, 0x000000, 0.42},
        {"hairline", Colors::hairline(), 0x23252C, 0.09, 0xFFFFFF, 0.1},
        {"hairlineSoft", Colors::hairlineSoft(), 0x23252C, 0.055, 0xFFFFFF, 0.06},
        {"regionFill", Colors::regionFill(), 0x23252C, 0.045, 0xFFFFFF, 0.05},
        {"regionHoverFill", Colors::regionHoverFill(), 0x4257B5, 0.07, 0x7B8CDE, 0.1},
        {"stateFill", Colors::stateFill(), 0x23252C, 0.1, 0xFFFFFF, 0.14},
        {"textPrimary", Colors::textPrimary(), 0x23252C, 1, 0xE8EAF0, 1},
        {"textSecondary", Colors::textSecondary(), 0x6E7280, 1, 0xA3A8B5, 1},
        {"textTertiary", Colors::textTertiary(), 0x72767F, 1, 0x9DA1AC, 1},
        {"danger", Colors::danger(), 0xC8362C, 1, 0xE06058, 1},
        {"dangerSoft", Colors::dangerSoft(), 0xC8362C, 0.07, 0xE06058, 0.12},
        {"warn", Colors::warn(), 0xE08930, 1, 0xE09A4E, 1},
        {"onWarn", Colors::onWarn(), 0x23252C, 1, 0x212228, 1},
        {"statusMissing", Colors::statusMissing(), 0x9DA1AC, 1, 0x6E7280, 1},
        {"onStatusMissing", Colors::onStatusMissing(), 0x23252C, 1, 0xFFFFFF, 1},
        {"cardOverlapStroke", Colors::cardOverlapStroke(), 0x23252C, 0.2, 0xFFFFFF, 0.22},
        {"tpLineStrong", Colors::tpLineStrong(), 0x000000, 0.28, 0xFFFFFF, 0.3},
        {"tpLine", Colors::tpLine(), 0x000000, 0.1, 0xFFFFFF, 0.12},
        {"mediaPlayBadgeFill", Colors::mediaPlayBadgeFill(), 0x000000, 0.46, 0x000000, 0.46},
        {"mediaPlayBadgeGlyph", Colors::mediaPlayBadgeGlyph(), 0xFFFFFF, 0.95, 0xFFFFFF, 0.95},
        {"chipDoc.fg", Colors::chipDoc().fg, 0x4257B5, 1, 0x9AA8E8, 1},
        {"chipDoc.bg", Colors::chipDoc().bg, 0x4257B5, 0.09, 0x9AA8E8, 0.16},
        {"chipPdf.fg", Colors::chipPdf().fg, 0xA8574A, 1, 0xD89287, 1},
        {"chipPdf.bg", Colors::chipPdf().bg, 0xA8574A, 0.1, 0xD89287, 0.14},
        {"chipEtc.fg", Colors::chipEtc().fg, 0x5A6072, 1, 0xA3A8B5, 1},
        {"chipEtc.bg", Colors::chipEtc().bg, 0x5A6072, 0.1, 0xA3A8B5, 0.12},
    };
    for (const auto &c : cases) {
        // The look is passed in, so both halves of a row are checked without touching the
        // application's palette.
        expectColor(c.color.resolve(Appearance::Light), c.light, c.lightAlpha, c.name);
        expectColor(c.color.resolve(Appearance::Dark), c.dark, c.darkAlpha, c.name);
    }
}

TEST(DesignTokensColors, SystemGreenFollowsTheLook)
{
    // No exact shade is fixed here, only relations: the two looks differ, green outweighs red in
    // the light one and blue in the dark one.
    const DynamicColor &green = Colors::statusSuccess();
    EXPECT_NE(green.light(), green.dark());
    EXPECT_GT(green.light().green(), green.light().red());
    EXPECT_GT(green.dark().green(), green.dark().blue());
}

TEST(DesignTokensColors, ObjectTokensAreMadeOnce)
{
    // Compares addresses, not values: a getter that built a new object on each call would fail,
    // and one returning by value would not compile. Callers may therefore keep a reference to
    // these tokens.
    EXPECT_EQ(&Colors::accent(), &Colors::accent());
    EXPECT_EQ(&Colors::chipPdf(), &Colors::chipPdf());
    EXPECT_EQ(&Colors::photoPlaceholders(), &Colors::photoPlaceholders());
    EXPECT_EQ(&Fonts::body(), &Fonts::body());
    EXPECT_EQ(&Motion::moveCurve(), &Motion::moveCurve());
}

TEST(DesignTokensColors, PhotoPlaceholders)
{
    const QList<Colors::PhotoPlaceholderStyle> &styles = Colors::photoPlaceholders();
    // ASSERT, because the arrays below have three entries and the checks after the loop index
    // styles 0 to 2; a different count must end the test here.
    ASSERT_EQ(styles.size(), 3);
    const qreal angles[] = {145, 155, 140};
    const qreal middles[] = {0.52, 0.55, 0.5};
    for (qsizetype i = 0; i < styles.size(); ++i) {
        EXPECT_EQ(styles[i].angleDegrees, angles[i]);
        EXPECT_EQ(styles[i].stops.size(), 3);
        // Locations run from 0 to 1 and only the middle one varies by style, so the first style
        // has 0, 0.52, 1. The outer parentheses keep the macro from splitting its argument at the
        // commas inside the braces.
        EXPECT_EQ(styles[i].locations, (QList<qreal>{0, middles[i], 1}));
    }
    // Samples one stop of each style, a different position each time. The labels count styles from
    // 0 and stops from 1, so "1.2" is styles[1].stops[1].
    expectColor(styles[0].stops[0].resolve(Appearance::Light), 0xC9D2C4, 1, "0.1 light");
    expectColor(styles[0].stops[0].resolve(Appearance::Dark), 0x5D6B58, 1, "0.1 dark");
    expectColor(styles[1].stops[1].resolve(Appearance::Light), 0xB8AD9E, 1, "1.2 light");
    expectColor(styles[1].stops[1].resolve(Appearance::Dark), 0x57503F, 1, "1.2 dark");
    expectColor(styles[2].stops[2].resolve(Appearance::Light), 0x7E8699, 1, "2.3 light");
    expectColor(styles[2].stops[2].resolve(Appearance::Dark), 0x363B4A, 1, "2.3 dark");
}

TEST(DesignTokensColors, AlphaValues)
{
    EXPECT_EQ(Colors::photoGlyphAlpha, 0.5);
    EXPECT_EQ(Colors::missingCardAlpha, 0.45);
    EXPECT_EQ(Colors::appDockGreetBrightness, 0.06);
    EXPECT_EQ(Colors::collapsedStackNameBarTintFraction, 0.14);
    EXPECT_EQ(Colors::actionButtonPressedAlpha, 0.85);
}

TEST(HexColor, AcceptedAndRefusedTexts)
{
    // After trimming and at most one leading #, exactly six characters must remain. A sign may
    // fill one of the six, so "+12345" reads as 0x012345, and "-00000" passes because it is zero
    // while "-00001" is refused as negative. "0x4257" has the right length but x is no hex digit,
    // and a trailing line break is not trimmed.
    const struct
    {
        // UTF-16 text, so that a row can hold spaces outside Latin-1 such as U+3000.
        const char16_t *text;
        std::optional<quint32> rgb;
    } cases[] = {
        {u"#4257B5", 0x4257B5},
        {u"4257B5", 0x4257B5},
        {u"4257b5", 0x4257B5},
        {u"  #4257B5\t", 0x4257B5},
        {u"\u00A0#4257B5\u3000", 0x4257B5}, // other horizontal spaces are trimmed too
        {u"+12345", 0x012345},
        {u"-00000", 0x000000},
        {u"#4257B5\n", std::nullopt},
        {u"##4257B5", std::nullopt},
        {u"#4257B5FF", std::nullopt},
        {u"#FFF", std::nullopt},
        {u"", std::nullopt},
        {u"#", std::nullopt},
        {u"0x4257B5", std::nullopt},
        {u"0x4257", std::nullopt},
        {u"-00001", std::nullopt},
        {u"42 7B5", std::nullopt},
        {u"red", std::nullopt},
        {u"#4257G5", std::nullopt},
        {u"+-1234", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QColor> color = colorFromHexString(QStringView(c.text));
        // Converted to UTF-8 for the message, since a char16_t pointer would not print as readable
        // text.
        const std::string text = QString::fromUtf16(c.text).toStdString();
        // ASSERT makes both sides agree on having a value, so a colour found below means that
        // c.rgb can be dereferenced.
        ASSERT_EQ(color.has_value(), c.rgb.has_value()) << text;
        if (color) {
            // rgba() packs 0xAARRGGBB, so the expected value gets a full alpha byte: 0x4257B5
            // becomes 0xFF4257B5. This also shows that parsed colours are opaque.
            EXPECT_EQ(color->rgba(), 0xFF000000u | *c.rgb) << text;
            // rgba() converts from other colour models by itself and would hide a colour stored as
            // HSV, so the model is checked separately.
            EXPECT_EQ(color->spec(), QColor::Rgb) << text;
        }
    }
}

// ---- Fonts

TEST(DesignTokensFonts, SizesAndWeights)
{
    const struct
    {
        const char *name;
        const QFont &font;
        qreal size;
        int weight;
    } cases[] = {
        {"numHero", Fonts::numHero(), 20, QFont::DemiBold},
        {"panelTitle", Fonts::panelTitle(), 15, QFont::DemiBold},
        {"bodyEmphasis", Fonts::bodyEmphasis(), 13, QFont::DemiBold},
        {"body", Fonts::body(), 13, QFont::Normal},
        {"cardTitle", Fonts::cardTitle(), 11, QFont::Normal},
        {"caption", Fonts::caption(), 11, QFont::Normal},
        {"digits", Fonts::digits(), 13, QFont::Normal},
        {"chipLabel", Fonts::chipLabel(), 10, QFont::DemiBold},
        {"captionDigits", Fonts::captionDigits(), 11, QFont::Normal},
        {"railInitial", Fonts::railInitial(), 11, QFont::DemiBold},
    };
    for (const auto &c : cases) {
        // pixelSize() is a whole number, and -1 for a font sized in points. This table therefore
        // takes whole sizes only; the fractional ones have their own test below.
        EXPECT_EQ(c.font.pixelSize(), int(c.size)) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
    }
    // Two names for one font: QFont equality covers more than size and weight, so restyling one of
    // them alone fails here.
    EXPECT_EQ(Fonts::cardTitle(), Fonts::caption());
    EXPECT_EQ(Fonts::body().pixelSize(), Fonts::bodyEmphasis().pixelSize());
    // The emphasised body differs in weight at an equal pixel size.
    EXPECT_NE(Fonts::body().weight(), Fonts::bodyEmphasis().weight());
    EXPECT_EQ(Fonts::sectionLabelTracking, 0.6);
    EXPECT_EQ(Fonts::chipLabelTracking, 0.4);
}

// QFont::setPixelSize takes an int and would cut 10.5 to 10, so such sizes have to be set as
// points.
TEST(DesignTokensFonts, FractionalSizesBecomePointsOfTheSamePixelSize)
{
    // Fractional pixel sizes go in as points at the screen's logical resolution (96 dpi offscreen).
    EXPECT_NEAR(Fonts::sectionLabel().pointSizeF() * 96 / 72, 10.5, 1e-6);
    // 12.5 pixels are 9.375 points at 96 dpi, and 9.375 * 96 / 72 leads back to 12.5. The
    // multiplication comes first; a bracketed 96 / 72 would be integer division and give 1.
    EXPECT_NEAR(Fonts::flowStageName().pointSizeF() * 96 / 72, 12.5, 1e-6);
    EXPECT_EQ(Fonts::sectionLabel().weight(), QFont::DemiBold);
    EXPECT_EQ(Fonts::flowStageName().weight(), QFont::DemiBold);
}

// ---- Shadows and motion

TEST(DesignTokensShadows, OpacityByLook)
{
    // The f suffix matters: the opacities are 32-bit floats, and 0.34f widened to double is not
    // equal to the double 0.34.
    EXPECT_EQ(Shadows::island.opacity(Appearance::Dark), 0.34f);
    EXPECT_EQ(Shadows::island.opacity(Appearance::Light), 0.08f);
    // The last two numbers are the opacities, light before dark.
    EXPECT_EQ(Shadows::card, (ShadowSpec{2, 8, 0.08f, 0.28f}));
    EXPECT_EQ(Shadows::lifted, (ShadowSpec{10, 28, 0.18f, 0.5f}));
    // 32-bit opacities widen as they are.
    EXPECT_EQ(double(Shadows::card.opacityLight), 0.07999999821186066);
    // The shadow's colour is black in both looks and carries the look's opacity as its alpha, here
    // 0.18 and 0.5. The float's rounding stays well inside expectColor's tolerance.
    const DynamicColor color = Shadows::lifted.color();
    expectColor(color.resolve(Appearance::Light), 0x000000, 0.18, "lifted light");
    expectColor(color.resolve(Appearance::Dark), 0x000000, 0.5, "lifted dark");
}

TEST(DesignTokensMotion, DurationsScalesAndCurves)
{
    EXPECT_EQ(Motion::quiesceDelay, 5.0);
    EXPECT_EQ(Motion::quiescentOpacity, 0.4);
    EXPECT_EQ(Motion::micro, 0.15);
    EXPECT_EQ(Motion::panel, 0.22);
    EXPECT_EQ(Motion::relatedFileExplainCloseGrace, 0.16);
    EXPECT_EQ(Motion::groupLiftScale, 1.025);
    EXPECT_EQ(Motion::groupGravityStiffness, 320);
    // Ease out runs ahead of linear; ease in-out is symmetric around the middle.
    EXPECT_GT(Motion::microCurve().valueForProgress(0.5), 0.6);
    // Moving shares the curve of micro, so the loop over end points below need not list it.
    EXPECT_EQ(Motion::moveCurve(), Motion::microCurve());
    EXPECT_NEAR(Motion::panelCurve().valueForProgress(0.5), 0.5, 1e-3);
    // A straight line would also pass through 0.5 at the middle. Lying below 0.2 at a progress of
    // 0.2 shows that the curve really starts slowly.
    EXPECT_LT(Motion::panelCurve().valueForProgress(0.2), 0.2);
    // Pointers, because an initializer list cannot hold references; this relies on the getters
    // returning lasting objects.
    for (const QEasingCurve *curve : {&Motion::microCurve(), &Motion::panelCurve()}) {
        EXPECT_NEAR(curve->valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(curve->valueForProgress(1), 1, 1e-9);
    }
}

// ---- Appearance

class AppearanceTest : public ::testing::Test
{
protected:
    // setPalette acts on the whole application. Without the restore in TearDown, the look left by
    // one test would leak into whichever test runs next.
    void SetUp() override { m_saved = QGuiApplication::palette(); }
    void TearDown() override { QGuiApplication::setPalette(m_saved); }

    // Builds a palette that differs from the application's current one in the window colour alone.
    // Without a colour group, setColor covers active, inactive and disabled alike, so it does not
    // matter which group the look is read from.
    static QPalette windowPalette(const QColor &window)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        return palette;
    }

    QPalette m_saved;
};

TEST_F(AppearanceTest, WindowLightnessDecides)
{
    EXPECT_EQ(appearanceForPalette(windowPalette(QColor(0xEF, 0xEF, 0xEF))), Appearance::Light);
    EXPECT_EQ(appearanceForPalette(windowPalette(QColor(0x2B, 0x2D, 0x34))), Appearance::Dark);
    // The border case: 0x80 is 128, just above the middle of 0 to 255, and counts as light.
    EXPECT_EQ(appearanceForPalette(windowPalette(QColor(0x80, 0x80, 0x80))), Appearance::Light);
}

TEST_F(AppearanceTest, PaletteChangesAreAnnounced)
{
    // Starts from a known light look before the spy exists, so the spy counts only the changes
    // made below, whatever look the platform began with.
    QGuiApplication::setPalette(windowPalette(Qt::white));
    AppearanceMonitor *monitor = AppearanceMonitor::instance();
    ASSERT_NE(monitor, nullptr);
    // If this did not hold, the next palette might be no change at all and the count below would
    // mean nothing.
    ASSERT_EQ(currentAppearance(), Appearance::Light);
    QSignalSpy spy(monitor, &AppearanceMonitor::appearanceChanged);

    QGuiApplication::setPalette(windowPalette(QColor(0x21, 0x22, 0x28)));
    // No event loop runs in between, so the signal has to arrive before setPalette returns. ASSERT
    // guards the at(0) on the next line.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Appearance>(), Appearance::Dark);
    EXPECT_EQ(currentAppearance(), Appearance::Dark);
    // resolved() takes no look and goes by the current one, so this shows that tokens follow the
    // palette without being told; opacity() without an argument does the same.
    EXPECT_EQ(Colors::canvasBackground().resolved(), QColor(0x21, 0x22, 0x28));
    EXPECT_EQ(Shadows::island.opacity(), 0.34f);

    // Another dark palette is no change of look.
    QGuiApplication::setPalette(windowPalette(QColor(0x10, 0x10, 0x10)));
    EXPECT_EQ(spy.count(), 1);

    // Going back to light is a change again and brings the second signal, the near-black palette
    // before it having added none.
    QGuiApplication::setPalette(windowPalette(QColor(0xF1, 0xF2, 0xF4)));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(currentAppearance(), Appearance::Light);
    EXPECT_EQ(Colors::canvasBackground().resolved(), QColor(0xF1, 0xF2, 0xF4));
}

} // namespace
} // namespace zelvo
