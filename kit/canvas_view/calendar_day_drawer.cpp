/*
 * Lists the members of a calendar slot as hand-painted rows in a scroll area and turns mouse and
 * key events on them into callbacks. apply fills the labels, rebuilds the rows if the content key
 * changed, updates their selection and calls relayout, which places the child widgets by hand. A
 * press calls onSelect at once or holds it until release; moving beyond the threshold calls
 * onDrag, and release calls onDrop after a drag or onActivate after a click. An owner may call
 * apply from inside a callback, which can delete the row that is still handling the event.
 */
#include "kit/canvas_view/calendar_day_drawer.h"

#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/symbol_raster.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

namespace zelvo {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;

namespace {

// The limit itself still counts as a click: a move of (3, 2) is about 3.6 long and stays one,
// while (4, 1) is about 4.1 and starts a drag.
constexpr qreal dragThreshold = 4;

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const QFont &font, bool wraps)
{
    auto *label = new QLabel(parent);
    // Keeps a title that contains tags from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

/// One member row: painted by hand, pressed, dragged and released as the drawer reports.
class CalendarDayDrawer::Row final : public QWidget
{
public:
    Row(CalendarDayDrawer *drawer, Item item, QWidget *parent)
        : QWidget(parent), m_drawer(drawer), m_item(std::move(item))
    {
        // A click gives the row keyboard focus, so Escape and the modifier keys reach its key
        // handlers during a drag.
        setFocusPolicy(Qt::ClickFocus);
        setAccessibleName(m_item.name);
        setToolTip(m_item.name.toHtmlEscaped());
    }

    const Item &item() const { return m_item; }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_alpha);
        const qreal w = width();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter.fillPath(path, resolvedForDrawing(selected ? C::accentSoft() : C::cardBackground()));
        painter.setPen(QPen(resolvedForDrawing(selected ? C::accent() : C::hairline()), 0.5));
        painter.drawPath(path);
        const QString symbol = m_item.isGroup ? QStringLiteral("folder")
                                              : FileTypeSymbol::name(m_item.name, m_item.fileType);
        if (m_drawer) {
            if (const QImage icon = m_drawer->rowSymbol(symbol, resolvedForDrawing(C::accent())); !icon.isNull())
                painter.drawImage(QRectF(8, 8, 14, 14), icon);
        }
        qreal marker = 0;
        if (m_item.hasMultipleReferences) {
            if (const auto glyph = CardLayer::referenceGlyphImage())
                painter.drawImage(QRectF(w - 22, 8, 14, 14), *glyph);
            marker = 22;
        }
        painter.setFont(F::captionDigits());
        const QFontMetricsF metrics(F::captionDigits());
        // The name starts at 30 and ends 8 before the right edge, or 30 before it when the
        // reference glyph is there: at w = 300 it is 262 or 240 wide. The lower bound of 0 keeps a
        // very narrow row from giving a negative width.
        const QRectF nameRect(30, 8, qMax(0.0, w - 38 - marker), 20);
        const QRectF subtitleRect(30, 28, qMax(0.0, w - 38), 20);
        painter.setPen(resolvedForDrawing(C::textPrimary()));
        // Cutting in the middle keeps the end of a long file name readable, and with it the
        // extension.
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_item.name, Qt::ElideMiddle, nameRect.width()));
        painter.setPen(resolvedForDrawing(C::textSecondary()));
        painter.drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_item.subtitle, Qt::ElideMiddle, subtitleRect.width()));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        setFocus(Qt::MouseFocusReason);
        m_start = event->scenePosition();
        m_dragged = false;
        const Qt::KeyboardModifiers flags = event->modifiers();
        // A plain press on a selected row may begin a drag of the whole selection. Calling
        // onSelect now would let the owner narrow the selection to this row first, so the
        // modifiers are kept and used on release, if no drag happened.
        if (selected && !(flags & (Qt::ShiftModifier | Qt::ControlModifier))) {
            m_deferredSelection = flags;
        } else {
            m_deferredSelection.reset();
            select(flags);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_start)
            return;
        const QPointF point = event->scenePosition();
        // Once a drag has begun, coming back within the threshold reports no new point, but
        // m_dragged stays set, so the release still counts as a drop.
        if (std::hypot(point.x() - m_start->x(), point.y() - m_start->y()) <= dragThreshold)
            return;
        m_dragged = true;
        m_lastDragPoint = point;
        updateAlpha(event->modifiers());
        drag(point, event->modifiers());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_start)
            return;
        // The callbacks below run owner code that may call apply, and apply deletes rows at once.
        // self is null after that, so it is checked before members are touched again.
        const QPointer<Row> self(this);
        if (m_dragged) {
            drop(event->scenePosition(), event->modifiers());
        } else {
            if (m_deferredSelection)
                select(*m_deferredSelection);
            if (!self)
                return;
            activate();
        }
        if (!self)
            return;
        m_deferredSelection.reset();
        // A click ends with this call too, not just a drop, so the owner can clear its drag
        // feedback in one place.
        drag(std::nullopt, {});
        if (self)
            reset();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // reset clears m_start, so later moves and the release of the same press do nothing:
        // Escape ends the drag without a drop or an activation.
        if (event->key() == Qt::Key_Escape) {
            drag(std::nullopt, {});
            reset();
            m_deferredSelection.reset();
            return;
        }
        if (m_dragged && isModifierKey(event->key())) {
            modifiersChanged(event->modifiers());
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (m_dragged && isModifierKey(event->key())) {
            modifiersChanged(event->modifiers());
            return;
        }
        QWidget::keyReleaseEvent(event);
    }

