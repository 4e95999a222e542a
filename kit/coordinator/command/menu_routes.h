#pragma once

// The decisions that the organize and relocate verbs of the menus run through the command pipeline: each is the
// decision the command bar's agent would have made for the same request.

#include "kit/agent/router_decision.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// A menu verb's decision and the cards that stand for the selection while it is produced (none: the canvas's).
struct MenuToolDecision
{
    RouterDecision decision;
    std::optional<QSet<QString>> selectionOverride;
};

namespace MenuDecisions {

/// "smart-organize" over the whole space.
MenuToolDecision organizeSpace();
/// "smart-organize" over the chosen cards.
MenuToolDecision organizeCards(const QSet<QString> &cardIds);
/// "smart-organize" of one group over the whole space: a plain group or calendar is split, a flow block's cards
/// get stage proposals.
MenuToolDecision splitGroup(const QString &groupId);
/// "partition" of the group's member cards by the dimension, as child groups of it.
MenuToolDecision splitByDimension(const QString &groupId, PartitionDimension dimension,
                                  const QSet<QString> &memberCardIds);
/// "relocate" of the space's loose cards.
MenuToolDecision relocateSpace();
/// "relocate" of the chosen cards.
MenuToolDecision relocateCards(const QSet<QString> &cardIds);

} // namespace MenuDecisions

} // namespace zelvo
