#pragma once

#include <QSet>
#include <QString>

#include <variant>

namespace zelvo {

/// What a transfer to another space carries: some cards, or one group.
struct CrossSpaceTransferTarget
{
    struct Cards
    {
        QSet<QString> cardIds;
        friend bool operator==(const Cards &, const Cards &) = default;
    };
    struct Group
    {
        QString groupId;
        friend bool operator==(const Group &, const Group &) = default;
    };
    std::variant<Cards, Group> target;
    friend bool operator==(const CrossSpaceTransferTarget &, const CrossSpaceTransferTarget &) = default;
};

} // namespace zelvo
