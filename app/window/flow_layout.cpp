/*
 * Adapts Qt's layout protocol to the row arithmetic of `FlowRows`. The size queries and
 * `setGeometry` all measure through `measureItems` and use the same spacings, so the height
 * promised for a width agrees with the rows later placed in it. Margins are taken off before
 * `FlowRows` is asked and added back to its answers. Rows are computed anew on each call, so there
 * is no cached arrangement to keep in step with the items.
 */
#include "app/window/flow_layout.h"

#include "app/window/flow_rows.h"

#include <QWidget>

#include <cmath>

namespace zelvo {
namespace {

// An item's ideal size, or its height at a narrower width when it can wrap.
FlowRows::Measure measureItems(const QList<QLayoutItem *> &items)
{
    // The list is captured by reference, so the returned function must not outlive it. The callers
    // here use it up within one call.
    return [&items](int index, std::optional<qreal> width) {
        QLayoutItem *item = items.at(index);
        const QSize hint = item->sizeHint();
        if (!width)
            return QSizeF(hint);
        // Rounds down, so the height is asked for at a width that really is available: 120.7
        // becomes 120. An item that cannot trade width for height keeps its hinted height.
        const int narrowed = int(std::floor(*width));
        const int height = item->hasHeightForWidth() ? item->heightForWidth(narrowed) : hint.height();
        return QSizeF(std::min(qreal(hint.width()), *width), height);
    };
}

} // namespace

FlowLayout::FlowLayout(qreal hSpacing, qreal vSpacing, QWidget *parent)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, though deleting a widget's item does not delete the widget.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Answers null outside the range, which is how Qt's own loops over a layout find the end.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    // Ownership passes to the caller; the destructor no longer sees this item.
    return m_items.takeAt(index);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const QSizeF size = FlowRows::sizeThatFits(qreal(width - margins.left() - margins.right()), count(),
                                               measureItems(m_items), m_hSpacing, m_vSpacing);
    // Rounds up, so that a fractional height does not cut off the last row.
    return int(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // No width is proposed, so the hint is that of all items side by side in one row.
    const QSizeF size = FlowRows::sizeThatFits(std::nullopt, count(), measureItems(m_items), m_hSpacing, m_vSpacing);
    return QSize(int(std::ceil(size.width())) + margins.left() + margins.right(),
                 int(std::ceil(size.height())) + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Takes the largest minimum in each direction, not a sum, because items can wrap: 60x20 and
    // 40x30 give 60x30 before margins.
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<FlowRows::Row> rows = FlowRows::rows(area.width(), count(), measureItems(m_items), m_hSpacing);
    const QList<QPointF> positions = FlowRows::positions(rows, area.topLeft(), m_hSpacing, m_vSpacing);
    // `positions` is one flat list in row order, so this counter runs on across rows, while
    // `item.index` leads back to the layout's item.
    qsizetype next = 0;
    for (const FlowRows::Row &row : rows) {
        for (const FlowRows::Item &item : row.items) {
            const QPointF topLeft = positions.at(next++);
            m_items.at(item.index)->setGeometry(QRect(QPoint(int(std::round(topLeft.x())), int(std::round(topLeft.y()))),
                                                      item.size.toSize()));
        }
    }
}

} // namespace zelvo
