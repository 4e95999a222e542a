#include "kit/canvas_view/card_layer.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/playable_media.h"
#include "kit/canvas_view/shadow_cache.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <mutex>
#include <variant>
#include <vector>

namespace zelvo {

namespace C = DesignTokens::Colors;

namespace {

QString appearanceName()
{
    return currentDrawingAppearance() == Appearance::Dark ? QStringLiteral("darkAqua") : QStringLiteral("aqua");
}

// Glyphs are made once per symbol and look and shared by every card; only images that could be made are kept.
std::optional<QImage> cachedGlyph(QHash<QString, QImage> &cache, const QString &key, const QString &symbol,
                                  double pointSize, SymbolWeight weight, const QColor &color)
{
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    std::optional<QImage> image = SymbolRaster::image(symbol, pointSize, weight, color);
    if (image)
        cache.insert(key, *image);
    return image;
}

QHash<QString, QImage> &statusGlyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
QHash<QString, QImage> &playGlyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
QHash<QString, QImage> &pillGlyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
QHash<QString, QImage> &linkGlyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
QHash<QString, QImage> &referenceGlyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

std::optional<QImage> pillGlyphImage()
{
    return cachedGlyph(pillGlyphCache(), appearanceName(), QStringLiteral("square.on.square"), 9,
                       SymbolWeight::Semibold, resolvedForDrawing(C::textSecondary()));
}

std::optional<QImage> linkGlyphImage()
{
    return cachedGlyph(linkGlyphCache(), appearanceName(), QStringLiteral("link"), 9, SymbolWeight::Semibold,
                       resolvedForDrawing(C::textSecondary()));
}

std::optional<QImage> playGlyphImage(bool playing)
{
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    return cachedGlyph(playGlyphCache(), symbol, symbol, 22, SymbolWeight::Semibold,
                       resolvedForDrawing(C::mediaPlayBadgeGlyph()));
}

QTransform liftedTransform(const QSizeF &size)
{
    const qreal mx = size.width() / 2;
    const qreal my = size.height() / 2;
    QTransform t;
    t.translate(mx, my);
    t.rotateRadians(0.020943951023931952);
    t.scale(1.04, 1.04);
    t.translate(-mx, -my);
    return t;
}

void hideAndRemove(OptionalLayerPart &part)
{
    if (part) {
        part->hidden = true;
        part->inTree = false;
    }
}

void showInTree(LayerPart &part)
{
    part.inTree = true;
    part.hidden = false;
}

LayerPart cardTextPart(const QFont &font, const QColor &color)
{
    LayerPart part;
    part.font = font;
    part.textColor = color;
    return part;
}

/// The placeholder alike to `placeholder` that cards already share, or a new one they will. Layers may be built off
/// the GUI thread, so the table is locked; it holds one entry per type chip or photo tint and look.
std::shared_ptr<const TypePlaceholderLayer> cardLayerSharedPlaceholder(const TypePlaceholderLayer &placeholder)
{
    static std::mutex lock;
    static QHash<QString, std::vector<std::weak_ptr<const TypePlaceholderLayer>>> shared;
    QString key = QStringLiteral("-");
    if (const std::optional<TypePlaceholderLayer::Kind> &kind = placeholder.kind()) {
        if (const auto *document = std::get_if<TypePlaceholderLayer::Document>(&*kind))
            key = QLatin1Char('d') + document->chipText;
        else
            key = QLatin1Char('p') + QString::number(std::get<TypePlaceholderLayer::Photo>(*kind).variant);
    }
    const std::lock_guard guard(lock);
    std::vector<std::weak_ptr<const TypePlaceholderLayer>> &alike = shared[key];
    for (auto it = alike.begin(); it != alike.end();) {
        if (std::shared_ptr<const TypePlaceholderLayer> held = it->lock()) {
            if (*held == placeholder)
                return held;
            ++it;
        } else {
            it = alike.erase(it);
        }
    }
    auto made = std::make_shared<const TypePlaceholderLayer>(placeholder);
    alike.push_back(made);
    return made;
}

} // namespace

std::optional<QImage> CardLayer::referenceGlyphImage()
{
    return cachedGlyph(referenceGlyphCache(), appearanceName(), QStringLiteral("arrow.triangle.branch"), 14,
                       SymbolWeight::Regular, resolvedForDrawing(C::textSecondary()));
}

CardLayer::CardLayer(QString cardId, const QString &title, AnimationDriver *driver,
                     std::shared_ptr<const TextMeasurer> measurer)
    : Layer(driver), m_cardId(std::move(cardId)),
      m_measurer(measurer ? std::move(measurer) : TextMeasurer::fontMetrics()),
      m_renderedAppearance(currentDrawingAppearance())
{
    setShadowOpacity(DesignTokens::Shadows::card.opacity(currentDrawingAppearance()));

    m_content.cornerRadius = 10;
    m_content.background = resolvedForDrawing(C::cardBackground());
    m_content.borderWidth = 0.5;
    m_content.borderColor = resolvedForDrawing(C::hairline());

    m_thumb.background = resolvedForDrawing(C::cardBackground());
    m_thumb.gravity = ImageGravity::ResizeAspectFill;
    m_thumb.cornerRadius = 10;
    m_thumb.topCornersOnly = true;
    m_thumb.borderColor = resolvedForDrawing(C::hairlineSoft());
    m_thumb.borderWidth = 0.5;

    m_divider.background = resolvedForDrawing(C::hairlineSoft());

    m_title = cardTextPart(DesignTokens::Fonts::cardTitle(), resolvedForDrawing(C::textPrimary()));
    m_title.font = fontWithPixelSize(DesignTokens::Fonts::cardTitle(), 11.5);
    m_title.text = title;
    m_title.elide = Qt::ElideMiddle;
    m_title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    setCardGeometry(162, 116);
}

PendingThumbnailRequest PendingThumbnailRequest::of(const FileRefRecord &ref, CardRecord::DisplayMode displayMode)
{
    return {ref.id, ref.currentPath, ref.aspectRatio, ref.status, displayMode};
}

FileRefRecord PendingThumbnailRequest::ref() const
{
    FileRefRecord ref;
    ref.id = refId;
    ref.currentPath = currentPath;
    ref.aspectRatio = aspectRatio;
    ref.status = status;
    return ref;
}

CardMediaLayer::~CardMediaLayer() = default;

CardLayer::~CardLayer() = default;

void CardLayer::changed()
{
    markContentChanged();
}

void CardLayer::setTitle(const QString &title)
{
    if (m_title.text == title)
        return;
    m_title.text = title;
    changed();
}

void CardLayer::setCornerRadius(qreal radius)
{
    m_content.cornerRadius = radius;
    for (OptionalLayerPart *overlay : {&m_selectionOverlay, &m_peerOverlay, &m_dockOverlay}) {
        if (*overlay)
            (*overlay)->cornerRadius = radius;
    }
}

void CardLayer::setCardGeometry(double width, double thumbHeight)
{
    width = std::isfinite(width) ? qMax(0.0, width) : 0;
    thumbHeight = std::isfinite(thumbHeight) ? qMax(0.0, thumbHeight) : 0;
    setBoundsSize(QSizeF(width, thumbHeight + 30));
    m_content.frame = bounds();
    m_thumb.frame = QRectF(0, 0, width, thumbHeight);
    m_divider.frame = QRectF(0, thumbHeight, width, 0.5);
    m_title.frame = QRectF(9, thumbHeight + 7, qMax(0.0, width - 18), 16);
    for (OptionalLayerPart *overlay : {&m_selectionOverlay, &m_peerOverlay, &m_dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    if (m_port)
        m_port->frame.moveCenter(QPointF(width - 7, (thumbHeight + 30) / 2));
    if (m_playBadge && !m_playBadge->hidden)
        layoutPlayBadge();
    if (const std::shared_ptr<CardMediaLayer> media = m_mediaLayer.lock())
        media->placeOnThumbnail(m_thumb.frame);
    if (m_spacePill && !m_spacePill->hidden)
        layoutPill(*m_spacePill, *m_spacePillGlyph, *m_spacePillCount, true);
    if (m_linkPill && !m_linkPill->hidden)
        layoutPill(*m_linkPill, *m_linkPillGlyph, *m_linkPillCount, false);
    relayoutPeeks();
    changed();
}

LayerPart &CardLayer::ensurePlaceholderShown()
{
    if (!m_placeholder)
        m_placeholder = cardLayerSharedPlaceholder(TypePlaceholderLayer());
    m_placeholderHidden = false;
    return m_thumb;
}

void CardLayer::apply(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove,
                      bool calendarRow, std::optional<QSizeF> calendarRowSize, bool thumbnailTile,
                      std::optional<QString> tileDuration)
{
    if (reenterInAppearance(appearanceHost, [&] {
            apply(ref, displayMode, isPendingMove, calendarRow, calendarRowSize, thumbnailTile, tileDuration);
        }))
        return;
    const bool tile = thumbnailTile && !calendarRow;
    const std::optional<QString> duration = tile ? tileDuration : std::nullopt;
    AppliedKey key{.path = ref.currentPath,
                   .refId = ref.id,
                   .tileDuration = duration,
                   .aspect = ref.aspectRatio,
                   .calendarRowSize = calendarRowSize,
                   .status = ref.status,
                   .fileType = ref.fileType,
                   .displayMode = displayMode,
                   .isPendingMove = isPendingMove,
                   .calendarRow = calendarRow,
                   .thumbnailTile = tile};
    if (m_appliedKey == key && (m_hasThumbnail || m_placeholder)) {
        refreshOpacity();
        return;
    }
    ++m_fullApplyCount;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    m_appliedKey = key;
    m_displayMode = displayMode;
    m_fileType = ref.fileType;
    m_isThumbnailTile = tile;
    m_tileDuration = duration;

    const QSizeF thumb = CanvasLayout::thumbSize(ref.aspectRatio, displayMode);
    if (calendarRow)
        setCardGeometry(162, 0);
    else
        setCardGeometry(thumb.width(), thumb.height());

    m_calendarFilePath = calendarRow ? std::optional<QString>(ref.currentPath) : std::nullopt;
    m_calendarFileType = calendarRow ? std::optional<FileType>(ref.fileType) : std::nullopt;
    m_title.alignment = (calendarRow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    m_title.wraps = false;

    if (!calendarRow) {
        if (m_calendarIcon)
            m_calendarIcon->hidden = true;
        if (tile) {
            applyTileGeometry();
        } else {
            m_divider.hidden = false;
            setCornerRadius(10);
        }
    } else {
        applyCalendarRow(calendarRowSize);
    }
    if (!tile) {
        m_thumb.cornerRadius = 10;
        m_thumb.topCornersOnly = true;
        m_title.hidden = false;
        hideAndRemove(m_tileNameTag);
        hideAndRemove(m_tileNameText);
        hideAndRemove(m_tileDurationBackground);
        hideAndRemove(m_tileDurationText);
    }
    m_thumb.gravity = thumbGravity();
    if (m_hasThumbnail) {
        m_placeholderHidden = true;
    } else {
        ensurePlaceholderShown();
        TypePlaceholderLayer placeholder = *m_placeholder;
        placeholder.configure(ref.fileType, ref.currentPath, ref.id);
        placeholder.refreshAppearance(currentDrawingAppearance());
        if (!(placeholder == *m_placeholder))
            m_placeholder = cardLayerSharedPlaceholder(placeholder);
    }

    m_isPending = isPendingMove;
    m_currentStatusPresentation = cardStatusPresentation(ref.status, isPendingMove);
    switch (ref.status) {
    case FileRefRecord::Status::Missing:
    case FileRefRecord::Status::Trashed:
        m_statusOpacity = float(C::missingCardAlpha);
        break;
    default:
        m_statusOpacity = 1;
    }
    refreshStatusIcon();

    if (!tile) {
        applyMediaAffordance(PlayableMedia::cardAffordanceAvailable(displayMode, ref.status, ref.currentPath));
    } else {
        applyMediaAffordance(false);
        setPortVisible(false);
        applySpaceCount(m_spaceCount);
        applyAssociationCount(m_associationCount);
        hideAndRemove(m_referenceGlyph);
    }
    refreshOpacity();
    changed();
}

void CardLayer::applyCalendarRow(const std::optional<QSizeF> &size)
{
    const QSizeF rowSize = size.value_or(QSizeF(126, 28));
    setBoundsSize(rowSize);
    m_content.frame = bounds();
    if (m_port)
        m_port->frame.moveCenter(QPointF(bounds().right(), bounds().center().y()));
    for (OptionalLayerPart *overlay : {&m_selectionOverlay, &m_peerOverlay, &m_dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    setCornerRadius(6);
    m_divider.hidden = true;
    if (!m_calendarIcon) {
        m_calendarIcon = LayerPart();
        m_calendarIcon->gravity = ImageGravity::ResizeAspect;
    }
    showInTree(*m_calendarIcon);
    const qreal w = rowSize.width();
    const qreal h = rowSize.height();
    if (h > 28) {
        m_calendarIcon->frame = QRectF(4, 4, 14, 14);
        m_title.frame = QRectF(4, 22, qMax(0.0, w - 8), qMax(0.0, h - 22));
        m_title.wraps = true;
    } else {
        m_calendarIcon->frame = QRectF(4, (h - 14) / 2, 14, 14);
        m_title.frame = QRectF(22, 4, qMax(0.0, w - 26), qMax(0.0, h - 8));
        m_title.wraps = false;
    }
    refreshCalendarIcon();
    relayoutPeeks();
}

void CardLayer::applyTileGeometry()
{
    setBoundsSize(QSizeF(80, 80));
    m_content.frame = bounds();
    m_thumb.frame = bounds();
    m_thumb.cornerRadius = 6;
    m_thumb.topCornersOnly = false;
    m_divider.hidden = true;
    m_title.hidden = true;
    setCornerRadius(6);
    for (OptionalLayerPart *overlay : {&m_selectionOverlay, &m_peerOverlay, &m_dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    layoutTileDuration();
    layoutTileNameTag();
    relayoutPeeks();
}

void CardLayer::layoutTileDuration()
{
    if (reenterInAppearance(appearanceHost, [this] { layoutTileDuration(); }))
        return;
    if (!m_isThumbnailTile || !m_tileDuration) {
        hideAndRemove(m_tileDurationBackground);
        hideAndRemove(m_tileDurationText);
        return;
    }
    if (!m_tileDurationBackground) {
        m_tileDurationBackground = LayerPart();
        m_tileDurationBackground->cornerRadius = 4;
        m_tileDurationBackground->zPosition = 2;
        m_tileDurationText = cardTextPart(DesignTokens::Fonts::captionDigits(), QColor());
        m_tileDurationText->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
    m_tileDurationBackground->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    m_tileDurationText->textColor = resolvedForDrawing(C::mediaPlayBadgeGlyph());
    m_tileDurationText->text = *m_tileDuration;
    const qreal labelWidth =
        std::ceil(m_measurer->size(*m_tileDuration, DesignTokens::Fonts::captionDigits()).width()) + 8;
    m_tileDurationBackground->frame = QRectF(bounds().width() - 4 - labelWidth, bounds().height() - 4 - 16,
                                             labelWidth, 16);
    const qreal p = fontPixelSize(DesignTokens::Fonts::captionDigits());
    m_tileDurationText->frame = QRectF(0, (16 - p) / 2 - 1, labelWidth, 16);
    showInTree(*m_tileDurationBackground);
    showInTree(*m_tileDurationText);
}

void CardLayer::setTileNameTagVisible(bool visible)
{
    if (reenterInAppearance(appearanceHost, [this, visible] { setTileNameTagVisible(visible); }))
        return;
    if (!visible || !m_isThumbnailTile) {
        hideAndRemove(m_tileNameTag);
        hideAndRemove(m_tileNameText);
        changed();
        return;
    }
    if (!m_tileNameTag) {
        m_tileNameTag = LayerPart();
        m_tileNameTag->cornerRadius = 6;
        m_tileNameTag->bottomCornersOnly = true;
        m_tileNameTag->zPosition = 3;
        m_tileNameText = cardTextPart(DesignTokens::Fonts::caption(), QColor());
        m_tileNameText->elide = Qt::ElideMiddle;
    }
    m_tileNameTag->background = resolvedForDrawing(C::panelBackground());
    m_tileNameText->textColor = resolvedForDrawing(C::textPrimary());
    m_tileNameText->text = m_title.text;
    layoutTileNameTag();
    showInTree(*m_tileNameTag);
    showInTree(*m_tileNameText);
    changed();
}

void CardLayer::layoutTileNameTag()
{
    if (!m_tileNameTag)
        return;
    m_tileNameTag->frame = QRectF(0, bounds().height() - 18, bounds().width(), 18);
    const QFontMetricsF metrics(DesignTokens::Fonts::caption());
    const qreal t = qMin(std::ceil(metrics.ascent() + metrics.descent()), 18.0);
    m_tileNameText->frame = QRectF(4, (18 - t) / 2, qMax(bounds().width() - 8, 0.0), t);
}

void CardLayer::setInteraction(InteractionState state, bool reduceMotion)
{
    if (reenterInAppearance(appearanceHost, [this, state, reduceMotion] { setInteraction(state, reduceMotion); }))
        return;
    m_currentInteraction = state;
    LayerTransaction transaction;
    if (reduceMotion) {
        transaction.setDisableActions(true);
    } else {
        transaction.setDuration(DesignTokens::Motion::micro);
        transaction.setTiming(TimingCurve::fromEasing(DesignTokens::Motion::microCurve()));
    }
    if (state == InteractionState::Dragging)
        setPortVisible(false);
    const bool dragging = state == InteractionState::Dragging;
    if (!dragging)
        setDrawingZLift(0); // back at its own depth once the drag lets it go
    const ShadowSpec &spec = dragging ? DesignTokens::Shadows::lifted : DesignTokens::Shadows::card;
    const qreal shadow = m_calendarFilePath ? 0 : spec.opacity(currentDrawingAppearance()) * m_statusOpacity;
    if (shadowOpacity() != shadow)
        setShadowOpacity(shadow);
    m_shadowOffsetY = spec.y;
    m_shadowRadius = spec.blur;
    switch (state) {
    case InteractionState::Normal:
    case InteractionState::Selected:
        m_content.borderWidth = 0.5;
        m_content.borderColor = resolvedForDrawing(C::hairline());
        break;
    case InteractionState::Hover:
        m_content.borderWidth = 1.5;
        m_content.borderColor = resolvedForDrawing(C::accent());
        break;
    case InteractionState::Dragging:
        if (m_content.borderColor.alpha() == 0)
            m_content.borderColor = resolvedForDrawing(C::hairline());
        break;
    }
    if (state == InteractionState::Selected) {
        LayerPart &overlay = ensureSelectionOverlay();
        showInTree(overlay);
        overlay.borderWidth = 2;
    } else if (state != InteractionState::Dragging || !(m_selectionOverlay && m_selectionOverlay->visible())) {
        if (m_selectionOverlay) {
            m_selectionOverlay->borderWidth = 0;
            hideAndRemove(m_selectionOverlay);
        }
    }
    const QTransform target = dragging ? liftedTransform(boundsSize()) : QTransform();
    if (transform() != target)
        setTransform(target);
    changed();
}

LayerPart &CardLayer::ensureSelectionOverlay()
{
    if (!m_selectionOverlay) {
        m_selectionOverlay = LayerPart();
        m_selectionOverlay->cornerRadius = m_content.cornerRadius;
        m_selectionOverlay->background = resolvedForDrawing(C::accentSoft());
        m_selectionOverlay->borderColor = resolvedForDrawing(C::accent());
        m_selectionOverlay->zPosition = 3;
        m_selectionOverlay->frame = bounds();
    }
    return *m_selectionOverlay;
}

LayerPart &CardLayer::ensureOverlay(OptionalLayerPart &overlay, qreal z)
{
    if (!overlay) {
        overlay = LayerPart();
        overlay->cornerRadius = m_content.cornerRadius;
        overlay->borderWidth = 1.5;
        overlay->borderColor = resolvedForDrawing(C::accent());
        overlay->opacity = 0.55;
        overlay->zPosition = z;
        overlay->frame = bounds();
    }
    return *overlay;
}

void CardLayer::setAssociationPeer(bool on)
{
    // Parking clears this on every layer: one that shows nothing keeps its drawn face.
    if (!on && !(m_peerOverlay && m_peerOverlay->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, on] { setAssociationPeer(on); }))
        return;
    if (on)
        showInTree(ensureOverlay(m_peerOverlay, 4));
    else
        hideAndRemove(m_peerOverlay);
    changed();
}

void CardLayer::setAppDockCoverageEmphasis(bool on)
{
    // Parking clears this on every layer: one that shows nothing keeps its drawn face.
    if (!on && !(m_dockOverlay && m_dockOverlay->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, on] { setAppDockCoverageEmphasis(on); }))
        return;
    if (on)
        showInTree(ensureOverlay(m_dockOverlay, 5));
    else
        hideAndRemove(m_dockOverlay);
    changed();
}

LayerPart &CardLayer::ensurePort()
{
    if (!m_port) {
        m_port = LayerPart();
        m_port->frame = QRectF(0, 0, 10, 10);
        m_port->cornerRadius = 5;
        m_port->background = resolvedForDrawing(C::accent());
        m_port->borderWidth = 1.5;
        m_port->borderColor = resolvedForDrawing(C::cardBackground());
        m_port->zPosition = 6;
        m_port->frame.moveCenter(m_calendarFilePath ? QPointF(bounds().right(), bounds().center().y())
                                                    : QPointF(bounds().width() - 7, bounds().height() / 2));
    }
    return *m_port;
}

void CardLayer::setPortVisible(bool visible)
{
    // Parking clears this on every layer: one that shows nothing keeps its drawn face.
    if (!visible && !(m_port && m_port->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, visible] { setPortVisible(visible); }))
        return;
    if (visible && !m_isThumbnailTile)
        showInTree(ensurePort());
    else
        hideAndRemove(m_port);
    changed();
}

void CardLayer::setSearchDimmed(bool dimmed)
{
    if (m_searchDimmed == dimmed)
        return;
    m_searchDimmed = dimmed;
    refreshOpacity();
}

void CardLayer::refreshOpacity()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshOpacity(); }))
        return;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    setOpacity(m_searchDimmed ? C::searchDimAlpha : 1.0);
    const ShadowSpec &spec = m_currentInteraction == InteractionState::Dragging ? DesignTokens::Shadows::lifted
                                                                                : DesignTokens::Shadows::card;
    setShadowOpacity(m_calendarFilePath ? 0 : spec.opacity(currentDrawingAppearance()) * m_statusOpacity);
    // Only a new body opacity changes the painted face; the rest is the item's.
    if (m_content.opacity != m_statusOpacity) {
        m_content.opacity = m_statusOpacity;
        changed();
    }
}

void CardLayer::refreshStatusIcon()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshStatusIcon(); }))
        return;
    if (!m_currentStatusPresentation) {
        hideAndRemove(m_badge);
        hideAndRemove(m_statusGlyph);
        changed();
        return;
    }
    const bool missing = *m_currentStatusPresentation == CardStatusPresentation::FileMissing;
    const QString symbol = missing ? QStringLiteral("exclamationmark") : QStringLiteral("arrow.right");
    const QColor glyphColor = resolvedForDrawing(missing ? C::onStatusMissing() : C::textSecondary());
    if (!m_badge) {
        m_badge = LayerPart();
        m_badge->cornerRadius = 8;
        m_badge->borderWidth = 0.5;
        m_badge->zPosition = 2;
        m_statusGlyph = LayerPart();
        m_statusGlyph->gravity = ImageGravity::ResizeAspect;
        m_statusGlyph->zPosition = 2;
    }
    m_badge->background = resolvedForDrawing(missing ? C::statusMissing() : C::panelBackground());
    m_badge->borderColor = resolvedForDrawing(C::hairline());
    m_badge->frame = m_isThumbnailTile ? QRectF(4, 4, 16, 16) : QRectF(7, 7, 16, 16);
    m_statusGlyph->frame = m_badge->frame.adjusted(3, 3, -3, -3);
    m_statusGlyph->image = cachedGlyph(statusGlyphCache(), symbol + appearanceName(), symbol, 10,
                                       SymbolWeight::Semibold, glyphColor);
    showInTree(*m_badge);
    showInTree(*m_statusGlyph);
    changed();
}

