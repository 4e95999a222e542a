/*
 * Keeps what one canvas card shows and paints it: frames, colours and flags sit in plain fields,
 * and parts a card may lack are made when first shown. Applying a file record sets geometry,
 * placeholder, status and playback badge together, while smaller setters change one aspect each. A
 * setter reports either a change of the drawn face or one of the decorations above it, so the face
 * beneath can be kept. Painting only reads this state, in a fixed order: shadow, peeks, body,
 * title and pills, badges, decorations. Colours are resolved when set, so a change of appearance
 * has to resolve them again.
 */
#include "kit/canvas_view/card_layer.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/part_stamps.h"
#include "kit/canvas_view/playable_media.h"
#include "kit/canvas_view/shadow_cache.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <variant>
#include <vector>

namespace zelvo {

namespace C = DesignTokens::Colors;

namespace {

// Part of the glyph cache keys: a glyph image has its colour baked in, so the light and the dark
// look need entries of their own.
QString appearanceName()
{
    return currentDrawingAppearance() == Appearance::Dark ? QStringLiteral("darkAqua") : QStringLiteral("aqua");
}

// Glyphs are made once per symbol and look and shared by every card; only images that could be made are kept.
std::optional<QImage> cachedGlyph(QHash<QString, QImage> &cache, const QString &key, const QString &symbol,
                                  double pointSize, SymbolWeight weight, const QColor &color)
{
    // A hit returns without looking at the symbol, size, weight or colour, so the key alone
    // decides which image comes back.
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    std::optional<QImage> image = SymbolRaster::image(symbol, pointSize, weight, color);
    // A symbol that gives no image leaves no entry, so the next call with that key tries to make
    // it again.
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
// Pill, link and reference glyphs are keyed by the appearance name alone, so each needs a table of
// its own: in a common one, a link pill could get the squares made for the space pill under the
// same key.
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

// Turns the card by 1.2 degrees (0.0209 radians) and enlarges it by 4 percent about its centre.
// QTransform applies the last call to a point first, so the centre is moved to the origin, scaled
// and turned there, then moved back. For a card of 162 by 146 the point (81, 73) stays where it is
// and the width grows to 168.48.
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

// The reference is const but the part behind it can be changed, so callers may pass what parts()
// returns. An absent part stays absent: hiding something never makes it.
void hideAndRemove(const OptionalLayerPart &part)
{
    if (part) {
        part->hidden = true;
        part->inTree = false;
    }
}

// Undoes hideAndRemove. Both flags move together because showPill and applyReferenceCount take a
// part as gone only when it is hidden and out of the tree.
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
    // The key only narrows the search. A document chip reading PDF gives "dPDF", photo variant 3
    // gives "p3", and a placeholder without a kind gives "-"; the leading letter keeps a chip text
    // of "3" apart from photo variant 3.
    QString key = QStringLiteral("-");
    if (const std::optional<TypePlaceholderLayer::Kind> &kind = placeholder.kind()) {
        if (const auto *document = std::get_if<TypePlaceholderLayer::Document>(&*kind))
            key = QLatin1Char('d') + document->chipText;
        else
            key = QLatin1Char('p') + QString::number(std::get<TypePlaceholderLayer::Photo>(*kind).variant);
    }
    const std::lock_guard guard(lock);
    // The table holds weak references, so a placeholder goes with the last card that shows it.
    // Entries left empty that way are erased as the walk passes them.
    std::vector<std::weak_ptr<const TypePlaceholderLayer>> &alike = shared[key];
    for (auto it = alike.begin(); it != alike.end();) {
        if (std::shared_ptr<const TypePlaceholderLayer> held = it->lock()) {
            // The key leaves out the appearance, so a light and a dark placeholder can share one
            // list. Full equality decides which of them fits.
            if (*held == placeholder)
                return held;
            ++it;
        } else {
            it = alike.erase(it);
        }
    }
    // The shared object is const because several cards may point at it. A card that needs a
    // different one copies it, changes the copy and passes that through here again, as apply and
    // refreshAppearance do.
    auto made = std::make_shared<const TypePlaceholderLayer>(placeholder);
    alike.push_back(made);
    return made;
}

} // namespace

// The fill, rim, title colour and title font that cards have in common. A card holds a pointer to
// one instead of its own copies, and since equal looks get the same address, that address can
// stand for the contents in the key that sharedFaceStart builds.
struct CardLayer::Look
{
    QColor fill;
    QColor rim;
    QColor title;
    QFont titleFont;

    bool operator==(const Look &other) const
    {
        return fill == other.fill && rim == other.rim && title == other.title && titleFont == other.titleFont;
    }

