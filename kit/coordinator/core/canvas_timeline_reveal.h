#pragma once

// What a history restore brought back or changed, and where on the canvas that lies.

#include "kit/coordinator/core/canvas_timeline_restore_hooks.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/database/file_ref_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zelvo {

struct RestoredMutationContent
{
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    friend bool operator==(const RestoredMutationContent &, const RestoredMutationContent &) = default;
};

/// The snapshot's versions of the groups that are new or differ from `currentGroups`, and of the cards that exist in
/// `currentCards` and differ, in snapshot order. Excluded ids drop their groups and cards, and an excluded group also
/// drops the cards of its own and of its direct child groups.
RestoredMutationContent restoredMutationContent(const CanvasUndoSnapshot &snapshot,
                                                const QList<GroupRecord> &currentGroups,
                                                const QList<CardRecord> &currentCards,
                                                const QSet<QString> &excludingIds);

/// The frames of those groups and cards that the restored state draws (hidden ones left out), top to bottom, then
/// left to right, then by id. Groups keep their stored frame; cards take their position and render size.
QList<CanvasRevealTarget> visibleRevealTargets(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                               const CanvasUndoSnapshot &restored,
                                               const QHash<QString, FileRefRecord> &refsById);

} // namespace zelvo
