// Created-file replay: moving the canvas cursor across a step that created a new empty file sends that file to the
// Trash (undo) or brings it back (redo). These are the user's files: every action first proves that the path
// still holds the file the step created, nothing is replaced, and what cannot be completed is reported and taken
// back. All of it runs on a worker thread: the GUI thread never waits on these disk calls.

#include "kit/coordinator/core/created_file_replayer.h"

#include "kit/base/gui_thread.h"
#include "kit/coordinator/core/space_hints.h"

#include "kit/coordinator/core/coordinator_log.h"

#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/database/database_queue.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileops/trash_locations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/plan/apply_error_presentation.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcCreatedFileReplay, "ai.zelvo.app.history")

/// What `statx` tells about the item at a path, without following a symbolic link.
struct ReplayLiveFile
{
    // Device and inode together name the item, but inode numbers get reused, so size and times are
    // kept as further evidence. Times are nanoseconds since the epoch. The birth time stays empty
    // where the file system does not report one, which callers must treat as unknown and not as
    // zero.
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNanos = 0;
    std::optional<qint64> birthNanos;
    bool isRegular = false;
};

// Answers nothing for any failure, whether the item is missing or merely cannot be examined, so an
// empty answer is no proof of absence. A symbolic link is described as itself; it then fails the
// regular-file test instead of passing for its target.
std::optional<ReplayLiveFile> replayLiveFile(const QString &path)
{
    struct statx info{};
    const QByteArray bytes = QFile::encodeName(path);
    if (::statx(AT_FDCWD, bytes.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    ReplayLiveFile file;
    // statx reports the device as two halves; makedev joins them into the same form as st_dev, so
    // the value can be compared with device numbers recorded elsewhere.
    file.device = qint64(makedev(info.stx_dev_major, info.stx_dev_minor));
    file.inode = qint64(info.stx_ino);
    file.size = qint64(info.stx_size);
    // Seconds and nanoseconds become one number: 12 s and 5 ns give 12,000,000,005. The identity
    // check compares such values for exact equality, so no precision may be dropped here.
    file.mtimeNanos = qint64(info.stx_mtime.tv_sec) * 1'000'000'000 + info.stx_mtime.tv_nsec;
    // The kernel sets this mask bit only when it really filled in the birth time; without the test
    // a file system lacking it would seem to give a birth time of zero.
    if (info.stx_mask & STATX_BTIME)
        file.birthNanos = qint64(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    file.isRegular = S_ISREG(info.stx_mode);
    return file;
}

// Uses lstat so that a dangling symbolic link still counts as taking the path; a check that
// follows links would call the place free.
bool replayExistsAt(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString replayFileName(const QString &path) { return QFileInfo(path).fileName(); }
QString replayFolderOf(const QString &path) { return QFileInfo(path).path(); }

void logReplayCompensationFailure(const CreatedFileReplayFailure &failure)
{
    qCWarning(lcCreatedFileReplay).noquote()
        << QStringLiteral("[QXT-662] 新建文件回放补偿失败：%1").arg(failure.description());
}

// An unknown volume contradicts nothing: "A" against "B" is true, while "A" against "A" or against
// no value is false. Callers therefore refuse only on positive evidence of a different volume, and
// rely on the inode for the rest.
bool replayVolumesContradict(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && *a != *b;
}

/// The Trash folders ("files" subfolders) that may hold an item that lay at `originalPath`.
QStringList replayTrashFileFolders(const QString &originalPath)
{
    QStringList folders{TrashLocations::homeTrash() + QStringLiteral("/files")};
    const QString folder = replayFolderOf(originalPath);
    if (replayExistsAt(folder)) {
        for (const QString &trash : TrashLocations::existingVolumeTrashes(folder))
            folders.append(trash + QStringLiteral("/files"));
    }
    return folders;
}

/// The original path a ".trashinfo" names, decoded; empty when it cannot be read.
QString replayTrashInfoOriginalPath(const QString &trashedPath)
{
    QFile info(SafeFileOperations::trashInfoPathFor(trashedPath));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : info.readAll().split('\n')) {
        // The five characters of "Path=" are cut off and the rest is percent-decoded, so
        // "Path=/a/b%20c" gives "/a/b c". The first such line wins.
        if (line.startsWith("Path="))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    return {};
}

/// Scans the top level of the Trash folders for the item with `inode` that was trashed from `originalPath`.
InodePathLookup replayTrashedItemPath(qint64 inode, const QString &originalPath)
{
    bool complete = true;
    for (const QString &folder : replayTrashFileFolders(originalPath)) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Name);
        for (const QString &entry : entries) {
            const QString path = dir.filePath(entry);
            const std::optional<ReplayLiveFile> file = replayLiveFile(path);
            if (!file) {
                // An entry that was listed but cannot be examined might be the wanted item. The
                // scan goes on, as a later entry may still match, but it can no longer end in a
                // plain "not found".
                complete = false;
                continue;
            }
            if (file->inode == inode && replayTrashInfoOriginalPath(path) == originalPath)
                return InodePathLookup::found(path);
        }
    }
    return complete ? InodePathLookup::notFound() : InodePathLookup::indeterminate();
}

QString replayTrashFailedText(int code)
{
    return ApplyErrorPresentation::localized(
        ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::TrashFailed, fileErrorDescription(code)));
}

// Wraps the errno in an exception because ReportedError is built from an exception pointer;
// nothing is thrown here.
ReportedError replayPosixReason(int code, const QString &path)
{
    return ReportedError::from(std::make_exception_ptr(PosixError(code, path)));
}

} // namespace