void CardLayer::refreshCalendarIcon()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshCalendarIcon(); }))
        return;
    if (!m_calendarIcon || !m_calendarFilePath)
        return;
    const QFileInfo info(*m_calendarFilePath);
    const QString symbol = FileTypeSymbol::name(info.fileName(), m_calendarFileType);
    const QColor color = info.suffix().toLower() == QLatin1String("pdf") ? resolvedForDrawing(C::chipPdf().fg)
                                                                          : resolvedForDrawing(C::accent());
    m_calendarIcon->image = SymbolRaster::image(symbol, 14, SymbolWeight::Regular, color);
    m_calendarIcon->gravity = ImageGravity::ResizeAspect;
    changed();
}

void CardLayer::layoutPill(LayerPart &pill, LayerPart &glyph, LayerPart &count, bool rightSide)
{
    const QSizeF text = m_measurer->size(count.text, DesignTokens::Fonts::chipLabel());
    const qreal tw = std::ceil(text.width());
    const qreal th = std::ceil(text.height());
    const QSizeF size(tw + 26, 16);
    const QPointF origin = rightSide ? QPointF(bounds().width() - 7 - size.width(), thumbHeight() - 23)
                                     : QPointF(7, thumbHeight() - 23);
    pill.frame = QRectF(origin, size);
    glyph.frame = QRectF(6, 0, 11, 16);
    count.frame = QRectF(20, (16 - th) / 2, tw, th);
}

