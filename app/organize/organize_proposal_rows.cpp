/*
 * Holds the proposal's groups in a flat model and decides how a newly published list reaches the
 * row widgets. The list compares ids in order: a difference resets the model inside replaceRows(),
 * while equal ids swap the values silently and pass them to the built widgets through m_update.
 */
#include "app/organize/organize_proposal_rows.h"

namespace zelvo {

// The model ---------------------------------------------------------------------------------------------------------

void OrganizeProposalRowModel::setRows(QList<OrganizeProposalRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The caller must pass the same ids in the same order. No dataChanged is sent, so the caller also
// has to tell the built widgets.
void OrganizeProposalRowModel::updateRows(QList<OrganizeProposalRow> rows)
{
    Q_ASSERT(rows.size() == m_rows.size());
    m_rows = std::move(rows);
    // The heights stay: every row is one line high whatever its name.
}

// The list is flat: a valid parent is a row, and rows have no children.
int OrganizeProposalRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OrganizeProposalRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_rows.at(index.row()).name;
    default:
        return {};
    }
}

Qt::ItemFlags OrganizeProposalRowModel::flags(const QModelIndex &index) const
{
    // The rows are read, not selected: their fields are the widgets on them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The list ----------------------------------------------------------------------------------------------------------

OrganizeProposalRowList::OrganizeProposalRowList(RowFactory factory, RowUpdate update, QWidget *parent)
    : OrganizeProposalRowList(new OrganizeProposalRowModel, factory, std::move(update), parent)
{
}

// The public constructor makes the model first and delegates here, because the base class needs
// it, and the factory capturing it, before m_model is initialised.
OrganizeProposalRowList::OrganizeProposalRowList(OrganizeProposalRowModel *model, const RowFactory &factory,
                                                 RowUpdate update, QWidget *parent)
    : LazyRowList(
          model, [model, factory](int row, QWidget *rowParent) { return factory(model->row(row), rowParent); },
          // One line each: a name field and a count, a divider below.
          [](int) { return QStringLiteral("row"); }, parent),
      m_model(model), m_update(std::move(update))
{
    Q_ASSERT(factory && m_update);
    // The model was created without a parent; from here on the list owns it.
    m_model->setParent(this);
}

OrganizeProposalRowList::~OrganizeProposalRowList() = default;

void OrganizeProposalRowList::setRows(QList<OrganizeProposalRow> rows)
{
    // The sizes are compared first since std::equal walks the new list for the length of the
    // current one and would run past a shorter list.
    const QList<OrganizeProposalRow> &current = m_model->rows();
    const bool sameGroups = current.size() == rows.size()
                            && std::equal(current.cbegin(), current.cend(), rows.cbegin(),
                                          [](const auto &a, const auto &b) { return a.id == b.id; });
    if (!sameGroups) {
        replaceRows([&] { m_model->setRows(std::move(rows)); });
        return;
    }
    if (current == rows)
        return;
    m_model->updateRows(std::move(rows));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // A row without a widget is skipped: it reads the new values from the model when it is
        // built.
        if (QWidget *widget = rowWidget(row))
            m_update(widget, m_model->row(row));
    }
}

} // namespace zelvo