QString CreatedFileReplayFailure::description() const
{
    // Gives the diagnostic text for the log; what the user sees is chosen in report(). The last
    // branch serves RefWriteFailed, so a new kind of failure needs its own branch before it.
    return std::visit(
        [](const auto &failure) -> QString {
            using F = std::decay_t<decltype(failure)>;
            if constexpr (std::is_same_v<F, TrashFailed>)
                return QStringLiteral("trashFailed(%1)").arg(fileErrorDescription(failure.code));
            else if constexpr (std::is_same_v<F, Occupied>)
                return QStringLiteral("occupied(%1)").arg(failure.name);
            else if constexpr (std::is_same_v<F, TrashLocationUnknown>)
                return QStringLiteral("trashLocationUnknown(%1)").arg(failure.name);
            else if constexpr (std::is_same_v<F, RestoreFailed>)
                return QStringLiteral("restoreFailed(%1, %2)")
                    .arg(failure.directory, fileErrorDescription(failure.code));
            else
                return QStringLiteral("refWriteFailed(%1)").arg(failure.error);
        },
        value);
}

// Running the replays of one move ------------------------------------------------------------------------------

CreatedFileReplayer::CreatedFileReplayer(Services services)
    : m_services(std::move(services))
{
}

// A step that fails is not in `cells`, so trashCreatedFile and restoreCreatedFile must take back
// their own half-done work before they answer with a failure. compensate() then deals only with
// the steps that finished earlier.
bool CreatedFileReplayer::replay(const std::vector<CreatedFileReplayStep> &steps,
                                 std::vector<CreatedFileReplayCell> &cells)
{
    assertOffGuiThread("CreatedFileReplayer");
    for (const CreatedFileReplayStep &step : steps) {
        // Copied before the call, because both directions rewrite the transition's credentials in
        // place and compensate() needs the earlier ones.
        const CanvasCreatedFileCredentials prior = step.transition->credentials;
        std::pair<qint64, qint64> recreated{0, 0};
        const CreatedFileReplayResult result =
            step.forward ? restoreCreatedFile(*step.transition, &recreated) : trashCreatedFile(*step.transition);
        if (const auto *failure = std::get_if<CreatedFileReplayFailure>(&result)) {
            // Reported before compensating, so the hint for the cause comes ahead of hints about a
            // reversal that went wrong.
            report(*failure);
            compensate(cells);
            cells.clear();
            return false;
        }
        // The cell shares the step's transition, so later credential changes show through it. The
        // device and inode stay 0 unless the redo had to create a new file.
        cells.push_back({step.transition, std::get<CreatedFileReplayEffect>(result), prior, recreated.first,
                         recreated.second});
    }
    return true;
}

