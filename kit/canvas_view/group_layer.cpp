/*
 * Draws one group, open or collapsed, from stored parts whose texts, colours and frames are set
 * beforehand and only read while painting. `apply` takes a record and rewrites texts and flags,
 * while the setters for selection, hover, highlight and drag each store a flag; all of them then
 * go through `applyVisualState`, which picks the region's colours. `relayoutChip` places the label
 * of the open form and `relayoutCollapsedChrome` the collapsed face, which is built on first use
 * from the current members. Colours are stored already resolved, so a change of look needs
 * `refreshAppearance`.
 */
#include "kit/canvas_view/group_layer.h"

#include "kit/canvas_model/block_kind_catalog.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/calendar_block_chrome_layer.h"
#include "kit/canvas_view/device_pixels.h"
#include "kit/canvas_view/calendar_block_header_layer.h"
#include "kit/canvas_view/canvas_surface_localization.h"
#include "kit/canvas_view/flow_block_chrome_layer.h"
#include "kit/canvas_view/flow_collapsed_face_layer.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/shadow_cache.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/hex_color.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <cmath>
#include <map>
#include <tuple>

namespace zelvo {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

LayerPart textPart(const QFont &font)
{
    LayerPart part;
    part.font = font;
    part.elide = Qt::ElideRight;
    return part;
}

std::optional<QImage> chevron(bool collapsed)
{
    // The same symbol at the same size and tint rasterises to the same picture, so each is drawn once and shared
    // (images share their pixels) rather than on every snapshot a group takes. Group layers live on the GUI thread.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const double size = fontPixelSize(F::caption());
    const QColor tint = resolvedForDrawing(C::textSecondary());
    // Size and tint are part of the key, so a change of look or font size gets its own picture
    // instead of one in the old colour. An empty result is stored as well, so the same key is not
    // rasterised a second time.
    const std::tuple<bool, double, quint64> key{collapsed, size, quint64(tint.rgba64())};
    static std::map<std::tuple<bool, double, quint64>, std::optional<QImage>> drawn;
    if (const auto found = drawn.find(key); found != drawn.end())
        return found->second;
    std::optional<QImage> image =
        SymbolRaster::image(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), size,
                            SymbolWeight::Semibold, tint);
    drawn.emplace(key, image);
    return image;
}

// The base moved towards the tint by the fraction, in RGB.
QColor blendedStackColor(const QColor &base, const std::optional<QColor> &tint, qreal fraction)
{
    if (!tint)
        return base;
    const QColor a = base.toRgb();
    const QColor b = tint->toRgb();
    // With a fraction of 0.25, a channel at 0.8 moves a quarter of the way to 0.4 and becomes 0.7.
    // Alpha is mixed in the same way, so a translucent tint also makes the result more
    // translucent.
    const auto mix = [fraction](float x, float y) { return float(x + (y - x) * fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// Zoomed out this far, labels are smudges and soft shadows invisible: neither is drawn (device pixels per point of
// the title font, and device pixels per point).
constexpr double minimumReadablePixels = 5;
constexpr double minimumShadowScale = 0.35;
// Below this many device pixels per point a region's corners span a few pixels: its straight parts are filled
// without antialiasing (a tenth of a frame's time when dozens of regions show), only the corners smoothed.
constexpr double cheapRegionFillScale = 0.5;

/// A rounded region filled, in device pixels, as three unsmoothed rectangles (the middle band and the strips
/// between the corners) and four smoothed corners whose inner edges fall on pixel boundaries, so nothing is blended
/// twice. False (nothing drawn) unless the painter only scales and moves.
bool fillRegionCheaply(QPainter &painter, const QRectF &frame, qreal cornerRadius, const QColor &color)
{
    const QTransform transform = painter.deviceTransform();
    // Qt orders its transform types by complexity, so anything above `TxScale` rotates, shears or
    // projects and would not keep the rectangles upright. Mirrored or zero scales are refused too,
    // because the code below takes left to be smaller than right and top smaller than bottom.
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0)
        return false;
    const QRectF device = transform.mapRect(frame);
    // The radius is held to half the shorter side, in the frame's own units, so that opposite
    // corners cannot overlap. It is then scaled separately for each axis, which turns the arcs
    // into ellipses when the two scales differ.
    const qreal r = qMin(cornerRadius, qMin(frame.width(), frame.height()) / 2);
    const qreal rx = r * transform.m11();
    const qreal ry = r * transform.m22();
    const qreal left = device.left();
    const qreal top = device.top();
    const qreal right = device.right();
    const qreal bottom = device.bottom();
    // The inner edges are rounded away from the corners, towards the middle. A left edge at 10.3
    // with `rx` 4.2 gives 14.5 and so `x0` 15; a right edge at 50.6 gives 46.4 and so `x1` 46. The
    // strips between the corners then cover whole pixels from 15 to 46, and each corner piece
    // takes the fraction left over.
    const qreal x0 = std::ceil(left + rx);
    const qreal x1 = std::floor(right - rx);
    const qreal y0 = std::ceil(top + ry);
    const qreal y1 = std::floor(bottom - ry);
    // A region this small has no whole pixel between its corners. The caller then draws it in the
    // ordinary way, which works because nothing has been painted yet.
    if (x1 < x0 || y1 < y0)
        return false;
    painter.save();
    // From here on coordinates are device pixels, so the transform had to be read and the frame
    // mapped before this call. The surrounding save and restore give the caller its own transform
    // and render hints back.
    paintInDevicePixels(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The middle band in slices of whole rows: the raster engine hands a fill of more than about a hundred rows to
    // its thread pool, and waking the pool costs more than a few dozen regions take to fill on this thread.
    constexpr qreal rowsPerFill = 64;
    // A band 150 rows high is filled as 64, 64 and 22 rows; the `min` keeps the last slice from
    // running past `y1` into the bottom corners.
    for (qreal y = y0; y < y1; y += rowsPerFill)
        painter.fillRect(QRectF(left, y, right - left, std::min(rowsPerFill, y1 - y)), color);
    painter.fillRect(QRectF(x0, top, x1 - x0, y0 - top), color);
    painter.fillRect(QRectF(x0, y1, x1 - x0, bottom - y1), color);
    if (rx > 0 && ry > 0) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath corners;
        const QSizeF oval(2 * rx, 2 * ry);
        // Each corner: the pixel-aligned inner corner, along the side to the arc, the arc, back to the inner corner.
        corners.moveTo(x0, y0);
        corners.lineTo(left, y0);
        // Qt counts arc angles anticlockwise from three o'clock, so 180 is the leftmost point of
        // the oval and a sweep of -90 runs clockwise up to its top. The other corners start at 90,
        // 0 and 270 and sweep the same way.
        corners.arcTo(QRectF(QPointF(left, top), oval), 180, -90);
        corners.lineTo(x0, top);
        corners.closeSubpath();
        corners.moveTo(x1, y0);
        corners.lineTo(x1, top);
        corners.arcTo(QRectF(QPointF(right - oval.width(), top), oval), 90, -90);
        corners.lineTo(right, y0);
        corners.closeSubpath();
        corners.moveTo(x1, y1);
        corners.lineTo(right, y1);
        corners.arcTo(QRectF(QPointF(right - oval.width(), bottom - oval.height()), oval), 0, -90);
        corners.lineTo(x1, bottom);
        corners.closeSubpath();
        corners.moveTo(x0, y1);
        corners.lineTo(x0, bottom);
        corners.arcTo(QRectF(QPointF(left, bottom - oval.height()), oval), 270, -90);
        corners.lineTo(left, y1);
        corners.closeSubpath();
        painter.fillPath(corners, color);
    }
    painter.restore();
    return true;
}

// Trailing slashes are removed first because `QFileInfo` gives an empty name for a path that ends
// in one: "/a/b/" becomes "/a/b" and yields "b". The root "/" is kept by the size test, has no
// file name, and is returned as it stands.
QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

} // namespace

// Makes the chrome on first use, so a group that never needs it never holds one. It starts hidden
// because being asked for must not make it appear; `apply` shows it once it has a layout and a
// configuration to give it.
FlowBlockChromeLayer &GroupLayer::madeFlowChrome() const
{
    if (!m_flowChrome) {
        m_flowChrome = std::make_unique<FlowBlockChromeLayer>(m_measurer);
        m_flowChrome->setHidden(true);
    }
    return *m_flowChrome;
}

CalendarBlockHeaderLayer &GroupLayer::madeCalendarHeader() const
{
    if (!m_calendarHeader)
        m_calendarHeader = std::make_unique<CalendarBlockHeaderLayer>(m_measurer);
    return *m_calendarHeader;
}

CalendarBlockChromeLayer &GroupLayer::madeCalendarChrome() const
{
    if (!m_calendarChrome)
        m_calendarChrome = std::make_unique<CalendarBlockChromeLayer>(m_measurer);
    return *m_calendarChrome;
}

// Sets the looks that do not depend on a record. Texts other than the cleanup badge, and the
// frames, stay empty until `apply` and a layout fill them in. The collapsed lane face is given the
// stored measurer and not the parameter, which may already have been moved from.
GroupLayer::GroupLayer(QString groupId, AnimationDriver *driver, std::shared_ptr<const TextMeasurer> measurer)
    : Layer(driver), m_groupId(std::move(groupId)),
      m_measurer(measurer ? std::move(measurer) : TextMeasurer::fontMetrics()),
      m_flowCollapsedFace(std::make_unique<FlowCollapsedFaceLayer>(m_measurer))
{
    m_labelChip.background = resolvedForDrawing(C::panelBackground());
    m_labelChip.borderColor = resolvedForDrawing(C::hairline());
    m_labelChip.borderWidth = 0.5;
    m_labelChip.cornerRadius = 9;
    m_title = textPart(F::bodyEmphasis());
    m_title.textColor = resolvedForDrawing(C::textPrimary());
    m_count = textPart(F::captionDigits());
    m_count.textColor = resolvedForDrawing(C::textTertiary());
    m_destSep.background = resolvedForDrawing(C::hairline());
    m_destSep.hidden = true;
    m_dest = textPart(F::caption());
    m_dest.textColor = resolvedForDrawing(C::textSecondary());
    m_dest.hidden = true;
    m_tagSep.background = resolvedForDrawing(C::hairline());
    m_tagSep.hidden = true;
    m_cleanupBadge = textPart(F::caption());
    m_cleanupBadge.textColor = resolvedForDrawing(C::textTertiary());
    m_cleanupBadge.text = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "可清理"));
    m_cleanupBadge.hidden = true;
    m_disclosure.gravity = ImageGravity::Center;
    m_disclosure.image = chevron(false);
    m_flowKindIconTile.background = resolvedForDrawing(C::accentSoft());
    m_flowKindIconTile.cornerRadius = 6;
    m_flowKindIconTile.hidden = true;
    m_flowKindIcon.gravity = ImageGravity::Center;
    m_flowKindIcon.hidden = true;
    m_flowKindBadge = textPart(F::chipLabel());
    m_flowKindBadge.textColor = resolvedForDrawing(C::accent());
    m_flowKindBadge.hidden = true;
    m_flowKindSep.background = resolvedForDrawing(C::hairline());
    m_flowKindSep.hidden = true;

    m_faceShadowOpacity = DesignTokens::Shadows::card.opacity(currentDrawingAppearance());
    m_flowCollapsedFace->setHidden(true);

    // Opened before the background is set, so that the first colour appears at once and does not
    // fade in.
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    setBackgroundColor(resolvedForDrawing(C::regionFill()));
}

