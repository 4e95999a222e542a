// Created-file replay, the history's side: which created files a cursor move crosses, the replayer that carries
// them out on a worker, and what the history keeps of the outcome once it is back on the GUI thread.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/created_file_replayer.h"
#include "kit/coordinator/core/space_context.h"

namespace zelvo {

// The list follows the order in which the move crosses the entries: from cursor 2 to target 5 it
// holds the transitions of entries 2, 3, 4 marked true, from 5 to 2 those of 4, 3, 2 marked false.
// Entries without a created file add nothing, and a target equal to the cursor gives an empty
// list.
std::vector<CreatedFileReplayStep> CanvasHistory::createdFileReplaySteps(qint64 target) const
{
    std::vector<CreatedFileReplayStep> steps;
    const qint64 cursor = m_canvasTimelineCursor;
    if (cursor < target) {
        for (qint64 i = cursor; i < target && i < m_canvasUndoStack.size(); ++i) {
            if (const auto &transition = m_canvasUndoStack.at(i).createdFileTransition)
                steps.push_back({transition, true});
        }
    } else {
        for (qint64 i = cursor - 1; i >= target; --i) {
            // The descent starts at the cursor, so an index past the stack's end is passed over
            // here, where the redo loop simply stops.
            if (i >= m_canvasUndoStack.size())
                continue;
            if (const auto &transition = m_canvasUndoStack.at(i).createdFileTransition)
                steps.push_back({transition, false});
        }
    }
    return steps;
}

CreatedFileReplayer::Services CanvasHistory::createdFileReplayServices() const
{
    assertGuiThread();
    CreatedFileReplayer::Services services;
    services.db = m_space.db();
    services.sessionId = m_space.sessionId();
    services.files = m_space.services().fileOperations;
    services.own = m_space.services().ownFileOperations;
    services.volumeOf = m_host.volumeLookup();
    services.createEmptyFile = m_host.emptyFileCreation();
    return services;
}

// The cells are const, yet the reset goes through the transition each one points to. Cells with
// any other effect keep their transition's credentials.
void CanvasHistory::commitCreatedFileReplay(const std::vector<CreatedFileReplayCell> &cells)
{
    for (const CreatedFileReplayCell &cell : cells) {
        if (cell.effect == CreatedFileReplayEffect::Unmoved || cell.effect == CreatedFileReplayEffect::MovedBack
            || cell.effect == CreatedFileReplayEffect::Recreated)
            cell.transition->credentials = {};
    }
}

int CanvasHistory::removeFreshEmptyFile(const QString &path, qint64 device, qint64 inode, OwnFileOperations *own)
{
    return CreatedFileReplayer::removeFreshEmptyFile(path, device, inode, own);
}

} // namespace zelvo
