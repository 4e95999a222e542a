#pragma once

#include "kit/coordinator/session_coordinator_types.h"
#include "kit/coordinator/watching/staged_added_paths.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// Writes the files and folders a user chose to add to a space, off the GUI thread: the chosen files as loose cards
/// in a roughly square block, each folder as a block of five columns gathered into a group named after it. Each part
/// is one write transaction (a reference is never saved without its card), and each lands at the origin unless it
/// would cover what the canvas shows then; it goes below all of it instead. The parts are written in order, up to
/// the first that fails or finds the space archived.
struct AddedPathsPlacement
{
    /// One written part: the chosen files, or one folder.
    struct Part
    {
        /// Every staged file's reference as saved, in staged order (files the space shows already included).
        std::vector<FileRefRecord> refs;
        /// The new cards, in placement order; files the space shows already get none.
        QStringList cardIds;
        /// A folder's name as read from the disk (the group's name is this, trimmed).
        QString folderName;
        /// The folder's group; none for the files, and for a folder without new cards or without a usable name.
        std::optional<QString> groupId;
        /// A folder's: the canvas as it stood before anything of the folder was written, stamped with the time of
        /// the request (what one undo of the folder's step restores).
        std::optional<CanvasUndoSnapshot> before;
        /// The folder's new cards as they stand in its group, in placement order (what a redo brings back).
        std::vector<CardRecord> groupedCards;
    };

    /// The chosen files, once written (also when each of them had a card already).
    std::optional<Part> files;
    /// The folders written, in the order chosen.
    std::vector<Part> folders;
    /// The space was archived before a part could be written: that part and the ones after it were not.
    bool archived = false;
    /// The write of a part failed: nothing of that part was written, nor of the parts after it.
    std::exception_ptr error;

    /// Writes what `staged` holds (whose files were read without error). `beforeWrite`, when given, runs before the
    /// first write (a seam for tests). Never throws: a failure lands in `error`. Runs on a worker.
    static AddedPathsPlacement write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                     const StagedAddedPaths &staged, QPointF origin, const QDateTime &capturedAt,
                                     const std::function<void()> &beforeWrite = {});
};

} // namespace zelvo
