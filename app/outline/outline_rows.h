#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace zelvo {

/// Draws the outline's rows: a group row (group symbol, name, card count) and a card row (file-type symbol, title,
/// status mark), each on the selected or hovered background. Names and titles are elided in the middle so that their
/// start and extension stay visible.
class OutlineRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;
    static constexpr int symbolWidth = 16;
    static constexpr int spacing = 8;
    static constexpr int horizontalPadding = 8;
    static constexpr int trailingInset = 4;

    /// `isSelected`: whether the row is part of the space's selection (the panel decides).
    explicit OutlineRowDelegate(std::function<bool(const QModelIndex &)> isSelected, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    /// Where a card row's status mark is drawn inside the row's rectangle.
    static QRect statusMarkRect(const QRect &row);
    /// The tooltip of a row at a point inside it: the status label over a card's mark, nothing elsewhere.
    static QString toolTipAt(const QModelIndex &index, const QRect &row, const QPoint &point);

private:
    std::function<bool(const QModelIndex &)> m_isSelected;
};

} // namespace zelvo
