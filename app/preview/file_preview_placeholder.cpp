#include "app/preview/file_preview_placeholder.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/type_chip.h"
#include "kit/vocabulary/view_style.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace zelvo {

namespace {

struct PlaceholderBar
{
    qreal width; ///< negative: the page's full inner width
    qreal height;
    bool strong;
};

// Listed from top to bottom. With 7 between the bars the stack is 26 + 5 * 7 = 61 high, and the -1
// entry becomes 98 - 2 * 16 = 66 wide. A fixed width above 66 would run into the page's right
// padding.
constexpr std::array<PlaceholderBar, 6> placeholderBars{{
    {58, 6, true},
    {-1, 4, false},
    {55, 4, false},
    {58, 4, false},
    {36, 4, false},
    {52, 4, false},
}};

constexpr qreal placeholderPhotoGlyphSize = 26;
constexpr qreal placeholderPageRadius = 6;

} // namespace

FilePreviewPlaceholder::FilePreviewPlaceholder(FileRefRecord ref, qreal docCardHeight, QWidget *parent)
    : QWidget(parent)
    , m_ref(std::move(ref))
    , m_docCardHeight(docCardHeight)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

FilePreviewPlaceholder::Artwork FilePreviewPlaceholder::artwork(FileType fileType)
{
    // Without a default, a compiler that checks enum switches can point out a new FileType here;
    // at run time a value without a case ends up as a type label.
    switch (fileType) {
    case FileType::Image:
        return Artwork::PhotoCard;
    case FileType::Doc:
        return Artwork::DocumentPage;
    case FileType::Video:
    case FileType::Audio:
    case FileType::Installer:
    case FileType::Archive:
    case FileType::Other:
        break;
    }
    return Artwork::TypeLabel;
}

QString FilePreviewPlaceholder::typeLabel(FileType fileType)
{
    switch (fileType) {
    case FileType::Video:
        return QStringLiteral("VIDEO");
    case FileType::Audio:
        return QStringLiteral("AUDIO");
    case FileType::Installer:
        return QStringLiteral("PKG");
    case FileType::Archive:
        return QStringLiteral("ZIP");
    case FileType::Other:
        return QStringLiteral("FILE");
    // artwork() gives these two a drawn picture, so paintEvent does not ask for their label.
    case FileType::Image:
    case FileType::Doc:
        break;
    }
    return {};
}

qint64 FilePreviewPlaceholder::photoVariant(const QString &refId)
{
    return TypeChip::stableIndex(refId, DesignTokens::Colors::photoPlaceholders().size());
}

FilePreviewPlaceholder::DocumentPage FilePreviewPlaceholder::documentPage(const QRectF &area, qreal docCardHeight)
{
    DocumentPage result;
    // A negative card height counts as 0: the page collapses to a line at the area's centre, while
    // the bars keep their full size around it.
    const qreal height = std::max<qreal>(docCardHeight, 0);
    // For an area of 200 by 120 at the origin and a card height of 100, the page starts at (51,
    // 10). The first bar then starts at x = 51 + 16 = 67 and y = 60 - 30.5 = 29.5.
    result.page = QRectF(area.center().x() - documentPageWidth / 2, area.center().y() - height / 2, documentPageWidth,
                         height);
    const qreal innerWidth = documentPageWidth - 2 * documentPagePadding;
    qreal stackHeight = documentBarSpacing * (placeholderBars.size() - 1);
    for (const PlaceholderBar &bar : placeholderBars)
        stackHeight += bar.height;
    // The stack is centred in the page (it may stand over a page lower than itself) and aligned to the leading edge.
    qreal y = result.page.center().y() - stackHeight / 2;
    const qreal x = result.page.left() + documentPagePadding;
    for (const PlaceholderBar &bar : placeholderBars) {
        result.bars.append(QRectF(x, y, bar.width < 0 ? innerWidth : bar.width, bar.height));
        y += bar.height + documentBarSpacing;
    }
    return result;
}

void FilePreviewPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceForPalette(palette());
    const QRectF bounds = rect();
    switch (artwork(m_ref.fileType)) {
    case Artwork::PhotoCard: {
        QLinearGradient gradient = ViewStyle::photoPlaceholderGradient(photoVariant(m_ref.id), appearance);
        // Object mode reads the gradient's points as fractions of the filled shape, so the colours
        // stretch with the widget.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        painter.fillRect(bounds, gradient);
        const qreal dpr = devicePixelRatioF();
        QColor glyphColor(Qt::white);
        glyphColor.setAlphaF(DesignTokens::Colors::photoGlyphAlpha);
        const QImage glyph =
            SymbolIcons::render(QStringLiteral("photo"), placeholderPhotoGlyphSize, glyphColor, dpr);
        // The image's size counts device pixels, so it is divided back to widget units: 52 pixels
        // at a ratio of 2 are drawn 26 wide.
        const QSizeF glyphSize = QSizeF(glyph.size()) / dpr;
        painter.drawImage(QRectF(bounds.center() - QPointF(glyphSize.width(), glyphSize.height()) / 2, glyphSize),
                          glyph);
        break;
    }
    case Artwork::DocumentPage: {
        const DocumentPage page = documentPage(bounds, m_docCardHeight);
        QPainterPath outline;
        outline.addRoundedRect(page.page, placeholderPageRadius, placeholderPageRadius);
        const ViewStyle::Shadow shadow = ViewStyle::shadow(DesignTokens::Shadows::card, appearance);
        // A soft shadow of a few stacked outlines stands in for the blurred one.
        for (int step = 3; step >= 1; --step) {
            // Each layer takes a third of the shadow's alpha and its step's share of the offset,
            // farthest first. Where all three overlap, an alpha of 0.3 builds up to 1 - 0.9 * 0.9
            // * 0.9, about 0.27.
            QColor color = shadow.color;
            color.setAlphaF(color.alphaF() / 3);
            painter.fillPath(outline.translated(shadow.offset * step / 3), color);
        }
        // The page must follow the shadow layers, which also fill the area beneath it and would
        // otherwise darken it.
        painter.fillPath(outline, DesignTokens::Colors::cardBackground().resolve(appearance));
        ViewStyle::paintHairlineBorder(painter, page.page, placeholderPageRadius, false, 1, appearance);
        for (qsizetype i = 0; i < page.bars.size(); ++i) {
            const QRectF &bar = page.bars.at(i);
            const DynamicColor &color = placeholderBars.at(std::size_t(i)).strong
                                            ? DesignTokens::Colors::tpLineStrong()
                                            : DesignTokens::Colors::tpLine();
            QPainterPath capsule;
            capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
            painter.fillPath(capsule, color.resolve(appearance));
        }
        break;
    }
    case Artwork::TypeLabel: {
        QFont font = DesignTokens::Fonts::panelTitle();
        font.setFamily(QStringLiteral("monospace"));
        // The hint steers Qt to a fixed-width font where no family has the name above.
        font.setStyleHint(QFont::Monospace);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(font);
        painter.setPen(DesignTokens::Colors::textTertiary().resolve(appearance));
        painter.drawText(bounds, Qt::AlignCenter, typeLabel(m_ref.fileType));
        break;
    }
    }
}

} // namespace zelvo
