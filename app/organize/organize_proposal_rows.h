#pragma once

#include "app/audit/lazy_row_list.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

/// One row of the proposal review: a proposed group as the coordinator last published it.
struct OrganizeProposalRow
{
    QString id;
    QString name;
    qint64 memberCount = 0;
    friend bool operator==(const OrganizeProposalRow &, const OrganizeProposalRow &) = default;
};

/// The proposal's groups in proposal order.
class OrganizeProposalRowModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<OrganizeProposalRow> rows);
    /// Takes new names and counts for the same groups in the same order, without a reset.
    void updateRows(QList<OrganizeProposalRow> rows);
    const QList<OrganizeProposalRow> &rows() const { return m_rows; }
    const OrganizeProposalRow &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<OrganizeProposalRow> m_rows;
};

/// The proposal's group rows: only those in (or near) view exist as widgets. A rename keeps the rows (and the
/// field being typed in) and only tells the built rows their new name and count.
class OrganizeProposalRowList final : public LazyRowList
{
    Q_OBJECT
public:
    using RowFactory = std::function<QWidget *(const OrganizeProposalRow &row, QWidget *parent)>;
    /// Tells a built row the row's published values.
    using RowUpdate = std::function<void(QWidget *widget, const OrganizeProposalRow &row)>;

    OrganizeProposalRowList(RowFactory factory, RowUpdate update, QWidget *parent = nullptr);
    ~OrganizeProposalRowList() override;

    /// The same groups in the same order update the rows in place; anything else builds them anew.
    void setRows(QList<OrganizeProposalRow> rows);
    const OrganizeProposalRowModel &rowModel() const { return *m_model; }

private:
    OrganizeProposalRowList(OrganizeProposalRowModel *model, const RowFactory &factory, RowUpdate update,
                            QWidget *parent);

    OrganizeProposalRowModel *m_model;
    RowUpdate m_update;
};

} // namespace zelvo
