#pragma once

#include "kit/fileops/file_system.h"

#include <QString>
#include <QtCore/qcontainerfwd.h>
#include <QStringList>

#include <exception>
#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class Clock;

/// File work that never replaces or deletes a user's file, built on the primitive calls of `FileSystem`.
///
/// - Every move, rename and restore is a rename without replace: an existing target gives EEXIST and is left alone.
///   Where a file system has no RENAME_NOREPLACE the move falls back to link + unlink for files and to an exclusive
///   placeholder folder for folders.
/// - A move across file systems (EXDEV) copies through a temporary named after the caller's tag in the target
///   folder, syncs it, gives it the target name without replacing, verifies it, and only then removes the source.
///   A failure before the target name exists removes only the temporary; a failure after it, while the source is
///   still there, also takes back the target name (our copy), so a failed move leaves the disk as it was.
/// - The Trash is laid out as freedesktop.org describes it. A trash is reserved first (its ".trashinfo" is
///   created exclusively) so the caller can record where the file will go before it moves. A volume without a
///   usable Trash fails the call; nothing is ever unlinked instead.
/// - Only the temporaries of this class and empty folders are ever removed.
class SafeFileOperations
{
public:
    explicit SafeFileOperations(std::shared_ptr<FileSystem> fileSystem = FileSystem::posix());
    /// `clock` dates the files sent to the Trash; empty means `Clock::system()`.
    SafeFileOperations(std::shared_ptr<FileSystem> fileSystem, std::shared_ptr<Clock> clock);

    FileSystem &fileSystem() const { return *m_fileSystem; }

    /// lstat of the path; absent when nothing is there or it cannot be examined.
    std::optional<FileIdentity> identity(const QString &path) const;
    /// Something (a file, a folder or a symbolic link, even a dangling one) is at the path.
    bool exists(const QString &path) const;

    /// Moves `from` to `to` without ever replacing `to`; 0 or an errno (EEXIST when `to` is taken). `tag` names this
    /// move's temporary in the target folder (a plan item's id), so an interrupted cross-volume move can be found
    /// and finished or cleaned by `recoverInterrupted`. A folder goes to another volume as a copied tree that takes
    /// the target name before the source's entries are removed; a symbolic link, or a folder holding one, does not
    /// (EXDEV, nothing touched). `beforeCopy`, when given, runs once just before a copy across volumes starts (two
    /// mounts of one file system count as two volumes, whatever their device numbers say), so the caller can note
    /// that the work will not keep the file's inode; if it throws, nothing has been touched and the error propagates.
    /// `knownSource`, when given, is the caller's lstat of `from`, taken just before: the move then learns the
    /// source's volume without another look, and within a run (`RunScope`) skips the rename between two volumes that
    /// already refused one. `copied`, when given, gets the identity of the copy now at `to` after a regular file moved
    /// across volumes, and is left alone by any other move.
    ///
    /// `pending`, when given, lets a regular file that must be copied across volumes wait: its copy is made in the
    /// temporary without a sync and left there, unnamed, with the source untouched, and `*pending` describes it
    /// (0 is returned and `pending->to` is set). Such a move is complete only once `finishMoves` has run it. Every
    /// other move is done whole and leaves `*pending` as it was. Before the copy's data is written, the target
    /// folder's volume is held (`FileSystem::holdVolume`) for `finishMoves`: the hold that `volumes` keeps for that
    /// volume, taken for the batch's first copy there, or without `volumes` one of the move's own.
    struct PendingMove;
    class PendingVolumes;
    int move(const QString &from, const QString &to, const QString &tag,
             const std::function<void()> &beforeCopy = {}, const FileIdentity *knownSource = nullptr,
             FileIdentity *copied = nullptr, PendingMove *pending = nullptr, PendingVolumes *volumes = nullptr);

    /// Within a run (`RunScope`), whether a move of the regular file described by `source` to `to` is worth leaving
    /// pending: the run has already met a rename refused between the two devices, so the move will copy, and the
    /// file system can make many copies durable at once. False outside a run.
    bool movesBetterPending(const FileIdentity &source, const QString &to);

    /// A move across volumes whose copy waits in its temporary for `finishMoves`.
    struct PendingMove
    {
        QString from;
        QString to;
        QString tag;
        /// The source as the move checked it.
        FileIdentity source;
        /// The copy in the temporary, as an lstat of it would describe it.
        FileIdentity copy;
        /// The target folder's volume, held from before the copy's data was written; empty when the folder could not
        /// be held, and the copy is then synced alone.
        std::shared_ptr<VolumeHold> volume;
    };
    /// The volumes that one batch of pending moves copies to, each held from before the batch's first copy to it:
    /// a sync through that hold reports an error of writing back any of the batch's copies there, even one that
    /// another program's sync of the volume met first. One per batch, let go (`clear`) once the batch is finished or
    /// abandoned, as each sync through a hold takes the errors it reports.
    class PendingVolumes
    {
    public:
        /// Lets go of the holds, for the next batch.
        void clear() { m_holds.clear(); }
        bool empty() const { return m_holds.empty(); }