private:
    static bool isModifierKey(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    }
    // Reports the last drag position again with the new modifiers, so the feedback can switch
    // between copy and move while the pointer rests.
    void modifiersChanged(Qt::KeyboardModifiers flags)
    {
        updateAlpha(flags);
        if (m_lastDragPoint)
            drag(*m_lastDragPoint, flags);
    }
    // A file dragged with the copy modifier stays opaque: its card stays where it was.
    void updateAlpha(Qt::KeyboardModifiers flags)
    {
        m_alpha = (flags & Qt::ControlModifier) && !m_item.isGroup ? 1.0 : 0.5;
        update();
    }
    void reset()
    {
        m_alpha = 1;
        m_start.reset();
        m_lastDragPoint.reset();
        m_dragged = false;
        update();
    }
    void select(Qt::KeyboardModifiers flags)
    {
        if (m_drawer && m_drawer->onSelect)
            m_drawer->onSelect(m_item, flags);
    }
    void activate()
    {
        if (m_drawer && m_drawer->onActivate)
            m_drawer->onActivate();
    }
    void drag(std::optional<QPointF> point, Qt::KeyboardModifiers flags)
    {
        if (m_drawer && m_drawer->onDrag)
            m_drawer->onDrag(m_item, point, flags);
    }
    void drop(QPointF point, Qt::KeyboardModifiers flags)
    {
        if (m_drawer && m_drawer->onDrop)
            m_drawer->onDrop(m_item, point, flags);
    }

    QPointer<CalendarDayDrawer> m_drawer;
    Item m_item;
    // Set from the press until release or Escape. While it is empty, the move and release handlers
    // return at once.
    std::optional<QPointF> m_start;
    bool m_dragged = false;
    std::optional<QPointF> m_lastDragPoint;
    std::optional<Qt::KeyboardModifiers> m_deferredSelection;
    qreal m_alpha = 1;
};

CalendarDayDrawer::CalendarDayDrawer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarDayDrawer"));
    m_contextLabel = makeLabel(this, F::caption(), false);
    m_emptyLabel = makeLabel(this, F::caption(), true);
    m_emptyLabel->setText(CalendarLocalization::emptyDay());
    m_hintLabel = makeLabel(this, F::caption(), true);
    m_hintLabel->setText(CalendarLocalization::selectionHint());
    m_heading = makeLabel(this, F::bodyEmphasis(), false);
    m_closeButton = new QToolButton(this);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setAccessibleName(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "关闭")));
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sizes m_document itself; a resizable widget would have its size set by the scroll
    // area instead.
    m_scroll->setWidgetResizable(false);
    // The list shows the drawer's own panel behind it in either look, never the style's window colour.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_document = new QWidget;
    m_document->setAutoFillBackground(false);
    // The scroll area takes ownership of m_document, and the rows are children of m_document, so
    // the destructor has nothing to delete.
    m_scroll->setWidget(m_document);
    refreshAppearance();
}

CalendarDayDrawer::~CalendarDayDrawer() = default;

// Row is private to the drawer, so callers get the rows as plain widgets.
QList<QWidget *> CalendarDayDrawer::rows() const
{
    QList<QWidget *> rows;
    for (Row *row : m_rows)
        rows.append(row);
    return rows;
}

bool CalendarDayDrawer::rowSelected(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows[index]->selected;
}

void CalendarDayDrawer::apply(const QString &title, const QList<Item> &items, const QSet<QString> &selected,
                              bool isSingleDay)
{
    m_heading->setText(title);
    m_contextLabel->setText(isSingleDay ? CalendarLocalization::dayFiles() + QStringLiteral(" · ")
                                              + QString::number(items.size())
                                        : CalendarLocalization::itemCount(items.size()));
    m_emptyLabel->setText(isSingleDay ? CalendarLocalization::emptyDay() : CalendarLocalization::emptySchedule());
    m_emptyLabel->setVisible(items.isEmpty());

    QStringList parts;
    for (const Item &item : items) {
        // A group with id g1, name Docs, no subtitle and no file type under the title May gives
        // the key Mayg1Docsfalse. The selection is not part of the key.
        parts.append(item.id + item.name + item.subtitle
                     + (item.hasMultipleReferences ? QStringLiteral("true") : QStringLiteral("false"))
                     + (item.fileType ? fileTypeRawValue(*item.fileType) : QString()));
    }
    const QString key = title + parts.join(QLatin1Char('|'));
    if (key != m_key) {
        m_key = key;
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const Item &item : items) {
            auto *row = new Row(this, item, m_document);
            // A child added to a parent that is already visible stays hidden until it is shown.
            row->show();
            m_rows.append(row);
        }
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // Only rows whose selection changed are drawn again: a refresh of a long day touches a few rows.
    for (Row *row : m_rows) {
        const bool isSelected = selected.contains(row->item().id);
        if (row->selected != isSelected) {
            row->selected = isSelected;
            row->update();
        }
    }
    // Needed on every call: new rows have no geometry yet, and the number of rows decides whether
    // the list scrolls.
    relayout();
}

