#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

/// Applies the block layout to every calendar block of a space: the stored records keep only each member's day and
/// order; this turns them into the block's size, its members' places and the calendar-derived group fields.
namespace CalendarBlockProjection {

struct Projection
{
    /// The groups in input order: `isCalendarRow` set, calendar stages derived, calendar blocks and their member
    /// groups sized and placed.
    QList<GroupRecord> groups;
    /// The cards in input order, members of calendar blocks (and of their member groups) placed.
    QList<CardRecord> cards;
};

/// A pure function of its inputs. Every day comparison is on day texts, so no time zone enters.
Projection project(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                   const QHash<QString, FileRefRecord> &refsById);

} // namespace CalendarBlockProjection

} // namespace zelvo
