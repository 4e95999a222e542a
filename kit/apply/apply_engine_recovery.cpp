#include "kit/apply/apply_engine.h"

#include "kit/apply/apply_engine_private.h"
#include "kit/base/gui_thread.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/plan/apply_error_presentation.h"
#include "kit/store/session_store.h"
#include "kit/store/space_apply_lock.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace zelvo {

ApplyEngine::RecoveryReport ApplyEngine::recoverInterruptedRuns(const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    Impl &d = *m_impl;
    d.ranItems.reset(); // recovery changes rows outside a run
    // Many stopped moves into one folder have the same folders synced before their sources go: once is enough.
    const SafeFileOperations::RecoveryScope recovery(*d.files);
    RecoveryReport report;

    // A space whose run another process is still carrying out is left to that run: only what no live process holds
    // was left behind by a run that ended. The spaces taken here are held until the recovery is done.
    QStringList taken;
    QSet<QString> liveElsewhere;
    const auto releaseTaken = qScopeGuard([&] {
        for (const QString &sessionId : std::as_const(taken))
            SpaceApplyLock::release(d.db->path(), sessionId);
    });
    const auto runsElsewhere = [&](const QString &sessionId) {
        if (taken.contains(sessionId))
            return false;
        if (liveElsewhere.contains(sessionId))
            return true;
        switch (SpaceApplyLock::tryTake(d.db->path(), sessionId)) {
        case SpaceApplyLock::Outcome::Held:
            liveElsewhere.insert(sessionId);
            return true;
        case SpaceApplyLock::Outcome::Taken:
            taken.append(sessionId);
            return false;
        case SpaceApplyLock::Outcome::Unavailable:
            return false;
        }
        return false;
    };

    const QStringList applyingSessions = d.db->read([](Database &db) {
        return db.fetchTexts(QStringLiteral("SELECT id FROM sessions WHERE status = 'applying' ORDER BY rowid"));
    });
    for (const QString &sessionId : applyingSessions)
        runsElsewhere(sessionId);

    const std::vector<PlanRecord> applyingPlans = d.db->read([](Database &db) {
        std::vector<PlanRecord> found;
        for (const Row &row :
             db.fetchAll(QStringLiteral("SELECT * FROM plans WHERE status = 'applying' ORDER BY rowid")))
            found.push_back(PlanRecord::fromRow(row));
        return found;
    });
    for (const PlanRecord &plan : applyingPlans) {
        if (runsElsewhere(plan.sessionId))
            continue;
        // Only judgements here: work that was finished is recognised, nothing new is started.
        std::vector<PlanItemRecord> items = d.fetchItems(plan.id);
        d.repairReferences(plan, items);
        for (PlanItemRecord &item : items) {
            // A failed item too: a retry of an earlier build ran failed items under their old record, and one it
            // moved before it stopped still says it failed.
            if (item.status != PlanItemRecord::Status::Pending && item.status != PlanItemRecord::Status::Failed)
                continue;
            if (d.judgeInterrupted(plan, item, now) && item.op != PlanItemRecord::Op::Trash)
                d.restoreOverwrittenOfUndone(plan, item);
        }
        // A restore out of the Trash (an undo's move back, the file an undone move replaced) that stopped between
        // the file's move and the removal of its ".trashinfo".
        d.releaseOrphanTrashRecords(d.fetchItems(plan.id));
        if (plan.kind == PlanRecord::Kind::Undo) {
            if (const std::optional<QString> target = d.undoneTargetOf(plan))
                d.releaseOrphanTrashRecords(d.fetchItems(*target));
        }
        const ExecutionReport closed = d.finalize(plan);
        // Close the run that was cut short with the finish row of the same run, so the history shows it.
        const std::optional<QString> lastEvent = d.db->read([&](Database &db) -> std::optional<QString> {
            const std::optional<Row> row = db.fetchOne(
                QStringLiteral("SELECT event FROM audit_log WHERE plan_id = ? ORDER BY ts DESC, id DESC LIMIT 1"),
                {plan.id});
            return row ? std::optional<QString>(row->text(u"event")) : std::nullopt;
        });
        const QString kindStarted = planKindRawValue(plan.kind) + QStringLiteral("_started");
        if (lastEvent == QStringLiteral("retry_started"))
            d.audit(plan, QStringLiteral("retry_finished"), runDetail(closed, 0), d.clockNow());
        else if (lastEvent == kindStarted)
            d.audit(plan, planKindRawValue(plan.kind) + QStringLiteral("_finished"), runDetail(closed, 0),
                    d.clockNow());
        report.closedPlans.push_back(closed);
    }

    // Rollbacks leave the plan's status as it was until they finish; the last row of their run tells one that was
    // cut short. "Last" is the order rows were written in: a clock set back must not hide a rollback.
    const std::vector<PlanRecord> rollingBack = d.db->read([](Database &db) {
        std::vector<PlanRecord> found;
        for (const Row &row : db.fetchAll(QStringLiteral(
                 "SELECT * FROM plans WHERE (SELECT event FROM audit_log WHERE audit_log.plan_id = plans.id "
                 "ORDER BY id DESC LIMIT 1) = 'rollback_started' ORDER BY rowid")))
            found.push_back(PlanRecord::fromRow(row));
        return found;
    });
    for (const PlanRecord &plan : rollingBack) {
        if (!runsElsewhere(plan.sessionId))
            d.judgeInterruptedRollback(plan);
    }

    // The spaces' marks go last, once their plans are judged; the end of the mark lets go of the lock taken above.
    SessionStore sessions(d.db);
    for (const QString &sessionId : applyingSessions) {
        if (liveElsewhere.contains(sessionId))
            continue;
        sessions.endApplying(sessionId);
        taken.removeAll(sessionId);
        report.reactivatedSessionIds.append(sessionId);
    }
    return report;
}

