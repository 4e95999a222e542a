#include "kit/apply/apply_engine.h"

#include "kit/apply/apply_engine_private.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/stored_json.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/plan/apply_error_presentation.h"

#include <nlohmann/json.hpp>

#include <cerrno>

namespace zelvo {

namespace {

using Key = ApplyErrorPresentation::Key;
using Status = PlanItemRecord::Status;
using Op = PlanItemRecord::Op;

QString stored(Key key)
{
    return ApplyErrorPresentation::storedText(key);
}

QString stored(Key key, const QString &detail)
{
    return ApplyErrorPresentation::storedText(key, detail);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

/// Whether `test` accepts one of the folders above `path` (as `parentOf` gives them: its parent, the parent's parent,
/// and so on up to "/"), nearest first. The folders are strings over `path`'s own characters, made without a copy and
/// valid only during the call: a run asks this for each item of a plan.
template<typename Test>
bool anyFolderAbove(const QString &path, const Test &test)
{
    for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        if (test(QString::fromRawData(path.constData(), slash)))
            return true;
    }
    static const QString root = QStringLiteral("/");
    return path != root && test(root);
}

/// For the length of a run, the write-ahead log is copied back into the database file (a checkpoint, with its syncs)
/// only past `runCheckpointPages` pages instead of SQLite's usual thousand: a run's many small commits are copied once
/// after it, not every few hundred items. What each commit makes durable is unchanged; the setting is given back when
/// the run ends, however it ends.
class RunCheckpointDeferral
{
public:
    static constexpr qint64 runCheckpointPages = 16384;

    explicit RunCheckpointDeferral(DatabaseQueue &db) : m_db(db)
    {
        try {
            m_db.inDatabase([&](Database &d) {
                const std::optional<SqlValue> before = d.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint"));
                if (!before || before->toInt64() <= 0 || before->toInt64() >= runCheckpointPages)
                    return;
                d.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(runCheckpointPages));
                m_before = before->toInt64();
            });
        } catch (...) {
            // Only speed depends on it.
            logCaughtException(lcApply(), "ApplyEngine", QStringLiteral("checkpoints stay as they were during the run"));
        }
    }

    ~RunCheckpointDeferral()
    {
        if (!m_before)
            return;
        try {
            m_db.inDatabase(
                [&](Database &d) { d.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(*m_before)); });
        } catch (...) {
            logCaughtException(lcApply(), "ApplyEngine", QStringLiteral("cannot give the checkpoint setting back"));
        }
    }

    RunCheckpointDeferral(const RunCheckpointDeferral &) = delete;
    RunCheckpointDeferral &operator=(const RunCheckpointDeferral &) = delete;

private:
    DatabaseQueue &m_db;
    std::optional<qint64> m_before;
};

} // namespace

void ApplyEngine::Impl::reportProgress(const PlanRecord &plan, const PlanItemRecord &item, int position,
                                       int total) const
{
    if (!progress)
        return;
    ItemProgress reported;
    reported.planId = plan.id;
    reported.itemId = item.id;
    reported.position = position;
    reported.total = total;
    reported.status = item.status;
    progress(reported);
}

ApplyEngine::ExecutionReport ApplyEngine::Impl::runItems(const PlanRecord &plan, const QSet<Status> &eligible,
                                                         const QDateTime &now) const
{
    // The items are read in batches as the run reaches them, not all at once: a large plan's rows are never all in
    // memory, and each batch's references are read with it. Only this run writes the plan's rows, each its own.
    const RunCheckpointDeferral deferral(*db);
    // The volumes the run's moves meet are learnt once for the run.
    const SafeFileOperations::RunScope fileRun(*files);
    const int total = countItems(plan.id);
    repairReferences(plan, fetchDoneMoves(plan.id));
    Q_ASSERT_X(!group, "ApplyEngine::runItems", "one run at a time");
    group = CommitGroup::forRun(plan.id, plan, total);
    trashMembership.forget();
    knownFolders.clear();
    volumeByDevice.clear();
    int position = 0;
    qint64 afterRowId = 0;
    bool abort = false;
    ranItems.reset();
    if (keepRanItems) {
        ranItems = RanItems{};
        ranItems->planId = plan.id;
        ranItems->items.reserve(size_t(std::max(total, 0)));
    }
    while (!abort) {
        RefsById batchRefs;
        std::vector<PlanItemRecord> items = fetchItemBatch(plan.id, &afterRowId, &batchRefs);
        if (items.empty())
            break;
        takeBatchRefs(std::move(batchRefs));
        if (eligible.contains(Status::Failed))
            markRetried(items);
        for (size_t index = 0; index < items.size() && !abort; ++index) {
            PlanItemRecord &item = items[index];
            ++position;
            if (!eligible.contains(item.status)) {
                keepRanItem(item);
                continue;
            }
            // Its row says pending now and gets its outcome below; the run's own record keeps what it knew (a
            // failed item may have kept a temporary that its cleanup could not remove).
            group->retriedAhead.remove(item.id);
            readRefsAhead(items, index);
            group->batch = &items;
            group->position = index;
            group->runPosition = position;
            const Flow flow = runItem(plan, item, now);
            if (flow == Flow::Unreached) {
                // Stopped before it started: it keeps its record, is not reported and not counted.
                abort = true;
                break;
            }
            if (flow == Flow::Abort)
                abort = true;
            // A deferred move reports its progress when it is finished.
            if (group->deferredMoves.empty() || group->deferredMoves.back().item.id != item.id) {
                keepRanItem(item);
                reportProgress(plan, item, position, total);
            }
            itemFinished();
            if (group->deferredFailed)
                abort = true;
        }
        group->batch = nullptr;
    }
    // Only a run that went through every item of the plan, writing each item's row only from its own record, keeps
    // them: marks made ahead of an item's turn are written from other records.
    if (ranItems && (abort || ranItems->items.size() != size_t(total) || !group->markedAhead.isEmpty()))
        ranItems.reset();
    clearMarksAhead();
    restoreRetriedAhead();
    commitGroup();
    group.reset();
    if (ranItems)
        ranItems->ranThrough = true; // and every row it wrote is committed
    return finalize(plan);
}