GroupLayer::~GroupLayer() = default;

// The parts of the collapsed form, in two coordinate systems. `chrome` covers the bounds, and the
// peeks, `face`, title, count, status, kind icon and disclosure are placed relative to it. The
// content, slots, name bar, divider and highlight overlay are placed relative to `face`, since
// `paint` moves its origin there before drawing them. The three arrays of four run in parallel, so
// one index means one thumbnail in all of them.
struct GroupLayer::CollapsedFace
{
    LayerPart chrome;
    std::array<LayerPart, 2> peeks;
    LayerPart face, content, nameBar, divider, highlightOverlay;
    LayerPart title, count, status, kindIcon, disclosure;
    std::array<LayerPart, 4> slots;
    std::array<TypePlaceholderLayer, 4> placeholders;
    std::array<bool, 4> placeholderHidden{true, true, true, true};
};

// Returns the face, building it on the first call from what the members hold at that moment.
// `apply` and `refreshKindIcons` write to the face only if it exists, so whatever they set on it
// has to be set here as well, or a face made later would lack it.
GroupLayer::CollapsedFace &GroupLayer::madeCollapsedFace()
{
    if (m_collapsedFace)
        return *m_collapsedFace;
    // Resolved in the host's look, as the canvas refreshes its layers' looks.
    std::optional<AppearanceScope> look;
    // The scope is held in a local of the whole function, so the colours resolved further down
    // still use the host's look.
    if (const std::optional<Appearance> hostLook = appearanceHost ? appearanceHost->effectiveAppearance() : std::nullopt)
        look.emplace(*hostLook);
    // Stored in the member before it is filled, because the layout and state methods called at the
    // end look for `m_collapsedFace` and skip the face when there is none.
    m_collapsedFace = std::make_unique<CollapsedFace>();
    CollapsedFace &f = *m_collapsedFace;
    // The parts' own look.
    for (LayerPart &peek : f.peeks) {
        peek.borderWidth = 0.5;
        peek.cornerRadius = 10;
    }
    f.content.cornerRadius = 10;
    f.content.borderWidth = 0.5;
    f.title = textPart(F::bodyEmphasis());
    f.title.textColor = resolvedForDrawing(C::textPrimary());
    f.count = textPart(F::captionDigits());
    f.count.textColor = resolvedForDrawing(C::textTertiary());
    f.count.alignment = Qt::AlignRight | Qt::AlignVCenter;
    f.status = textPart(F::chipLabel());
    f.status.textColor = resolvedForDrawing(C::textSecondary());
    f.status.alignment = Qt::AlignCenter;
    f.status.background = resolvedForDrawing(C::panelBackground());
    f.status.borderColor = resolvedForDrawing(C::hairline());
    f.status.borderWidth = 0.5;
    f.status.cornerRadius = 6;
    f.kindIcon.gravity = ImageGravity::Center;
    f.disclosure.gravity = ImageGravity::Center;
    f.disclosure.image = chevron(true);
    for (LayerPart &slot : f.slots) {
        slot.background = resolvedForDrawing(C::cardBackground());
        slot.borderColor = resolvedForDrawing(C::hairlineSoft());
        slot.borderWidth = 0.5;
        slot.cornerRadius = 6;
        slot.gravity = ImageGravity::ResizeAspectFill;
        slot.hidden = true;
    }
    f.divider.background = resolvedForDrawing(C::hairlineSoft());
    f.highlightOverlay.background = resolvedForDrawing(C::regionHoverFill());
    // What `apply` and the kind icons set on the face, from the state they left.
    f.kindIcon.hidden = !m_isFlow;
    if (m_isFlow && m_blockDescriptor)
        f.kindIcon.image = SymbolRaster::image(m_blockDescriptor->symbolName, 12, SymbolWeight::Semibold,
                                               resolvedForDrawing(C::textSecondary()));
    for (LayerPart &peek : f.peeks)
        peek.hidden = m_isFlow && m_isCollapsed;
    f.title.text = m_title.text;
    // No number is written before the first `apply`, as the card count is still unknown then and
    // not zero.
    if (m_cardCount)
        f.count.text = QString::number(*m_cardCount);
    f.disclosure.hidden = m_thumbnailRole == ThumbnailRole::ThumbnailStack;
    f.chrome.hidden = !m_isCollapsed || m_isCalendarRow;
    // Frames, status and the state-dependent colours, as the layer's relayouts would have left them.
    relayoutCollapsedChrome();
    applyCollapsedStatus();
    applyCollapsedStackVisualState();
    return f;
}

const GroupLayer::CollapsedFace &GroupLayer::collapsedFaceParts() const
{
    // Making the face changes nothing drawn: what it holds follows from the layer's state.
    return const_cast<GroupLayer *>(this)->madeCollapsedFace();
}

const LayerPart &GroupLayer::collapsedChromeLayer() const { return collapsedFaceParts().chrome; }
const std::array<LayerPart, 2> &GroupLayer::collapsedStackPeekLayers() const { return collapsedFaceParts().peeks; }
const LayerPart &GroupLayer::collapsedFaceLayer() const { return collapsedFaceParts().face; }
const LayerPart &GroupLayer::collapsedFaceContent() const { return collapsedFaceParts().content; }
const LayerPart &GroupLayer::collapsedNameBarLayer() const { return collapsedFaceParts().nameBar; }
const LayerPart &GroupLayer::collapsedFaceDivider() const { return collapsedFaceParts().divider; }
const LayerPart &GroupLayer::collapsedHighlightOverlay() const { return collapsedFaceParts().highlightOverlay; }
const LayerPart &GroupLayer::collapsedTitleLayer() const { return collapsedFaceParts().title; }
const LayerPart &GroupLayer::collapsedCountLayer() const { return collapsedFaceParts().count; }
const LayerPart &GroupLayer::collapsedStatusBadge() const { return collapsedFaceParts().status; }
const LayerPart &GroupLayer::collapsedKindIcon() const { return collapsedFaceParts().kindIcon; }
const LayerPart &GroupLayer::collapsedDisclosure() const { return collapsedFaceParts().disclosure; }
const std::array<LayerPart, 4> &GroupLayer::collapsedThumbnailSlots() const { return collapsedFaceParts().slots; }

