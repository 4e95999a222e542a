/*
 * Drives a SessionStore with seeded pseudo-random canvas edits and checks the stored rows after
 * each one. The test body seeds the generator, adds six cards and runs up to 160 steps. A step may
 * first capture the groups and cards, then dumps the database, makes one edit and re-reads the
 * space to check it. An edit that throws a store error is accepted as long as the dump has not
 * changed. Captures pile up during a run, and one branch of the edit writes one of them back and
 * compares the result.
 */
#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/association_record.h"
#include "kit/database/calendar_day.h"
#include "kit/store/canvas_placement_state.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Kind = GroupRecord::Kind;

/// Random sequences of canvas edits on a small space. After every edit the stacking, lane and membership rules must
/// hold, a refused edit must leave the database as it was, and writing a captured grouping back must give exactly
/// the captured groups and cards.
class CanvasInvariantsTest : public CanvasFixture, public ::testing::WithParamInterface<quint32>
{
protected:
    // Both lists are read with no edit between them, so the group ids and lanes of the cards refer
    // to groups of the same capture.
    struct Capture
    {
        std::vector<GroupRecord> groups;
        std::vector<CardRecord> cards;
    };

    // Gives 0 to bound - 1. A bound of zero or less gives 0 without drawing a number.
    int pick(int bound) { return bound <= 0 ? 0 : int(random.bounded(bound)); }
    // chance(30) is true for the draws 0 to 29, which is 30 of 100 values.
    bool chance(int percent) { return pick(100) < percent; }
    // Quarters from 0 to 499.75. A double holds them exactly, so restored positions can be
    // compared for equality.
    double coordinate() { return double(pick(2000)) / 4.0; }

    // The list must not be empty, because pick(0) gives index 0. The result refers into the
    // caller's list and lives only as long as that list.
    template<typename T>
    const T &pickFrom(const std::vector<T> &items)
    {
        return items[size_t(pick(int(items.size())))];
    }

    // Draws with replacement between 1 and `most` times, then drops repeats. With `most` = 3,
    // pick(3) = 2 means three draws, and two ids come back if one card was hit twice. The result
    // is empty only when there are no cards.
    QStringList someCardIds(const std::vector<CardRecord> &cards, int most)
    {
        QStringList ids;
        for (int i = pick(most) + 1; i > 0 && !cards.empty(); --i)
            ids.append(pickFrom(cards).id);
        ids.removeDuplicates();
        return ids;
    }

    /// A lane the block accepts, or the unsorted lane.
    std::optional<QString> laneOf(const GroupRecord &block)
    {
        // One draw in five leaves the lane unset, whatever the kind of the block.
        if (chance(20))
            return std::nullopt;
        if (block.kind == Kind::Flow && block.blockConfig && !block.blockConfig->stages.isEmpty())
            return block.blockConfig->stages.at(pick(int(block.blockConfig->stages.size()))).id;
        // pick(60) adds 0 to 59 days, so the lanes run from 2024-02-01 to 2024-03-31 and include
        // the leap day.
        return CalendarDay::fromRawValue(u"2024-02-01")->addingDays(pick(60)).rawValue();
    }

