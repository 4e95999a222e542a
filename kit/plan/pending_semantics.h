#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "kit/plan/resolved_destination.h"

#include <vector>

namespace zelvo {

struct CardRecord;
struct FileRefRecord;
struct GroupRecord;

/// Which cards still wait for a move to their group's destination.
namespace PendingSemantics {

/// The cards whose group moves its files to a destination (action move, non-empty destination) and whose live file
/// reference ("ok" or "relocated") does not already sit in that destination under its current name. A destination
/// reached through a symbolic link counts as the folder it leads to: both sides are compared by the real path of
/// their nearest existing ancestor, through `realPath` (empty: as written). Cards without a group, or whose
/// reference is not in `refsById`, are never pending.
QSet<QString> pendingCardIds(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById,
                             const ResolvedDestination::RealPath &realPath = &ResolvedDestination::liveRealPath);
/// The same for the records of a snapshot, read where they stand.
QSet<QString> pendingCardIds(const QList<CardRecord> &cards, const QList<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById,
                             const ResolvedDestination::RealPath &realPath = &ResolvedDestination::liveRealPath);

} // namespace PendingSemantics

} // namespace zelvo
