/*
 * Builds the shelf panel out of a title bar, a notice row, an empty hint and a scrolling list,
 * with a drag handle, a close button and a drop highlight laid over them. Most model signals end
 * in refresh, which decides what is visible and hands the rows to ShelfRowList. The list creates
 * widgets just for rows in or near view, by calling back into ShelfPanelView::rowView, which also
 * wires each row's actions and drag source to the model. Timers drive the movement, but positions
 * and opacities are computed from the list's clock.
 */
#include "app/shelf/shelf_panel_view.h"

#include "app/shelf/shelf_drag_source.h"
#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_panel_metrics.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_row.h"
#include "app/shelf/shelf_rows.h"
#include "app/shelf/shelf_view_localization.h"
#include "app/shelf/shelf_window_drag_region_view.h"
#include "app/window/island_close_button.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/import/external_import_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoro/QCoroTask>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelvo {

namespace {

namespace PanelTokens = DesignTokens::Colors;
namespace PanelFonts = DesignTokens::Fonts;
namespace PanelMetrics = ShelfPanelMetrics;

// The macro only marks the text for extraction in the "Kit" context; the translation happens where
// the constructor passes it to KitTextContext.
constexpr const char *shelfPanelCloseText = QT_TRANSLATE_NOOP("Kit", "关闭");

void paintPanelHairline(QPainter &painter, const QRectF &rect)
{
    // Half a point high and inside the rectangle's bottom edge, so the widget does not clip it.
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 0.5, rect.width(), 0.5),
                     PanelTokens::hairlineSoft().resolved());
}

void paintPanelSymbol(QPainter &painter, const QString &name, qreal size, const QColor &color, QPointF centre,
                      qreal devicePixelRatio)
{
    const QImage image = SymbolIcons::render(name, size, color, devicePixelRatio);
    // Image sizes are in device pixels. A 30 pixel image at ratio 2 is shown 15 points wide, and
    // that size is what has to be centred.
    const QSizeF shown = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2), image);
}

/// The title bar: the brand mark and "暂存架", with the hairline along its bottom.
class ShelfPanelTitleBar final : public QWidget
{
public:
    explicit ShelfPanelTitleBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(PanelMetrics::titleBarHeight);
        setObjectName(QStringLiteral("shelf.titleBar"));
        setAccessibleName(ShelfViewLocalization::text(ShelfViewLocalization::Key::PanelTitle));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal padding = 12;
        const qreal markSize = 15;
        paintPanelSymbol(painter, QStringLiteral("zelvo.mark"), markSize, PanelTokens::textPrimary().resolved(),
                         QPointF(padding + markSize / 2, height() / 2.0), devicePixelRatioF());
        const QFont &font = PanelFonts::bodyEmphasis();
        painter.setFont(font);
        painter.setPen(PanelTokens::textPrimary().resolved());
        // The title starts at 12 + 15 + 8 = 35 points and keeps 12 free on the right; a longer
        // title is elided to that width.
        const qreal left = padding + markSize + 8;
        const QString title = ShelfViewLocalization::text(ShelfViewLocalization::Key::PanelTitle);
        painter.drawText(QRectF(left, 0, width() - left - padding, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(title, Qt::ElideRight, width() - left - padding));
        paintPanelHairline(painter, QRectF(rect()));
    }
};