// Interrupted rollbacks ----------------------------------------------------------------------------------------------

void ApplyEngine::Impl::releaseOrphanTrashRecords(const std::vector<PlanItemRecord> &items) const
{
    for (const PlanItemRecord &item : items) {
        if (!item.trashedPath || files->exists(*item.trashedPath))
            continue;
        SafeFileOperations::TrashReservation reservation;
        reservation.filesPath = *item.trashedPath;
        reservation.infoPath = SafeFileOperations::trashInfoPathFor(*item.trashedPath);
        // Only the record goes, and only while no file lies at its place.
        if (!reservation.infoPath.isEmpty() && files->exists(reservation.infoPath))
            files->releaseTrashReservation(reservation);
    }
}

void ApplyEngine::Impl::judgeInterruptedRollback(const PlanRecord &plan) const
{
    using Status = PlanItemRecord::Status;
    using Op = PlanItemRecord::Op;
    std::vector<PlanItemRecord> items = fetchItems(plan.id);
    const bool isExport = plan.kind == PlanRecord::Kind::Export;
    int reverted = 0;
    int left = 0;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        PlanItemRecord &item = *it;
        if (item.status == Status::Reverted)
            ++reverted;
        if (item.status != Status::Done || item.op == Op::Skip)
            continue;
        const std::optional<FileRefRecord> ref = readRef(item.fileRefId);
        bool back = false;
        if (isExport) {
            // The copy went to the Trash (or away by hand): nothing of the export is left at the destination.
            back = !files->exists(item.toPath);
        } else if (item.op == Op::Trash) {
            back = item.trashedPath && !files->exists(*item.trashedPath) && isBackAtOrigin(item, ref);
        } else {
            // A move back across volumes that stopped with its temporary: finished when the copy had its name,
            // else the temporary goes and the file stays where the plan put it.
            const SafeFileOperations::Interrupted interrupted
                = files->recoverInterrupted(item.toPath, item.fromPath, item.id, false);
            back = interrupted == SafeFileOperations::Interrupted::Completed || isBackAtOrigin(item, ref);
        }
        if (!back) {
            ++left;
            continue;
        }
        if (!isExport) {
            updateRefAfterMove(plan, item.fileRefId, item.fromPath);
            // The file that the move replaced goes back to the destination once it is free.
            if (item.op != Op::Trash && item.trashedPath && files->exists(*item.trashedPath)
                && !files->exists(item.toPath)) {
                own().recordMove(*item.trashedPath, item.toPath);
                if (files->restoreFromTrash(*item.trashedPath, item.toPath) == 0)
                    item.trashedPath.reset();
            }
        }
        item.status = Status::Reverted;
        item.error = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::RecoveredAtOriginal);
        save(item);
        removeCreatedDirs(item);
        ++reverted;
    }
    releaseOrphanTrashRecords(items);
    if (left > 0)
        return; // the plan keeps its status; rolling back again takes the rest back
    setPlanStatus(plan, PlanRecord::Status::RolledBack);
    audit(plan, QStringLiteral("rollback_finished"),
          QStringLiteral("{\"reverted\":%1,\"revert_failed\":0}").arg(reverted), clockNow());
}

} // namespace zelvo
