// Watching the space's folders and the files that arrive in them: merging, ignoring, reverting, cancelling ingest.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"

#include <algorithm>
#include <functional>

namespace zelvo {

using namespace command_json;

namespace {

/// The given paths, or every pending one when none are given.
QStringList pathsOrPending(const CommandSpace &space, const CommandArguments &arguments)
{
    // Leaving the key out and giving an empty list are different requests: without "paths" the
    // caller gets every pending file, while {"paths": []} yields an empty list and so names no
    // file at all.
    if (!arguments.contains("paths")) {
        // The set belongs to the space and can change as files are merged or ignored. The list
        // built from it is a copy, so the paths handed to the action stay put while it runs.
        const QSet<QString> &pending = space.watching().pendingNewFilePaths();
        return QStringList(pending.cbegin(), pending.cend());
    }
    // Passing through a set drops duplicates and the caller's order: ["b", "a", "b"] comes back as
    // two paths in no fixed order.
    const QSet<QString> paths = arguments.idSet("paths");
    return QStringList(paths.cbegin(), paths.cend());
}

// Shared ending of the merge and ignore commands: runs the action, waits for its writing and the
// reload, then counts. A caller thus sees the space after its own change, not the snapshot from
// before it.
json cardCountAfter(CommandSpace &space, const std::function<void()> &run)
{
    // The action is called here and not kept, which is why the callers' lambdas may capture their
    // local paths by reference.
    run();
    // A merge of a few files is written on a worker, and its cards reach the snapshot through a reload off the GUI
    // thread.
    for (int round = 0; round < 20 && space.watching().isMergeWriting(); ++round)
        space.settle();
    // Has to come after the rounds above: a reload waited for before the merge is written would
    // not hold its cards.
    space.awaitSnapshotReload();
    // The rounds are bounded, so these figures describe the space as it stands now. "ingesting"
    // tells the caller that an ingest is still under way and the card count may yet grow.
    return json{{"cards", space.publisher().snapshot().cards.size()},
                {"pending", space.watching().pendingNewFilePaths().size()},
                {"ingesting", space.watching().ingestProgress().has_value()}};
}

// Reads the watching state without settling or waiting first, so it can be asked in the middle of
// an ingest to follow its progress.
json pendingState(const CommandSpace &space)
{
    const QSet<QString> &pending = space.watching().pendingNewFilePaths();
    QStringList paths(pending.cbegin(), pending.cend());
    // A QSet has no stable order, and it may differ between two runs of the program. Sorting gives
    // the same answer for the same pending files.
    std::sort(paths.begin(), paths.end());
    json list = json::array();
    for (const QString &path : paths)
        list.push_back(text(path));
    json result{{"paths", list},
                {"arrivalGeneration", space.watching().newFileArrivalGeneration()},
                {"toastVisible", space.watching().newFileToastVisible()},
                {"scanTruncated", space.watching().newFileScanTruncated()},
                {"watching", bool(space.watching().watcher())},
                {"archived", space.editGate().isArchived()}};
    // The "ingest" key is there only while an ingest reports progress; its absence, not a zero
    // total, means that none is running.
    if (const auto &progress = space.watching().ingestProgress())
        result["ingest"] = json{{"done", progress->done},
                                {"total", progress->total},
                                {"phase", progress->phase == IngestProgress::Phase::Reading ? "reading" : "placing"}};
    // Likewise left out until there is an ignore outcome to tell of, so "revertFailed" is not
    // reported without the ignore it belongs to.
    if (const auto &outcome = space.watching().lastIgnoreOutcome())
        result["lastIgnore"] = json{{"files", sortedIds(outcome->ignoredFilePaths)},
                                    {"directories", sortedIds(outcome->ignoredDirectories)},
                                    {"revertFailed", space.watching().lastIgnoreRevertFailed()}};
    return result;
}

} // namespace

void registerWatchingCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Folders are watched, and new files taken in, only while the space takes changes.
    const CommandSpec::Availability takesChanges = [](const SessionCoordinator &space) {
        // Passes on the gate's own answer, so the reason given for a refusal is the one the gate
        // gives for order changes.
        return spaceEditGate(space).orderChangeAvailability();
    };
    const ArgumentSchema somePaths({optionalArgument("paths", T::Ids)}, R"({"paths": ["/home/me/in/a.txt"]})");