bool GroupLayer::collapsedThumbnailPlaceholderHidden(int slot) const
{
    Q_ASSERT(slot >= 0 && slot < 4);
    return collapsedFaceParts().placeholderHidden[size_t(slot)];
}

// Gives the bulging outline to draw, or nothing when the plain rounded region will do. While the
// "path" animation runs, its scalar blends the two stored outlines point by point, which needs
// lists of equal length. In the other cases the target outline is used directly.
std::optional<QPainterPath> GroupLayer::gravityOutline() const
{
    if (!m_gravityBump || m_isCollapsed || m_gravityTo.isEmpty())
        return std::nullopt;
    const std::optional<double> t = presentationScalar(QStringLiteral("path"));
    if (t && m_gravityFrom.size() == m_gravityTo.size())
        return GroupGravity::outlinePath(GroupGravity::interpolatedOutline(m_gravityFrom, m_gravityTo, *t));
    return GroupGravity::outlinePath(m_gravityTo);
}

// Raises, moves or flattens the bulge on the region's edge. An empty `bump` means flatten, and it
// does nothing when there is no bulge. A collapsed group or reduced motion drops the bulge at
// once. Otherwise the target is stored and is either sprung to or shown directly, depending on the
// spring window.
void GroupLayer::setGravityBump(const std::optional<GroupGravity::Bump> &bump, bool spring, bool reduceMotion)
{
    const QString key = QStringLiteral("path");
    if (m_isCollapsed || reduceMotion) {
        if (m_gravityBump) {
            // Moving the generation on makes the completion of an earlier flattening a no-op, as
            // the state it would clear is cleared right here.
            ++m_gravityGeneration;
            m_gravityBump.reset();
            removeAnimation(key);
            m_gravityFrom.clear();
            m_gravityTo.clear();
            changed();
        }
        return;
    }
    if (!bump && !m_gravityBump)
        return;
    const bool flattening = !bump;
    GroupGravity::Bump target = bump ? *bump : *m_gravityBump;
    // Flattening keeps the old bulge's place and only takes its amplitude to zero, so it sinks
    // where it stands. The bump stays stored meanwhile, because `gravityOutline` needs it to go on
    // drawing the shape until the completion clears it.
    if (flattening)
        target.amplitude = 0;
    const quint64 generation = ++m_gravityGeneration;
    const bool hadBump = m_gravityBump.has_value();

    // Start from the outline on screen; a first bump rises from the flat outline at its place.
    QList<QPointF> start;
    if (hadBump) {
        const std::optional<double> t = presentationScalar(key);
        // The blended outline has to be taken before `m_gravityTo` is overwritten below. It
        // becomes the new starting shape, so a target that changes in the middle of a spring
        // continues from what is on screen.
        start = t && m_gravityFrom.size() == m_gravityTo.size()
                    ? GroupGravity::interpolatedOutline(m_gravityFrom, m_gravityTo, *t)
                    : m_gravityTo;
    } else {
        GroupGravity::Bump flat = target;
        flat.amplitude = 0;
        start = GroupGravity::regionOutline(bounds(), GroupGravity::outlineRadius, flat);
    }
    m_gravityBump = target;
    m_gravityTo = GroupGravity::regionOutline(bounds(), GroupGravity::outlineRadius, target);

    const double now = driver().now();
    // A first bulge, a flattening or an explicit request opens the window again. Calls that arrive
    // before the deadline spring too; later ones, such as small moves during a steady drag, take
    // the direct branch.
    if (flattening || spring || !hadBump)
        m_gravitySpringUntil = now + GroupGravity::springWindow;
    if (now < m_gravitySpringUntil) {
        m_gravityFrom = start;
        LayerAnimation animation;
        animation.property = LayerProperty::Custom;
        animation.from = 0.0;
        animation.to = 1.0;
        animation.curve = TimingCurve::spring(GroupGravity::springStiffness, GroupGravity::springDamping);
        LayerTransaction transaction;
        transaction.setDisableActions(true);
        if (flattening) {
            // The completion may run after this group is gone, so the weak pointer is tested
            // before any member is touched. The generation test then drops a completion whose
            // flattening was overtaken by a newer bulge, which would otherwise be erased.
            transaction.setCompletion([this, alive = std::weak_ptr<char>(m_gravityAlive), generation] {
                if (alive.expired() || m_gravityGeneration != generation)
                    return;
                m_gravityBump.reset();
                m_gravityFrom.clear();
                m_gravityTo.clear();
                changed();
            });
        }
        addAnimation(key, animation);
    } else {
        // Without the animation there is no scalar to blend by, so `gravityOutline` goes straight
        // to the target. The starting outline has no further use.
        removeAnimation(key);
        m_gravityFrom.clear();
    }
    changed();
}

void GroupLayer::changed()
{
    markContentChanged();
}

// Gives the group a size that layout can work with: a width of -5, NaN or infinity becomes 0. The
// parts are laid out again right here, so their frames match the new bounds when the call returns.
void GroupLayer::setGroupFrame(const QRectF &frame)
{
    const QRectF safe(frame.topLeft(),
                      QSizeF(std::isfinite(frame.width()) ? qMax(0.0, frame.width()) : 0,
                             std::isfinite(frame.height()) ? qMax(0.0, frame.height()) : 0));
    setFrame(safe);
    layoutSublayers();
}

// Blocks, collapsed groups and calendar rows show the bare number. An open plain group adds its
// modes, so 12 cards shown as thumbnails with automatic arrangement read "12 · 缩略图 · 自动排列".
QString GroupLayer::countText(int cardCount, const GroupRecord &group)
{
    if (isBlock(group.kind) || group.collapsed || group.isCalendarRow)
        return QString::number(cardCount);
    QStringList parts{QString::number(cardCount)};
    if (group.displayStyle == GroupRecord::DisplayStyle::Thumbnails)
        parts.append(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "缩略图")));
    if (group.autoArrange)
        parts.append(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "自动排列")));
    return parts.join(QStringLiteral(" · "));
}

QColor GroupLayer::destinationColor() const
{
    // One rule for the chip, the collapsed badge and the appearance refresh: warn only for a pending move.
    return m_currentAction == GroupRecord::Action::Move && m_pendingMoveCount >= 1 ? resolvedForDrawing(C::warn())
                                                                                   : resolvedForDrawing(C::textSecondary());
}

