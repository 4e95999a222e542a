/*
 * Turns relation groups into edges: `make` keeps the asserted and confirmed groups, sorts them
 * into drawing order and joins what `edgesOf` yields for them. `edgesOf` ranks the members to
 * choose a hub and links it to the other visible ones, so n visible members give n − 1 edges.
 * Stable sorts on normalized text give the same records the same edges in the same order.
 */
#include "kit/canvas_view/asserted_relation_edge.h"

#include "kit/canvas_model/text_order.h"

#include <QHash>

#include <algorithm>

namespace zelvo {

size_t qHash(const AssertedRelationEdge &edge, size_t seed) noexcept
{
    return qHashMulti(seed, edge.id, edge.groupId, edge.fromRefId, edge.toRefId);
}

namespace AssertedRelationEdgeProjection {

namespace {

// Text order is code-point order of NFC text everywhere in the layout code.
bool textLess(const QString &a, const QString &b)
{
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C))
        < 0;
}

// The lowest rank leads when the hub is chosen. A member without a role compares unequal to both
// named roles and so gets 2.
int roleRank(const std::optional<RelationMemberRecord::Role> &role)
{
    if (role == RelationMemberRecord::Role::Primary)
        return 0;
    if (role == RelationMemberRecord::Role::Latest)
        return 1;
    return 2;
}

} // namespace

QList<AssertedRelationEdge> edgesOf(const RelationGroupWithMembers &group, const QSet<QString> &visibleRefIds)
{
    // A later member with the same ref id replaces the earlier one, keeping the first one's place.
    QList<RelationMemberRecord> members;
    QHash<QString, qsizetype> indexByRef;
    for (const RelationMemberRecord &member : group.members) {
        const auto found = indexByRef.constFind(member.refId);
        if (found != indexByRef.constEnd()) {
            members[*found] = member;
        } else {
            indexByRef.insert(member.refId, members.size());
            members.append(member);
        }
    }
    std::stable_sort(members.begin(), members.end(), [](const RelationMemberRecord &a, const RelationMemberRecord &b) {
        if (roleRank(a.role) != roleRank(b.role))
            return roleRank(a.role) < roleRank(b.role);
        return textLess(a.refId, b.refId);
    });
    if (members.isEmpty())
        return {};
    // Chosen among all members, before visibility is looked at, so a group prefers the same hub
    // whichever of its cards show.
    const QString preferredHub = members.first().refId;
    QStringList visible;
    for (const RelationMemberRecord &member : std::as_const(members)) {
        if (visibleRefIds.contains(member.refId))
            visible.append(member.refId);
    }
    std::stable_sort(visible.begin(), visible.end(), textLess);
    // An edge needs two ends: a lone visible member yields nothing.
    if (visible.size() < 2)
        return {};
    // A hidden preferred hub hands over to the smallest visible ref id, not to the next-ranked role.
    const QString hub = visible.contains(preferredHub) ? preferredHub : visible.first();
    QList<AssertedRelationEdge> edges;
    for (const QString &refId : std::as_const(visible)) {
        // In group G with hub B and visible A, B and C this gives "G:B:A" and "G:B:C", in the text
        // order of the far end.
        if (refId != hub)
            edges.append({group.group.id + ':' + hub + ':' + refId, group.group.id, hub, refId});
    }
    return edges;
}

bool drawnBefore(const RelationGroupWithMembers &a, const RelationGroupWithMembers &b)
{
    return textLess(a.group.naturalKey, b.group.naturalKey);
}

QList<AssertedRelationEdge> make(const QList<RelationGroupWithMembers> &groups, const QSet<QString> &visibleRefIds)
{
    // Pointers into `groups` let the sort move no member lists; they hold for this call alone.
    QList<const RelationGroupWithMembers *> kept;
    for (const RelationGroupWithMembers &group : groups) {
        const auto status = group.group.status;
        if (status == RelationGroupRecord::Status::Asserted || status == RelationGroupRecord::Status::Confirmed)
            kept.append(&group);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const RelationGroupWithMembers *a, const RelationGroupWithMembers *b) {
        return drawnBefore(*a, *b);
    });
    QList<AssertedRelationEdge> edges;
    for (const RelationGroupWithMembers *group : std::as_const(kept))
        edges.append(edgesOf(*group, visibleRefIds));
    return edges;
}

} // namespace AssertedRelationEdgeProjection

} // namespace zelvo