    /// The one look alike to `look`, kept for the process: there are a few (one per appearance and font), and layers
    /// may be built off the GUI thread, so the table is locked. Never destroyed: a font must not outlive the
    /// application object in a static's destructor.
    static const Look *shared(Look look)
    {
        static std::mutex lock;
        // A deque keeps the addresses of its elements when more are appended. A vector could move
        // them as it grows and leave the m_look pointers of existing cards dangling.
        static std::deque<Look> &looks = *new std::deque<Look>;
        const std::lock_guard guard(lock);
        const auto found = std::find(looks.cbegin(), looks.cend(), look);
        if (found != looks.cend())
            return &*found;
        return &looks.emplace_back(std::move(look));
    }
};

std::optional<QImage> CardLayer::referenceGlyphImage()
{
    return cachedGlyph(referenceGlyphCache(), appearanceName(), QStringLiteral("arrow.triangle.branch"), 14,
                       SymbolWeight::Regular, resolvedForDrawing(C::textSecondary()));
}

namespace {

/// An enumeration's value in the byte the layer keeps it in.
template<typename Enum>
quint8 packedEnum(Enum value)
{
    // A value beyond 255 would lose its upper bits in the cast and read back as another
    // enumerator. The assertion catches that in debug builds only.
    Q_ASSERT(int(value) >= 0 && int(value) <= 0xff);
    return quint8(value);
}

} // namespace

// The appearance in force now is stored because the colours below are resolved for it;
// refreshAppearance compares against it to tell whether they must be resolved again. Without a
// measurer the card measures text through the default one from font metrics.
CardLayer::CardLayer(QString cardId, const QString &title, AnimationDriver *driver,
                     std::shared_ptr<const TextMeasurer> measurer)
    : Layer(driver), m_cardId(std::move(cardId)),
      m_measurer(measurer ? std::move(measurer) : TextMeasurer::fontMetrics()),
      m_renderedAppearance(packedEnum(currentDrawingAppearance()))
{
    m_countsVisibilityChanges = true;
    setShadowOpacity(DesignTokens::Shadows::card.opacity(currentDrawingAppearance()));

    m_borderColor = resolvedForDrawing(C::hairline());
    m_look = Look::shared({resolvedForDrawing(C::cardBackground()), resolvedForDrawing(C::hairlineSoft()),
                           resolvedForDrawing(C::textPrimary()),
                           fontWithPixelSize(DesignTokens::Fonts::cardTitle(), 11.5)});
    m_titleText = title;

    // Called last, once look and title are set, since it lays out all frames and reports the
    // change. A thumbnail area of 162 by 116 makes a card of 162 by 146, the 30 points below being
    // the title strip.
    setCardGeometry(162, 116);
}

PendingThumbnailRequest PendingThumbnailRequest::of(const FileRefRecord &ref, CardRecord::DisplayMode displayMode)
{
    return {ref.id, ref.currentPath, ref.aspectRatio, ref.status, displayMode};
}

// Gathers what apply was given in a form that compares cheaply. Each optional is split into a
// plain value and a flag, so that a missing ratio (0, hasAspect false) stays distinct from a ratio
// of 0 (0, hasAspect true).
CardLayer::AppliedKey CardLayer::AppliedKey::of(const FileRefRecord &ref, CardRecord::DisplayMode displayMode,
                                                bool isPendingMove, bool calendarRow,
                                                const std::optional<QSizeF> &calendarRowSize, bool thumbnailTile)
{
    return {.path = ref.currentPath,
            .refId = ref.id,
            .aspect = ref.aspectRatio.value_or(0),
            .calendarRowSize = calendarRowSize.value_or(QSizeF(0, 0)),
            .status = packedEnum(ref.status),
            .fileType = packedEnum(ref.fileType),
            .displayMode = packedEnum(displayMode),
            .hasAspect = ref.aspectRatio.has_value(),
            .hasCalendarRowSize = calendarRowSize.has_value(),
            .isPendingMove = isPendingMove,
            .calendarRow = calendarRow,
            .thumbnailTile = thumbnailTile};
}

// Compares exactly the five facts a request carries. The key's other fields, such as the file type
// or the calendar row, do not matter to it, so a key that differs only there still answers for the
// request.
bool CardLayer::requestsAppliedFacts(const PendingThumbnailRequest &request, const AppliedKey &key)
{
    return request.refId == key.refId && request.currentPath == key.path && request.aspectRatio == key.aspectRatio()
           && request.status == key.refStatus() && request.displayMode == key.mode();
}

// The request exists in one of two forms: an object of its own, or a flag saying the applied key
// already holds the same facts. The second form spares a copy of the path and id, and the request
// is put together from the key when asked for.
std::optional<PendingThumbnailRequest> CardLayer::pendingThumbnailRequest() const
{
    if (m_pendingThumbnail)
        return *m_pendingThumbnail;
    if (!m_pendingThumbnailFromKey)
        return std::nullopt;
    Q_ASSERT(m_hasAppliedKey);
    return PendingThumbnailRequest{m_appliedKey.refId, m_appliedKey.path, m_appliedKey.aspectRatio(),
                                   m_appliedKey.refStatus(), m_appliedKey.mode()};
}

void CardLayer::setPendingThumbnailRequest(const PendingThumbnailRequest &request)
{
    // The flag may be set only while there is an applied key to read from; pendingThumbnailRequest
    // asserts this. Whichever form is chosen, the other one is cleared, so an older request cannot
    // show through.
    m_pendingThumbnailFromKey = m_hasAppliedKey && requestsAppliedFacts(request, m_appliedKey);
    if (m_pendingThumbnailFromKey)
        m_pendingThumbnail.reset();
    else
        m_pendingThumbnail = std::make_unique<const PendingThumbnailRequest>(request);
}

void CardLayer::clearPendingThumbnailRequest()
{
    m_pendingThumbnailFromKey = false;
    m_pendingThumbnail.reset();
}

void CardLayer::setAppliedKey(const AppliedKey &key)
{
    // Must run before the key is overwritten. A request that lives in the key would otherwise turn
    // into a request for the new file: with a.png pending and b.png applied, it would suddenly ask
    // for b.png. When the five facts stay the same, the request can stay in the key.
    if (m_pendingThumbnailFromKey && !requestsAppliedFacts(*pendingThumbnailRequest(), key))
        detachPendingThumbnailRequest();
    m_appliedKey = key;
    m_hasAppliedKey = true;
}

void CardLayer::detachPendingThumbnailRequest()
{
    if (!m_pendingThumbnailFromKey)
        return;
    // The copy is taken while the flag is still set. With the flag cleared first,
    // pendingThumbnailRequest would find neither form and return nothing to copy.
    m_pendingThumbnail = std::make_unique<const PendingThumbnailRequest>(*pendingThumbnailRequest());
    m_pendingThumbnailFromKey = false;
}

// Rebuilds a record from the request's facts only. The remaining fields, the file type among them,
// keep their defaults, and the display mode is not part of a record, so callers read it from the
// request.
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

// Makes the set of optional parts at the first call. Use it only where a part is about to be
// written; for reading, parts() leaves a bare card bare.
CardLayer::Extras &CardLayer::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

// One empty set shared by the cards that have no extras, so readers need no null check. It is
// const, and writes go through extras() instead.
const CardLayer::Extras &CardLayer::noExtras()
{
    static const Extras none;
    return none;
}

// Reports that the drawn face no longer fits. To be called after any change to what paintShadow or
// paintBeneath reads.
void CardLayer::changed()
{
    markContentChanged();
}

// Reports a change to what paintDecorations draws and nothing else. A setter that also touched the
// body, border or shadow calls changed() instead.
void CardLayer::decorationsChanged()
{
    markDecorationsChanged();
}

// The list has to match what paintDecorations draws, since that method returns at once when this
// says no. A decoration missing from the list would not be painted on a card that shows no other.
bool CardLayer::hasDecorations() const
{
    const Extras &own = parts();
    for (const OptionalLayerPart *part :
         {&own.selectionOverlay, &own.tileNameTag, &own.peerOverlay, &own.dockOverlay, &own.port}) {
        if (*part && (*part)->visible())
            return true;
    }
    return false;
}

void CardLayer::setTitle(const QString &title)
{
    if (m_titleText == title)
        return;
    m_titleText = title;
    changed();
}

namespace {

/// A part with every value at its default, copied where the card's own parts are made: a part made afresh would ask
/// the application for its font under a lock, once for each part of every card drawn. Never destroyed, as a font
/// must not outlive the application object.
LayerPart blankPart()
{
    static const LayerPart &blank = *new LayerPart;
    return blank;
}

} // namespace

// Built afresh from the card's fields at each call and not stored, so a caller may alter its copy
// for one pass, as the paint methods do with opacity, border and background, without touching the
// card.
LayerPart CardLayer::contentContainer() const
{
    LayerPart part = blankPart();
    part.frame = m_bodyFrame;
    part.opacity = m_bodyOpacity;
    part.cornerRadius = m_cornerRadius;
    part.borderWidth = m_borderWidth;
    part.background = m_look->fill;
    part.borderColor = m_borderColor;
    return part;
}

LayerPart CardLayer::thumbLayer() const
{
    LayerPart part = blankPart();
    part.frame = m_thumbFrame;
    part.cornerRadius = m_thumbCornerRadius;
    part.borderWidth = 0.5;
    part.background = m_look->fill;
    part.borderColor = m_look->rim;
    part.image = thumbImage();
    part.gravity = m_thumbGravity;
    part.topCornersOnly = m_thumbTopCornersOnly;
    return part;
}

// The thumbnail starts at the card's top left, so its height is also the y of its lower edge: with
// a thumbnail of 162 by 116 the line runs at y 116, 162 points wide and half a point high.
QRectF CardLayer::dividerFrame() const
{
    return QRectF(0, m_thumbFrame.height(), m_thumbFrame.width(), 0.5);
}

LayerPart CardLayer::dividerLayer() const
{
    LayerPart part = blankPart();
    part.frame = dividerFrame();
    part.background = m_look->rim;
    part.hidden = m_dividerHidden;
    return part;
}

LayerPart CardLayer::titleLayer() const
{
    LayerPart part = blankPart();
    part.frame = m_titleFrame;
    part.text = m_titleText;
    part.font = m_look->titleFont;
    part.textColor = m_look->title;
    part.alignment = m_titleAlignment;
    part.elide = Qt::ElideMiddle;
    part.hidden = m_titleHidden;
    part.wraps = m_titleWraps;
    return part;
}

// The selection, peer and dock outlines trace the card's edge, so parts that exist already follow
// the new radius; later ones take it when made. No change is reported here: the callers are steps
// of apply, which ends with changed().
void CardLayer::setCornerRadius(qreal radius)
{
    m_cornerRadius = float(radius);
    for (const OptionalLayerPart *overlay : {&parts().selectionOverlay, &parts().peerOverlay, &parts().dockOverlay}) {
        if (*overlay)
            (*overlay)->cornerRadius = radius;
    }
}

// Lays out a plain card from its thumbnail size. For 162 by 116 the bounds are 162 by 146 and the
// title box is 144 by 16 at (9, 123), leaving 9 points at each side and 7 above and below. Parts
// measured from the bounds follow, so the bounds are set first.
void CardLayer::setCardGeometry(double width, double thumbHeight)
{
    // An infinite or undefined size counts as 0 and a negative one is raised to 0, so no frame
    // gets a negative or undefined extent. The title width is held at 0 in the same way for cards
    // narrower than 18 points.
    width = std::isfinite(width) ? qMax(0.0, width) : 0;
    thumbHeight = std::isfinite(thumbHeight) ? qMax(0.0, thumbHeight) : 0;
    setBoundsSize(QSizeF(width, thumbHeight + 30));
    m_bodyFrame = bounds();
    m_thumbFrame = QRectF(0, 0, width, thumbHeight);
    m_titleFrame = QRectF(9, thumbHeight + 7, qMax(0.0, width - 18), 16);
    for (const OptionalLayerPart *overlay : {&parts().selectionOverlay, &parts().peerOverlay, &parts().dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    // The centre lies 7 points inside the right edge at half the height, (155, 73) for a card of
    // 162 by 146. ensurePort uses the same position for a port made later, so the two have to
    // change together.
    if (parts().port)
        parts().port->frame.moveCenter(QPointF(width - 7, (thumbHeight + 30) / 2));
    // A hidden badge is left where it is, because applyMediaAffordance lays it out again before it
    // shows. The same holds for the pills below, which showPill lays out.
    if (parts().playBadge && !parts().playBadge->hidden)
        layoutPlayBadge();
    if (const std::shared_ptr<CardMediaLayer> media = parts().mediaLayer.lock())
        media->placeOnThumbnail(m_thumbFrame);
    if (parts().spacePill && !parts().spacePill->hidden)
        layoutPill(*parts().spacePill, *parts().spacePillGlyph, *parts().spacePillCount, true);
    if (parts().linkPill && !parts().linkPill->hidden)
        layoutPill(*parts().linkPill, *parts().linkPillGlyph, *parts().linkPillCount, false);
    relayoutPeeks();
    changed();
}

// Gives the card a placeholder without a kind when it has none, so that there is something to show
// before apply fills in the file's type. An existing one is kept as it was last configured.
void CardLayer::ensurePlaceholderShown()
{
    if (!m_placeholder)
        m_placeholder = cardLayerSharedPlaceholder(TypePlaceholderLayer());
    m_placeholderHidden = false;
}

// Takes one of three ways. The same facts again only refresh the opacity; facts that differ in
// status or pending move alone update the status parts; anything else lays out the whole card.
// Within the full way the order matters, since later steps read the flags and frames set by
// earlier ones.
void CardLayer::apply(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove,
                      bool calendarRow, std::optional<QSizeF> calendarRowSize, bool thumbnailTile,
                      std::optional<QString> tileDuration)
{
    // Colours are resolved for the appearance in force, so the work has to run under the host's.
    // When the helper returns true it has already run this call through the lambda, and going on
    // would do everything twice.
    if (reenterInAppearance(appearanceHost, [&] {
            apply(ref, displayMode, isPendingMove, calendarRow, calendarRowSize, thumbnailTile, tileDuration);
        }))
        return;
    // A calendar row wins over a tile when both are asked for, and only a tile keeps a duration.
    const bool tile = thumbnailTile && !calendarRow;
    const std::optional<QString> duration = tile ? tileDuration : std::nullopt;
    const AppliedKey key = AppliedKey::of(ref, displayMode, isPendingMove, calendarRow, calendarRowSize, tile);
    // The applied duration is the one the extras keep (none without them).
    const bool drawn = parts().tileDuration == duration && (m_hasThumbnail || m_placeholder);
    // An equal key is not enough to stop here. The tile duration is not part of the key, and a
    // card with neither picture nor placeholder still has to get one.
    if (m_hasAppliedKey && m_appliedKey == key && drawn) {
        refreshOpacity();
        return;
    }
    if (drawn && m_hasAppliedKey && sameButStatus(m_appliedKey, key)) {
        // Only the file's state moved (a folder went away or came back): the geometry and the placeholder stand.
        ++m_fullApplyCount;
        ++m_statusApplyCount;
        LayerTransaction transaction;
        transaction.setDisableActions(true);
        // A request for a picture that the key held asked with the file's old state: it keeps what it asked.
        setAppliedKey(key);
        applyStatus(ref, displayMode, isPendingMove, tile);
        refreshOpacity();
        changed();
        return;
    }
    ++m_fullApplyCount;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    setAppliedKey(key);
    // These three are stored before any layout because the steps below read them: thumbGravity
    // needs mode and file type, and the tile flag steers the duration label, status badge, pills
    // and port.
    m_displayMode = packedEnum(displayMode);
    m_fileType = packedEnum(ref.fileType);
    m_isThumbnailTile = tile;
    // A card without extras and without a duration stays bare. Where extras exist the value is
    // written even when it is empty, which clears the duration of an earlier tile.
    if (duration || m_extras)
        extras().tileDuration = duration;

    const QSizeF thumb = CanvasLayout::thumbSize(ref.aspectRatio, displayMode);
    // A calendar row gets a thumbnail height of 0, which makes paintBodyUnderTitle skip the
    // thumbnail area. The bounds set here are replaced by the row's own size in applyCalendarRow.
    if (calendarRow)
        setCardGeometry(162, 0);
    else
        setCardGeometry(thumb.width(), thumb.height());

    // Elsewhere a set path is the mark of a calendar row: it turns off shadow and pills and moves
    // the port to the edge. It has to be in place before applyCalendarRow, whose icon is chosen
    // from it, and it is cleared when the layer goes back to showing a card.
    if (calendarRow || m_extras) {
        extras().calendarFilePath = calendarRow ? std::optional<QString>(ref.currentPath) : std::nullopt;
        extras().calendarFileType = calendarRow ? std::optional<FileType>(ref.fileType) : std::nullopt;
    }
    m_titleAlignment = (calendarRow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    m_titleWraps = false;

    if (!calendarRow) {
        if (parts().calendarIcon)
            parts().calendarIcon->hidden = true;
        if (tile) {
            applyTileGeometry();
        } else {
            m_dividerHidden = false;
            setCornerRadius(10);
        }
    } else {
        applyCalendarRow(calendarRowSize);
    }
    // Takes back what applyTileGeometry set, for a layer that showed a tile before and now shows a
    // card or a calendar row.
    if (!tile) {
        m_thumbCornerRadius = 10;
        m_thumbTopCornersOnly = true;
        m_titleHidden = false;
        hideAndRemove(parts().tileNameTag);
        hideAndRemove(parts().tileNameText);
        hideAndRemove(parts().tileDurationBackground);
        hideAndRemove(parts().tileDurationText);
    }
    m_thumbGravity = thumbGravity();
    if (m_hasThumbnail) {
        m_placeholderHidden = true;
    } else {
        ensurePlaceholderShown();
        // The placeholder may be shared, so a copy is configured. If the copy comes out equal, the
        // old pointer stays, and with it the address that sharedFaceStart puts in its key.
        TypePlaceholderLayer placeholder = *m_placeholder;
        placeholder.configure(ref.fileType, ref.currentPath, ref.id);
        placeholder.refreshAppearance(currentDrawingAppearance());
        if (!(placeholder == *m_placeholder))
            m_placeholder = cardLayerSharedPlaceholder(placeholder);
    }

    applyStatus(ref, displayMode, isPendingMove, tile);
    // A tile shows none of these. Passing the stored counts through again hides the pills, because
    // showPill refuses tiles, while the counts themselves stay stored.
    if (tile) {
        setPortVisible(false);
        applySpaceCount(m_spaceCount);
        applyAssociationCount(m_associationCount);
        hideAndRemove(parts().referenceGlyph);
    }
    refreshOpacity();
    changed();
}

// Takes over the two status fields of the next key and compares the rest as a whole. The same path
// going from present to missing gives true; a new path gives false, whatever the status.
bool CardLayer::sameButStatus(const AppliedKey &applied, const AppliedKey &next)
{
    AppliedKey withStatus = applied;
    withStatus.status = next.status;
    withStatus.isPendingMove = next.isPendingMove;
    return withStatus == next;
}

// Only stores the status opacity. The shadow and the painted body take it up in refreshOpacity,
// which apply calls after this on both ways that lead here.
void CardLayer::applyStatus(const FileRefRecord &ref, CardRecord::DisplayMode displayMode, bool isPendingMove,
                            bool tile)
{
    m_isPending = isPendingMove;
    const std::optional<CardStatusPresentation> presentation = cardStatusPresentation(ref.status, isPendingMove);
    m_hasStatusPresentation = presentation.has_value();
    // The 0 has no meaning of its own: the value may be read only while m_hasStatusPresentation is
    // true.
    m_statusPresentation = presentation ? packedEnum(*presentation) : 0;
    switch (ref.status) {
    case FileRefRecord::Status::Missing:
    case FileRefRecord::Status::Trashed:
        m_statusOpacity = float(C::missingCardAlpha);
        break;
    default:
        m_statusOpacity = 1;
    }
    refreshStatusIcon();
    // A tile never offers playback; a card does while its file can be played.
    applyMediaAffordance(!tile && PlayableMedia::cardAffordanceAvailable(displayMode, ref.status, ref.currentPath));
}

// Sets the bounds itself instead of going through setCardGeometry, so the body frame, port,
// outlines and peeks have to be moved here as well. Without a size the row is 126 by 28.
void CardLayer::applyCalendarRow(const std::optional<QSizeF> &size)
{
    const QSizeF rowSize = size.value_or(QSizeF(126, 28));
    setBoundsSize(rowSize);
    m_bodyFrame = bounds();
    // On a row the port is centred on the right edge itself, so half of it lies outside; on a card
    // it sits 7 points further in.
    if (parts().port)
        parts().port->frame.moveCenter(QPointF(bounds().right(), bounds().center().y()));
    for (const OptionalLayerPart *overlay : {&parts().selectionOverlay, &parts().peerOverlay, &parts().dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    setCornerRadius(6);
    m_dividerHidden = true;
    if (!parts().calendarIcon) {
        extras().calendarIcon = LayerPart();
        parts().calendarIcon->gravity = ImageGravity::ResizeAspect;
    }
    showInTree(*parts().calendarIcon);
    const qreal w = rowSize.width();
    const qreal h = rowSize.height();
    // Up to 28 points high, icon and title share a line: a row of 126 by 28 has its icon at (4, 7)
    // and a title box of 100 by 20 at (22, 4). A taller row, say 126 by 50, has its icon at (4, 4)
    // and the title wrapping beneath it in a box of 118 by 28 at (4, 22).
    if (h > 28) {
        parts().calendarIcon->frame = QRectF(4, 4, 14, 14);
        m_titleFrame = QRectF(4, 22, qMax(0.0, w - 8), qMax(0.0, h - 22));
        m_titleWraps = true;
    } else {
        parts().calendarIcon->frame = QRectF(4, (h - 14) / 2, 14, 14);
        m_titleFrame = QRectF(22, 4, qMax(0.0, w - 26), qMax(0.0, h - 8));
        m_titleWraps = false;
    }
    refreshCalendarIcon();
    relayoutPeeks();
}

// The thumbnail takes the whole square, with all four corners rounded, and the title and divider
// go. Duration and name tag are placed after the bounds are set, since both are measured from the
// lower edge.
void CardLayer::applyTileGeometry()
{
    setBoundsSize(QSizeF(80, 80));
    m_bodyFrame = bounds();
    m_thumbFrame = bounds();
    m_thumbCornerRadius = 6;
    m_thumbTopCornersOnly = false;
    m_dividerHidden = true;
    m_titleHidden = true;
    setCornerRadius(6);
    for (const OptionalLayerPart *overlay : {&parts().selectionOverlay, &parts().peerOverlay, &parts().dockOverlay}) {
        if (*overlay)
            (*overlay)->frame = bounds();
    }
    layoutTileDuration();
    layoutTileNameTag();
    relayoutPeeks();
}

// Makes, fills and places the duration label, or hides it where there is no tile or no duration.
// Text 21.3 points wide is rounded up to 22 and padded to 30, which puts the label at (46, 60) on
// a tile of 80 by 80, 4 points from the right and lower edges.
void CardLayer::layoutTileDuration()
{
    if (reenterInAppearance(appearanceHost, [this] { layoutTileDuration(); }))
        return;
    if (!m_isThumbnailTile || !parts().tileDuration) {
        hideAndRemove(parts().tileDurationBackground);
        hideAndRemove(parts().tileDurationText);
        return;
    }
    if (!parts().tileDurationBackground) {
        extras().tileDurationBackground = LayerPart();
        parts().tileDurationBackground->cornerRadius = 4;
        parts().tileDurationBackground->zPosition = 2;
        extras().tileDurationText = cardTextPart(DesignTokens::Fonts::captionDigits(), QColor());
        parts().tileDurationText->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
    parts().tileDurationBackground->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    parts().tileDurationText->textColor = resolvedForDrawing(C::mediaPlayBadgeGlyph());
    parts().tileDurationText->text = *parts().tileDuration;
    const qreal labelWidth =
        std::ceil(m_measurer->size(*parts().tileDuration, DesignTokens::Fonts::captionDigits()).width()) + 8;
    parts().tileDurationBackground->frame = QRectF(bounds().width() - 4 - labelWidth, bounds().height() - 4 - 16,
                                             labelWidth, 16);
    const qreal p = fontPixelSize(DesignTokens::Fonts::captionDigits());
    // Relative to the label's background, whose top left corner is added when painting. With a
    // font of 10 pixels the text box starts at y 2.
    parts().tileDurationText->frame = QRectF(0, (16 - p) / 2 - 1, labelWidth, 16);
    showInTree(*parts().tileDurationBackground);
    showInTree(*parts().tileDurationText);
}

// Shows the title across the foot of a tile, or hides the tag. Colours and text are set at each
// showing, so refreshAppearance can call this again to renew a visible tag. A layer that is no
// tile gets no tag even when asked for one.
void CardLayer::setTileNameTagVisible(bool visible)
{
    if (reenterInAppearance(appearanceHost, [this, visible] { setTileNameTagVisible(visible); }))
        return;
    if (!visible || !m_isThumbnailTile) {
        hideAndRemove(parts().tileNameTag);
        hideAndRemove(parts().tileNameText);
        decorationsChanged();
        return;
    }
    if (!parts().tileNameTag) {
        extras().tileNameTag = LayerPart();
        parts().tileNameTag->cornerRadius = 6;
        parts().tileNameTag->bottomCornersOnly = true;
        parts().tileNameTag->zPosition = 3;
        extras().tileNameText = cardTextPart(DesignTokens::Fonts::caption(), QColor());
        parts().tileNameText->elide = Qt::ElideMiddle;
    }
    parts().tileNameTag->background = resolvedForDrawing(C::panelBackground());
    parts().tileNameText->textColor = resolvedForDrawing(C::textPrimary());
    parts().tileNameText->text = m_titleText;
    layoutTileNameTag();
    showInTree(*parts().tileNameTag);
    showInTree(*parts().tileNameText);
    decorationsChanged();
}

// The tag is a strip of 18 points along the lower edge. The text box is as high as the font's
// ascent and descent rounded up, at most 18, so its top never gets above the strip: a height of 12
// puts it at y 3. On a tile 80 wide the text has 72 points.
void CardLayer::layoutTileNameTag()
{
    if (!parts().tileNameTag)
        return;
    parts().tileNameTag->frame = QRectF(0, bounds().height() - 18, bounds().width(), 18);
    const QFontMetricsF metrics(DesignTokens::Fonts::caption());
    const qreal t = qMin(std::ceil(metrics.ascent() + metrics.descent()), 18.0);
    parts().tileNameText->frame = QRectF(4, (18 - t) / 2, qMax(bounds().width() - 8, 0.0), t);
}

// Sets border, shadow, ring and lift for a state, then reports no more than what changed. From
// normal to selected the border and shadow stay equal and only the ring appears, so the drawn face
// beneath is kept. From normal to hover the border grows from 0.5 to 1.5 and the face has to be
// drawn again.
void CardLayer::setInteraction(InteractionState state, bool reduceMotion)
{
    if (reenterInAppearance(appearanceHost, [this, state, reduceMotion] { setInteraction(state, reduceMotion); }))
        return;
    m_currentInteraction = state;
    // What the face beneath the decorations shows: a change of the ring alone leaves it as it is.
    const qreal borderWidthBefore = m_borderWidth;
    const QColor borderColorBefore = m_borderColor;
    const qreal shadowOffsetBefore = m_shadowOffsetY;
    const qreal shadowRadiusBefore = m_shadowRadius;
    LayerTransaction transaction;
    if (reduceMotion) {
        transaction.setDisableActions(true);
    } else {
        transaction.setDuration(DesignTokens::Motion::micro);
        static const TimingCurve micro = TimingCurve::fromEasing(DesignTokens::Motion::microCurve());
        transaction.setTiming(micro);
    }
    if (state == InteractionState::Dragging)
        setPortVisible(false);
    const bool dragging = state == InteractionState::Dragging;
    if (!dragging)
        setDrawingZLift(0); // back at its own depth once the drag lets it go
    const ShadowSpec &spec = dragging ? DesignTokens::Shadows::lifted : DesignTokens::Shadows::card;
    // A calendar row casts no shadow, and a faded status weakens the shadow along with the body.
    // refreshOpacity works out the same value, so a change to the rule belongs in both.
    const qreal shadow = parts().calendarFilePath ? 0 : spec.opacity(currentDrawingAppearance()) * m_statusOpacity;
    if (shadowOpacity() != shadow)
        setShadowOpacity(shadow);
    m_shadowOffsetY = float(spec.y);
    m_shadowRadius = float(spec.blur);
    switch (state) {
    case InteractionState::Normal:
    case InteractionState::Selected:
        m_borderWidth = 0.5;
        m_borderColor = resolvedForDrawing(C::hairline());
        break;
    case InteractionState::Hover:
        m_borderWidth = 1.5;
        m_borderColor = resolvedForDrawing(C::accent());
        break;
    // A lifted card keeps the border width and colour of the state it was picked up in. Only a
    // fully transparent colour is replaced, so that the card has an edge while it moves.
    case InteractionState::Dragging:
        if (m_borderColor.alpha() == 0)
            m_borderColor = resolvedForDrawing(C::hairline());
        break;
    }
    const OptionalLayerPart &ring = parts().selectionOverlay;
    const bool ringShownBefore = ring && ring->visible();
    const qreal ringWidthBefore = ring ? ring->borderWidth : 0;
    // Selection shows the ring, and dragging keeps one that is already visible, so a selected card
    // carries it along. In the remaining cases the ring is taken away.
    if (state == InteractionState::Selected) {
        LayerPart &overlay = ensureSelectionOverlay();
        showInTree(overlay);
        overlay.borderWidth = 2;
    } else if (state != InteractionState::Dragging || !(parts().selectionOverlay && parts().selectionOverlay->visible())) {
        if (parts().selectionOverlay) {
            parts().selectionOverlay->borderWidth = 0;
            hideAndRemove(parts().selectionOverlay);
        }
    }
    const QTransform target = dragging ? liftedTransform(boundsSize()) : QTransform();
    if (transform() != target)
        setTransform(target);
    // Looked up again instead of through the earlier reference: ensureSelectionOverlay may just
    // have made the extras, and then the ring lives in another object than the one looked at
    // before.
    const bool ringShown = parts().selectionOverlay && parts().selectionOverlay->visible();
    const qreal ringWidth = parts().selectionOverlay ? parts().selectionOverlay->borderWidth : 0;
    if (m_borderWidth != borderWidthBefore || m_borderColor != borderColorBefore
        || m_shadowOffsetY != shadowOffsetBefore || m_shadowRadius != shadowRadiusBefore)
        changed();
    else if (ringShown != ringShownBefore || ringWidth != ringWidthBefore)
        decorationsChanged();
}

// Frame, radius and colours are set only when the ring is made. After that the geometry methods
// and refreshAppearance keep them up to date, so a new place that changes the card's size or
// corners has to include the ring.
LayerPart &CardLayer::ensureSelectionOverlay()
{
    if (!parts().selectionOverlay) {
        extras().selectionOverlay = LayerPart();
        parts().selectionOverlay->cornerRadius = m_cornerRadius;
        parts().selectionOverlay->background = resolvedForDrawing(C::accentSoft());
        parts().selectionOverlay->borderColor = resolvedForDrawing(C::accent());
        parts().selectionOverlay->zPosition = 3;
        parts().selectionOverlay->frame = bounds();
    }
    return *parts().selectionOverlay;
}

// Serves both the peer and the dock outline. The caller passes a slot out of extras(), since this
// writes into it, and the depth that sets the two apart. No fill is set, only a border at 55
// percent opacity.
LayerPart &CardLayer::ensureOverlay(OptionalLayerPart &overlay, qreal z)
{
    if (!overlay) {
        overlay = LayerPart();
        overlay->cornerRadius = m_cornerRadius;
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
    if (!on && !(parts().peerOverlay && parts().peerOverlay->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, on] { setAssociationPeer(on); }))
        return;
    // Only switching on goes through extras(); switching off reads through parts(), so it never
    // makes a set of parts on a bare card.
    if (on)
        showInTree(ensureOverlay(extras().peerOverlay, 4));
    else
        hideAndRemove(parts().peerOverlay);
    decorationsChanged();
}

void CardLayer::setAppDockCoverageEmphasis(bool on)
{
    // Parking clears this on every layer: one that shows nothing keeps its drawn face.
    if (!on && !(parts().dockOverlay && parts().dockOverlay->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, on] { setAppDockCoverageEmphasis(on); }))
        return;
    if (on)
        showInTree(ensureOverlay(extras().dockOverlay, 5));
    else
        hideAndRemove(parts().dockOverlay);
    decorationsChanged();
}

// The starting centre repeats the rules of setCardGeometry and applyCalendarRow, which move a port
// that exists already. All three have to agree, or the port would jump at the next layout.
LayerPart &CardLayer::ensurePort()
{
    if (!parts().port) {
        extras().port = LayerPart();
        parts().port->frame = QRectF(0, 0, 10, 10);
        parts().port->cornerRadius = 5;
        parts().port->background = resolvedForDrawing(C::accent());
        parts().port->borderWidth = 1.5;
        parts().port->borderColor = resolvedForDrawing(C::cardBackground());
        parts().port->zPosition = 6;
        parts().port->frame.moveCenter(parts().calendarFilePath ? QPointF(bounds().right(), bounds().center().y())
                                                    : QPointF(bounds().width() - 7, bounds().height() / 2));
    }
    return *parts().port;
}

void CardLayer::setPortVisible(bool visible)
{
    // Parking clears this on every layer: one that shows nothing keeps its drawn face.
    if (!visible && !(parts().port && parts().port->visible()))
        return;
    if (reenterInAppearance(appearanceHost, [this, visible] { setPortVisible(visible); }))
        return;
    // A tile has no port, so asking it to show one hides any that is left over.
    if (visible && !m_isThumbnailTile)
        showInTree(ensurePort());
    else
        hideAndRemove(parts().port);
    decorationsChanged();
}

void CardLayer::setSearchDimmed(bool dimmed)
{
    if (m_searchDimmed == dimmed)
        return;
    m_searchDimmed = dimmed;
    refreshOpacity();
}

// Two opacities are kept apart. Search dimming goes to the layer as a whole, while the status
// opacity goes to the body alone, so the badge of a missing file stays at full strength on its
// faded card.
void CardLayer::refreshOpacity()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshOpacity(); }))
        return;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    setOpacity(m_searchDimmed ? C::searchDimAlpha : 1.0);
    // The shadow follows the current interaction, so that a refresh in the middle of a drag does
    // not put the resting shadow under a lifted card.
    const ShadowSpec &spec = m_currentInteraction == InteractionState::Dragging ? DesignTokens::Shadows::lifted
                                                                                : DesignTokens::Shadows::card;
    setShadowOpacity(parts().calendarFilePath ? 0 : spec.opacity(currentDrawingAppearance()) * m_statusOpacity);
    // Only a new body opacity changes the painted face; the rest is the item's.
    if (m_bodyOpacity != m_statusOpacity) {
        m_bodyOpacity = m_statusOpacity;
        changed();
    }
}

// Draws the badge from the stored presentation: a missing file gets an exclamation mark on the
// warning colour, the other case an arrow on the panel colour. Everything but the fixed shape is
// set at each call, which is why refreshAppearance can use this to renew the colours.
void CardLayer::refreshStatusIcon()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshStatusIcon(); }))
        return;
    if (!m_hasStatusPresentation) {
        hideAndRemove(parts().badge);
        hideAndRemove(parts().statusGlyph);
        changed();
        return;
    }
    const bool missing = CardStatusPresentation(m_statusPresentation) == CardStatusPresentation::FileMissing;
    const QString symbol = missing ? QStringLiteral("exclamationmark") : QStringLiteral("arrow.right");
    const QColor glyphColor = resolvedForDrawing(missing ? C::onStatusMissing() : C::textSecondary());
    if (!parts().badge) {
        extras().badge = LayerPart();
        parts().badge->cornerRadius = 8;
        parts().badge->borderWidth = 0.5;
        parts().badge->zPosition = 2;
        extras().statusGlyph = LayerPart();
        parts().statusGlyph->gravity = ImageGravity::ResizeAspect;
        parts().statusGlyph->zPosition = 2;
    }
    parts().badge->background = resolvedForDrawing(missing ? C::statusMissing() : C::panelBackground());
    parts().badge->borderColor = resolvedForDrawing(C::hairline());
    parts().badge->frame = m_isThumbnailTile ? QRectF(4, 4, 16, 16) : QRectF(7, 7, 16, 16);
    // In the card's coordinates, not the badge's, so it is painted without an offset. A badge at
    // (7, 7) of 16 by 16 gives a glyph box of 10 by 10 at (10, 10).
    parts().statusGlyph->frame = parts().badge->frame.adjusted(3, 3, -3, -3);
    parts().statusGlyph->image = cachedGlyph(statusGlyphCache(), symbol + appearanceName(), symbol, 10,
                                       SymbolWeight::Semibold, glyphColor);
    showInTree(*parts().badge);
    showInTree(*parts().statusGlyph);
    changed();
}

