/*
 * Keeps the preflight's moves in a model and lets the lazy list build widgets for them on demand.
 * Unlike the plan's list, it leaves the shape of a row to the caller, who knows what changes its
 * height.
 */
#include "app/audit/preflight_row_list.h"

namespace zelvo {

// The model ---------------------------------------------------------------------------------------------------------

void PreflightRowListModel::setRows(QList<AuditDockPresentation::PreflightRowModel> rows)
{
    // The whole set is swapped between begin and end, so views forget their old indexes instead of
    // keeping ones past a shorter list.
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
    // An index past the end yields an empty value rather than reaching into the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AuditDockPresentation::PreflightRowModel &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.sourceName();
    // Lets a caller find a row by its file's id, whatever name is shown.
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

// The list ----------------------------------------------------------------------------------------------------------

PreflightRowList::PreflightRowList(RowFactory factory, ShapeKey shapeKey, QWidget *parent)
    : PreflightRowList(new PreflightRowListModel, factory, shapeKey, parent) // the model is parented below
{
}

// Turns the base class's row numbers into a row and a "first" flag, true only for row 0. The
// callbacks hold a plain pointer to the model, so it must live as long as the list can call them.
PreflightRowList::PreflightRowList(PreflightRowListModel *model, const RowFactory &factory, const ShapeKey &shapeKey,
                                   QWidget *parent)
    : LazyRowList(
          model, [model, factory](int row, QWidget *rowParent) { return factory(model->row(row), row == 0, rowParent); },
          [model, shapeKey](int row) { return shapeKey(model->row(row), row == 0); }, parent),
      m_model(model)
{
    Q_ASSERT(factory && shapeKey);
    // Ownership passes to the list here, as the base constructor has finished and the list can be
    // a parent.
    m_model->setParent(this);
}

PreflightRowList::~PreflightRowList() = default;

void PreflightRowList::setRows(QList<AuditDockPresentation::PreflightRowModel> rows)
{
    // The lambda moves the rows out, so it can serve for one call only.
    replaceRows([&] { m_model->setRows(std::move(rows)); });
}

} // namespace zelvo
