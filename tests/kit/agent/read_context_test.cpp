/*
 * Checks what ReadContext::make derives from file records, understandings, groups, cards and a now
 * value. Small builders make groups and cards with just the fields a case needs; each test passes
 * them through make once or twice and compares the placements, slots, group projections and
 * ungrouped ids with expected values written by hand. Where a context holds several groups,
 * projectionOf picks one by id. The tests share no state, so they can run in any order.
 */
#include "kit/agent/read_context.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using ReadContextKind = GroupRecord::Kind;
using ReadContextStage = GroupProjection::StageProjection;

// The card id and the file id are separate, so a test puts one file in several places by giving
// several cards the same refId. A card with no groupId is loose, and its file turns up in
// ungroupedRefIds.
CardRecord contextCard(const char *id, const char *refId, std::optional<QString> groupId = std::nullopt,
                       std::optional<QString> slot = std::nullopt)
{
    CardRecord card;
    card.id = QString::fromUtf8(id);
    card.fileRefId = QString::fromUtf8(refId);
    card.groupId = std::move(groupId);
    card.slot = std::move(slot);
    return card;
}

// The name is built from the id ("P" becomes "组 P"), which a test below checks word for word.
// parentId nests the group, and slot names the stage of the parent flow that it sits in.
GroupRecord contextGroup(const char *id, ReadContextKind kind = ReadContextKind::Plain, std::optional<QString> parentId = std::nullopt,
                         std::optional<QString> slot = std::nullopt)
{
    GroupRecord group;
    group.id = QString::fromUtf8(id);
    group.name = QStringLiteral("组 ") + group.id;
    group.kind = kind;
    group.parentId = std::move(parentId);
    group.slot = std::move(slot);
    return group;
}

// The stages keep the order of the list given here, and the projection is expected to list them in
// that same order.
GroupRecord contextFlow(const char *id, QList<BlockConfig::Stage> stages)
{
    GroupRecord group = contextGroup(id, ReadContextKind::Flow);
    group.blockConfig = BlockConfig(std::move(stages));
    return group;
}

// Returns a reference into the context, so the context must outlive the result. An unknown id
// records a failure but does not stop the test.
const GroupProjection &projectionOf(const ReadContext &context, const char *id)
{
    for (const GroupProjection &group : context.groups) {
        if (group.id == QString::fromUtf8(id))
            return group;
    }
    // Static, so that the reference returned for an unknown id still points at a live object after
    // the function ends.
    static const GroupProjection none;
    ADD_FAILURE() << "no projection " << id;
    return none;
}

TEST(ReadContext, EmptySpaceGivesAnEmptyContext)
{
    const ReadContext context = ReadContext::make({}, {}, {}, {}, 42);
    EXPECT_EQ(context, (ReadContext{{}, {}, {}, {}, 42, {}, {}}));
}

// A card in a flow or calendar gives its file a placement; a card in a plain group, or in none,
// does not. A file gets an entry in slots only when it has a single card in all. "split" has one
// placement but two cards, so it is left out of slots.
TEST(ReadContext, PlacementsFollowCardsAndSlotsOnlyFilesWithOneCard)
{
    const QList<GroupRecord> groups = {contextFlow("F", {{"s1", "一", {}, {}}}), contextGroup("P"),
                                       contextGroup("C", ReadContextKind::Calendar)};
    const QList<CardRecord> cards = {
        contextCard("c1", "one", "F", "s1"),                                    // alone in a block
        contextCard("c2", "split", "F"), contextCard("c3", "split", "P"),       // a block and a plain group
        contextCard("c4", "twice", "C", "2025-03-05"), contextCard("c5", "twice", "F", "s1"), // two blocks
        contextCard("c6", "loose", std::nullopt),
    };
    const ReadContext context = ReadContext::make({}, {}, groups, cards, 0);
    const SlotFacts inStage{"F", QStringLiteral("s1")};
    EXPECT_EQ(context.placements.value("one"), QList<SlotFacts>{inStage});
    EXPECT_EQ(context.slots.value("one"), inStage);
    // A card in a flow with no slot still counts as a placement, with an empty slot value.
    EXPECT_EQ(context.placements.value("split"), QList<SlotFacts>{(SlotFacts{"F", std::nullopt})});
    EXPECT_FALSE(context.slots.contains("split"));
    // C comes first as its card c4 does, although F leads the list of groups.
    EXPECT_EQ(context.placements.value("twice"),
              (QList<SlotFacts>{{"C", QStringLiteral("2025-03-05")}, inStage}));
    EXPECT_FALSE(context.slots.contains("twice"));
    EXPECT_FALSE(context.placements.contains("loose"));
    EXPECT_EQ(context.placements.size(), 3);
    EXPECT_EQ(context.slots.size(), 1);
    EXPECT_EQ(context.ungroupedRefIds, QStringList{"loose"});
}