void ApplyEngine::Impl::keepRanItem(const PlanItemRecord &item) const
{
    if (ranItems)
        ranItems->items.push_back(item);
}

ApplyEngine::Impl::Flow ApplyEngine::Impl::runItem(const PlanRecord &plan, PlanItemRecord &item,
                                                   const QDateTime &now) const
{
    if (item.op == Op::Skip) {
        item.status = Status::Done;
        item.executedAt = now;
        item.error.reset();
        save(item);
        return Flow::Next;
    }
    // The waiting moves an item depends on are finished before its source is looked at: finishing them removes
    // their sources and names their copies, which changes the files and folders on those paths.
    if (movesInFlight() && (item.op == Op::Trash || touchesDeferredMoves(item))) {
        finishDeferredMoves();
        if (group->deferredFailed)
            return stopBefore(item);
    }
    // One lstat of the source serves the Trash check, the crash judgement and the identity check before the
    // operation: nothing between them moves or changes "from_path" unless the judgement settles the item.
    const std::optional<FileIdentity> source
        = item.fromPath.isEmpty() ? std::nullopt : files->identity(item.fromPath);
    // Undo plans bring files back out of the Trash; every other plan leaves a trashed file alone.
    if (plan.kind != PlanRecord::Kind::Undo && !item.fromPath.isEmpty()
        && trashMembership.contains(item.fromPath, source)) {
        item.status = Status::Failed;
        item.error = stored(Key::SourceInTrash);
        save(item);
        return Flow::Next;
    }
    if (item.op == Op::Trash)
        return runTrash(plan, item, now, source);
    return runMove(plan, item, now, source);
}

ApplyEngine::Impl::Flow ApplyEngine::Impl::stopBefore(const PlanItemRecord &item) const
{
    // Not reached, as the items after any failure that stops a run: a retried one gets its record back at the end.
    if (item.status == Status::Failed)
        group->retriedAhead.insert(item.id, item);
    return Flow::Unreached;
}

bool ApplyEngine::Impl::touchesDeferredMoves(const PlanItemRecord &item) const
{
    Q_ASSERT(group);
    // The item's own paths, the folders holding them and what lies inside them, among the deferred moves' and those
    // of the moves whose sources are being removed.
    const auto isPath = [&](const QString &path) {
        return group->deferredPaths.contains(path) || (group->removing && group->removing->paths.contains(path));
    };
    const auto isFolder = [&](const QString &path) {
        return group->deferredFolders.contains(path) || (group->removing && group->removing->folders.contains(path));
    };
    for (const QString &path : {item.fromPath, item.toPath}) {
        if (path.isEmpty())
            continue;
        if (isPath(path) || isFolder(path) || anyFolderAbove(path, isPath))
            return true;
    }
    return false;
}

bool ApplyEngine::Impl::movesInFlight() const
{
    return group && (!group->deferredMoves.empty() || group->removing);
}

void ApplyEngine::Impl::finishRemovals() const
{
    if (!group || !group->removing)
        return;
    // Taken out first: the outcomes' writes may commit the group, which comes back here.
    CommitGroup::RemovingBatch batch = std::move(*group->removing);
    group->removing.reset();
    std::exception_ptr failure;
    const std::vector<int> results = batch.finishing.wait(&failure);
    if (failure) {
        // The run stops here; the moves that are done are not left for recovery to find.
        recordFinishedRemovals(batch.moves, results);
        std::rethrow_exception(failure);
    }
    holdDeferredOutcomes(batch.moves, results);
}

