#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/card_status_presentation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The groups and cards of one space as the nested, sorted tree the outline panel shows. Pure: it reads only its
/// arguments and keeps nothing between calls.
namespace OutlineTree {

/// One card of the outline.
struct CardLeaf
{
    QString id;
    /// The file name of the card's reference, or "?" when the reference is unknown.
    QString title;
    std::optional<FileRefRecord::FileType> fileType;
    std::optional<CardStatusPresentation> status;

    friend bool operator==(const CardLeaf &, const CardLeaf &) = default;
};

/// One group or block of the outline.
struct GroupNode
{
    QString id;
    /// As stored; an empty name stays empty.
    QString name;
    /// The cards of the whole subtree.
    int cardCount = 0;
    QList<GroupNode> subgroups;
    /// The cards lying directly in this group.
    QList<CardLeaf> cards;

    /// All fields, the lists element by element.
    friend bool operator==(const GroupNode &a, const GroupNode &b);
};

struct Snapshot
{
    QList<GroupNode> groups;
    /// Cards in no group of the outline (none, or one that does not exist).
    QList<CardLeaf> looseCards;

    bool isEmpty() const { return groups.isEmpty() && looseCards.isEmpty(); }
    friend bool operator==(const Snapshot &a, const Snapshot &b);
};

/// Builds the tree. A group whose parent does not exist is a root; groups caught in a parent cycle are reachable
/// from no root and are left out with their cards. Every list is ordered by name (or title) the way a file browser
/// orders names, ties by id in code-point order.
Snapshot build(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
               const QHash<QString, FileRefRecord> &refsById, const QSet<QString> &pendingCardIds);

/// A change key of the selection's place in the hierarchy: one entry per selected card ("card>group>parent>…") and
/// one for the selected group ("group>parent>…"), sorted. A parent chain stops before an id would repeat, and after
/// an id that names no group.
QStringList placementFingerprint(const QSet<QString> &selectedCardIds, const std::optional<QString> &selectedGroupId,
                                 const QList<GroupRecord> &groups, const QList<CardRecord> &cards);

} // namespace OutlineTree

} // namespace zelvo
