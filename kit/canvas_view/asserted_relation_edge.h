#pragma once

#include "kit/canvas_view/association_edge_layer.h"
#include "kit/database/relation_group_with_members.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelvo {

/// One dashed edge of a detected relation: from the group's hub member to one other visible member.
struct AssertedRelationEdge
{
    /// Group id, hub ref id and member ref id joined by ":".
    QString id;
    QString groupId;
    QString fromRefId;
    QString toRefId;

    friend bool operator==(const AssertedRelationEdge &, const AssertedRelationEdge &) = default;
};

size_t qHash(const AssertedRelationEdge &edge, size_t seed = 0) noexcept;

/// What the canvas keeps for one relation edge across updates.
struct AssertedEdgeState
{
    const QString id;
    const QString groupId;
    const QString fromRefId;
    const QString toRefId;
    const AssociationEdgeLayer::LineStyle lineStyle = AssociationEdgeLayer::LineStyle::Asserted;
    bool isHidden = true;
    bool dimmed = false;
};

/// Which edges the relation groups yield among the files visible on the canvas: each asserted or confirmed group is
/// a star from one hub member to every other visible member.
namespace AssertedRelationEdgeProjection {

QList<AssertedRelationEdge> make(const QList<RelationGroupWithMembers> &groups, const QSet<QString> &visibleRefIds);
/// The edges of one group, whatever its status: what `make` yields for it.
QList<AssertedRelationEdge> edgesOf(const RelationGroupWithMembers &group, const QSet<QString> &visibleRefIds);
/// Whether the edges of `a` come before those of `b` (by natural key; equal keys keep the groups' order).
bool drawnBefore(const RelationGroupWithMembers &a, const RelationGroupWithMembers &b);

} // namespace AssertedRelationEdgeProjection

} // namespace zelvo