// Takes over a whole record. The order of the steps matters: flags and texts are stored first,
// then the status and the visual state are derived from them, and the two relayouts come last
// because they measure the texts and read the flags. Calling it again with the same record leads
// to the same parts.
void GroupLayer::apply(const GroupRecord &group, int cardCount, int pendingCount,
                       const std::optional<FlowBlockLayout::Result> &flowLayout,
                       const std::optional<QList<int>> &flowLaneCounts, ThumbnailRole thumbnailRole)
{
    // A true result means the lambda has already made this same call in the host's look, so the
    // outer call ends here and does not apply the record twice.
    if (reenterInAppearance(appearanceHost, [&] {
            apply(group, cardCount, pendingCount, flowLayout, flowLaneCounts, thumbnailRole);
        }))
        return;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    // A collapsed group draws its face: made now (from the state so far), then set below like the rest.
    if (group.collapsed)
        madeCollapsedFace();
    // Null for an open group that has never needed its face. A face left from an earlier collapse
    // is still kept up to date below, even while the group is open.
    CollapsedFace *const face = m_collapsedFace.get();
    m_thumbnailRole = thumbnailRole;
    m_cardCount = cardCount;
    const bool calendar = group.kind == GroupRecord::Kind::Calendar;
    const std::optional<CalendarBlockConfiguration> calendarConfig =
        group.blockConfig ? group.blockConfig->calendar : std::nullopt;

    // Block chrome.
    if (calendar) {
        CalendarBlockChromeLayer &chrome = madeCalendarChrome();
        chrome.setHidden(group.collapsed);
        if (flowLayout && calendarConfig) {
            chrome.setFrame(bounds());
            chrome.apply(*flowLayout, *calendarConfig, QPointF(group.x, group.y),
                         fixedToday.value_or(CalendarDay::today()));
        }
    } else if (m_calendarChrome) {
        m_calendarChrome->setHidden(true);
    }
    // The header is made for a calendar; for other kinds it is only touched when one already
    // exists, to hide it after a change of kind. The same test hides it while a calendar is
    // collapsed.
    if (calendar || m_calendarHeader)
        madeCalendarHeader().setHidden(!(calendar && !group.collapsed));
    if (calendarConfig) {
        madeCalendarHeader().setFrame(bounds());
        madeCalendarHeader().apply(*calendarConfig);
    }
    m_isFlow = group.kind != GroupRecord::Kind::Plain;
    const std::optional<BlockKindDescriptor> descriptor = BlockKindCatalog::descriptor(group.kind);
    // Compared before the member is overwritten. The kind icons are rasterised again only when the
    // descriptor changed or no image is there yet, which spares that work on repeated calls for
    // the same kind.
    const bool sameDescriptor = descriptor == m_blockDescriptor;
    m_blockDescriptor = descriptor;
    for (LayerPart *part : {&m_flowKindIconTile, &m_flowKindIcon, &m_flowKindBadge, &m_flowKindSep})
        part->hidden = !m_isFlow;
    if (face)
        face->kindIcon.hidden = !m_isFlow;
    if (m_isFlow) {
        m_flowKindBadge.text = descriptor ? descriptor->shortName : QString();
        if (!(sameDescriptor && m_flowKindIcon.image))
            refreshKindIcons();
    }

    // The collapsed face of a block.
    const bool blockCollapsed = m_isFlow && group.collapsed;
    m_flowCollapsedFace->setHidden(!blockCollapsed);
    if (face) {
        for (LayerPart &peek : face->peeks)
            peek.hidden = blockCollapsed;
    }
    if (blockCollapsed) {
        Q_ASSERT(face);
        // A block's collapsed face shows its lanes, so thumbnails and placeholders left from a
        // time as a plain group are switched off here.
        for (int i = 0; i < 4; ++i) {
            face->slots[size_t(i)].hidden = true;
            face->placeholderHidden[size_t(i)] = true;
        }
        // Without counts the list is empty, and the lane face then has no columns at all.
        const QList<int> counts = flowLaneCounts.value_or(QList<int>());
        if (calendar) {
            m_flowCollapsedFace->apply(counts.mid(0, 7), QList<std::optional<QColor>>(7, std::nullopt), true);
        } else {
            // The first entry stands for the unstaged lane, which the lane face draws as a ring
            // without asking for a colour. Stage colours therefore begin at index 1: two stages
            // make a list of three entries.
            QList<std::optional<QColor>> colors{std::nullopt};
            if (group.blockConfig) {
                for (const BlockConfig::Stage &stage : group.blockConfig->stages)
                    colors.append(stage.color ? colorFromHexString(*stage.color) : std::nullopt);
            }
            m_flowCollapsedFace->apply(counts, colors, false);
        }
    }
    if (group.kind == GroupRecord::Kind::Flow && !group.collapsed && flowLayout && group.blockConfig) {
        FlowBlockChromeLayer &chrome = madeFlowChrome();
        chrome.setHidden(false);
        chrome.setFrame(bounds());
        chrome.apply(*flowLayout, *group.blockConfig, QPointF(group.x, group.y),
                     fixedToday.value_or(CalendarDay::today()));
    } else if (m_flowChrome) {
        // The lane highlight is cleared along with hiding, so the chrome does not come back later
        // with an old lane still lit.
        m_flowChrome->setHidden(true);
        m_flowChrome->setHighlightedLane(std::nullopt);
    }

    // Texts.
    m_title.text = group.name;
    m_isCalendarRow = group.isCalendarRow;
    // Stored before `layoutHandles` runs, which reads it to decide whether the handles show.
    m_resizable = group.kind == GroupRecord::Kind::Plain && !group.collapsed && !group.isCalendarRow
        && thumbnailRole != ThumbnailRole::ThumbnailGrid;
    m_count.text = countText(cardCount, group);
    layoutHandles();
    if (face) {
        face->title.text = group.name;
        face->count.text = QString::number(cardCount);
    }
    m_pendingMoveCount = pendingCount;
    m_currentAction = group.action;
    // Keeping the files in place wins over a suggested destination, even when the record carries
    // one.
    if (group.action == GroupRecord::Action::Keep) {
        m_dest.text = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "不移动"));
        m_hasDest = true;
    } else if (group.suggestedDest && !group.suggestedDest->isEmpty()) {
        m_dest.text = CanvasSurfaceLocalization::destination(lastPathComponent(*group.suggestedDest), pendingCount);
        m_hasDest = true;
    } else {
        // The earlier text stays in `m_dest` but cannot show: while `m_hasDest` is false
        // `relayoutChip` counts its width as zero and hides the part, and the collapsed status
        // does not read it.
        m_hasDest = false;
    }
    // The colour is derived from the action and the pending count, so both have to be stored above
    // this line.
    m_dest.textColor = destinationColor();
    m_hasTag = group.action == GroupRecord::Action::CleanupSuggest;
    m_isCollapsed = group.collapsed;
    m_disclosure.image = chevron(group.collapsed);
    m_labelChip.hidden = group.collapsed;
    if (face) {
        face->disclosure.hidden = thumbnailRole == ThumbnailRole::ThumbnailStack;
        face->chrome.hidden = !group.collapsed;
    }

    // Has to come after the line that sets the visibility of the collapsed chrome, because a
    // calendar row hides that chrome again even when its record is collapsed.
    applyCalendarRowForm(group, cardCount);
    m_cornerRadius = group.collapsed ? 0 : 16;
    // Takes its text from `m_dest` and the two flags set above, and must run before
    // `relayoutCollapsedChrome`, which measures the status text to size its badge.
    applyCollapsedStatus();
    m_groupColor = group.color ? colorFromHexString(*group.color) : std::nullopt;
    m_labelChip.borderColor = m_groupColor.value_or(resolvedForDrawing(C::hairline()));
    applyVisualState();
    relayoutChip();
    relayoutCollapsedChrome();
    changed();
}

// Shows or hides the one-line form of a calendar row. Title and icon are made together on the
// first call, even for a group that is no calendar row, and `paint` relies on this when it tests
// only the title before drawing both.
void GroupLayer::applyCalendarRowForm(const GroupRecord &group, int cardCount)
{
    if (!m_calendarRowTitle) {
        m_calendarRowTitle = textPart(F::captionDigits());
        m_calendarRowTitle->cornerRadius = 9;
        m_calendarRowIcon = LayerPart();
        m_calendarRowIcon->gravity = ImageGravity::ResizeAspect;
    }
    m_calendarRowTitle->hidden = !group.isCalendarRow;
    m_calendarRowIcon->hidden = !group.isCalendarRow;
    if (!group.isCalendarRow)
        return;
    if (m_collapsedFace)
        m_collapsedFace->chrome.hidden = true;
    const QSizeF size = boundsSize();
    // The 22 on the left is the icon's 4 inset, its 14 width and another 4 of space. A row 200
    // wide gives a title 174 wide that ends at 196, with 4 left over at the right.
    m_calendarRowTitle->frame = QRectF(22, 4, qMax(0.0, size.width() - 26), qMax(0.0, size.height() - 8));
    m_calendarRowTitle->text = group.name + QStringLiteral(" · ") + QString::number(cardCount);
    m_calendarRowTitle->textColor = resolvedForDrawing(C::textPrimary());
    m_calendarRowTitle->background = resolvedForDrawing(C::cardBackground());
    m_calendarRowIcon->frame = QRectF(4, 4, 14, 14);
    m_calendarRowIcon->image = SymbolRaster::image(QStringLiteral("folder"), 14, SymbolWeight::Regular,
                                                   resolvedForDrawing(C::accent()));
}

// Draws the block's symbol in two tints: accent for the open chip and secondary text for the
// collapsed face. A kind without a descriptor loses its images, so the symbol of the previous kind
// cannot linger.
void GroupLayer::refreshKindIcons()
{
    if (!m_blockDescriptor) {
        m_flowKindIcon.image.reset();
        if (m_collapsedFace)
            m_collapsedFace->kindIcon.image.reset();
        return;
    }
    m_flowKindIcon.image = SymbolRaster::image(m_blockDescriptor->symbolName, 12, SymbolWeight::Semibold,
                                               resolvedForDrawing(C::accent()));
    if (m_collapsedFace)
        m_collapsedFace->kindIcon.image = SymbolRaster::image(m_blockDescriptor->symbolName, 12,
                                                              SymbolWeight::Semibold,
                                                              resolvedForDrawing(C::textSecondary()));
}