    private:
        friend class SafeFileOperations;
        /// Each hold with the device its folder was found on.
        std::vector<std::pair<qint64, std::shared_ptr<VolumeHold>>> m_holds;
    };
    /// Completes moves left pending, together: first the copies' data is made durable, by one sync of each volume
    /// they lie on (syncfs) through the earliest of their moves' holds of it, or copy by copy where that fails, where
    /// a move holds no volume or another than its copy's, or where the file system cannot (within a run, a copy on
    /// another device than the one its folder's volume was asked about has that asked again); then each copy gets
    /// its name without replacing (its source still unchanged), the folders that got names are synced (and the
    /// parents of the folders `createDirectories` made above them, once each), and only then do the sources go. One
    /// result per move, in order: 0, or the errno of the step that failed, which leaves that move's source as it was
    /// and neither its copy nor its temporary behind. An exception thrown while the sources go comes out once the
    /// copies of the sources that could not go are taken back.
    std::vector<int> finishMoves(const std::vector<PendingMove> &moves);

    /// `finishMoves` in two steps, so that the caller can go on with other work while the sources go: the moves are
    /// finished as `finishMoves` finishes them, but once their copies and names are durable the sources are removed
    /// on the removal threads while this returns (where the file system takes concurrent calls; else at once, on the
    /// calling thread), and the results come from `wait`, which also takes back the moves whose sources stayed. Until
    /// then the caller must leave the moves' paths alone. Letting go of it unwaited waits, and drops the results.
    class FinishingMoves
    {
    public:
        FinishingMoves();
        FinishingMoves(FinishingMoves &&) noexcept;
        FinishingMoves &operator=(FinishingMoves &&) noexcept;
        ~FinishingMoves();
        FinishingMoves(const FinishingMoves &) = delete;
        FinishingMoves &operator=(const FinishingMoves &) = delete;

        /// Waits for the removals: one result per move, as `finishMoves` gives them (and throws as it does). Once.
        std::vector<int> wait();
        /// `wait`, with the exception that stopped a removal handed over in `*failure` (null when none) instead of
        /// thrown. The results still hold: 0 for each move whose source is gone (its copy stays, durable under its
        /// name), an errno for each taken back, its source in place.
        std::vector<int> wait(std::exception_ptr *failure);
        /// Moves are being finished and not yet waited for.
        bool pending() const;

    private:
        friend class SafeFileOperations;
        struct State;
        void finishQuietly() noexcept;
        std::shared_ptr<State> m_state;
    };
    FinishingMoves startFinishingMoves(const std::vector<PendingMove> &moves);
    /// Gives up moves left pending: each one's copy is removed from its temporary, if the file there is still that
    /// copy; the sources stay as they are.
    void abandonMoves(const std::vector<PendingMove> &moves);

    /// For the length of a run of many moves (nested scopes share one run): a rename refused with EXDEV from a source
    /// on one device into a folder on another is not tried again for that pair of devices, the folders' devices are
    /// looked up once each. What a run learns only spares calls that would fail: every move still refuses what it
    /// refused and copies what it copied. The run forgets it all when its last scope ends, so a volume mounted
    /// afterwards is met anew.
    class RunScope
    {
    public:
        explicit RunScope(SafeFileOperations &operations);
        ~RunScope();
        RunScope(const RunScope &) = delete;
        RunScope &operator=(const RunScope &) = delete;

    private:
        SafeFileOperations &m_operations;
    };
    /// For the length of one recovery of interrupted work (nested scopes share one): the folders that
    /// `recoverInterrupted` syncs before a source goes are synced once, not once for each item that lies below them.
    /// Any call of these operations that may make a name or remove a folder (a move, a copy, a folder made or removed,
    /// a Trash reserved, taken or left) has every folder synced anew afterwards, as it may have changed one.
    class RecoveryScope
    {
    public:
        explicit RecoveryScope(SafeFileOperations &operations);
        ~RecoveryScope();
        RecoveryScope(const RecoveryScope &) = delete;
        RecoveryScope &operator=(const RecoveryScope &) = delete;

    private:
        SafeFileOperations &m_operations;
    };
    /// Copies the regular file `from` to `to` without ever replacing `to`: data, permission bits and times, through
    /// the temporary named by `tag`, synced before it gets its name. `from` is never touched.
    int copy(const QString &from, const QString &to, const QString &tag);