void ApplyEngine::Impl::recordRemovalsAtStop() const
{
    if (!group || !group->removing)
        return;
    CommitGroup::RemovingBatch batch = std::move(*group->removing);
    group->removing.reset();
    std::exception_ptr failure;
    std::vector<int> results;
    try {
        results = batch.finishing.wait(&failure);
    } catch (...) {
        // Nothing is known of the removals: their rows stay for recovery, which judges them by identity.
        logCaughtException(lcApply(), "ApplyEngine", QStringLiteral("removals of a stopped run's sources"));
        return;
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            logCaughtException(lcApply(), "ApplyEngine", QStringLiteral("a source removal of a stopped run"));
        }
    }
    recordFinishedRemovals(batch.moves, results);
}

void ApplyEngine::Impl::recordFinishedRemovals(std::vector<CommitGroup::DeferredMove> &moves,
                                               const std::vector<int> &results) const
{
    Q_ASSERT(results.size() == moves.size() && group && group->plan);
    std::vector<CommitGroup::DeferredMove> done;
    for (size_t index = 0; index < moves.size(); ++index) {
        if (results[index] == 0)
            done.push_back(std::move(moves[index]));
    }
    if (done.empty())
        return;
    // A group of their own, committed at once: what the stopped run's group holds stays as the stop left it.
    std::optional<CommitGroup> stopped =
        std::exchange(group, CommitGroup::forRun(group->planId, group->plan, group->runTotal));
    try {
        holdDeferredOutcomes(done, std::vector<int>(done.size(), 0));
        commitGroup();
    } catch (...) {
        logCaughtException(lcApply(), "ApplyEngine",
                           QStringLiteral("%1 finished moves of a stopped run are left to recovery").arg(done.size()));
    }
    group = std::move(stopped);
}

void ApplyEngine::Impl::finishDeferredMoves(bool leaveRemovalsRunning) const
{
    // The moves whose sources were going first: the outcomes keep the order of the items, and the next batch's
    // sources go only once the previous batch's have.
    finishRemovals();
    if (!group || group->deferredMoves.empty())
        return;
    // Taken out first: the outcomes' writes may commit the group, which comes back here.
    std::vector<CommitGroup::DeferredMove> deferred;
    deferred.swap(group->deferredMoves);
    // The batch's holds end with it: the moves keep theirs until they are finished, the next batch takes its own.
    group->deferredVolumes.clear();
    QSet<QString> paths = std::exchange(group->deferredPaths, {});
    QSet<QString> folders = std::exchange(group->deferredFolders, {});
    std::vector<SafeFileOperations::PendingMove> moves;
    moves.reserve(deferred.size());
    for (const CommitGroup::DeferredMove &entry : deferred)
        moves.push_back(entry.move);
    if (leaveRemovalsRunning && files->fileSystem().takesConcurrentCalls()) {
        // The copies are durable and named once this returns; the sources go while the run goes on.
        group->removing = CommitGroup::RemovingBatch{std::move(deferred), files->startFinishingMoves(moves),
                                                     std::move(paths), std::move(folders)};
        return;
    }
    const std::vector<int> results = files->finishMoves(moves);
    holdDeferredOutcomes(deferred, results);
}

void ApplyEngine::Impl::holdDeferredOutcomes(std::vector<CommitGroup::DeferredMove> &deferred,
                                             const std::vector<int> &results) const
{
    Q_ASSERT(results.size() == deferred.size() && group && group->plan);
    const PlanRecord plan = *group->plan;
    for (size_t index = 0; index < deferred.size(); ++index) {
        CommitGroup::DeferredMove &entry = deferred[index];
        PlanItemRecord &item = entry.item;
        if (const int code = results[index]; code == 0) {
            item.status = Status::Done;
            item.executedAt = entry.now;
            item.error.reset();
            item.createdDirs
                = entry.createdDirs.isEmpty() ? std::nullopt : std::optional<QStringList>(entry.createdDirs);
            save(item);
            updateRefAfterMove(plan, item.fileRefId, item.toPath, &entry.move.source, false, &entry.move.copy);
        } else {
            knownFolders.remove(parentOf(item.toPath));
            item.status = Status::Failed;
            item.error = code == EEXIST ? stored(Key::TargetOccupied) : fileErrorDescription(code);
            item.executedAt.reset();
            save(item);
            if (code != EEXIST)
                group->deferredFailed = true;
        }
        reportProgress(plan, item, entry.position, group->runTotal);
    }
}

// Started marks of copies ----------------------------------------------------------------------------------------------