void CardLayer::showPill(bool show, bool link)
{
    OptionalLayerPart &pill = link ? m_linkPill : m_spacePill;
    OptionalLayerPart &glyph = link ? m_linkPillGlyph : m_spacePillGlyph;
    OptionalLayerPart &count = link ? m_linkPillCount : m_spacePillCount;
    if (!show || m_calendarFilePath || m_isThumbnailTile) {
        // A pill that is not shown stays unshown without a change: the drawn face is kept (every snapshot a space
        // shows tells each card its counts again).
        if (!pill || (pill->hidden && !pill->inTree))
            return;
        hideAndRemove(pill);
        changed();
        return;
    }
    if (!pill) {
        pill = LayerPart();
        pill->cornerRadius = 6;
        pill->borderWidth = 0.5;
        glyph = LayerPart();
        glyph->gravity = ImageGravity::Center;
        count = cardTextPart(DesignTokens::Fonts::chipLabel(), QColor());
    }
    pill->background = resolvedForDrawing(C::panelBackground());
    pill->borderColor = resolvedForDrawing(C::hairline());
    glyph->image = link ? linkGlyphImage() : pillGlyphImage();
    count->textColor = resolvedForDrawing(C::textSecondary());
    count->text = QString::number(link ? m_associationCount : m_spaceCount);
    layoutPill(*pill, *glyph, *count, !link);
    showInTree(*pill);
    changed();
}

