#pragma once

#include "kit/apply/apply_engine.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileops/trash_membership.h"

#include <QSet>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvo {

class Clock;
class Database;
class OwnFileOperations;

/// The engine's state and the steps that its operations share. No transaction ever spans a file operation. Outside
/// a run every database step is its own transaction. During a run (`runItems`) the outcomes of items and their
/// reference updates are held back and committed in groups (see `CommitGroup`); a write that protects a file
/// operation still to come ("trashed_path", the started mark of a copy) commits, with everything held before it,
/// before that operation starts. With a write-ahead log a run's commits are relaxed (synced at the log's next
/// checkpoint, kept by a crash of the process); only those protecting writes are synced before the operation starts.
struct ApplyEngine::Impl
{
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<SafeFileOperations> files;
    std::shared_ptr<Clock> clock;
    /// The record of our own file operations that the folder watchers read.
    std::shared_ptr<OwnFileOperations> ownOperations;
    ProgressHandler progress;

    /// The items of the last run, each as the run left it, in the plan's order, while `keepRanItems` is set; dropped
    /// (nothing kept) as soon as the run writes an item other than the one it is at, or stops before the end.
    bool keepRanItems = false;
    struct RanItems
    {
        QString planId;
        std::vector<PlanItemRecord> items;
        /// The run went through every item of the plan without stopping.
        bool ranThrough = false;
        /// ... and the plan's rows, counted at its end, agree.
        bool complete = false;
    };
    mutable std::optional<RanItems> ranItems;
    /// Marks the kept items of the plan as complete when the run went through all of them and the rows' counts
    /// agree with theirs; drops them otherwise.
    void confirmRanItems(const PlanRecord &plan, const ExecutionReport &report) const;
    /// Keeps a copy of the item as the run leaves it, while items are kept.
    void keepRanItem(const PlanItemRecord &item) const;

    QDateTime clockNow() const;
    OwnFileOperations &own() const { return *ownOperations; }

    // Grouped commits -------------------------------------------------------------------------------------------
    /// Writes of a run held back for one transaction. A group is committed when it holds `maxItems` items (while no
    /// copies wait for their volume's sync, which have bounds of their own) or `maxAge` has passed since its first
    /// write (on the engine's clock), before anything reads what it holds, before a write that must be durable ahead
    /// of a file operation, and when the run ends. A run cut short loses at most
    /// the outcomes of the group's items; their files are where the operations left them, and the next run or
    /// start-up recovery judges each pending item by identity, as after a stop between a rename and its row.
    struct CommitGroup
    {
        static constexpr int maxItems = 256;
        static constexpr qint64 maxAgeMilliseconds = 50;
        /// How many copies may wait in their temporaries for one sync of their volume and of their folders. More
        /// than `maxItems`: a sync of a disk costs about as much for a few files as for many, while what a stop loses
        /// of them is only copies to make again.
        static constexpr int maxDeferredMoves = 1024;
        /// How many items a run reads at once, with their references: the started marks of a batch's copies are
        /// committed together, in one synced commit ahead of its first copy, so a batch as large as the copies that
        /// wait for one sync costs one synced commit for its marks, not one per group of `maxItems`.
        static constexpr int batchItems = maxDeferredMoves;
        /// How long copies may wait in their temporaries for one sync of their volume (at most `maxDeferredMoves`):
        /// longer than a group's other writes, as each finish syncs the volume and the folders (a volume's sync goes
        /// through all its files written or removed lately, by anyone, so on a busy disk it costs tens of
        /// milliseconds however few the copies), while what a stop loses of them is only copies to make again, their
        /// sources being in place. Their items' progress is reported when they finish, so at least once this often.
        static constexpr qint64 maxDeferredAgeMilliseconds = 1000;
        /// "(?, ?, ...)" with `maxItems` parameters: the id list of the run's statements about a group's items.
        static const QString &idList();