void ApplyEngine::Impl::markStarted(PlanItemRecord &item, const QDateTime &now, bool markAhead) const
{
    item.executedAt = now;
    if (group && group->markedAhead.remove(item.id))
        return; // committed, and synced, with an earlier copy's mark
    if (!group || !group->batch || !markAhead) {
        saveColumns(item, {QStringLiteral("executed_at")});
        return;
    }
    // Copies go to folders on the other volume: the batch's later pending items bound for a folder the run copies
    // into will most likely copy too. A mark on one that renames after all, or that the run never reaches, claims
    // only that a copy may have begun; recovery then finds no temporary and, the source still being there, judges
    // the item as it would unmarked. The item's own outcome (or the run's end) clears it.
    group->copyFolders.insert(parentOf(item.toPath));
    QStringList ahead;
    const std::vector<PlanItemRecord> &batch = *group->batch;
    for (size_t index = group->position + 1;
         index < batch.size() && ahead.size() + 1 < CommitGroup::batchItems; ++index) {
        const PlanItemRecord &next = batch[index];
        const bool pendingRow = next.status == Status::Pending || group->retriedAhead.contains(next.id);
        if (pendingRow && !next.executedAt && next.op != Op::Skip && next.op != Op::Trash
            && next.id != item.id && group->copyFolders.contains(parentOf(next.toPath)))
            ahead.append(next.id);
    }
    writeNow(
        [&](Database &d) {
            item.update(d, {QStringLiteral("executed_at")});
            // One statement for the marks of each `maxItems` items ahead; its ids are padded with the first one of
            // its share, so its text, and its prepared statement, stay the same.
            static const QString sql
                = QStringLiteral("UPDATE plan_items SET executed_at = ? WHERE status = ? AND id IN ")
                + CommitGroup::idList();
            for (qsizetype from = 0; from < ahead.size(); from += CommitGroup::maxItems) {
                const qsizetype count = std::min<qsizetype>(CommitGroup::maxItems, ahead.size() - from);
                SqlArguments arguments;
                arguments.reserve(size_t(CommitGroup::maxItems) + 2);
                arguments.emplace_back(item.executedAt);
                arguments.emplace_back(planItemStatusRawValue(Status::Pending));
                for (qsizetype index = 0; index < CommitGroup::maxItems; ++index)
                    arguments.emplace_back(ahead.at(from + (index < count ? index : 0)));
                d.execute(sql, arguments);
            }
        },
        true);
    for (const QString &id : std::as_const(ahead))
        group->markedAhead.insert(id);
    if (!ahead.isEmpty())
        ranItems.reset();
}

void ApplyEngine::Impl::clearMarksAhead() const
{
    if (!group || group->markedAhead.isEmpty())
        return;
    const QStringList ids = group->markedAhead.values();
    group->markedAhead.clear();
    write([ids](Database &d) {
        for (const QString &id : ids)
            d.execute(QStringLiteral("UPDATE plan_items SET executed_at = NULL WHERE id = ? AND status = ?"),
                      {id, planItemStatusRawValue(Status::Pending)});
    });
}

// Retried items ------------------------------------------------------------------------------------------------------

void ApplyEngine::Impl::markRetried(const std::vector<PlanItemRecord> &batch) const
{
    Q_ASSERT_X(group, "ApplyEngine::markRetried", "inside a run");
    QStringList ids;
    for (const PlanItemRecord &item : batch) {
        if (item.status == Status::Failed)
            ids.append(item.id);
    }
    if (ids.isEmpty())
        return;
    // A failed row is passed over by recovery: were a retry stopped between its file operation and its row, the
    // file would be moved (or half copied) under a record that says it failed. Synced, as the started mark of a
    // copy is, because the file operations of the batch rely on it.
    writeNow(
        [&](Database &d) {
            for (const QString &id : std::as_const(ids))
                d.execute(QStringLiteral("UPDATE plan_items SET status = ?, error = NULL, executed_at = NULL "
                                         "WHERE id = ? AND status = ?"),
                          {planItemStatusRawValue(Status::Pending), id, planItemStatusRawValue(Status::Failed)});
        },
        true);
    for (const PlanItemRecord &item : batch) {
        if (item.status == Status::Failed)
            group->retriedAhead.insert(item.id, item);
    }
}

void ApplyEngine::Impl::restoreRetriedAhead() const
{
    if (!group || group->retriedAhead.isEmpty())
        return;
    std::vector<PlanItemRecord> unreached;
    for (const PlanItemRecord &item : std::as_const(group->retriedAhead))
        unreached.push_back(item);
    group->retriedAhead.clear();
    write([unreached = std::move(unreached)](Database &d) {
        for (const PlanItemRecord &item : unreached)
            item.update(d, {QStringLiteral("status"), QStringLiteral("error"), QStringLiteral("executed_at")});
    });
}

// Identity -----------------------------------------------------------------------------------------------------------

bool ApplyEngine::Impl::matchesReference(const QString &path, const std::optional<FileRefRecord> &ref) const
{
    return matchesReference(files->identity(path), ref);
}

bool ApplyEngine::Impl::matchesReference(const std::optional<FileIdentity> &found,
                                         const std::optional<FileRefRecord> &ref)
{
    if (!found || !ref)
        return false;
    if (ref->deviceID && *ref->deviceID != found->deviceID)
        return false;
    if (ref->inode && *ref->inode != found->inode)
        return false;
    if (ref->resolvedItemKind() == FileRefRecord::ItemKind::Directory)
        return found->type == FileIdentity::Type::Directory;
    if (found->type != FileIdentity::Type::Regular)
        return false;
    if (ref->sizeBytes && *ref->sizeBytes != found->sizeBytes)
        return false;
    if (ref->mtime && *ref->mtime != found->mtimeNanos)
        return false;
    return true;
}

