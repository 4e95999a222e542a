#pragma once

#include <QSet>
#include <QString>

namespace zelvo {

/// The stacking islands to lift above all others, each named through any group id or card id that belongs to it.
struct CanvasZIslandRaiseRequest
{
    QSet<QString> groupIds;
    QSet<QString> cardIds;

    bool isEmpty() const { return groupIds.isEmpty() && cardIds.isEmpty(); }

    friend bool operator==(const CanvasZIslandRaiseRequest &, const CanvasZIslandRaiseRequest &) = default;
};

} // namespace zelvo
