#pragma once

// What a command (and the agent's read context) sees of the files of an open space: the files the canvas shows and
// what is understood of them.

#include "kit/database/file_ref_record.h"
#include "kit/store/understanding_facts.h"

#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

class SessionStore;
struct CanvasSnapshot;

/// The files of the canvas's cards in card order, each once, then the files without a card that are not in the
/// Trash, by id. A file with a card is there whatever its status.
QList<FileRefRecord> canvasVisibleRecords(const CanvasSnapshot &snapshot);

/// The understanding facts of the files, read in one transaction; empty without files, and empty (logged) when the
/// read fails. Reads the database: never on the GUI thread.
QHash<QString, UnderstandingFacts> understandingFacts(const SessionStore &store, const QList<FileRefRecord> &records);

} // namespace zelvo