// Works out the squares even when they are hidden; `m_handlesHidden` alone decides whether `paint`
// draws them. Each is 8 by 8 and centred on its point, so the handle at a corner (0, 0) spans -4
// to 4 on both axes.
void GroupLayer::layoutHandles()
{
    if (reenterInAppearance(appearanceHost, [this] { layoutHandles(); }))
        return;
    m_handlesHidden = !(m_resizable && m_selectedForResize);
    m_handleRects.clear();
    for (const GroupArrangement::ResizeHandle handle : GroupArrangement::allResizeHandles()) {
        const QPointF point = GroupArrangement::point(handle, bounds());
        m_handleRects.append(QRectF(point.x() - 4, point.y() - 4, 8, 8));
    }
}

// Measures the label's parts, decides which of them fit, and places them from left to right. Room
// is given out by priority: the destination is shortened first and dropped when too little is
// left, the cleanup badge appears only if it fits whole, and the title is cut last. Part frames
// are relative to the chip, whose own frame is set at the end.
void GroupLayer::relayoutChip()
{
    const double w = boundsSize().width();
    const double p = fontPixelSize(F::bodyEmphasis());
    const double avail = qMax(w - 24, 0.0);
    // An empty text is nothing wide: a layer laid out before its texts are set measures nothing.
    const auto measure = [this](const QString &text, const QFont &font) {
        return text.isEmpty() ? 0.0 : std::ceil(m_measurer->size(text, font).width());
    };
    const double titleW = measure(m_title.text, F::bodyEmphasis());
    const double countW = measure(m_count.text, F::captionDigits());
    const double badgeW = measure(m_cleanupBadge.text, F::caption());
    const double destW = m_hasDest ? measure(m_dest.text, F::caption()) : 0;
    const double kindW = m_isFlow ? measure(m_flowKindBadge.text, F::chipLabel()) : 0;

    // With `w` 300, a plain group's title of 100 and a count of 20, `avail` is 276 and `used` is 9
    // + 100 + 6 + 20 + 6 + 14 + 9 = 164. A destination 120 wide is then cut to 276 - 164 - 13 =
    // 99. That fills the chip, so a cleanup badge would be left out.
    double title = qMin(0.6 * w, titleW);
    const double lead = m_isFlow ? 33 : 9;
    const double kindPart = m_isFlow ? kindW + 13 : 0;
    const double used = lead + title + 6 + countW + 6 + kindPart + 14 + 9;
    const double destShown = qMin(avail - used - 13, destW);
    // A destination with less than 24 to show would be little more than an ellipsis, so it is left
    // out. The limit also catches the negative widths that arise when the fixed parts alone are
    // too wide.
    const bool showDest = m_hasDest && destShown >= 24;
    const double used2 = used + (showDest ? destShown + 13 : 0);
    const bool showBadge = m_hasTag && used2 + 13 + badgeW <= avail;
    // What still does not fit is taken from the title. With `w` 120, a title of 100 and a count of
    // 20, the title is first held to 72, `used` is 136 against 96 available, and the overflow of
    // 40 leaves it 32.
    const double overflow = used2 + (showBadge ? badgeW + 13 : 0) - avail;
    if (overflow > 0)
        title = qMax(title - overflow, 0.0);

    const double h = p + 12;
    // Centres a text box on the chip's height, then lowers it by 1. With a title font of 13 pixels
    // `h` is 25; an 11-pixel label gets a box 15 high that starts at 6.
    const auto band = [h](const QFont &font, double x, double width) {
        const double s = fontPixelSize(font);
        return QRectF(x, (h - (s + 4)) / 2 + 1, qMax(0.0, width), s + 4);
    };
    const double sepH = fontPixelSize(F::caption());
    const auto separator = [h, sepH](double x) { return QRectF(x, (h - sepH) / 2, 1, sepH); };

    if (m_isFlow) {
        m_flowKindIconTile.frame = QRectF(9, (h - 18) / 2, 18, 18);
        m_flowKindIcon.frame = m_flowKindIconTile.frame;
    }
    m_title.frame = band(F::bodyEmphasis(), lead, title);
    m_count.frame = band(F::captionDigits(), m_title.frame.right() + 6, countW);
    double x = m_count.frame.right();
    m_dest.hidden = !showDest;
    m_destSep.hidden = !showDest;
    if (showDest) {
        // A separator takes 13 in all: 6 of space, 1 for the line and 6 more. The same 13 is used
        // in the sums above, so a change here must be made there too.
        m_destSep.frame = separator(x + 6);
        m_dest.frame = band(F::caption(), x + 13, destShown);
        x = m_dest.frame.right();
    }
    m_cleanupBadge.hidden = !showBadge;
    m_tagSep.hidden = !showBadge;
    if (showBadge) {
        m_tagSep.frame = separator(x + 6);
        m_cleanupBadge.frame = band(F::caption(), x + 13, badgeW);
        x = m_cleanupBadge.frame.right();
    }
    if (m_isFlow) {
        m_flowKindSep.frame = separator(x + 6);
        m_flowKindBadge.frame = band(F::chipLabel(), x + 13, kindW);
        x = m_flowKindBadge.frame.right();
    }
    m_disclosure.frame = QRectF(x + 6, 0, 14, h);
    // The 23 is the disclosure's width of 14 plus the right margin of 9, the same as the last two
    // terms of `used`. The cap at `avail` keeps the chip 12 away from the group's right edge,
    // matching its start at 12.
    m_labelChip.frame = QRectF(12, 10, qMin(avail, m_disclosure.frame.left() + 23), h);
}

// Places the parts of the collapsed form. The lane face is laid out even when the other parts do
// not exist, since it is a layer of its own and made in the constructor. An empty or NaN size
// leaves the earlier frames alone, apart from that of the chrome.
void GroupLayer::relayoutCollapsedChrome()
{
    CollapsedFace *const f = m_collapsedFace.get();
    if (f)
        f->chrome.frame = bounds();
    const double w = boundsSize().width();
    const double h = boundsSize().height();
    if (!(w > 0) || !(h > 0))
        return;
    // A plain group's face starts 8 lower, to let the stacked edges look out above it. A block
    // hides those when collapsed and uses the full height.
    const double e = m_isFlow ? 0 : 8;
    // This is the top of the name bar relative to the face, not to the chrome. For a plain group
    // with `h` 200 it is 162, and the face's own offset of 8 brings it to 170, level with the
    // title row, which is placed directly at `h` - 30.
    const double y = h - e - 30;
    m_flowCollapsedFace->setFrame(QRectF(12, 8, qMax(w - 24, 0.0), qMax(y - 12, 0.0)));
    if (!f)
        return;
    const double p = fontPixelSize(F::bodyEmphasis());
    const int n = 2;
    // The back edge starts at (12, 0) and is 24 narrower than the group; the front one starts at
    // (6, 4) and is 12 narrower. Most of their height of 60 lies behind the face, so each shows
    // just a strip of 4.
    for (int i = 0; i < n; ++i)
        f->peeks[size_t(i)].frame = QRectF((n - i) * 6, i * 4, qMax(0.0, w - 2 * (n - i) * 6), 60);
    f->face.frame = QRectF(0, e, w, qMax(0.0, h - e));
    f->content.frame = QRectF(QPointF(), f->face.frame.size());
    f->highlightOverlay.frame = f->content.frame;
    f->nameBar.frame = QRectF(0, y, w, 30);
    f->divider.frame = QRectF(0, y, w, 0.5);
    // Two by two slots with gaps of 4: columns start at 12 and 83, rows at 8 and 56. Slot 3 thus
    // lands at (83, 56).
    for (int i = 0; i < 4; ++i)
        f->slots[size_t(i)].frame = QRectF(i % 2 ? 83 : 12, (i / 2) * 48 + 8, 67, 44);
    f->disclosure.frame = QRectF(w - 30, h - 30, 22, 30);
    // The count gets at least 20 so that one-digit numbers keep a steady column. With `w` 200 it
    // then spans 150 to 170, and a plain title starting at 9 is 135 wide and ends 6 before it.
    const double c = qMax(std::ceil(m_measurer->size(f->count.text, F::captionDigits()).width()), 20.0);
    const double textY = h - 30 + (30 - (p + 4)) / 2;
    f->count.frame = QRectF(w - 30 - c, textY, c, p + 4);
    f->kindIcon.frame = QRectF(9, textY, 12, p + 4);
    const double titleX = m_isFlow ? 27 : 9;
    f->title.frame = QRectF(titleX, textY, qMax(w - 30 - c - titleX - 6, 0.0), p + 4);
    // The badge is its text plus 6 on each side, but stays 8 clear of both edges of the group. Its
    // 18 of height ends 4 above the name bar.
    const double badgeW = qMin(w - 16, std::ceil(m_measurer->size(f->status.text, F::chipLabel()).width()) + 12);
    f->status.frame = QRectF(8, h - 30 - 22, qMax(0.0, badgeW), 18);
}

