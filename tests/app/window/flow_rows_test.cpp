// The wrapping of chip rows: where rows break, how a too-wide chip is narrowed, and the size the rows claim.

#include "app/window/flow_layout.h"
#include "app/window/flow_rows.h"

#include <QPointF>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

// Chips of fixed ideal sizes; a chip proposed a narrower width wraps its text and grows to twice its height.
FlowRows::Measure chips(const QList<QSizeF> &ideal)
{
    return [ideal](int index, std::optional<qreal> width) {
        const QSizeF size = ideal.at(index);
        if (!width || *width >= size.width())
            return size;
        return QSizeF(*width + 5, size.height() * 2); // asks for a little more than offered
    };
}

TEST(FlowRows, BreaksOnlyWhenTheNextChipWouldPassTheWidth)
{
    const QList<QSizeF> sizes{{40, 20}, {50, 24}, {30, 20}, {60, 18}};
    // 40 + 4 + 50 + 4 + 30 = 128 ends exactly at the width and stays in the row.
    const auto rows = FlowRows::rows(128, int(sizes.size()), chips(sizes), 4);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].width, 128);
    EXPECT_EQ(rows[0].height, 24);
    EXPECT_EQ(rows[0].items.size(), 3);
    EXPECT_EQ(rows[1], (FlowRows::Row{{{3, {60, 18}}}, 60, 18}));

    EXPECT_EQ(FlowRows::positions(rows, QPointF(10, 5), 4, 6),
              (QList<QPointF>{{10, 5}, {54, 5}, {108, 5}, {10, 35}}));
}

TEST(FlowRows, AChipWiderThanTheWidthIsNarrowedAndSitsAlone)
{
    const QList<QSizeF> sizes{{30, 20}, {200, 20}, {30, 20}};
    const auto rows = FlowRows::rows(100, int(sizes.size()), chips(sizes), 4);
    ASSERT_EQ(rows.size(), 3);
    // The chip asked for 105 at 100 and is held to 100; its height is the one measured at that width.
    EXPECT_EQ(rows[1], (FlowRows::Row{{{1, {100, 40}}}, 100, 40}));
    EXPECT_EQ(rows[2].items.constFirst().index, 2);
}

TEST(FlowRows, SizeThatFitsClaimsTheOfferedWidthOrTheWidestRow)
{
    const QList<QSizeF> sizes{{40, 20}, {50, 24}, {30, 20}};
    const auto measure = chips(sizes);
    const qreal infinity = std::numeric_limits<qreal>::infinity();
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::optional<qreal> proposed;
        int count;
        QSizeF expected;
    };
    const Case cases[] = {
        {"no chips, no width", std::nullopt, 0, {0, 0}},
        {"no chips, a width", 300, 0, {300, 0}},
        {"one row narrower than offered", 300, 3, {300, 24}},
        {"no width: one row", std::nullopt, 3, {128, 24}},
        {"infinite width", infinity, 3, {128, 24}},
        {"not-a-number width", nan, 3, {128, 24}},
        {"two rows with their spacing", 100, 3, {100, 24 + 6 + 20}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlowRows::sizeThatFits(c.proposed, c.count, measure, 4, 6), c.expected) << c.name;
}

TEST(FlowLayout, PlacesChipWidgetsInWrappedRows)
{
    QWidget host;
    auto *layout = new FlowLayout(6, 4, &host);
    QList<QWidget *> chips;
    for (const int width : {80, 60, 90, 50}) {
        auto *chip = new QWidget(&host);
        chip->setFixedSize(width, 20);
        layout->addWidget(chip);
        chips.append(chip);
    }
    EXPECT_EQ(layout->sizeHint(), QSize(80 + 60 + 90 + 50 + 3 * 6, 20));
    EXPECT_EQ(layout->heightForWidth(160), 20 + 4 + 20);
    layout->setGeometry(QRect(10, 10, 160, 100));
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 10, 80, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(96, 10, 60, 20));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 34, 90, 20));
    EXPECT_EQ(chips[3]->geometry(), QRect(106, 34, 50, 20));
}

} // namespace
} // namespace zelvo