void CardLayer::refreshCalendarIcon()
{
    if (reenterInAppearance(appearanceHost, [this] { refreshCalendarIcon(); }))
        return;
    if (!parts().calendarIcon || !parts().calendarFilePath)
        return;
    const QFileInfo info(*parts().calendarFilePath);
    const QString symbol = FileTypeSymbol::name(info.fileName(), parts().calendarFileType);
    // The suffix is compared in lower case, so "A.PDF" gets the PDF colour as well.
    const QColor color = info.suffix().toLower() == QLatin1String("pdf") ? resolvedForDrawing(C::chipPdf().fg)
                                                                          : resolvedForDrawing(C::accent());
    parts().calendarIcon->image = SymbolRaster::image(symbol, 14, SymbolWeight::Regular, color);
    parts().calendarIcon->gravity = ImageGravity::ResizeAspect;
    changed();
}

// The width is the count's text plus 26: 6 before the glyph, 11 for it, 3 between, and 6 after the
// text. A count 7 points wide on a card with a thumbnail of 162 by 116 gives a pill of 33 by 16,
// at (122, 93) on the right or (7, 93) on the left, 7 points above the thumbnail's lower edge.
// Glyph and count are placed relative to the pill.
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

// Serves both pills: the link pill at the left with the association count and the space pill at
// the right with the space count. Calendar rows and tiles show neither, whatever the count.
void CardLayer::showPill(bool show, bool link)
{
    if (!show || parts().calendarFilePath || m_isThumbnailTile) {
        const OptionalLayerPart &pill = link ? parts().linkPill : parts().spacePill;
        // A pill that is not shown stays unshown without a change: the drawn face is kept (every snapshot a space
        // shows tells each card its counts again).
        if (!pill || (pill->hidden && !pill->inTree))
            return;
        // Hiding the pill is enough: its glyph and count keep their own flags, and paintBeneath
        // draws them only with a visible pill.
        hideAndRemove(pill);
        changed();
        return;
    }
    Extras &own = extras();
    OptionalLayerPart &pill = link ? own.linkPill : own.spacePill;
    OptionalLayerPart &glyph = link ? own.linkPillGlyph : own.spacePillGlyph;
    OptionalLayerPart &count = link ? own.linkPillCount : own.spacePillCount;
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
    // Has to be set before layoutPill, which measures this text to find the pill's width.
    count->text = QString::number(link ? m_associationCount : m_spaceCount);
    layoutPill(*pill, *glyph, *count, !link);
    showInTree(*pill);
    changed();
}