        QString planId;
        std::vector<std::function<void(Database &)>> writes;
        /// References whose rows a held write changes: reading one of them commits the group first.
        QSet<QString> refIds;
        int items = 0;
        qint64 openedAt = 0;
        /// References of the next items, read together in one transaction; an entry goes when a held write
        /// changes its row.
        QHash<QString, std::optional<FileRefRecord>> refsAhead;
        /// The batch of items being run, and the running item's index in it.
        const std::vector<PlanItemRecord> *batch = nullptr;
        size_t position = 0;
        /// Destination folders the run has copied into (across volumes, or an export).
        QSet<QString> copyFolders;
        /// Items whose started mark was committed ahead of their turn, with an earlier copy's mark.
        QSet<QString> markedAhead;
        /// Failed items of the batch that a retry runs again: on record as pending (in flight) from before the
        /// batch's first file operation until their own outcome is written, so that recovery judges them as it
        /// judges any pending item. Each with its record as it was, to be written back if the run does not reach it.
        QHash<QString, PlanItemRecord> retriedAhead;
        /// Items whose outcome is a plain "done" at `doneAt` (no error, nothing sent to the Trash, no folder made),
        /// held for one statement: most items of a run end so. They take their place among the held writes as one
        /// write when any other write of plan rows is held, and when the group commits.
        QStringList doneIds;
        QDateTime doneAt;

        /// Moves of files across volumes whose copies wait in their temporaries, unsynced and unnamed, to be finished
        /// together (`finishDeferredMoves`): the items' outcomes are written only then.
        struct DeferredMove
        {
            PlanItemRecord item;
            SafeFileOperations::PendingMove move;
            QStringList createdDirs;
            QDateTime now;
            /// The item's place in the run, for its progress.
            int position = 0;
        };
        std::vector<DeferredMove> deferredMoves;
        /// The volumes the deferred moves copy to, held from before their first copy there; let go with the batch.
        SafeFileOperations::PendingVolumes deferredVolumes;
        /// The source and destination paths of the deferred moves: an item touching one waits for them.
        QSet<QString> deferredPaths;
        /// Every folder above those paths.
        QSet<QString> deferredFolders;
        qint64 deferredSince = 0;
        /// Deferred moves finished but for their sources' removals, which go on while the run copies the next ones
        /// (only where the file system takes concurrent calls): waited for before the next batch is finished, and by
        /// anything that needs every move finished. Their paths stay off limits to other items until then. A source
        /// that cannot go is known only then: the run stops once the batch copied meanwhile is finished.
        struct RemovingBatch
        {
            std::vector<DeferredMove> moves;
            SafeFileOperations::FinishingMoves finishing;
            QSet<QString> paths;
            QSet<QString> folders;
        };
        std::optional<RemovingBatch> removing;
        /// A deferred move failed with an error that stops the run.
        bool deferredFailed = false;
        /// The run's plan, its position and its number of items.
        std::optional<PlanRecord> plan;
        int runPosition = 0;
        int runTotal = 0;

        /// An empty group of the run of `plan` (of `planId`), which has `total` items.
        static CommitGroup forRun(const QString &planId, std::optional<PlanRecord> plan, int total)
        {
            CommitGroup made;
            made.planId = planId;
            made.plan = std::move(plan);
            made.runTotal = total;
            return made;
        }
    };
    mutable std::optional<CommitGroup> group;