void CardLayer::applySpaceCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { applySpaceCount(count); }))
        return;
    m_spaceCount = count;
    showPill(count > 1, false);
}

void CardLayer::applyAssociationCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { applyAssociationCount(count); }))
        return;
    m_associationCount = count;
    showPill(count > 0, true);
}

void CardLayer::applyReferenceCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { applyReferenceCount(count); }))
        return;
    const QRectF titleBefore = m_title.frame;
    if (m_calendarFilePath) {
        qreal width = qMax(0.0, bounds().width() - m_title.frame.left() - 4);
        if (count > 1)
            width -= 21;
        m_title.frame.setWidth(qMax(0.0, width));
    }
    if (count > 1 && !m_isThumbnailTile) {
        if (!m_referenceGlyph) {
            m_referenceGlyph = LayerPart();
            m_referenceGlyph->gravity = ImageGravity::ResizeAspect;
            m_referenceGlyph->zPosition = 1;
        }
        m_referenceGlyph->image = referenceGlyphImage();
        const qreal y = m_calendarFilePath ? (bounds().height() - 14) / 2 : 7;
        m_referenceGlyph->frame = QRectF(bounds().width() - 21, y, 14, 14);
        showInTree(*m_referenceGlyph);
    } else {
        // A glyph that is not shown, beside a title that keeps its width, is no change: the drawn face is kept.
        const bool glyphShown = m_referenceGlyph && (!m_referenceGlyph->hidden || m_referenceGlyph->inTree);
        if (!glyphShown && m_title.frame == titleBefore)
            return;
        hideAndRemove(m_referenceGlyph);
    }
    changed();
}

