#include "kit/canvas_model/group_arrangement.h"
#include "kit/coordinator/core/group_reflow.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QString>

namespace zelvo::test {
namespace {

// A re-layout finds a group's members from the cards filed under it, its children and theirs: it must find what a
// look at every card of the space finds, with the cards of other groups standing between them in the rows.
TEST(GroupReflowMembersTest, FindsWhatALookAtEveryCardFinds)
{
    QList<GroupRecord> groups;
    const auto addGroup = [&](const QString &id, std::optional<QString> parent, double x, double y) {
        GroupRecord group;
        group.id = id;
        group.name = "Group " + id;
        group.parentId = std::move(parent);
        group.x = x;
        group.y = y;
        group.w = 600;
        group.h = 400;
        groups.append(group);
    };
    addGroup("top", {}, 0, 0);
    addGroup("other", {}, 2000, 0);
    // Its cards all of trashed files: hidden.
    addGroup("hidden", QString("top"), 20, 200);
    // Its own cards trashed, a grandchild's shown: shown, with the grandchild's latest time.
    addGroup("through", QString("top"), 300, 200);
    addGroup("grandchild", QString("through"), 320, 260);
    addGroup("empty", QString("top"), 40, 300);
    addGroup("nested-other", QString("other"), 2020, 100);

    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refs;
    const auto addCard = [&](const QString &groupId, bool trashed, int minutes) {
        CardRecord card;
        card.id = QStringLiteral("card-%1").arg(cards.size());
        card.fileRefId = "ref-" + card.id;
        card.groupId = groupId;
        card.x = cards.size() * 7.0;
        card.y = 60;
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = QStringLiteral("/f/%1-%2.png").arg(minutes).arg(card.id);
        ref.mtime = (1'700'000'000LL + 60LL * minutes) * 1'000'000'000LL;
        if (trashed)
            ref.status = FileRefRecord::Status::Trashed;
        refs.insert(ref.id, ref);
        cards.append(card);
    };
    // Interleaved in the rows with every other group's cards.
    for (int round = 0; round < 3; ++round) {
        addCard("top", round == 1, 50 - round);
        addCard("other", false, round);
        addCard("hidden", true, 10 + round);
        addCard("through", true, 20 + round);
        addCard("grandchild", false, 30 + round);
        addCard("nested-other", false, round);
        addCard("top", false, 40 + round);
    }
    // A card of no group and a card of a group the space does not hold.
    addCard("gone", false, 1);
    cards.append(CardRecord{});
    cards.last().id = "loose";

    const GroupReflow reflow(groups, cards, refs);
    for (const GroupRecord &group : groups) {
        SCOPED_TRACE(group.id.toStdString());
        EXPECT_EQ(reflow.members(group.id), GroupArrangement::members(group.id, groups, cards, refs));
    }
    EXPECT_EQ(reflow.members("gone"), GroupArrangement::members("gone", groups, cards, refs));
    const QList<GroupArrangement::Item> top = reflow.members("top");
    ASSERT_EQ(top.size(), 5 + 2) << "five shown cards of its own, then the child shown through its grandchild and "
                                    "the empty child";
}

} // namespace
} // namespace zelvo::test
