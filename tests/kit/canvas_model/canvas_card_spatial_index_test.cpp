/*
 * Checks a grid index that finds cards by rectangle or point through the cells of 512 units their
 * frames reach. The tests look both at the answers and at the index's own data: the cells, the
 * stored frames and the generation counter that tells whether something changed. Small cases pin
 * down edges, odd numbers and updates one by one. The last test then compares the index with a
 * plain scan over thousands of random frames, after a full build followed by single moves.
 */
#include "kit/canvas_model/canvas_card_spatial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace zelvo {
namespace {

using Cell = CanvasCardSpatialIndex::Cell;

// Scans every cell instead of working out where the id should be, so that a leftover entry in a
// wrong cell is noticed too.
QSet<Cell> cellsHolding(const CanvasCardSpatialIndex &index, const QString &id)
{
    QSet<Cell> held;
    for (auto it = index.cells.cbegin(); it != index.cells.cend(); ++it) {
        if (it->contains(id))
            held.insert(it.key());
    }
    return held;
}

// One replaceAll on a new index, which leaves the generation at 1; the tests below count on from
// there.
CanvasCardSpatialIndex indexOf(const QHash<QString, QRectF> &frames)
{
    CanvasCardSpatialIndex index;
    index.replaceAll(frames);
    return index;
}

TEST(CanvasCardSpatialIndexTest, HoldsACardInEveryCellItReaches)
{
    struct Row
    {
        QRectF frame;
        QSet<Cell> cells;
    };
    // A frame at 400 with width 162 ends at 562, past the edge at 512, and so reaches two cells
    // per axis. A frame with a coordinate that is not finite goes to cell (0, 0) as a whole: the
    // last row lands there although x = 5000 alone would mean column 9.
    const Row rows[] = {
        {{0, 0, 162, 146}, {{0, 0}}},
        {{400, 400, 162, 146}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{-10, 0, 162, 146}, {{-1, 0}, {0, 0}}},
        {{350, 0, 162, 146}, {{0, 0}, {1, 0}}}, // ends exactly on the cell edge: reaches the next cell too
        {{-0.5, -0.5, 0.25, 0.25}, {{-1, -1}}},
        {{std::numeric_limits<double>::quiet_NaN(), 0, 10, 10}, {{0, 0}}},
        {{5000, std::numeric_limits<double>::infinity(), 10, 10}, {{0, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.frame.x());
        const auto index = indexOf({{"c", row.frame}});
        EXPECT_EQ(cellsHolding(index, "c"), row.cells);
        // The total is compared as well, so that no cell is created beyond those that hold the
        // card.
        EXPECT_EQ(index.cells.size(), row.cells.size());
    }
}

TEST(CanvasCardSpatialIndexTest, CellCoordinatesFloorAndClampTo32Bits)
{
    // Rounding towards zero would put -0.5 into cell 0 together with the positive side; flooring
    // keeps all cells the same width.
    EXPECT_EQ(CanvasCardSpatialIndex::cellCoordinate(-0.5), -1);
    EXPECT_EQ(CanvasCardSpatialIndex::cellCoordinate(511.9), 0);
    EXPECT_EQ(CanvasCardSpatialIndex::cellCoordinate(512), 1);
    EXPECT_EQ(CanvasCardSpatialIndex::cellCoordinate(1e300), std::numeric_limits<qint32>::max());
    EXPECT_EQ(CanvasCardSpatialIndex::cellCoordinate(-1e300), std::numeric_limits<qint32>::min());
    // Far-off frames stay findable through the clamped cells.
    const auto index = indexOf({{"far", {1e15, 1e15, 162, 146}}, {"near", {0, 0, 10, 10}}});
    // 1e15 / 512 is about 2e12, far beyond 32 bits, so card and query are both clamped to the same
    // last cell. The frames must then still be compared, since distant places share that cell.
    EXPECT_EQ(index.idsIntersecting({1e15 + 100, 1e15 + 100, 10, 10}), QSet<QString>{"far"});
    EXPECT_EQ(index.idsContaining({1e15 + 1, 1e15 + 1}), QList<QString>{"far"});
}

TEST(CanvasCardSpatialIndexTest, QueriesUseHalfOpenEdges)
{
    // Card a covers 400 to 562 across and 400 to 546 down; b starts at 500 on both axes. They
    // overlap, so a query can hit one or both.
    const auto index = indexOf({{"a", {400, 400, 162, 146}}, {"b", {500, 500, 162, 146}}});
    EXPECT_EQ(index.idsContaining({600, 600}), QList<QString>{"b"});
    EXPECT_EQ(index.idsContaining({400, 400}), QList<QString>{"a"}); // the top-left corner is inside
    EXPECT_TRUE(index.idsContaining({562, 450}).isEmpty()); // a's right edge is outside, b starts at y 500
    EXPECT_TRUE(index.idsContaining({std::numeric_limits<double>::quiet_NaN(), 1}).isEmpty());
    // Touching edges do not intersect; an empty rectangle finds nothing even on top of cards.
    EXPECT_EQ(index.idsIntersecting({562, 400, 100, 99}), QSet<QString>{});
    // One unit further left than a's right edge and one unit below b's top edge: now both overlap,
    // whereas the query before touched a's edge and ended at y 499.
    EXPECT_EQ(index.idsIntersecting({561, 400, 100, 101}), (QSet<QString>{"a", "b"}));
    EXPECT_TRUE(index.idsIntersecting({450, 450, 0, 50}).isEmpty());
    EXPECT_TRUE(index.idsIntersecting({450, 450, 50, 0}).isEmpty());
    EXPECT_TRUE(index.idsIntersecting(QRectF()).isEmpty());
    // A rectangle given with a negative size means the same area.
    EXPECT_EQ(index.idsIntersecting({460, 460, -20, -20}), QSet<QString>{"a"});
}

TEST(CanvasCardSpatialIndexTest, MovingACardUpdatesCellsAndGeneration)
{
    auto index = indexOf({{"a", {400, 400, 162, 146}}});
    EXPECT_EQ(index.generation, 1u);
    // Moving a card to the frame it already has is no change, so the generation must stay as it
    // is.
    index.moveCard("a", {400, 400, 162, 146});
    EXPECT_EQ(index.generation, 1u);
    index.moveCard("a", {0, 0, 162, 146});
    EXPECT_EQ(index.generation, 2u);
    // The card used to reach four cells. Those it left are removed, not kept as empty entries,
    // which is why a single cell remains.
    EXPECT_EQ(index.cells.size(), 1);
    EXPECT_EQ(cellsHolding(index, "a"), (QSet<Cell>{{0, 0}}));
    EXPECT_EQ(index.frames.value("a"), QRectF(0, 0, 162, 146));
    // A move of an id the index does not know adds the card and counts as a change.
    index.moveCard("new", {600, 0, 10, 10});
    EXPECT_EQ(index.generation, 3u);
    EXPECT_EQ(index.idsIntersecting({0, 0, 2000, 2000}), (QSet<QString>{"a", "new"}));
}

TEST(CanvasCardSpatialIndexTest, ReplaceAllWithNothingEmptiesTheIndex)
{
    auto index = indexOf({{"a", {0, 0, 10, 10}}, {"b", {900, 900, 10, 10}}});
    index.replaceAll({});
    EXPECT_TRUE(index.cells.isEmpty());
    EXPECT_TRUE(index.frames.isEmpty());
    // Emptying the index counts as a change as well: 1 from the first build, 2 from this call.
    EXPECT_EQ(index.generation, 2u);
}

TEST(CanvasCardSpatialIndexTest, InsertAndEraseTouchOnlyCells)
{
    CanvasCardSpatialIndex index;
    // The frame runs from 500 to 530 and crosses the edge at 512, hence two cells. These two calls
    // leave the frames and the generation alone, so on their own they do not keep the index
    // consistent; erase must be given the same frame as insert to reach the same cells.
    index.insert("a", {500, 0, 30, 30});
    EXPECT_EQ(index.cells.size(), 2);
    EXPECT_TRUE(index.frames.isEmpty());
    EXPECT_EQ(index.generation, 0u);
    index.erase("a", {500, 0, 30, 30});
    EXPECT_TRUE(index.cells.isEmpty());
    index.erase("missing", {0, 0, 10, 10}); // nothing to erase is fine
}

// A pile of cards in one cell: moving any of them out, the first, one in the middle or the last, leaves every other
// one found, and each id is held once in each cell it reaches.
TEST(CanvasCardSpatialIndexTest, APileKeepsEveryOtherCardWhenOneLeaves)
{
    QHash<QString, QRectF> frames;
    // The frames start between 10 and 15 and end below 180, so all six share cell (0, 0) and
    // overlap each other.
    for (int i = 0; i < 6; ++i)
        frames.insert(QStringLiteral("p%1").arg(i), QRectF(10 + i, 10 + i, 162, 146));
    for (const QString &leaving : {QStringLiteral("p0"), QStringLiteral("p3"), QStringLiteral("p5")}) {
        SCOPED_TRACE(leaving.toStdString());
        auto index = indexOf(frames);
        // Taken before the move, to compare the number of entries afterwards.
        const QList<QString> pile = index.cells.value(Cell{0, 0});
        index.moveCard(leaving, {2000, 2000, 162, 146});
        QSet<QString> expected(frames.keyBegin(), frames.keyEnd());
        expected.remove(leaving);
        EXPECT_EQ(index.idsIntersecting({0, 0, 400, 400}), expected);
        const QList<QString> held = index.cells.value(Cell{0, 0});
        // The size is checked besides the set, because turning the list into a set would hide an
        // id that is held twice.
        EXPECT_EQ(held.size(), pile.size() - 1);
        EXPECT_EQ(QSet<QString>(held.cbegin(), held.cend()), expected);
        // 2000 / 512 floors to 3, while the right edge 2162 and the bottom edge 2146 floor to 4,
        // so the card reaches two cells per axis.
        EXPECT_EQ(cellsHolding(index, leaving), (QSet<Cell>{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));
        index.moveCard(leaving, frames.value(leaving));
        EXPECT_EQ(index.cells.value(Cell{0, 0}).size(), pile.size());
        // The point (100, 100) lies inside all six frames, so the card that came back must be
        // found along with the rest.
        EXPECT_EQ(index.idsContaining({100, 100}).size(), frames.size());
    }
}

// The index must answer exactly as a scan of every frame does.
TEST(CanvasCardSpatialIndexTest, AnswersLikeABruteForceScanOnRandomCanvases)
{
    // The fixed seed repeats the same canvases from run to run, so that a failing query can be
    // reproduced.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> position(-20000, 20000);
    std::uniform_int_distribution<int> heightPick(0, 3);
    const double heights[] = {120, 146, 192, 350};
    for (int canvas = 0; canvas < 3; ++canvas) {
        QHash<QString, QRectF> frames;
        for (int i = 0; i < 10000; ++i) {
            // Snap some positions to the cell grid so that edge cases occur.
            double x = position(random);
            double y = position(random);
            if (i % 7 == 0) {
                x = std::round(x / 512) * 512;
                // With the offset, a card of height 146 ends exactly on a grid line instead of
                // starting there, which tests the bottom edge.
                y = std::round(y / 512) * 512 - 146;
            }
            frames.insert(QStringLiteral("card-%1").arg(i), QRectF(x, y, i % 11 == 0 ? 480 : 162, heights[heightPick(random)]));
        }
        CanvasCardSpatialIndex index;
        index.replaceAll(frames);
        // Move a tenth of the cards so that incremental updates are checked too.
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("card-%1").arg(i * 10);
            // Each shift is at most 2000 units per axis, enough to cross several cells. The local
            // frames change together with the index, as they are the truth the scan below uses.
            frames[id].translate(position(random) / 10, position(random) / 10);
            index.moveCard(id, frames[id]);
        }
        for (int q = 0; q < 300; ++q) {
            QRectF query(position(random), position(random), 1440 + q * 7, 900 + q * 3);
            // Every fifth query is exactly one grid cell, so its edges coincide with those of the
            // snapped cards; a wrong comparison at an edge would show here.
            if (q % 5 == 0)
                query = QRectF(std::round(query.x() / 512) * 512, std::round(query.y() / 512) * 512, 512, 512);
            QSet<QString> expected;
            for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
                const QRectF &f = *it;
                // Strict comparisons on all four sides: frames that merely touch the query do not
                // count.
                if (f.left() < query.right() && query.left() < f.right() && f.top() < query.bottom()
                    && query.top() < f.bottom())
                    expected.insert(it.key());
            }
            ASSERT_EQ(index.idsIntersecting(query), expected) << "query " << q;

            // Every third point is the top-left corner of a card, which belongs to the card.
            const QPointF point = q % 3 == 0 ? frames.value(QStringLiteral("card-%1").arg(q)).topLeft() : query.center();
            QSet<QString> containing;
            for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
                const QRectF &f = *it;
                if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom())
                    containing.insert(it.key());
            }
            const QList<QString> found = index.idsContaining(point);
            ASSERT_EQ(QSet<QString>(found.cbegin(), found.cend()), containing) << "point " << q;
            // The result is a list, and a duplicate in it would have vanished in the set compared
            // above.
            ASSERT_EQ(found.size(), containing.size());
        }
        // A huge query answers from the occupied cells and still agrees.
        ASSERT_EQ(index.idsIntersecting({-1e9, -1e9, 2e9, 2e9}).size(), frames.size());
    }
}

} // namespace
} // namespace zelvo