void CardLayer::setOverlapCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { setOverlapCount(count); }))
        return;
    const int k = qMin(qMax(count - 1, 0), 2);
    if (k == m_overlapPeekCount)
        return;
    m_overlapPeekCount = k;
    while (int(m_peeks.size()) < k) {
        LayerPart peek;
        peek.cornerRadius = 10;
        peek.borderWidth = 0.5;
        peek.background = resolvedForDrawing(C::cardBackground());
        peek.borderColor = resolvedForDrawing(C::cardOverlapStroke());
        peek.zPosition = -1;
        m_peeks.push_back(peek);
    }
    relayoutPeeks();
    changed();
}

void CardLayer::relayoutPeeks()
{
    for (int i = 0; i < int(m_peeks.size()); ++i) {
        LayerPart &peek = m_peeks[size_t(i)];
        peek.hidden = i >= m_overlapPeekCount;
        peek.frame = bounds().translated(4 * (i + 1), 4 * (i + 1));
    }
}

QPainterPath CardLayer::shadowPath() const
{
    // Built when asked, from what `paintShadow` draws: a path kept on every card would cost more than the rest of
    // its geometry, and the shadow itself is drawn from the same frames.
    QPainterPath path;
    const qreal r = m_content.cornerRadius;
    for (const LayerPart &peek : m_peeks) {
        if (!peek.hidden)
            path.addRoundedRect(peek.frame, r, r);
    }
    path.addRoundedRect(bounds(), r, r);
    return path;
}