QImage CalendarDayDrawer::rowSymbol(const QString &symbol, const QColor &color)
{
    // Keyed by everything the raster depends on, so a new look or accent only adds entries: a row never shows a
    // symbol of another colour. The drawer shows a handful of file kinds, so the memo stays small.
    const QString key = symbol + QLatin1Char('|') + QString::number(color.rgba(), 16);
    if (const auto found = m_rowSymbols.constFind(key); found != m_rowSymbols.cend())
        return *found;
    // A symbol that gives no raster is stored as a null image, so it is not tried again on each
    // paint; the row then draws no icon.
    const QImage image = SymbolRaster::image(symbol, 14, SymbolWeight::Regular, color).value_or(QImage());
    m_rowSymbols.insert(key, image);
    return image;
}

void CalendarDayDrawer::refreshAppearance()
{
    // The labels hold a resolved colour in their palettes and need a new one here. The rows
    // resolve their colours while painting, so a repaint is enough for them.
    for (QLabel *label : {m_contextLabel, m_emptyLabel, m_hintLabel})
        setTextColor(label, resolvedForDrawing(C::textSecondary()));
    setTextColor(m_heading, resolvedForDrawing(C::textPrimary()));
    if (const auto image = SymbolRaster::image(QStringLiteral("xmark"), 12, SymbolWeight::Regular,
                                               resolvedForDrawing(C::textSecondary())))
        m_closeButton->setIcon(QIcon(QPixmap::fromImage(*image)));
    for (Row *row : m_rows)
        row->update();
    relayout();
    update();
}

// Works from the drawer's size, the number of rows and usesExternalChrome. Nothing watches that
// flag, so a change to it shows in the layout only after the next apply, resize or
// refreshAppearance.
void CalendarDayDrawer::relayout()
{
    const qreal w = width();
    const qreal h = height();
    const bool e = usesExternalChrome;
    m_contextLabel->setVisible(e);
    m_hintLabel->setVisible(e);
    m_contextLabel->setGeometry(QRectF(16, 12, qMax(0.0, w - 32), 20).toRect());
    m_heading->setGeometry(QRectF(16, e ? 28 : 16, qMax(0.0, w - 60), 28).toRect());
    m_closeButton->setGeometry(QRectF(w - 36, 8, 28, 28).toRect());
    // With external chrome the list starts lower, below the context line, and 54 are kept at the
    // bottom for the hint. At a height of 600 the list gets 600 - 68 - 54 - 12 = 466, and without
    // it 600 - 50 - 12 = 538.
    const qreal top = e ? 68 : 50;
    const qreal foot = e ? 54 : 0;
    m_scroll->setGeometry(QRectF(12, top, qMax(0.0, w - 24), qMax(0.0, h - top - foot - 12)).toRect());
    m_emptyLabel->setGeometry(QRectF(16, top + 12, qMax(0.0, w - 32), 52).toRect());
    m_hintLabel->setGeometry(QRectF(16, h - foot, qMax(0.0, w - 32), qMax(0.0, foot - 12)).toRect());
    // From the scroll area's own geometry: its viewport is sized only once the drawer is laid out on screen.
    const int listHeight = m_scroll->height();
    // Rows are 52 high and start every 60. In a list 538 high, 8 rows need 480 and fit, while 9
    // need 540 and scroll, so the content is narrowed by the width of the scroll bar.
    const bool scrolls = 60 * m_rows.size() > listHeight;
    const int contentWidth = qMax(0, m_scroll->width() - (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0));
    m_document->resize(contentWidth, qMax(listHeight, int(60 * m_rows.size())));
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setGeometry(0, 60 * i, m_document->width(), 52);
}

void CalendarDayDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CalendarDayDrawer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // refreshAppearance sets the palettes of the labels, not of the drawer, so it does not cause
    // another palette change here.
    if (event->type() == QEvent::PaletteChange)
        refreshAppearance();
}

void CalendarDayDrawer::paintEvent(QPaintEvent *)
{
    if (usesExternalChrome)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 0.5 wide, so an inset of half that keeps the whole border inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
    painter.fillPath(path, resolvedForDrawing(C::panelBackground()));
    painter.setPen(QPen(resolvedForDrawing(C::hairline()), 0.5));
    painter.drawPath(path);
}

} // namespace zelvo
