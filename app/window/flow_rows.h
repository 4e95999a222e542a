#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace zelvo {

/// The wrapping rule of chip and tag rows: items in order, each row as full as `maxWidth` allows, an item wider than
/// the width narrowed to it and alone in its row. No widgets, so the rule is tested as plain logic.
class FlowRows final
{
public:
    struct Item
    {
        int index = 0;
        QSizeF size;
        friend bool operator==(const Item &, const Item &) = default;
    };
    struct Row
    {
        QList<Item> items;
        qreal width = 0;
        qreal height = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };
    /// The size of item `index` for a proposed width; no width asks for its ideal size.
    using Measure = std::function<QSizeF(int index, std::optional<qreal> proposedWidth)>;

    FlowRows() = delete;

    /// `maxWidth` may be infinite.
    static QList<Row> rows(qreal maxWidth, int count, const Measure &measure, qreal hSpacing);
    /// The size the rows claim: the whole proposed width when it is finite, the widest row otherwise.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, int count, const Measure &measure, qreal hSpacing,
                               qreal vSpacing);
    /// Top-leading corners of the items, row by row from `origin`.
    static QList<QPointF> positions(const QList<Row> &rows, QPointF origin, qreal hSpacing, qreal vSpacing);
};

} // namespace zelvo