/// The highlight over the whole panel while a drag it accepts is over it; it takes no mouse events.
class ShelfDropHighlight final : public QWidget
{
public:
    // `opacity` points at a value the owner keeps and changes. It must stay valid while this
    // widget can paint, and the owner has to call update() after each change.
    ShelfDropHighlight(QWidget *parent, const qreal *opacity) : QWidget(parent), m_opacity(opacity)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (*m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(*m_opacity);
        const qreal width = 1.5;
        // Moved in by half the pen width, 0.75, so that the whole 1.5 point stroke lies inside the
        // widget.
        const QRectF shape = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const qreal radius = DesignTokens::Metrics::radiusIsland;
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        painter.fillPath(path, PanelTokens::regionHoverFill().resolved());
        painter.setPen(QPen(PanelTokens::accent().resolved(), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

private:
    const qreal *m_opacity;
};

/// The panel as an accessibility element: its children without the handle over the title bar (only a surface for
/// moving the panel with the pointer) and the drop highlight (decoration), so the title bar's own text is what a
/// screen reader finds there.
class ShelfPanelAccessible final : public QAccessibleWidget
{
public:
    explicit ShelfPanelAccessible(ShelfPanelView *view) : QAccessibleWidget(view, QAccessible::Pane) {}

    // Count, index and lookup all go through the same filtered list, built anew on each call, so
    // the indices agree with each other and follow changes to the panel's children.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = children();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // An object that is not a widget casts to null, which the list never holds, so the answer
        // is -1 for it too.
        return int(children().indexOf(qobject_cast<QWidget *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Runs backwards because later siblings are stacked above earlier ones, so the topmost
        // element under the point is found first.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *candidate = child(i);
            if (candidate && candidate->isValid() && !candidate->state().invisible && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

private:
    QList<QWidget *> children() const
    {
        const auto *view = static_cast<const ShelfPanelView *>(widget());
        QList<QWidget *> shown;
        for (QObject *object : view->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            // Child windows are left out as well, since they are not part of the panel's own
            // surface.
            if (!child || child->isWindow() || child == view->titleDragRegion() || child == view->dropHighlightOverlay())
                continue;
            shown.append(child);
        }
        return shown;
    }
};

QAccessibleInterface *shelfPanelAccessibleFactory(const QString &className, QObject *object)
{
    // The name must match the meta-object's class name, namespace included; that match is what
    // makes the static_cast valid. Null leaves other classes to other factories.
    if (className == QLatin1String("zelvo::ShelfPanelView"))
        return new ShelfPanelAccessible(static_cast<ShelfPanelView *>(object));
    return nullptr;
}

void installShelfPanelAccessibility()
{
    // The factory serves the whole process, so the first panel installs it and later ones find it
    // in place.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&shelfPanelAccessibleFactory); });
}

// Lets a model task run without waiting for it and drops its result. `context` bounds the life of
// the empty callback.
void runDetachedShelfTask(QCoro::Task<bool> task, QObject *context)
{
    QCoro::connect(std::move(task), context, [](bool) {});
}

/// The drag source of a row, made on its first configuration and kept with the row.
ShelfItemDragSourceView *shelfRowDragSource(ShelfRowBase &row)
{
    // rowView asks for this on every layout, so the existing source must be reused; a new one each
    // time would replace the surface a drag may have started from.
    if (auto *existing = qobject_cast<ShelfItemDragSourceView *>(row.dragSurface()))
        return existing;
    auto *made = new ShelfItemDragSourceView(&row);
    row.setDragSurface(made);
    return made;
}

} // namespace

/// The panel model as the rows' drag sources see the selection.
class ShelfPanelSelectionAdapter final : public ShelfDragSelectionModel
{
public:
    explicit ShelfPanelSelectionAdapter(ShelfPanelModel *model) : m_model(model) {}

    void select(const QString &itemID, Qt::KeyboardModifiers modifiers) override
    {
        if (m_model)
            m_model->select(itemID, modifiers);
    }
    void selectOnly(const QString &itemID) override
    {
        if (m_model)
            m_model->selectOnly(itemID);
    }
    void selectAll() override
    {
        if (m_model)
            m_model->selectAll();
    }
    QList<ShelfDragPayload> dragPayloads(const QString &fromItemID) const override
    {
        QList<ShelfDragPayload> payloads;
        if (!m_model)
            return payloads;
        for (const ShelfPanelModel::DragPayload &payload : m_model->dragPayloads(fromItemID))
            payloads.append({payload.itemID, payload.url});
        return payloads;
    }
    bool containsItem(const QString &itemID) const override
    {
        if (!m_model)
            return false;
        const auto &entries = m_model->entries();
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&itemID](const ShelfStore::Entry &entry) { return entry.item.id == itemID; });
    }

private:
    // Guarded because the adapter is handed on to the rows' drag sources and may be asked after
    // the model is gone. Its methods then do nothing or answer empty or false.
    QPointer<ShelfPanelModel> m_model;
};

// Notice row and empty hint --------------------------------------------------------------------------------------------

ShelfDropRejectionHintRow::ShelfDropRejectionHintRow(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(PanelMetrics::noticeRowHeight);
    setObjectName(QStringLiteral("shelf.notice"));
}

void ShelfDropRejectionHintRow::setMessage(const QString &message)
{
    // refresh passes the message again on every model change, so an unchanged one must not cause a
    // repaint.
    if (m_message == message)
        return;
    m_message = message;
    setAccessibleName(message);
    update();
}

void ShelfDropRejectionHintRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal padding = 12;
    const QFont &font = PanelFonts::caption();
    // Relies on a font sized in pixels: QFont::pixelSize() is -1 for one sized in points. The
    // empty hint's symbol depends on the same.
    const qreal glyph = font.pixelSize() + 2;
    const QColor color = PanelTokens::textSecondary().resolved();
    paintPanelSymbol(painter, QStringLiteral("exclamationmark.circle"), glyph, color,
                     QPointF(padding + glyph / 2, height() / 2.0), devicePixelRatioF());
    painter.setFont(font);
    painter.setPen(color);
    const qreal left = padding + glyph + 4;
    // The text area ends half a point early to leave the hairline free, and a long message may
    // wrap within the row's fixed height.
    painter.drawText(QRectF(left, 0, width() - left - padding, height() - 0.5),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_message);
    paintPanelHairline(painter, QRectF(rect()));
}

ShelfEmptyDropHint::ShelfEmptyDropHint(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(PanelMetrics::emptyHintHeight);
    setObjectName(QStringLiteral("shelf.emptyHint"));
    setAccessibleName(ShelfViewLocalization::text(ShelfViewLocalization::Key::EmptyHint));
}

void ShelfEmptyDropHint::setPresence(qreal presence)
{
    presence = std::clamp<qreal>(presence, 0, 1);
    // qFuzzyCompare compares relative to the values and is of no use next to 0, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(presence + 1, m_presence + 1))
        return;
    m_presence = presence;
    update();
}

void ShelfEmptyDropHint::paintEvent(QPaintEvent *)
{
    if (m_presence <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_presence);
    // The half point puts the one point pen between 8 and 9, so at ratio 1 the straight edges fill
    // whole pixels instead of smearing over two.
    const QRectF outline = QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5);
    QColor dash = PanelTokens::textTertiary().resolved();
    dash.setAlphaF(dash.alphaF() * 0.4);
    QPen pen(dash, 1);
    // Dash lengths count in pen widths; with a pen of 1 that is 4 points drawn and 3 left out.
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, PanelMetrics::rowCornerRadius, PanelMetrics::rowCornerRadius);