// Chooses the badge of the collapsed form from what `apply` stored: a destination comes first, a
// cleanup suggestion second, and with neither the badge is hidden and its text emptied. It sets no
// frame, so a caller that changes the text has to relayout afterwards.
void GroupLayer::applyCollapsedStatus()
{
    if (!m_collapsedFace)
        return;
    if (reenterInAppearance(appearanceHost, [this] { applyCollapsedStatus(); }))
        return;
    LayerPart &status = m_collapsedFace->status;
    if (m_hasDest) {
        status.text = m_dest.text;
        status.hidden = false;
    } else if (m_hasTag) {
        status.text = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "可清理"));
        status.hidden = false;
    } else {
        status.text.clear();
        status.hidden = true;
    }
    status.textColor = destinationColor();
}

QColor GroupLayer::stackBorderColor() const
{
    return m_groupColor ? withAlpha(*m_groupColor, C::collapsedStackBorderTintAlpha) : resolvedForDrawing(C::hairline());
}

// Turns the stored flags into the region's shadow, fill and border, then passes on to the
// collapsed face. When several flags are set the strongest wins: highlight, then selection or
// dragging, then hover. It opens no transaction of its own, so the caller decides whether the
// changes are animated.
void GroupLayer::applyVisualState()
{
    if (reenterInAppearance(appearanceHost, [this] { applyVisualState(); }))
        return;
    const ShadowSpec &spec = m_dragging ? DesignTokens::Shadows::lifted : DesignTokens::Shadows::card;
    m_shadowOffsetY = spec.y;
    m_shadowRadius = spec.blur;
    const qreal specOpacity = spec.opacity(currentDrawingAppearance());
    // The layer's own shadow belongs to an open group while it is dragged. A collapsed group gets
    // its shadow in `paint`, under the face, using the opacity kept in `m_faceShadowOpacity` and
    // the same offset and blur.
    setShadowOpacity(m_dragging && !m_isCollapsed ? specOpacity : 0);
    m_hasShadowPath = !m_isCollapsed;
    m_faceShadowOpacity = specOpacity;
    // The collapsed face draws its own fill and border, so those of the layer are made invisible;
    // otherwise the open region would show around and behind the stack.
    if (m_isCollapsed) {
        setBackgroundColor(Qt::transparent);
        setBorderColor(Qt::transparent);
        setBorderWidth(0);
        m_cornerRadius = 0;
    } else {
        m_cornerRadius = 16;
        // Without a group colour this is an invalid colour, so each use below tests `m_groupColor`
        // first.
        const QColor tinted = m_groupColor ? withAlpha(*m_groupColor, 0.2) : QColor();
        if (m_highlighted) {
            setBackgroundColor(resolvedForDrawing(C::regionHoverFill()));
            setBorderColor(resolvedForDrawing(C::accent()));
            setBorderWidth(1.5);
        } else if (m_selectedForResize || m_dragging) {
            setBackgroundColor(m_groupColor ? tinted : resolvedForDrawing(C::accentSoft()));
            setBorderColor(resolvedForDrawing(C::accent()));
            setBorderWidth(1.5);
        } else if (m_hovered) {
            setBackgroundColor(m_groupColor ? tinted : resolvedForDrawing(C::regionFill()));
            setBorderColor(resolvedForDrawing(C::accent()));
            setBorderWidth(1.5);
        } else {
            setBackgroundColor(m_groupColor ? tinted : resolvedForDrawing(C::regionFill()));
            setBorderColor(m_groupColor.value_or(resolvedForDrawing(C::hairline())));
            setBorderWidth(0);
        }
    }
    applyCollapsedStackVisualState();
    changed();
}

// Applies the same flags to the parts of the collapsed form. Any of the four states gives the
// accent border at 1.5, but only a highlight adds the overlay. It is separate from
// `applyVisualState` so that a face just made can be coloured without touching the layer itself.
void GroupLayer::applyCollapsedStackVisualState()
{
    if (!m_collapsedFace)
        return;
    CollapsedFace &f = *m_collapsedFace;
    f.highlightOverlay.hidden = !m_highlighted;
    f.content.background = resolvedForDrawing(C::cardBackground());
    const bool emphasised = m_highlighted || m_selectedForResize || m_dragging || m_hovered;
    f.content.borderColor = emphasised ? resolvedForDrawing(C::accent()) : stackBorderColor();
    f.content.borderWidth = emphasised ? 1.5 : 0.5;
    f.nameBar.background = blendedStackColor(resolvedForDrawing(C::cardBackground()), m_groupColor,
                                             C::collapsedStackNameBarTintFraction);
    for (LayerPart &peek : f.peeks) {
        peek.background = resolvedForDrawing(C::cardBackground());
        peek.borderColor = stackBorderColor();
    }
}

// Crosses over from the open to the collapsed look with two animations of equal length and curve:
// the region's fill fades out while a scalar runs from 0 to 1, which `paint` uses as the opacity
// of the collapsed parts.
void GroupLayer::animateCollapseTransition()
{
    if (reenterInAppearance(appearanceHost, [this] { animateCollapseTransition(); }))
        return;
    const TimingCurve curve = TimingCurve::fromEasing(DesignTokens::Motion::moveCurve());
    LayerAnimation envelope;
    envelope.property = LayerProperty::BackgroundColor;
    // The open fill is worked out again here, by the same rule as in `applyVisualState`, because a
    // collapsed group already has a transparent background and could not supply it.
    envelope.from = m_groupColor ? withAlpha(*m_groupColor, 0.2) : resolvedForDrawing(C::regionFill());
    envelope.to = QColor(Qt::transparent);
    envelope.duration = DesignTokens::Motion::move;
    envelope.curve = curve;
    addAnimation(QStringLiteral("collapseEnvelopeFade"), envelope);
    LayerAnimation chrome;
    chrome.property = LayerProperty::Custom;
    chrome.from = 0.0;
    chrome.to = 1.0;
    chrome.duration = DesignTokens::Motion::move;
    chrome.curve = curve;
    addAnimation(QStringLiteral("collapseChromeFade"), chrome);
}

// With both animations gone, `paint` finds no fade value and draws the collapsed parts at full
// opacity.
void GroupLayer::cancelCollapseTransition()
{
    removeAnimation(QStringLiteral("collapseEnvelopeFade"));
    removeAnimation(QStringLiteral("collapseChromeFade"));
}

// Brings the four thumbnail slots in line with the first four files and returns the requests still
// to be loaded, with the generation they belong to. The caller hands that generation back to
// `applyCollapsedThumbnail`, where it decides whether a result still counts.
std::pair<int, QList<GroupLayer::CollapsedThumbnailRequest>>
GroupLayer::prepareCollapsedThumbnails(const QList<FileRefRecord> &refs, const QSet<QString> &invalidatedRefIds)
{
    const QList<FileRefRecord> kept = refs.mid(0, 4);
    QStringList ids;
    QSet<QString> touched;
    for (const FileRefRecord &ref : kept) {
        ids.append(ref.id);
        if (invalidatedRefIds.contains(ref.id))
            touched.insert(ref.id);
    }
    // When the visible files are the same and none was invalidated, the generation stays as it is,
    // so results still on their way remain valid. A change to the fifth file or later ends here.
    if (ids == m_collapsedThumbnailRefIds && touched.isEmpty())
        return {m_collapsedThumbnailGeneration, {}};
    CollapsedFace &face = madeCollapsedFace();
    const QStringList oldIds = m_collapsedThumbnailRefIds;
    // Results of the previous round are refused from now on. That is why the loop also asks again
    // for unchanged slots that were still waiting.
    ++m_collapsedThumbnailGeneration;
    m_collapsedThumbnailRefIds = ids;
    QList<CollapsedThumbnailRequest> requests;
    for (int i = 0; i < 4; ++i) {
        LayerPart &slot = face.slots[size_t(i)];
        if (i >= kept.size()) {
            slot.hidden = true;
            slot.image.reset();
            face.placeholderHidden[size_t(i)] = true;
            m_collapsedThumbnailPending[size_t(i)] = false;
            continue;
        }
        const FileRefRecord &ref = kept[i];
        slot.hidden = false;
        face.placeholders[size_t(i)].configure(ref.fileType, ref.currentPath, ref.id);
        face.placeholders[size_t(i)].refreshAppearance(currentDrawingAppearance());
        // Going from files a, b, c to a, b, d with b still loading, a keeps its image, d starts
        // from its placeholder, and the requests returned are for b and d.
        const bool changedSlot = i >= oldIds.size() || oldIds[i] != ref.id;
        if (changedSlot || touched.contains(ref.id)) {
            slot.image.reset();
            face.placeholderHidden[size_t(i)] = false;
            m_collapsedThumbnailPending[size_t(i)] = true;
        }
        if (m_collapsedThumbnailPending[size_t(i)])
            requests.append({i, ref, QSizeF(67, 44)});
    }
    changed();
    return {m_collapsedThumbnailGeneration, requests};
}

