#pragma once

#include "app/audit/audit_view_rules.h"
#include "app/audit/lazy_row_list.h"

#include <QAbstractListModel>

#include <functional>

namespace zelvo {

/// The plan page's groups, in the order the page shows them.
class PlanRowListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { GroupIdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<AuditDockPresentation::PlanRow> rows);
    const QList<AuditDockPresentation::PlanRow> &rows() const { return m_rows; }
    const AuditDockPresentation::PlanRow &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<AuditDockPresentation::PlanRow> m_rows;
};

/// The plan page's list of groups: only the rows in (or near) view exist as widgets.
class PlanRowList final : public LazyRowList
{
    Q_OBJECT
public:
    /// Builds the widget of one row; the `first` row carries no hairline above it.
    using RowFactory = std::function<QWidget *(const AuditDockPresentation::PlanRow &row, bool first, QWidget *parent)>;

    explicit PlanRowList(RowFactory factory, QWidget *parent = nullptr);
    ~PlanRowList() override;

    void setRows(QList<AuditDockPresentation::PlanRow> rows);
    const PlanRowListModel &rowModel() const { return *m_model; }

    /// What decides a row's height besides the width: the hairline above every row but the first, and the folder
    /// button (names and folders are cut short, never wrapped).
    static QString shapeOf(const AuditDockPresentation::PlanRow &row, bool first);

private:
    PlanRowList(PlanRowListModel *model, const RowFactory &factory, QWidget *parent);

    PlanRowListModel *m_model;
};

} // namespace zelvo