bool ApplyEngine::Impl::sameFileAsReference(const QString &path, const std::optional<FileRefRecord> &ref) const
{
    if (!ref || !ref->inode)
        return false;
    const std::optional<FileIdentity> found = files->identity(path);
    if (!found || found->inode != *ref->inode)
        return false;
    return !ref->deviceID || *ref->deviceID == found->deviceID;
}

QString ApplyEngine::Impl::caseRenameTemporary(const QString &toPath, const QString &itemId)
{
    return parentOf(toPath) + QStringLiteral("/.zelvo-rename-") + itemId;
}

bool ApplyEngine::Impl::isCaseOnlyRename(const PlanItemRecord &item) const
{
    if (item.op != Op::Rename || item.toPath == item.fromPath || item.toPath.toLower() != item.fromPath.toLower())
        return false;
    // Only when both names reach the same file (a case-insensitive folder); otherwise it is an ordinary collision.
    const std::optional<FileIdentity> from = files->identity(item.fromPath);
    const std::optional<FileIdentity> to = files->identity(item.toPath);
    return from && to && from->sameFile(*to);
}

void ApplyEngine::Impl::removeCreatedDirs(const PlanItemRecord &item) const
{
    if (!item.createdDirs)
        return;
    for (const QString &dir : *item.createdDirs) {
        own().record(OwnFileOperations::Kind::Remove, dir);
        files->removeEmptyDirectory(dir);
    }
}

void ApplyEngine::Impl::repairReferences(const PlanRecord &plan, const std::vector<PlanItemRecord> &items) const
{
    if (plan.kind == PlanRecord::Kind::Export)
        return;
    for (const PlanItemRecord &item : items) {
        if (item.status != Status::Done || item.op == Op::Skip || item.op == Op::Trash)
            continue;
        // The row says done but the reference still names the old place: its update was cut short.
        const std::optional<FileRefRecord> ref = readRef(item.fileRefId);
        if (ref && ref->currentPath == item.fromPath && item.fromPath != item.toPath && files->exists(item.toPath))
            updateRefAfterMove(plan, item.fileRefId, item.toPath);
    }
}

// Crash judgement ----------------------------------------------------------------------------------------------------

namespace {

void releaseRecordedReservation(SafeFileOperations &files, const QString &trashedPath)
{
    SafeFileOperations::TrashReservation reservation;
    reservation.filesPath = trashedPath;
    reservation.infoPath = SafeFileOperations::trashInfoPathFor(trashedPath);
    if (!reservation.infoPath.isEmpty())
        files.releaseTrashReservation(reservation);
}

} // namespace

