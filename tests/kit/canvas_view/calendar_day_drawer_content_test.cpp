/*
 * Exercises the step that decides which calendar block the day drawer shows and what it lists.
 * Small snapshots built with a chaining helper go to CalendarDayDrawerContent::make together with
 * the previous snapshot, the host's preferred block and the block shown so far; the answer is
 * empty when no block qualifies. The tests cover the choice of block, then the filtering, order,
 * titles and dates of its items. The last one applies snapshots to a real CanvasView, where the
 * previous snapshot and the shown block come from the view's own state.
 */
#include "kit/canvas_view/calendar_day_drawer_content.h"

#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;

/// Week view of 2 to 8 March 2026.
GroupRecord calendarBlock(const QString &id, std::optional<QString> focused, bool collapsed = false)
{
    GroupRecord group;
    group.id = id;
    group.name = id;
    group.kind = GroupRecord::Kind::Calendar;
    group.collapsed = collapsed;
    group.w = 900;
    group.h = 500;
    BlockConfig config;
    config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                 *CalendarDay::fromRawValue(u"2026-03-02"));
    // Holds a day such as "2026-03-03", or "earlier" or "later" for what lies outside the week.
    // Empty means that the block has no focus.
    config.calendar->focusedSlot = std::move(focused);
    group.blockConfig = config;
    return group;
}

// Builds a snapshot step by step. The methods return the object itself, so calls chain, and
// copying a Space gives an independent snapshot to compare with.
struct Space
{
    CanvasSnapshot snapshot;

    Space &block(const QString &id, std::optional<QString> focused, bool collapsed = false)
    {
        snapshot.groups.append(calendarBlock(id, std::move(focused), collapsed));
        return *this;
    }
    Space &card(const QString &id, const QString &block, std::optional<QString> slot, qint64 order = 0,
                const QString &refId = {})
    {
        CardRecord card;
        card.id = id;
        card.groupId = block;
        card.slot = std::move(slot);
        card.slotOrder = order;
        // Without an explicit reference a card gets its own, "r-" plus its id. Passing the same
        // refId to two cards makes them share one file.
        card.fileRefId = refId.isEmpty() ? QStringLiteral("r-") + id : refId;
        snapshot.cards.append(card);
        // The reference is registered along with the card, so a test that wants a card without one
        // has to remove it afterwards.
        snapshot.refsById.insert(card.fileRefId, fileRef(card.fileRefId, QStringLiteral("/files/") + card.fileRefId
                                                                             + QStringLiteral(".pdf"),
                                                         FileType::Doc));
        return *this;
    }
    Space &childGroup(const QString &id, const QString &block, std::optional<QString> slot, qint64 order = 0)
    {
        GroupRecord group;
        group.id = id;
        group.name = QStringLiteral("Group ") + id;
        // A group names its block in parentId, whereas a card uses groupId; the slot and its order
        // work alike for both.
        group.parentId = block;
        group.slot = std::move(slot);
        group.slotOrder = order;
        snapshot.groups.append(group);
        return *this;
    }
    Space &focus(const QString &block, std::optional<QString> slot)
    {
        for (GroupRecord &group : snapshot.groups) {
            // The block must be a calendar, because its configuration is dereferenced unchecked.
            // An id that is not found changes nothing.
            if (group.id == block)
                group.blockConfig->calendar->focusedSlot = slot;
        }
        return *this;
    }
};

QStringList ids(const std::optional<CalendarDayDrawerContent> &content)
{
    // No content and content without items both give an empty list, so a test that needs to tell
    // them apart checks the optional first.
    QStringList out;
    if (content) {
        for (const CalendarDayDrawer::Item &item : content->items)
            out.append(item.id);
    }
    return out;
}