    /// Runs `write` in the open group, or in a transaction of its own when no group is open. `onlyReference` for a
    /// write that changes nothing but the row of `refId`: held plain outcomes may then be written after it.
    void write(std::function<void(Database &)> write, const QString &refId = {}, bool onlyReference = false) const;
    /// Holds a plain "done" outcome of the item for the group's one statement of such outcomes.
    void holdDone(const PlanItemRecord &item) const;
    /// Turns the held plain outcomes into one held write, after the writes held before.
    void releaseHeldDone() const;
    /// Whether the group holds any write.
    bool groupHoldsWrites() const;
    /// Runs `write` now, in one transaction after everything the group holds. `mustBeOnDisk` for a write that a
    /// file operation about to start relies on; other writes of a run commit relaxed.
    void writeNow(const std::function<void(Database &)> &write, bool mustBeOnDisk = false) const;
    /// How a commit of the engine must reach the disk: relaxed inside a run unless a file operation waits on it.
    DatabaseQueue::Durability durability(bool mustBeOnDisk) const;
    /// Commits what the group holds. On failure the writes stay held (the run's end tries them again).
    /// `leaveRemovalsRunning`: the deferred moves are finished with `finishDeferredMoves(true)`.
    void commitGroup(bool leaveRemovalsRunning = false) const;
    /// Counts one finished item and commits the group when it is full or old enough.
    void itemFinished() const;
    /// Finishes the group's deferred moves together (see `SafeFileOperations::finishMoves`) and holds their
    /// outcomes. Runs before every commit of the group, so no "done" of such a move is written before its copy is
    /// durable under its name and its source is gone.
    /// `leaveRemovalsRunning`: where the file system takes concurrent calls, the sources of the moves finished now
    /// are left being removed (`CommitGroup::removing`), and their outcomes are held when the next finish (or any
    /// that leaves nothing running) waits for them; the outcomes of moves whose sources were being removed are
    /// held first, in any case.
    void finishDeferredMoves(bool leaveRemovalsRunning = false) const;
    /// Waits for the removals of the sources of `CommitGroup::removing`, if any, and holds the moves' outcomes. A
    /// removal that throws stops the run: the moves whose sources went are recorded done first
    /// (`recordFinishedRemovals`), and the exception goes on.
    void finishRemovals() const;
    /// For a run that stops: waits for the removals of `CommitGroup::removing`, if any, and records the moves whose
    /// sources went as done, as the batch's end would have.
    void recordRemovalsAtStop() const;
    /// Writes the outcomes of the moves among `moves` whose removal succeeded (0 in `results`), with their references,
    /// in one commit of their own that leaves whatever else the run holds as it is; the others are left to recovery,
    /// their sources in place. A failing write is logged and leaves all of them to recovery.
    void recordFinishedRemovals(std::vector<CommitGroup::DeferredMove> &moves, const std::vector<int> &results) const;
    /// Holds the outcomes of finished deferred moves (`results` as `SafeFileOperations::finishMoves` gives them) and
    /// reports their progress.
    void holdDeferredOutcomes(std::vector<CommitGroup::DeferredMove> &deferred, const std::vector<int> &results) const;
    /// Whether deferred moves wait to be finished or their sources are being removed.
    bool movesInFlight() const;
    /// Drops the group's deferred moves, their copies removed from their temporaries, for a run stopped by a failure
    /// that leaves them unfinished: their sources stay where they are. A batch already removing its sources is not
    /// among them: `recordRemovalsAtStop` records it.
    void abandonDeferredMoves() const;
    /// Commits the started mark of a copy (the item's "executed_at" while it is pending) before the copy begins. In
    /// a run, the mark of the batch's following pending items bound for a folder the run copies into goes in the
    /// same synced commit, so a run of many copies syncs once per batch (`CommitGroup::batchItems`), not once per
    /// file nor per group; an item marked so finds its mark on disk when its turn comes. `markAhead` false marks the
    /// item alone.
    void markStarted(PlanItemRecord &item, const QDateTime &now, bool markAhead) const;
    /// Clears the marks made ahead for items the run did not reach (it stopped early).
    void clearMarksAhead() const;
    /// Puts the failed items of a retry's batch on record as pending, in one synced commit before the batch's first
    /// file operation.
    void markRetried(const std::vector<PlanItemRecord> &batch) const;
    /// Writes back the records of the failed items that a retry put on record as pending but did not reach.
    void restoreRetriedAhead() const;
    /// Reads the references of the items from `from` on (as many as a group holds) into the group, unless the
    /// first one is there already.
    void readRefsAhead(const std::vector<PlanItemRecord> &items, size_t from) const;
    /// Whether a run's item lies in a Trash, with what was learnt of its folder earlier in the run.
    mutable TrashMembership trashMembership;
    /// Destination folders a run made or found: later items into them skip the creation walk. A folder leaves the
    /// set when an item into it fails.
    mutable QSet<QString> knownFolders;
    /// Volume UUIDs of the devices a run's moved files landed on, looked up once per device and run.
    mutable QHash<qint64, std::optional<QString>> volumeByDevice;

