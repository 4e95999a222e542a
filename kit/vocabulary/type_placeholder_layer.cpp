/*
 * Decides what a tile shows while it has no thumbnail, and draws it. `configure` turns a file into
 * a kind and, only when that kind is new, has `rebuild` settle the chip style and the look;
 * `paint` reads this stored state and changes none of it. A photo is painted as a gradient and a
 * glyph without any layout, while a document goes through `layout`, whose rectangles are relative
 * to the placeholder's own top-left corner. Colours are resolved from their tokens at each paint,
 * using the stored look.
 */
#include "kit/vocabulary/type_placeholder_layer.h"

#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/type_chip.h"
#include "kit/vocabulary/view_style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelvo {
namespace {

namespace Metrics = DesignTokens::Metrics;
namespace Colors = DesignTokens::Colors;

// The chip label: the chip font with its tracking.
QFont chipFont()
{
    QFont font = DesignTokens::Fonts::chipLabel();
    font.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::chipLabelTracking);
    return font;
}

// The label is centred across the whole chip width, so the 12 splits into 6 on each side; of the 5
// vertically, 2.5 lies above the text and 2.5 is left below.
constexpr qreal kChipPaddingH = 12; // both sides together
constexpr qreal kChipPaddingV = 5;
constexpr qreal kChipTextTop = 2.5;

} // namespace

bool TypePlaceholderLayer::configure(FileType fileType, const QString &path, const QString &refId)
{
    Kind kind;
    // The variant comes from the reference id and the number of styles, not from the path, so a
    // renamed file keeps its gradient as long as it keeps its id. A document depends on path and
    // type instead.
    if (fileType == FileType::Image || fileType == FileType::Video)
        kind = Photo{TypeChip::stableIndex(refId, Colors::photoPlaceholders().size())};
    else
        kind = Document{TypeChip::label(path, fileType).text};
    // Before the first call `m_kind` is empty and equals no kind, so the first `configure` always
    // rebuilds and returns true.
    if (m_kind == kind)
        return false;
    m_kind = kind;
    rebuild(fileType, path);
    return true;
}

void TypePlaceholderLayer::rebuild(FileType fileType, const QString &path)
{
    // Cleared first, so that a layer going from document to photo keeps no chip style. `m_kind`
    // must already hold the new kind here.
    m_chipStyle.reset();
    if (m_kind && std::holds_alternative<Document>(*m_kind))
        m_chipStyle = TypeChip::label(path, fileType).style;
    m_appearance = currentAppearance();
}

void TypePlaceholderLayer::refreshAppearance()
{
    refreshAppearance(currentAppearance());
}

void TypePlaceholderLayer::refreshAppearance(Appearance appearance)
{
    // Without a kind nothing is painted, and leaving the look alone keeps two unconfigured layers
    // equal, since `operator==` compares `m_appearance` too.
    if (m_kind)
        m_appearance = appearance;
}

TypePlaceholderLayer::Geometry TypePlaceholderLayer::layout(const QSizeF &size) const
{
    Geometry geometry;
    const qreal width = size.width();
    const qreal height = size.height();

    // There is one gap fewer than there are lines, because gaps lie only between them.
    qreal blockHeight = 0;
    for (size_t i = 0; i < Metrics::tpLineWidthRatios.size(); ++i)
        blockHeight += i == 0 ? Metrics::tpLineHeightStrong : Metrics::tpLineHeight;
    blockHeight += Metrics::tpLineGap * qreal(Metrics::tpLineWidthRatios.size() - 1);

    const qreal columnWidth = Metrics::tpColumnWidthRatio * width;
    const qreal columnX = (width - columnWidth) / 2;
    // A height of 100 with a block of 40 starts at 30; a height of 20 starts at -10, above the top
    // edge.
    qreal y = (height - blockHeight) / 2;
    for (size_t i = 0; i < Metrics::tpLineWidthRatios.size(); ++i) {
        const qreal lineHeight = i == 0 ? Metrics::tpLineHeightStrong : Metrics::tpLineHeight;
        geometry.lines.append(QRectF(columnX, y, columnWidth * Metrics::tpLineWidthRatios[i], lineHeight));
        y += lineHeight + Metrics::tpLineGap;
    }

    if (m_kind && std::holds_alternative<Document>(*m_kind)) {
        const QString &text = std::get<Document>(*m_kind).chipText;
        const QFontMetricsF metrics(chipFont());
        // Rounded up so that a fractional advance still fits the chip, which clips its label: an
        // advance of 20.3 becomes 21 and makes a chip 33 wide.
        const qreal textWidth = std::ceil(metrics.horizontalAdvance(text));
        const qreal textHeight = std::ceil(metrics.height());
        const QSizeF chipSize(textWidth + kChipPaddingH, textHeight + kChipPaddingV);
        geometry.chip = QRectF(QPointF(Metrics::tpChipInset, height - Metrics::tpChipInset - chipSize.height()),
                               chipSize);
        geometry.chipText = QRectF(0, kChipTextTop, chipSize.width(), textHeight);
    }
    return geometry;
}

