/*
 * Shows the contents of a stack as a scrolling grid of tiles between a header and a footer. The
 * panel keeps the item list and the selection, and the grid reads both from it; a new list enters
 * through apply, which reloads the grid only when something visible changed. The grid holds tiles
 * for the visible index range, recycles those scrolled out, and paints them from cached pixmaps.
 * Thumbnails come from the panel's callbacks, at once on layout but after a rest while scrolling,
 * and a generation number sorts out late ones. Pointer input leaves as callbacks, so the selection
 * changes when the host calls updateSelection.
 */
#include "kit/canvas_view/stack_browse_view.h"

#include "kit/base/clock.h"
#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/design_tokens_metrics.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/type_placeholder_layer.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelvo {

namespace {

namespace BC = DesignTokens::Colors;
namespace BM = DesignTokens::Metrics;

// Distance the pointer must exceed before a press becomes a drag: a move of exactly 4 is still a
// click, while 3 across and 4 down gives 5 and starts one.
constexpr double browseDragThreshold = 4;
/// Points drawn around a tile's cached face.
constexpr double tileFaceMargin = 1;

// Sets two roles because labels draw their text with WindowText and tool buttons with ButtonText,
// so one helper serves both kinds of widget.
void setBrowseTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Plain text keeps a title that contains markup from being rendered as rich text, and without
// focus or text interaction the label takes no part in keyboard handling.
QLabel *makeBrowseLabel(QWidget *parent, const QFont &font, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Without a focus policy, clicking the button leaves the keyboard focus where it was.
QToolButton *makeBrowseButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(DesignTokens::Fonts::caption());
    return button;
}

// If the symbol can't be rasterised the button keeps the icon it had. The colour is baked into the
// image, so a change of appearance needs a new call.
void setBrowseButtonSymbol(QToolButton *button, const char *symbol, const QColor &color)
{
    if (const auto image = SymbolRaster::image(QString::fromLatin1(symbol), 11, SymbolWeight::Regular, color))
        button->setIcon(QIcon(QPixmap::fromImage(*image)));
}

/// The width a label's text needs: nothing for no text, else its advance rounded up plus 4.
double browseTextWidth(const QLabel *label)
{
    if (label->text().isEmpty())
        return 0;
    return std::ceil(label->fontMetrics().horizontalAdvance(label->text())) + 4;
}

// Both image loaders skip such files, so no thumbnail is looked up or requested for them and a
// card falls back to its type placeholder.
bool browseFileUnavailable(const FileRefRecord &ref)
{
    return ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed;
}

// The keys keep the order of the refs, so two lists with the same files in a different order
// compare as different, as the preview cells would be.
QStringList browsePreviewKeys(const QList<FileRefRecord> &refs)
{
    QStringList keys;
    keys.reserve(refs.size());
    for (const FileRefRecord &ref : refs)
        keys.append(StackBrowseView::fileRefKey(ref));
    return keys;
}

} // namespace

namespace StackBrowseLocalization {

// The count goes in twice: once to choose the plural form and once as the value to print.
QString selectedCount(qint64 count)
{
    return KitLocalization::formatPlural(QT_TRANSLATE_N_NOOP("Kit", "已选 %lld 项"), count, {count});
}

QString back(const QString &parentTitle)
{
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "返回 %@"), {parentTitle});
}

} // namespace StackBrowseLocalization

// Builds a comparison key from the fields that affect how a file is drawn. No ref gives an empty
// string, and an absent mtime is written as 0, so it compares equal to a real mtime of 0.
QString StackBrowseView::fileRefKey(const std::optional<FileRefRecord> &ref)
{
    if (!ref)
        return {};
    return QStringList{ref->id, ref->currentPath, fileRefStatusRawValue(ref->status),
                       QString::number(ref->mtime.value_or(0)), fileTypeRawValue(ref->fileType)}
        .join(QLatin1Char('|'));
}

// Tells apply whether a tile would look different. A new Item field that reaches the painting code
// has to be compared here too, otherwise a change in that field alone would leave the old tile on
// screen.
bool StackBrowseView::Item::displayEquals(const Item &other) const
{
    return id == other.id && kind == other.kind && name == other.name && status == other.status &&
           duration == other.duration && memberCount == other.memberCount && fileRefKey(ref) == fileRefKey(other.ref) &&
           browsePreviewKeys(previewRefs) == browsePreviewKeys(other.previewRefs);
}

// Wires the buttons to the optional callbacks, with the pointer notice sent first. The colours and
// an empty state are applied last, once the child widgets they touch exist.
StackBrowseView::StackBrowseView(QWidget *parent)
    : QWidget(parent),
      m_back(makeBrowseButton(this)),
      m_expand(makeBrowseButton(this)),
      m_close(makeBrowseButton(this)),
      m_title(makeBrowseLabel(this, DesignTokens::Fonts::bodyEmphasis(), Qt::AlignLeft)),
      m_count(makeBrowseLabel(this, DesignTokens::Fonts::captionDigits(), Qt::AlignLeft)),
      m_selected(makeBrowseLabel(this, DesignTokens::Fonts::captionDigits(), Qt::AlignLeft)),
      m_hint(makeBrowseLabel(this, DesignTokens::Fonts::caption(), Qt::AlignRight)),
      m_grid(new StackBrowseGrid(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expand->setText(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "在画布展开")));
    m_close->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QString closeText = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "关闭"));
    m_close->setToolTip(closeText);
    m_close->setAccessibleName(closeText);
    m_hint->setText(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "拖到画布可移出本组 · ⌥ 拖添加引用")));
    m_title->setTextFormat(Qt::PlainText);
    QObject::connect(m_back, &QToolButton::clicked, this, [this] {
        pointerInteraction();
        if (onBack)
            onBack();
    });
    QObject::connect(m_expand, &QToolButton::clicked, this, [this] {
        pointerInteraction();
        if (onExpand)
            onExpand();
    });
    QObject::connect(m_close, &QToolButton::clicked, this, [this] {
        pointerInteraction();
        if (onClose)
            onClose();
    });
    refreshAppearance();
    // The empty list equals the initial one, so this triggers no reload; it sets texts and
    // visibility and runs the first layout.
    apply({}, {}, true);
}

