/*
 * Checks the placeholder layer from its kind through its layout to its pixels, then the view
 * styling helpers. A layer gets its look from configure, its colours from refreshAppearance and
 * its position from the rectangle handed to paint, and the tests that expect a placeholder on the
 * canvas make the calls in that order. Pixel tests paint over a known colour and sample points
 * picked to lie inside or outside a shape. The gallery instead compares whole renderings with
 * stored images, leaving out the chip bands.
 */
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/type_chip.h"
#include "kit/vocabulary/type_placeholder_layer.h"
#include "kit/vocabulary/view_style.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zelvo {
namespace {

namespace Metrics = DesignTokens::Metrics;
namespace Colors = DesignTokens::Colors;

using Document = TypePlaceholderLayer::Document;
using Photo = TypePlaceholderLayer::Photo;

QImage canvasImage(const QSize &size, const QColor &fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// `top` composited over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    // Source-over blending on an opaque base: each channel is top * a + bottom * (1 - a), so white
    // at alpha 0.25 over black gives 0.25. The result is opaque because no alpha is passed on.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Largest difference in a single channel, alpha included, so one bound covers all four: (10, 20,
// 30) against (12, 15, 30) at equal alpha gives 5.
int channelDistance(const QColor &a, const QColor &b)
{
    return qMax(qMax(qAbs(a.red() - b.red()), qAbs(a.green() - b.green())),
                qMax(qAbs(a.blue() - b.blue()), qAbs(a.alpha() - b.alpha())));
}

// ---- Kind and configuration

TEST(TypePlaceholderLayer, ConfigureChoosesTheKind)
{
    // A photo's kind carries a gradient variant, a document's kind its chip label. The label can
    // follow the extension, as for "c.pdf", but "bundle" has none and gets "ZIP" from its type,
    // and "e.swift" gets the broader "CODE".
    const struct
    {
        FileType type;
        const char *path;
        const char *refId;
        TypePlaceholderLayer::Kind kind;
    } cases[] = {
        {FileType::Image, "a.jpg", "REF-1", Photo{0}},
        {FileType::Video, "b.mov", "REF-3", Photo{2}},
        {FileType::Doc, "c.pdf", "REF-1", Document{QStringLiteral("PDF")}},
        {FileType::Doc, "d.docx", "REF-1", Document{QStringLiteral("DOCX")}},
        {FileType::Archive, "bundle", "REF-1", Document{QStringLiteral("ZIP")}},
        {FileType::Other, "e.swift", "REF-1", Document{QStringLiteral("CODE")}},
        // A photo's look comes from its reference, not from its name.
        {FileType::Image, "c.pdf", "REF-3", Photo{2}},
    };
    for (const auto &c : cases) {
        TypePlaceholderLayer layer;
        EXPECT_FALSE(layer.kind().has_value());
        EXPECT_TRUE(layer.configure(c.type, QString::fromUtf8(c.path), QString::fromUtf8(c.refId)));
        EXPECT_EQ(layer.kind(), c.kind) << c.path;
    }
}

TEST(TypePlaceholderLayer, RebuildsOnlyWhenTheKindChanges)
{
    // One layer goes through the whole sequence, so each expected result depends on the call
    // before it. Inserting or reordering calls alters what counts as a change.
    TypePlaceholderLayer layer;
    EXPECT_TRUE(layer.configure(FileType::Doc, QStringLiteral("/a/report.pdf"), QStringLiteral("R1")));
    EXPECT_FALSE(layer.configure(FileType::Doc, QStringLiteral("/a/report.pdf"), QStringLiteral("R1")));
    // Another file with the same chip is the same look.
    EXPECT_FALSE(layer.configure(FileType::Doc, QStringLiteral("/b/other.PDF"), QStringLiteral("R2")));
    EXPECT_TRUE(layer.configure(FileType::Doc, QStringLiteral("/a/report.docx"), QStringLiteral("R1")));
    EXPECT_TRUE(layer.configure(FileType::Image, QStringLiteral("/a/p.jpg"), QStringLiteral("REF-1")));
    // REF-2 hashes to the same gradient as REF-1.
    EXPECT_FALSE(layer.configure(FileType::Video, QStringLiteral("/a/v.mov"), QStringLiteral("REF-2")));
    EXPECT_TRUE(layer.configure(FileType::Image, QStringLiteral("/a/p.jpg"), QStringLiteral("REF-3")));
}

// ---- Layout

TEST(TypePlaceholderLayer, DocumentLinesAreCentredInTheirColumn)
{
    TypePlaceholderLayer layer;
    layer.configure(FileType::Doc, QStringLiteral("x.pdf"), QStringLiteral("R"));
    const TypePlaceholderLayer::Geometry geometry = layer.layout(QSizeF(162, 116));
    ASSERT_EQ(geometry.lines.size(), 5);
    // The column is 100.44 wide and starts at 30.78. It is the column that is centred: the lines
    // share its left edge and differ in width by their ratio.
    const qreal column = 0.62 * 162;
    const qreal x = (162 - column) / 2;
    const qreal ratios[] = {0.55, 1, 0.88, 0.72, 0.8};
    const qreal heights[] = {4.5, 3.5, 3.5, 3.5, 3.5};
    // 46.5 is the whole block: heights 4.5 + 4 * 3.5 = 18.5 plus four gaps of 7. The first line
    // therefore starts at 34.75 and the second at 46.25.
    qreal y = (116 - 46.5) / 2;
    for (int i = 0; i < 5; ++i) {
        const QRectF &line = geometry.lines[i];
        EXPECT_DOUBLE_EQ(line.x(), x) << i;
        EXPECT_DOUBLE_EQ(line.y(), y) << i;
        EXPECT_DOUBLE_EQ(line.width(), column * ratios[i]) << i;
        EXPECT_DOUBLE_EQ(line.height(), heights[i]) << i;
        y += heights[i] + 7;
    }
    EXPECT_DOUBLE_EQ(geometry.lines.last().bottom() - geometry.lines.first().top(), 46.5);

    // The chip hugs its label and keeps 8 from the left and bottom edges.
    EXPECT_DOUBLE_EQ(geometry.chip.x(), 8);
    EXPECT_DOUBLE_EQ(geometry.chip.bottom(), 116 - 8);
    // The width equals its own ceiling, so it is a whole number. Its exact value varies with the
    // font and is just bounded from below.
    EXPECT_EQ(geometry.chip.width(), std::ceil(geometry.chip.width()));
    EXPECT_GT(geometry.chip.width(), 12 + 10);
    EXPECT_DOUBLE_EQ(geometry.chipText.y(), 2.5);
    EXPECT_DOUBLE_EQ(geometry.chipText.width(), geometry.chip.width());
    EXPECT_DOUBLE_EQ(geometry.chipText.height() + 5, geometry.chip.height());
}

TEST(TypePlaceholderLayer, LowPlaceholderStartsItsLinesAboveTheTop)
{
    TypePlaceholderLayer layer;
    layer.configure(FileType::Doc, QStringLiteral("x.doc"), QStringLiteral("R"));
    // A height of 30 is less than the 46.5 of the line block, so centring gives -8.25. The offset
    // is not clamped at 0.
    const TypePlaceholderLayer::Geometry geometry = layer.layout(QSizeF(100, 30));
    EXPECT_DOUBLE_EQ(geometry.lines.first().y(), (30 - 46.5) / 2);
}

TEST(TypePlaceholderLayer, LongerChipTextMakesAWiderChip)
{
    TypePlaceholderLayer shortChip;
    shortChip.configure(FileType::Doc, QStringLiteral("x.md"), QStringLiteral("R"));
    TypePlaceholderLayer longChip;
    longChip.configure(FileType::Doc, QStringLiteral("x.pages"), QStringLiteral("R"));
    EXPECT_LT(shortChip.layout(QSizeF(162, 116)).chip.width(), longChip.layout(QSizeF(162, 116)).chip.width());
}

// ---- Colours follow the look only when refreshed

TEST(TypePlaceholderLayer, ColoursChangeOnlyOnRefresh)
{
    TypePlaceholderLayer layer;
    layer.configure(FileType::Doc, QStringLiteral("x.pdf"), QStringLiteral("R"));
    layer.refreshAppearance(Appearance::Light);
    // Paints anew at each call, so a colour change between calls comes from the refreshAppearance
    // in between. The magenta base would show if the page were left unpainted.
    const auto pageColour = [&layer] {
        QImage image = canvasImage(QSize(162, 116), Qt::magenta);
        QPainter painter(&image);
        layer.paint(painter, QRectF(0, 0, 162, 116));
        painter.end();
        // Far from the lines and the chip: the column ends at 131.22 and the lines begin at 34.75,
        // while the chip sits at the bottom left.
        return image.pixelColor(150, 5);
    };
    EXPECT_EQ(pageColour(), Colors::cardBackground().resolve(Appearance::Light));
    layer.refreshAppearance(Appearance::Dark);
    EXPECT_EQ(pageColour(), Colors::cardBackground().resolve(Appearance::Dark));
}

TEST(TypePlaceholderLayer, ChipIsFilledWithItsStyle)
{
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        TypePlaceholderLayer layer;
        layer.configure(FileType::Doc, QStringLiteral("x.pdf"), QStringLiteral("R"));
        layer.refreshAppearance(appearance);
        QImage image = canvasImage(QSize(162, 116), Qt::magenta);
        QPainter painter(&image);
        layer.paint(painter, QRectF(0, 0, 162, 116));
        painter.end();
        // The layout is asked for at the painted size, and the layer is painted from the origin,
        // so the chip rectangle can serve as image coordinates.
        const QRectF chip = layer.layout(QSizeF(162, 116)).chip;
        // Just inside the chip's left edge, clear of the label and of the rounded corners.
        const QColor sample = image.pixelColor(int(chip.left()) + 2, int(chip.center().y()));
        // The chip's fill may be translucent, so the expected colour is the fill blended over the
        // card, not the fill itself. A difference of 1 is allowed for 8-bit rounding.
        const QColor expected = over(Colors::chipPdf().bg.resolve(appearance),
                                     Colors::cardBackground().resolve(appearance));
        EXPECT_LE(channelDistance(sample, expected), 1) << int(appearance);
    }
}

TEST(TypePlaceholderLayer, NothingIsPaintedWithoutAKind)
{
    TypePlaceholderLayer layer;
    QImage image = canvasImage(QSize(20, 20), Qt::magenta);
    QPainter painter(&image);
    layer.paint(painter, QRectF(0, 0, 20, 20));
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::magenta));
}