// A stage counts the cards in its slot plus the child groups in its slot. A has no card but one
// child group, giving 1; B has c1 to c3, giving 3.
TEST(ReadContext, FlowStagesCountCardsAndChildGroupsInStoredOrder)
{
    const QList<GroupRecord> groups = {
        contextFlow("F", {{"A", "甲", {}, {}}, {"B", "乙", {}, {}}}),
        contextGroup("child", ReadContextKind::Plain, QStringLiteral("F"), QStringLiteral("A")),
    };
    const QList<CardRecord> cards = {
        contextCard("c1", "r1", "F", "B"), contextCard("c2", "r2", "F", "B"), contextCard("c3", "r3", "F", "B"),
        contextCard("c4", "r4", "F"),
        contextCard("c5", "r5", "F", "removed"), // its stage is gone: counted nowhere
        contextCard("c6", "r6", "child"),
    };
    const ReadContext context = ReadContext::make({}, {}, groups, cards, 0);
    const GroupProjection &flow = projectionOf(context, "F");
    EXPECT_EQ(flow.stages, (QList<ReadContextStage>{{"A", "甲", 1}, {"B", "乙", 3}}));
    // Only c4, which has no slot, is unsorted. c5 names a stage that the flow does not have, so it
    // is in neither count, yet it is still one of the five direct cards.
    EXPECT_EQ(flow.unsortedCount, 1);
    EXPECT_EQ(flow.directCardCount, 5);
    EXPECT_EQ(flow.memberRefIds, (QStringList{"r1", "r2", "r3", "r4", "r5", "r6"}));
    // The child group adds to the stage count but places no file.
    EXPECT_FALSE(context.placements.contains("r6"));
    // The placement keeps the slot text as stored, even though no stage matches it.
    EXPECT_EQ(context.placements.value("r5"), QList<SlotFacts>{(SlotFacts{"F", QStringLiteral("removed")})});

    // A flow lists its stages even when they hold nothing; a calendar, tested below, lists only
    // days that have cards.
    const ReadContext bare = ReadContext::make({}, {}, {contextFlow("F", {{"A", "甲", {}, {}}})}, {}, 0);
    EXPECT_EQ(bare.groups.first().stages, (QList<ReadContextStage>{{"A", "甲", 0}}));
    EXPECT_EQ(bare.groups.first().unsortedCount, 0);
}

// Calendar stages come from the cards. February 28 leads although its card is third, and March 5
// counts two. "not a day" and the unpadded "2025-2-28" give no stage and do not raise
// unsortedCount.
TEST(ReadContext, CalendarStagesAreTheOccupiedDaysInDayOrder)
{
    const QList<CardRecord> cards = {
        contextCard("c1", "r1", "C", "2025-03-05"), contextCard("c2", "r2", "C", "2025-03-05"),
        contextCard("c3", "r3", "C", "2025-02-28"), contextCard("c4", "r4", "C", "not a day"),
        contextCard("c5", "r5", "C", "2025-2-28"),
    };
    const ReadContext context = ReadContext::make({}, {}, {contextGroup("C", ReadContextKind::Calendar)}, cards, 0);
    const GroupProjection &calendar = context.groups.first();
    // The expected title comes from the same function as the real one, since localized text can
    // differ between locales. The parse result is dereferenced unchecked, so pass valid days only.
    const auto title = [](const char *day) {
        return CalendarTitles::localizedTitle(*CalendarDay::fromRawValue(QString::fromUtf8(day)), "yMMMd");
    };
    EXPECT_EQ(calendar.stages,
              (QList<ReadContextStage>{{"2025-02-28", title("2025-02-28"), 1}, {"2025-03-05", title("2025-03-05"), 2}}));
    EXPECT_EQ(calendar.unsortedCount, 0);
    // Both sides of the comparison above use one title function, so two empty titles would match;
    // this line rules that out.
    EXPECT_FALSE(calendar.stages.first().name.isEmpty());

    const ReadContext empty = ReadContext::make({}, {}, {contextGroup("C", ReadContextKind::Calendar)}, {}, 0);
    EXPECT_TRUE(empty.groups.first().stages.isEmpty());
}