StackBrowseView::~StackBrowseView() = default;

void StackBrowseView::pointerInteraction()
{
    if (onPointerInteraction)
        onPointerInteraction();
}

// Takes over a new header and list. The header is refreshed on each call, but the tiles and their
// loaded images survive if the items look the same, for instance when only the title changed. The
// stored selection is then filtered against the resulting list.
void StackBrowseView::apply(const Header &header, const QList<Item> &items, bool resetScroll)
{
    m_header = header;
    m_title->setText(header.title);
    m_count->setText(QString::number(header.count));
    m_back->setVisible(header.parentTitle.has_value());
    m_back->setText(header.parentTitle.value_or(QString()));
    const QString backTip = header.parentTitle ? StackBrowseLocalization::back(*header.parentTitle) : QString();
    m_back->setToolTip(backTip);
    m_back->setAccessibleName(backTip);
    m_expand->setVisible(header.showsExpand);
    m_hint->setVisible(header.showsDragHint);

    // The sizes are compared first because this form of std::equal reads as many entries from
    // m_items as items has, and would run past the end of a shorter list.
    const bool same = items.size() == m_items.size() &&
                      std::equal(items.begin(), items.end(), m_items.begin(),
                                 [](const Item &a, const Item &b) { return a.displayEquals(b); });
    // The list has to be stored before the reload, since the grid fills its tiles from items().
    if (!same) {
        m_items = items;
        m_grid->reload();
    }
    // With a scroll reset the content counts as new, so a press begun on the old content must not
    // end as a click or drag on the new one.
    if (resetScroll) {
        m_grid->forgetPress();
        m_grid->scrollToTop();
    }
    updateSelection(m_selectedIds);
    relayout();
}

// Keeps just the ids that belong to cards in the current list. Given card a and group g, the ids
// a, g and z leave a alone, and the footer counts one. An empty selection empties the label, which
// gives its width to the hint.
void StackBrowseView::updateSelection(const QSet<QString> &cardIds)
{
    // Collected in a separate set because apply passes m_selectedIds itself as cardIds; clearing
    // the member first would empty the input.
    QSet<QString> kept;
    for (const Item &item : std::as_const(m_items))
        if (item.kind == Item::Kind::Card && cardIds.contains(item.id))
            kept.insert(item.id);
    m_selectedIds = kept;
    m_selected->setText(kept.isEmpty() ? QString() : StackBrowseLocalization::selectedCount(kept.size()));
    // The selected state is part of a tile's face key, so this repaint redraws the faces whose
    // state changed and reuses the others.
    m_grid->viewport()->update();
    relayout();
}

// Scrolls by the least amount that reveals the item. The result tells whether the item exists, not
// whether the view moved.
bool StackBrowseView::scrollToItem(const QString &itemId)
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [&](const Item &i) { return i.id == itemId; });
    if (it == m_items.cend())
        return false;
    // Brings the column count and the scroll range up to date first; the target rectangle depends
    // on the columns, and setValue clamps to the range.
    m_grid->layoutDocument();
    const QRectF wanted = StackBrowseLayout::revealRect(int(it - m_items.cbegin()), m_grid->columns());
    QScrollBar *bar = m_grid->verticalScrollBar();
    const double top = bar->value();
    const double height = m_grid->viewport()->height();
    // With the view at 100 and 300 high, a target from 60 to 180 scrolls to 60, and one from 350
    // to 470 scrolls to 170. Rounding goes down at the top and up at the bottom so that no
    // fraction of the target stays hidden.
    if (wanted.top() < top)
        bar->setValue(int(std::floor(wanted.top())));
    else if (wanted.bottom() > top + height)
        bar->setValue(int(std::ceil(wanted.bottom() - height)));
    return true;
}