    /// One random edit through the store's public operations.
    void randomEdit()
    {
        // Ids are chosen from this snapshot. It stays valid because a single edit follows it.
        const std::vector<GroupRecord> groups = store.groups(space);
        const std::vector<CardRecord> cards = store.cards(space);
        // The two lists overlap: a block without a parent is in both.
        std::vector<GroupRecord> topLevel;
        std::vector<GroupRecord> blocks;
        for (const GroupRecord &group : groups) {
            if (!group.parentId)
                topLevel.push_back(group);
            if (isBlock(group.kind))
                blocks.push_back(group);
        }
        // In a space without groups this names a group that does not exist, so callers that do not
        // test groups.empty() also try the store with an unknown id.
        const auto someGroup
            = [&]() -> QString { return groups.empty() ? QStringLiteral("NO-SUCH-GROUP") : pickFrom(groups).id; };

        // Adding cards and groups is drawn more often than removing them, so that the space stays populated.
        switch (pick(20)) {
        // Three of the twenty values, so 15 edits in 100 add a card, against 5 in 100 for a branch
        // with one value.
        case 0:
        case 16:
        case 17:
            store.addCard(space, addRef(space, QStringLiteral("/f/") + newIdentifier()), coordinate(), coordinate());
            break;
        case 1:
        case 18:
        case 19: {
            // Works out at 60% plain, 20% flow and 20% calendar, as the second draw splits the
            // remaining 40% in half.
            const Kind kind = chance(60) ? Kind::Plain : (chance(50) ? Kind::Flow : Kind::Calendar);
            std::optional<QString> parent;
            // Only a plain group gets a parent here, and the parent is always top-level. It may be
            // a block, which is how blocks come to have the child groups that the lane edit below
            // moves.
            if (kind == Kind::Plain && !topLevel.empty() && chance(40))
                parent = pickFrom(topLevel).id;
            std::optional<BlockConfig> config;
            if (kind == Kind::Flow)
                config = BlockConfig({{QStringLiteral("s1"), QStringLiteral("One"), {}, {}},
                                      {QStringLiteral("s2"), QStringLiteral("Two"), {}, {}}});
            else if (kind == Kind::Calendar)
                config = BlockConfig::defaultCalendar();
            store.createGroup(space, QStringLiteral("G"), Source::User, parent, coordinate(), coordinate(), 200, 150,
                              kind, config, chance(30));
            break;
        }
        case 2: {
            std::vector<CardMove> moves;
            std::vector<SessionStore::CardZOrder> overrides;
            std::vector<SessionStore::CanvasGroupChange> changes;
            // The three lists are drawn separately, so one card can be moved, given another z and
            // put in another group by the same call.
            for (const QString &id : someCardIds(cards, 3))
                moves.push_back({id, coordinate(), coordinate(), qint64(pick(30))});
            for (const QString &id : someCardIds(cards, 2))
                overrides.push_back({id, qint64(pick(30))});
            for (const QString &id : someCardIds(cards, 3)) {
                if (chance(50))
                    changes.push_back({id, std::nullopt});
                else
                    changes.push_back({id, someGroup()});
            }
            QSet<QString> raiseGroups;
            if (chance(30))
                raiseGroups.insert(someGroup());
            QSet<QString> raiseCards;
            for (const QString &id : someCardIds(cards, 2))
                if (chance(50))
                    raiseCards.insert(id);
            store.applyCanvasCardMutation(moves, overrides, changes, chance(50), raiseGroups, raiseCards, space);
            break;
        }
        case 3: {
            std::vector<SessionStore::CanvasGroupFrame> frames;
            // Each someGroup() call draws again, so the framed, raised and consumed groups may be
            // the same one or three different ones.
            if (!groups.empty())
                frames.push_back({someGroup(), coordinate(), coordinate(), 200, 150});
            std::vector<CardMove> moves;
            for (const QString &id : someCardIds(cards, 2))
                moves.push_back({id, coordinate(), coordinate(), qint64(pick(30))});
            QSet<QString> consume;
            if (!groups.empty() && chance(50))
                consume.insert(someGroup());
            // The set after the moves is drawn without looking at groups.empty(), so it can name
            // the unknown group while the frames and the consumed set are empty.
            store.applyCanvasGroupMutation(frames, moves, chance(40) ? QSet<QString>{someGroup()} : QSet<QString>{},
                                           {}, consume, space);
            break;
        }
        case 4:
            store.applyCanvasPreviewMutation(
                someCardIds(cards, 3), chance(50) ? CardRecord::DisplayMode::Preview : CardRecord::DisplayMode::Normal,
                {}, chance(50), space);
            break;
        case 5:
            if (!groups.empty())
                store.applyCanvasGroupCollapseMutation({someGroup()}, chance(50), space);
            break;
        case 6: {
            std::vector<SessionStore::GroupStowPlacement> placements;
            // Places are drawn for every top-level group before the choice between stowing and
            // restoring, so both outcomes use up the same draws here.
            for (const GroupRecord &group : topLevel)
                placements.push_back({group.id, coordinate(), coordinate()});
            if (chance(50))
                store.applyCanvasGroupStowMutation(placements, space);
            else
                store.applyCanvasGroupRestoreMutation(std::nullopt, space);
            break;
        }
        case 7:
            if (!blocks.empty()) {
                const GroupRecord &block = pickFrom(blocks);
                QSet<QString> members;
                // Only cards and groups already inside the block are chosen, so the call changes
                // lanes and not membership. Both sets may come out empty.
                for (const CardRecord &card : cards)
                    if (card.groupId == block.id && chance(50))
                        members.insert(card.id);
                QSet<QString> childGroups;
                for (const GroupRecord &group : groups)
                    if (group.parentId == block.id && chance(50))
                        childGroups.insert(group.id);
                // pick(4) - 1 gives -1 to 2, so the order passed can be negative or greater than
                // the number of members in the lane. The other half of the calls pass none.
                store.setSlot(members, childGroups, block.id, laneOf(block),
                              chance(50) ? std::optional<qint64>(pick(4) - 1) : std::nullopt, at(pick(100)), space);
            }
            break;
        case 8: {
            const QStringList raised = someCardIds(cards, 2);
            store.raiseZIslands(chance(50) ? QSet<QString>{someGroup()} : QSet<QString>{},
                                QSet<QString>(raised.begin(), raised.end()), space);
            break;
        }
        case 9:
            if (!groups.empty())
                store.setGroupZOrder(someGroup(), qint64(pick(30)), space);
            break;
        case 10:
            store.ungroupCardsPreservingGlobalOrder(someCardIds(cards, 3), space);
            break;
        case 11:
            if (!cards.empty())
                store.assignCard(pickFrom(cards).id, chance(70) ? std::optional<QString>(someGroup()) : std::nullopt,
                                 space, chance(50));
            break;
        case 12:
            if (!groups.empty()) {
                // The group and its new parent are drawn independently. They can be the same
                // group, or the moved group can have children of its own, and the store must then
                // refuse or still end with a single level of nesting.
                if (chance(25))
                    store.deleteGroup(someGroup(), space);
                else
                    store.setGroupParent(someGroup(), chance(50) && !topLevel.empty()
                                                          ? std::optional<QString>(pickFrom(topLevel).id)
                                                          : std::nullopt,
                                         space);
            }
            break;
        case 13:
            if (!groups.empty()) {
                // The cast relies on the kinds being numbered from 0 to 2.
                const Kind kind = Kind(pick(3));
                std::optional<BlockConfig> config;
                // The new flow config knows only the lane k1, while blocks made above have s1 and
                // s2. A member left in one of the old lanes would fail the lane check after this
                // edit.
                if (kind == Kind::Flow)
                    config = BlockConfig({{QStringLiteral("k1"), QStringLiteral("K"), {}, {}}});
                else if (kind == Kind::Calendar)
                    config = BlockConfig::defaultCalendar();
                store.setGroupKind(someGroup(), kind, config, space);
            }
            break;
        case 14:
            // The extra coin toss brings removals down to at most 2.5 edits in 100.
            if (!cards.empty() && chance(50))
                store.removeCard(pickFrom(cards).id, space);
            break;
        case 15:
            // Does nothing until the first capture exists. A capture taken in this very step can
            // be picked too, which restores the state the space is already in.
            if (!captures.empty())
                restoreAndCheck(captures[size_t(pick(int(captures.size())))]);
            break;
        }
    }