    // Records ---------------------------------------------------------------------------------------------------
    PlanRecord fetchPlan(const QString &planId) const;
    std::vector<PlanItemRecord> fetchItems(const QString &planId) const;
    int countItems(const QString &planId) const;
    using RefsById = QHash<QString, std::optional<FileRefRecord>>;
    /// The next items of the plan after the row `*afterRowId` (0: from the first), as many as a group holds, in
    /// the plan's order; `*afterRowId` moves to the last one read. With `refs`, the items' references are read in
    /// the same statement when it can (nothing for a reference without a row); `refs` stays empty when not.
    std::vector<PlanItemRecord> fetchItemBatch(const QString &planId, qint64 *afterRowId,
                                               RefsById *refs = nullptr) const;
    /// Takes the references read with a batch as the ones read ahead, but for those a held write changes.
    void takeBatchRefs(RefsById &&refs) const;
    /// The done moves and renames of the plan: the items whose reference update a stopped run may owe.
    std::vector<PlanItemRecord> fetchDoneMoves(const QString &planId) const;
    /// Writes "status", "error", "executed_at", "trashed_path" and "created_dirs" of the item (held in a run's group).
    void save(const PlanItemRecord &item) const;
    /// Writes the columns at once (with what the group holds before them): for the writes that must be durable
    /// before a file operation.
    void saveColumns(const PlanItemRecord &item, const QStringList &columns) const;
    /// Writes the item's outcome and marks its file reference trashed, in one transaction.
    void saveTrashResult(const PlanItemRecord &item) const;
    void setPlanStatus(const PlanRecord &plan, PlanRecord::Status status) const;
    void audit(const PlanRecord &plan, const QString &event, const std::optional<QString> &detail,
               const QDateTime &ts) const;
    /// The item's file reference; a read error counts as none.
    std::optional<FileRefRecord> readRef(const QString &refId) const;
    /// `moved`, when given, is the lstat of the file taken before it moved (whether it is a folder). `renamed`: the
    /// file got to `newPath` by one rename of its own name, no copy (its identity, size and time are `moved`'s).
    /// `copy`, when given, is the identity of the regular file's copy that the move made at `newPath`.
    void updateRefAfterMove(const PlanRecord &plan, const QString &refId, const QString &newPath,
                            const FileIdentity *moved = nullptr, bool renamed = false,
                            const FileIdentity *copy = nullptr) const;
    /// The volume UUID of the file at `path` on device `deviceID`; a run asks once per device.
    std::optional<QString> volumeOf(const QString &path, qint64 deviceID) const;
    /// The undo plan that already undid `planId`, when there is one.
    std::optional<QString> undoPlanOf(const PlanRecord &plan) const;

    // Runs ------------------------------------------------------------------------------------------------------
    PlanRecord freeze(const PlanBuilder::Draft &draft, const QString &sessionId, PlanRecord::Kind kind,
                      const QDateTime &now) const;
    ExecutionReport execute(const QString &planId, const std::optional<QString> &startDetail, int notExecutedBase,
                            const QDateTime &now) const;
    ExecutionReport runItems(const PlanRecord &plan, const QSet<PlanItemRecord::Status> &eligible,
                             const QDateTime &now) const;
    ExecutionReport finalize(const PlanRecord &plan) const;
    /// Called from the handler of the error that stopped a run: ends the run when the database was only busy, and
    /// throws (`EngineError::databaseBusy`, or the error itself).
    [[noreturn]] void endStoppedRun(const PlanRecord &plan, const QString &finishEvent, int notExecutedBase) const;
    void reportProgress(const PlanRecord &plan, const PlanItemRecord &item, int position, int total) const;

    /// How one item's run ended, for the walk.
    /// `Unreached`: the run stopped before the item started, which keeps its record and is neither reported nor
    /// counted.
    enum class Flow { Next, Abort, Unreached };
    /// Stops the run before the item, which a failure of the deferred moves finished for it left unreached.
    Flow stopBefore(const PlanItemRecord &item) const;
    /// Whether the item's source or target is a path of a deferred move, a folder above one or a file inside one.
    bool touchesDeferredMoves(const PlanItemRecord &item) const;
    Flow runItem(const PlanRecord &plan, PlanItemRecord &item, const QDateTime &now) const;
    /// `source` is the lstat of the item's "from_path" taken at the start of the item (nothing when absent).
    Flow runTrash(const PlanRecord &plan, PlanItemRecord &item, const QDateTime &now,
                  const std::optional<FileIdentity> &source) const;
    /// Sends `path` to the Trash through a reservation whose place is written into the item's "trashed_path" before
    /// the file moves. 0 or the errno of the reservation or the move (the reservation is then released and
    /// "trashed_path" cleared in the value); a failing row write propagates.
    int trashRecordingWhere(PlanItemRecord &item, const QString &path) const;
    Flow runMove(const PlanRecord &plan, PlanItemRecord &item, const QDateTime &now,
                 const std::optional<FileIdentity> &source) const;
    /// Makes the destination folder and its missing parents (`created` gets those made), or finds it among the
    /// run's known folders (`*fromCache` then true). 0 or an errno.
    int ensureFolder(const QString &folder, QStringList *created, bool *fromCache) const;