// Positions the children by hand. The widths come from the current texts and size hints, so this
// has to run after a text, the visibility of a header button, or the panel size changes.
void StackBrowseView::relayout()
{
    const double w = width();
    const double h = height();
    const double header = BM::stackBrowseHeaderHeight;
    const double footer = BM::stackBrowseFooterHeight;
    const double button = BM::stackBrowseButtonHeight;
    m_close->setGeometry(QRectF(w - 32, 10, button, button).toRect());
    // Right-hand limit for back button, title and count. It starts 4 left of the close button and
    // moves further left when the expand button is shown.
    double trailing = w - 32 - 4;
    if (m_header.showsExpand) {
        const double expandWidth = std::ceil(m_expand->sizeHint().width()) + 16;
        m_expand->setGeometry(QRectF(trailing - expandWidth, 10, expandWidth, button).toRect());
        trailing -= expandWidth + 8;
    }
    // The row runs back, title, count from x 12; what passes the trailing limit comes first from the back button
    // (down to 24), then from the title.
    double backWidth = m_header.parentTitle ? std::ceil(m_back->sizeHint().width()) + 8 : 0;
    double titleWidth = browseTextWidth(m_title);
    const double countWidth = browseTextWidth(m_count);
    // With a limit of 264, back 100, title 160 and count 20 the row needs 12 + 108 + 160 + 8 + 20
    // = 308, so 44 too much, and back shrinks to 56. With a title of 220 the excess is 104: back
    // gives 76 and ends at 24, and the title gives the other 28 and ends at 192.
    double overflow = 12 + (backWidth > 0 ? backWidth + 8 : 0) + titleWidth + 8 + countWidth - trailing;
    if (overflow > 0 && backWidth > 0) {
        const double give = std::min(overflow, backWidth - 24);
        // A back button that is already 24 wide or less has nothing to give; without this test a
        // negative amount would widen it.
        if (give > 0) {
            backWidth -= give;
            overflow -= give;
        }
    }
    // The title can shrink to nothing, while the count keeps its full width.
    if (overflow > 0)
        titleWidth = std::max(0.0, titleWidth - overflow);
    double x = 12;
    if (backWidth > 0) {
        m_back->setGeometry(QRectF(12, 10, backWidth, button).toRect());
        x += backWidth + 8;
    }
    const double titleHeight = m_title->sizeHint().height();
    const double countHeight = m_count->sizeHint().height();
    m_title->setGeometry(QRectF(x, (header - titleHeight) / 2, titleWidth, titleHeight).toRect());
    m_count->setGeometry(QRectF(x + titleWidth + 8, (header - countHeight) / 2, countWidth, countHeight).toRect());
    // The height is held at zero when the panel is lower than its header and footer together.
    m_grid->setGeometry(QRectF(0, header, w, std::max(0.0, h - header - footer)).toRect());
    const double selectedWidth = browseTextWidth(m_selected);
    const double footHeight = m_selected->sizeHint().height();
    m_selected->setGeometry(QRectF(12, h - footer + (footer - footHeight) / 2, selectedWidth, footHeight).toRect());
    // Without a selection the hint starts at 12 + 0 + 8 = 20; otherwise it starts 8 after the
    // selection text and loses that much room.
    const double hintLeft = 12 + selectedWidth + 8;
    m_hint->setGeometry(
        QRectF(hintLeft, h - footer + (footer - footHeight) / 2, std::max(0.0, w - 12 - hintLeft), footHeight).toRect());
    // Called directly because setGeometry sends no resize event when the grid's size stays the
    // same, and a hidden widget gets its event later.
    m_grid->layoutDocument();
    update();
}

// Resolves the colours anew, since label palettes and button icons hold fixed copies of them.
// Setting a child's palette notifies that child and not this panel, so the call from changeEvent
// doesn't loop. The tiles need just a repaint, as their face key contains the appearance.
void StackBrowseView::refreshAppearance()
{
    setBrowseTextColor(m_title, resolvedForDrawing(BC::textPrimary()));
    setBrowseTextColor(m_count, resolvedForDrawing(BC::textTertiary()));
    setBrowseTextColor(m_selected, resolvedForDrawing(BC::textSecondary()));
    setBrowseTextColor(m_hint, resolvedForDrawing(BC::textTertiary()));
    setBrowseTextColor(m_back, resolvedForDrawing(BC::textSecondary()));
    setBrowseTextColor(m_close, resolvedForDrawing(BC::textSecondary()));
    setBrowseTextColor(m_expand, resolvedForDrawing(BC::accent()));
    setBrowseButtonSymbol(m_back, "chevron.left", resolvedForDrawing(BC::textSecondary()));
    setBrowseButtonSymbol(m_expand, "arrow.up.left.and.arrow.down.right", resolvedForDrawing(BC::accent()));
    setBrowseButtonSymbol(m_close, "xmark", resolvedForDrawing(BC::textSecondary()));
    m_grid->viewport()->update();
    update();
}

void StackBrowseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void StackBrowseView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshAppearance();
}

// Moves the resize watch from the old parent to the new one. The order around the base call
// matters: on ParentAboutToChange parentWidget() is still the old parent, on ParentChange it is
// already the new one.
bool StackBrowseView::event(QEvent *event)
{
    // The parent is watched for its size while the panel fills it.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return handled;
}

