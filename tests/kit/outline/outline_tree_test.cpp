/*
 * Checks how flat lists of groups, cards and file references become the outline: a tree of groups
 * with their cards, plus the loose cards outside it. The fixture holds the three input lists, and
 * its build call turns them into a snapshot that is compared by ids, counts, titles and status.
 * The cases cover missing parents, parent cycles, duplicate ids, sorting and pending moves. The
 * last test covers placementFingerprint, which describes where a selection sits as a list of id
 * chains from the inside out.
 */
#include "kit/outline/outline_tree.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <vector>

namespace zelvo {
namespace {

using RefStatus = FileRefRecord::Status;
using OutlineTree::CardLeaf;
using OutlineTree::GroupNode;

GroupRecord outlineGroup(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt)
{
    GroupRecord group;
    group.id = id;
    group.name = name;
    group.parentId = std::move(parent);
    return group;
}

CardRecord outlineCard(const QString &id, const QString &ref, std::optional<QString> group = std::nullopt)
{
    CardRecord card;
    card.id = id;
    card.fileRefId = ref;
    card.groupId = std::move(group);
    return card;
}

// The status defaults to Ok and the type to Doc, so a test names them only when they are what it
// is about.
FileRefRecord outlineRef(const QString &id, const QString &path, RefStatus status = RefStatus::Ok,
                         FileType type = FileType::Doc)
{
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = path;
    ref.status = status;
    ref.fileType = type;
    return ref;
}

// Takes the ids of one level only, in order; deeper levels are checked by calling it again on the
// subgroups.
QStringList ids(const QList<GroupNode> &nodes)
{
    QStringList result;
    for (const GroupNode &node : nodes)
        result.push_back(node.id);
    return result;
}

QStringList ids(const QList<CardLeaf> &leaves)
{
    QStringList result;
    for (const CardLeaf &leaf : leaves)
        result.push_back(leaf.id);
    return result;
}

// Pins the default locale to US English for each test, so that the expected name order doesn't
// hang on the machine's settings. The default is global to the process, hence the restore
// afterwards.
class OutlineTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before the new default is set.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

