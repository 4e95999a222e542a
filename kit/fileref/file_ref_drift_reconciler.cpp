#include "kit/fileref/file_ref_drift_reconciler.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/database/file_ref_record.h"

#include <QSet>
#include <QtGlobal>

#include <exception>

namespace zelvo::FileRefDriftReconciler {

namespace {

using Outcome = FileRefStore::RefreshOutcome;

// Runs one refresh; records its change or failure and returns the outcome, or nothing when it threw.
std::optional<Outcome> refreshOnce(const std::shared_ptr<DatabaseQueue> &db, const FileRefRecord &ref,
                                   const Refresh &refresh, Result &result)
{
    try {
        const Outcome outcome =
            refresh ? refresh(ref) : FileRefStore(db, ref.sessionId).refresh(ref.id);
        if (outcome.kind() != Outcome::Kind::Unchanged)
            result.changes.append(Change{ref.id, outcome});
        return outcome;
    } catch (const std::exception &error) {
        result.failures.append(Failure{ref.id, QString::fromUtf8(error.what())});
    } catch (...) {
        logCaughtException(lcFileRefs(), "FileRefDriftReconciler", QStringLiteral("refresh of %1 failed").arg(ref.id));
        result.failures.append(Failure{ref.id, describeCaughtException()});
    }
    return std::nullopt;
}

} // namespace

Result reconcile(const std::shared_ptr<DatabaseQueue> &db, const std::vector<FileRefRecord> &refs,
                 const Refresh &refresh, std::stop_token stop)
{
    // Without a refresh function the stores need a database to work on.
    Q_ASSERT(refresh || db);
    Result result;
    QSet<QString> handled;
    for (const FileRefRecord &ref : refs) {
        if (stop.stop_requested())
            return result;
        if (handled.contains(ref.id))
            continue;
        handled.insert(ref.id);

        const std::optional<Outcome> first = refreshOnce(db, ref, refresh, result);
        // A file that was moved may also have been edited; the second look at its new path tells. Only once.
        if (first && first->kind() == Outcome::Kind::Relocated && !stop.stop_requested())
            refreshOnce(db, ref, refresh, result);
    }
    return result;
}

} // namespace zelvo::FileRefDriftReconciler