// fillsParent is read at each event, so switching it on takes effect at the parent's next resize.
// The event is passed on rather than consumed.
bool StackBrowseView::eventFilter(QObject *watched, QEvent *event)
{
    if (fillsParent && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void StackBrowseView::paintEvent(QPaintEvent *)
{
    // The island draws the surface; the panel draws only its two rules.
    QPainter painter(this);
    const QColor rule = resolvedForDrawing(BC::hairlineSoft());
    // Child widgets paint over the panel, so the rules lie just outside the grid: this one in the
    // last half unit of the header, the next at the top edge of the footer.
    painter.fillRect(QRectF(0, BM::stackBrowseHeaderHeight - 0.5, width(), 0.5), rule);
    painter.fillRect(QRectF(0, height() - BM::stackBrowseFooterHeight, width(), 0.5), rule);
}

// The grid.

void StackBrowseGrid::Tile::withdrawRequests()
{
    // The list is emptied before the calls, so a withdrawal that leads back here finds nothing
    // left to withdraw and can't change the vector being walked.
    std::vector<StackBrowseView::ThumbnailWithdrawal> taken;
    taken.swap(withdrawals);
    for (const StackBrowseView::ThumbnailWithdrawal &withdraw : taken) {
        if (withdraw)
            withdraw();
    }
}

// Blanks a tile before it goes to the pool. The generation is raised and not set back to zero, so
// a thumbnail meant for the previous use can't match a later one and is dropped on arrival.
void StackBrowseGrid::Tile::reset()
{
    withdrawRequests();
    awaitsRequest = false;
    ++generation;
    index = -1;
    item.reset();
    hovered = false;
    image = QImage();
    previews = {};
    face = QPixmap();
    faceKey = {};
}

// Sets up a scroll area that takes no focus and paints no background, so that the surface behind
// the panel shows between the tiles.
StackBrowseGrid::StackBrowseGrid(StackBrowseView *owner)
    : QAbstractScrollArea(owner), m_owner(owner), m_clock(Clock::system())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not be noticed.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
}

// Cancels what would otherwise call back after the grid is gone. The pooled tiles need no visit,
// because reset withdrew their requests when they were put there.
StackBrowseGrid::~StackBrowseGrid()
{
    if (m_requestTimer)
        m_clock->cancel(*m_requestTimer);
    for (const std::shared_ptr<Tile> &tile : std::as_const(m_tiles))
        tile->withdrawRequests();
}

// The clock must not be null. A pending timer belongs to the old clock and has to be cancelled
// there before the swap; the tiles that were waiting for it are then served at once instead of
// being scheduled again.
void StackBrowseGrid::setClock(std::shared_ptr<Clock> clock)
{
    Q_ASSERT(clock);
    if (m_requestTimer) {
        m_clock->cancel(*m_requestTimer);
        m_requestTimer.reset();
    }
    m_clock = std::move(clock);
    requestDeferredThumbnails();
}

// Uses the current m_columns, so the column count must be set before this is called.
double StackBrowseGrid::documentHeight() const
{
    return StackBrowseLayout::gridHeight(m_owner ? int(m_owner->items().size()) : 0, m_columns);
}

// Derives columns and scroll range from the viewport size and item count, then refreshes the
// tiles. It runs after a resize, a reload or a panel layout.
void StackBrowseGrid::layoutDocument()
{
    if (!m_owner)
        return;
    // A viewport narrower than one tile counts as one tile wide, so the column calculation gets
    // room for at least one.
    const double width = std::max<double>(viewport()->width(), BM::stackBrowseTileSize);
    m_columns = StackBrowseLayout::columns(width);
    const int overflow = int(std::ceil(documentHeight())) - viewport()->height();
    // A document 900 high in a viewport of 400 gives a range of 0 to 500; one that fits gives 0 to
    // 0. A smaller range can lower the scroll value, which enters scrollContentsBy from inside
    // this call, so m_columns has to be set by now.
    verticalScrollBar()->setRange(0, std::max(0, overflow));
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
    verticalScrollBar()->setSingleStep(int(StackBrowseLayout::tilePitch / 2));
    updateVisibleTiles();
}

// Returns the live tiles to the pool and fills the view again. This is needed because updateTiles
// leaves an index that already has a tile alone, so changed items would not show. The hover is
// dropped, as the index may now mean another item, and comes back with the next mouse move.
void StackBrowseGrid::reload()
{
    for (const std::shared_ptr<Tile> &tile : std::as_const(m_tiles)) {
        tile->reset();
        m_pool.append(tile);
    }
    m_tiles.clear();
    m_hovered.reset();
    layoutDocument();
}

void StackBrowseGrid::updateVisibleTiles()
{
    updateTiles(false);
}

// Matches the tiles to the visible range, whose end is exclusive. Tiles that left are pooled first
// so they can serve the new indices in the same pass: going from 0–12 to 4–16 frees four tiles and
// reuses them for 12 to 15 without creating one. With deferRequests, images missing from the cache
// wait until scrolling rests.
void StackBrowseGrid::updateTiles(bool deferRequests)
{
    if (!m_owner)
        return;
    const QList<StackBrowseView::Item> &items = m_owner->items();
    const QRectF visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    const StackBrowseLayout::IndexRange range =
        StackBrowseLayout::visibleRange(visible, m_columns, int(items.size()));
    // erase returns the following entry, so the iterator is advanced by hand just for tiles that
    // stay.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it.key() < range.start || it.key() >= range.end) {
            it.value()->reset();
            m_pool.append(it.value());
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = range.start; i < range.end; ++i) {
        if (m_tiles.contains(i))
            continue;
        std::shared_ptr<Tile> tile;
        if (!m_pool.isEmpty()) {
            tile = m_pool.takeLast();
        } else {
            tile = std::make_shared<Tile>();
            ++m_created;
        }
        tile->index = i;
        // A tile created at the hovered index starts out hovered, since setHovered can mark only
        // tiles that exist.
        tile->hovered = m_hovered == i;
        m_tiles.insert(i, tile);
        // Must come before loadImages, which reads the tile's item to choose between thumbnail and
        // previews.
        configure(*tile, items.at(i));
        loadImages(tile, deferRequests);
    }
    if (deferRequests) {
        // Each scroll step puts the requests off again until the grid rests.
        if (m_requestTimer)
            m_clock->cancel(*m_requestTimer);
        m_requestTimer.reset();
        // If the new tiles found their images in the cache and no older one waits, no timer is
        // started.
        const bool waiting = std::any_of(m_tiles.cbegin(), m_tiles.cend(),
                                         [](const std::shared_ptr<Tile> &tile) { return tile->awaitsRequest; });
        if (waiting) {
            // The clock is shared and may outlive the grid, so the callback holds a guarded
            // pointer.
            QPointer<StackBrowseGrid> self(this);
            m_requestTimer = m_clock->schedule(std::chrono::milliseconds(thumbnailRequestRestMs), [self] {
                if (!self)
                    return;
                // Cleared first, because requestDeferredThumbnails would otherwise cancel the
                // timer that is just firing.
                self->m_requestTimer.reset();
                self->requestDeferredThumbnails();
            });
        }
    } else if (!m_requestTimer) {
        // While a timer is pending, tiles that already wait stay with it; tiles new in this pass
        // have made their requests above.
        requestDeferredThumbnails();
    }
    viewport()->update();
}

