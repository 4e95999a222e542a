#pragma once

// The disk side of created-file replay, for a worker thread: it proves, trashes, brings back and re-creates the
// files that canvas steps created, and collects what the canvas is to be told.

#include "kit/coordinator/core/created_file_replay.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/store/canvas_placement_state.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class DatabaseQueue;
class OwnFileOperations;
class SafeFileOperations;

/// A canvas hint that a replay asks for, in the order the replay met it.
struct CreatedFileReplayHint
{
    QString hint;
    std::optional<ReportedError> reason;
};

/// Replays the created files of one cursor move. Made on the GUI thread with copies of what it reads, used on one
/// worker thread: it touches no QObject. The transitions it is given are its own copies; their credentials are
/// updated as the replays go, and the caller hands them back to the history on the GUI thread.
class CreatedFileReplayer final
{
public:
    struct Services
    {
        std::shared_ptr<DatabaseQueue> db;
        QString sessionId;
        std::shared_ptr<SafeFileOperations> files;
        std::shared_ptr<OwnFileOperations> own;
        VolumeLookup volumeOf;
        CreateEmptyFileExclusively createEmptyFile;
    };

    explicit CreatedFileReplayer(Services services);

    /// Replays every step in order; on the first failure reports it, reverses the replays already done and answers
    /// false. `cells` gets the replays done (empty after a failure).
    bool replay(const std::vector<CreatedFileReplayStep> &steps, std::vector<CreatedFileReplayCell> &cells);
    /// Takes back the replays in `cells`, last first.
    void compensate(const std::vector<CreatedFileReplayCell> &cells);

    /// The card placements that go with the replays done: the card of a file that came back returns as the
    /// destination has it, the card of a trashed file leaves.
    static std::vector<CanvasPlacementState> cardSteps(const std::vector<CreatedFileReplayCell> &cells,
                                                       const CanvasUndoSnapshot &destination);

    /// The hints to show, in order.
    const std::vector<CreatedFileReplayHint> &hints() const { return m_hints; }
    /// A redo found the created file's path taken: the redo region is to go.
    bool dropsRedoRegion() const { return m_dropsRedoRegion; }

    /// Removes the item at `path` only while it is the empty regular file with this device and inode; 0 or an errno.
    /// The removal is recorded in `own` first, when given, so the folder watcher knows it for ours.
    static int removeFreshEmptyFile(const QString &path, qint64 device, qint64 inode, OwnFileOperations *own = nullptr);

private:
    CreatedFileReplayResult trashCreatedFile(CanvasCreatedFileTransition &transition);
    /// `recreated` gets the device and inode of a file the redo had to create anew.
    CreatedFileReplayResult restoreCreatedFile(CanvasCreatedFileTransition &transition,
                                               std::pair<qint64, qint64> *recreated = nullptr);
    void report(const CreatedFileReplayFailure &failure);
    bool isCreatedFileStillAtOriginalPath(const CanvasCreatedFileTransition &transition,
                                          const std::optional<QString> &liveVolume) const;
    InodePathLookup locateTrashedItem(const CanvasCreatedFileTransition &transition) const;
    void writeCreatedFileRefAfterMove(const CanvasCreatedFileTransition &transition);
    void markCreatedFileRefTrashed(const CanvasCreatedFileTransition &transition);
    void showHint(const QString &hint, const std::optional<ReportedError> &reason = {});

    Services m_services;
    std::vector<CreatedFileReplayHint> m_hints;
    bool m_dropsRedoRegion = false;
};

} // namespace zelvo