    const QFont &symbolFont = PanelFonts::panelTitle();
    const QFont &textFont = PanelFonts::caption();
    const QFontMetricsF textMetrics(textFont);
    const qreal glyph = symbolFont.pixelSize();
    // Symbol, gap and one text line are centred as one block. A 20 point symbol over a 14 point
    // line makes 42, so the block starts 21 above the centre.
    const qreal stack = glyph + 8 + textMetrics.height();
    const qreal top = outline.center().y() - stack / 2;
    const QColor color = PanelTokens::textSecondary().resolved();
    paintPanelSymbol(painter, QStringLiteral("arrow.down.to.line"), glyph, color,
                     QPointF(outline.center().x(), top + glyph / 2), devicePixelRatioF());
    painter.setFont(textFont);
    painter.setPen(color);
    painter.drawText(QRectF(outline.left(), top + glyph + 8, outline.width(), textMetrics.height()), Qt::AlignCenter,
                     ShelfViewLocalization::text(ShelfViewLocalization::Key::EmptyHint));
}

// Row list -------------------------------------------------------------------------------------------------------------

ShelfRowList::ShelfRowList(RowFactory factory, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_factory(std::move(factory))
    , m_clock(std::make_shared<SystemMediaClock>())
    , m_motionTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("shelf.list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the list nor its viewport fills its background, so the island painted by
    // ShelfPanelView shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(PanelMetrics::fileRowHeight / 2);
    // The interval only sets how often rows are placed again. Positions follow the clock, so a
    // late tick skips ahead and does not slow the movement.
    m_motionTimer->setInterval(16);
    connect(m_motionTimer, &QTimer::timeout, this, &ShelfRowList::tick);
}

ShelfRowList::~ShelfRowList() = default;

// The clock must not be null, since now() dereferences it. Change it before the first setRows,
// because m_motion is handed times from the clock in use.
void ShelfRowList::setClock(std::shared_ptr<MediaClock> clock)
{
    Q_ASSERT(clock);
    m_clock = std::move(clock);
}

void ShelfRowList::setReduceMotion(bool reduce)
{
    m_motion.setReduceMotion(reduce);
}

double ShelfRowList::now() const
{
    return m_clock->now();
}

// Has to add up the same heights as setRows and layoutRows; otherwise the scroll range would not
// match where the rows are.
int ShelfRowList::contentHeight() const
{
    int height = 2 * PanelMetrics::listPadding;
    for (const ShelfRow &row : m_rows)
        height += row.header() ? PanelMetrics::groupHeaderHeight : PanelMetrics::fileRowHeight;
    return height;
}

// Replaces the list's content. It works out every row's final place, tells m_motion, moves
// departing widgets aside, adjusts the scroll range, lays out once and starts the timer if
// anything moves.
void ShelfRowList::setRows(const QList<ShelfRow> &rows, bool animated)
{
    m_rows = rows;
    // m_rows, m_ids and m_tops share their index: entry i of each describes the same row, so they
    // are always rebuilt together. Tops are content positions, before scrolling.
    m_ids.clear();
    m_tops.clear();
    int top = PanelMetrics::listPadding;
    for (const ShelfRow &row : m_rows) {
        m_ids.append(row.id());
        m_tops.append(top);
        top += row.header() ? PanelMetrics::groupHeaderHeight : PanelMetrics::fileRowHeight;
    }
    // Must come before leavingIds() and layoutRows(), which both depend on m_motion knowing the
    // new rows.
    m_motion.setRows(m_ids, m_tops, now(), animated);
    // A built row that left the list stays, without input, while it fades out; the others go with the layout.
    for (const QString &id : m_motion.leavingIds()) {
        // Taking the widget out of m_built keeps layoutRows from deleting it as a leftover before
        // it has faded out.
        if (ShelfRowBase *row = m_built.take(id)) {
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->setEnabled(false);
            if (ShelfRowBase *earlier = m_leavingRows.value(id); earlier && earlier != row)
                earlier->deleteLater();
            // One widget per id can fade at a time, so an earlier one was released just above
            // before its entry is overwritten.
            m_leavingRows.insert(id, row);
        }
    }
    verticalScrollBar()->setPageStep(viewport()->height());
    // For a content of 500 in a viewport of 300 the range is 0 to 200. Shrinking it can move the
    // scroll value, which runs scrollContentsBy and so layoutRows at once; the row data is already
    // up to date by then.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    layoutRows();
    if (m_motion.isAnimating(now()) && !m_motionTimer->isActive())
        m_motionTimer->start();
}

bool ShelfRowList::isAnimating() const
{
    return m_motion.isAnimating(now());
}

// Lays out before checking for the end, so the last tick still puts the rows at their final place
// and opacity.
void ShelfRowList::tick()
{
    layoutRows();
    if (!m_motion.isAnimating(now()))
        m_motionTimer->stop();
}

void ShelfRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    layoutRows();
}