// ---- The placeholder gallery against golden images

constexpr QSizeF kCell(162, 116);
constexpr QSizeF kLowCell(120, 40);
constexpr qreal kGap = 12;

struct GalleryItem
{
    FileType type;
    const char *path;
    const char *refId;
    QRectF rect;
};

// Both renderGallery and textMasks walk this list, so a tile's drawing and its mask stay together.
// Changing a tile changes the rendering, and the golden images have to be rewritten with it.
QList<GalleryItem> galleryItems()
{
    // Columns are 162 + 12 = 174 apart and rows 116 + 12 = 128, after a first gap: cell(1, 0)
    // starts at (186, 12) and cell(3, 1) at (534, 140).
    const auto cell = [](int column, int row) {
        return QRectF(QPointF(kGap + column * (kCell.width() + kGap), kGap + row * (kCell.height() + kGap)), kCell);
    };
    return {
        {FileType::Image, "a.jpg", "REF-1", cell(0, 0)}, // variant 0
        {FileType::Video, "b.mov", "REF-7", cell(1, 0)}, // variant 1
        {FileType::Image, "c.png", "REF-3", cell(2, 0)}, // variant 2
        {FileType::Doc, "d.pdf", "R", cell(0, 1)},
        {FileType::Doc, "e.docx", "R", cell(1, 1)},
        {FileType::Other, "f.py", "R", cell(2, 1)},
        {FileType::Archive, "bundle", "R", cell(3, 1)},
        // Lower than the line block: the lines reach above the tile, the chip overlaps them.
        {FileType::Doc, "g.txt", "R", QRectF(cell(3, 0).topLeft() + QPointF(20, 40), kLowCell)},
    };
}

