#pragma once

// The files a rename offers to the rename skills and to the template preview, one item per file of the cards in
// scope, built from the canvas snapshot and the files' understanding.

#include "kit/skills/rename_item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
struct CanvasSnapshot;
struct UnderstandingFacts;

namespace RenameItems {

/// The items of the chosen cards (all cards when `cardIds` is none; an empty set gives none), in snapshot order: the
/// first card of a file counts, a card whose reference the snapshot lacks is left out. Names, extension, type and
/// modification time come from the reference's current path; topic, purpose and summary from `understandings`.
QList<RenameItem> build(const CanvasSnapshot &snapshot, const QHash<QString, UnderstandingFacts> &understandings,
                        const std::optional<QSet<QString>> &cardIds);

/// The same with the understanding of the snapshot's files read in one read; none when that read fails (logged) or
/// the space has no cards. Worker-safe: it touches no QObject.
QList<RenameItem> read(const std::shared_ptr<DatabaseQueue> &db, const CanvasSnapshot &snapshot,
                       const std::optional<QSet<QString>> &cardIds);

} // namespace RenameItems

} // namespace zelvo