// The distances are ignored because layoutRows places rows from the scroll bar's current value.
void ShelfRowList::scrollContentsBy(int, int)
{
    layoutRows();
}

// Places the rows in view and builds or updates their widgets through the factory. Widgets no
// longer needed are released. It runs for every scroll step, resize and animation tick, so its
// cost should depend on the visible rows as far as possible.
void ShelfRowList::layoutRows()
{
    // One time for the whole pass, so all rows are drawn at the same moment of the movement.
    const double time = now();
    m_motion.settle(time);
    const int offset = verticalScrollBar()->value();
    const int viewHeight = viewport()->height();
    const int width = viewport()->width();
    QHash<QString, ShelfRowBase *> kept;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const int height = m_rows[i].header() ? PanelMetrics::groupHeaderHeight : PanelMetrics::fileRowHeight;
        // A row is built while its place or the place it is drawn at lies in view.
        const int top = int(std::lround(m_motion.top(m_ids[i], time))) - offset;
        const int finalTop = m_tops[i] - offset;
        // A row 52 high at content position 60, scrolled by 100, has top -40 and bottom 12, so it
        // still counts. A row whose bottom is exactly at 0 does not.
        const bool drawnInView = top + height > 0 && top < viewHeight;
        const bool placedInView = finalTop + height > 0 && finalTop < viewHeight;
        if (!drawnInView && !placedInView)
            continue;
        // The row leaves m_built here, so what remains after the loop is just what no row used.
        // The factory takes over `existing`: it returns it updated, or deletes it and makes
        // another.
        ShelfRowBase *existing = m_built.take(m_ids[i]);
        ShelfRowBase *row = m_factory(m_rows[i], existing);
        if (!row)
            continue;
        if (row->parentWidget() != viewport())
            row->setParent(viewport());
        row->setGeometry(0, top, width, height);
        row->setPresence(m_motion.opacity(m_ids[i], time));
        // Needed after setParent, which hides a widget, and for new rows, which start hidden.
        row->show();
        kept.insert(m_ids[i], row);
    }
    // Rows that left the view or the list go.
    for (ShelfRowBase *gone : std::as_const(m_built))
        gone->deleteLater();
    // Done after the leftovers were released, because this assignment drops the last record of
    // them.
    m_built = std::move(kept);
    layoutLeavingRows(time, offset, width);
}