// Slots mean nothing in a plain group: c1 has slot "A" and c2 has none, yet there is no stage and
// nothing counts as unsorted.
TEST(ReadContext, PlainGroupsCopyNoteAndSummaryAndHaveNoLanes)
{
    GroupRecord plain = contextGroup("P");
    plain.note = QStringLiteral("报销用");
    plain.summary = QStringLiteral("发票");
    const QList<CardRecord> cards = {contextCard("c1", "r1", "P", "A"), contextCard("c2", "r2", "P")};
    const ReadContext context = ReadContext::make({}, {}, {plain}, cards, 0);
    const GroupProjection &projection = context.groups.first();
    EXPECT_EQ(projection.note, QStringLiteral("报销用"));
    EXPECT_EQ(projection.summary, QStringLiteral("发票"));
    EXPECT_EQ(projection.name, QStringLiteral("组 P"));
    EXPECT_TRUE(projection.stages.isEmpty());
    EXPECT_EQ(projection.unsortedCount, 0);
    EXPECT_EQ(projection.kind, ReadContextKind::Plain);
    EXPECT_TRUE(context.placements.isEmpty());
}

// Members reach one level down. "top" gets its own "same" and the child's "b", but not "deep" from
// the grandchild. A file with two cards in one group is listed once, while directCardCount counts
// cards and so gives 2.
TEST(ReadContext, MembersAreOwnAndDirectChildCardsOnceSorted)
{
    const QList<GroupRecord> groups = {
        contextGroup("top"), contextGroup("child", ReadContextKind::Plain, QStringLiteral("top")),
        contextGroup("grandchild", ReadContextKind::Plain, QStringLiteral("child")),
    };
    const QList<CardRecord> cards = {
        contextCard("c1", "same", "top"), contextCard("c2", "same", "top"), contextCard("c3", "b", "child"),
        contextCard("c4", "deep", "grandchild"), contextCard("c5", "z", std::nullopt),
        contextCard("c6", "a", std::nullopt), contextCard("c7", "a", std::nullopt),
    };
    const ReadContext context = ReadContext::make({}, {}, groups, cards, 0);
    const GroupProjection &top = projectionOf(context, "top");
    EXPECT_EQ(top.memberRefIds, (QStringList{"b", "same"}));
    EXPECT_EQ(top.directCardCount, 2);
    EXPECT_EQ(projectionOf(context, "child").memberRefIds, (QStringList{"b", "deep"}));
    EXPECT_EQ(context.ungroupedRefIds, (QStringList{"a", "z"}));
    // The groups keep the caller's order.
    EXPECT_EQ(context.groups.at(1).id, QStringLiteral("child"));
}

TEST(ReadContext, IdsSortInCodePointOrder)
{
    // U+1F600 sorts after U+FF5E by code point, though its UTF-16 units (D83D …) sort before.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString fullwidth = QString::fromUtf8("\xEF\xBD\x9E");
    // The emoji card is given first, so the expected order can only come from sorting.
    const QList<CardRecord> cards = {contextCard("c1", emoji.toUtf8().constData()),
                                     contextCard("c2", fullwidth.toUtf8().constData())};
    const ReadContext context = ReadContext::make({}, {}, {}, cards, 0);
    EXPECT_EQ(context.ungroupedRefIds, (QStringList{fullwidth, emoji}));
}

TEST(ReadContext, RecordsUnderstandingsAndNowPassUnchanged)
{
    FileRefRecord record;
    record.id = QStringLiteral("r1");
    record.currentPath = QStringLiteral("/a/b.txt");
    UnderstandingFacts facts;
    facts.topic = QStringLiteral("发票");
    const ReadContext context = ReadContext::make({record}, {{"r1", facts}}, {}, {}, 123);
    EXPECT_EQ(context.records, QList<FileRefRecord>{record});
    EXPECT_EQ(context.understandings.value("r1"), facts);
    EXPECT_EQ(context.now, 123);
}

} // namespace
} // namespace zelvo::test
