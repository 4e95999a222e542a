/*
 * Checks `ThumbnailEntryPlacer` against a slow reference that looks at every card and child group
 * of a space, with no shortcuts. Random spaces are built from fixed seeds, and both placers get
 * the same series of targets, sizes and excluded cards. Each answer must be equal, to the point.
 * Both placers live through the whole series, because an earlier placement takes up room for later
 * ones in the same group; calls must therefore reach both in the same order.
 */
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/editing/canvas_edit_thumbnail_entry.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace zelvo::test {
namespace {

/// Where a card enters, worked out against every card and every child group of the space: what the placer must
/// still answer while it passes over what cannot reach the masonry.
class WholeSpaceEntryPlacer
{
public:
    // Keeps references to all four containers, so they must outlive the placer and stay unchanged
    // between calls.
    WholeSpaceEntryPlacer(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                     const QHash<QString, FileRefRecord> &refs, const QSet<QString> &trashed)
        : m_groups(groups), m_cards(cards), m_refs(refs), m_trashed(trashed)
    {
    }

    // Appends the new card to the target's masonry, and while the spot it gets overlaps an
    // obstacle, adds that obstacle to the masonry's items and asks again. The answer is the top
    // left corner of the first spot that is free.
    QPointF place(const GroupRecord &target, QSizeF size, const QSet<QString> &excluded)
    {
        // Used here only to measure cards: a card's record holds its position, while its size is
        // worked out with the help of the file records.
        const GroupReflow measure(m_groups, {}, m_refs);
        // `occupancy` is what the masonry stacks under; `obstacles` matter only once a candidate
        // overlaps them.
        QList<QRectF> occupancy, obstacles;
        QList<CardRecord> visibleCards;
        for (const CardRecord &card : m_cards) {
            const bool trashed = m_trashed.contains(card.fileRefId);
            if (!trashed)
                visibleCards.append(card);
            const QRectF frame(QPointF(card.x, card.y), measure.cardRenderSize(card));
            // The target's own cards take up room even when trashed or excluded. Both conditions
            // apply only to cards outside the target, which drop out of the obstacles.
            if (card.groupId == target.id)
                occupancy.append(frame);
            else if (!excluded.contains(card.id) && !trashed)
                obstacles.append(frame);
        }
        // Cards placed by earlier calls are not in `m_cards`, so without this two cards entering
        // the same group would get the same spot.
        occupancy.append(m_extra.value(target.id));
        // Has to follow the card loop, since it needs `visibleCards` complete. Only direct
        // children of the target count, and a collapsed child blocks 162 by 146 from its corner
        // whatever its stored width and height say.
        for (const GroupRecord &child : GroupHierarchy::visibleGroups(m_groups, m_cards, visibleCards)) {
            if (child.parentId == target.id)
                obstacles.append(child.collapsed ? QRectF(QPointF(child.x, child.y), QSizeF(162, 146))
                                                 : QRectF(child.x, child.y, child.w, child.h));
        }
        const QPointF origin(target.x + CanvasLayout::groupPadding, target.y + CanvasLayout::groupHeaderHeight);
        // Reads `occupancy` by reference, so each call takes in the frames added since the last
        // one.
        const auto at = [&] {
            QList<CanvasLayout::ExistingItem> items;
            for (const QRectF &frame : occupancy)
                items.append({frame.x(), frame.y(), frame.width(), frame.height()});
            return QRectF(CanvasLayout::masonryAppendPosition(origin, items, 5, size.width()), size);
        };
        QRectF candidate = at();
        for (;;) {
            // Moves the obstacles the candidate overlaps to the end and keeps the order within
            // both parts. The comparisons are strict, so touching is no overlap: a candidate from
            // x 20 to 182 leaves an obstacle that starts at x 182 alone.
            const auto split = std::stable_partition(obstacles.begin(), obstacles.end(), [&](const QRectF &o) {
                return !(o.left() < candidate.right() && candidate.left() < o.right() && o.top() < candidate.bottom()
                         && candidate.top() < o.bottom());
            });
            // The loop ends, because every further round takes at least one obstacle out of a
            // finite list.
            if (split == obstacles.end())
                break;
            for (auto it = split; it != obstacles.end(); ++it)
                occupancy.append(*it);
            // Only after the copy above, as erasing invalidates `split`. An obstacle left in the
            // list could be added to the occupancy twice.
            obstacles.erase(split, obstacles.end());
            candidate = at();
        }
        m_extra[target.id].append(candidate);
        return candidate.topLeft();
    }

private:
    const QList<GroupRecord> &m_groups;
    const QList<CardRecord> &m_cards;
    const QHash<QString, FileRefRecord> &m_refs;
    const QSet<QString> &m_trashed;
    // Frames handed out so far, by the id of the group they went to.
    QHash<QString, QList<QRectF>> m_extra;
};

struct PlacerSpace
{
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refs;
    QSet<QString> trashed;
};

/// Groups on a grid, each with a child group or two (one whose cards are all trashed, one empty, one a block), cards
/// strewn in and around them in both display modes, some of them right under the groups' masonry.
PlacerSpace randomPlacerSpace(quint32 seed)
{
    // A fixed seed lets a failing space be built again. Adding or removing a draw anywhere below
    // changes everything drawn after it.
    QRandomGenerator random(seed);
    PlacerSpace space;
    const auto addGroup = [&](const QString &id, std::optional<QString> parent, QRectF frame) {
        GroupRecord group;
        group.id = id;
        group.parentId = std::move(parent);
        group.x = frame.x();
        group.y = frame.y();
        group.w = frame.width();
        group.h = frame.height();
        space.groups.append(group);
        return group;
    };
    int cardCount = 0;
    const auto addCard = [&](std::optional<QString> groupId, double x, double y, bool trashed) {
        CardRecord card;
        card.id = QStringLiteral("card-%1").arg(cardCount);
        // The counter moves on only here, so a card and its file share a number: "card-0" goes
        // with "ref-0".
        card.fileRefId = QStringLiteral("ref-%1").arg(cardCount++);
        card.groupId = std::move(groupId);
        card.x = x;
        card.y = y;
        card.displayMode = random.bounded(5) == 0 ? CardRecord::DisplayMode::Preview : CardRecord::DisplayMode::Normal;
        FileRefRecord ref;
        ref.id = card.fileRefId;
        // About one file in three keeps no aspect ratio; the others get 0.2 to 3.1, from very tall
        // to very wide.
        if (random.bounded(3) > 0)
            ref.aspectRatio = 0.2 + random.bounded(30) / 10.0;
        if (trashed) {
            // The state is written twice, in the record and in the set the placers are given, and
            // the two must agree.
            ref.status = FileRefRecord::Status::Trashed;
            space.trashed.insert(ref.id);
        }
        space.refs.insert(ref.id, ref);
        space.cards.append(card);
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Frames of 1000 by 800 on a pitch of 1100 by 900, each shifted by 0 to 79, keep at
            // least 21 between neighbours, so top-level groups never overlap.
            const QRectF frame(column * 1100.0 + random.bounded(80), row * 900.0 + random.bounded(80), 1000, 800);
            const QString id = QStringLiteral("g%1-%2").arg(row).arg(column);
            addGroup(id, {}, frame);
            for (int i = 0, n = int(random.bounded(12)); i < n; ++i)
                addCard(id, frame.x() + 20 + 182.0 * random.bounded(5), frame.y() + 60 + random.bounded(600),
                        random.bounded(8) == 0);
            const QString hidden = id + QStringLiteral("-hidden");
            addGroup(hidden, id, QRectF(frame.x() + 200, frame.y() + 120, 300, 200));
            // The only card filed in this group, and trashed, so the group holds cards but none
            // that can be seen.
            addCard(hidden, frame.x() + 220, frame.y() + 180, true);
            addGroup(id + QStringLiteral("-empty"), id, QRectF(frame.x() + 20, frame.y() + 300, 200, 150));
            // `last()` is the empty child just added; another `addGroup` in between would change
            // the wrong group.
            space.groups.last().collapsed = random.bounded(2) == 0;
            if (random.bounded(2) == 0)
                space.groups.last().kind = GroupRecord::Kind::Flow;
        }
    }
    // Loose cards anywhere, a few of them just left of, right of and above a group's masonry.
    for (int i = 0; i < 150; ++i)
        addCard({}, random.bounded(4600) - 300.0, random.bounded(2900) - 300.0, random.bounded(10) == 0);
    return space;
}

TEST(ThumbnailEntryPlacerTest, PlacesAsAPlacementAgainstTheWholeSpaceWould)
{
    // The placer finds the target's and its children's cards where they are filed, and must still see every card
    // that lies under the masonry.
    for (const quint32 seed : {1u, 2u, 3u, 17u, 91u, 2024u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const PlacerSpace space = randomPlacerSpace(seed);
        const GroupReflow::CardsByGroup cardsByGroup = GroupReflow::cardsByGroupOf(space.cards);
        // Made once per space, outside the loop, so that what the placers remember of earlier
        // placements is compared too.
        ThumbnailEntryPlacer placer(space.groups, space.cards, space.refs, space.trashed, cardsByGroup);
        WholeSpaceEntryPlacer whole(space.groups, space.cards, space.refs, space.trashed);
        QRandomGenerator random(seed);
        for (int i = 0; i < 40; ++i) {
            // Any group can be drawn, child groups included; the cards of its parent are then
            // obstacles like any others.
            const GroupRecord &target = space.groups[random.bounded(int(space.groups.size()))];
            // Every fourth card is large, 480 by 670; the others are 162 wide and 90 to 289 tall.
            const QSizeF size = i % 4 == 0 ? QSizeF(480, 670) : QSizeF(162, 90 + random.bounded(200));
            QSet<QString> excluded;
            // The card drawn may also be one of the target's own, where excluding it must make no
            // difference.
            if (i % 3 == 0)
                excluded.insert(space.cards[random.bounded(int(space.cards.size()))].id);
            EXPECT_EQ(placer.place(target, size, excluded), whole.place(target, size, excluded)) << i;
        }
    }
}

} // namespace
} // namespace zelvo::test