QSize gallerySize()
{
    // Four columns and two rows with a gap on all sides: 12 + 4 * 174 = 708 by 12 + 2 * 128 = 268.
    // A tile outside this grid would be cut off.
    return QSize(int(kGap + 4 * (kCell.width() + kGap)), int(kGap + 2 * (kCell.height() + kGap)));
}

QImage renderGallery(Appearance appearance)
{
    QImage image = canvasImage(gallerySize(), Colors::canvasBackground().resolve(appearance));
    QPainter painter(&image);
    for (const GalleryItem &item : galleryItems()) {
        TypePlaceholderLayer layer;
        layer.configure(item.type, QString::fromUtf8(item.path), QString::fromUtf8(item.refId));
        layer.refreshAppearance(appearance);
        layer.paint(painter, item.rect);
    }
    return image;
}

// Chip labels depend on the machine's fonts: their band is left out of the comparison.
QList<QRect> textMasks()
{
    QList<QRect> masks;
    for (const GalleryItem &item : galleryItems()) {
        if (item.type == FileType::Image || item.type == FileType::Video)
            continue;
        // The chip starts 8 from the tile's left and ends 8 above its bottom; the band reaches 2
        // further on both sides. For the tile at (12, 140), whose bottom is 256, x 18 to 97 and y
        // 222 to 249 are skipped. That covers a chip up to 78 wide.
        masks.append(QRect(int(item.rect.left()) + 6, int(item.rect.bottom()) - 8 - 26, 80, 28));
    }
    return masks;
}