bool ApplyEngine::Impl::judgeInterrupted(const PlanRecord &plan, PlanItemRecord &item, const QDateTime &now,
                                         const std::optional<FileIdentity> *knownSource) const
{
    if (item.op == Op::Skip)
        return false;
    const auto sourceIsPresent = [&] { return knownSource ? knownSource->has_value() : files->exists(item.fromPath); };

    if (item.op == Op::Trash) {
        if (!item.trashedPath)
            return false;
        const bool sourcePresent = sourceIsPresent();
        const bool trashedPresent = files->exists(*item.trashedPath);
        if (!sourcePresent && trashedPresent) {
            item.status = Status::Done;
            item.executedAt = now;
            item.error = stored(Key::RecoveredInTrash);
            saveTrashResult(item);
            return true;
        }
        if (sourcePresent && !trashedPresent) {
            // Reserved, never moved: give the name back and start over.
            releaseRecordedReservation(*files, *item.trashedPath);
            item.trashedPath.reset();
            saveColumns(item, {QStringLiteral("trashed_path")});
        }
        return false;
    }

    const bool isExport = plan.kind == PlanRecord::Kind::Export;
    // An overwrite that reserved the target's place in the Trash but never moved the target.
    if (item.trashedPath && !files->exists(*item.trashedPath)) {
        releaseRecordedReservation(*files, *item.trashedPath);
        item.trashedPath.reset();
        saveColumns(item, {QStringLiteral("trashed_path")});
    }

    const auto settle = [&]() {
        item.status = Status::Done;
        item.executedAt = now;
        item.error = stored(Key::RecoveredAtDestination);
        save(item);
        if (!isExport)
            updateRefAfterMove(plan, item.fileRefId, item.toPath);
        return true;
    };

    // A copy's temporary is made only after the item's started mark ("executed_at" on a pending row) is on disk,
    // and a failed item may have kept one when its cleanup failed: a pending item without the mark has none.
    const bool mayHaveTemporary = item.status != Status::Pending || item.executedAt.has_value();
    if (mayHaveTemporary
        && files->recoverInterrupted(item.fromPath, item.toPath, item.id, isExport)
            == SafeFileOperations::Interrupted::Completed)
        return settle();

    // Recovery of a temporary that did not complete removed only the temporary: the caller's lstat still holds.
    const bool sourcePresent = sourceIsPresent();
    const QString caseTemporary = sourcePresent ? QString() : caseRenameTemporary(item.toPath, item.id);
    if (!sourcePresent && files->exists(caseTemporary)) {
        // A two-step case change stopped half-way: the file waits under our temporary name.
        own().recordMove(caseTemporary, item.toPath);
        if (files->move(caseTemporary, item.toPath, item.id) == 0)
            return settle();
        return false;
    }
    if (!sourcePresent && files->exists(item.toPath) && sameFileAsReference(item.toPath, readRef(item.fileRefId)))
        return settle();
    // A copy (an export, or a move across file systems) that finished all its steps but the row: the marker says
    // it was started, and the file at the target carries the source's size and time under another inode.
    if (item.status != Status::Done && item.executedAt) {
        const std::optional<FileIdentity> target = files->identity(item.toPath);
        if (target && target->type == FileIdentity::Type::Regular) {
            if (isExport && sourcePresent) {
                const std::optional<FileIdentity> source = files->identity(item.fromPath);
                if (source && !source->sameFile(*target) && source->sizeBytes == target->sizeBytes
                    && source->mtimeNanos == target->mtimeNanos)
                    return settle();
            } else if (!isExport && !sourcePresent) {
                const std::optional<FileRefRecord> ref = readRef(item.fileRefId);
                if (ref && ref->sizeBytes && *ref->sizeBytes == target->sizeBytes
                    && (!ref->mtime || *ref->mtime == target->mtimeNanos))
                    return settle();
            }
        }
    }
    // An overwrite that sent the target to the Trash and stopped before its own file moved: the target goes back to
    // its place, as a failed move puts it back, so that an item not done never holds a file of the user's in the
    // Trash (a rollback passes such an item over; a later run trashes the target again).
    if (item.trashedPath && sourcePresent && !files->exists(item.toPath) && files->exists(*item.trashedPath)) {
        own().recordMove(*item.trashedPath, item.toPath);
        if (files->restoreFromTrash(*item.trashedPath, item.toPath) == 0) {
            item.trashedPath.reset();
            saveColumns(item, {QStringLiteral("trashed_path")});
        }
    }
    return false;
}

// Trash --------------------------------------------------------------------------------------------------------------

ApplyEngine::Impl::Flow ApplyEngine::Impl::runTrash(const PlanRecord &plan, PlanItemRecord &item,
                                                    const QDateTime &now,
                                                    const std::optional<FileIdentity> &source) const
{
    if (judgeInterrupted(plan, item, now, &source))
        return Flow::Next;

    if (!source) {
        // The file may have been trashed by a run that stopped before it could record where to.
        if (const std::optional<FileRefRecord> ref = readRef(item.fileRefId)) {
            try {
                const QString resolved = BookmarkRef::fromData(ref->bookmarkData).resolve().path;
                if (FileRefStore::isInTrash(resolved) && files->exists(resolved)) {
                    item.status = Status::Done;
                    item.executedAt = now;
                    item.error = stored(Key::RecoveredInTrash);
                    item.trashedPath = resolved;
                    saveTrashResult(item);
                    return Flow::Next;
                }
            } catch (const std::exception &) {
            }
        }
        item.status = Status::Failed;
        item.error = stored(Key::SourceMissing);
        save(item);
        return Flow::Next;
    }

    if (item.trashedPath) {
        // Something lies at a recorded place while the source is still here: not ours to touch; start over.
        item.trashedPath.reset();
        saveColumns(item, {QStringLiteral("trashed_path")});
    }

    if (!matchesReference(source, readRef(item.fileRefId))) {
        item.status = Status::Failed;
        item.error = stored(Key::SourceChanged);
        save(item);
        return Flow::Next;
    }

    if (const int code = trashRecordingWhere(item, item.fromPath); code != 0) {
        item.status = Status::Failed;
        item.error = stored(Key::TrashFailed, fileErrorDescription(code));
        save(item);
        return Flow::Next;
    }
    item.status = Status::Done;
    item.executedAt = now;
    item.error.reset();
    // The file is in the Trash: a failing write from here on propagates and leaves the item for recovery.
    saveTrashResult(item);
    return Flow::Next;
}

namespace {
/// How often a trash chooses another name when the chosen one is taken between choosing and claiming it.
constexpr int trashClaimAttempts = 16;
} // namespace