// Builds one placement step per cell, in cell order. A step that names an affected card but
// carries no record for it stands for the card leaving, which covers Skipped and AlreadyTrashed as
// well as Trashed.
std::vector<CanvasPlacementState> CreatedFileReplayer::cardSteps(const std::vector<CreatedFileReplayCell> &cells,
                                                                 const CanvasUndoSnapshot &destination)
{
    std::vector<CanvasPlacementState> steps;
    for (const CreatedFileReplayCell &cell : cells) {
        const bool forward = cell.effect == CreatedFileReplayEffect::Unmoved
            || cell.effect == CreatedFileReplayEffect::MovedBack || cell.effect == CreatedFileReplayEffect::Recreated;
        CanvasPlacementState step;
        step.affectedCardIds.insert(cell.transition->cardId);
        if (forward) {
            for (const CardRecord &card : destination.cards) {
                if (card.id == cell.transition->cardId)
                    step.cards.push_back(card);
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

void CreatedFileReplayer::showHint(const QString &hint, const std::optional<ReportedError> &reason)
{
    m_hints.push_back({hint, reason});
}

// Identity --------------------------------------------------------------------------------------------------------

bool CreatedFileReplayer::isCreatedFileStillAtOriginalPath(const CanvasCreatedFileTransition &transition,
                                                          const std::optional<QString> &liveVolume) const
{
    std::optional<FileRefRecord> ref;
    try {
        ref = m_services.db->read([&](Database &db) { return FileRefRecord::fetchOne(db, transition.fileRefId); });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return false;
    }
    if (!ref || !ref->inode || !ref->deviceID || replayVolumesContradict(liveVolume, ref->volumeUUID))
        return false;
    const std::optional<ReplayLiveFile> live = replayLiveFile(transition.originalPath);
    if (!live || !live->isRegular || live->inode != *ref->inode || live->device != *ref->deviceID)
        return false;
    // Inode numbers are reused at once, so the same (device, inode) alone proves nothing: the file must also be
    // born when the step created it or, where the file system keeps no birth time, still be that empty file.
    if (!ref->mtime)
        return false;
    // Editing a file leaves its birth time alone, so a file the user has since written to still
    // passes here. The fallback below is stricter: one added byte makes the size 1 and the proof
    // fails.
    if (live->birthNanos)
        return *live->birthNanos == *ref->mtime;
    return live->size == 0 && live->mtimeNanos == *ref->mtime;
}

// Tries the recorded Trash path first and scans the Trash folders only if that fails.
// Indeterminate means the item may still exist somewhere, and callers must not treat it as gone.
InodePathLookup CreatedFileReplayer::locateTrashedItem(const CanvasCreatedFileTransition &transition) const
{
    const CanvasCreatedFileCredentials &credentials = transition.credentials;
    // Without a recorded inode there is nothing to recognise an item by, so no search is made.
    if (!credentials.trashedInode)
        return InodePathLookup::notFound();
    if (credentials.trashedPath) {
        const std::optional<ReplayLiveFile> file = replayLiveFile(*credentials.trashedPath);
        if (file && file->inode == *credentials.trashedInode
            && !replayVolumesContradict(m_services.volumeOf(*credentials.trashedPath), credentials.trashedVolumeUUID))
            return InodePathLookup::found(*credentials.trashedPath);
    }
    InodePathLookup searched = replayTrashedItemPath(*credentials.trashedInode, transition.originalPath);
    // The inode and original path match but the volume is a different one, so the hit is neither
    // accepted nor taken as proof that the item is gone.
    if (searched.kind == InodePathLookup::Kind::Found
        && replayVolumesContradict(m_services.volumeOf(searched.path), credentials.trashedVolumeUUID))
        return InodePathLookup::indeterminate();
    // Something still lies at the recorded place but was not accepted as the item, and the scan
    // found no other candidate. That is too doubtful for "not found", which would let the redo
    // create a second file.
    if (credentials.trashedPath && replayExistsAt(*credentials.trashedPath)
        && searched.kind != InodePathLookup::Kind::Found)
        return InodePathLookup::indeterminate();
    return searched;
}

// Reference writes ------------------------------------------------------------------------------------------------

void CreatedFileReplayer::writeCreatedFileRefAfterMove(const CanvasCreatedFileTransition &transition)
{
    FileRefStore(m_services.db, m_services.sessionId).updateRefAfterMove(transition.fileRefId, transition.originalPath);
}

void CreatedFileReplayer::markCreatedFileRefTrashed(const CanvasCreatedFileTransition &transition)
{
    m_services.db->write([&](Database &db) {
        // Writes just the status column, leaving the stored inode and times as they are. A
        // reference that no longer exists is passed over without an error.
        if (std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, transition.fileRefId)) {
            ref->status = FileRefRecord::Status::Trashed;
            ref->update(db, {QStringLiteral("status")});
        }
    });
}

// Undo: to the Trash ---------------------------------------------------------------------------------------------

CreatedFileReplayResult CreatedFileReplayer::trashCreatedFile(CanvasCreatedFileTransition &transition)
{
    const QString &path = transition.originalPath;
    const std::optional<QString> liveVolume = m_services.volumeOf(replayFolderOf(path));
    const std::optional<ReplayLiveFile> live = replayLiveFile(path);
    const CanvasCreatedFileCredentials prior = transition.credentials;

    if (prior.isEmpty()) {
        if (!live || !isCreatedFileStillAtOriginalPath(transition, liveVolume)) {
            transition.credentials = {};
            // A missing file is skipped silently, since there is nothing to move; a hint appears
            // only when an unproven item was left in place.
            if (live) {
                // Something is at the path but it cannot be proven to be the file the step created: left alone.
                showHint(KitLocalization::format(
                    QT_TRANSLATE_NOOP("Kit", "无法确认「%@」仍是新建的文件，未移入废纸篓"), {replayFileName(path)}));
            }
            return CreatedFileReplayEffect::Skipped;
        }
    } else if (!live || !prior.trashedInode || live->inode != *prior.trashedInode
               || replayVolumesContradict(liveVolume, prior.trashedVolumeUUID)) {
        return CreatedFileReplayEffect::AlreadyTrashed;
    }

    SafeFileOperations::TrashReservation reservation;
    // Recorded before the move, so the folder watcher can already recognise the change as the
    // app's own when it arrives.
    m_services.own->record(OwnFileOperations::Kind::MoveSource, path);
    if (const int code = m_services.files->moveToTrash(path, &reservation))
        return CreatedFileReplayFailure{CreatedFileReplayFailure::TrashFailed{code}};
    // The inode and volume were read before the move, and `live` is certainly set here because
    // both branches above return without it. These values are what a redo uses to find the item
    // again.
    CanvasCreatedFileCredentials credentials;
    credentials.trashedPath = reservation.filesPath;
    credentials.trashedInode = live->inode;
    credentials.trashedVolumeUUID = liveVolume;
    transition.credentials = credentials;

    // The file is already in the Trash at this point, so a failed reference write must bring it
    // back. If that also fails, the new credentials stay, as they say where the file now lies;
    // only a successful return reinstates the prior ones.
    try {
        markCreatedFileRefTrashed(transition);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_services.own->recordMove(reservation.filesPath, path);
        if (const int code = m_services.files->restoreFromTrash(reservation.filesPath, path)) {
            const CreatedFileReplayFailure failure{CreatedFileReplayFailure::RestoreFailed{replayFolderOf(path), code}};
            logReplayCompensationFailure(failure);
            showHint(defaultFolderUnwritableHint(replayFolderOf(path)),
                               replayPosixReason(code, replayFolderOf(path)));
        } else {
            transition.credentials = prior;
        }
        return CreatedFileReplayFailure{CreatedFileReplayFailure::RefWriteFailed{QString::fromUtf8(error.what())}};
    }
    return CreatedFileReplayEffect::Trashed;
}

// Redo: back from the Trash ---------------------------------------------------------------------------------------

CreatedFileReplayResult CreatedFileReplayer::restoreCreatedFile(CanvasCreatedFileTransition &transition,
                                                               std::pair<qint64, qint64> *recreated)
{
    const QString &path = transition.originalPath;
    const QString name = replayFileName(path);
    const QString directory = replayFolderOf(path);
    const std::optional<QString> liveVolume = m_services.volumeOf(directory);
    CanvasCreatedFileCredentials &credentials = transition.credentials;
    using F = CreatedFileReplayFailure;

    if (replayExistsAt(path)) {
        const std::optional<ReplayLiveFile> live = replayLiveFile(path);
        // The item at the path has the trashed inode, so the file is back already, for instance
        // put back by hand. Only the reference needs writing, and the effect is Unmoved.
        if (credentials.trashedInode && live && live->inode == *credentials.trashedInode) {
            if (replayVolumesContradict(liveVolume, credentials.trashedVolumeUUID))
                return F{F::TrashLocationUnknown{name}};
            try {
                writeCreatedFileRefAfterMove(transition);
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                return F{F::RefWriteFailed{QString::fromUtf8(error.what())}};
            }
            return CreatedFileReplayEffect::Unmoved;
        }
        if (credentials.trashLocationUnknown)
            return F{F::TrashLocationUnknown{name}};
        if (!credentials.trashedPath && !credentials.trashedInode)
            return F{F::Occupied{name}};
        // Another item holds the path. If the trashed file can still be located, the obstacle is
        // simply the occupied name; if not, its whereabouts are marked unknown. The difference
        // counts, because report() gives up the redo region for Occupied alone.
        const InodePathLookup recorded = locateTrashedItem(transition);
        if (recorded.kind == InodePathLookup::Kind::Found)
            return F{F::Occupied{name}};
        credentials.trashLocationUnknown = true;
        return F{F::TrashLocationUnknown{name}};
    }

    // The path is free, but its folder now lies on another volume than the one the file was
    // trashed from, for instance when a different disk is mounted there. Nothing is restored or
    // created on it.
    if (credentials.trashedInode && replayVolumesContradict(liveVolume, credentials.trashedVolumeUUID))
        return F{F::TrashLocationUnknown{name}};

    CreatedFileReplayEffect effect = CreatedFileReplayEffect::Recreated;
    qint64 madeDevice = 0;
    qint64 madeInode = 0;
    const InodePathLookup located = locateTrashedItem(transition);
    switch (located.kind) {
    case InodePathLookup::Kind::Indeterminate:
        // The mark outlives this call: a later redo whose search ends in "not found" still refuses
        // to create a file, while one that finds the item may go ahead.
        credentials.trashLocationUnknown = true;
        return F{F::TrashLocationUnknown{name}};
    case InodePathLookup::Kind::Found:
        credentials.trashedPath = located.path;
        m_services.own->recordMove(located.path, path);
        // The path was free a moment ago, so an item there after a failed restore means that
        // another one took the name meanwhile. Any other failure is blamed on the folder.
        if (const int code = m_services.files->restoreFromTrash(located.path, path))
            return replayExistsAt(path) ? F{F::Occupied{name}} : F{F::RestoreFailed{directory, code}};
        effect = CreatedFileReplayEffect::MovedBack;
        break;
    case InodePathLookup::Kind::NotFound:
        if (credentials.trashLocationUnknown)
            return F{F::TrashLocationUnknown{name}};
        try {
            m_services.own->record(OwnFileOperations::Kind::Create, path);
            const CreatedEmptyFileIdentity made = m_services.createEmptyFile(path);
            // The identity of the new file is kept for both ways of reversing it: locally if the
            // reference write fails, and through `recreated` if a later step of the same move
            // fails.
            madeDevice = made.device;
            madeInode = qint64(made.inode);
            if (recreated)
                *recreated = {madeDevice, madeInode};
        } catch (const PosixError &error) {
            return error.code() == EEXIST ? F{F::Occupied{name}} : F{F::RestoreFailed{directory, error.code()}};
        }
        break;
    }

    try {
        writeCreatedFileRefAfterMove(transition);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // Take the file action back; a re-created file is removed only while it is still the empty file just made.
        int code = 0;
        // `trashedPath` was set to the located path just before the restore, so the file goes back
        // to exactly the place it was taken from.
        if (effect == CreatedFileReplayEffect::MovedBack && credentials.trashedPath) {
            m_services.own->recordMove(path, *credentials.trashedPath);
            code = m_services.files->move(path, *credentials.trashedPath, QStringLiteral("created-file-replay"));
        } else {
            code = removeFreshEmptyFile(path, madeDevice, madeInode, m_services.own.get());
        }
        if (code) {
            logReplayCompensationFailure(F{F::TrashFailed{code}});
            showHint(replayTrashFailedText(code));
        }
        // The reference write is reported as the cause even if taking the file back failed too;
        // that second failure has its own log line and hint above.
        return F{F::RefWriteFailed{QString::fromUtf8(error.what())}};
    }
    return effect;
}

// Reporting and reversing ---------------------------------------------------------------------------------------------

void CreatedFileReplayer::report(const CreatedFileReplayFailure &failure)
{
    using F = CreatedFileReplayFailure;
    // Each kind of failure adds one hint. Occupied and TrashLocationUnknown are expected outcomes
    // and are not logged, while the other three also leave a warning.
    std::visit(
        [&](const auto &value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, F::TrashFailed>) {
                qCWarning(lcCreatedFileReplay).noquote() << failure.description();
                showHint(replayTrashFailedText(value.code));
            } else if constexpr (std::is_same_v<V, F::Occupied>) {
                showHint(
                    KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "无法重建「%@」：该位置已有同名文件"), {value.name}));
                // The only place that sets the flag, which the caller reads through
                // dropsRedoRegion().
                m_dropsRedoRegion = true;
            } else if constexpr (std::is_same_v<V, F::TrashLocationUnknown>) {
                showHint(KitLocalization::format(
                    QT_TRANSLATE_NOOP("Kit", "无法从废纸篓找回「%@」，请在 Finder 的废纸篓里手动放回原位"),
                    {value.name}));
            } else if constexpr (std::is_same_v<V, F::RestoreFailed>) {
                qCWarning(lcCreatedFileReplay).noquote() << failure.description();
                showHint(defaultFolderUnwritableHint(value.directory),
                                   replayPosixReason(value.code, value.directory));
            } else {
                qCWarning(lcCreatedFileReplay).noquote() << failure.description();
                showHint(TimelineLocalization::fileVerificationFailed());
            }
        },
        failure.value);
}

