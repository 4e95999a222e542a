#pragma once

// What the agent reads of the open space besides its snapshot: the file rows of the canvas, and what is understood of
// them.

#include "kit/database/file_ref_record.h"
#include "kit/store/understanding_facts.h"

#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

struct CanvasSnapshot;
class SessionStore;

/// The file rows the canvas shows: first each card's file in card order (each once, whatever its status), then the
/// snapshot's other files that are not in the Trash, by id.
QList<FileRefRecord> agentCanvasVisibleRecords(const CanvasSnapshot &snapshot);

/// The understanding of each record as predicates see it, in one read; empty without records. A failed read is
/// logged and reads as nothing: the understanding only enriches what the agent sees. Blocks on the database: call it
/// on a worker.
QHash<QString, UnderstandingFacts> agentUnderstandingFacts(const SessionStore &store,
                                                          const QList<FileRefRecord> &records);

} // namespace zelvo
