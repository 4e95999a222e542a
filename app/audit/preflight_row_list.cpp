#include "app/audit/preflight_row_list.h"

#include <QLayout>
#include <QScopedValueRollback>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace zelvo {

// The model ---------------------------------------------------------------------------------------------------------

void PreflightRowListModel::setRows(QList<AuditDockPresentation::PreflightRowModel> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PreflightRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PreflightRowListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AuditDockPresentation::PreflightRowModel &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.sourceName();
    case RefIdRole:
        return row.item.fileRefId;
    default:
        return {};
    }
}

Qt::ItemFlags PreflightRowListModel::flags(const QModelIndex &index) const
{
    // The rows are read, not selected: their controls are the widgets on them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The delegate: sizes only; the rows in view are widgets --------------------------------------------------------

class PreflightRowList::Sizer final : public QStyledItemDelegate
{
public:
    explicit Sizer(PreflightRowList &list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int width = m_list.viewport()->width();
        return QSize(width, m_list.measure(index.row(), width));
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    PreflightRowList &m_list;
};

// The list ----------------------------------------------------------------------------------------------------------

PreflightRowList::PreflightRowList(RowFactory factory, ShapeKey shapeKey, QWidget *parent)
    : QListView(parent), m_model(new PreflightRowListModel(this)), m_factory(std::move(factory)),
      m_shapeKey(std::move(shapeKey))
{
    Q_ASSERT(m_factory && m_shapeKey);
    setModel(m_model);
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

PreflightRowList::~PreflightRowList() = default;

void PreflightRowList::setRows(QList<AuditDockPresentation::PreflightRowModel> rows)
{
    // A reset deletes the row widgets with the index widgets of the old rows.
    for (const QPersistentModelIndex &index : std::as_const(m_realized)) {
        if (index.isValid())
            setIndexWidget(index, nullptr);
    }
    m_realized.clear();
    m_model->setRows(std::move(rows));
    doItemsLayout();
    syncHeight();
}

int PreflightRowList::measure(int row, int width) const
{
    const AuditDockPresentation::PreflightRowModel &model = m_model->row(row);
    const bool first = row == 0;
    const QString key = m_shapeKey(model, first) + QLatin1Char('@') + QString::number(width);
    if (const auto known = m_heights.constFind(key); known != m_heights.constEnd())
        return *known;
    // One widget of the shape, built in the list, shown and laid out twice at the width: a rich text's height is
    // only right once it has been laid out at its width. It goes before anything paints it.
    const std::unique_ptr<QWidget> probe(m_factory(model, first, viewport()));
    probe->show();
    for (int pass = 0; pass < 2; ++pass) {
        probe->setGeometry(0, 0, width, probe->sizeHint().height());
        if (QLayout *layout = probe->layout())
            layout->activate();
    }
    const int height = probe->hasHeightForWidth() ? probe->heightForWidth(width) : probe->sizeHint().height();
    const int result = std::max(1, height > 0 ? height : probe->sizeHint().height());
    m_heights.insert(key, result);
    return result;
}

int PreflightRowList::rowHeight(int row) const
{
    return measure(row, viewport()->width());
}

QWidget *PreflightRowList::rowWidget(int row) const
{
    const auto found = m_realized.constFind(row);
    return found == m_realized.constEnd() ? nullptr : indexWidget(*found);
}

void PreflightRowList::syncHeight()
{
    if (m_syncing)
        return;
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const int count = m_model->rowCount();
    int height = 0;
    if (count > 0) {
        const QRect last = rectForIndex(m_model->index(count - 1, 0));
        height = last.bottom() + 1;
    }
    if (height != this->height())
        setFixedHeight(height);
}

void PreflightRowList::updateGeometries()
{
    QListView::updateGeometries();
    syncHeight();
    // After a new layout (a new width) the built rows follow their rows.
    for (auto it = m_realized.cbegin(); it != m_realized.cend(); ++it) {
        if (QWidget *widget = it->isValid() ? indexWidget(*it) : nullptr)
            widget->setGeometry(visualRect(*it));
    }
    realizeVisibleRows();
}

void PreflightRowList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    realizeVisibleRows();
}

void PreflightRowList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    realizeVisibleRows();
}

void PreflightRowList::wheelEvent(QWheelEvent *event)
{
    // The list never scrolls itself: the page around it does.
    event->ignore();
}

void PreflightRowList::realizeVisibleRows()
{
    const int count = m_model->rowCount();
    if (count == 0 || !isVisible())
        return;
    QRect visible = viewport()->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    // A screen's height above and below is built ahead, and rows beyond three screens are dropped.
    const int screen = std::max(visible.height(), 200);
    const QRect wanted = visible.adjusted(0, -screen, 0, screen);
    const QRect kept = visible.adjusted(0, -3 * screen, 0, 3 * screen);

    for (auto it = m_realized.begin(); it != m_realized.end();) {
        if (!it->isValid() || !visualRect(*it).intersects(kept)) {
            if (it->isValid())
                setIndexWidget(*it, nullptr);
            it = m_realized.erase(it);
        } else {
            ++it;
        }
    }

    const QModelIndex top = indexAt(QPoint(0, std::max(0, wanted.top())));
    const int firstRow = top.isValid() ? top.row() : 0;
    for (int row = firstRow; row < count; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QRect rect = visualRect(index);
        if (rect.top() > wanted.bottom())
            break;
        if (!rect.intersects(wanted) || m_realized.contains(row))
            continue;
        QWidget *widget = m_factory(m_model->row(row), row == 0, viewport());
        setIndexWidget(index, widget);
        widget->setGeometry(rect);
        widget->show();
        m_realized.insert(row, QPersistentModelIndex(index));
    }
}

} // namespace zelvo
