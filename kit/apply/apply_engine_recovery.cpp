#include "kit/apply/apply_engine.h"

#include "kit/apply/apply_engine_private.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"

#include <QFile>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace zelvo {

ApplyEngine::RecoveryReport ApplyEngine::recoverInterruptedRuns(const QDateTime &now)
{
    Impl &d = *m_impl;
    RecoveryReport report;

    const QStringList applyingSessions = d.db->read([](Database &db) {
        return db.fetchTexts(QStringLiteral("SELECT id FROM sessions WHERE status = 'applying' ORDER BY rowid"));
    });
    SessionStore sessions(d.db);
    for (const QString &sessionId : applyingSessions) {
        sessions.endApplying(sessionId);
        report.reactivatedSessionIds.append(sessionId);
    }

    const std::vector<PlanRecord> applyingPlans = d.db->read([](Database &db) {
        std::vector<PlanRecord> found;
        for (const Row &row :
             db.fetchAll(QStringLiteral("SELECT * FROM plans WHERE status = 'applying' ORDER BY rowid")))
            found.push_back(PlanRecord::fromRow(row));
        return found;
    });
    for (const PlanRecord &plan : applyingPlans) {
        // Only judgements here: work that was finished is recognised, nothing new is started.
        std::vector<PlanItemRecord> items = d.fetchItems(plan.id);
        d.repairReferences(plan, items);
        for (PlanItemRecord &item : items) {
            if (item.status != PlanItemRecord::Status::Pending)
                continue;
            if (d.judgeInterrupted(plan, item, now) && item.op != PlanItemRecord::Op::Trash)
                d.restoreOverwrittenOfUndone(plan, item);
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
    return report;
}

void ApplyEngine::discardExternalImportDirectory(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    // Only the folders made for an import carry a UUID as their name; anything else is the user's.
    if (name.size() != 36 || QUuid::fromString(name).isNull())
        return;
    const std::filesystem::path target(QFile::encodeName(trimmed).toStdString());
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, error);
    if (error || !std::filesystem::is_directory(status))
        return;
    OwnFileOperations::shared()->record(OwnFileOperations::Kind::Remove, trimmed);
    // remove_all removes a symbolic link inside the folder, never what it points to.
    std::filesystem::remove_all(target, error);
}

} // namespace zelvo
