/*
 * Checks how a set of pending card ids is narrowed to the cards that may show a badge and summed
 * up per group. The fixture supplies groups, cards and a pending set that deliberately claims too
 * much, and each presentation is computed from these three inputs. The last test takes the pending
 * set from PendingSemantics instead, to show that both classes agree on the same cards and groups.
 */
#include "kit/plan/pending_move_presentation.h"

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/plan/pending_semantics.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

using Action = GroupRecord::Action;
using Kind = GroupRecord::Kind;

GroupRecord pendingGroup(const QString &id, Action action, std::optional<QString> destination, Kind kind = Kind::Plain)
{
    GroupRecord record;
    record.id = id;
    record.action = action;
    record.suggestedDest = std::move(destination);
    record.kind = kind;
    return record;
}

// The file reference matters only where the pending rule looks up paths, so the other tests let
// all cards share the default.
CardRecord pendingCard(const QString &id, std::optional<QString> groupId, const QString &fileRefId = "R")
{
    CardRecord record;
    record.id = id;
    record.groupId = std::move(groupId);
    record.fileRefId = fileRefId;
    return record;
}

class PendingMovePresentationTest : public ::testing::Test
{
protected:
    // M1, M2 and FlowBlock can have pending cards. The others each fail one condition: an empty
    // destination, no destination, or an action other than Move.
    std::vector<GroupRecord> groups{
        pendingGroup("M1", Action::Move, "/d1"),
        pendingGroup("M2", Action::Move, "/d2"),
        pendingGroup("Empty", Action::Move, ""),
        pendingGroup("NoDest", Action::Move, std::nullopt),
        pendingGroup("Keep", Action::Keep, "/k"),
        pendingGroup("Cleanup", Action::CleanupSuggest, "/c"),
        pendingGroup("FlowBlock", Action::Move, "/f", Kind::Flow),
    };
    std::vector<CardRecord> cards{
        pendingCard("a1", "M1"), pendingCard("a2", "M1"), pendingCard("a3", "M1"),  pendingCard("a1", "M1"), // a1 listed twice
        pendingCard("b1", "M2"), pendingCard("e1", "Empty"), pendingCard("n1", "NoDest"), pendingCard("k1", "Keep"),
        pendingCard("c1", "Cleanup"), pendingCard("f1", "FlowBlock"), pendingCard("l1", std::nullopt), pendingCard("x1", "Gone"),
    };
    // Everything but a3 and b1 claims to be pending; only cards of move groups may show it.
    QSet<QString> pending{"a1", "a2", "e1", "n1", "k1", "c1", "f1", "l1", "x1"};
};

// a1 is listed twice but counts once, so M1 has 2 with a2. FlowBlock counts too, since the kind of
// a group plays no part. M2 has no entry at all rather than a zero, because b1 is not pending.
TEST_F(PendingMovePresentationTest, CountsAndBadgesOnlyCardsOfMoveGroups)
{
    const PendingMovePresentation presentation(cards, groups, pending);
    EXPECT_EQ(presentation.pendingCountsByGroupId(), (QHash<QString, int>{{"M1", 2}, {"FlowBlock", 1}}));
    EXPECT_EQ(presentation.statusCardIds(), (QSet<QString>{"a1", "a2", "f1"}));
    EXPECT_EQ(presentation.pendingCount("M1"), 2);
    EXPECT_EQ(presentation.pendingCount("FlowBlock"), 1);
    // Asking for a group without an entry gives 0. This holds for "Gone", which a card names but
    // no group has, and for "Unknown", which appears nowhere.
    for (const char *id : {"M2", "Empty", "NoDest", "Keep", "Cleanup", "Gone", "Unknown"})
        EXPECT_EQ(presentation.pendingCount(id), 0) << id;
}

TEST_F(PendingMovePresentationTest, EqualForEqualInputs)
{
    EXPECT_EQ(PendingMovePresentation(cards, groups, pending), PendingMovePresentation(cards, groups, pending));
    QSet<QString> fewer = pending;
    fewer.remove("a2");
    EXPECT_NE(PendingMovePresentation(cards, groups, pending), PendingMovePresentation(cards, groups, fewer));
    // With nothing pending no zero counts are stored, so the result equals a default-constructed
    // one.
    EXPECT_EQ(PendingMovePresentation(cards, groups, {}), PendingMovePresentation());
}

TEST_F(PendingMovePresentationTest, AgreesWithThePendingRule)
{
    // a1 waits in /src; a2 is already in /d1; a3's file is missing.
    std::vector<CardRecord> spaceCards{pendingCard("a1", "M1", "R1"), pendingCard("a2", "M1", "R2"), pendingCard("a3", "M1", "R3")};
    QHash<QString, FileRefRecord> refs;
    // All three cards belong to M1 with destination /d1, so path and status alone make the
    // difference between them.
    for (const auto &[id, path, status] : {std::tuple{"R1", "/src/x.txt", FileRefRecord::Status::Ok},
                                           std::tuple{"R2", "/d1/y.txt", FileRefRecord::Status::Ok},
                                           std::tuple{"R3", "/src/z.txt", FileRefRecord::Status::Missing}}) {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        ref.status = status;
        refs.insert(ref.id, ref);
    }
    // Both steps get the same cards and groups; a pending id without a matching card would have
    // nothing to badge.
    const PendingMovePresentation presentation(
        spaceCards, groups, PendingSemantics::pendingCardIds(spaceCards, groups, refs));
    EXPECT_EQ(presentation.statusCardIds(), QSet<QString>{"a1"});
    EXPECT_EQ(presentation.pendingCount("M1"), 1);
}

} // namespace
} // namespace zelvo
