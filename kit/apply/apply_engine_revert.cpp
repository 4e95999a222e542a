#include "kit/apply/apply_engine.h"

#include "kit/apply/apply_engine_private.h"
#include "kit/base/gui_thread.h"
#include "kit/base/path_normalization.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/stored_json.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/plan/apply_error_presentation.h"

#include <nlohmann/json.hpp>

#include <cerrno>

namespace zelvo {

namespace {

using Key = ApplyErrorPresentation::Key;
using Status = PlanItemRecord::Status;
using Op = PlanItemRecord::Op;

} // namespace

// Rollback -----------------------------------------------------------------------------------------------------------

ApplyEngine::ExecutionReport ApplyEngine::rollback(const QString &planId, const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    Impl &d = *m_impl;
    d.ranItems.reset(); // kept items describe a run, never the rows a rollback changes
    const PlanRecord plan = d.fetchPlan(planId);
    const bool accepted = plan.status == PlanRecord::Status::Partial || plan.status == PlanRecord::Status::RolledBack
        || (plan.status == PlanRecord::Status::Applied && plan.kind == PlanRecord::Kind::Export);
    if (!accepted)
        throw EngineError::planNotInExpectedStatus(planId, plan.status);
    d.audit(plan, QStringLiteral("rollback_started"), std::nullopt, now);

    std::vector<PlanItemRecord> items = d.fetchItems(plan.id);
    // The record of an item that did not finish may trail the disk (a run stopped between a file operation and its
    // row): each is judged as start-up recovery judges it, so that a file that did move is taken back and counted
    // like every other, and none is left where the plan put it under a record that says it never moved.
    for (PlanItemRecord &item : items) {
        // An item without a source (an undo of a trash that never knew where the file went) has nothing to take
        // back to.
        if ((item.status != Status::Pending && item.status != Status::Failed) || item.fromPath.isEmpty())
            continue;
        if (d.judgeInterrupted(plan, item, now) && item.op != Op::Trash)
            d.restoreOverwrittenOfUndone(plan, item);
    }
    const int total = int(items.size());
    int reverted = 0;
    int revertFailed = 0;
    const bool isExport = plan.kind == PlanRecord::Kind::Export;
    SafeFileOperations &files = *d.files;

    for (int index = total - 1; index >= 0; --index) {
        PlanItemRecord &item = items[size_t(index)];
        if (item.status != Status::Done)
            continue;

        const auto succeed = [&](std::optional<QString> note) {
            item.status = Status::Reverted;
            item.error = std::move(note);
            d.save(item);
            ++reverted;
            d.removeCreatedDirs(item);
        };
        const auto failRevert = [&](const QString &text) {
            item.error = text;
            d.saveColumns(item, {QStringLiteral("error")});
            ++revertFailed;
        };
        // Puts a file that the item's move replaced back at the target, once the moved file has left it.
        const auto restoreOverwritten = [&]() -> std::optional<QString> {
            if (item.op == Op::Trash || !item.trashedPath || !files.exists(*item.trashedPath))
                return std::nullopt;
            d.own().recordMove(*item.trashedPath, item.toPath);
            if (files.restoreFromTrash(*item.trashedPath, item.toPath) == 0) {
                item.trashedPath.reset();
                return std::nullopt;
            }
            return ApplyErrorPresentation::storedText(Key::OverwrittenTargetInTrash, lastPathComponent(*item.trashedPath));
        };

        if (item.op == Op::Skip) {
            succeed(std::nullopt);
            d.reportProgress(plan, item, index + 1, total);
            continue;
        }

        const std::optional<FileRefRecord> ref = d.readRef(item.fileRefId);

        // A cross-volume move back that stopped after the file got its old name again.
        if (item.op != Op::Trash && !isExport
            && files.recoverInterrupted(item.toPath, item.fromPath, item.id, false)
                == SafeFileOperations::Interrupted::Completed) {
            d.updateRefAfterMove(plan, item.fileRefId, item.fromPath);
            const std::optional<QString> note = restoreOverwritten();
            succeed(note.value_or(ApplyErrorPresentation::storedText(Key::RecoveredAtOriginal)));
            d.reportProgress(plan, item, index + 1, total);
            continue;
        }

        const bool fromExists = files.exists(item.fromPath);
        const bool toExists = !item.toPath.isEmpty() && files.exists(item.toPath);
        // An export's reference stays on the source, so only the copy's absence tells that it was taken back.
        const bool alreadyBack = isExport ? fromExists && !toExists && d.sameFileAsReference(item.fromPath, ref)
                                          : d.isBackAtOrigin(item, ref);
        if (alreadyBack) {
            // Already back where it came from (moved back by hand, or a revert whose row was never written); for
            // an export: the copy is gone already.
            d.updateRefAfterMove(plan, item.fileRefId, item.fromPath);
            const std::optional<QString> note = restoreOverwritten();
            succeed(note.value_or(ApplyErrorPresentation::storedText(Key::RecoveredAtOriginal)));
            d.reportProgress(plan, item, index + 1, total);
            continue;
        }

        if (item.op == Op::Trash) {
            if (!item.trashedPath) {
                failRevert(ApplyErrorPresentation::storedText(Key::RevertMissingTrashHandle));
            } else if (files.exists(*item.trashedPath) && !d.matchesReference(*item.trashedPath, ref)) {
                failRevert(ApplyErrorPresentation::storedText(Key::RevertTargetChanged));
            } else {
                d.own().recordMove(*item.trashedPath, item.fromPath);
                const int code = files.restoreFromTrash(*item.trashedPath, item.fromPath);
                if (code != 0) {
                    failRevert(ApplyErrorPresentation::storedText(Key::RevertFailed, fileErrorDescription(code)));
                } else {
                    // The file is back: bookkeeping errors from here on propagate, nothing is moved again.
                    d.updateRefAfterMove(plan, item.fileRefId, item.fromPath);
                    succeed(std::nullopt);
                }
            }
            d.reportProgress(plan, item, index + 1, total);
            continue;
        }

        if (!toExists) {
            failRevert(ApplyErrorPresentation::storedText(Key::RevertFailed, fileErrorDescription(ENOENT)));
        } else if (isExport) {
            // The copy counts as ours when it still has the source's size and time and is not the source itself.
            // The size and time are the reference's; without a readable reference, those of the source still in
            // its place; with neither, nothing tells the copy from a file of the user's, and it stays.
            const std::optional<FileIdentity> copy = files.identity(item.toPath);
            const std::optional<FileIdentity> source = files.identity(item.fromPath);
            const auto sameSizeAndTime = [&] {
                if (ref)
                    return (!ref->sizeBytes || *ref->sizeBytes == copy->sizeBytes)
                        && (!ref->mtime || *ref->mtime == copy->mtimeNanos);
                return source && source->type == FileIdentity::Type::Regular
                    && source->sizeBytes == copy->sizeBytes && source->mtimeNanos == copy->mtimeNanos;
            };
            const bool ours = copy && copy->type == FileIdentity::Type::Regular && (!source || !copy->sameFile(*source))
                && sameSizeAndTime();
            if (!ours) {
                failRevert(ApplyErrorPresentation::storedText(Key::RevertTargetChanged));
            } else {
                int code = 0;
                if (!item.trashedPath) {
                    // Where the copy goes is on record before it moves, so recovery can tell the reservation is ours.
                    code = d.trashRecordingWhere(item, item.toPath);
                } else {
                    // The place is taken by a target the export replaced; the copy goes unrecorded.
                    SafeFileOperations::TrashReservation reservation;
                    code = files.reserveTrash(item.toPath, &reservation);
                    if (code == 0) {
                        d.own().recordMove(item.toPath, reservation.filesPath);
                        code = files.commitTrash(item.toPath, reservation);
                        if (code != 0)
                            files.releaseTrashReservation(reservation);
                    }
                }
                if (code != 0)
                    failRevert(ApplyErrorPresentation::storedText(Key::RevertFailed, fileErrorDescription(code)));
                else
                    succeed(std::nullopt);
            }
        } else if (!d.matchesReference(item.toPath, ref)) {
            failRevert(ApplyErrorPresentation::storedText(Key::RevertTargetChanged));
        } else {
            d.own().recordMove(item.toPath, item.fromPath);
            const int code = files.move(item.toPath, item.fromPath, item.id);
            if (code != 0) {
                failRevert(ApplyErrorPresentation::storedText(Key::RevertFailed, fileErrorDescription(code)));
            } else {
                d.updateRefAfterMove(plan, item.fileRefId, item.fromPath);
                succeed(restoreOverwritten());
            }
        }
        d.reportProgress(plan, item, index + 1, total);
    }

    d.setPlanStatus(plan, PlanRecord::Status::RolledBack);
    d.audit(plan, QStringLiteral("rollback_finished"),
            QStringLiteral("{\"reverted\":%1,\"revert_failed\":%2}").arg(reverted).arg(revertFailed), d.clockNow());

    ExecutionReport report;
    report.planId = plan.id;
    report.done = reverted;
    report.failed = revertFailed;
    report.pending = 0;
    report.finalStatus = PlanRecord::Status::RolledBack;
    return report;
}

bool ApplyEngine::Impl::isBackAtOrigin(const PlanItemRecord &item, const std::optional<FileRefRecord> &ref) const
{
    if (!ref)
        return false;
    const std::optional<FileIdentity> atOrigin = files->identity(item.fromPath);
    if (!atOrigin)
        return false;
    bool ours = sameFileAsReference(item.fromPath, ref);
    if (!ours && item.op == Op::Move && atOrigin->type == FileIdentity::Type::Regular) {
        // A move back across volumes leaves a copy: another inode with the moved file's size and time.
        ours = ref->sizeBytes && *ref->sizeBytes == atOrigin->sizeBytes && ref->mtime
            && *ref->mtime == atOrigin->mtimeNanos;
    }
    if (!ours)
        return false;
    return item.toPath.isEmpty() || !files->exists(item.toPath) || !matchesReference(item.toPath, ref);
}

// Undo ---------------------------------------------------------------------------------------------------------------

ApplyEngine::ExecutionReport ApplyEngine::undo(const QString &planId, const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    Impl &d = *m_impl;
    const PlanRecord plan = d.fetchPlan(planId);
    if (plan.status != PlanRecord::Status::Applied || plan.kind != PlanRecord::Kind::Apply)
        throw EngineError::planNotInExpectedStatus(planId, plan.status);
    // One undo per plan: a second one would move files that the first already brought back.
    if (const std::optional<QString> undoPlan = d.undoPlanOf(plan))
        throw EngineError::alreadyUndone(planId, *undoPlan);

    const std::vector<PlanItemRecord> items = d.fetchItems(plan.id);
    PlanBuilder::Draft draft;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->status != Status::Done || it->op == Op::Skip)
            continue;
        PlanBuilder::DraftItem reverse;
        reverse.fileRefId = it->fileRefId;
        reverse.overwrite = false;
        if (it->op == Op::Trash) {
            reverse.op = Op::Move;
            reverse.fromPath = it->trashedPath.value_or(QString());
            reverse.toPath = it->fromPath;
        } else {
            reverse.op = it->op;
            reverse.fromPath = it->toPath;
            reverse.toPath = it->fromPath;
        }
        draft.items.push_back(std::move(reverse));
    }

    const PlanRecord undoPlan = d.freeze(draft, plan.sessionId, PlanRecord::Kind::Undo, now);
    nlohmann::json detail = nlohmann::json::object();
    detail["target_plan"] = plan.id.toStdString();
    const ExecutionReport report = d.execute(undoPlan.id, QString::fromStdString(detail.dump()), 0, now);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        d.removeCreatedDirs(*it);
    return report;
}