    /// What an interrupted `move` or `copy` with this tag left behind, after cleaning up.
    enum class Interrupted {
        /// No trace of the operation; anything it had started is gone again. The caller may run it anew.
        NotStarted,
        /// The target name was given to the temporary before the process stopped; the remaining steps (removing
        /// the temporary name and, for a move, the source) are now done. The work is complete. A move's source goes
        /// only once the copy's folder and the parents of the folders above it on its volume are synced, as the
        /// stopped move may have made them and not yet made their names durable.
        Completed,
        /// No temporary exists; the disk alone cannot tell whether the target is this operation's work. Also a
        /// move whose copy has its name but whose folders could not be synced: the source, the copy and the
        /// temporary all stay, for a later recovery.
        Unknown,
    };
    Interrupted recoverInterrupted(const QString &from, const QString &to, const QString &tag, bool isCopy);
    /// The temporary path a `move` or `copy` with this tag uses for the target `to`.
    static QString temporaryPath(const QString &to, const QString &tag);

    /// Where a file sent to the Trash goes: its entry under "files" and its ".trashinfo" under "info".
    struct TrashReservation
    {
        QString filesPath;
        QString infoPath;
        friend bool operator==(const TrashReservation &, const TrashReservation &) = default;
    };
    /// A free place in the Trash, chosen but not yet taken, with the ".trashinfo" that will take it.
    struct TrashChoice
    {
        TrashReservation place;
        QByteArray info;
    };
    /// Picks the Trash of the file's volume (the home Trash when the file lies on the home Trash's file system,
    /// else the volume's top-level Trash, made when missing) and a name there with neither a file nor a
    /// ".trashinfo"; nothing is created at that name, so the caller can record it before taking it.
    /// 0 or an errno; EXDEV (or the failing call's errno) when the volume has no usable Trash.
    int chooseTrash(const QString &path, TrashChoice *out);
    /// Takes a chosen place by creating its ".trashinfo" exclusively; EEXIST when it was taken meanwhile.
    int claimTrash(const TrashChoice &choice);
    /// `chooseTrash` then `claimTrash`, choosing again while a chosen name is taken meanwhile.
    int reserveTrash(const QString &path, TrashReservation *out);
    /// Moves the file into its reserved place without replacing.
    int commitTrash(const QString &path, const TrashReservation &reservation);
    /// `reserveTrash` then `commitTrash`; the reservation is released when the move fails.
    int moveToTrash(const QString &path, TrashReservation *out);
    /// Drops a reservation that was not used: removes its ".trashinfo" when nothing lies at its "files" entry.
    void releaseTrashReservation(const TrashReservation &reservation);
    /// Moves a trashed file back to `to` without replacing, then removes its ".trashinfo".
    int restoreFromTrash(const QString &trashedPath, const QString &to);
    /// The ".trashinfo" that belongs to a path under a Trash's "files" folder; empty for any other path.
    static QString trashInfoPathFor(const QString &trashedPath);

    /// Creates the folder and its missing parents; `created` gets the folders made, deepest first. Their names are
    /// made durable in their parents by the first move across volumes into or below them, before its source goes.
    int createDirectories(const QString &directory, QStringList *created);
    /// Removes the folder when it is empty; anything else is left alone.
    int removeEmptyDirectory(const QString &directory);

private:
    struct RunMemory;

    /// For each of `finishMoves`'s moves, whether its copy is made durable by a sync of its volume.
    std::vector<bool> copiesSyncTogether(const std::vector<PendingMove> &moves);
    /// The hold of `folder`'s volume that a pending move into it keeps: `volumes`' for the folder's device (`device`,
    /// or looked up), else a new one (kept in `volumes` when the device is known). Empty when the folder cannot be
    /// held.
    std::shared_ptr<VolumeHold> holdVolumeFor(const QString &folder, std::optional<qint64> device,
                                              PendingVolumes *volumes);
    /// Syncs the parent of each folder made by `createDirectories` at or above `folder` whose entry may not be durable
    /// yet, once per parent in `synced` (results kept there, for a batch): 0 or the first errno.
    int syncMadeFolders(const QString &folder, QHash<QString, int> *synced);
    /// Syncs `folder`, which holds a recovered move's copy, and the parent of each folder from it up to the top of
    /// its volume, as any of them may have been made for the move: 0 or the first errno. Within a `RecoveryScope`, a
    /// folder synced already and not changed by us since is passed over.
    int syncFoldersOfTarget(const QString &folder);

    std::shared_ptr<FileSystem> m_fileSystem;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<RunMemory> m_run;
};

} // namespace zelvo
