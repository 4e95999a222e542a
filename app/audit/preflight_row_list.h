#pragma once

#include "app/audit/audit_view_rules.h"
#include "app/audit/lazy_row_list.h"

#include <QAbstractListModel>

#include <functional>

namespace zelvo {

/// The preflight page's moves, in the order the page shows them.
class PreflightRowListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RefIdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<AuditDockPresentation::PreflightRowModel> rows);
    const QList<AuditDockPresentation::PreflightRowModel> &rows() const { return m_rows; }
    const AuditDockPresentation::PreflightRowModel &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<AuditDockPresentation::PreflightRowModel> m_rows;
};

/// The preflight page's list of moves: only the rows in (or near) view exist as widgets.
class PreflightRowList final : public LazyRowList
{
    Q_OBJECT
public:
    /// Builds the widget of one row; `first` rows carry no hairline above them.
    using RowFactory = std::function<QWidget *(const AuditDockPresentation::PreflightRowModel &row, bool first,
                                               QWidget *parent)>;
    /// What makes two rows equally high at a given width, so that one measurement serves both.
    using ShapeKey = std::function<QString(const AuditDockPresentation::PreflightRowModel &row, bool first)>;

    PreflightRowList(RowFactory factory, ShapeKey shapeKey, QWidget *parent = nullptr);
    ~PreflightRowList() override;

    void setRows(QList<AuditDockPresentation::PreflightRowModel> rows);
    const PreflightRowListModel &rowModel() const { return *m_model; }

private:
    PreflightRowList(PreflightRowListModel *model, const RowFactory &factory, const ShapeKey &shapeKey,
                     QWidget *parent);

    PreflightRowListModel *m_model;
};

} // namespace zelvo
