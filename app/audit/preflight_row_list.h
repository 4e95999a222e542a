#pragma once

#include "app/audit/audit_view_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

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

/// The preflight page's list of moves. Rows are laid out by the list from their measured heights, but only the rows
/// in (or near) the visible part of the page exist as widgets, built by the page's row factory: a page of thousands
/// of moves shows as fast as one of a few, and every row looks the same as the one the factory builds. The list
/// itself does not scroll: it is as high as its rows and sits in the page's scroll area, which tells it when it
/// scrolled (`realizeVisibleRows`).
class PreflightRowList final : public QListView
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
    /// The height of a row at the list's width.
    int rowHeight(int row) const;
    /// Builds the widgets of the rows in view (and a screen's height around it) and drops those far from it.
    void realizeVisibleRows();
    /// How many rows exist as widgets now.
    int realizedRowCount() const { return int(m_realized.size()); }
    /// The widget of a row while it exists.
    QWidget *rowWidget(int row) const;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Sizer;
    friend class Sizer;
    int measure(int row, int width) const;
    void syncHeight();
    void dropRow(int row);

    PreflightRowListModel *m_model;
    RowFactory m_factory;
    ShapeKey m_shapeKey;
    // Each row's shape, worked out once per set of rows.
    QStringList m_shapes;
    // Heights by shape and width, measured on a widget built for the purpose, and each row's at the last width
    // asked for: a layout of thousands of rows asks for every row's height, more than once.
    mutable QHash<QString, int> m_heights;
    mutable QList<int> m_rowHeights;
    mutable int m_rowHeightsWidth = -1;
    // The rows built as widgets: children of the viewport placed on their rows (not the view's index widgets, which
    // would lay every row out again each time one is added).
    QHash<int, QPointer<QWidget>> m_realized;
    bool m_syncing = false;
};

} // namespace zelvo