void ShelfRowList::layoutLeavingRows(double time, int offset, int width)
{
    for (auto it = m_leavingRows.begin(); it != m_leavingRows.end();) {
        // Once m_motion no longer counts the id as leaving, the widget has no fade to finish.
        // erase() already yields the next iterator, hence the `continue` past the increment.
        if (!m_motion.isLeaving(it.key())) {
            it.value()->deleteLater();
            it = m_leavingRows.erase(it);
            continue;
        }
        ShelfRowBase *row = it.value();
        const int top = int(std::lround(m_motion.top(it.key(), time))) - offset;
        // The height comes from the widget itself, since the row's data is no longer in m_rows.
        row->setGeometry(0, top, width, row->height());
        row->setPresence(m_motion.opacity(it.key(), time));
        // Staying rows move over the departing ones, not under them.
        row->lower();
        ++it;
    }
}

// Panel view -----------------------------------------------------------------------------------------------------------

ShelfPanelView::ShelfPanelView(ShelfPanelModel *model, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_selection(std::make_shared<ShelfPanelSelectionAdapter>(model))
    , m_callbacks(std::move(callbacks))
{
    Q_ASSERT(model);
    // Done before anything else in the constructor, so that the factory is in place when an
    // accessible interface for this view is first asked for.
    installShelfPanelAccessibility();
    setObjectName(QStringLiteral("shelf.panelView"));
    setFixedWidth(PanelMetrics::panelWidth);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new ShelfPanelTitleBar(this);
    // The handle lies over the mark and the title: a press anywhere on the title bar moves the panel.
    auto *dragRegion = new ShelfWindowDragRegionView(this);
    dragRegion->setObjectName(QStringLiteral("shelf.titleDragRegion"));
    dragRegion->onDragEnded = [this] {
        if (m_callbacks.onHeaderDragEnded)
            m_callbacks.onHeaderDragEnded();
    };
    m_dragRegion = dragRegion;
    // Over the handle at the title bar's right end, so that a click puts the shelf away rather than moving it.
    m_closeButton = new IslandCloseButton(IslandCloseButton::Shape::Circle,
                                          KitTextContext::current().text(shelfPanelCloseText), this);
    m_closeButton->setObjectName(QStringLiteral("shelf.closeButton"));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    // Only the title bar, notice, hint and list belong to the column. The handle, the close button
    // and the highlight overlap them and are placed by resizeEvent.
    column->addWidget(m_titleBar);
    m_notice = new ShelfDropRejectionHintRow(this);
    column->addWidget(m_notice);
    m_emptyHint = new ShelfEmptyDropHint(this);
    column->addWidget(m_emptyHint);
    m_list = new ShelfRowList([this](const ShelfRow &row, ShelfRowBase *existing) { return rowView(row, existing); },
                              this);
    column->addWidget(m_list, 1);
    // While the list is hidden this spacer takes up the spare height, so the title bar and the row
    // below it stay at the top.
    column->addStretch(0);

    // The highlight reads m_dropHighlight through the pointer. The animation below writes that
    // field and then asks for the repaint.
    m_highlight = new ShelfDropHighlight(this, &m_dropHighlight);
    m_highlightAnimation = new QVariantAnimation(this);
    // Motion durations are in seconds, while Qt expects milliseconds.
    m_highlightAnimation->setDuration(int(DesignTokens::Motion::micro * 1000));
    m_highlightAnimation->setEasingCurve(DesignTokens::Motion::microCurve());
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dropHighlight = value.toReal();
        m_highlight->update();
    });

    m_hintTimer = new QTimer(this);
    m_hintTimer->setInterval(16);
    connect(m_hintTimer, &QTimer::timeout, this, &ShelfPanelView::tickMotion);

    // Each of these signals leads to a full refresh that reads the model again, so the order in
    // which they arrive does not matter.
    connect(model, &ShelfPanelModel::entriesChanged, this, &ShelfPanelView::refresh);
    connect(model, &ShelfPanelModel::selectionChanged, this, &ShelfPanelView::refresh);
    connect(model, &ShelfPanelModel::draggingItemIDsChanged, this, &ShelfPanelView::refresh);
    connect(model, &ShelfPanelModel::dropRejectionChanged, this, &ShelfPanelView::refresh);
    connect(model, &ShelfPanelModel::dropTargetedChanged, this, &ShelfPanelView::refreshDropHighlight);
    // Has to follow the creation of all children, timers and the animation, because refresh uses
    // them without checking.
    refresh();
    m_dropHighlight = model->isDropTargeted() ? 1 : 0;
}