// The space pill appears from two spaces on, while the association pill below appears from one.
// Both counts are stored even when the pill cannot show, because apply passes them through again.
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

// Shows the branch glyph from a count of two on and makes room for it in a calendar row, where
// glyph and title share a line.
void CardLayer::applyReferenceCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { applyReferenceCount(count); }))
        return;
    const QRectF titleBefore = m_titleFrame;
    if (parts().calendarFilePath) {
        // Worked out from the bounds each time, not from the present width, so repeated calls do
        // not shrink the title further. In a row 126 wide with the title at 22 it is 100, and 79
        // beside a glyph: the title then ends at 101 and the glyph starts at 105.
        qreal width = qMax(0.0, bounds().width() - m_titleFrame.left() - 4);
        if (count > 1)
            width -= 21;
        m_titleFrame.setWidth(qMax(0.0, width));
    }
    if (count > 1 && !m_isThumbnailTile) {
        if (!parts().referenceGlyph) {
            extras().referenceGlyph = LayerPart();
            parts().referenceGlyph->gravity = ImageGravity::ResizeAspect;
            parts().referenceGlyph->zPosition = 1;
        }
        parts().referenceGlyph->image = referenceGlyphImage();
        const qreal y = parts().calendarFilePath ? (bounds().height() - 14) / 2 : 7;
        parts().referenceGlyph->frame = QRectF(bounds().width() - 21, y, 14, 14);
        showInTree(*parts().referenceGlyph);
    } else {
        // A glyph that is not shown, beside a title that keeps its width, is no change: the drawn face is kept.
        const bool glyphShown = parts().referenceGlyph && (!parts().referenceGlyph->hidden || parts().referenceGlyph->inTree);
        if (!glyphShown && m_titleFrame == titleBefore)
            return;
        hideAndRemove(parts().referenceGlyph);
    }
    changed();
}

