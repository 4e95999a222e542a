#include "app/audit/lazy_row_list.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <utility>

namespace zelvo {
namespace {

/// The most rows built for measuring that a list keeps for building them.
constexpr qsizetype lazyRowListMaxSpareRows = 8;

} // namespace

// The delegate: sizes only; the rows in view are widgets ------------------------------------------------------------

class LazyRowList::Sizer final : public QStyledItemDelegate
{
public:
    explicit Sizer(LazyRowList &list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int width = m_list.viewport()->width();
        return QSize(width, m_list.measure(index.row(), width));
    }

private:
    LazyRowList &m_list;
};

// The list ----------------------------------------------------------------------------------------------------------

LazyRowList::LazyRowList(QAbstractItemModel *model, RowFactory factory, ShapeKey shapeKey, QWidget *parent)
    : QListView(parent), m_rows(model), m_factory(std::move(factory)), m_shapeKey(std::move(shapeKey))
{
    Q_ASSERT(m_rows && m_factory && m_shapeKey);
    setModel(m_rows);
    setItemDelegate(new Sizer(*this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setMouseTracking(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

LazyRowList::~LazyRowList()
{
    dropSpareRows();
}

int LazyRowList::rowCount() const
{
    return m_rows->rowCount();
}

void LazyRowList::replaceRows(const std::function<void()> &reset)
{
    for (auto it = m_realized.cbegin(); it != m_realized.cend(); ++it) {
        if (QWidget *widget = it.value()) {
            widget->hide();
            widget->deleteLater();
        }
    }
    m_realized.clear();
    dropSpareRows();
    m_shapes.clear();
    m_rowHeights.clear();
    m_rowHeightsWidth = -1;
    reset();
    doItemsLayout();
    syncHeight();
}

const QString &LazyRowList::shapeOf(int row) const
{
    // Worked out for all rows at the first question after the rows changed.
    if (m_shapes.size() != rowCount()) {
        m_shapes.clear();
        m_shapes.reserve(rowCount());
        for (int index = 0; index < rowCount(); ++index)
            m_shapes.append(m_shapeKey(index));
    }
    return m_shapes.at(row);
}

int LazyRowList::measure(int row, int width) const
{
    if (width != m_rowHeightsWidth || m_rowHeights.size() != rowCount()) {
        m_rowHeights = QList<int>(rowCount(), 0);
        m_rowHeightsWidth = width;
    }
    if (row < m_rowHeights.size() && m_rowHeights.at(row) > 0)
        return m_rowHeights.at(row);
    const QString shape = shapeOf(row);
    if (const QHash<QString, int> &heights = m_heights[width]; heights.contains(shape)) {
        const auto known = heights.constFind(shape);
        m_rowHeights[row] = *known;
        return *known;
    }
    // A built row of the shape (the list got a new width) is measured where it stands; the layout that asked puts
    // it back on its row.
    for (auto it = m_realized.cbegin(); it != m_realized.cend(); ++it) {
        if (QWidget *built = it.value(); built && built->isVisible() && shapeOf(it.key()) == shape) {
            const int result = heightAtWidth(*built, width);
            m_heights[width].insert(shape, result);
            m_rowHeights[row] = result;
            return result;
        }
    }
    // Else one widget of the shape, built in the list and shown. It goes before anything paints it.
    std::unique_ptr<QWidget> probe(m_factory(row, viewport()));
    probe->show();
    const int result = heightAtWidth(*probe, width);
    m_heights[width].insert(shape, result);
    m_rowHeights[row] = result;
    // A list on screen builds the rows in view right after it laid them out: the row may serve as built.
    if (isVisible() && !m_realized.contains(row) && !m_spareRows.contains(row)
        && m_spareRows.size() < lazyRowListMaxSpareRows) {
        probe->hide();
        m_spareRows.insert(row, probe.release());
    }
    return result;
}

int LazyRowList::heightAtWidth(QWidget &widget, int width)
{
    // Laid out twice at the width: a rich text's height is only right once it has been laid out at its width.
    for (int pass = 0; pass < 2; ++pass) {
        widget.setGeometry(QRect(widget.pos(), QSize(width, widget.sizeHint().height())));
        if (QLayout *layout = widget.layout())
            layout->activate();
    }
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    return std::max(1, height > 0 ? height : widget.sizeHint().height());
}

int LazyRowList::rowHeight(int row) const
{
    return measure(row, viewport()->width());
}

QWidget *LazyRowList::rowWidget(int row) const
{
    return m_realized.value(row);
}

void LazyRowList::dropRow(int row)
{
    if (QWidget *widget = m_realized.take(row)) {
        widget->hide();
        widget->deleteLater();
    }
}

void LazyRowList::dropSpareRows()
{
    // Hidden and never handed out: gone at once, so that nothing finds a row twice.
    const QHash<int, QWidget *> spares = std::exchange(m_spareRows, {});
    qDeleteAll(spares);
}

void LazyRowList::syncHeight()
{
    if (m_syncing)
        return;
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const int count = rowCount();
    int height = 0;
    if (count > 0) {
        const QRect last = rectForIndex(m_rows->index(count - 1, 0));
        height = last.bottom() + 1;
    }
    if (height != this->height())
        setFixedHeight(height);
}

void LazyRowList::updateGeometries()
{
    QListView::updateGeometries();
    syncHeight();
    // After a new layout (a new width) the built rows follow their rows.
    for (auto it = m_realized.cbegin(); it != m_realized.cend(); ++it) {
        if (QWidget *widget = it.value())
            widget->setGeometry(visualRect(m_rows->index(it.key(), 0)));
    }
    realizeVisibleRows();
}

void LazyRowList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    realizeVisibleRows();
}

void LazyRowList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    realizeVisibleRows();
}

void LazyRowList::wheelEvent(QWheelEvent *event)
{
    // The list never scrolls itself: the page around it does, as if the wheel had turned over it.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *page = qobject_cast<QAbstractScrollArea *>(ancestor)) {
            const QPoint delta = event->angleDelta();
            QScrollBar *bar = qAbs(delta.x()) > qAbs(delta.y()) ? page->horizontalScrollBar() : page->verticalScrollBar();
            if (bar && bar->isVisible())
                QCoreApplication::sendEvent(bar, event);
            return;
        }
    }
    event->ignore();
}

void LazyRowList::realizeVisibleRows()
{
    // The rows measured for this layout serve now or not at all.
    const auto dropSpares = qScopeGuard([this] { dropSpareRows(); });
    const int count = rowCount();
    if (count == 0 || !isVisible())
        return;
    QRect visible = viewport()->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    // A screen's height above and below is built ahead, and rows beyond three screens are dropped.
    const int screen = std::max(visible.height(), 200);
    const QRect kept = visible.adjusted(0, -3 * screen, 0, 3 * screen);

    QList<int> far;
    for (auto it = m_realized.cbegin(); it != m_realized.cend(); ++it) {
        if (!it.value() || !visualRect(m_rows->index(it.key(), 0)).intersects(kept))
            far.append(it.key());
    }
    for (const int row : std::as_const(far))
        dropRow(row);

    // The rows in view are built in this turn (as many as a turn builds); those ahead of it on a later one, so that
    // showing the list costs what is on screen. A row that scrolls into view before then is in view, and built at
    // once.
    int budget = m_rowsPerTurn;
    realizeRowsIn(visible, budget);
    scheduleRealizeLater();
}

void LazyRowList::scheduleRealizeLater()
{
    if (m_aheadPending)
        return;
    m_aheadPending = true;
    QTimer::singleShot(0, this, &LazyRowList::realizeRowsLater);
}

void LazyRowList::realizeRowsLater()
{
    m_aheadPending = false;
    if (rowCount() == 0 || !isVisible())
        return;
    const QRect now = viewport()->visibleRegion().boundingRect();
    if (now.isEmpty())
        return;
    const int ahead = std::max(now.height(), 200);
    // What is left for a later turn is built from where the view is then: the rest of the rows in view first.
    int budget = m_rowsPerTurn;
    if (!realizeRowsIn(now, budget)) {
        scheduleRealizeLater();
        return;
    }
    budget = std::min(budget, m_rowsAheadPerTurn);
    if (!realizeRowsIn(now.adjusted(0, -ahead, 0, ahead), budget))
        scheduleRealizeLater();
}

void LazyRowList::setRowsPerTurn(int rows)
{
    Q_ASSERT(rows > 0);
    m_rowsPerTurn = rows;
}

void LazyRowList::setRowsAheadPerTurn(int rows)
{
    Q_ASSERT(rows > 0);
    m_rowsAheadPerTurn = rows;
}

bool LazyRowList::realizeRowsIn(const QRect &wanted, int &budget)
{
    const int count = rowCount();
    const QModelIndex top = indexAt(QPoint(0, std::max(0, wanted.top())));
    const int firstRow = top.isValid() ? top.row() : 0;
    for (int row = firstRow; row < count; ++row) {
        const QModelIndex index = m_rows->index(row, 0);
        const QRect rect = visualRect(index);
        if (rect.top() > wanted.bottom())
            break;
        if (!rect.intersects(wanted) || m_realized.contains(row))
            continue;
        // A row built to be measured costs nothing more.
        QWidget *widget = m_spareRows.take(row);
        if (!widget && budget <= 0)
            return false;
        if (!widget) {
            widget = m_factory(row, viewport());
            --budget;
        }
        widget->setGeometry(rect);
        widget->show();
        m_realized.insert(row, widget);
    }
    return true;
}

} // namespace zelvo
