#pragma once

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <limits>

class QAbstractItemModel;

namespace zelvo {

/// A list of rows laid out by the list from their measured heights, of which only the rows in (or near) the visible
/// part of the page exist as widgets, built by the page's row factory: a page of thousands of rows shows as fast as
/// one of a few, and every row looks the same as the one the factory builds. The list itself does not scroll: it is
/// as high as its rows and sits in the page's scroll area, which tells it when it scrolled (`realizeVisibleRows`).
/// The rows come from the model a subclass gives; the subclass calls `replaceRows` to change them.
class LazyRowList : public QListView
{
    Q_OBJECT
public:
    /// Builds the widget of one row; the first row carries no hairline above it.
    using RowFactory = std::function<QWidget *(int row, QWidget *parent)>;
    /// What makes two rows equally high at a given width, so that one measurement serves both.
    using ShapeKey = std::function<QString(int row)>;

    ~LazyRowList() override;

    /// The height of a row at the list's width.
    int rowHeight(int row) const;
    /// Builds the widgets of the rows in view at once, those a screen's height around it on the next turn, and drops
    /// those far from it.
    void realizeVisibleRows();
    /// How many rows exist as widgets now.
    int realizedRowCount() const { return int(m_realized.size()); }
    /// The widget of a row while it exists.
    QWidget *rowWidget(int row) const;
    /// How many rows are built in one turn of the event loop (all that are wanted unless set), those in view first:
    /// a list whose rows are costly builds them a few at a time, so that no turn builds a screenful. What is left
    /// is built on the following turns.
    void setRowsPerTurn(int rows);
    /// How many of the rows built ahead of the view (those a screen's height around it) one later turn builds (as many
    /// as a turn builds unless set): a list shown in the same turn as much else leaves its rows ahead to turns of
    /// their own, a few at a time, while the rows in view are built at once.
    void setRowsAheadPerTurn(int rows);

protected:
    /// `model` is the list's, owned by the subclass (a child of the list).
    LazyRowList(QAbstractItemModel *model, RowFactory factory, ShapeKey shapeKey, QWidget *parent);
    /// Drops the built rows, runs `reset` (which replaces the model's rows) and lays the list out again.
    void replaceRows(const std::function<void()> &reset);

    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Sizer;
    friend class Sizer;
    int rowCount() const;
    int measure(int row, int width) const;
    /// The height of a row's widget laid out at `width`.
    static int heightAtWidth(QWidget &widget, int width);
    const QString &shapeOf(int row) const;
    void syncHeight();
    void dropRow(int row);
    void dropSpareRows();
    /// Builds the rows in `wanted` not built yet while `budget` lasts, counting it down; false when some were left.
    bool realizeRowsIn(const QRect &wanted, int &budget);
    /// The turn after: the rest of the rows in view, then those a screen's height around it.
    void realizeRowsLater();
    void scheduleRealizeLater();

    QAbstractItemModel *m_rows;
    RowFactory m_factory;
    ShapeKey m_shapeKey;
    // Each row's shape, worked out once per set of rows.
    mutable QStringList m_shapes;
    // Heights by width and shape, measured on a widget built for the purpose, and each row's at the last width
    // asked for: a layout of thousands of rows asks for every row's height, more than once.
    mutable QHash<int, QHash<QString, int>> m_heights;
    // The widgets built to measure a row, kept (hidden) until the list next builds the rows in view: the first row of
    // a shape is mostly in view, and a first show would otherwise build it twice in one turn.
    mutable QHash<int, QWidget *> m_spareRows;
    mutable QList<int> m_rowHeights;
    mutable int m_rowHeightsWidth = -1;
    // The rows built as widgets: children of the viewport placed on their rows (not the view's index widgets, which
    // would lay every row out again each time one is added).
    QHash<int, QPointer<QWidget>> m_realized;
    int m_rowsPerTurn = std::numeric_limits<int>::max();
    int m_rowsAheadPerTurn = std::numeric_limits<int>::max();
    bool m_syncing = false;
    bool m_aheadPending = false;
};

} // namespace zelvo
