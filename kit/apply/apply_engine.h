#pragma once

#include "kit/base/error.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/planner/plan_builder.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

class Clock;
class DatabaseQueue;
class FileSystem;
class OwnFileOperations;
class SafeFileOperations;
struct AuditLogRecord;
struct LandedTimelineStep;

/// The only component that changes files on disk on behalf of a plan. It freezes a draft into plan rows, runs the
/// items one after another (their outcomes committed in groups; start-up recovery judges by identity what a cut
/// short group did not record), and takes plans back by retry, rollback and undo. Every call is synchronous on the
/// caller's thread; the application calls it from a worker thread (`ApplyRunner`), never from the GUI thread.
class ApplyEngine
{
public:
    struct ExecutionReport
    {
        QString planId;
        int done = 0;
        int failed = 0;
        int pending = 0;
        PlanRecord::Status finalStatus = PlanRecord::Status::Applying;
        friend bool operator==(const ExecutionReport &, const ExecutionReport &) = default;
    };

    class EngineError : public Error
    {
    public:
        enum class Case {
            DraftBlocked,
            PlanNotFound,
            PlanNotInExpectedStatus,
            SessionNotFound,
            RefNotInSession,
            EmptyDraft,
            /// The plan was undone before (an undo plan names it); retry that undo plan instead.
            AlreadyUndone,
            /// Another program held the database longer than the connection waits; the run stopped early.
            DatabaseBusy,
        };

        static EngineError draftBlocked(int count);
        static EngineError planNotFound(const QString &planId);
        static EngineError planNotInExpectedStatus(const QString &planId, PlanRecord::Status actual);
        static EngineError sessionNotFound(const QString &sessionId);
        static EngineError refNotInSession(const QString &refId, const QString &sessionId);
        static EngineError emptyDraft();
        static EngineError alreadyUndone(const QString &planId, const QString &undoPlanId);
        /// `actual` is the status the plan was left in: partial when the run could be ended, else applying (start-up
        /// recovery ends it).
        static EngineError databaseBusy(const QString &planId, PlanRecord::Status actual);

        Case errorCase() const { return m_case; }
        int count() const { return m_count; }
        /// The plan, session or reference id the case names (for `RefNotInSession`: the reference id).
        const QString &id() const { return m_id; }
        /// The session id of `RefNotInSession`; the undo plan of `AlreadyUndone`.
        const QString &sessionId() const { return m_sessionId; }
        std::optional<PlanRecord::Status> actualStatus() const { return m_actual; }
        const char *what() const noexcept override;

        friend bool operator==(const EngineError &a, const EngineError &b)
        {
            return a.m_case == b.m_case && a.m_count == b.m_count && a.m_id == b.m_id
                && a.m_sessionId == b.m_sessionId && a.m_actual == b.m_actual;
        }

    private:
        Case m_case = Case::EmptyDraft;
        int m_count = 0;
        QString m_id;
        QString m_sessionId;
        std::optional<PlanRecord::Status> m_actual;
        std::string m_message;
    };

    /// Reported after each item's row is written, so a caller can show progress per item.
    struct ItemProgress
    {
        QString planId;
        QString itemId;
        /// 1-based position among the items of the plan, and their number.
        int position = 0;
        int total = 0;
        PlanItemRecord::Status status = PlanItemRecord::Status::Pending;
    };
    using ProgressHandler = std::function<void(const ItemProgress &)>;

    /// `clock` stamps the audit rows that close a run and times the grouped commits; `ownOperations` is the record
    /// of the application's own file operations that its folder watchers read.
    ApplyEngine(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<SafeFileOperations> files,
                std::shared_ptr<Clock> clock, std::shared_ptr<OwnFileOperations> ownOperations);
    /// For tools and tests without a watcher: `now` stamps the audit rows that close a run (empty: the current
    /// time), and the engine keeps a record of its own file operations that nobody reads.
    ApplyEngine(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<SafeFileOperations> files,
                std::function<QDateTime()> now = {});
    ~ApplyEngine();

    void setProgressHandler(ProgressHandler handler);
    /// Keeps the items of each following `execute` or `retryFailed`, as the run leaves them, for `takeRanItems`.
    void setKeepsRanItems(bool keep);
    /// The items of the plan's last `execute` or `retryFailed` in the plan's order, equal to their rows, when that
    /// run was the engine's last, went through every item and ended with its rows counted as the kept items are;
    /// nothing otherwise (read them with `items`). Hands them over once.
    std::optional<std::vector<PlanItemRecord>> takeRanItems(const QString &planId);