void CardLayer::setOverlapCount(int count)
{
    if (reenterInAppearance(appearanceHost, [this, count] { setOverlapCount(count); }))
        return;
    // One peek for each card beneath, two at most: a count of 1 or less gives 0, 2 gives 1, and 3
    // or more gives 2.
    const int k = qMin(qMax(count - 1, 0), 2);
    if (k == m_overlapPeekCount)
        return;
    m_overlapPeekCount = k;
    // Peeks are only ever added. When the count falls, relayoutPeeks hides the surplus ones, and
    // they come back when it rises.
    while (int(parts().peeks.size()) < k) {
        LayerPart peek;
        peek.cornerRadius = 10;
        peek.borderWidth = 0.5;
        peek.background = resolvedForDrawing(C::cardBackground());
        peek.borderColor = resolvedForDrawing(C::cardOverlapStroke());
        peek.zPosition = -1;
        extras().peeks.push_back(peek);
    }
    relayoutPeeks();
    changed();
}

// Each peek has the card's size and is shifted 4 points further right and down than the one
// before: (4, 4), then (8, 8). It depends on the bounds and on m_overlapPeekCount, so it has to
// run after a change to either.
void CardLayer::relayoutPeeks()
{
    if (!m_extras)
        return;
    for (int i = 0; i < int(m_extras->peeks.size()); ++i) {
        LayerPart &peek = m_extras->peeks[size_t(i)];
        peek.hidden = i >= m_overlapPeekCount;
        peek.frame = bounds().translated(4 * (i + 1), 4 * (i + 1));
    }
}

