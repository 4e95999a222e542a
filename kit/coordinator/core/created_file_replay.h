#pragma once

// What replaying a file-creating canvas step did to the disk, or why it could not.

#include "kit/coordinator/session_coordinator_types.h"

#include <QString>

#include <memory>
#include <variant>

namespace zelvo {

/// What one replay of a created file did.
enum class CreatedFileReplayEffect {
    /// An undo moved the file to the Trash.
    Trashed,
    /// An undo found no file it could prove to be the created one, and forgot the credentials.
    Skipped,
    /// An undo found the path empty or holding another file, and left everything as it was.
    AlreadyTrashed,
    /// A redo found the file already back at its path.
    Unmoved,
    /// A redo moved the file back from the Trash.
    MovedBack,
    /// A redo created a new empty file.
    Recreated,
};

/// Why a replay could not be carried out.
struct CreatedFileReplayFailure
{
    struct TrashFailed
    {
        int code = 0;
        friend bool operator==(const TrashFailed &, const TrashFailed &) = default;
    };
    struct Occupied
    {
        QString name;
        friend bool operator==(const Occupied &, const Occupied &) = default;
    };
    struct TrashLocationUnknown
    {
        QString name;
        friend bool operator==(const TrashLocationUnknown &, const TrashLocationUnknown &) = default;
    };
    struct RestoreFailed
    {
        QString directory;
        int code = 0;
        friend bool operator==(const RestoreFailed &, const RestoreFailed &) = default;
    };
    struct RefWriteFailed
    {
        QString error;
        friend bool operator==(const RefWriteFailed &, const RefWriteFailed &) = default;
    };

    std::variant<TrashFailed, Occupied, TrashLocationUnknown, RestoreFailed, RefWriteFailed> value;

    /// A readable rendering for the log.
    QString description() const;
    friend bool operator==(const CreatedFileReplayFailure &, const CreatedFileReplayFailure &) = default;
};

/// The effect of a replay, or its failure.
using CreatedFileReplayResult = std::variant<CreatedFileReplayEffect, CreatedFileReplayFailure>;

/// One replay that succeeded within the current cursor move, with the credentials from before it.
struct CreatedFileReplayCell
{
    std::shared_ptr<CanvasCreatedFileTransition> transition;
    CreatedFileReplayEffect effect = CreatedFileReplayEffect::Skipped;
    CanvasCreatedFileCredentials priorCredentials;
    /// The device and inode of the file a `Recreated` replay made, so that only that file is ever taken back.
    qint64 recreatedDevice = 0;
    qint64 recreatedInode = 0;
};

/// A created-file transition to replay, forward (redo) or backward (undo).
struct CreatedFileReplayStep
{
    std::shared_ptr<CanvasCreatedFileTransition> transition;
    bool forward = false;
};

/// Where an item with a given inode is.
struct InodePathLookup
{
    enum class Kind { Found, NotFound, Indeterminate };
    Kind kind = Kind::Indeterminate;
    QString path;
    static InodePathLookup found(QString path) { return {Kind::Found, std::move(path)}; }
    static InodePathLookup notFound() { return {Kind::NotFound, {}}; }
    static InodePathLookup indeterminate() { return {Kind::Indeterminate, {}}; }
};

} // namespace zelvo