    PlanRecord freeze(const PlanBuilder::Draft &draft, const QString &sessionId, PlanRecord::Kind kind,
                      const QDateTime &now);
    ExecutionReport execute(const QString &planId, const std::optional<QString> &startDetail, int notExecutedBase,
                            const QDateTime &now);
    ExecutionReport retryFailed(const QString &planId, int notExecutedBase, const QDateTime &now);
    ExecutionReport rollback(const QString &planId, const QDateTime &now);
    ExecutionReport undo(const QString &planId, const QDateTime &now);

    std::vector<PlanRecord> plans(const QString &sessionId) const;
    std::vector<PlanItemRecord> items(const QString &planId) const;
    static std::vector<PlanRecord> undoableApplyStack(const std::vector<PlanRecord> &plans);
    /// As above, but an undo plan found in `undoTargets` (undo plan id → the plan it undid) takes exactly that plan
    /// off the stack, wherever it lies; an undo plan without an entry takes the top one.
    static std::vector<PlanRecord> undoableApplyStack(const std::vector<PlanRecord> &plans,
                                                      const QHash<QString, QString> &undoTargets);
    /// Undo plan id → undone plan id, read from the "target_plan" of the "undo_started" rows among `audit`.
    static QHash<QString, QString> undoTargets(const std::vector<AuditLogRecord> &audit);
    /// The undoable stack of a space, with the undo relation read from its audit log.
    std::vector<PlanRecord> undoableApplyStack(const QString &sessionId) const;
    std::vector<LandedTimelineStep> landedTimeline(const QString &sessionId) const;

    /// What start-up recovery found.
    struct RecoveryReport
    {
        /// Spaces that were left "applying" and are active again.
        QStringList reactivatedSessionIds;
        /// Plans that were left "applying", judged against the disk and closed.
        std::vector<ExecutionReport> closedPlans;
    };
    /// Runs once at start-up, before any space opens: returns spaces left "applying" to "active", and judges every
    /// plan left "applying" against the disk (done, still pending, temporaries cleaned) so the user can retry or
    /// roll it back.
    RecoveryReport recoverInterruptedRuns(const QDateTime &now);

    /// Deletes a folder made for an external import, with everything in it, when its name is a UUID, it lies directly
    /// in `root` (the import folder, or the caller's own root; links resolved on both sides) and it is a real folder,
    /// not a link to one; does nothing for any other folder. Links inside are removed as links, never followed.
    /// Never fails. The removal is recorded in `ownOperations` (empty: the process-wide record, for callers without a
    /// coordinator).
    static void discardExternalImportDirectory(const QString &path, const QString &root,
                                               const std::shared_ptr<OwnFileOperations> &ownOperations = {});

    /// Removes what imports killed mid-copy left in `root` (the import folder): in each import directory directly
    /// inside it (a real folder named by a UUID), the copy still under its in-progress name, and then the directory
    /// itself when nothing else is in it. A directory whose copy is still being made (by this or another process)
    /// is left alone; so is everything else in `root`. Blocks on disk: worker threads only. Never fails; returns how
    /// many interrupted copies were removed. Removals are recorded in `ownOperations` as for
    /// `discardExternalImportDirectory`.
    static int sweepInterruptedExternalImports(const QString &root,
                                               const std::shared_ptr<OwnFileOperations> &ownOperations = {});

    /// Answers true when the import under way should stop; asked between files.
    using ImportCancellation = std::function<bool()>;

    /// Makes a new import folder, named by a new UUID, directly inside `root` (created when missing) and returns its
    /// path. Throws `ExternalImportFileError`.
    static QString createShelfImportDirectory(const QString &root,
                                              const std::shared_ptr<FileSystem> &files = {});
    /// Copies the file or folder `source` into the import folder `directory` under its own name and proves the copy
    /// complete: the source is described before, after and once more at the end (every item with its identity), the
    /// copy must hold the same items and every regular file the same bytes. Links are copied as links and then
    /// refused; nothing is ever read through a link. Returns the copy's path. Throws `ExternalImportFailure`,
    /// `ExternalImportFileError`, `ExternalImportCancelled`; a failed copy may leave data inside `directory`, which the
    /// caller removes as a whole.
    static QString copyExternalImport(const QString &source, const QString &directory,
                                      const ImportCancellation &cancelled = {},
                                      const std::shared_ptr<FileSystem> &files = {});
    /// Writes `data` as a new file `name` (one path component, not "." or "..") in `directory`, never replacing
    /// anything, and returns its path. Throws `ExternalImportFailure` (`UnsupportedItem` for a bad name) and
    /// `ExternalImportFileError`.
    static QString writeShelfImport(const QByteArray &data, const QString &name, const QString &directory,
                                    const std::shared_ptr<FileSystem> &files = {});
    /// Deletes the one file `file` when it lies inside `directory` (with links resolved too); never the folder.
    /// Never fails.
    static void discardShelfImport(const QString &file, const QString &directory);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zelvo