QPainterPath CardLayer::shadowPath() const
{
    // Built when asked, from what `paintShadow` draws: a path kept on every card would cost more than the rest of
    // its geometry, and the shadow itself is drawn from the same frames.
    QPainterPath path;
    const qreal r = m_cornerRadius;
    for (const LayerPart &peek : parts().peeks) {
        if (!peek.hidden)
            path.addRoundedRect(peek.frame, r, r);
    }
    path.addRoundedRect(bounds(), r, r);
    return path;
}

// Dropping the applied key makes the next apply run in full, even for the same file. A pending
// request that lives in the key is given its own copy first, as it would be lost with it.
void CardLayer::clearStaleThumbnail()
{
    m_thumbnail.reset();
    m_hasThumbnail = false;
    ensurePlaceholderShown();
    detachPendingThumbnailRequest();
    m_appliedKey = {};
    m_hasAppliedKey = false;
    changed();
}

// Returns a reference to one fixed empty value when there is no thumbnail. A reference to a real
// image holds only until the thumbnail is replaced or dropped.
const std::optional<QImage> &CardLayer::thumbImage() const
{
    static const std::optional<QImage> none;
    return m_thumbnail ? m_thumbnail->image : none;
}

CardLayer::Thumbnail &CardLayer::thumbnail()
{
    if (!m_thumbnail)
        m_thumbnail = std::make_unique<Thumbnail>();
    return *m_thumbnail;
}

// The thumbnail object goes only when it has neither an image nor a key, since either one may
// exist without the other.
void CardLayer::releaseEmptyThumbnail()
{
    if (m_thumbnail && !m_thumbnail->image && !m_thumbnail->appliedKey)
        m_thumbnail.reset();
}

const std::optional<QString> &CardLayer::appliedThumbnailKey() const
{
    static const std::optional<QString> none;
    return m_thumbnail ? m_thumbnail->appliedKey : none;
}

void CardLayer::setAppliedThumbnailKey(const QString &key)
{
    thumbnail().appliedKey = key;
}

void CardLayer::clearAppliedThumbnailKey()
{
    if (m_thumbnail)
        m_thumbnail->appliedKey.reset();
    releaseEmptyThumbnail();
}

// A preview shows the whole picture inside its area; the other modes, and tiles in any mode, fill
// the area and cut what sticks out.
ImageGravity CardLayer::thumbGravity() const
{
    if (displayMode() == CardRecord::DisplayMode::Preview && !m_isThumbnailTile)
        return ImageGravity::ResizeAspect;
    // A document's picture is its first page from the top: cut, it keeps its title and first lines.
    return FileType(m_fileType) == FileType::Doc ? ImageGravity::ResizeAspectFillTop : ImageGravity::ResizeAspectFill;
}

void CardLayer::setThumbnail(const QImage &image)
{
    // The cache key tells whether both are the same image data, as with copies of one QImage.
    // Equal pixels loaded a second time have another key and are taken as a new picture.
    if (m_hasThumbnail && thumbImage() && thumbImage()->cacheKey() == image.cacheKey()) {
        m_placeholderHidden = true;
        return;
    }
    thumbnail().image = image;
    m_thumbGravity = thumbGravity();
    m_hasThumbnail = true;
    m_placeholderHidden = true;
    changed();
}

// Shows or hides the playback badge over the thumbnail. The glyph image is made here only when
// there is none yet; later changes between play and pause go through setMediaPlaying.
void CardLayer::applyMediaAffordance(bool available)
{
    if (reenterInAppearance(appearanceHost, [this, available] { applyMediaAffordance(available); }))
        return;
    if (!available) {
        // The playing state is reset before the badge goes, so that a badge shown again later
        // starts with the play triangle.
        setMediaPlaying(false);
        hideAndRemove(parts().playBadge);
        hideAndRemove(parts().playGlyph);
        changed();
        return;
    }
    if (!parts().playBadge) {
        extras().playBadge = LayerPart();
        parts().playBadge->cornerRadius = 28;
        parts().playBadge->zPosition = 1;
        extras().playGlyph = LayerPart();
        parts().playGlyph->gravity = ImageGravity::ResizeAspect;
    }
    parts().playBadge->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    if (!parts().playGlyph->image)
        parts().playGlyph->image = playGlyphImage(m_isMediaPlaying);
    showInTree(*parts().playBadge);
    showInTree(*parts().playGlyph);
    layoutPlayBadge();
    changed();
}

// Centring 22 points within 56 leaves 17 on each side. The glyph's frame is relative to the badge,
// so only the badge moves with the thumbnail.
void CardLayer::layoutPlayBadge()
{
    if (!parts().playBadge)
        return;
    parts().playBadge->frame = mediaPlayBadgeRect();
    // The play triangle sits 2 points right of centre; the pause bars are centred.
    parts().playGlyph->frame = m_isMediaPlaying ? QRectF(17, 17, 22, 22) : QRectF(19, 17, 22, 22);
}