// The cases fix an order of precedence: the host's preferred block if it has a focus, then a block
// whose focus differs from the current snapshot, then the block already shown, then the first one
// with a focus.
TEST(CalendarDayDrawerContentTest, TheDrawerFollowsTheBlockWhoseFocusChangedUnlessTheHostPrefersAnother)
{
    Space before;
    before.block("A", "2026-03-03").block("B", "2026-03-04");
    // A copy, so that moving B's focus leaves the earlier snapshot as it was. Both blocks stay
    // focused; B merely goes from 4 to 5 March.
    Space after = before;
    after.focus("B", "2026-03-05");
    const struct
    {
        const char *name;
        // The snapshot in place before the new one. With none, each focused block counts as
        // changed, so A wins as the first even though B is shown.
        const CanvasSnapshot *current;
        std::optional<QString> preferred;
        std::optional<QString> shown;
        QString expected;
    } cases[] = {
        {"B's focus changed", &before.snapshot, std::nullopt, QStringLiteral("A"), QStringLiteral("B")},
        {"the host prefers A", &before.snapshot, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")},
        {"no change: stays on the shown block", &after.snapshot, std::nullopt, QStringLiteral("B"),
         QStringLiteral("B")},
        {"no change, nothing shown: the first", &after.snapshot, std::nullopt, std::nullopt, QStringLiteral("A")},
        {"no current snapshot: the first counts as changed", nullptr, std::nullopt, QStringLiteral("B"),
         QStringLiteral("A")},
        {"a preferred block without focus does not count", &after.snapshot, QStringLiteral("gone"),
         QStringLiteral("B"), QStringLiteral("B")},
    };
    for (const auto &c : cases) {
        const auto content = CalendarDayDrawerContent::make(after.snapshot, c.current, c.preferred, c.shown);
        // A fatal check, because the content is dereferenced right after it.
        ASSERT_TRUE(content) << c.name;
        EXPECT_EQ(content->groupId, c.expected) << c.name;
    }
}

TEST(CalendarDayDrawerContentTest, CollapsedOrUnfocusedBlocksNeverDriveTheDrawer)
{
    Space space;
    space.block("collapsed", "2026-03-03", true).block("unfocused", std::nullopt);
    space.card("c1", "collapsed", "2026-03-03");
    // Being preferred does not help a collapsed block, even though it has a focus and a card on
    // that very day.
    EXPECT_FALSE(CalendarDayDrawerContent::make(space.snapshot, nullptr, QStringLiteral("collapsed"), std::nullopt));
    // A block that left the snapshot leaves the drawer empty-handed too.
    EXPECT_FALSE(CalendarDayDrawerContent::make(CanvasSnapshot(), &space.snapshot, std::nullopt,
                                                QStringLiteral("collapsed")));
}

// Cards for another day, without a slot, or with a slot that is no day must stay out. Cards a and
// b tie at order 2, and a is listed first although b was added first, so insertion order does not
// settle a tie.
TEST(CalendarDayDrawerContentTest, ItemsOfTheFocusedDayInSlotOrderCardsAndGroupsInterleaved)
{
    Space space;
    space.block("cal", "2026-03-03")
        .card("b", "cal", "2026-03-03", 2)
        .card("a", "cal", "2026-03-03", 2)
        .card("other-day", "cal", "2026-03-04", 0)
        .card("no-slot", "cal", std::nullopt, 0)
        .card("bad-slot", "cal", "March", 0)
        .childGroup("g", "cal", "2026-03-03", 1)
        .card("first", "cal", "2026-03-03", 0);
    // A card without its file reference is left out.
    space.card("no-ref", "cal", "2026-03-03", 0);
    // Its day and order match the card that leads the list, so the missing reference is the one
    // thing that can keep it out.
    space.snapshot.refsById.remove(QStringLiteral("r-no-ref"));

    const auto content = CalendarDayDrawerContent::make(space.snapshot, nullptr, std::nullopt, std::nullopt);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content), (QStringList{"first", "g", "a", "b"}));
    EXPECT_TRUE(content->isSingleDay);
    const CalendarDay day = *CalendarDay::fromRawValue(u"2026-03-03");
    EXPECT_EQ(content->title, CalendarTitles::dateTitle(day));
    const CalendarDayDrawer::Item &group = content->items[1];
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(group.name, QStringLiteral("Group g"));
    // A group has no file behind it and so no file type, and its name is its own. A card takes its
    // name from the file, "r-first.pdf", and not from its id.
    EXPECT_EQ(group.fileType, std::nullopt);
    const CalendarDayDrawer::Item &card = content->items[0];
    EXPECT_EQ(card.name, QStringLiteral("r-first.pdf"));
    EXPECT_EQ(card.subtitle, CalendarTitles::dateTitle(day));
    EXPECT_EQ(card.fileType, FileType::Doc);
    EXPECT_EQ(content->itemIds(), (QSet<QString>{"first", "g", "a", "b"}));
}