void CardLayer::clearStaleThumbnail()
{
    m_thumb.image.reset();
    m_hasThumbnail = false;
    ensurePlaceholderShown();
    m_appliedKey.reset();
    appliedThumbnailKey.reset();
    changed();
}

ImageGravity CardLayer::thumbGravity() const
{
    if (m_displayMode == CardRecord::DisplayMode::Preview && !m_isThumbnailTile)
        return ImageGravity::ResizeAspect;
    // A document's picture is its first page from the top: cut, it keeps its title and first lines.
    return m_fileType == FileType::Doc ? ImageGravity::ResizeAspectFillTop : ImageGravity::ResizeAspectFill;
}

void CardLayer::setThumbnail(const QImage &image)
{
    if (m_hasThumbnail && m_thumb.image && m_thumb.image->cacheKey() == image.cacheKey()) {
        m_placeholderHidden = true;
        return;
    }
    m_thumb.image = image;
    m_thumb.gravity = thumbGravity();
    m_hasThumbnail = true;
    m_placeholderHidden = true;
    changed();
}

void CardLayer::applyMediaAffordance(bool available)
{
    if (reenterInAppearance(appearanceHost, [this, available] { applyMediaAffordance(available); }))
        return;
    if (!available) {
        setMediaPlaying(false);
        hideAndRemove(m_playBadge);
        hideAndRemove(m_playGlyph);
        changed();
        return;
    }
    if (!m_playBadge) {
        m_playBadge = LayerPart();
        m_playBadge->cornerRadius = 28;
        m_playBadge->zPosition = 1;
        m_playGlyph = LayerPart();
        m_playGlyph->gravity = ImageGravity::ResizeAspect;
    }
    m_playBadge->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    if (!m_playGlyph->image)
        m_playGlyph->image = playGlyphImage(m_isMediaPlaying);
    showInTree(*m_playBadge);
    showInTree(*m_playGlyph);
    layoutPlayBadge();
    changed();
}

void CardLayer::layoutPlayBadge()
{
    if (!m_playBadge)
        return;
    m_playBadge->frame = mediaPlayBadgeRect();
    // The play triangle sits 2 points right of centre; the pause bars are centred.
    m_playGlyph->frame = m_isMediaPlaying ? QRectF(17, 17, 22, 22) : QRectF(19, 17, 22, 22);
}

void CardLayer::setMediaPlaying(bool playing)
{
    if (playing == m_isMediaPlaying)
        return;
    m_isMediaPlaying = playing;
    if (m_playGlyph)
        m_playGlyph->image = playGlyphImage(playing);
    if (m_playBadge)
        layoutPlayBadge();
    changed();
    if (const std::shared_ptr<CardMediaLayer> media = m_mediaLayer.lock())
        media->badgeChanged();
}

