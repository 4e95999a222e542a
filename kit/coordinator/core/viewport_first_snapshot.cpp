/*
 * Cuts from a whole canvas snapshot the smaller one needed to draw a single rectangle of it.
 * Groups are settled first, then the cards under the rectangle or inside groups that must be drawn
 * whole, then the links that reach those cards and the cards at the links' other ends. The id sets
 * gathered on the way only grow, and the result is filled at the end by walking the input lists in
 * their own order.
 */
#include "kit/coordinator/core/viewport_first_snapshot.h"

#include "kit/canvas_model/canvas_layout.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

/// A group that shows its cards as themselves, each where its row puts it.
bool viewportFirstShowsCardsAsThemselves(const GroupRecord &group)
{
    return group.kind == GroupRecord::Kind::Plain && !group.collapsed
        && group.displayStyle == GroupRecord::DisplayStyle::Cards;
}

QRectF viewportFirstGroupFrame(const GroupRecord &group) { return QRectF(group.x, group.y, group.w, group.h); }

} // namespace

std::optional<CanvasSnapshot> ViewportFirstSnapshot::cut(const CanvasSnapshot &snapshot, const QRectF &shown)
{
    // A rectangle of zero or negative width or height is invalid in Qt and gives no result, rather
    // than an empty part.
    if (snapshot.cards.size() < minimumCards || !shown.isValid())
        return std::nullopt;

    // The groups by id, and for each the outermost group above it (itself included) that does not show its cards as
    // themselves: what such a group draws depends on all it holds, so all of it is drawn or none.
    QHash<QString, const GroupRecord *> groupsById;
    groupsById.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups)
        groupsById.insert(group.id, &group);
    // A group missing from this table shows its cards as themselves, and so does every ancestor
    // the walk reaches.
    QHash<QString, QString> wholeRootOf;
    for (const GroupRecord &group : snapshot.groups) {
        std::optional<QString> root;
        const GroupRecord *at = &group;
        // A chain of parents without a loop holds at most as many groups as the snapshot, so the
        // step limit only ends a walk whose parent ids form a cycle.
        for (qsizetype steps = 0; at && steps <= snapshot.groups.size(); ++steps) {
            // Later matches overwrite earlier ones, so the outermost wins: for a collapsed group
            // inside a plain card group inside a stack, the root is first the collapsed group and
            // finally the stack.
            if (!viewportFirstShowsCardsAsThemselves(*at))
                root = at->id;
            // A parent id that names no group in the snapshot gives null and ends the walk, as for
            // a top-level group.
            at = at->parentId ? groupsById.value(*at->parentId) : nullptr;
        }
        if (root)
            wholeRootOf.insert(group.id, *root);
    }

    QSet<QString> groupIds;
    // Stops at the first group already present, because that group's ancestors were added along
    // with it. This also ends a walk round a cycle.
    const auto addWithAncestors = [&](const QString &groupId) {
        const GroupRecord *at = groupsById.value(groupId);
        for (qsizetype steps = 0; at && steps <= snapshot.groups.size(); ++steps) {
            if (groupIds.contains(at->id))
                return;
            groupIds.insert(at->id);
            at = at->parentId ? groupsById.value(*at->parentId) : nullptr;
        }
    };
    QSet<QString> wholeRoots;
    for (const GroupRecord &group : snapshot.groups) {
        if (!viewportFirstGroupFrame(group).intersects(shown))
            continue;
        // Any member whose frame meets the rectangle marks its whole root, even when the root's
        // own frame lies outside.
        if (const auto root = wholeRootOf.constFind(group.id); root != wholeRootOf.cend())
            wholeRoots.insert(*root);
        else
            addWithAncestors(group.id);
    }
    // This needs a second pass: a root may be marked by a group late in the list, after other
    // members of the same root have gone by.
    for (const GroupRecord &group : snapshot.groups) {
        if (const auto root = wholeRootOf.constFind(group.id); root != wholeRootOf.cend() && wholeRoots.contains(*root))
            addWithAncestors(group.id);
    }

    // The cards: under the rectangle, or in a group drawn whole.
    QSet<QString> cardIds;
    QSet<QString> refIds;
    for (const CardRecord &card : snapshot.cards) {
        bool wanted = false;
        if (card.groupId) {
            const auto root = wholeRootOf.constFind(*card.groupId);
            if (root != wholeRootOf.cend())
                wanted = wholeRoots.contains(*root);
        }
        // Cards in no group, or in a group not drawn whole, are judged by their own frame. One
        // whose reference is missing is still measured, just without an aspect ratio.
        if (!wanted) {
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            const std::optional<double> aspect =
                ref == snapshot.refsById.cend() ? std::nullopt : ref->aspectRatio;
            wanted = QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspect, card.displayMode)).intersects(shown);
        }
        if (wanted) {
            cardIds.insert(card.id);
            refIds.insert(card.fileRefId);
            // A card can meet the rectangle while its group's frame does not, so the group is
            // added here as well.
            if (card.groupId)
                addWithAncestors(*card.groupId);
        }
    }

    // Links that reach a shown file are drawn with the cards at their other ends.
    QSet<QString> joinedRefIds;
    QList<AssociationRecord> associations;
    for (const AssociationRecord &association : snapshot.associations) {
        if (!refIds.contains(association.fromRefId) && !refIds.contains(association.toRefId))
            continue;
        associations.append(association);
        joinedRefIds.insert(association.fromRefId);
        joinedRefIds.insert(association.toRefId);
    }
    QList<RelationGroupWithMembers> relationGroups;
    for (const RelationGroupWithMembers &relation : snapshot.relationGroups) {
        const bool reaches = std::any_of(relation.members.cbegin(), relation.members.cend(),
                                         [&](const RelationMemberRecord &member) { return refIds.contains(member.refId); });
        if (!reaches)
            continue;
        relationGroups.append(relation);
        for (const RelationMemberRecord &member : relation.members)
            joinedRefIds.insert(member.refId);
    }
    if (!joinedRefIds.isEmpty()) {
        for (const CardRecord &card : snapshot.cards) {
            if (cardIds.contains(card.id) || !joinedRefIds.contains(card.fileRefId))
                continue;
            cardIds.insert(card.id);
            refIds.insert(card.fileRefId);
            if (card.groupId)
                addWithAncestors(*card.groupId);
        }
    }
    // With 3000 cards, a part of 1500 is still returned and one of 1501 is not.
    if (cardIds.size() * 2 > snapshot.cards.size())
        return std::nullopt;

    // In the snapshot's own order, so that stacking and reading order are as the whole snapshot's.
    CanvasSnapshot part;
    part.cards.reserve(cardIds.size());
    for (const CardRecord &card : snapshot.cards) {
        if (cardIds.contains(card.id))
            part.cards.append(card);
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (groupIds.contains(group.id))
            part.groups.append(group);
    }
    part.refsById.reserve(refIds.size());
    for (const QString &refId : std::as_const(refIds)) {
        if (const auto ref = snapshot.refsById.constFind(refId); ref != snapshot.refsById.cend())
            part.refsById.insert(refId, *ref);
    }
    part.spaceCountByRefId = snapshot.spaceCountByRefId;
    part.associations = std::move(associations);
    part.relationGroups = std::move(relationGroups);
    part.destinationBaseDir = snapshot.destinationBaseDir;
    part.languageAnchor = snapshot.languageAnchor;
    part.unusableModelDestinationGroupIds = snapshot.unusableModelDestinationGroupIds;
    return part;
}

} // namespace zelvo