    /// Finishes reference updates that a run wrote the item row for but never got to.
    void repairReferences(const PlanRecord &plan, const std::vector<PlanItemRecord> &items) const;
    /// Judges a pending item against the disk without starting new work: true when the item is settled (done), its
    /// row written. Leftover temporaries and unused Trash reservations are cleaned either way. `knownSource`, when
    /// given, is the caller's lstat of "from_path", taken just before.
    bool judgeInterrupted(const PlanRecord &plan, PlanItemRecord &item, const QDateTime &now,
                          const std::optional<FileIdentity> *knownSource = nullptr) const;
    /// The file at `path` is the reference's file: device, inode, size and time, as far as the reference knows
    /// them (device and inode alone for a folder). Without a reference (its row gone, or unreadable) nothing can
    /// be told about the file, so it never matches: no file is moved, trashed or taken back unchecked.
    bool matchesReference(const QString &path, const std::optional<FileRefRecord> &ref) const;
    /// As above, from an lstat already taken (nothing: no file there).
    static bool matchesReference(const std::optional<FileIdentity> &found, const std::optional<FileRefRecord> &ref);
    /// The file at `path` has the reference's device and inode (whatever else changed).
    bool sameFileAsReference(const QString &path, const std::optional<FileRefRecord> &ref) const;

    /// The temporary name of a case-only rename that goes in two steps.
    static QString caseRenameTemporary(const QString &toPath, const QString &itemId);
    bool isCaseOnlyRename(const PlanItemRecord &item) const;

    /// The plan an undo plan reverses, from its start row.
    std::optional<QString> undoneTargetOf(const PlanRecord &undoPlan) const;
    /// After an undo item moved a file back: puts back from the Trash the file that the undone move replaced.
    void restoreOverwrittenOfUndone(const PlanRecord &plan, const PlanItemRecord &item) const;
    /// The items of the plan an undo plan reverses that sent a replaced file to the Trash, by reference: read once
    /// per undo plan, not once per item (the undone plan's rows no longer change).
    struct UndoneOverwrites
    {
        QString undoPlanId;
        QHash<QString, std::vector<PlanItemRecord>> byRef;
    };
    mutable std::mutex undoneOverwritesMutex;
    mutable std::optional<UndoneOverwrites> undoneOverwrites;
    const UndoneOverwrites &undoneOverwritesOf(const PlanRecord &undoPlan) const;

    /// A rollback's move back has happened: the reference's file (the same inode, or for a move across volumes a
    /// copy with its size and time) is at the item's origin, and the destination does not hold it.
    bool isBackAtOrigin(const PlanItemRecord &item, const std::optional<FileRefRecord> &ref) const;
    /// Judges the items of a rollback that was cut short against the disk, as `judgeInterrupted` does for runs:
    /// a move back that finished (or is finished now) is recorded as reverted with its reference, a half-made copy
    /// is removed, and nothing new is started.
    void judgeInterruptedRollback(const PlanRecord &plan) const;
    /// Removes the ".trashinfo" of every place recorded in the items' "trashed_path" where no file lies.
    void releaseOrphanTrashRecords(const std::vector<PlanItemRecord> &items) const;

    /// Removes the folders an item created, deepest first; only empty ones go.
    void removeCreatedDirs(const PlanItemRecord &item) const;
};

QString runDetail(const ApplyEngine::ExecutionReport &report, int notExecutedBase);
/// Records the usage signal of a finished execute.
void recordPlanExecuted(PlanRecord::Kind kind, int done, PlanRecord::Status status);

} // namespace zelvo