void CardLayer::attachMediaLayer(const std::shared_ptr<CardMediaLayer> &media)
{
    Q_ASSERT(media);
    const std::shared_ptr<CardMediaLayer> previous = m_mediaLayer.lock();
    if (previous == media && media->isOnCard())
        return;
    if (previous)
        previous->removeFromCard();
    media->placeOnThumbnail(m_thumb.frame);
    m_mediaLayer = media;
}

void CardLayer::detachMediaLayer()
{
    if (const std::shared_ptr<CardMediaLayer> media = m_mediaLayer.lock())
        media->removeFromCard();
    m_mediaLayer.reset();
}

bool CardLayer::hasAttachedMediaLayer() const
{
    const std::shared_ptr<CardMediaLayer> media = m_mediaLayer.lock();
    return media && media->isOnCard();
}

void CardLayer::paintMediaBadge(QPainter &painter) const
{
    if (!m_playBadge || !m_playBadge->visible())
        return;
    m_playBadge->paint(painter, *m_measurer);
    m_playGlyph->paint(painter, *m_measurer, m_playBadge->frame.topLeft());
}

QRectF CardLayer::mediaPlayBadgeRect() const
{
    return QRectF((bounds().width() - 56) / 2, (thumbHeight() - 56) / 2, 56, 56);
}

void CardLayer::refreshAppearance()
{
    const Appearance appearance = currentDrawingAppearance();
    if (appearance == m_renderedAppearance)
        return;
    m_renderedAppearance = appearance;
    for (LayerPart &peek : m_peeks) {
        peek.background = resolvedForDrawing(C::cardBackground());
        peek.borderColor = resolvedForDrawing(C::cardOverlapStroke());
    }
    m_content.background = resolvedForDrawing(C::cardBackground());
    m_thumb.background = resolvedForDrawing(C::cardBackground());
    m_thumb.borderColor = resolvedForDrawing(C::hairlineSoft());
    m_divider.background = resolvedForDrawing(C::hairlineSoft());
    m_title.textColor = resolvedForDrawing(C::textPrimary());
    if (m_selectionOverlay) {
        m_selectionOverlay->background = resolvedForDrawing(C::accentSoft());
        m_selectionOverlay->borderColor = resolvedForDrawing(C::accent());
    }
    for (const bool link : {false, true}) {
        OptionalLayerPart &pill = link ? m_linkPill : m_spacePill;
        if (!pill)
            continue;
        pill->background = resolvedForDrawing(C::panelBackground());
        pill->borderColor = resolvedForDrawing(C::hairline());
        (link ? m_linkPillCount : m_spacePillCount)->textColor = resolvedForDrawing(C::textSecondary());
        (link ? m_linkPillGlyph : m_spacePillGlyph)->image = link ? linkGlyphImage() : pillGlyphImage();
    }
    if (m_referenceGlyph)
        m_referenceGlyph->image = referenceGlyphImage();
    if (m_port) {
        m_port->background = resolvedForDrawing(C::accent());
        m_port->borderColor = resolvedForDrawing(C::cardBackground());
    }
    for (OptionalLayerPart *overlay : {&m_peerOverlay, &m_dockOverlay}) {
        if (*overlay)
            (*overlay)->borderColor = resolvedForDrawing(C::accent());
    }
    if (m_tileDurationBackground) {
        m_tileDurationBackground->background = resolvedForDrawing(C::mediaPlayBadgeFill());
        m_tileDurationText->textColor = resolvedForDrawing(C::mediaPlayBadgeGlyph());
    }
    if (m_playBadge)
        m_playBadge->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    if (m_tileNameTag) {
        m_tileNameTag->background = resolvedForDrawing(C::panelBackground());
        if (m_tileNameTag->visible())
            setTileNameTagVisible(true);
    }
    refreshStatusIcon();
    refreshCalendarIcon();
    if (m_placeholder) {
        TypePlaceholderLayer placeholder = *m_placeholder;
        placeholder.refreshAppearance(appearance);
        if (!(placeholder == *m_placeholder))
            m_placeholder = cardLayerSharedPlaceholder(placeholder);
    }
    setInteraction(m_currentInteraction, true);
    changed();
}

