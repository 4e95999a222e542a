#pragma once

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// What the current selection of a space is. One case of the variant, in the order of precedence below.
struct SelectionKind
{
    struct SpatialSelection
    {
        QSet<QString> groupIds;
        QSet<QString> cardIds;
        friend bool operator==(const SpatialSelection &, const SpatialSelection &) = default;
    };
    struct SingleCard
    {
        QString cardId;
        friend bool operator==(const SingleCard &, const SingleCard &) = default;
    };
    struct MultiCard
    {
        QSet<QString> cardIds;
        friend bool operator==(const MultiCard &, const MultiCard &) = default;
    };
    struct Group
    {
        QString groupId;
        friend bool operator==(const Group &, const Group &) = default;
    };
    struct Association
    {
        QString associationId;
        friend bool operator==(const Association &, const Association &) = default;
    };
    struct None
    {
        friend bool operator==(const None &, const None &) = default;
    };
    using Value = std::variant<SpatialSelection, SingleCard, MultiCard, Group, Association, None>;

    Value value = None{};

    /// The kind of the selection fields: a non-empty spatial selection (with the selected cards), else a selected
    /// association, else a selected group, else the selected cards (none, one or several).
    static SelectionKind of(const QSet<QString> &selectedCardIds, const std::optional<QString> &selectedGroupId,
                            const QSet<QString> &spatialSelectionGroupIds,
                            const std::optional<QString> &selectedAssociationId);

    /// The flow or calendar block that the whole selection lies in: the selected group's block when a group is
    /// selected (cards are then not consulted); else the one block that every spatially selected group and every
    /// selected card lies in. Nothing for a loose card, mixed blocks, a group outside any block, or a chain of more
    /// than `maxBlockSearchDepth` groups. Selected card ids that name no card are ignored.
    static std::optional<QString> selectedBlockId(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                                  const std::optional<QString> &selectedGroupId,
                                                  const QSet<QString> &selectedCardIds,
                                                  const QSet<QString> &spatialSelectionGroupIds);

    /// How many groups, the start included, the search for an enclosing block examines.
    static constexpr int maxBlockSearchDepth = 8;

    friend bool operator==(const SelectionKind &, const SelectionKind &) = default;
};

} // namespace zelvo
