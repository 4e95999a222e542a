#pragma once

// What a card move works out before its recorded step: the rows read once, the effective changes, the z values of
// cards arriving in groups and the lanes of blocks the cards land in.

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// Cards dropped into one lane of one block.
struct FlowDropPlan
{
    QString blockId;
    std::optional<QString> stage;
    std::optional<QString> stageName;
    QSet<QString> cardIds;
    qint64 insertAt = 0;
    bool isReorder = false;
};

/// Everything a move works out before its step: read once, used by the step body.
struct CardMovePlan
{
    QList<CardRecord> cards;
    QList<GroupRecord> groups;
    QHash<QString, qsizetype> cardIndex;
    QHash<QString, qsizetype> groupIndex;
    /// Where the cards of each group stand in `cards`, when the kept rows filed them.
    std::optional<QHash<QString, QList<qsizetype>>> cardsByGroup;
    QList<CardMove> placements;
    QList<CardGroupChange> changes; // effective: the last change of each card
    QHash<QString, std::optional<QString>> lastTarget;
    QHash<QString, qint64> overrides;
    QList<FlowDropPlan> lanePlans;
    bool asksRaise = false;
    CanvasZIslandRaiseRequest raise;

    const CardRecord *card(const QString &id) const
    {
        const auto it = cardIndex.constFind(id);
        return it == cardIndex.constEnd() ? nullptr : &cards[*it];
    }
    const GroupRecord *group(const std::optional<QString> &id) const
    {
        if (!id)
            return nullptr;
        const auto it = groupIndex.constFind(*id);
        return it == groupIndex.constEnd() ? nullptr : &groups[*it];
    }
    std::optional<QString> finalGroupId(const QString &cardId) const
    {
        if (const auto it = lastTarget.constFind(cardId); it != lastTarget.constEnd())
            return *it;
        if (const CardRecord *stored = card(cardId))
            return stored->groupId;
        return std::nullopt;
    }
    std::optional<QString> rootGroupId(const std::optional<QString> &groupId) const
    {
        const GroupRecord *found = group(groupId);
        if (!found)
            return std::nullopt;
        return found->parentId ? *found->parentId : found->id;
    }
    qint64 persistedZOrder(const CardMove &placement) const
    {
        if (asksRaise && raise.cardIds.contains(placement.cardId) && !finalGroupId(placement.cardId)) {
            if (const CardRecord *stored = card(placement.cardId))
                return stored->zOrder; // the store's raise lifts its island
        }
        return overrides.value(placement.cardId, placement.zOrder);
    }
};

} // namespace zelvo