QRectF CardLayer::faceRect() const
{
    QRectF drawn = bounds();
    if (drawn.isEmpty())
        return QRectF();
    for (const LayerPart &peek : m_peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    // Shadows reach their blur radius around the offset shape; borders draw half outside; two points spare.
    const qreal reach = m_shadowRadius + qAbs(m_shadowOffsetY) + 2;
    QRectF rect = drawn.adjusted(-reach, -reach, reach, reach);
    if (m_port && m_port->visible())
        rect = rect.united(m_port->frame.adjusted(-2, -2, 2, 2));
    return rect;
}

void CardLayer::paintStandIn(QPainter &painter) const
{
    const QRectF frame = bounds();
    if (frame.isEmpty())
        return;
    // A few fills without antialiasing or text: a frame may show hundreds of these while a zoom reveals cards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setOpacity(painter.opacity() * m_content.opacity);
    painter.fillRect(frame, m_content.background);
    if (!m_divider.hidden && m_divider.frame.height() > 0)
        painter.fillRect(m_divider.frame, m_divider.background);
    if (m_content.borderColor.alpha() > 0) {
        painter.setPen(QPen(m_content.borderColor, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    painter.restore();
}

void CardLayer::paint(QPainter &painter) const
{
    paintShadow(painter);
    paintBody(painter);
}

bool CardLayer::paintsShadowApart() const
{
    return m_currentInteraction == InteractionState::Dragging;
}

QRectF CardLayer::bodyFaceRect() const
{
    QRectF drawn = bounds();
    if (drawn.isEmpty())
        return QRectF();
    for (const LayerPart &peek : m_peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    // The body is clipped a point beyond the card and its peeks; a point spare.
    QRectF rect = drawn.adjusted(-2, -2, 2, 2);
    if (m_port && m_port->visible())
        rect = rect.united(m_port->frame.adjusted(-2, -2, 2, 2));
    return rect;
}

void CardLayer::paintShadow(QPainter &painter) const
{
    const QRectF frame = bounds();
    const qreal shadow = presentationShadowOpacity();
    if (frame.isEmpty() || shadow <= 0)
        return;
    // Turned (lifted), the shadow is copied from one drawn turned: nine turned pieces cost several times as much.
    const auto draw = painter.transform().isRotating() ? &ShadowCache::paintTurned : &ShadowCache::paint;
    for (const LayerPart &peek : m_peeks) {
        if (!peek.hidden)
            draw(painter, peek.frame, m_content.cornerRadius, m_shadowOffsetY, m_shadowRadius, shadow);
    }
    draw(painter, frame, m_content.cornerRadius, m_shadowOffsetY, m_shadowRadius, shadow);
}

void CardLayer::paintBody(QPainter &painter) const
{
    const QRectF frame = bounds();
    if (frame.isEmpty())
        return;
    painter.save();
    // Nothing leaves the card and its peeks.
    QRectF drawn = frame;
    for (const LayerPart &peek : m_peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    painter.setClipRect(drawn.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    const TextMeasurer &measurer = *m_measurer;
    for (auto it = m_peeks.rbegin(); it != m_peeks.rend(); ++it)
        it->paint(painter, measurer);

    // The card body: container, thumbnail area and what it holds, at the status opacity.
    painter.save();
    painter.setOpacity(painter.opacity() * m_content.opacity);
    LayerPart body = m_content;
    body.opacity = 1;
    body.borderWidth = 0;
    body.paint(painter, measurer);
    if (m_thumb.frame.height() > 0 && !m_thumb.hidden) {
        LayerPart thumb = m_thumb;
        thumb.borderWidth = 0;
        thumb.paint(painter, measurer);
        if (m_placeholder && !m_placeholderHidden && !m_hasThumbnail) {
            painter.save();
            painter.setClipPath(m_thumb.outline(m_thumb.frame), Qt::IntersectClip);
            m_placeholder->paint(painter, m_thumb.frame);
            if (m_placeholder->kind() && std::holds_alternative<TypePlaceholderLayer::Document>(*m_placeholder->kind()))
                LayerPart::recordText(painter,
                                      m_placeholder->layout(m_thumb.frame.size()).chip.translated(m_thumb.frame.topLeft()));
            painter.restore();
        }
        if (m_playBadge)
            m_playBadge->paint(painter, measurer, m_thumb.frame.topLeft());
        if (m_playBadge && m_playBadge->visible())
            m_playGlyph->paint(painter, measurer, m_thumb.frame.topLeft() + m_playBadge->frame.topLeft());
        LayerPart border = m_thumb;
        border.background = Qt::transparent;
        border.image.reset();
        border.paint(painter, measurer);
    }
    if (!m_divider.hidden)
        m_divider.paint(painter, measurer);
    m_title.paint(painter, measurer);
    if (m_calendarIcon)
        m_calendarIcon->paint(painter, measurer);
    for (const bool link : {false, true}) {
        const OptionalLayerPart &pill = link ? m_linkPill : m_spacePill;
        if (!pill || !pill->visible())
            continue;
        pill->paint(painter, measurer);
        (link ? m_linkPillGlyph : m_spacePillGlyph)->paint(painter, measurer, pill->frame.topLeft());
        (link ? m_linkPillCount : m_spacePillCount)->paint(painter, measurer, pill->frame.topLeft());
    }
    LayerPart rim = m_content;
    rim.opacity = 1;
    rim.background = Qt::transparent;
    rim.paint(painter, measurer);
    painter.restore();

    // Decorations above the body, in z order.
    if (m_referenceGlyph)
        m_referenceGlyph->paint(painter, measurer);
    if (m_badge && m_badge->visible()) {
        m_badge->paint(painter, measurer);
        m_statusGlyph->paint(painter, measurer);
    }
    if (m_tileDurationBackground && m_tileDurationBackground->visible()) {
        m_tileDurationBackground->paint(painter, measurer);
        m_tileDurationText->paint(painter, measurer, m_tileDurationBackground->frame.topLeft());
    }
    if (m_selectionOverlay) {
        LayerPart overlay = *m_selectionOverlay;
        overlay.background.setAlphaF(overlay.background.alphaF());
        overlay.paint(painter, measurer);
    }
    if (m_tileNameTag && m_tileNameTag->visible()) {
        m_tileNameTag->paint(painter, measurer);
        m_tileNameText->paint(painter, measurer, m_tileNameTag->frame.topLeft());
    }
    if (m_peerOverlay)
        m_peerOverlay->paint(painter, measurer);
    if (m_dockOverlay)
        m_dockOverlay->paint(painter, measurer);
    painter.restore();
    if (m_port && m_port->visible()) {
        // The port straddles the card's edge; it is the one part drawn half outside.
        m_port->paint(painter, measurer);
    }
}

} // namespace zelvo