// Accepts a loaded image only if the generation, the slot and the file in that slot still match,
// so a late result cannot land on another file's slot.
void GroupLayer::applyCollapsedThumbnail(const std::optional<QImage> &image, int slot, int generation,
                                         const QString &refId)
{
    if (generation != m_collapsedThumbnailGeneration || slot < 0 || slot >= 4
        || slot >= m_collapsedThumbnailRefIds.size() || m_collapsedThumbnailRefIds[slot] != refId)
        return;
    CollapsedFace &face = madeCollapsedFace();
    // An empty image also ends the wait. The placeholder then stays, and the file is not requested
    // again until its slot changes or it is invalidated.
    m_collapsedThumbnailPending[size_t(slot)] = false;
    face.slots[size_t(slot)].image = image;
    face.placeholderHidden[size_t(slot)] = image.has_value();
    changed();
}

QRectF GroupLayer::titleHitRect() const
{
    return m_isCollapsed ? QRectF() : m_labelChip.frame;
}

// Part frames are relative to the chip or the chrome, while hit testing works in the group's
// coordinates, so the container's origin is added. A collapsed thumbnail stack has no disclosure
// and returns an empty rectangle.
QRectF GroupLayer::disclosureHitRect() const
{
    if (m_isCollapsed && m_thumbnailRole == ThumbnailRole::ThumbnailStack)
        return QRectF();
    if (m_isCollapsed) {
        const CollapsedFace &face = collapsedFaceParts();
        return face.disclosure.frame.translated(face.chrome.frame.topLeft());
    }
    return m_disclosure.frame.translated(m_labelChip.frame.topLeft());
}

// Covers the destination text when open and the status badge when collapsed. The badge may also
// hold the cleanup hint, which is not a destination, so that action is ruled out explicitly.
QRectF GroupLayer::destinationHitRect() const
{
    const LayerPart &part = m_isCollapsed ? collapsedFaceParts().status : m_dest;
    if (part.hidden || m_currentAction == GroupRecord::Action::CleanupSuggest)
        return QRectF();
    const QPointF origin = m_isCollapsed ? collapsedFaceParts().chrome.frame.topLeft() : m_labelChip.frame.topLeft();
    return part.frame.translated(origin);
}

void GroupLayer::setSelected(bool selected)
{
    if (reenterInAppearance(appearanceHost, [this, selected] { setSelected(selected); }))
        return;
    // The flag has to be stored before the two calls below, as `layoutHandles` and
    // `applyVisualState` both read it.
    m_selectedForResize = selected;
    layoutHandles();
    if (m_calendarRowTitle) {
        m_calendarRowTitle->borderWidth = selected ? 1.5 : 0;
        m_calendarRowTitle->borderColor = resolvedForDrawing(C::accent());
    }
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    applyVisualState();
}

void GroupLayer::setHovered(bool hovered)
{
    m_hovered = hovered;
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    applyVisualState();
}

void GroupLayer::setHighlighted(bool highlighted, bool reduceMotion)
{
    // The transaction is opened before the colours change and lives to the end of the method, so
    // the setters in `applyVisualState` run under its timing, or at once with reduced motion.
    LayerTransaction transaction;
    if (reduceMotion) {
        transaction.setDisableActions(true);
    } else {
        transaction.setDuration(DesignTokens::Motion::micro);
        transaction.setTiming(TimingCurve::fromEasing(DesignTokens::Motion::microCurve()));
    }
    m_highlighted = highlighted;
    applyVisualState();
}

void GroupLayer::setHighlightedLane(std::optional<int> lane)
{
    if (reenterInAppearance(appearanceHost, [this, lane] { setHighlightedLane(lane); }))
        return;
    // A lane is highlighted only on a block that shows its chrome; one made later starts with none, as cleared.
    if (m_flowChrome)
        m_flowChrome->setHighlightedLane(lane);
    if (m_calendarChrome)
        m_calendarChrome->setHighlightedLane(lane);
    changed();
}

void GroupLayer::setDragging(bool dragging, bool reduceMotion)
{
    // A repeated call with the same value stops here, so the lift is not removed and started over
    // during a drag.
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    {
        // The inner block ends this transaction before the lift is added, which keeps the disabled
        // actions to the colour and shadow changes.
        LayerTransaction transaction;
        transaction.setDisableActions(true);
        applyVisualState();
    }
    removeAnimation(QStringLiteral("groupLift"));
    // Only a collapsed group is lifted, and not while another animation moves or resizes it. The
    // old lift is removed before this test, so ending a drag also takes the group back to its
    // normal size.
    if (!dragging || !m_isCollapsed || reduceMotion || hasAnimation(QStringLiteral("position"))
        || hasAnimation(QStringLiteral("bounds")))
        return;
    const QPointF mid = bounds().center();
    const qreal scale = DesignTokens::Motion::groupLiftScale;
    QTransform lifted;
    // The shift keeps the centre in place while scaling. With a centre at x = 100 and a scale of
    // 1.1 the shift is -10, and 100 * 1.1 - 10 is 100 again.
    lifted.translate(mid.x() * (1 - scale), mid.y() * (1 - scale));
    lifted.scale(scale, scale);
    LayerAnimation lift;
    lift.property = LayerProperty::Transform;
    lift.from = QTransform();
    lift.to = lifted;
    lift.duration = DesignTokens::Motion::micro;
    // The lift has to last as long as the drag and not just as long as its animation;
    // `removeAnimation` above ends it on the next change.
    lift.removedOnCompletion = false;
    addAnimation(QStringLiteral("groupLift"), lift);
}

void GroupLayer::layoutSublayers()
{
    layoutHandles();
    relayoutChip();
    relayoutCollapsedChrome();
    if (m_flowChrome)
        m_flowChrome->setFrame(bounds());
    if (m_calendarRowTitle && !m_calendarRowTitle->hidden) {
        const QSizeF size = boundsSize();
        m_calendarRowTitle->frame = QRectF(22, 4, qMax(0.0, size.width() - 26), qMax(0.0, size.height() - 8));
    }
    changed();
}