// Undo of an overwriting move ----------------------------------------------------------------------------------------

std::optional<QString> ApplyEngine::Impl::undoneTargetOf(const PlanRecord &undoPlan) const
{
    const std::vector<Row> rows = db->read([&](Database &d) {
        return d.fetchAll(QStringLiteral("SELECT detail FROM audit_log WHERE plan_id = ? AND event = 'undo_started' "
                                         "ORDER BY ts, id"),
                          {undoPlan.id});
    });
    for (const Row &row : rows) {
        const std::optional<QString> detail = row.optionalText(u"detail");
        if (!detail)
            continue;
        try {
            const nlohmann::json parsed = parseStoredJson(*detail);
            const auto member = parsed.find("target_plan");
            if (member != parsed.end() && member->is_string())
                return QString::fromStdString(member->get<std::string>());
        } catch (const std::exception &) {
            // A detail that is not ours names no target.
        }
    }
    return std::nullopt;
}

const ApplyEngine::Impl::UndoneOverwrites &ApplyEngine::Impl::undoneOverwritesOf(const PlanRecord &undoPlan) const
{
    // Reading the undone plan's items for every undo item made an undo quadratic in the plan's size.
    if (undoneOverwrites && undoneOverwrites->undoPlanId == undoPlan.id)
        return *undoneOverwrites;
    UndoneOverwrites found;
    found.undoPlanId = undoPlan.id;
    if (const std::optional<QString> target = undoneTargetOf(undoPlan)) {
        for (PlanItemRecord &undone : fetchItems(*target)) {
            if (undone.op != Op::Trash && undone.trashedPath)
                found.byRef[undone.fileRefId].push_back(std::move(undone));
        }
    }
    undoneOverwrites = std::move(found);
    return *undoneOverwrites;
}

