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

GroupRecord group(const QString &id, Action action, std::optional<QString> destination, Kind kind = Kind::Plain)
{
    GroupRecord record;
    record.id = id;
    record.action = action;
    record.suggestedDest = std::move(destination);
    record.kind = kind;
    return record;
}

CardRecord card(const QString &id, std::optional<QString> groupId, const QString &fileRefId = "R")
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
    std::vector<GroupRecord> groups{
        group("M1", Action::Move, "/d1"),
        group("M2", Action::Move, "/d2"),
        group("Empty", Action::Move, ""),
        group("NoDest", Action::Move, std::nullopt),
        group("Keep", Action::Keep, "/k"),
        group("Cleanup", Action::CleanupSuggest, "/c"),
        group("FlowBlock", Action::Move, "/f", Kind::Flow),
    };
    std::vector<CardRecord> cards{
        card("a1", "M1"), card("a2", "M1"), card("a3", "M1"),  card("a1", "M1"), // a1 listed twice
        card("b1", "M2"), card("e1", "Empty"), card("n1", "NoDest"), card("k1", "Keep"),
        card("c1", "Cleanup"), card("f1", "FlowBlock"), card("l1", std::nullopt), card("x1", "Gone"),
    };
    // Everything but a3 and b1 claims to be pending; only cards of move groups may show it.
    QSet<QString> pending{"a1", "a2", "e1", "n1", "k1", "c1", "f1", "l1", "x1"};
};

TEST_F(PendingMovePresentationTest, CountsAndBadgesOnlyCardsOfMoveGroups)
{
    const PendingMovePresentation presentation(cards, groups, pending);
    EXPECT_EQ(presentation.pendingCountsByGroupId(), (QHash<QString, int>{{"M1", 2}, {"FlowBlock", 1}}));
    EXPECT_EQ(presentation.statusCardIds(), (QSet<QString>{"a1", "a2", "f1"}));
    EXPECT_EQ(presentation.pendingCount("M1"), 2);
    EXPECT_EQ(presentation.pendingCount("FlowBlock"), 1);
    for (const char *id : {"M2", "Empty", "NoDest", "Keep", "Cleanup", "Gone", "Unknown"})
        EXPECT_EQ(presentation.pendingCount(id), 0) << id;
}

TEST_F(PendingMovePresentationTest, EqualForEqualInputs)
{
    EXPECT_EQ(PendingMovePresentation(cards, groups, pending), PendingMovePresentation(cards, groups, pending));
    QSet<QString> fewer = pending;
    fewer.remove("a2");
    EXPECT_NE(PendingMovePresentation(cards, groups, pending), PendingMovePresentation(cards, groups, fewer));
    EXPECT_EQ(PendingMovePresentation(cards, groups, {}), PendingMovePresentation());
}

TEST_F(PendingMovePresentationTest, AgreesWithThePendingRule)
{
    // a1 waits in /src; a2 is already in /d1; a3's file is missing.
    std::vector<CardRecord> spaceCards{card("a1", "M1", "R1"), card("a2", "M1", "R2"), card("a3", "M1", "R3")};
    QHash<QString, FileRefRecord> refs;
    for (const auto &[id, path, status] : {std::tuple{"R1", "/src/x.txt", FileRefRecord::Status::Ok},
                                           std::tuple{"R2", "/d1/y.txt", FileRefRecord::Status::Ok},
                                           std::tuple{"R3", "/src/z.txt", FileRefRecord::Status::Missing}}) {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        ref.status = status;
        refs.insert(ref.id, ref);
    }
    const PendingMovePresentation presentation(
        spaceCards, groups, PendingSemantics::pendingCardIds(spaceCards, groups, refs));
    EXPECT_EQ(presentation.statusCardIds(), QSet<QString>{"a1"});
    EXPECT_EQ(presentation.pendingCount("M1"), 1);
}

} // namespace
} // namespace zelvo