ShelfPanelView::~ShelfPanelView() = default;

void ShelfPanelView::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    m_list->setReduceMotion(reduce);
    m_hintMotion.setReduceMotion(reduce);
    // Running refresh again lets rowView pass the new setting to the rows in view through
    // setAnimated.
    refresh();
}

// Fixed at the size of a panel with a title bar and the empty hint, whatever is on show.
QSize ShelfPanelView::sizeHint() const
{
    return {PanelMetrics::panelWidth, PanelMetrics::titleBarHeight + PanelMetrics::emptyHintHeight};
}

std::optional<QString> ShelfPanelView::noticeMessage() const
{
    if (!m_model)
        return std::nullopt;
    // The saving notice wins over a pending refusal.
    if (m_model->externalImportCount() >= 1)
        return ExternalImportLocalization::text(ExternalImportLocalization::Key::Saving);
    if (const std::optional<ShelfExternalDropPolicy::Rejection> &rejection = m_model->dropRejection())
        return ShelfLocalization::dropRejectionMessage(*rejection);
    return std::nullopt;
}

bool ShelfPanelView::showsEmptyHint() const
{
    // A notice takes the hint's place, so an empty shelf with an import being saved shows the
    // title bar and the notice alone. A list, by contrast, stays visible below a notice.
    return m_model && m_model->entries().empty() && !noticeMessage();
}

bool ShelfPanelView::showsList() const
{
    return m_model && !m_model->entries().empty();
}

QStringList ShelfPanelView::rowIds() const
{
    return m_list->rowIds();
}

ShelfRowBase *ShelfPanelView::rowWidget(const QString &rowId) const
{
    return m_list->builtRow(rowId);
}

ShelfItemRow *ShelfPanelView::itemRow(const QString &itemId) const
{
    // An item's row is looked up by the item id itself; if the id belongs to another kind of row,
    // the cast gives null.
    return qobject_cast<ShelfItemRow *>(m_list->builtRow(itemId));
}

ShelfGroupHeaderRow *ShelfPanelView::groupHeaderRow(const QString &rowId) const
{
    return qobject_cast<ShelfGroupHeaderRow *>(m_list->builtRow(rowId));
}

// Brings every part of the panel in line with the model. It can run at any time and any number of
// times, and after the model is gone it leaves the panel as it was.
void ShelfPanelView::refresh()
{
    if (!m_model)
        return;
    const std::optional<QString> notice = noticeMessage();
    m_notice->setVisible(notice.has_value());
    if (notice)
        m_notice->setMessage(*notice);
    const bool list = showsList();
    const bool hint = showsEmptyHint();
    const QString hintId = QStringLiteral("hint");
    // isHidden() tells the hint's own state. isVisible() is also false while the whole panel is
    // off screen, and would restart the fade on each refresh then.
    if (hint && m_emptyHint->isHidden()) {
        // The hint coming back fades in; the first one is simply there.
        const double now = m_list->now();
        // Clearing the rows first makes the hint's id a new arrival for the second call.
        m_hintMotion.setRows({}, {}, now, false);
        m_hintMotion.setRows({hintId}, {0}, now);
        m_emptyHint->setPresence(m_hintMotion.opacity(hintId, now));
        if (!m_hintTimer->isActive())
            m_hintTimer->start();
    }
    // Shown only after its presence was set above, so it does not appear for a moment at the old
    // opacity.
    m_emptyHint->setVisible(hint);
    m_list->setVisible(list);
    // Rows are rebuilt from the model's fields; the ones in view update in place. A list that appears fades its
    // rows in; one that goes leaves nothing behind to fade.
    m_list->setRows(list ? m_model->rows() : QList<ShelfRow>{}, list);
    refreshDropHighlight();
}

