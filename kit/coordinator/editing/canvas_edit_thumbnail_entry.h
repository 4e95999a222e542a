#pragma once

// Where a card lands when it enters a group drawn as thumbnail tiles (or a child group of one): the dropped point
// means nothing inside a tile grid, so the card takes the lowest free window of the group's five-column masonry.

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

namespace zelvo {

class ThumbnailEntryPlacer final
{
public:
    /// `refsById`: the references the cards show (sizes). `trashedRefIds`: references whose cards are no obstacle.
    /// `cardsByGroup` is where the cards of each group stand in `cards` (`GroupReflow::cardsByGroupOf`): the members
    /// of the target and of its child groups are found without a look at every card's group.
    ThumbnailEntryPlacer(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                         const QHash<QString, FileRefRecord> &refsById, const QSet<QString> &trashedRefIds,
                         const QHash<QString, QList<qsizetype>> &cardsByGroup);

    /// The thumbnail hosts and their direct child groups; empty when no group is drawn as tiles.
    static QSet<QString> derivedTargets(const QList<GroupRecord> &groups);
    /// The card as the masonry would show it: its display mode's width, the thumbnail height and the title strip.
    static QSizeF enteringSize(const CardRecord &card, const QHash<QString, FileRefRecord> &refsById);

    /// The top-left corner of a card of `size` entering `target`. Cards in `excluded` are no obstacle. The chosen
    /// rectangle is remembered, so that later cards of the same call do not take the same slot.
    QPointF place(const GroupRecord &target, QSizeF size, const QSet<QString> &excluded);

private:
    const QList<GroupRecord> &m_groups;
    const QList<CardRecord> &m_cards;
    const QHash<QString, FileRefRecord> &m_refs;
    const QSet<QString> &m_trashedRefIds;
    const QHash<QString, QList<qsizetype>> &m_cardsByGroup;
    /// Rectangles given to earlier cards of this call, by target group.
    QHash<QString, QList<QRectF>> m_extraOccupied;
};

} // namespace zelvo