    // Reads the lists as they are at the time of the call, so a test can change them and build
    // again to compare two snapshots. The pending set holds card ids.
    OutlineTree::Snapshot build(const QSet<QString> &pending = {}) const
    {
        return OutlineTree::build(groups, cards, refs, pending);
    }

    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refs;

private:
    QLocale m_saved;
};

TEST_F(OutlineTreeTest, EmptyInputsGiveAnEmptySnapshotAndLooseCardsAloneDoNot)
{
    EXPECT_TRUE(build().isEmpty());
    cards = {outlineCard("c1", "r1")};
    refs.insert("r1", outlineRef("r1", "/a/b/report.pdf"));
    const auto snapshot = build();
    EXPECT_FALSE(snapshot.isEmpty());
    ASSERT_EQ(snapshot.looseCards.size(), 1);
    // The title is the last part of the path, without the directories.
    EXPECT_EQ(snapshot.looseCards[0].title, "report.pdf");
    EXPECT_EQ(snapshot.looseCards[0].fileType, FileType::Doc);
}

TEST_F(OutlineTreeTest, NestsGroupsCountsSubtreesAndTreatsMissingParentsAsRoots)
{
    groups = {outlineGroup("g1", "Outer"), outlineGroup("g2", "Inner", "g1"), outlineGroup("g3", "Deep", "g2"),
              outlineGroup("g4", "Orphan", "gone"), outlineGroup("g5", "Holder"), outlineGroup("g6", "A", "g5"),
              outlineGroup("g7", "B", "g5")};
    // All six cards share one file and so one title, which leaves their order to the ids. The
    // group of c6 doesn't exist, and c2 and c3 sit two levels below g1.
    cards = {outlineCard("c1", "r", "g1"), outlineCard("c2", "r", "g3"), outlineCard("c3", "r", "g3"),
             outlineCard("c4", "r", "g6"), outlineCard("c5", "r", "g7"), outlineCard("c6", "r", "nowhere")};
    refs.insert("r", outlineRef("r", "/x/f.txt"));
    const auto snapshot = build();

    // Root order by name: Holder, Orphan, Outer.
    ASSERT_EQ(ids(snapshot.groups), (QStringList{"g5", "g4", "g1"}));
    const GroupNode &holder = snapshot.groups[0];
    // Counts cover the whole subtree: Holder has no card of its own but one in each of A and B.
    // Outer below gets 3 from its own c1 plus c2 and c3 in Deep, and Inner gets 2 from Deep alone.
    EXPECT_EQ(holder.cardCount, 2) << "a group of subgroups only counts theirs";
    EXPECT_TRUE(holder.cards.isEmpty());
    EXPECT_EQ(snapshot.groups[1].cardCount, 0);
    const GroupNode &outer = snapshot.groups[2];
    EXPECT_EQ(outer.cardCount, 3);
    ASSERT_EQ(ids(outer.subgroups), QStringList{"g2"});
    EXPECT_EQ(outer.subgroups[0].cardCount, 2);
    ASSERT_EQ(ids(outer.subgroups[0].subgroups), QStringList{"g3"});
    EXPECT_EQ(ids(outer.subgroups[0].subgroups[0].cards), (QStringList{"c2", "c3"}));
    EXPECT_EQ(ids(snapshot.looseCards), QStringList{"c6"}) << "a card of a group that does not exist is loose";
}

TEST_F(OutlineTreeTest, GroupsInAParentCycleAppearNowhereWithTheirCards)
{
    // Every group in a cycle has a parent that exists, so none of them counts as a root and no
    // walk from a root gets to them. "self" is the shortest cycle, "a" and "b" form one of two.
    groups = {outlineGroup("self", "Self", "self"), outlineGroup("a", "A", "b"), outlineGroup("b", "B", "a"),
              outlineGroup("root", "Root")};
    cards = {outlineCard("c1", "r", "self"), outlineCard("c2", "r", "a"), outlineCard("c3", "r", "root")};
    refs.insert("r", outlineRef("r", "/f"));
    const auto snapshot = build();
    EXPECT_EQ(ids(snapshot.groups), QStringList{"root"});
    // c1 and c2 are not loose, because their groups do exist even though the tree never shows
    // them. Only a group id that names nothing makes a card loose.
    EXPECT_TRUE(snapshot.looseCards.isEmpty());
}

TEST_F(OutlineTreeTest, DuplicateGroupIdsThatLeadBackToAnAncestorEnd)
{
    // Two records share the id "a": the second one's parent chain leads back to the first, which must not loop.
    groups = {outlineGroup("a", "A"), outlineGroup("b", "B", "a"), outlineGroup("a", "A again", "b")};
    // Going down from the first "a" leads to "b", whose child is the second "a". That id is
    // already on the path, so the branch stops there and "b" ends up without subgroups.
    const auto snapshot = build();
    ASSERT_EQ(ids(snapshot.groups), QStringList{"a"});
    ASSERT_EQ(ids(snapshot.groups[0].subgroups), QStringList{"b"});
    EXPECT_TRUE(snapshot.groups[0].subgroups[0].subgroups.isEmpty());
}

TEST_F(OutlineTreeTest, LeafStatusFollowsTheFileAndThePendingMove)
{
    struct Case
    {
        RefStatus status;
        bool pending;
        std::optional<CardStatusPresentation> expected;
    };
    // A missing or trashed file outranks a pending move. The move shows only for Ok and Relocated
    // files, and an excluded file shows no status even with a move pending.
    const std::vector<Case> table = {
        {RefStatus::Ok, false, std::nullopt},
        {RefStatus::Ok, true, CardStatusPresentation::PendingMove},
        {RefStatus::Relocated, true, CardStatusPresentation::PendingMove},
        {RefStatus::Missing, false, CardStatusPresentation::FileMissing},
        {RefStatus::Missing, true, CardStatusPresentation::FileMissing},
        {RefStatus::Trashed, true, CardStatusPresentation::FileMissing},
        {RefStatus::Excluded, true, std::nullopt},
    };
    for (const Case &row : table) {
        refs = {{"r", outlineRef("r", "/d/file.png", row.status, FileType::Image)}};
        cards = {outlineCard("c", "r")};
        const auto snapshot = build(row.pending ? QSet<QString>{"c"} : QSet<QString>{});
        ASSERT_EQ(snapshot.looseCards.size(), 1);
        EXPECT_EQ(snapshot.looseCards[0].status, row.expected) << int(row.status) << " pending " << row.pending;
    }
}

TEST_F(OutlineTreeTest, ACardWithoutItsReferenceIsAQuestionMarkWithoutTypeOrStatus)
{
    cards = {outlineCard("c", "missing-ref")};
    // The card is marked as pending on purpose: without a file reference even that mark gives no
    // status.
    const auto snapshot = build({"c"});
    ASSERT_EQ(snapshot.looseCards.size(), 1);
    EXPECT_EQ(snapshot.looseCards[0], (CardLeaf{"c", "?", std::nullopt, std::nullopt}));
}

TEST_F(OutlineTreeTest, OrdersLikeAFileBrowserWithTiesById)
{
    // Digits compare as numbers, so File2 comes before file10. "same" and "Same" are equal once
    // case is ignored, so those three fall back to their ids: a, b, w.
    groups = {outlineGroup("z", "file10"), outlineGroup("y", "File2"), outlineGroup("b", "same"),
              outlineGroup("a", "same"), outlineGroup("x", "apple"), outlineGroup("w", "Same")};
    // Card titles: numeric order and case ignored; equal titles by id in code-point order.
    refs = {{"r1", outlineRef("r1", "/p/img10.jpg")}, {"r2", outlineRef("r2", "/p/img9.jpg")},
            {"r3", outlineRef("r3", "/q/IMG9.jpg")}};
    // img9 and IMG9 tie and go by id, l before m; img10 comes last since 10 is greater than 9.
    cards = {outlineCard("k", "r1"), outlineCard("m", "r3"), outlineCard("l", "r2")};
    const auto snapshot = build();
    EXPECT_EQ(ids(snapshot.groups), (QStringList{"x", "y", "z", "a", "b", "w"}));
    EXPECT_EQ(ids(snapshot.looseCards), (QStringList{"l", "m", "k"}));

    // The input order does not matter.
    std::reverse(groups.begin(), groups.end());
    std::reverse(cards.begin(), cards.end());
    // Compares the whole snapshots, so reversed input must also give the same nested content and
    // not just the same top-level ids.
    EXPECT_EQ(build(), snapshot);
}

TEST_F(OutlineTreeTest, EmptyNamesStayEmptyAndSortFirst)
{
    groups = {outlineGroup("g2", "B"), outlineGroup("g1", "")};
    const auto snapshot = build();
    ASSERT_EQ(ids(snapshot.groups), (QStringList{"g1", "g2"}));
    // An empty group name is passed on as it is, unlike a card without a reference, which gets "?"
    // as its title.
    EXPECT_EQ(snapshot.groups[0].name, "");
}

TEST(OutlineTreeFingerprintTest, Table)
{
    // g4 has a parent that doesn't exist, and cy1 and cy2 are each other's parent. The second g1
    // has g3 as its parent, so if it were used, the chain of c1 would run on as "c1>g2>g1>g3".
    const QList<GroupRecord> groups = {outlineGroup("g1", "G1"), outlineGroup("g2", "G2", "g1"),
                                       outlineGroup("g3", "G3"), outlineGroup("g4", "G4", "gone"),
                                       outlineGroup("cy1", "", "cy2"), outlineGroup("cy2", "", "cy1"),
                                       outlineGroup("g1", "duplicate", "g3")};
    const QList<CardRecord> cards = {outlineCard("c1", "r", "g2"), outlineCard("c2", "r"),
                                     outlineCard("c3", "r", "g4"), outlineCard("c4", "r", "cy1")};
    struct Case
    {
        const char *name;
        QSet<QString> cards;
        // The selected group gives an entry of its own, next to those of the selected cards. Its
        // chain starts with its own id: g2 inside g1 gives "g2>g1".
        std::optional<QString> group;
        QStringList expected;
    };
    // A chain climbs from parent to parent and writes down each id before looking it up, which is
    // why "gone" and "ghost" still appear. With c4 it goes through cy1 and cy2 and ends there,
    // since the next step would be cy1 again. A card id that isn't in the card list has no
    // starting point and gives no entry.
    const std::vector<Case> table = {
        {"nothing selected", {}, std::nullopt, {}},
        {"card in a nested group", {"c1"}, std::nullopt, {"c1>g2>g1"}},
        {"root group", {}, QString("g3"), {"g3"}},
        {"group that names nothing", {}, QString("ghost"), {"ghost"}},
        {"loose card", {"c2"}, std::nullopt, {"c2"}},
        {"parent that names no group ends the chain", {"c3"}, std::nullopt, {"c3>g4>gone"}},
        {"cycle stops before a repeat", {"c4"}, std::nullopt, {"c4>cy1>cy2"}},
        {"unknown card ids contribute nothing", {"nope"}, std::nullopt, {}},
        {"entries sorted", {"c2", "c1"}, QString("g2"), {"c1>g2>g1", "c2", "g2>g1"}},
    };
    for (const Case &row : table) {
        EXPECT_EQ(OutlineTree::placementFingerprint(row.cards, row.group, groups, cards), row.expected) << row.name;
        QList<GroupRecord> reversedGroups = groups;
        QList<CardRecord> reversedCards = cards;
        std::reverse(reversedCards.begin(), reversedCards.end());
        // The first of two groups with one id wins, so only the cards' order is free.
        EXPECT_EQ(OutlineTree::placementFingerprint(row.cards, row.group, reversedGroups, reversedCards), row.expected)
            << row.name;
    }
}

} // namespace
} // namespace zelvo