void TypePlaceholderLayer::paint(QPainter &painter, const QRectF &bounds) const
{
    if (!m_kind)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on the origin is the corner of `bounds`, which is what the rectangles from
    // `layout` expect.
    painter.translate(bounds.topLeft());
    const QSizeF size = bounds.size();

    if (const Photo *photo = std::get_if<Photo>(&*m_kind)) {
        // The direction is given in the unit square of the placeholder, so it stretches with its shape.
        const QLinearGradient gradient = ViewStyle::photoPlaceholderGradient(photo->variant, m_appearance);
        painter.fillRect(QRectF(QPointF(0, 0), size), gradient);

        const QImage &glyph = cachedPhotoGlyph();
        // The size in logical units, not pixels: the image is rasterised at a higher scale, and
        // its pixel size would draw it too large.
        const QSizeF glyphSize = glyph.deviceIndependentSize();
        // Set after the gradient is filled, so only the glyph is translucent; `restore` puts the
        // opacity back.
        painter.setOpacity(Colors::photoGlyphAlpha);
        painter.drawImage(QRectF(QPointF((size.width() - glyphSize.width()) / 2,
                                         (size.height() - glyphSize.height()) / 2),
                                 glyphSize),
                          glyph);
        painter.restore();
        return;
    }

    painter.fillRect(QRectF(QPointF(0, 0), size), Colors::cardBackground().resolve(m_appearance));
    const Geometry geometry = layout(size);
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < geometry.lines.size(); ++i) {
        const DynamicColor &color = i == 0 ? Colors::tpLineStrong() : Colors::tpLine();
        painter.setBrush(color.resolve(m_appearance));
        painter.drawRoundedRect(geometry.lines.at(i), Metrics::tpLineRadius, Metrics::tpLineRadius);
    }

    // A style is set only for a document, and photos have returned above, so the `std::get` below
    // cannot throw.
    if (m_chipStyle && !geometry.chip.isEmpty()) {
        QPainterPath chip;
        chip.addRoundedRect(geometry.chip, Metrics::radiusChip, Metrics::radiusChip);
        painter.fillPath(chip, m_chipStyle->bg.resolve(m_appearance));
        // The chip clips its label.
        painter.setClipPath(chip);
        painter.setFont(chipFont());
        painter.setPen(m_chipStyle->fg.resolve(m_appearance));
        painter.drawText(geometry.chipText.translated(geometry.chip.topLeft()), Qt::AlignHCenter | Qt::AlignTop,
                         std::get<Document>(*m_kind).chipText);
    }
    painter.restore();
}

const QImage &TypePlaceholderLayer::cachedPhotoGlyph()
{
    // Drawn on the first call and kept for the life of the process, so the returned reference
    // stays valid. White in either look, it needs no redraw when the appearance changes.
    static const QImage glyph = SymbolIcons::render(QStringLiteral("photo"), Metrics::photoGlyphSize, Qt::white,
                                                    Metrics::layerContentsScale);
    return glyph;
}

} // namespace zelvo