int ApplyEngine::Impl::trashRecordingWhere(PlanItemRecord &item, const QString &path) const
{
    // Where the file goes is on record before its ".trashinfo" is made and before it moves, so an interrupted run
    // finds both and recovery can give the place back or finish the trash.
    SafeFileOperations::TrashReservation reservation;
    for (int attempt = 0;; ++attempt) {
        SafeFileOperations::TrashChoice choice;
        if (const int code = files->chooseTrash(path, &choice); code != 0) {
            item.trashedPath.reset();
            return code;
        }
        item.trashedPath = choice.place.filesPath;
        saveColumns(item, {QStringLiteral("trashed_path")});
        const int claimed = files->claimTrash(choice);
        if (claimed == 0) {
            reservation = choice.place;
            break;
        }
        // A name taken meanwhile by someone else is theirs: choose again, a bounded number of times.
        if (claimed != EEXIST || attempt >= trashClaimAttempts) {
            // The recorded name was never ours: off the record, so no recovery takes another's ".trashinfo".
            item.trashedPath.reset();
            saveColumns(item, {QStringLiteral("trashed_path")});
            return claimed;
        }
    }
    own().recordMove(path, reservation.filesPath);
    // The reservation may have made a Trash folder that the run has not seen yet.
    trashMembership.forget();
    if (const int code = files->commitTrash(path, reservation); code != 0) {
        files->releaseTrashReservation(reservation);
        item.trashedPath.reset();
        return code;
    }
    return 0;
}

// Moves, renames and export copies -----------------------------------------------------------------------------------

int ApplyEngine::Impl::ensureFolder(const QString &folder, QStringList *created, bool *fromCache) const
{
    *fromCache = group && knownFolders.contains(folder);
    if (*fromCache)
        return 0;
    if (!files->exists(folder))
        own().record(OwnFileOperations::Kind::Create, folder);
    const int code = files->createDirectories(folder, created);
    if (code == 0 && group)
        knownFolders.insert(folder);
    return code;
}

