#pragma once

#include "kit/coordinator/session_coordinator_types.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// Writes the staged files of a background ingest onto a space in one write transaction: references created or
/// reused, a card for every file that has none in the space yet, laid out in masonry columns at the origin, and
/// with a group name all of them inside one new top-level group there.
namespace IngestPlacement {

struct Result
{
    QStringList refIds;
    QStringList cardIds;
    std::optional<GroupRecord> group;
    /// The canvas as it stood just before the group was made (the new cards already loose on it); no time set.
    std::optional<CanvasUndoSnapshot> beforeGrouping;
};

/// The ones among `refIds` that already have a card in the space. Reads only those references' cards (through the
/// space's index on cards by reference), not every card of the space.
QSet<QString> refIdsWithCard(Database &db, const QString &sessionId, const QStringList &refIds);

/// Throws the errors of the stores; then nothing was written. Call off the GUI thread.
Result commit(const std::shared_ptr<DatabaseQueue> &writer, const QString &sessionId,
              const std::vector<FileRefRecord> &staged, QPointF origin, const std::optional<QString> &groupName);

} // namespace IngestPlacement

} // namespace zelvo