// Ends the waiting now, whether the timer fired or the caller wants no delay. The cache is
// consulted again on the way, so an image that turned up since needs no request.
void StackBrowseGrid::requestDeferredThumbnails()
{
    if (m_requestTimer) {
        m_clock->cancel(*m_requestTimer);
        m_requestTimer.reset();
    }
    // In index order, so the top of the view asks first.
    for (int index : liveIndices()) {
        // The index list is a copy and the tile is looked up afresh, so a request callback that
        // changes m_tiles doesn't upset the loop; an index gone by then yields null and is
        // skipped.
        const std::shared_ptr<Tile> tile = m_tiles.value(index);
        if (tile && tile->awaitsRequest)
            loadImages(tile, false);
    }
}

// Starts a tile's loading over: earlier requests are withdrawn and the waiting mark is cleared
// before the loader decides on both again.
void StackBrowseGrid::loadImages(const std::shared_ptr<Tile> &tile, bool deferRequests)
{
    tile->withdrawRequests();
    tile->awaitsRequest = false;
    if (tile->item && tile->item->kind == StackBrowseView::Item::Kind::Group)
        loadPreviews(tile, deferRequests);
    else
        loadThumbnail(tile, deferRequests);
}

void StackBrowseGrid::configure(Tile &tile, const StackBrowseView::Item &item)
{
    tile.item = item;
}

// Raises the generation, which turns away older deliveries and outdates the painted face. Then it
// tries the cache, which works during scrolling too, and after that either marks the tile as
// waiting or sends the request. A tile without an available file ends up with no image and no
// request.
void StackBrowseGrid::loadThumbnail(const std::shared_ptr<Tile> &tile, bool deferRequests)
{
    ++tile->generation;
    tile->image = QImage();
    if (!m_owner || !tile->item || !tile->item->ref || browseFileUnavailable(*tile->item->ref))
        return;
    const FileRefRecord ref = *tile->item->ref;
    if (m_owner->cachedThumbnail) {
        if (std::optional<QImage> image = m_owner->cachedThumbnail(ref)) {
            tile->image = std::move(*image);
            return;
        }
    }
    if (!m_owner->requestThumbnail)
        return;
    if (deferRequests) {
        tile->awaitsRequest = true;
        return;
    }
    const quint64 generation = tile->generation;
    // A weak pointer, so that a pending request doesn't keep the tile alive.
    const std::weak_ptr<Tile> weak = tile;
    QPointer<StackBrowseGrid> self(this);
    tile->withdrawals.push_back(m_owner->requestThumbnail(ref, [self, weak, generation](std::optional<QImage> image) {
        const std::shared_ptr<Tile> live = weak.lock();
        // Late: the tile went, or was reused or reset since.
        if (!image || !self || !live || live->generation != generation)
            return;
        // The new image has its own cache key, so tileFace repaints this tile without a further
        // change of generation.
        live->image = std::move(*image);
        self->viewport()->update();
    }));
}

// Does the work of loadThumbnail for up to four previews that share one generation. Slot k belongs
// to ref k: with five refs of which ref 1 is missing, slots 0, 2 and 3 get images, slot 1 stays
// blank and ref 4 is ignored.
void StackBrowseGrid::loadPreviews(const std::shared_ptr<Tile> &tile, bool deferRequests)
{
    ++tile->generation;
    tile->previews = {};
    if (!m_owner || !tile->item)
        return;
    // Held as a copy because ref points into it while callbacks run that may change the tile's
    // item.
    const QList<FileRefRecord> refs = tile->item->previewRefs;
    const quint64 generation = tile->generation;
    for (qsizetype k = 0; k < std::min<qsizetype>(4, refs.size()); ++k) {
        const FileRefRecord &ref = refs.at(k);
        if (browseFileUnavailable(ref))
            continue;
        if (m_owner->cachedThumbnail) {
            if (std::optional<QImage> image = m_owner->cachedThumbnail(ref)) {
                tile->previews.at(size_t(k)) = std::move(*image);
                continue;
            }
        }
        if (!m_owner->requestThumbnail)
            continue;
        if (deferRequests) {
            // One missing preview is enough to make the tile wait, while cached ones are shown
            // already. The later pass goes through the refs from the start again.
            tile->awaitsRequest = true;
            continue;
        }
        const std::weak_ptr<Tile> weak = tile;
        QPointer<StackBrowseGrid> self(this);
        tile->withdrawals.push_back(
            m_owner->requestThumbnail(ref, [self, weak, generation, k](std::optional<QImage> image) {
                const std::shared_ptr<Tile> live = weak.lock();
                if (!image || !self || !live || live->generation != generation)
                    return;
                live->previews.at(size_t(k)) = std::move(*image);
                self->viewport()->update();
            }));
    }
}

// Clears the press state as a whole. The press is remembered by item id and not by index, since
// the list may change before the release.
void StackBrowseGrid::forgetPress()
{
    m_downItemId.reset();
    m_downPoint.reset();
    m_dragged = false;
    m_deferredModifiers.reset();
}

void StackBrowseGrid::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

// Null for an index without a live tile. The pointer shouldn't be kept across a scroll or reload,
// after which the tile may show another item or be blank.
const StackBrowseGrid::Tile *StackBrowseGrid::tile(int index) const
{
    const auto it = m_tiles.constFind(index);
    return it == m_tiles.cend() ? nullptr : it.value().get();
}