    /// Writes a capture back and checks that the grouping is exactly the captured one.
    void restoreAndCheck(const Capture &capture)
    {
        // Restoring does not recreate cards that were removed after the capture, so only the cards
        // present now can be compared below.
        QSet<QString> existingBefore;
        for (const CardRecord &card : store.cards(space))
            existingBefore.insert(card.id);
        // No associations and no placement states are passed, so the call is about groups and
        // cards alone.
        store.restoreCanvasGroupingState(space, capture.groups, capture.cards, std::nullopt, std::nullopt, {});

        QHash<QString, GroupRecord> now;
        for (const GroupRecord &group : store.groups(space))
            now.insert(group.id, group);
        // Equal counts, together with every captured id being found, prove that no other group is
        // left. A failed ASSERT leaves only this function; the test body stops the run afterwards.
        ASSERT_EQ(now.size(), qsizetype(capture.groups.size()));
        for (const GroupRecord &captured : capture.groups) {
            ASSERT_TRUE(now.contains(captured.id));
            GroupRecord expected = captured;
            const GroupRecord &actual = now.value(captured.id);
            // These five fields are taken from the stored row and so drop out of the comparison,
            // because a group that still exists keeps its current values for them. Everything else
            // that the equality compares must match the capture.
            expected.note = actual.note;
            expected.summary = actual.summary;
            expected.summarySource = actual.summarySource;
            expected.color = actual.color;
            expected.summaryStale = actual.summaryStale;
            EXPECT_EQ(actual, expected);
        }
        QSet<QString> capturedIds;
        for (const CardRecord &captured : capture.cards) {
            capturedIds.insert(captured.id);
            if (!existingBefore.contains(captured.id))
                continue;
            EXPECT_EQ(cardRow(captured.id), captured);
        }
        for (const CardRecord &card : store.cards(space)) {
            if (!capturedIds.contains(card.id)) {
                EXPECT_FALSE(card.groupId.has_value()) << "a card the capture does not know is loose";
            }
        }
    }

