#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace zelvo {

struct CardRecord;
struct FileRefRecord;
struct GroupRecord;

/// Which cards still wait for a move to their group's destination.
namespace PendingSemantics {

/// The cards whose group moves its files to a destination (action move, non-empty destination) and whose live file
/// reference ("ok" or "relocated") does not already sit in that destination under its current name. Cards without
/// a group, or whose reference is not in `refsById`, are never pending.
QSet<QString> pendingCardIds(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById);

} // namespace PendingSemantics

} // namespace zelvo