// The limit is the week's first day: 1 March is listed, while 2 March already belongs to the week.
TEST(CalendarDayDrawerContentTest, EarlierListsEveryItemBeforeTheWeekWithItsOwnDate)
{
    Space space;
    space.block("cal", "earlier")
        .card("jan", "cal", "2026-01-15")
        .card("feb", "cal", "2026-03-01")
        .card("in-week", "cal", "2026-03-02")
        .card("twin", "cal", "2025-12-31", 0, QStringLiteral("shared"))
        .card("twin-elsewhere", "elsewhere", std::nullopt, 0, QStringLiteral("shared"));
    const auto content = CalendarDayDrawerContent::make(space.snapshot, nullptr, std::nullopt, std::nullopt);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content), (QStringList{"feb", "jan", "twin"}));
    EXPECT_FALSE(content->isSingleDay);
    EXPECT_EQ(content->title, CalendarTitles::earlierTitle(*space.snapshot.groups[0].blockConfig->calendar));
    // Items come from different days here, so each carries its own date, whereas the title speaks
    // for the whole span.
    EXPECT_EQ(content->items[1].subtitle, CalendarTitles::dateTitle(*CalendarDay::fromRawValue(u"2026-01-15")));
    // Two cards of one file: the drawer marks it.
    EXPECT_FALSE(content->items[0].hasMultipleReferences);
    // The second card of the shared file is in another block and has no slot, yet it counts:
    // references are counted over the whole snapshot and not just among the listed items.
    EXPECT_TRUE(content->items[2].hasMultipleReferences);

    // Nothing lies after the week, but the focus is still valid, so content exists with a title
    // and no items. That differs from the empty answer given when no block is focused.
    space.focus("cal", "later");
    const auto later = CalendarDayDrawerContent::make(space.snapshot, nullptr, std::nullopt, std::nullopt);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->items.isEmpty());
    EXPECT_EQ(later->title, CalendarTitles::laterTitle(*space.snapshot.groups[0].blockConfig->calendar));
}