void ShelfPanelView::refreshDropHighlight()
{
    if (!m_model)
        return;
    const qreal target = m_model->isDropTargeted() ? 1 : 0;
    // Stopped before the comparison, so that a fade heading the other way ends even when the value
    // is already at the target.
    m_highlightAnimation->stop();
    if (qFuzzyCompare(m_dropHighlight + 1, target + 1))
        return;
    // The highlight fades over 0.15 s with or without reduced motion.
    m_highlightAnimation->setStartValue(m_dropHighlight);
    // The fade starts from the current value, so turning back halfway does not jump: a drag that
    // leaves at 0.4 fades from 0.4 to 0.
    m_highlightAnimation->setEndValue(target);
    m_highlightAnimation->start();
}

// Uses the list's clock, so a clock set on the list drives the hint as well. The timer stops with
// the hint's fade; the list has a timer of its own for its rows.
void ShelfPanelView::tickMotion()
{
    m_list->tick();
    const double now = m_list->now();
    m_hintMotion.settle(now);
    m_emptyHint->setPresence(m_hintMotion.opacity(QStringLiteral("hint"), now));
    if (!m_hintMotion.isAnimating(now))
        m_hintTimer->stop();
}

// A starting drag replaces the set, an ending one only removes its own ids. From {a, b} with ids
// {b, c}, the start gives {b, c} and the end gives {a}.
QSet<QString> ShelfPanelView::draggingAfter(const QSet<QString> &current, const QStringList &ids, bool active)
{
    const QSet<QString> dragged(ids.cbegin(), ids.cend());
    return active ? dragged : current - dragged;
}

void ShelfPanelView::draggingActiveChanged(const QStringList &ids, bool active)
{
    if (!m_model)
        return;
    if (active && m_callbacks.onDismissPreview)
        m_callbacks.onDismissPreview();
    const QSet<QString> next = draggingAfter(m_model->draggingItemIDs(), ids, active);
    // An unchanged set is not written, so it sets off no further refresh of the panel.
    if (next != m_model->draggingItemIDs())
        m_model->setDraggingItemIDs(next);
}

// The list's row factory. It updates `existing` when it is of the right kind and otherwise
// replaces it. The list calls it for each row in view on every layout, so calling it again with
// the same data must change nothing.
ShelfRowBase *ShelfPanelView::rowView(const ShelfRow &row, ShelfRowBase *existing)
{
    // Copied into the row's callbacks, each of which checks it again, as the model may be gone by
    // the time the user clicks.
    QPointer<ShelfPanelModel> model = m_model;
    // The list has already taken `existing` out of its table, so it must be given back here or
    // nobody would keep track of it.
    if (!model)
        return existing;
    if (const ShelfStore::Entry *entry = row.entry()) {
        // Copied, because the callbacks below live longer than the `entry` pointer.
        const QString id = entry->item.id;
        ShelfItemRow::Inputs inputs;
        inputs.entry = *entry;
        inputs.isSelected = model->selectedItemIDs().contains(id);
        inputs.isGrouped = model->groupedMemberIDs().contains(id);
        inputs.isDragging = model->draggingItemIDs().contains(id);
        inputs.putBackMenuState = model->putBackState(id);
        inputs.onRemove = [this, model, id] {
            if (model)
                runDetachedShelfTask(model->removeFromShelf({id}), this);
        };
        inputs.onPutBack = [this, model, id] {
            if (model)
                runDetachedShelfTask(model->putBackToSource(id), this);
        };
        inputs.onSelectOnly = [model, id] {
            if (model)
                model->selectOnly(id);
        };
        auto *item = qobject_cast<ShelfItemRow *>(existing);
        if (item) {
            item->setInputs(std::move(inputs));
        } else {
            // Reached with null, which delete accepts, or with a row of the other kind. The list
            // no longer refers to it, so deleting it leaves no stale entry.
            delete existing;
            item = new ShelfItemRow(std::move(inputs), m_list->viewport());
        }
        item->setAnimated(!m_reduceMotion);
        // An item row's surface carries just its own file; which others go along with a selection
        // can be asked through selectionModel, set below.
        ShelfItemDragSurface surface = dragSurface({{id, QUrl::fromLocalFile(entry->fileRef.currentPath)}}, false);
        surface.toolTip = item->accessibilityHint();
        surface.selectionModel = m_selection;
        surface.itemID = id;
        // The closure keeps its own copy of the entry, so the preview shows the entry as of the
        // last time this row was configured.
        surface.onPreviewHover = [this, entry = *entry](QWidget &anchor) {
            if (m_callbacks.onPreviewHover)
                m_callbacks.onPreviewHover(entry, &anchor);
        };
        surface.onDismissPreview = [this] {
            if (m_callbacks.onDismissPreview)
                m_callbacks.onDismissPreview();
        };
        shelfRowDragSource(*item)->configure(surface);
        return item;
    }
    // A row without an entry must have a header, as it is dereferenced without a check.
    const ShelfRow::GroupHeader &header = *row.header();
    ShelfGroupHeaderRow::Inputs inputs;
    inputs.name = header.name;
    for (const QString &member : header.memberIDs) {
        const auto &entries = model->entries();
        const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                        [&member](const ShelfStore::Entry &e) { return e.item.id == member; });
        // Members without an entry have no path to drag and are left out: a group of three with
        // one missing drags two files, though removing it passes all three ids.
        if (found != entries.cend())
            inputs.payloads.append({member, QUrl::fromLocalFile(found->fileRef.currentPath)});
        // One dragged member is enough to mark the whole header as being dragged.
        if (model->draggingItemIDs().contains(member))
            inputs.isDragging = true;
    }
    // Every member id goes, also those no entry was found for.
    inputs.onRemove = [this, model, members = header.memberIDs] {
        if (model)
            runDetachedShelfTask(model->removeFromShelf(members), this);
    };
    auto *headerRow = qobject_cast<ShelfGroupHeaderRow *>(existing);
    if (headerRow) {
        headerRow->setInputs(std::move(inputs));
    } else {
        delete existing;
        headerRow = new ShelfGroupHeaderRow(std::move(inputs), m_list->viewport());
    }
    headerRow->setObjectName(QStringLiteral("shelf.") + row.id());
    headerRow->setAnimated(!m_reduceMotion);
    // Read back from the row, because `inputs` has been moved from by now. The list is converted
    // to the payload type the drag source takes.
    QList<ShelfDragPayload> payloads;
    for (const ShelfGroupHeaderRow::Payload &payload : headerRow->inputs().payloads)
        payloads.append({payload.itemID, payload.url});
    // A group header drags all its found members as one group, and takes no part in selection or preview.
    ShelfItemDragSurface surface = dragSurface(payloads, true);
    surface.toolTip = headerRow->accessibilityHint();
    shelfRowDragSource(*headerRow)->configure(surface);
    return headerRow;
}