QString goldenPath(const char *name)
{
    return test::sourceFilePath(QStringLiteral("tests/kit/vocabulary/golden/%1").arg(QLatin1String(name)));
}

// Returns void because the ASSERT macros need it; a failed one leaves this function and not the
// calling test.
void compareWithGolden(const QImage &actual, const char *name)
{
    const QString path = goldenPath(name);
    // With the variable set to exactly 1 the rendering becomes the golden image and nothing is
    // compared, so a pass in that mode says nothing about the look.
    if (qEnvironmentVariable("ZELVO_UPDATE_GOLDEN") == u"1") {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(actual.save(path)) << path.toStdString();
        return;
    }
    // A file that can't be read yields a null image, which stays null through the conversion and
    // is caught by the next assertion. Both images go to unpremultiplied ARGB, so their channels
    // are compared on the same terms.
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString()
                                  << " (run with ZELVO_UPDATE_GOLDEN=1 to write it)";
    const QImage image = actual.convertToFormat(QImage::Format_ARGB32);
    // The loop reads the golden image at coordinates taken from the rendering, so unequal sizes
    // must stop here.
    ASSERT_EQ(image.size(), golden.size());
    const QList<QRect> masks = textMasks();
    int worst = 0;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::any_of(masks.begin(), masks.end(), [&](const QRect &m) { return m.contains(x, y); }))
                continue;
            const int distance = channelDistance(image.pixelColor(x, y), golden.pixelColor(x, y));
            worst = qMax(worst, distance);
            // A distance of 3 still passes and 4 counts. One such pixel outside the masks is
            // enough to fail.
            differing += distance > 3 ? 1 : 0;
        }
    }
    if (differing > 0) {
        const QString actualPath = QDir::temp().filePath(QStringLiteral("actual_%1").arg(QLatin1String(name)));
        image.save(actualPath);
        ADD_FAILURE() << differing << " pixels differ from " << path.toStdString() << " (worst channel distance "
                      << worst << "); the rendering is at " << actualPath.toStdString();
    }
}