// Texts repeat across neighbouring rows, between cards and groups, and among texts that are no
// day, so a result remembered for one text and used for another would show up as a wrong date or a
// wrong member.
TEST(CalendarDayDrawerContentTest, MembersSharingSlotTextsEachKeepTheirOwnSlotAndDate)
{
    // Many members repeat a few slot texts; each is placed and dated by its own text, cards and groups alike.
    struct Case
    {
        const char *id;
        std::optional<QString> slot;
        bool group;
        bool listed;
    };
    const Case cases[] = {
        {"a1", QStringLiteral("2026-01-15"), false, true},  {"b1", QStringLiteral("2026-02-20"), false, true},
        {"a2", QStringLiteral("2026-01-15"), false, true},  {"w1", QStringLiteral("2026-03-04"), false, false},
        {"g1", QStringLiteral("2026-02-20"), true, true},   {"x1", QStringLiteral("not a day"), false, false},
        {"n1", std::nullopt, false, false},                 {"w2", QStringLiteral("2026-03-04"), true, false},
        {"a3", QStringLiteral("2026-01-15"), true, true},   {"x2", QStringLiteral("not a day"), true, false},
    };
    Space space;
    space.block("cal", "earlier");
    // One counter serves cards and groups alike, which makes a row's position its slot order. The
    // listed rows must therefore come back in table order: a1, b1, a2, g1, a3. Slot order outranks
    // the date, as a2 of January follows b1 of February.
    qint64 order = 0;
    QStringList expected;
    for (const Case &each : cases) {
        if (each.group)
            space.childGroup(QString::fromLatin1(each.id), "cal", each.slot, order++);
        else
            space.card(QString::fromLatin1(each.id), "cal", each.slot, order++);
    }
    // Cards and groups interleave by slot order.
    for (const Case &each : cases) {
        if (each.listed)
            expected.append(QString::fromLatin1(each.id));
    }
    const auto content = CalendarDayDrawerContent::make(space.snapshot, nullptr, std::nullopt, std::nullopt);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content), expected);
    for (const CalendarDayDrawer::Item &item : content->items) {
        // Found by id, since rows that are not listed shift the positions between table and
        // content.
        const auto each = std::find_if(std::begin(cases), std::end(cases),
                                       [&](const Case &c) { return QString::fromLatin1(c.id) == item.id; });
        ASSERT_NE(each, std::end(cases));
        EXPECT_EQ(item.subtitle, CalendarTitles::dateTitle(*CalendarDay::fromRawValue(*each->slot)))
            << item.id.toStdString();
        EXPECT_EQ(item.isGroup, each->group) << item.id.toStdString();
    }

    // The week's own day lists only its members.
    space.focus("cal", QStringLiteral("2026-03-04"));
    // A card with order 3 and a group with order 7 share the day, while the earlier members drop
    // out once the focus moves.
    EXPECT_EQ(ids(CalendarDayDrawerContent::make(space.snapshot, nullptr, std::nullopt, std::nullopt)),
              (QStringList{"w1", "w2"}));
}

TEST(CalendarDayDrawerContentTest, SnapshotApplicationShowsAndHidesTheViewsDrawer)
{
    testing_canvas_view::ManualDriver manual;
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                  std::make_shared<test::FakeThumbnailGenerator>());
    // The driver and the cache are declared first and so outlive the view that uses them.
    CanvasView view(cache, &manual.driver);
    view.resize(1000, 700);
    Space space;
    // Both blocks hold a card on the same day, so the item ids reveal which block the drawer
    // really follows.
    space.block("A", "2026-03-03").block("B", std::nullopt).card("x", "A", "2026-03-03").card("y", "B", "2026-03-03");
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_FALSE(view.calendarDrawer()->isHidden());
    EXPECT_EQ(view.calendarDrawerGroupId(), QStringLiteral("A"));
    EXPECT_EQ(view.calendarDrawerItemIds(), (QSet<QString>{"x"}));
    // The drawer is 330 wide, 16 from the right edge, 76 from the top and 86 from the bottom. In a
    // view of 1000 by 700 that gives x = 654 and a height of 538.
    EXPECT_EQ(view.calendarDrawer()->geometry(), QRect(1000 - 330 - 16, 76, 330, 700 - 76 - 86));

    // Focusing B moves the drawer there; clearing every focus hides it and forgets its items.
    space.focus("B", "2026-03-03");
    // A is still focused at this point; B wins because its focus is the one that differs from the
    // snapshot applied before.
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.calendarDrawerGroupId(), QStringLiteral("B"));
    EXPECT_EQ(view.calendarDrawerItemIds(), (QSet<QString>{"y"}));
    space.focus("A", std::nullopt).focus("B", std::nullopt);
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_TRUE(view.calendarDrawer()->isHidden());
    EXPECT_EQ(view.calendarDrawerGroupId(), std::nullopt);
    EXPECT_TRUE(view.calendarDrawerItemIds().isEmpty());
}

} // namespace
} // namespace zelvo