QList<int> StackBrowseGrid::liveIndices() const
{
    // Sorted so that callers don't depend on the container's key order; thumbnail requests go out
    // in this order.
    QList<int> indices = m_tiles.keys();
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Inverse of gridPoint: scrolled by 250, a tile at document y 300 is drawn at viewport y 50, and a
// press at viewport y 50 is looked up at 300.
QRectF StackBrowseGrid::viewportTileRect(int index) const
{
    return StackBrowseLayout::tileRect(index, m_columns).translated(0, -verticalScrollBar()->value());
}

QPointF StackBrowseGrid::gridPoint(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(0, verticalScrollBar()->value());
}

// A linear search that finds the item's present position, or nothing if it has left the list since
// the press.
std::optional<int> StackBrowseGrid::itemIndexOf(const QString &id) const
{
    if (!m_owner)
        return std::nullopt;
    const QList<StackBrowseView::Item> &items = m_owner->items();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).id == id)
            return int(i);
    return std::nullopt;
}

void StackBrowseGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutDocument();
}

// The deltas aren't needed, as updateTiles reads the scroll value and repaints the whole viewport.
// Requests are deferred, so tiles that merely fly past don't ask for thumbnails.
void StackBrowseGrid::scrollContentsBy(int, int)
{
    updateTiles(true);
}

// The index is stored even if no tile exists for it at the moment; updateTiles marks the tile when
// it is created.
void StackBrowseGrid::setHovered(std::optional<int> index)
{
    if (index == m_hovered)
        return;
    if (m_hovered)
        if (const auto it = m_tiles.find(*m_hovered); it != m_tiles.end())
            it.value()->hovered = false;
    m_hovered = index;
    if (m_hovered)
        if (const auto it = m_tiles.find(*m_hovered); it != m_tiles.end())
            it.value()->hovered = true;
    viewport()->update();
}

// Handles single and double presses; second marks the double one. It records where and on which
// item the press began, then clears the selection, opens a card, or activates it. A group gets
// nothing here but the record that the release uses.
void StackBrowseGrid::press(QMouseEvent *event, bool second)
{
    if (!m_owner)
        return;
    if (m_owner->onPointerInteraction)
        m_owner->onPointerInteraction();
    // The notice has just run outside code, so m_owner is tested again before use.
    if (!m_owner)
        return;
    // Kept in global coordinates, because mouseMoveEvent measures the drag distance in them.
    m_downPoint = event->globalPosition();
    m_dragged = false;
    m_deferredModifiers.reset();
    const QList<StackBrowseView::Item> &items = m_owner->items();
    const std::optional<int> index = StackBrowseLayout::index(gridPoint(event->position()), m_columns, int(items.size()));
    if (!index) {
        // A press on empty space leaves no item behind, so neither a drag nor a click can follow
        // from it.
        m_downItemId.reset();
        if (m_owner->onClearSelection)
            m_owner->onClearSelection();
        return;
    }
    // A copy, because the callbacks below may lead to apply, which replaces the list that items
    // refers to.
    const StackBrowseView::Item item = items.at(*index);
    m_downItemId = item.id;
    const bool isCard = item.kind == StackBrowseView::Item::Kind::Card;
    if (second) {
        // Forgetting the item makes the release that ends a double click do nothing. A group is
        // therefore entered once, on the first release, and not a second time.
        m_downItemId.reset();
        if (isCard && m_owner->onOpen)
            m_owner->onOpen(item);
        return;
    }
    if (!isCard)
        return; // a group is entered on release
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Pressing a selected card without Shift or Ctrl waits for the release, so dragging a selection keeps it.
    if (m_owner->selectedIds().contains(item.id) && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Example: a and b are selected and a is pressed. Releasing in place activates a with
        // these modifiers; moving past the threshold drops them and begins the drag with both
        // still selected.
        m_deferredModifiers = modifiers;
        return;
    }
    if (m_owner->onActivate)
        m_owner->onActivate(item, modifiers);
}

void StackBrowseGrid::mousePressEvent(QMouseEvent *event)
{
    // An ignored event travels on to the parent widget, so other buttons can be handled there.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    press(event, false);
    event->accept();
}

// Qt sends this in place of the second press, so the press handling has to be started from here as
// well.
void StackBrowseGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    press(event, true);
    event->accept();
}

// Updates the hover on each move, then starts a drag at most once per press, and for cards only.
void StackBrowseGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_owner)
        return;
    const QList<StackBrowseView::Item> &items = m_owner->items();
    setHovered(StackBrowseLayout::index(gridPoint(event->position()), m_columns, int(items.size())));
    if (!m_downItemId || !m_downPoint || m_dragged || !(event->buttons() & Qt::LeftButton))
        return;
    // The item is searched by id because the list may have been replaced since the press; if it is
    // gone, no drag starts.
    const std::optional<int> index = itemIndexOf(*m_downItemId);
    if (!index || items.at(*index).kind != StackBrowseView::Item::Kind::Card)
        return;
    if (QLineF(*m_downPoint, event->globalPosition()).length() <= browseDragThreshold)
        return;
    // Set before the callback, so that moves arriving while it runs don't start a second drag and
    // the release isn't taken for a click.
    m_dragged = true;
    m_deferredModifiers.reset();
    if (m_owner->onBeginDrag)
        m_owner->onBeginDrag(items.at(*index), event, viewport(), viewportTileRect(*index));
}

// Completes a click. A group is activated here with the modifiers of the release; a card only if
// its activation was held back, and then with the modifiers of the press. Other cards were already
// activated on press.
void StackBrowseGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_owner) {
        event->ignore();
        return;
    }
    // The state is copied and cleared before the callbacks run, so they meet a grid without a
    // pending press.
    const std::optional<QString> downId = m_downItemId;
    const bool dragged = m_dragged;
    const std::optional<Qt::KeyboardModifiers> deferred = m_deferredModifiers;
    forgetPress();
    if (!downId || dragged)
        return;
    const std::optional<int> index = itemIndexOf(*downId);
    if (!index)
        return;
    const StackBrowseView::Item item = m_owner->items().at(*index);
    if (item.kind == StackBrowseView::Item::Kind::Group) {
        if (m_owner->onActivate)
            m_owner->onActivate(item, event->modifiers());
    } else if (deferred && m_owner->onActivate) {
        m_owner->onActivate(item, *deferred);
    }
}