void CardLayer::setMediaPlaying(bool playing)
{
    if (playing == m_isMediaPlaying)
        return;
    m_isMediaPlaying = playing;
    if (parts().playGlyph)
        parts().playGlyph->image = playGlyphImage(playing);
    if (parts().playBadge)
        layoutPlayBadge();
    changed();
    // Told last, when glyph and frames already fit the new state, so that whatever the media layer
    // reads from the card is current.
    if (const std::shared_ptr<CardMediaLayer> media = parts().mediaLayer.lock())
        media->badgeChanged();
}

// The card keeps only a weak reference, so the caller has to keep the media layer alive. A layer
// that is already on the card is left alone; any other case first removes the previous one, so two
// never lie on the thumbnail at once.
void CardLayer::attachMediaLayer(const std::shared_ptr<CardMediaLayer> &media)
{
    Q_ASSERT(media);
    const std::shared_ptr<CardMediaLayer> previous = parts().mediaLayer.lock();
    if (previous == media && media->isOnCard())
        return;
    if (previous)
        previous->removeFromCard();
    media->placeOnThumbnail(m_thumbFrame);
    extras().mediaLayer = media;
}

void CardLayer::detachMediaLayer()
{
    if (const std::shared_ptr<CardMediaLayer> media = parts().mediaLayer.lock())
        media->removeFromCard();
    if (m_extras)
        m_extras->mediaLayer.reset();
}

bool CardLayer::hasAttachedMediaLayer() const
{
    const std::shared_ptr<CardMediaLayer> media = parts().mediaLayer.lock();
    return media && media->isOnCard();
}

void CardLayer::paintMediaBadge(QPainter &painter) const
{
    if (!parts().playBadge || !parts().playBadge->visible())
        return;
    parts().playBadge->paint(painter, *m_measurer);
    parts().playGlyph->paint(painter, *m_measurer, parts().playBadge->frame.topLeft());
}

// Centres the badge in the thumbnail area: for 162 by 116 its corner is at (53, 30).
QRectF CardLayer::mediaPlayBadgeRect() const
{
    return QRectF((bounds().width() - 56) / 2, (thumbHeight() - 56) / 2, 56, 56);
}

