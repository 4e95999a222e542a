#pragma once

#include "app/audit/lazy_row_list.h"

#include <QAbstractListModel>

#include <functional>

namespace zelvo {

/// The rows of an organize list as the list's model sees them: a count and each row's text for readers of the list.
class OrganizeRowListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using Text = std::function<QString(int row)>;

    using QAbstractListModel::QAbstractListModel;
    void setRows(int count, Text text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int m_count = 0;
    Text m_text;
};

/// A list of the organize views of which only the rows in (or near) view exist as widgets; the owner keeps the rows'
/// data and builds each row's widget on request.
class OrganizeRowList final : public LazyRowList
{
    Q_OBJECT
public:
    OrganizeRowList(RowFactory factory, ShapeKey shapeKey, QWidget *parent = nullptr);
    ~OrganizeRowList() override;

    /// Replaces the rows: `count` of them, each read through `text`.
    void setRows(int count, OrganizeRowListModel::Text text);
    int count() const { return m_model->rowCount(); }

private:
    OrganizeRowList(OrganizeRowListModel *model, RowFactory factory, ShapeKey shapeKey, QWidget *parent);

    OrganizeRowListModel *m_model;
};

/// Tells the list when the scroll area it sits in (its nearest one) scrolls, once it is inside one.
void followEnclosingScroll(LazyRowList *list);

} // namespace zelvo