// Offers a menu for cards only, built by the owner's callback, which may also return null for
// none. The selection is left as it is.
void StackBrowseGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_owner)
        return;
    if (m_owner->onPointerInteraction)
        m_owner->onPointerInteraction();
    if (!m_owner)
        return;
    const QList<StackBrowseView::Item> &items = m_owner->items();
    const std::optional<int> index = StackBrowseLayout::index(gridPoint(event->pos()), m_columns, int(items.size()));
    if (!index || items.at(*index).kind != StackBrowseView::Item::Kind::Card || !m_owner->contextMenu)
        return;
    if (QMenu *menu = m_owner->contextMenu(items.at(*index))) {
        // popup returns immediately, so the menu has to live on and delete itself when closed. The
        // callback must therefore hand over a heap-allocated menu and not delete it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    event->accept();
}

void StackBrowseGrid::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    setHovered(std::nullopt);
}

// Draws the cached faces of the tiles that touch the exposed region. A face is one margin larger
// on each side than its tile, hence the shift up and left.
void StackBrowseGrid::paintEvent(QPaintEvent *event)
{
    if (!m_owner)
        return;
    QPainter painter(viewport());
    for (const std::shared_ptr<Tile> &tile : std::as_const(m_tiles)) {
        const QRectF rect = viewportTileRect(tile->index);
        // Tiles without an item are skipped here because tileFace dereferences it unchecked.
        if (!tile->item || !event->region().intersects(rect.toAlignedRect()))
            continue;
        painter.drawPixmap(rect.topLeft() - QPointF(tileFaceMargin, tileFaceMargin), tileFace(*tile, rect.size()));
    }
}