// Resolves the stored colours again after a switch between light and dark. Parts take their
// colours when they are made or shown, so a new coloured part needs a place here, or it would keep
// the old look until it is next set.
void CardLayer::refreshAppearance()
{
    const Appearance appearance = currentDrawingAppearance();
    if (packedEnum(appearance) == m_renderedAppearance)
        return;
    m_renderedAppearance = packedEnum(appearance);
    if (m_extras) {
        for (LayerPart &peek : m_extras->peeks) {
            peek.background = resolvedForDrawing(C::cardBackground());
            peek.borderColor = resolvedForDrawing(C::cardOverlapStroke());
        }
    }
    // The title font is carried over, as only the colours depend on the appearance. The new look
    // has another address when its values differ, which also gives the card another key in
    // sharedFaceStart.
    m_look = Look::shared({resolvedForDrawing(C::cardBackground()), resolvedForDrawing(C::hairlineSoft()),
                           resolvedForDrawing(C::textPrimary()), m_look->titleFont});
    if (parts().selectionOverlay) {
        parts().selectionOverlay->background = resolvedForDrawing(C::accentSoft());
        parts().selectionOverlay->borderColor = resolvedForDrawing(C::accent());
    }
    for (const bool link : {false, true}) {
        const OptionalLayerPart &pill = link ? parts().linkPill : parts().spacePill;
        if (!pill)
            continue;
        pill->background = resolvedForDrawing(C::panelBackground());
        pill->borderColor = resolvedForDrawing(C::hairline());
        (link ? parts().linkPillCount : parts().spacePillCount)->textColor = resolvedForDrawing(C::textSecondary());
        (link ? parts().linkPillGlyph : parts().spacePillGlyph)->image = link ? linkGlyphImage() : pillGlyphImage();
    }
    if (parts().referenceGlyph)
        parts().referenceGlyph->image = referenceGlyphImage();
    if (parts().port) {
        parts().port->background = resolvedForDrawing(C::accent());
        parts().port->borderColor = resolvedForDrawing(C::cardBackground());
    }
    for (const OptionalLayerPart *overlay : {&parts().peerOverlay, &parts().dockOverlay}) {
        if (*overlay)
            (*overlay)->borderColor = resolvedForDrawing(C::accent());
    }
    if (parts().tileDurationBackground) {
        parts().tileDurationBackground->background = resolvedForDrawing(C::mediaPlayBadgeFill());
        parts().tileDurationText->textColor = resolvedForDrawing(C::mediaPlayBadgeGlyph());
    }
    if (parts().playBadge)
        parts().playBadge->background = resolvedForDrawing(C::mediaPlayBadgeFill());
    if (parts().tileNameTag) {
        parts().tileNameTag->background = resolvedForDrawing(C::panelBackground());
        // Only a visible tag is renewed in full, because the call would show a hidden one. A
        // hidden tag gets its text colour when it is next shown.
        if (parts().tileNameTag->visible())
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
    // Applies the present state again to resolve the border colour and the shadow strength;
    // passing true for reduced motion keeps the switch from being animated.
    setInteraction(m_currentInteraction, true);
    changed();
}

// The area that a drawing of the whole card, shadow included, can touch. With a blur of 12 and an
// offset of 4 it reaches 18 points beyond the card and its visible peeks. An empty card gives an
// empty rectangle.
QRectF CardLayer::faceRect() const
{
    QRectF drawn = bounds();
    if (drawn.isEmpty())
        return QRectF();
    for (const LayerPart &peek : parts().peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    // Shadows reach their blur radius around the offset shape; borders draw half outside; two points spare.
    const qreal reach = m_shadowRadius + qAbs(m_shadowOffsetY) + 2;
    QRectF rect = drawn.adjusted(-reach, -reach, reach, reach);
    if (parts().port && parts().port->visible())
        rect = rect.united(parts().port->frame.adjusted(-2, -2, 2, 2));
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
    painter.setOpacity(painter.opacity() * m_bodyOpacity);
    painter.fillRect(frame, m_look->fill);
    if (!m_dividerHidden)
        painter.fillRect(dividerFrame(), m_look->rim);
    if (m_borderColor.alpha() > 0) {
        // A pen of width 0 is cosmetic in Qt: it draws one device pixel wide at any zoom.
        painter.setPen(QPen(m_borderColor, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    painter.restore();
}

// The shadow is painted separately because the body is clipped to a point around the card, which
// would cut the shadow off.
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
    for (const LayerPart &peek : parts().peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    // The body is clipped a point beyond the card and its peeks; a point spare.
    QRectF rect = drawn.adjusted(-2, -2, 2, 2);
    if (parts().port && parts().port->visible())
        rect = rect.united(parts().port->frame.adjusted(-2, -2, 2, 2));
    return rect;
}

// Each visible peek casts its own shadow before the card casts its. The body opacity is not
// applied here, because the shadow opacity set by setInteraction and refreshOpacity already
// includes the status.
void CardLayer::paintShadow(QPainter &painter) const
{
    const QRectF frame = bounds();
    const qreal shadow = presentationShadowOpacity();
    if (frame.isEmpty() || shadow <= 0)
        return;
    // Turned (lifted), the shadow is copied from one drawn turned: nine turned pieces cost several times as much.
    const auto draw = painter.transform().isRotating() ? &ShadowCache::paintTurned : &ShadowCache::paint;
    for (const LayerPart &peek : parts().peeks) {
        if (!peek.hidden)
            draw(painter, peek.frame, m_cornerRadius, m_shadowOffsetY, m_shadowRadius, shadow);
    }
    draw(painter, frame, m_cornerRadius, m_shadowOffsetY, m_shadowRadius, shadow);
}

// The one point of margin holds the outer half of the widest outline, the selection ring of 2
// points. Two peeks on a card of 162 by 146 extend the area to 170 by 154, and the margin makes it
// 172 by 156.
QRectF CardLayer::bodyClipRect() const
{
    QRectF drawn = bounds();
    for (const LayerPart &peek : parts().peeks) {
        if (!peek.hidden)
            drawn = drawn.united(peek.frame);
    }
    return drawn.adjusted(-1, -1, 1, 1);
}

void CardLayer::paintBody(QPainter &painter) const
{
    paintBeneathDecorations(painter);
    paintDecorations(painter);
}

void CardLayer::paintBeneathDecorations(QPainter &painter) const
{
    paintBeneath(painter, Span::Whole);
}

// Gives the key under which cards can share the drawing made by paintFaceStart, or nothing when
// this card's start is its own. Whatever paintShadow and the start of paintBeneath read has to be
// in the key, or two cards that differ would get the same picture. The card's border is left out
// because it is painted with the rest.
std::optional<CardFaceCache::SharedStart> CardLayer::sharedFaceStart() const
{
    // A thumbnail, a visible peek or a play badge is the card's own: its start is drawn with the rest.
    if ((thumbImage() && !thumbImage()->isNull()) || (parts().playBadge && parts().playBadge->visible()))
        return std::nullopt;
    for (const LayerPart &peek : parts().peeks) {
        if (peek.visible())
            return std::nullopt;
    }
    // Everything the start reads: the card's frames and look, its placeholder (kept alive with the drawing, so its
    // address stays its own), and the shadow.
    struct Drawn
    {
        double frames[12];
        double values[6];
        const void *look;
        const void *placeholder;
        qint64 flags;
    } drawn;
    // The struct is compared as raw bytes, so padding the compiler may add has to be zero too, or
    // equal cards would get different keys.
    std::memset(&drawn, 0, sizeof drawn);
    const QRectF rects[] = {bounds(), m_bodyFrame, m_thumbFrame};
    for (int i = 0; i < 3; ++i) {
        drawn.frames[4 * i] = rects[i].x();
        drawn.frames[4 * i + 1] = rects[i].y();
        drawn.frames[4 * i + 2] = rects[i].width();
        drawn.frames[4 * i + 3] = rects[i].height();
    }
    drawn.values[0] = m_bodyOpacity;
    drawn.values[1] = m_cornerRadius;
    drawn.values[2] = m_thumbCornerRadius;
    drawn.values[3] = presentationShadowOpacity();
    drawn.values[4] = m_shadowOffsetY;
    drawn.values[5] = m_shadowRadius;
    // The address is enough: Look::shared gives equal looks one address and never frees them.
    drawn.look = m_look;
    drawn.placeholder = m_placeholder.get();
    // One bit for each flag: a thumbnail with only its top corners rounded under a hidden
    // placeholder, without picture and with the divider shown, gives 1 + 2 = 3.
    drawn.flags = qint64(m_thumbTopCornersOnly) | qint64(m_placeholderHidden) << 1 | qint64(m_hasThumbnail) << 2
                  | qint64(m_dividerHidden) << 3;
    return CardFaceCache::SharedStart{QByteArray(reinterpret_cast<const char *>(&drawn), sizeof drawn),
                                      m_placeholder};
}

// Followed by paintAfterFaceStart it gives what paint draws in one go. A step moved from one span
// to the other has to keep this true, and has to enter the key of sharedFaceStart if it moves
// here.
void CardLayer::paintFaceStart(QPainter &painter) const
{
    paintShadow(painter);
    paintBeneath(painter, Span::Start);
}

void CardLayer::paintAfterFaceStart(QPainter &painter) const
{
    paintBeneath(painter, Span::Rest);
    paintDecorations(painter);
}

// The rest of the face without its decorations, for a caller that draws those apart.
void CardLayer::paintBeneathAfterFaceStart(QPainter &painter) const
{
    paintBeneath(painter, Span::Rest);
}

void CardLayer::paintBodyUnderTitle(QPainter &painter) const
{
    const TextMeasurer &measurer = *m_measurer;
    LayerPart body = contentContainer();
    body.opacity = 1;
    // The card's border waits until paintBeneath has drawn the title and pills, so that it lies on
    // top of them.
    body.borderWidth = 0;
    body.paint(painter, measurer);
    if (m_thumbFrame.height() > 0) {
        LayerPart thumb = thumbLayer();
        thumb.borderWidth = 0;
        thumb.paint(painter, measurer);
        if (m_placeholder && !m_placeholderHidden && !m_hasThumbnail) {
            painter.save();
            // The placeholder fills the whole rectangle it is given, so it is clipped to the
            // thumbnail's outline to follow the rounded corners.
            painter.setClipPath(thumb.outline(m_thumbFrame), Qt::IntersectClip);
            m_placeholder->paint(painter, m_thumbFrame);
            if (m_placeholder->kind() && std::holds_alternative<TypePlaceholderLayer::Document>(*m_placeholder->kind()))
                LayerPart::recordText(painter,
                                      m_placeholder->layout(m_thumbFrame.size()).chip.translated(m_thumbFrame.topLeft()));
            painter.restore();
        }
        if (parts().playBadge)
            parts().playBadge->paint(painter, measurer, m_thumbFrame.topLeft());
        if (parts().playBadge && parts().playBadge->visible())
            parts().playGlyph->paint(painter, measurer, m_thumbFrame.topLeft() + parts().playBadge->frame.topLeft());
        // The same part is used once more, now as a bare outline: without fill and image it leaves
        // the picture and the play badge visible and puts the thin edge over them.
        LayerPart &border = thumb;
        border.borderWidth = 0.5;
        border.background = Qt::transparent;
        border.image.reset();
        border.paint(painter, measurer);
    }
    if (!m_dividerHidden)
        dividerLayer().paint(painter, measurer);
}

// Paints all that lies under the decorations, or one of its two halves. Start covers the peeks and
// the body under the title, Rest everything from the title up, and Whole runs both in the same
// order, so the halves drawn one after the other match it.
void CardLayer::paintBeneath(QPainter &painter, Span span) const
{
    const QRectF frame = bounds();
    if (frame.isEmpty())
        return;
    painter.save();
    // Nothing leaves the card and its peeks.
    painter.setClipRect(bodyClipRect(), Qt::IntersectClip);
    const TextMeasurer &measurer = *m_measurer;
    // Drawn from last to first, so that the peek shifted furthest lies at the bottom and the card
    // comes over them all.
    if (span != Span::Rest) {
        for (auto it = parts().peeks.rbegin(); it != parts().peeks.rend(); ++it)
            it->paint(painter, measurer);
    }

    // The card body: container, thumbnail area and what it holds, at the status opacity.
    painter.save();
    // Multiplied into the painter's opacity rather than set, so that a fade the caller has put on
    // the painter stays in effect.
    painter.setOpacity(painter.opacity() * m_bodyOpacity);
    if (span != Span::Rest)
        paintBodyUnderTitle(painter);
    if (span == Span::Start) {
        // Two states were saved by now, one for the clip and one for the body opacity, so leaving
        // early takes two restores.
        painter.restore();
        painter.restore();
        return;
    }
    titleLayer().paint(painter, measurer);
    if (parts().calendarIcon)
        parts().calendarIcon->paint(painter, measurer);
    for (const bool link : {false, true}) {
        const OptionalLayerPart &pill = link ? parts().linkPill : parts().spacePill;
        if (!pill || !pill->visible())
            continue;
        pill->paint(painter, measurer);
        (link ? parts().linkPillGlyph : parts().spacePillGlyph)->paint(painter, measurer, pill->frame.topLeft());
        (link ? parts().linkPillCount : parts().spacePillCount)->paint(painter, measurer, pill->frame.topLeft());
    }
    // Painted last within the body opacity, as an outline only, so that the border lies over the
    // picture, title and pills and fades with them.
    LayerPart rim = contentContainer();
    rim.opacity = 1;
    rim.background = Qt::transparent;
    rim.paint(painter, measurer);
    painter.restore();

    // Decorations above the body, in z order.
    if (parts().referenceGlyph)
        parts().referenceGlyph->paint(painter, measurer);
    // From here on the body opacity no longer applies, so the status badge keeps its full strength
    // on a faded card.
    if (parts().badge && parts().badge->visible()) {
        parts().badge->paint(painter, measurer);
        parts().statusGlyph->paint(painter, measurer);
    }
    if (parts().tileDurationBackground && parts().tileDurationBackground->visible()) {
        parts().tileDurationBackground->paint(painter, measurer);
        parts().tileDurationText->paint(painter, measurer, parts().tileDurationBackground->frame.topLeft());
    }
    painter.restore();
}

// The calls follow the depths the parts were given: ring and name tag at 3, peer at 4, dock at 5,
// port at 6. A new decoration has to be added in hasDecorations as well.
void CardLayer::paintDecorations(QPainter &painter) const
{
    if (bounds().isEmpty() || !hasDecorations())
        return;
    // Under the same clip as what lies beneath, so that both drawn apart are the card drawn at once.
    painter.save();
    painter.setClipRect(bodyClipRect(), Qt::IntersectClip);
    const TextMeasurer &measurer = *m_measurer;
    // The outlines look alike on every card of a size: each is copied from one drawn once.
    if (parts().selectionOverlay)
        paintPartStamped(painter, *parts().selectionOverlay, measurer);
    if (parts().tileNameTag && parts().tileNameTag->visible()) {
        parts().tileNameTag->paint(painter, measurer);
        parts().tileNameText->paint(painter, measurer, parts().tileNameTag->frame.topLeft());
    }
    if (parts().peerOverlay)
        paintPartStamped(painter, *parts().peerOverlay, measurer);
    if (parts().dockOverlay)
        paintPartStamped(painter, *parts().dockOverlay, measurer);
    // The clip has to go before the port is painted, because a port on a calendar row's edge would
    // lose its outer half.
    painter.restore();
    if (parts().port && parts().port->visible()) {
        // The port straddles the card's edge; it is the one part drawn half outside.
        parts().port->paint(painter, measurer);
    }
}

} // namespace zelvo