ApplyEngine::Impl::Flow ApplyEngine::Impl::runMove(const PlanRecord &plan, PlanItemRecord &item,
                                                   const QDateTime &now,
                                                   const std::optional<FileIdentity> &source) const
{
    const bool isExport = plan.kind == PlanRecord::Kind::Export;
    const bool caseOnly = isCaseOnlyRename(item);
    // A plain move of a regular file that the run already knows must be copied to another volume leaves its copy
    // waiting, to be made durable with the group's others at once. Any other item, and one that touches a waiting
    // move's paths, first has them finished: the run's order of outcomes stays that of its items, and a failure
    // among them stops the run before the item starts. The batch still removing its sources is not checked here:
    // runItem has already waited for it when the item touches any of its paths.
    const bool mayDefer = group && !isExport && !caseOnly && !item.overwrite
        && plan.kind != PlanRecord::Kind::Undo && source && files->movesBetterPending(*source, item.toPath)
        && !group->deferredPaths.contains(item.fromPath) && !group->deferredPaths.contains(item.toPath);
    if (movesInFlight() && !mayDefer) {
        finishDeferredMoves();
        if (group->deferredFailed)
            return stopBefore(item);
    }

    if (judgeInterrupted(plan, item, now, &source)) {
        restoreOverwrittenOfUndone(plan, item);
        return Flow::Next;
    }

    if (!source) {
        item.status = Status::Failed;
        item.error = stored(item.fromPath.isEmpty() ? Key::MissingTrashHandle : Key::SourceMissing);
        item.executedAt.reset();
        save(item);
        return Flow::Next;
    }
    const auto fail = [&](const QString &text) {
        item.status = Status::Failed;
        item.error = text;
        item.executedAt.reset();
        save(item);
        return Flow::Next;
    };

    if (!matchesReference(source, readRef(item.fileRefId)))
        return fail(stored(Key::SourceChanged));

    std::optional<QString> trashedTarget;
    // A move or rename that may not replace needs no look at its target first: every way it can go (rename without
    // replace, link, exclusive placeholder, the copy across volumes) refuses an existing target with EEXIST, which
    // ends the item as "target occupied" as the look did. An overwrite and an export still look.
    if (!caseOnly && (item.overwrite || isExport) && files->exists(item.toPath)) {
        if (!item.overwrite)
            return fail(stored(Key::TargetOccupied));
        const std::optional<FileIdentity> target = files->identity(item.toPath);
        if (!target || target->type != FileIdentity::Type::Regular)
            return fail(stored(Key::TargetChanged));
        // The target's place in the Trash is recorded before it moves, so rollback, undo and recovery can bring
        // it back.
        if (const int code = trashRecordingWhere(item, item.toPath); code != 0)
            return fail(stored(Key::OverwriteTrashFailed, fileErrorDescription(code)));
        trashedTarget = item.trashedPath;
    }

    QStringList created;
    const QString folder = parentOf(item.toPath);
    bool folderFromCache = false;
    int code = ensureFolder(folder, &created, &folderFromCache);
    // A copy gets a new inode, so the crash judgement cannot know it by identity: mark the item as started
    // (executed_at on a pending row) before the copy begins. A move learns that it must copy only when the rename
    // is refused across volumes, which two mounts of one file system do even with one device number.
    // An export leaves its source in place, so recovery can tell its finished copy from the user's own only by the
    // mark: an export's item is marked alone, when its copy really begins.
    bool copyStarted = false;
    bool plainRename = false;
    std::optional<FileIdentity> copied;
    SafeFileOperations::PendingMove pending;
    const auto markStarted = [&] {
        copyStarted = true;
        this->markStarted(item, now, !isExport);
    };
    const auto perform = [&]() {
        int result = 0;
        if (isExport)
            markStarted();
        if (isExport) {
            own().record(OwnFileOperations::Kind::Create, item.toPath);
            result = files->copy(item.fromPath, item.toPath, item.id);
        } else if (caseOnly) {
            // Both names are one file: go through a temporary name, each step without replacing.
            const QString temporary = caseRenameTemporary(item.toPath, item.id);
            own().recordMove(item.fromPath, temporary);
            result = files->move(item.fromPath, temporary, item.id);
            if (result == 0) {
                own().recordMove(temporary, item.toPath);
                result = files->move(temporary, item.toPath, item.id);
                if (result != 0) {
                    own().recordMove(temporary, item.fromPath);
                    files->move(temporary, item.fromPath, item.id);
                }
            }
        } else if (plan.kind == PlanRecord::Kind::Undo
                   && !SafeFileOperations::trashInfoPathFor(item.fromPath).isEmpty()) {
            // Back out of the Trash: the restore also drops the file's ".trashinfo".
            own().recordMove(item.fromPath, item.toPath);
            result = files->restoreFromTrash(item.fromPath, item.toPath);
        } else {
            own().recordMove(item.fromPath, item.toPath);
            FileIdentity copy;
            copy.type = FileIdentity::Type::Other; // until a copy describes itself
            result = files->move(item.fromPath, item.toPath, item.id, markStarted, &*source, &copy,
                                 mayDefer ? &pending : nullptr, mayDefer ? &group->deferredVolumes : nullptr);
            plainRename = result == 0 && !copyStarted;
            if (result == 0 && copyStarted && copy.type == FileIdentity::Type::Regular)
                copied = copy;
        }
        return result;
    };
    if (code == 0)
        code = perform();
    const auto folderIsGone = [&] {
        const std::optional<FileIdentity> found = files->identity(folder);
        return !found || found->type != FileIdentity::Type::Directory;
    };
    if ((code == ENOENT || code == ENOTDIR) && folderFromCache && folderIsGone()) {
        // A folder known earlier in the run has gone (or something else took its name) since: do what the first item
        // into it did, make it or refuse what is there, and try once more.
        knownFolders.remove(folder);
        code = ensureFolder(folder, &created, &folderFromCache);
        if (code == 0)
            code = perform();
    }
    if (code != 0)
        knownFolders.remove(folder);

    if (code == 0 && !pending.to.isEmpty()) {
        // Copied, not yet synced nor named: the outcome waits for the group's deferred moves to be finished.
        if (group->deferredMoves.empty())
            group->deferredSince = clock->monotonicMilliseconds();
        for (const QString &path : {item.fromPath, item.toPath}) {
            group->deferredPaths.insert(path);
            // Up to the first folder held already, as every folder above one held is.
            anyFolderAbove(path, [&](const QString &folder) {
                if (group->deferredFolders.contains(folder))
                    return true;
                // A copy of its own: `folder` lies over the item's path.
                group->deferredFolders.insert(QString(folder.constData(), folder.size()));
                return false;
            });
        }
        group->deferredMoves.push_back({item, pending, created, now, group->runPosition});
        ranItems.reset();
        return Flow::Next;
    }
    if (code == 0) {
        item.status = Status::Done;
        item.executedAt = now;
        item.error.reset();
        item.createdDirs = created.isEmpty() ? std::nullopt : std::optional<QStringList>(created);
        // The file has moved: a failing write from here on propagates (the item stays pending) and never turns
        // the finished work into a failure.
        save(item);
        if (!isExport)
            updateRefAfterMove(plan, item.fileRefId, item.toPath, &*source, plainRename,
                               copied ? &*copied : nullptr);
        restoreOverwrittenOfUndone(plan, item);
        return Flow::Next;
    }

    QString text = code == EEXIST ? stored(Key::TargetOccupied) : fileErrorDescription(code);
    if (trashedTarget) {
        own().recordMove(*trashedTarget, item.toPath);
        if (files->restoreFromTrash(*trashedTarget, item.toPath) == 0) {
            text += stored(Key::OverwrittenTargetRestored);
            item.trashedPath.reset();
        } else {
            text += stored(Key::OverwrittenTargetInTrash, lastPathComponent(*trashedTarget));
        }
    }
    item.status = Status::Failed;
    item.error = text;
    item.executedAt.reset();
    save(item);
    return code == EEXIST ? Flow::Next : Flow::Abort;
}

} // namespace zelvo