TEST(TypePlaceholderGallery, LightMatchesGolden)
{
    compareWithGolden(renderGallery(Appearance::Light), "type_placeholders_light.png");
}

TEST(TypePlaceholderGallery, DarkMatchesGolden)
{
    compareWithGolden(renderGallery(Appearance::Dark), "type_placeholders_dark.png");
}

// ---- View styling helpers

QImage paintOnWhite(const std::function<void(QPainter &)> &draw, QSize size = QSize(60, 40))
{
    QImage image = canvasImage(size, Qt::white);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

TEST(ViewStyle, DisabledFieldsAreFaded)
{
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        EXPECT_EQ(ViewStyle::fieldTextColor(true, appearance), Colors::textPrimary().resolve(appearance));
        EXPECT_EQ(ViewStyle::fieldTextColor(false, appearance), Colors::textTertiary().resolve(appearance));
    }
    const QColor black(Qt::black);
    const auto fill = [](bool enabled) {
        QImage image = canvasImage(QSize(60, 30), Qt::black);
        QPainter painter(&image);
        ViewStyle::paintFieldBackground(painter, QRectF(0, 0, 60, 30), enabled, Appearance::Dark);
        painter.end();
        return image.pixelColor(30, 15);
    };
    const QColor region = Colors::regionFill().resolve(Appearance::Dark);
    EXPECT_LE(channelDistance(fill(true), over(region, black)), 1);
    // Disabled means the same colour at half the alpha: 0.2 would become 0.1. The blend over black
    // is then compared with a tolerance of 1 for rounding.
    QColor half = region;
    half.setAlphaF(region.alphaF() * 0.5f);
    EXPECT_LE(channelDistance(fill(false), over(half, black)), 1);
    EXPECT_EQ(ViewStyle::fieldPadding(), QMarginsF(8, 4, 8, 4));
}

TEST(ViewStyle, HairlineBorder)
{
    const auto border = [](bool soft, qreal opacity) {
        return paintOnWhite([&](QPainter &painter) {
            ViewStyle::paintHairlineBorder(painter, QRectF(0, 0, 60, 40), 9, soft, opacity, Appearance::Light);
        });
    };
    const QImage blank = canvasImage(QSize(60, 40), Qt::white);
    EXPECT_EQ(border(false, 0), blank);
    const QImage normal = border(false, 1);
    const QImage soft = border(true, 1);
    // The line lies inside the edge and the soft one is lighter.
    EXPECT_LT(normal.pixelColor(30, 0).lightness(), 255);
    EXPECT_GT(soft.pixelColor(30, 0).lightness(), normal.pixelColor(30, 0).lightness());
    EXPECT_EQ(normal.pixelColor(30, 20), QColor(Qt::white));
}

