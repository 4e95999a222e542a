/*
 * Holds the plan's rows in a model and feeds them to the lazy list, which asks for widgets and
 * shapes by row number. Both callbacks look the row up in the model when called, so they follow
 * whatever setRows last put there.
 */
#include "app/audit/plan_row_list.h"

namespace zelvo {

// The model ---------------------------------------------------------------------------------------------------------

void PlanRowListModel::setRows(QList<AuditDockPresentation::PlanRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PlanRowListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlanRowListModel::data(const QModelIndex &index, int role) const
{
    // A valid index is never negative, so only the upper end needs a check.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AuditDockPresentation::PlanRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case GroupIdRole:
        return row.id;
    default:
        return {};
    }
}

Qt::ItemFlags PlanRowListModel::flags(const QModelIndex &index) const
{
    // The rows are read, not selected: their controls are the widgets on them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The list ----------------------------------------------------------------------------------------------------------

QString PlanRowList::shapeOf(const AuditDockPresentation::PlanRow &row, bool first)
{
    // Two digits, first row then button: a first row with a button gives "11", a later one without
    // gives "00". Four shapes at most, so few rows need measuring.
    const bool button = AuditDockPresentation::destinationButton(row).has_value();
    return QString(first ? QLatin1Char('1') : QLatin1Char('0')) + (button ? QLatin1Char('1') : QLatin1Char('0'));
}

PlanRowList::PlanRowList(RowFactory factory, QWidget *parent)
    : PlanRowList(new PlanRowListModel, factory, parent) // the model is parented below
{
}

// The model is made before the base class, whose callbacks capture its pointer. They copy the
// factory, so the caller's may go away.
PlanRowList::PlanRowList(PlanRowListModel *model, const RowFactory &factory, QWidget *parent)
    : LazyRowList(
          model, [model, factory](int row, QWidget *rowParent) { return factory(model->row(row), row == 0, rowParent); },
          [model](int row) { return shapeOf(model->row(row), row == 0); }, parent),
      m_model(model)
{
    Q_ASSERT(factory);
    m_model->setParent(this);
}

PlanRowList::~PlanRowList() = default;

void PlanRowList::setRows(QList<AuditDockPresentation::PlanRow> rows)
{
    // The model is reset inside replaceRows, which drops the old widgets first; resetting it
    // directly would leave them standing for rows that are gone.
    replaceRows([&] { m_model->setRows(std::move(rows)); });
}

} // namespace zelvo