    registry.add({
        .id = "watch",
        .area = CommandArea::Watching,
        .availability = takesChanges,
        .run = [](CommandSpace &space, const CommandArguments &) {
            WatchAndIngest &watching = space.watching();
            watching.startWatching();
            // The watcher is installed once its set-up, read on a worker, is in.
            for (int round = 0; round < 20 && watching.isStartingWatch(); ++round)
                space.settle();
            // Reports the watcher actually found after the wait. If the set-up brought none, or is
            // not in after 20 rounds, the answer is false and no error is thrown.
            return json{{"watching", bool(watching.watcher())}};
        },
    });
    // Unlike "watch", this command sets no availability, so the edit gate is not consulted before
    // watching is stopped.
    registry.add({
        .id = "stopWatching",
        .area = CommandArea::Watching,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.watching().stopWatching(false);
            return json::object();
        },
    });
    registry.add({
        .id = "pending",
        .area = CommandArea::Watching,
        .run = [](CommandSpace &space, const CommandArguments &) { return pendingState(space); },
    });
    registry.add({
        .id = "merge",
        .area = CommandArea::Watching,
        .arguments = somePaths,
        .availability = takesChanges,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Resolved before the merge starts: with no "paths", the files pending at this moment
            // are merged, and one that arrives later stays for another call.
            const QStringList paths = pathsOrPending(space, arguments);
            return cardCountAfter(space, [&] { space.watching().mergeNewFiles(paths); });
        },
    });
    registry.add({
        .id = "mergeGroup",
        .area = CommandArea::Watching,
        .arguments = ArgumentSchema({optionalArgument("paths", T::Ids), requiredArgument("directory", T::Text)},
                                    R"({"paths": ["/home/me/in/a.txt"], "directory": "/home/me/in"})"),
        .availability = takesChanges,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The directory is passed on beside the paths and does not filter them; without
            // "paths", every pending file goes into the group call, wherever it lies.
            const QStringList paths = pathsOrPending(space, arguments);
            const QString directory = arguments.text("directory");
            return cardCountAfter(space,
                                  [&] { space.watching().mergeNewFilesAsGroup(paths, directory); });
        },
    });
    registry.add({
        .id = "ignore",
        .area = CommandArea::Watching,
        .arguments = somePaths,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const QStringList paths = pathsOrPending(space, arguments);
            return cardCountAfter(space, [&] { space.watching().ignoreNewFiles(paths); });
        },
    });
    registry.add({
        .id = "ignoreDirectory",
        .area = CommandArea::Watching,
        .arguments = ArgumentSchema({requiredArgument("path", T::Text)}, R"({"path": "/home/me/in/tmp"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const QString path = arguments.text("path");
            return cardCountAfter(space, [&] { space.watching().ignoreDirectory(path); });
        },
    });
    // Takes no paths, since it works on the last ignore alone. The flag is read after the revert,
    // so it speaks of this attempt.
    registry.add({
        .id = "revert",
        .area = CommandArea::Watching,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.watching().revertLastIgnore();
            return json{{"revertFailed", space.watching().lastIgnoreRevertFailed()}};
        },
    });
    registry.add({
        .id = "cancelIngest",
        .area = CommandArea::Watching,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The answer is read straight after the cancel, with no settling in between, so it
            // shows the progress state the cancel itself leaves.
            space.watching().cancelIngest();
            return json{{"ingesting", space.watching().ingestProgress().has_value()}};
        },
    });
}

} // namespace zelvo