TEST(ViewStyle, IslandsAndShadows)
{
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ViewStyle::islandContainer(), (ViewStyle::Island{ViewStyle::IslandShape::RoundedRectangle, true}));
    const ViewStyle::Shadow shadow = ViewStyle::islandShadow(ViewStyle::islandCapsule(), Appearance::Dark);
    EXPECT_EQ(shadow.blurRadius, 24);
    EXPECT_EQ(shadow.offset, QPointF(0, 8));
    // QColor stores alpha at limited precision, so 0.34 does not come back exactly.
    EXPECT_NEAR(shadow.color.alphaF(), 0.34, 1e-4);
    // rgb() fills the top byte with an opaque alpha; the mask drops it and leaves black.
    EXPECT_EQ(shadow.color.rgb() & 0xFFFFFF, 0u);
    EXPECT_EQ(ViewStyle::islandShadow(ViewStyle::islandCapsuleUnshadowed(), Appearance::Dark).color.alpha(), 0);

    // Shadowed or not, a capsule paints the same island.
    const auto island = [](const ViewStyle::Island &look) {
        return paintOnWhite([&](QPainter &painter) {
            ViewStyle::paintIsland(painter, QRectF(0, 0, 60, 40), look, Appearance::Dark);
        });
    };
    // Whole images are compared. The corners lie outside the capsule's curve, so a shadow painted
    // there would make them differ.
    EXPECT_EQ(island(ViewStyle::islandCapsule()), island(ViewStyle::islandCapsuleUnshadowed()));
    const QImage capsule = island(ViewStyle::islandCapsule());
    EXPECT_EQ(capsule.pixelColor(1, 1), QColor(Qt::white)); // outside the capsule's rounded end
    EXPECT_LT(capsule.pixelColor(30, 20).lightness(), 128);  // the dark tint
    // For a radius of 14 the corner's centre is (14, 14); the middle of pixel (8, 4) is about 11
    // away from it, so inside.
    const QImage rounded = island(ViewStyle::islandContainer());
    EXPECT_LT(rounded.pixelColor(8, 4).lightness(), 128); // inside the 14 radius corner region, past the curve
}

TEST(ViewStyle, AnIslandHidesWhatIsBehindIt)
{
    // Nothing blurs behind an island here: over any backdrop its inside is the same colour, in both appearances.
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (const ViewStyle::Island &look : {ViewStyle::islandContainer(), ViewStyle::islandCapsule()}) {
            std::vector<QColor> inside;
            // If the island let part of a backdrop through, these three very different colours
            // would give different samples.
            for (const QColor backdrop : {QColor(Qt::green), QColor(Qt::magenta), QColor(Qt::black)}) {
                QImage image = canvasImage(QSize(80, 40), backdrop);
                QPainter painter(&image);
                ViewStyle::paintIsland(painter, QRectF(0, 0, 80, 40), look, appearance);
                painter.end();
                inside.push_back(image.pixelColor(40, 20));
            }
            EXPECT_EQ(inside[0], inside[1]);
            EXPECT_EQ(inside[0], inside[2]);
            EXPECT_EQ(inside[0].alpha(), 255);
        }
    }
}

TEST(ViewStyle, PhotoGradientMatchesThePlaceholder)
{
    for (qint64 variant = 0; variant < 3; ++variant) {
        const QImage viaStyle = paintOnWhite(
            [&](QPainter &painter) {
                painter.fillRect(QRectF(0, 0, 162, 116),
                                 ViewStyle::photoPlaceholderGradient(variant, Appearance::Dark));
            },
            QSize(162, 116));
        TypePlaceholderLayer layer;
        // References whose hashes pick variants 0, 1 and 2.
        const char *refIds[] = {"REF-1", "REF-7", "REF-3"};
        layer.configure(FileType::Image, QStringLiteral("p.jpg"), QString::fromUtf8(refIds[variant]));
        // Stops here if a reference no longer picks the expected variant; otherwise the mismatch
        // would show up as unexplained colour differences below.
        ASSERT_EQ(layer.kind(), TypePlaceholderLayer::Kind(Photo{variant}));
        layer.refreshAppearance(Appearance::Dark);
        const QImage viaLayer = paintOnWhite([&](QPainter &painter) { layer.paint(painter, QRectF(0, 0, 162, 116)); },
                                             QSize(162, 116));
        // Two points on each diagonal, so a gradient running at another angle would be noticed and
        // not just wrong end colours.
        for (const QPoint &p : {QPoint(2, 2), QPoint(159, 113), QPoint(10, 100), QPoint(150, 10)})
            EXPECT_EQ(viaStyle.pixelColor(p), viaLayer.pixelColor(p)) << variant;
        // The first stop is at the top-left side for these angles, the last at the bottom-right.
        EXPECT_GT(viaStyle.pixelColor(2, 2).lightness(), viaStyle.pixelColor(159, 113).lightness());
    }
}

} // namespace
} // namespace zelvo
