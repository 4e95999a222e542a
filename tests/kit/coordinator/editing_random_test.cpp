/*
 * Runs seeded random sequences of card, group and block commands against a real store and checks
 * that both the data and the undo history stay sound. Every step first copies the stored rows and
 * the size of the undo stack, then runs one command. If the stack grew, the copy is kept as the
 * state that undo must bring back; if not, the rows must be unchanged. Once a sequence ends, the
 * entries are undone from newest to oldest and compared with the kept copies. The structural
 * invariants are checked after every command and after every undo.
 */
#include "editing_fixture.h"
#include "tests/kit/coordinator/canvas_history_testing.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"

#include <QRandomGenerator>

namespace zelvo::test {
namespace {

class EditingRandomTest : public EditingFixture
{
protected:
    /// Every grouped card and child group points at a stored group; a child group shares its root's z value; only
    /// members of blocks carry a lane.
    void expectInvariants(const char *after)
    {
        const auto groupRows = groups();
        // Groups are indexed first so that parents and card owners can be looked up whatever order
        // the rows come in.
        QHash<QString, GroupRecord> byId;
        for (const GroupRecord &group : groupRows)
            byId.insert(group.id, group);
        for (const GroupRecord &group : groupRows) {
            if (!group.parentId)
                continue;
            // This has to stop the helper, because value() on a missing key would return a default
            // record and the next two checks would compare against that. The assertion leaves only
            // this helper; the test body goes on.
            ASSERT_TRUE(byId.contains(*group.parentId)) << after;
            EXPECT_EQ(group.zOrder, byId.value(*group.parentId).zOrder) << after;
            // A parent may not have a parent itself, so nesting ends at one level of child groups.
            EXPECT_FALSE(byId.value(*group.parentId).parentId) << after;
        }
        for (const CardRecord &card : cards()) {
            if (!card.groupId) {
                EXPECT_FALSE(card.slot) << after;
                continue;
            }
            ASSERT_TRUE(byId.contains(*card.groupId)) << after << " card in a missing group";
            const GroupRecord &owner = byId[*card.groupId];
            if (owner.kind == GroupRecord::Kind::Plain) {
                EXPECT_FALSE(card.slot) << after;
            } else if (card.slot && owner.kind == GroupRecord::Kind::Flow) {
                // The configuration is an optional that the next check dereferences, so a flow
                // block without one must end the helper here.
                ASSERT_TRUE(owner.blockConfig) << after;
                EXPECT_TRUE(std::any_of(owner.blockConfig->stages.begin(), owner.blockConfig->stages.end(),
                                        [&](const BlockConfig::Stage &stage) { return stage.id == *card.slot; }))
                    << after << " card in a lane its block does not have";
            } else if (card.slot) {
                EXPECT_TRUE(CalendarDay::fromRawValue(*card.slot)) << after << " card on a day that is no day";
            }
        }
    }
};

TEST_F(EditingRandomTest, RandomEditsKeepTheStoreSoundAndEachEntryHoldsTheStateBeforeIt)
{
    // Fixed seeds make the random draws repeatable, and the trace names the seed when a check
    // fails.
    for (const quint32 seed : {7u, 11u, 23u}) {
        SCOPED_TRACE(seed);
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        // Dropping the coordinator gives each seed a fresh history. The size comparison after the
        // steps relies on the undo stack starting empty.
        coordinator.reset();
        QRandomGenerator random(seed);
        const QString a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
        const QString b = namedGroup("B", {}, QRectF(1000, 0, 600, 500));
        const QString child = namedGroup("Child", a, QRectF(20, 60, 300, 300));
        QStringList cardIds;
        for (int i = 0; i < 12; ++i) {
            // Cards 0 to 2 go into A, 3 and 4 into Child, 5 to 7 into B, and 8 to 11 stay loose,
            // so commands meet top-level, nested and ungrouped cards.
            const std::optional<QString> group = i < 3 ? std::optional(a) : i < 5 ? std::optional(child)
                                               : i < 8 ? std::optional(b) : std::nullopt;
            cardIds.append(card(group, 40.0 * i, 80));
        }
        // Called only for its effect: the coordinator is brought up after the rows above are in
        // place and before the first step is measured.
        c();
        QList<Rows> beforeEach;
        const auto someCards = [&] {
            QSet<QString> picked;
            // Makes one to four draws. The set merges repeated draws, so the result may be smaller
            // than count but is never empty.
            const int count = 1 + random.bounded(4);
            for (int i = 0; i < count; ++i)
                picked.insert(cardIds.at(random.bounded(cardIds.size())));
            return picked;
        };
        const auto someGroup = [&]() -> std::optional<QString> {
            // Groups are read again on each call because earlier steps may have created or
            // dissolved some. The empty case must return first, as there would be no row to index.
            const auto rows = groups();
            if (rows.empty())
                return std::nullopt;
            return rows.at(random.bounded(int(rows.size()))).id;
        };
        for (int step = 0; step < 30; ++step) {
            const Rows before = rows();
            const qsizetype entries = c().history().canvasUndoStack().size();
            const int op = random.bounded(10);
            switch (op) {
            case 0: {
                const QSet<QString> picked = someCards();
                // When no group is left, someGroup() gives no target, and this becomes the same
                // move out of all groups as case 1.
                c().cardEditing().moveCards(QStringList(picked.begin(), picked.end()), someGroup());
                break;
            }
            case 1: {
                const QSet<QString> picked = someCards();
                c().cardEditing().moveCards(QStringList(picked.begin(), picked.end()), std::nullopt);
                break;
            }
            case 2:
                c().groupEditing().createGroupSelecting(someCards());
                break;
            case 3:
                if (const auto group = someGroup())
                    c().groupEditing().dissolveGroup(*group);
                break;
            case 4: {
                const QString moved = cardIds.at(random.bounded(cardIds.size()));
                // Both coordinates are drawn from 0 to 1999, a range that covers the areas of A
                // and B as well as empty canvas.
                c().cardEditing().applyCardMoves({{moved, double(random.bounded(2000)), double(random.bounded(2000)), 0}}, {},
                                             std::nullopt, std::nullopt, CanvasOperationKind::MoveCards, false);
                break;
            }
            case 5:
                if (const auto group = someGroup())
                    c().cardEditing().toggleGroupCollapsed(*group);
                break;
            case 6:
                c().blockEditing().createBlock(someCards(), random.bounded(2) ? GroupRecord::Kind::Flow : GroupRecord::Kind::Calendar);
                break;
            case 7:
                // The group may already be a block or sit inside one. A command that declines such
                // a group is still covered, because the rows must then stay as they were.
                if (const auto group = someGroup())
                    c().blockEditing().convertGroup(*group, GroupRecord::Kind::Flow);
                break;
            case 8:
                if (const auto group = someGroup())
                    c().blockEditing().convertBlockToPlainGroup(*group);
                break;
            case 9: {
                // The two draws are independent, so a group can be dropped on itself, on its
                // parent or on its own child.
                const auto group = someGroup(), target = someGroup();
                if (group && target)
                    c().blockEditing().dropGroup(*group, *target, QPointF(random.bounded(2000), random.bounded(2000)));
                break;
            }
            }
            const std::string after = "after step " + std::to_string(step) + " (op " + std::to_string(op) + ")";
            expectInvariants(after.c_str());
            // Only growth of the stack counts as a recorded edit. Keeping the copy in the same
            // order as the entries lets the undo loop pair them from the end.
            if (c().history().canvasUndoStack().size() > entries)
                beforeEach.append(before);
            else
                EXPECT_EQ(rows(), before) << after << ": a change that was not recorded";
        }
        // A step that pushed two entries would have kept only one copy and would show up here.
        // Equal sizes also guarantee that takeLast() below never runs on an empty list.
        ASSERT_EQ(beforeEach.size(), c().history().canvasUndoStack().size());
        // Undo all the way back, one entry at a time.
        while (!c().history().canvasUndoStack().isEmpty()) {
            undoLast();
            EXPECT_EQ(rows(), beforeEach.takeLast());
            expectInvariants("after an undo");
            QList<CanvasUndoEntry> stack = c().history().canvasUndoStack();
            // The entry just undone is taken off by hand, so that the next pass undoes the one
            // before it and the loop comes to an end.
            stack.removeLast();
            CanvasHistoryTesting::setCanvasUndoStack(c().history(), stack);
        }
    }
}

} // namespace
} // namespace zelvo::test