void CreatedFileReplayer::compensate(const std::vector<CreatedFileReplayCell> &cells)
{
    using F = CreatedFileReplayFailure;
    // Goes backwards so that each reversal meets the disk as its step left it. A reversal that
    // fails does not stop the rest. `continue` skips the reset of credentials at the end of the
    // loop, `break` leads to it.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        CanvasCreatedFileTransition &transition = *it->transition;
        const QString &path = transition.originalPath;
        switch (it->effect) {
        case CreatedFileReplayEffect::Trashed: {
            int code = transition.credentials.trashedPath
                ? m_services.files->restoreFromTrash(*transition.credentials.trashedPath, path)
                : ENOENT;
            if (!code) {
                try {
                    writeCreatedFileRefAfterMove(transition);
                } catch (const std::exception &error) {
                    logCoordinatorError(error);
                    // The reference write throws an exception that carries no errno here, so EIO
                    // stands in and the one error path below serves both failures.
                    code = EIO;
                }
            }
            if (code) {
                const F failure{F::RestoreFailed{replayFolderOf(path), code}};
                logReplayCompensationFailure(failure);
                report(failure);
                // The credentials set by the trashing are kept, since the file may still be in the
                // Trash and they say where.
                continue;
            }
            break;
        }
        // These effects moved no file, so only the earlier credentials are put back.
        case CreatedFileReplayEffect::Skipped:
        case CreatedFileReplayEffect::AlreadyTrashed:
        case CreatedFileReplayEffect::Unmoved:
            break;
        case CreatedFileReplayEffect::MovedBack:
        case CreatedFileReplayEffect::Recreated: {
            int code = 0;
            if (it->effect == CreatedFileReplayEffect::MovedBack) {
                // Back to the Trash place it came from, with a fresh ".trashinfo" beside it.
                SafeFileOperations::TrashReservation reservation;
                code = m_services.files->moveToTrash(path, &reservation);
                if (!code)
                    transition.credentials.trashedPath = reservation.filesPath;
            } else {
                // The recorded device and inode make sure that a file which replaced the new one,
                // or one that has gained content, is not deleted.
                code = removeFreshEmptyFile(path, it->recreatedDevice, it->recreatedInode,
                                            m_services.own.get());
            }
            if (!code) {
                try {
                    markCreatedFileRefTrashed(transition);
                } catch (const std::exception &error) {
                    logCoordinatorError(error);
                    code = EIO;
                }
            }
            if (code) {
                const F failure{F::TrashFailed{code}};
                logReplayCompensationFailure(failure);
                showHint(replayTrashFailedText(code));
                continue;
            }
            if (it->effect == CreatedFileReplayEffect::MovedBack) {
                // The file lies in the Trash again, possibly under a new name: keep the place it has now.
                const std::optional<QString> place = transition.credentials.trashedPath;
                transition.credentials = it->priorCredentials;
                transition.credentials.trashedPath = place;
                continue;
            }
            break;
        }
        }
        transition.credentials = it->priorCredentials;
    }
}

// Answers ENOENT when nothing can be examined at the path and EEXIST when the item there is not
// the expected one. One byte written since creation is enough for EEXIST, so user content is kept.
int CreatedFileReplayer::removeFreshEmptyFile(const QString &path, qint64 device, qint64 inode,
                                             OwnFileOperations *own)
{
    // Only the empty regular file this replay has just made may go: anything else at the path is left alone.
    const std::optional<ReplayLiveFile> file = replayLiveFile(path);
    if (!file)
        return ENOENT;
    if (!file->isRegular || file->size != 0 || file->device != device || file->inode != inode)
        return EEXIST;
    if (own)
        own->record(OwnFileOperations::Kind::Remove, path);
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return errno;
    return 0;
}

} // namespace zelvo
