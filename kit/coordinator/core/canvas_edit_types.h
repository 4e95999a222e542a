#pragma once

// Values that the canvas reports to the coordinator's editing operations.

#include "kit/canvas_model/card_move.h"
#include "kit/database/association_record.h"
#include "kit/database/card_record.h"

#include <QRectF>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The group a card should belong to; none makes it loose.
struct CardGroupChange
{
    QString cardId;
    std::optional<QString> targetGroupId;
    friend bool operator==(const CardGroupChange &, const CardGroupChange &) = default;
};

/// The frame a group was dropped at.
struct GroupMove
{
    QString groupId;
    QRectF frame;
    friend bool operator==(const GroupMove &, const GroupMove &) = default;
};

/// What drawing a link between two cards gave: a new link, or the one the two files already had.
struct AssociationCreateOutcome
{
    enum class Kind { Created, Existing };
    Kind kind = Kind::Created;
    AssociationRecord record;
    friend bool operator==(const AssociationCreateOutcome &, const AssociationCreateOutcome &) = default;
};

/// The cards an assignment resolved to, in order, with its lane.
struct PlannedSlotEntry
{
    std::optional<QString> stage;
    QList<CardRecord> cards;
};

/// A resolved slot assignment, ready to be carried out as one step.
struct SlotPlan
{
    QString blockId;
    QList<PlannedSlotEntry> planned;
    /// Child groups of a calendar block moved whole to a day.
    QList<std::pair<QString, std::optional<QString>>> groupMoves;
    /// Cards that are not in the block yet.
    QStringList bringIn;
    QString label;
};

} // namespace zelvo