    void checkInvariants()
    {
        const std::vector<GroupRecord> groups = store.groups(space);
        QHash<QString, GroupRecord> byId;
        for (const GroupRecord &group : groups)
            byId.insert(group.id, group);

        // No lane is valid everywhere, but a lane without an existing container is not. For
        // example, "2024-02-05" fits a calendar block and "s1" a flow block that lists that stage,
        // while a plain group accepts no lane at all.
        const auto laneIsValid = [&](const std::optional<QString> &container, const std::optional<QString> &slot) {
            if (!slot)
                return true;
            if (!container || !byId.contains(*container))
                return false;
            // value() returns a copy, and binding it to the reference keeps that copy alive to the
            // end of the function.
            const GroupRecord &block = byId.value(*container);
            if (block.kind == Kind::Calendar)
                return CalendarDay::fromRawValue(*slot).has_value();
            if (block.kind == Kind::Flow && block.blockConfig) {
                for (const BlockConfig::Stage &stage : block.blockConfig->stages)
                    if (stage.id == *slot)
                        return true;
            }
            return false;
        };

        for (const GroupRecord &group : groups) {
            if (group.parentId) {
                // Must be fatal: for a missing id, value() below would return a default record and
                // the next checks would mean nothing.
                ASSERT_TRUE(byId.contains(*group.parentId)) << "a child group whose parent is gone";
                const GroupRecord &root = byId.value(*group.parentId);
                EXPECT_FALSE(root.parentId.has_value()) << "groups nest two levels deep";
                EXPECT_EQ(group.zOrder, root.zOrder) << "a child group's z is its root's";
                EXPECT_FALSE(group.stowAnchor.has_value()) << "only top-level groups carry a stow anchor";
            }
            EXPECT_TRUE(laneIsValid(group.parentId, group.slot))
                << "group lane " << group.slot.value_or("").toStdString();
        }
        for (const CardRecord &card : store.cards(space)) {
            if (card.groupId) {
                EXPECT_TRUE(byId.contains(*card.groupId)) << "a card in a group that is not in its space";
            }
            EXPECT_TRUE(laneIsValid(card.groupId, card.slot)) << "card lane " << card.slot.value_or("").toStdString();
        }
    }

    QRandomGenerator random;
    // GoogleTest builds a new fixture object for each seed, so captures never pass from one run to
    // another.
    std::vector<Capture> captures;
};

TEST_P(CanvasInvariantsTest, RandomEditsKeepTheCanvasConsistent)
{
    // Has to come before the first draw, as the coordinates of the starting cards already use the
    // generator.
    random.seed(GetParam());
    for (int i = 0; i < 6; ++i)
        store.addCard(space, addRef(space, QStringLiteral("/f/") + newIdentifier()), coordinate(), coordinate());

    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", step " << step);
        if (chance(15))
            captures.push_back({store.groups(space), store.cards(space)});
        const QString before = dump();
        // Only a store error counts as a refusal. Any other exception leaves the test body and is
        // reported as a failure.
        try {
            randomEdit();
        } catch (const Error &error) {
            EXPECT_EQ(dump(), before) << "the refused edit " << error.what() << " wrote something";
        }
        checkInvariants();
        // Later steps would build on the broken state and bury the first failure under others.
        if (HasFatalFailure() || HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CanvasInvariantsTest, ::testing::Values(1u, 7u, 42u, 2024u, 99991u));

} // namespace
} // namespace zelvo::test