// Resolves the stored colours and tinted images again after a change of look. A part that gets a
// resolved colour in the constructor, in `apply` or when the face is made needs its line here too,
// or it would keep the colour of the old look. Texts and thumbnail images are left alone.
void GroupLayer::refreshAppearance()
{
    if (m_calendarRowIcon && m_calendarRowIcon->image)
        m_calendarRowIcon->image = SymbolRaster::image(QStringLiteral("folder"), 14, SymbolWeight::Regular,
                                                       resolvedForDrawing(C::accent()));
    if (m_calendarRowTitle) {
        m_calendarRowTitle->textColor = resolvedForDrawing(C::textPrimary());
        m_calendarRowTitle->background = resolvedForDrawing(C::cardBackground());
        m_calendarRowTitle->borderColor = resolvedForDrawing(C::accent());
    }
    {
        LayerTransaction transaction;
        transaction.setDisableActions(true);
        applyVisualState();
    }
    layoutHandles();
    m_labelChip.background = resolvedForDrawing(C::panelBackground());
    m_labelChip.borderColor = m_groupColor.value_or(resolvedForDrawing(C::hairline()));
    m_title.textColor = resolvedForDrawing(C::textPrimary());
    m_count.textColor = resolvedForDrawing(C::textTertiary());
    m_dest.textColor = destinationColor();
    m_cleanupBadge.textColor = resolvedForDrawing(C::textTertiary());
    m_destSep.background = resolvedForDrawing(C::hairline());
    m_tagSep.background = resolvedForDrawing(C::hairline());
    m_flowKindSep.background = resolvedForDrawing(C::hairline());
    m_disclosure.image = chevron(m_isCollapsed);
    m_flowKindBadge.textColor = resolvedForDrawing(C::accent());
    m_flowKindIconTile.background = resolvedForDrawing(C::accentSoft());
    if (m_isFlow)
        refreshKindIcons();
    if (m_flowChrome)
        m_flowChrome->refreshAppearance();
    // The calendar chrome is applied again from its own snapshot, because this class does not keep
    // the layout it was given. Before the first layout there is no snapshot and nothing to do.
    if (m_calendarChrome) {
        if (const auto &snapshot = m_calendarChrome->snapshot())
            m_calendarChrome->apply(snapshot->result, snapshot->config, snapshot->origin,
                                    fixedToday.value_or(CalendarDay::today()));
    }
    if (m_calendarHeader) {
        if (const auto &config = m_calendarHeader->config())
            m_calendarHeader->apply(*config);
    }
    m_flowCollapsedFace->applyColors();
    if (CollapsedFace *const f = m_collapsedFace.get()) {
        f->title.textColor = resolvedForDrawing(C::textPrimary());
        f->count.textColor = resolvedForDrawing(C::textTertiary());
        applyCollapsedStatus();
        f->status.background = resolvedForDrawing(C::panelBackground());
        f->status.borderColor = resolvedForDrawing(C::hairline());
        f->disclosure.image = chevron(true);
        f->divider.background = resolvedForDrawing(C::hairlineSoft());
        f->highlightOverlay.background = resolvedForDrawing(C::regionHoverFill());
        for (size_t i = 0; i < f->slots.size(); ++i) {
            f->slots[i].background = resolvedForDrawing(C::cardBackground());
            f->slots[i].borderColor = resolvedForDrawing(C::hairlineSoft());
            f->placeholders[i].refreshAppearance(currentDrawingAppearance());
        }
    }
    changed();
}

// Draws from back to front: shadow, region, label chip, block chrome, collapsed face, calendar row
// and finally the resize handles. Animated values come from the presentation getters and the rest
// from the stored parts, so this method changes no state and runs no layout.
void GroupLayer::paint(QPainter &painter) const
{
    const QRectF frame = bounds();
    if (frame.isEmpty())
        return;
    const TextMeasurer &measurer = *m_measurer;
    // Device pixels per point: zoomed far out the labels and the shadow are left out.
    const double deviceScale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    painter.save();
    // The region and its lifted shadow.
    const qreal shadow = presentationShadowOpacity();
    if (shadow > 0 && m_hasShadowPath && deviceScale >= minimumShadowScale)
        ShadowCache::paint(painter, frame, m_cornerRadius, m_shadowOffsetY, m_shadowRadius, shadow);
    // A gravity bump draws the region as its bulging outline, which reaches past the bounds.
    const std::optional<QPainterPath> gravityShape = gravityOutline();
    // Painted before the clip below is set, which would cut off the part that reaches past the
    // bounds. The plain region then gets no fill and no border, so the shape is not drawn twice.
    if (gravityShape) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(presentationBackgroundColor());
        const qreal border = presentationBorderWidth();
        painter.setPen(border > 0 ? QPen(presentationBorderColor(), border) : QPen(Qt::NoPen));
        painter.drawPath(*gravityShape);
        painter.restore();
    }
    painter.setClipRect(frame.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    LayerPart region;
    region.frame = frame;
    region.cornerRadius = m_cornerRadius;
    region.background = gravityShape ? QColor(Qt::transparent) : presentationBackgroundColor();
    region.borderColor = presentationBorderColor();
    region.borderWidth = gravityShape ? 0 : presentationBorderWidth();
    // When the quick fill succeeds the region's background is cleared, and the call below adds
    // just the border. When it declines, the background is still there and the region is drawn in
    // full.
    if (deviceScale < cheapRegionFillScale && region.background.alpha() > 0
        && fillRegionCheaply(painter, frame, m_cornerRadius, region.background))
        region.background = Qt::transparent;
    region.paint(painter, measurer);

    if (m_labelChip.visible()) {
        m_labelChip.paint(painter, measurer);
        // With a title font of 13 pixels and a scale of 0.3 the text would be 3.9 pixels high, so
        // only the empty chip is drawn. Its contents are clipped to its frame because in a narrow
        // group they can be wider than the chip.
        if (fontPixelSize(F::bodyEmphasis()) * deviceScale >= minimumReadablePixels) {
            const QPointF chip = m_labelChip.frame.topLeft();
            painter.save();
            painter.setClipRect(m_labelChip.frame, Qt::IntersectClip);
            for (const LayerPart *part : {&m_flowKindIconTile, &m_flowKindIcon, &m_title, &m_count, &m_destSep,
                                          &m_dest, &m_tagSep, &m_cleanupBadge, &m_flowKindSep, &m_flowKindBadge,
                                          &m_disclosure})
                part->paint(painter, measurer, chip);
            painter.restore();
        }
    }
    if (m_flowChrome)
        m_flowChrome->paint(painter);
    if (m_calendarHeader)
        m_calendarHeader->paint(painter);
    if (m_calendarChrome)
        m_calendarChrome->paint(painter);

    if (m_collapsedFace && m_collapsedFace->chrome.visible()) {
        const CollapsedFace &f = *m_collapsedFace;
        painter.save();
        const std::optional<double> fade = presentationScalar(QStringLiteral("collapseChromeFade"));
        // The fade is multiplied into the painter's present opacity, so a caller that draws the
        // whole group translucent keeps that effect.
        painter.setOpacity(painter.opacity() * fade.value_or(1.0));
        painter.translate(f.chrome.frame.topLeft());
        for (const LayerPart &peek : f.peeks)
            peek.paint(painter, measurer);
        // Drawn before the clip to the face is set, since a shadow falls outside the shape that
        // casts it.
        ShadowCache::paint(painter, f.face.frame, 10, m_shadowOffsetY, m_shadowRadius, m_faceShadowOpacity);
        painter.save();
        painter.translate(f.face.frame.topLeft());
        // The rounded clip gives the slots, the name bar and the overlay the face's corners,
        // although they are plain rectangles themselves.
        painter.setClipPath(f.content.outline(f.content.frame), Qt::IntersectClip);
        // The face is painted in two steps from one part: first the fill without its border, and
        // at the end the border without its fill. Painted in one go, the border would be covered
        // by the thumbnails and the name bar.
        LayerPart content = f.content;
        content.borderWidth = 0;
        content.paint(painter, measurer);
        for (size_t i = 0; i < f.slots.size(); ++i) {
            const LayerPart &slot = f.slots[i];
            if (!slot.visible())
                continue;
            slot.paint(painter, measurer);
            if (!f.placeholderHidden[i]) {
                painter.save();
                painter.setClipPath(slot.outline(slot.frame), Qt::IntersectClip);
                f.placeholders[i].paint(painter, slot.frame);
                if (f.placeholders[i].kind()
                    && std::holds_alternative<TypePlaceholderLayer::Document>(*f.placeholders[i].kind()))
                    LayerPart::recordText(painter,
                                          f.placeholders[i].layout(slot.frame.size()).chip.translated(slot.frame.topLeft()));
                painter.restore();
            }
        }
        m_flowCollapsedFace->paint(painter);
        f.nameBar.paint(painter, measurer);
        f.divider.paint(painter, measurer);
        f.highlightOverlay.paint(painter, measurer);
        LayerPart rim = f.content;
        rim.background = Qt::transparent;
        rim.paint(painter, measurer);
        painter.restore();
        // The restore above has taken the origin back from the face to the chrome and removed the
        // clip. These parts are laid out relative to the chrome and have to be drawn after it.
        for (const LayerPart *part : {&f.title, &f.count, &f.status, &f.kindIcon,
                                      &f.disclosure})
            part->paint(painter, measurer);
        painter.restore();
    }
    if (m_calendarRowTitle) {
        m_calendarRowTitle->paint(painter, measurer);
        m_calendarRowIcon->paint(painter, measurer);
    }
    painter.restore();
    // Reached after the restore that removes the clip. That clip leaves just 1 outside the bounds,
    // while a handle reaches 4 beyond the edge and would lose most of its outer half.
    if (!m_handlesHidden) {
        // Handles straddle the edges; they are the one part drawn half outside.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(resolvedForDrawing(C::accent()), 0.5));
        painter.setBrush(resolvedForDrawing(C::panelBackground()));
        for (const QRectF &handle : m_handleRects)
            painter.drawRect(handle);
        painter.restore();
    }
}

} // namespace zelvo
