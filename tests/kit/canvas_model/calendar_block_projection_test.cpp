/*
 * Checks CalendarBlockProjection::project, which takes stored groups, cards and file references
 * and returns groups and cards with the geometry to draw. A calendar block gets its computed size
 * and stages derived from its view; cards in the tray or on visible days move to their chip
 * places. A group placed in the block is flagged as a calendar row, shrinks to a chip and takes
 * its own cards along. The tests look up results by input index, so the projection has to keep the
 * order of both lists.
 */
#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>

#include <limits>

namespace zelvo {
namespace {

using Mode = CalendarBlockConfiguration::Mode;

// The stored frame (1000, 1000, 300 × 200) matches no computed one, so a moved group is easy to
// tell from an untouched one.
GroupRecord group(const QString &id, GroupRecord::Kind kind = GroupRecord::Kind::Plain,
                  std::optional<QString> parentId = std::nullopt)
{
    GroupRecord record;
    record.id = id;
    record.sessionId = QStringLiteral("S");
    record.kind = kind;
    record.parentId = std::move(parentId);
    record.x = 1000;
    record.y = 1000;
    record.w = 300;
    record.h = 200;
    return record;
}

// Adds a stage called "stored" that no calendar view yields, so a test can see that derived stages
// replace the stored ones. The anchor must be a valid date, since it is dereferenced unchecked.
GroupRecord calendarBlock(const QString &id, Mode mode, const char *anchor, QPointF origin = QPointF(0, 0))
{
    GroupRecord record = group(id, GroupRecord::Kind::Calendar);
    record.x = origin.x();
    record.y = origin.y();
    BlockConfig config;
    config.calendar.emplace(mode, *CalendarDay::fromRawValue(QString::fromLatin1(anchor)));
    config.stages.append({QStringLiteral("stored"), QStringLiteral("stored"), std::nullopt, std::nullopt});
    record.blockConfig = config;
    return record;
}

// Cards start at (5000, 5000), away from every computed place. The reference id is "ref-" plus the
// card id, and the keys of a reference map must follow the same pattern to be found.
CardRecord card(const QString &id, std::optional<QString> groupId, std::optional<QString> slot = std::nullopt,
                qint64 order = 0, QPointF at = QPointF(5000, 5000))
{
    CardRecord record;
    record.id = id;
    record.sessionId = QStringLiteral("S");
    record.fileRefId = QStringLiteral("ref-") + id;
    record.groupId = std::move(groupId);
    record.slot = std::move(slot);
    record.slotOrder = order;
    record.x = at.x();
    record.y = at.y();
    return record;
}

class CalendarBlockProjectionTest : public testing::Test
{
protected:
    // Stage names are formatted in the preferred localization; the catalogs are not what is tested here.
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(CalendarBlockProjectionTest, SpaceWithoutCalendarBlocksIsUnchangedButForTheRowFlag)
{
    GroupRecord plain = group("plain");
    plain.isCalendarRow = true; // stale flag from an earlier projection
    // A flow block passes through as it is: this projection neither resizes it nor moves its card.
    GroupRecord flow = group("flow", GroupRecord::Kind::Flow);
    flow.blockConfig = BlockConfig({{QStringLiteral("s1"), QStringLiteral("A"), std::nullopt, std::nullopt}});
    GroupRecord child = group("child", GroupRecord::Kind::Plain, QStringLiteral("plain"));
    const QList<GroupRecord> groups{plain, flow, child};
    const QList<CardRecord> cards{card("c1", QStringLiteral("flow"), QStringLiteral("s1")), card("c2", std::nullopt)};

    const auto projected = CalendarBlockProjection::project(groups, cards, {});
    // Whole records are compared, so a change to any compared field other than the cleared flag
    // fails the test.
    QList<GroupRecord> expected = groups;
    expected[0].isCalendarRow = false;
    EXPECT_EQ(projected.groups, expected);
    EXPECT_EQ(projected.cards, cards);
}

TEST_F(CalendarBlockProjectionTest, EmptyCalendarBlockGetsTheEmptyBlockSizeAndDerivedStages)
{
    struct Case
    {
        Mode mode;
        const char *anchor;
        double height;
        qsizetype stages;
    };
    // The stages are the days plus "earlier" and "later": 7 + 2 = 9 for a week, 28 + 2 = 30 for
    // February 2021. The tray is a lane but not a stage. In the heights, 116 is the 34-point
    // weekday band plus 82 around the grid.
    const Case cases[] = {
        {Mode::Week, "2025-01-01", 576, 9},
        {Mode::Month, "2021-02-10", 4 * 112 + 116, 30},
        {Mode::Month, "2025-01-15", 676, 37},
        {Mode::Month, "2024-09-30", 6 * 112 + 116, 44},
    };
    for (const Case &c : cases) {
        const GroupRecord block = calendarBlock("cal", c.mode, c.anchor, QPointF(-40, 75));
        const auto projected = CalendarBlockProjection::project({block}, {}, {});
        const GroupRecord &out = projected.groups.at(0);
        EXPECT_EQ(out.x, -40);
        EXPECT_EQ(out.y, 75);
        EXPECT_EQ(out.w, 1176) << c.anchor;
        EXPECT_EQ(out.h, c.height) << c.anchor;
        ASSERT_TRUE(out.blockConfig);
        const QList<BlockConfig::Stage> &stages = out.blockConfig->stages;
        ASSERT_EQ(stages.size(), c.stages) << c.anchor;
        EXPECT_EQ(stages.first().id, "earlier");
        EXPECT_EQ(stages.last().id, "later");
        // A day's stage id is its date text, the same form that members store in their slot.
        EXPECT_EQ(stages.at(1).id, out.blockConfig->calendar->days().first().rawValue());
        // Only the stages are derived; the calendar settings must come through unchanged.
        EXPECT_EQ(out.blockConfig->calendar, block.blockConfig->calendar);
    }
}

TEST_F(CalendarBlockProjectionTest, CardsOnVisibleDaysMoveOthersKeepTheirPlace)
{
    const GroupRecord block = calendarBlock("cal", Mode::Week, "2025-01-01");
    // "earlier" and "later" lie outside the week and are only counted in the strips, so they keep
    // their stored place. "elsewhere" and "loose" carry a visible date but do not belong to the
    // calendar block, and the slot alone must not move them.
    const QList<CardRecord> cards{
        card("thursday", QStringLiteral("cal"), QStringLiteral("2025-01-02")),
        card("earlier", QStringLiteral("cal"), QStringLiteral("2024-01-01"), 0, QPointF(7, 8)),
        card("later", QStringLiteral("cal"), QStringLiteral("2026-01-01"), 0, QPointF(9, 10)),
        card("tray", QStringLiteral("cal")),
        card("elsewhere", QStringLiteral("other"), QStringLiteral("2025-01-02"), 0, QPointF(1, 2)),
        card("loose", std::nullopt, QStringLiteral("2025-01-02"), 0, QPointF(3, 4)),
    };
    const auto projected = CalendarBlockProjection::project({block, group("other")}, cards, {});
    const auto at = [&](int i) { return QPointF(projected.cards[i].x, projected.cards[i].y); };
    // Thursday is day 3 of the week: x = 210 + 3 × 136 + 5 = 623, y = 84 + 32 = 116.
    EXPECT_EQ(at(0), QPointF(623, 116));
    EXPECT_EQ(at(1), QPointF(7, 8));
    EXPECT_EQ(at(2), QPointF(9, 10));
    // The first tray chip: x = 14 + 12 = 26, y = 50 + 88 = 138.
    EXPECT_EQ(at(3), QPointF(26, 138));
    EXPECT_EQ(at(4), QPointF(1, 2));
    EXPECT_EQ(at(5), QPointF(3, 4));
    EXPECT_EQ(projected.groups[1].x, 1000); // a plain group elsewhere keeps its geometry
}

TEST_F(CalendarBlockProjectionTest, CalendarRowsBecomeChipsAndCarryTheirCards)
{
    struct Case
    {
        const char *name;
        Mode mode;
        std::optional<QString> slot;
        QRectF frame;
    };
    // The chip's size depends on where the row is filed: 126 × 52 on a week day, 126 × 28 on a
    // month day and 160 × 28 in the tray. The stored 300 × 200 is ignored.
    const Case cases[] = {
        {"week_day", Mode::Week, QStringLiteral("2025-01-02"), QRectF(623, 116, 126, 52)},
        // 2025-01-02 is day 3 of the January view: row 0, column 3.
        {"month_day", Mode::Month, QStringLiteral("2025-01-02"), QRectF(623, 116, 126, 28)},
        {"tray", Mode::Week, std::nullopt, QRectF(26, 138, 160, 28)},
    };
    for (const Case &c : cases) {
        // Both views start on 2024-12-30, so the same date falls in column 3 of the first row in
        // each and only the chip height differs.
        const GroupRecord block = calendarBlock("cal", c.mode, c.mode == Mode::Week ? "2025-01-01" : "2025-01-15");
        GroupRecord row = group("row", GroupRecord::Kind::Plain, QStringLiteral("cal"));
        row.slot = c.slot;
        // The card has no slot and belongs to the row, not to the block, so it moves only because
        // the row does. In the week case the row goes to (623, 116) and the card to (633, 166).
        const QList<CardRecord> cards{card("inside", QStringLiteral("row"), std::nullopt, 0, QPointF(1010, 1050))};
        const auto projected = CalendarBlockProjection::project({block, row}, cards, {});
        const GroupRecord &out = projected.groups[1];
        EXPECT_TRUE(out.isCalendarRow) << c.name;
        EXPECT_FALSE(projected.groups[0].isCalendarRow) << c.name;
        EXPECT_EQ(QRectF(out.x, out.y, out.w, out.h), c.frame) << c.name;
        // The card keeps its offset (10, 50) from the row.
        EXPECT_EQ(QPointF(projected.cards[0].x, projected.cards[0].y), c.frame.topLeft() + QPointF(10, 50)) << c.name;
    }
}

// The flag depends on the parent's kind alone, whereas placing members also needs a configuration.
// Without one, the block, the row's frame and the card's position all stay as stored.
TEST_F(CalendarBlockProjectionTest, RowsOfABlockWithoutConfigurationAreFlaggedButNotLaidOut)
{
    GroupRecord block = group("cal", GroupRecord::Kind::Calendar);
    GroupRecord row = group("row", GroupRecord::Kind::Plain, QStringLiteral("cal"));
    row.slot = QStringLiteral("2025-01-02");
    const QList<CardRecord> cards{card("c", QStringLiteral("cal"), QStringLiteral("2025-01-02"))};
    const auto projected = CalendarBlockProjection::project({block, row}, cards, {});
    EXPECT_TRUE(projected.groups[1].isCalendarRow);
    GroupRecord expectedRow = row;
    expectedRow.isCalendarRow = true;
    EXPECT_EQ(projected.groups[1], expectedRow);
    EXPECT_EQ(projected.groups[0], block);
    EXPECT_EQ(projected.cards, cards);
}

// With stages but no calendar settings, the block is laid out like a flow block: an unsorted lane
// and "s1". Its cards have no slot, so all seven stack in the unsorted lane.
TEST_F(CalendarBlockProjectionTest, CalendarBlockWithoutCalendarSettingsGetsFlowLanesSizedByAspectRatio)
{
    GroupRecord block = group("cal", GroupRecord::Kind::Calendar);
    block.x = 0;
    block.y = 0;
    block.blockConfig = BlockConfig({{QStringLiteral("s1"), QStringLiteral("A"), std::nullopt, std::nullopt}});
    // NaN needs its own case: it compares false with everything, so a check such as "ratio <= 0"
    // would let it through and spoil every position below it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QHash<QString, FileRefRecord> refs;
    const auto addRef = [&](const QString &cardId, std::optional<double> ratio) {
        FileRefRecord ref;
        ref.id = QStringLiteral("ref-") + cardId;
        ref.aspectRatio = ratio;
        refs.insert(ref.id, ref);
    };
    addRef("zero", 0.0);
    addRef("negative", -1.0);
    addRef("nan", nan);
    addRef("square", 1.0);
    addRef("missing-ratio", std::nullopt);
    // "no-ref" has no reference at all.
    QList<CardRecord> cards;
    // Rising slot orders keep the cards in list order, so ys can be compared index by index.
    qint64 order = 0;
    for (const char *id : {"zero", "negative", "nan", "no-ref", "missing-ratio", "square", "preview"})
        cards.append(card(QString::fromLatin1(id), QStringLiteral("cal"), std::nullopt, order++));
    // A preview card has its own height, 670, whatever its reference says; here it has none. Being
    // last, it affects only the block's height and no other card's position.
    cards.last().displayMode = CardRecord::DisplayMode::Preview;

    const auto projected = CalendarBlockProjection::project({block}, cards, refs);
    // Lane 0 of a two-lane flow block: x 24, first y 71; five 146-high cards, one 192, then the preview card.
    const QList<double> ys{71, 229, 387, 545, 703, 861, 1065};
    for (int i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(projected.cards[i].x, 24) << i;
        EXPECT_EQ(projected.cards[i].y, ys[i]) << i;
    }
    // The stored stages stay, since there is no calendar view to derive others from.
    EXPECT_EQ(projected.groups[0].blockConfig, block.blockConfig);
    EXPECT_EQ(projected.groups[0].w, 2 * 186 + 24);
    // Content: 40 + 5 × 146 + 192 + 670 + 6 × 12.
    EXPECT_EQ(projected.groups[0].h, 43 + 40 + 5 * 146 + 192 + 670 + 6 * 12 + 12);
}

// Both blocks show the same week and hold a card on the same day, so the results may differ only
// by the block's origin: y 116 against 2000 + 116.
TEST_F(CalendarBlockProjectionTest, BlocksAreLaidOutIndependently)
{
    const GroupRecord first = calendarBlock("a", Mode::Week, "2025-01-01", QPointF(0, 0));
    const GroupRecord second = calendarBlock("b", Mode::Week, "2025-01-01", QPointF(0, 2000));
    const QList<CardRecord> cards{card("in-a", QStringLiteral("a"), QStringLiteral("2025-01-02")),
                                  card("in-b", QStringLiteral("b"), QStringLiteral("2025-01-02"))};
    const auto projected = CalendarBlockProjection::project({first, second}, cards, {});
    EXPECT_EQ(QPointF(projected.cards[0].x, projected.cards[0].y), QPointF(623, 116));
    EXPECT_EQ(QPointF(projected.cards[1].x, projected.cards[1].y), QPointF(623, 2116));
}

} // namespace
} // namespace zelvo