// Returns the cached pixmap, repainting it if one of its inputs changed. Whatever paintTile
// depends on has to show up in the key, or a stale face stays. The item itself is covered by the
// generation, which the loaders raise after configure. The reference is good until the tile is
// next repainted or reset.
const QPixmap &StackBrowseGrid::tileFace(Tile &tile, QSizeF size) const
{
    const StackBrowseView::Item &item = *tile.item;
    Tile::FaceKey key;
    key.generation = tile.generation;
    key.image = tile.image.cacheKey();
    for (size_t k = 0; k < tile.previews.size(); ++k)
        key.previews.at(k) = tile.previews.at(k).cacheKey();
    key.hovered = tile.hovered;
    key.selected = item.kind == StackBrowseView::Item::Kind::Card && m_owner && m_owner->selectedIds().contains(item.id);
    key.appearance = int(currentDrawingAppearance());
    // Part of the key so that moving to a screen with another pixel ratio redraws the face
    // sharply.
    key.scale = viewport()->devicePixelRatioF();
    key.size = size;
    if (!tile.face.isNull() && tile.faceKey == key)
        return tile.face;
    // A margin around the tile keeps the outer half of its hairline.
    const QSizeF padded = size + QSizeF(2 * tileFaceMargin, 2 * tileFaceMargin);
    // A tile of 100 by 100 at scale 2 would get 204 by 204 pixels: 102 units with the margins,
    // doubled. With the ratio set on the pixmap, painting goes on in logical units.
    tile.face = QPixmap(QSizeF(padded * key.scale).toSize());
    tile.face.setDevicePixelRatio(key.scale);
    tile.face.fill(Qt::transparent);
    QPainter painter(&tile.face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintTile(painter, tile, QRectF(QPointF(tileFaceMargin, tileFaceMargin), size));
    tile.faceKey = key;
    return tile.face;
}

// Paints from back to front inside a rounded clip: background, content, selection, status,
// duration, name tag. Groups skip the last four, as they can't be selected and their bar shows the
// name at all times. The outline follows after the clip is lifted.
void StackBrowseGrid::paintTile(QPainter &painter, const Tile &tile, const QRectF &rect) const
{
    if (!tile.item)
        return;
    const StackBrowseView::Item &item = *tile.item;
    const bool isGroup = item.kind == StackBrowseView::Item::Kind::Group;
    const bool selected = !isGroup && m_owner && m_owner->selectedIds().contains(item.id);
    QPainterPath shape;
    shape.addRoundedRect(rect, 6, 6);
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, resolvedForDrawing(BC::cardBackground()));
    const auto drawFilled = [&](const QImage &image, const QRectF &into) {
        // Aspect fill: scaled to cover, centred, clipped.
        const QSizeF scaled = QSizeF(image.size()).scaled(into.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(into.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.save();
        painter.setClipRect(into, Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
    };
    const QFont caption = DesignTokens::Fonts::caption();
    if (isGroup) {
        // The 12 is the left, middle and right gap of 4 each; the 34 is the top and middle gap
        // plus 26 for the bar area. In a 96 by 96 tile the cells are 42 by 31, and the last one
        // starts at 50, 39 and ends at 92, 70.
        const double cellWidth = (rect.width() - 12) / 2;
        const double cellHeight = (rect.height() - 34) / 2;
        for (int k = 0; k < 4; ++k) {
            const QRectF cell(rect.left() + 4 + (cellWidth + 4) * (k % 2), rect.top() + 4 + (cellHeight + 4) * (k / 2),
                              cellWidth, cellHeight);
            QPainterPath mini;
            mini.addRoundedRect(cell, 4, 4);
            painter.fillPath(mini, resolvedForDrawing(BC::regionFill()));
            // A slot without an image, whether still loading, unavailable or beyond the last ref,
            // shows just the fill.
            if (!tile.previews.at(size_t(k)).isNull()) {
                painter.save();
                // Intersecting keeps the tile's own rounded clip in force; replacing it would let
                // a preview paint outside the tile.
                painter.setClipPath(mini, Qt::IntersectClip);
                drawFilled(tile.previews.at(size_t(k)), cell);
                painter.restore();
            }
        }
        const QRectF bar(rect.left(), rect.bottom() - BM::stackBrowseGroupBarHeight, rect.width(),
                         BM::stackBrowseGroupBarHeight);
        painter.fillRect(bar, resolvedForDrawing(BC::panelBackground()));
        painter.setFont(caption);
        painter.setPen(resolvedForDrawing(BC::textPrimary()));
        // The member count sits at the end of the string, and eliding in the middle preserves both
        // the start of a long name and that count.
        const QRectF text = bar.adjusted(8, 0, -8, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(item.name + QStringLiteral("  ") +
                                                              QString::number(item.memberCount),
                                                          Qt::ElideMiddle, int(text.width())));
    } else if (!tile.image.isNull()) {
        drawFilled(tile.image, rect);
    } else if (item.ref) {
        // Stands in while the image is loading and for files that are missing or trashed. It is
        // built for each repaint, which the cached face keeps infrequent. A card without a ref
        // shows the bare background.
        TypePlaceholderLayer placeholder;
        placeholder.configure(item.ref->fileType, item.ref->currentPath, item.ref->id);
        placeholder.refreshAppearance(currentDrawingAppearance());
        placeholder.paint(painter, rect);
    }
    if (selected) {
        painter.fillPath(shape, resolvedForDrawing(BC::accentSoft()));
        painter.setPen(QPen(resolvedForDrawing(BC::accent()), BM::stackBrowseSelectionStroke * 2));
        painter.drawPath(shape); // half the stroke falls inside the clip
        // The tick takes the top right corner and the status badge the top left, so both can be
        // seen on one card.
        const QRectF check(rect.right() - 20, rect.top() + 4, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedForDrawing(BC::accent()));
        painter.drawEllipse(check);
        // The tick is drawn as two strokes: no check symbol ships with the application.
        QPainterPath tick;
        // Relative to the 16-unit circle the strokes run from 4.5, 8.5 down to 7, 11 and up to
        // 11.5, 5.
        tick.moveTo(check.left() + 4.5, check.center().y() + 0.5);
        tick.lineTo(check.left() + 7, check.bottom() - 5);
        tick.lineTo(check.right() - 4.5, check.top() + 5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(resolvedForDrawing(BC::onAccent()), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    if (!isGroup && item.status) {
        // Statuses other than FileMissing share the arrow badge.
        const bool missing = *item.status == CardStatusPresentation::FileMissing;
        const QRectF badge(rect.left() + 4, rect.top() + 4, 16, 16);
        painter.setBrush(resolvedForDrawing(missing ? BC::statusMissing() : BC::panelBackground()));
        painter.setPen(QPen(resolvedForDrawing(BC::hairline()), 0.5));
        painter.drawEllipse(badge);
        // The raster's size is in pixels, so it is divided by its ratio: 20 pixels at ratio 2
        // cover 10 units, centred in the badge. If no raster is available, the disc is drawn
        // without a glyph.
        if (const auto glyph = SymbolRaster::image(missing ? QStringLiteral("exclamationmark")
                                                           : QStringLiteral("arrow.right"),
                                                   10, SymbolWeight::Semibold,
                                                   resolvedForDrawing(missing ? BC::onStatusMissing()
                                                                              : BC::textSecondary())))
            painter.drawImage(QRectF(badge.center() - QPointF(glyph->width() / 2.0 / glyph->devicePixelRatio(),
                                                              glyph->height() / 2.0 / glyph->devicePixelRatio()),
                                     QSizeF(glyph->size()) / glyph->devicePixelRatio()),
                              *glyph);
    }
    if (!isGroup && item.duration) {
        const QFont digits = DesignTokens::Fonts::captionDigits();
        painter.setFont(digits);
        // The badge grows leftwards with its text: a width of 21.3 is rounded up to 22 and gets 8
        // more, which makes 30 with about 4 free on each side.
        const double bw = std::ceil(QFontMetricsF(digits).horizontalAdvance(*item.duration)) + 8;
        const QRectF badge(rect.right() - 4 - bw, rect.bottom() - 20, bw, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedForDrawing(BC::mediaPlayBadgeFill()));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setPen(resolvedForDrawing(BC::mediaPlayBadgeGlyph()));
        painter.drawText(badge, Qt::AlignCenter, *item.duration);
    }
    // Drawn last of the overlays, so on hover the tag covers the duration badge where the two
    // meet.
    if (!isGroup && tile.hovered) {
        const QRectF tag(rect.left(), rect.bottom() - BM::stackBrowseNameTagHeight, rect.width(),
                         BM::stackBrowseNameTagHeight);
        painter.fillRect(tag, resolvedForDrawing(BC::panelBackground()));
        painter.setFont(caption);
        painter.setPen(resolvedForDrawing(BC::textPrimary()));
        const QRectF text = tag.adjusted(4, 0, -4, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(item.name, Qt::ElideMiddle, int(text.width())));
    }
    // Lifts the rounded clip, which would cut the outer half of the outline. That half, 0.25 wide,
    // falls into the margin tileFace leaves around the tile.
    painter.restore();
    painter.setPen(QPen(resolvedForDrawing(BC::hairline()), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace zelvo