void ApplyEngine::Impl::restoreOverwrittenOfUndone(const PlanRecord &plan, const PlanItemRecord &item) const
{
    if (plan.kind != PlanRecord::Kind::Undo)
        return;
    const std::lock_guard lock(undoneOverwritesMutex);
    const UndoneOverwrites &overwrites = undoneOverwritesOf(plan);
    const auto found = overwrites.byRef.constFind(item.fileRefId);
    if (found == overwrites.byRef.cend())
        return;
    // The undone item moved this file from where it is now to where it came from, and sent a file it replaced
    // to the Trash: that file goes back to its place once the place is free again.
    for (const PlanItemRecord &undone : found.value()) {
        if (undone.toPath != item.fromPath || undone.fromPath != item.toPath || !files->exists(*undone.trashedPath))
            continue;
        // The undo item's outcome is durable before another file takes the place it came from; otherwise a stop
        // here would leave a row that no identity check can settle.
        commitGroup();
        own().recordMove(*undone.trashedPath, undone.toPath);
        files->restoreFromTrash(*undone.trashedPath, undone.toPath);
    }
}

// Timeline -----------------------------------------------------------------------------------------------------------

std::vector<LandedTimelineStep> ApplyEngine::landedTimeline(const QString &sessionId) const
{
    QHash<QString, PlanRecord::Kind> kinds;
    for (const PlanRecord &plan : plans(sessionId))
        kinds.insert(plan.id, plan.kind);
    const std::vector<AuditLogRecord> rows = m_impl->db->read([&](Database &d) {
        std::vector<AuditLogRecord> found;
        for (const Row &row :
             d.fetchAll(QStringLiteral("SELECT * FROM audit_log WHERE session_id = ? ORDER BY ts, id"), {sessionId}))
            found.push_back(AuditLogRecord::fromRow(row));
        return found;
    });
    std::vector<LandedTimelineStep> steps;
    for (const AuditLogRecord &row : rows) {
        std::optional<PlanRecord::Kind> kind;
        if (row.planId) {
            const auto found = kinds.constFind(*row.planId);
            if (found != kinds.cend())
                kind = found.value();
        }
        if (std::optional<LandedTimelineStep> step = LandedTimelineStep::project(row, kind))
            steps.push_back(std::move(*step));
    }
    return steps;
}

} // namespace zelvo