// Sets up what item and header rows have in common: the payloads, the allowed actions and the
// reports of a drag's start and end. rowView adds the rest.
ShelfItemDragSurface ShelfPanelView::dragSurface(QList<ShelfDragPayload> payloads, bool asGroup)
{
    QPointer<ShelfPanelModel> model = m_model;
    ShelfItemDragSurface surface;
    surface.payloads = std::move(payloads);
    surface.asGroup = asGroup;
    // Asked anew whenever the drag source needs it, so it follows the model's current provider.
    // Without a model only copying is offered.
    surface.operationMask = [model]() -> Qt::DropActions {
        if (!model)
            return Qt::CopyAction;
        return model->dragOperationMaskProvider().sourceOperationMask(
            ShelfDragOperationMaskProvider::Context::OutsideApplication);
    };
    surface.onDraggingActiveChanged = [this](const QStringList &ids, bool active) { draggingActiveChanged(ids, active); };
    // Captures only the model and not the view, so reporting the end of a drag does not depend on
    // the panel.
    surface.onDragEnded = [model](const QStringList &ids, Qt::DropAction action,
                                  const std::optional<QHash<QString, QString>> &externalSources) {
        if (model)
            model->dragEnded(ids, action, externalSources);
    };
    return surface;
}

void ShelfPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Paints just the island behind everything; the children draw their own content over it.
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

void ShelfPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Covers the full panel and is raised first. The handle and the close button are raised after
    // it and therefore end up above it.
    m_highlight->setGeometry(rect());
    m_highlight->raise();
    const QSize closeSize = m_closeButton->sizeHint();
    const int closeRight = 10;
    const QRect close(width() - closeRight - closeSize.width(), (PanelMetrics::titleBarHeight - closeSize.height()) / 2,
                      closeSize.width(), closeSize.height());
    if (m_dragRegion) {
        // Ends 4 points before the button. With a panel 232 wide and a button 20 wide, the button
        // starts at 202 and the handle is 198 wide.
        m_dragRegion->setGeometry(0, 0, std::max(0, close.left() - 4), PanelMetrics::titleBarHeight);
        m_dragRegion->raise();
    }
    m_closeButton->setGeometry(close);
    // Raised last, so that a click on the button reaches it and not the handle.
    m_closeButton->raise();
}

} // namespace zelvo
