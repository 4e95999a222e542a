#include "kit/apply/apply_engine.h"

#include "kit/apply/apply_engine_private.h"
#include "kit/base/gui_thread.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/log.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/record_columns.h"
#include "kit/database/run_record_reader.h"
#include "kit/database/session_record.h"
#include "kit/database/stored_json.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

namespace {

std::string describe(const char *head, const QString &id)
{
    return std::string(head) + ' ' + id.toStdString();
}

} // namespace

// Errors -------------------------------------------------------------------------------------------------------------

ApplyEngine::EngineError ApplyEngine::EngineError::draftBlocked(int count)
{
    EngineError e;
    e.m_case = Case::DraftBlocked;
    e.m_count = count;
    e.m_message = "draft has " + std::to_string(count) + " blocked item(s)";
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::planNotFound(const QString &planId)
{
    EngineError e;
    e.m_case = Case::PlanNotFound;
    e.m_id = planId;
    e.m_message = describe("plan not found:", planId);
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::planNotInExpectedStatus(const QString &planId,
                                                                           PlanRecord::Status actual)
{
    EngineError e;
    e.m_case = Case::PlanNotInExpectedStatus;
    e.m_id = planId;
    e.m_actual = actual;
    e.m_message = describe("plan", planId) + " is " + planStatusRawValue(actual).toStdString();
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::sessionNotFound(const QString &sessionId)
{
    EngineError e;
    e.m_case = Case::SessionNotFound;
    e.m_id = sessionId;
    e.m_message = describe("session not found:", sessionId);
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::refNotInSession(const QString &refId, const QString &sessionId)
{
    EngineError e;
    e.m_case = Case::RefNotInSession;
    e.m_id = refId;
    e.m_sessionId = sessionId;
    e.m_message = describe("file reference", refId) + describe(" is not in session", sessionId);
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::emptyDraft()
{
    EngineError e;
    e.m_case = Case::EmptyDraft;
    e.m_message = "draft has no items";
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::alreadyUndone(const QString &planId, const QString &undoPlanId)
{
    EngineError e;
    e.m_case = Case::AlreadyUndone;
    e.m_id = planId;
    e.m_sessionId = undoPlanId;
    e.m_message = describe("plan", planId) + describe(" was already undone by", undoPlanId);
    return e;
}

ApplyEngine::EngineError ApplyEngine::EngineError::databaseBusy(const QString &planId, PlanRecord::Status actual)
{
    EngineError e;
    e.m_case = Case::DatabaseBusy;
    e.m_id = planId;
    e.m_actual = actual;
    e.m_message = describe("the database is in use by another program; plan", planId) + " stopped before its end"
        + (actual == PlanRecord::Status::Partial ? " and is partial: retry it when the other program is done"
                                                 : " and stays applying until the next start");
    return e;
}

const char *ApplyEngine::EngineError::what() const noexcept
{
    return m_message.c_str();
}

// Construction -------------------------------------------------------------------------------------------------------

ApplyEngine::ApplyEngine(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<SafeFileOperations> files,
                         std::shared_ptr<Clock> clock, std::shared_ptr<OwnFileOperations> ownOperations)
    : m_impl(std::make_unique<Impl>())
{
    Q_ASSERT_X(clock && ownOperations, "ApplyEngine", "needs a clock and a record of own file operations");
    m_impl->db = std::move(db);
    m_impl->files = files ? std::move(files) : std::make_shared<SafeFileOperations>();
    m_impl->clock = std::move(clock);
    m_impl->ownOperations = std::move(ownOperations);
}

namespace {

/// The system clock, with the wall time taken from a function when one is given.
class WallTimeFrom final : public Clock
{
public:
    explicit WallTimeFrom(std::function<QDateTime()> now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now ? m_now() : m_system->now(); }
    qint64 monotonicMilliseconds() const override { return m_system->monotonicMilliseconds(); }
    TimerId schedule(Duration delay, Callback callback) override
    {
        return m_system->schedule(delay, std::move(callback));
    }
    void cancel(TimerId id) override { m_system->cancel(id); }

private:
    std::function<QDateTime()> m_now;
    std::shared_ptr<Clock> m_system = Clock::system();
};

} // namespace

ApplyEngine::ApplyEngine(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<SafeFileOperations> files,
                         std::function<QDateTime()> now)
    : ApplyEngine(std::move(db), std::move(files), std::make_shared<WallTimeFrom>(std::move(now)),
                  std::make_shared<OwnFileOperations>())
{
}

ApplyEngine::~ApplyEngine() = default;

void ApplyEngine::setProgressHandler(ProgressHandler handler)
{
    m_impl->progress = std::move(handler);
}

void ApplyEngine::setKeepsRanItems(bool keep)
{
    m_impl->keepRanItems = keep;
    if (!keep)
        m_impl->ranItems.reset();
}

std::optional<std::vector<PlanItemRecord>> ApplyEngine::takeRanItems(const QString &planId)
{
    std::optional<Impl::RanItems> kept = std::exchange(m_impl->ranItems, std::nullopt);
    if (!kept || !kept->complete || kept->planId != planId)
        return std::nullopt;
    return std::move(kept->items);
}

QDateTime ApplyEngine::Impl::clockNow() const
{
    return clock->now();
}

// Grouped commits ----------------------------------------------------------------------------------------------------

const QString &ApplyEngine::Impl::CommitGroup::idList()
{
    static const QString list = [] {
        QString text = QStringLiteral("(?");
        for (int i = 1; i < maxItems; ++i)
            text += QStringLiteral(", ?");
        return text + QLatin1Char(')');
    }();
    return list;
}

void ApplyEngine::Impl::write(std::function<void(Database &)> write, const QString &refId, bool onlyReference) const
{
    if (!group) {
        db->write(write);
        return;
    }
    // Held plain outcomes keep their order with every write that may touch plan rows; only a write of a reference
    // row alone may pass them (the two touch different rows, in the same transaction).
    if (!onlyReference)
        releaseHeldDone();
    if (!groupHoldsWrites())
        group->openedAt = clock->monotonicMilliseconds();
    group->writes.push_back(std::move(write));
    if (!refId.isEmpty()) {
        group->refIds.insert(refId);
        group->refsAhead.remove(refId);
    }
}

DatabaseQueue::Durability ApplyEngine::Impl::durability(bool mustBeOnDisk) const
{
    // Start-up recovery judges every pending item by identity, so a run's bookkeeping may lag the disk; what
    // identity cannot tell (the started mark of a copy, a Trash place) must be on disk first.
    return group && !mustBeOnDisk ? DatabaseQueue::Durability::Relaxed : DatabaseQueue::Durability::Full;
}

bool ApplyEngine::Impl::groupHoldsWrites() const
{
    return group && (!group->writes.empty() || !group->doneIds.isEmpty());
}

void ApplyEngine::Impl::holdDone(const PlanItemRecord &item) const
{
    Q_ASSERT_X(group && item.executedAt, "ApplyEngine::holdDone", "a plain outcome of a run");
    if (!group->doneIds.isEmpty() && group->doneAt != *item.executedAt)
        releaseHeldDone();
    if (!groupHoldsWrites())
        group->openedAt = clock->monotonicMilliseconds();
    group->doneIds.append(item.id);
    group->doneAt = *item.executedAt;
}

void ApplyEngine::Impl::releaseHeldDone() const
{
    if (!group || group->doneIds.isEmpty())
        return;
    QStringList ids = std::exchange(group->doneIds, {});
    ids.removeDuplicates();
    const QDateTime at = group->doneAt;
    group->writes.push_back([ids = std::move(ids), at](Database &d) {
        Q_ASSERT_X(d.isInTransaction(), "ApplyEngine::releaseHeldDone", "must run inside the caller's transaction");
        // The same columns and values as `PlanItemRecord::updateOutcome` writes for each item, for as many items as
        // a group holds at a time. The statement always has that many ids (the list is padded with its first one),
        // so its text, and its prepared statement, stay the same.
        static const QString sql = QStringLiteral("UPDATE plan_items SET status = ?, error = NULL, executed_at = ?, "
                                                  "trashed_path = NULL, created_dirs = NULL WHERE id IN ")
            + CommitGroup::idList();
        const SqlValue done(planItemStatusRawValue(PlanItemRecord::Status::Done));
        const SqlValue when{std::optional<QDateTime>(at)};
        for (qsizetype from = 0; from < ids.size(); from += CommitGroup::maxItems) {
            const qsizetype count = std::min<qsizetype>(CommitGroup::maxItems, ids.size() - from);
            SqlArguments arguments;
            arguments.reserve(size_t(CommitGroup::maxItems) + 2);
            arguments.push_back(done);
            arguments.push_back(when);
            for (qsizetype index = 0; index < CommitGroup::maxItems; ++index)
                arguments.emplace_back(ids.at(from + (index < count ? index : 0)));
            d.execute(sql, arguments);
            // A row that is gone must not pass as written (its file moved all the same).
            if (d.changesCount() != int(count))
                throw DatabaseError(-1, QStringLiteral("no row of plan_items to update"));
        }
    });
}

void ApplyEngine::Impl::writeNow(const std::function<void(Database &)> &write, bool mustBeOnDisk) const
{
    releaseHeldDone();
    if (!group || group->writes.empty()) {
        db->write(write, durability(mustBeOnDisk));
        return;
    }
    db->write(
        [&](Database &d) {
            for (const auto &held : group->writes)
                held(d);
            write(d);
        },
        durability(mustBeOnDisk));
    group->writes.clear();
    group->refIds.clear();
    group->items = 0;
}

void ApplyEngine::Impl::commitGroup(bool leaveRemovalsRunning) const
{
    finishDeferredMoves(leaveRemovalsRunning);
    releaseHeldDone();
    if (!group || group->writes.empty())
        return;
    db->write(
        [&](Database &d) {
            for (const auto &held : group->writes)
                held(d);
        },
        durability(false));
    group->writes.clear();
    group->refIds.clear();
    group->items = 0;
}

void ApplyEngine::Impl::abandonDeferredMoves() const
{
    if (!group || group->deferredMoves.empty())
        return;
    std::vector<SafeFileOperations::PendingMove> moves;
    moves.reserve(group->deferredMoves.size());
    for (const CommitGroup::DeferredMove &entry : group->deferredMoves)
        moves.push_back(entry.move);
    group->deferredMoves.clear();
    group->deferredVolumes.clear();
    group->deferredPaths.clear();
    group->deferredFolders.clear();
    files->abandonMoves(moves);
}

void ApplyEngine::Impl::itemFinished() const
{
    if (!group)
        return;
    ++group->items;
    if (!group->deferredMoves.empty()
        && (group->deferredMoves.size() >= size_t(CommitGroup::maxDeferredMoves)
            || clock->monotonicMilliseconds() - group->deferredSince >= CommitGroup::maxDeferredAgeMilliseconds)) {
        // Their outcomes are committed at once: held, they would make the group's own age finish the next copies
        // long before theirs is reached. Their sources go while the next copies are made; the outcomes committed
        // here are those of the moves whose sources went meanwhile.
        commitGroup(true);
        return;
    }
    // While copies wait, the group's count of items does not end it: the waiting moves have their own bound, and
    // each finish costs a sync of their volume and of their folders.
    if ((group->items >= CommitGroup::maxItems && group->deferredMoves.empty())
        || (groupHoldsWrites()
            && clock->monotonicMilliseconds() - group->openedAt >= CommitGroup::maxAgeMilliseconds))
        commitGroup(true);
}

void ApplyEngine::Impl::readRefsAhead(const std::vector<PlanItemRecord> &items, size_t from) const
{
    if (!group || from >= items.size() || group->refsAhead.contains(items[from].fileRefId))
        return;
    group->refsAhead.clear();
    const size_t end = std::min(items.size(), from + size_t(CommitGroup::maxItems));
    // One statement for the whole batch. It always has `maxItems` parameters (the list is padded with its first id)
    // so that its text, and its prepared statement, stay the same from batch to batch.
    SqlArguments ids;
    ids.reserve(size_t(CommitGroup::maxItems));
    for (size_t index = from; index < end; ++index) {
        const QString &refId = items[index].fileRefId;
        // A reference the group has changed is read after the group commits, as always.
        if (!refId.isEmpty() && !group->refIds.contains(refId) && !group->refsAhead.contains(refId)) {
            group->refsAhead.insert(refId, std::nullopt);
            ids.emplace_back(refId);
        }
    }
    if (ids.empty())
        return;
    while (ids.size() < size_t(CommitGroup::maxItems))
        ids.push_back(ids.front());
    static const QString batchTail = QStringLiteral("WHERE id IN ") + CommitGroup::idList();
    try {
        db->read([&](Database &d) {
            // Ids without a row stay in the batch as references that do not exist.
            RunRecordReader::fileRefs(d, batchTail, ids, [&](FileRefRecord &&ref) {
                const QString id = ref.id;
                group->refsAhead.insert(id, std::move(ref));
            });
        });
    } catch (const RunRecordReader::Unusual &) {
        // A row in a form the quick read leaves to the record's own decoding: each item reads its own reference.
        group->refsAhead.clear();
    } catch (const std::exception &error) {
        // Each item then reads its own reference, with that read's handling of errors.
        group->refsAhead.clear();
        qCWarning(lcApply).noquote() << "[ApplyEngine] cannot read references ahead:" << error.what();
    }
}

void ApplyEngine::Impl::takeBatchRefs(RefsById &&refs) const
{
    if (!group || refs.isEmpty())
        return;
    // Read with the batch, in one statement: the batch's first item finds its reference here, so the read ahead
    // starts from these (a reference a held write changes is read after the group commits, as always).
    group->refsAhead = std::move(refs);
    for (const QString &refId : std::as_const(group->refIds))
        group->refsAhead.remove(refId);
}

// Records ------------------------------------------------------------------------------------------------------------

PlanRecord ApplyEngine::Impl::fetchPlan(const QString &planId) const
{
    if (group && group->planId == planId)
        commitGroup();
    std::optional<PlanRecord> plan = db->read([&](Database &d) { return PlanRecord::fetchOne(d, planId); });
    if (!plan)
        throw EngineError::planNotFound(planId);
    return *plan;
}

std::vector<PlanItemRecord> ApplyEngine::Impl::fetchItems(const QString &planId) const
{
    if (group && group->planId == planId)
        commitGroup();
    return db->read([&](Database &d) {
        std::vector<PlanItemRecord> items;
        d.fetchEach(QStringLiteral("SELECT * FROM plan_items WHERE plan_id = ? ORDER BY rowid"), {planId},
                    [&](const Row &row) { items.push_back(PlanItemRecord::fromRow(row)); });
        return items;
    });
}

int ApplyEngine::Impl::countItems(const QString &planId) const
{
    return db->read([&](Database &d) {
        const std::optional<SqlValue> count
            = d.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM plan_items WHERE plan_id = ?"), {planId});
        return count ? int(count->toInt64()) : 0;
    });
}

std::vector<PlanItemRecord> ApplyEngine::Impl::fetchItemBatch(const QString &planId, qint64 *afterRowId,
                                                               RefsById *refs) const
{
    try {
        return db->read([&](Database &d) {
            std::vector<PlanItemRecord> items;
            items.reserve(size_t(CommitGroup::batchItems));
            qint64 last = *afterRowId;
            RefsById read;
            const QString tail = QStringLiteral("WHERE pi.plan_id = ? AND pi.rowid > ? ORDER BY pi.rowid LIMIT ?");
            const SqlArguments arguments{planId, *afterRowId, qint64(CommitGroup::batchItems)};
            if (refs) {
                RunRecordReader::planItemsWithRefs(
                    d, tail, arguments,
                    [&](PlanItemRecord &&item, qint64 rowId, std::optional<FileRefRecord> &&ref) {
                        read.insert(item.fileRefId, std::move(ref));
                        items.push_back(std::move(item));
                        last = rowId;
                    });
            } else {
                RunRecordReader::planItems(d, tail, arguments, [&](PlanItemRecord &&item, qint64 rowId) {
                    items.push_back(std::move(item));
                    last = rowId;
                });
            }
            *afterRowId = last;
            if (refs)
                *refs = std::move(read);
            return items;
        });
    } catch (const RunRecordReader::Unusual &) {
        // A row in a form the quick read leaves to the record's own decoding: the batch is read again through it.
    }
    return db->read([&](Database &d) {
        std::vector<PlanItemRecord> items;
        items.reserve(size_t(CommitGroup::batchItems));
        d.fetchEach(QStringLiteral("SELECT rowid AS item_rowid, * FROM plan_items WHERE plan_id = ? "
                                   "AND rowid > ? ORDER BY rowid LIMIT ?"),
                    {planId, *afterRowId, qint64(CommitGroup::batchItems)}, [&](const Row &row) {
                        items.push_back(PlanItemRecord::fromRow(row));
                        *afterRowId = row.int64(u"item_rowid");
                    });
        return items;
    });
}

std::vector<PlanItemRecord> ApplyEngine::Impl::fetchDoneMoves(const QString &planId) const
{
    return db->read([&](Database &d) {
        std::vector<PlanItemRecord> items;
        for (const Row &row : d.fetchAll(QStringLiteral("SELECT * FROM plan_items WHERE plan_id = ? AND status = ? "
                                                        "AND op NOT IN (?, ?) ORDER BY rowid"),
                                         {planId, planItemStatusRawValue(PlanItemRecord::Status::Done),
                                          planItemOpRawValue(PlanItemRecord::Op::Skip),
                                          planItemOpRawValue(PlanItemRecord::Op::Trash)}))
            items.push_back(PlanItemRecord::fromRow(row));
        return items;
    });
}

void ApplyEngine::Impl::save(const PlanItemRecord &item) const
{
    if (group && item.status == PlanItemRecord::Status::Done && item.executedAt && !item.error && !item.trashedPath
        && !item.createdDirs) {
        holdDone(item);
        return;
    }
    write([item](Database &d) {
        Q_ASSERT_X(d.isInTransaction(), "ApplyEngine::save", "must run inside the caller's transaction");
        item.updateOutcome(d);
    });
}

void ApplyEngine::Impl::saveColumns(const PlanItemRecord &item, const QStringList &columns) const
{
    writeNow([&](Database &d) { item.update(d, columns); }, true);
}

void ApplyEngine::Impl::saveTrashResult(const PlanItemRecord &item) const
{
    write(
        [item](Database &d) {
            Q_ASSERT_X(d.isInTransaction(), "ApplyEngine::saveTrashResult", "must run inside the caller's transaction");
            item.update(d, {QStringLiteral("status"), QStringLiteral("error"), QStringLiteral("executed_at"),
                            QStringLiteral("trashed_path")});
            std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(d, item.fileRefId);
            if (ref) {
                ref->status = FileRefRecord::Status::Trashed;
                ref->update(d, {QStringLiteral("status")});
            }
        },
        item.fileRefId);
}

void ApplyEngine::Impl::setPlanStatus(const PlanRecord &plan, PlanRecord::Status status) const
{
    PlanRecord copy = plan;
    copy.status = status;
    writeNow([&](Database &d) { copy.update(d, {QStringLiteral("status")}); });
}

void ApplyEngine::Impl::audit(const PlanRecord &plan, const QString &event, const std::optional<QString> &detail,
                              const QDateTime &ts) const
{
    AuditLogRecord record;
    record.sessionId = plan.sessionId;
    record.planId = plan.id;
    record.event = event;
    record.detail = detail;
    record.ts = ts;
    writeNow([&](Database &d) { record.insert(d); });
}

std::optional<FileRefRecord> ApplyEngine::Impl::readRef(const QString &refId) const
{
    if (group) {
        if (const auto ahead = group->refsAhead.constFind(refId); ahead != group->refsAhead.cend())
            return *ahead;
        if (group->refIds.contains(refId))
            commitGroup();
    }
    try {
        return db->read([&](Database &d) { return FileRefRecord::fetchOne(d, refId); });
    } catch (const std::exception &error) {
        // Read as no reference: the item's file is then left alone (see `matchesReference`).
        qCWarning(lcApply).noquote() << "[ApplyEngine] cannot read the reference" << refId << ":" << error.what();
        return std::nullopt;
    }
}

void ApplyEngine::Impl::updateRefAfterMove([[maybe_unused]] const PlanRecord &plan, const QString &refId,
                                           const QString &newPath, const FileIdentity *moved, bool renamed,
                                           const FileIdentity *copy) const
{
    // The file's identity is read now, while it is at `newPath`: a later item of the run may move its folder before
    // the group commits. The same fields as `FileRefStore::updateRefAfterMove` writes. A regular file renamed in
    // place keeps its inode, device, size and modification time: the lstat taken right before the rename (and
    // checked against the reference) already holds them. A file copied across volumes is the copy the move made and
    // described, under the name it gave it.
    std::optional<FileStat> stat;
    std::optional<QString> volumeUUID;
    try {
        const FileIdentity *known = renamed && moved && moved->type == FileIdentity::Type::Regular ? moved
            : copy && copy->type == FileIdentity::Type::Regular                                    ? copy
                                                                                                   : nullptr;
        if (known) {
            stat.emplace();
            stat->inode = known->inode;
            stat->deviceID = known->deviceID;
            stat->sizeBytes = known->sizeBytes;
            stat->mtimeNanos = known->mtimeNanos;
        } else {
            stat = FileStat::at(newPath);
        }
        volumeUUID = volumeOf(newPath, stat->deviceID);
    } catch (const FileStatError &) {
        // Identity stays as it was; the next refresh sorts it out.
    }
    std::optional<QByteArray> bookmark;
    try {
        if (stat && moved && moved->type != FileIdentity::Type::SymbolicLink && QDir::isAbsolutePath(newPath)) {
            // The stat just taken serves the bookmark; what was moved was a folder or not, as the lstat before said.
            bookmark = BookmarkRef::create(newPath, *stat, moved->type == FileIdentity::Type::Directory, volumeUUID)
                           .data();
        } else {
            bookmark = BookmarkRef::create(newPath, stat ? volumeUUID : std::nullopt).data();
        }
    } catch (const BookmarkError &) {
    }
    // A rename within a volume keeps the file's identity: when the reference already holds it, its indexed columns
    // are left out of the update (the same values, without the index writes).
    bool identityKnown = false;
    if (stat && group) {
        if (const auto ahead = group->refsAhead.constFind(refId); ahead != group->refsAhead.cend() && *ahead) {
            const FileRefRecord &ref = **ahead;
            identityKnown = ref.inode == stat->inode && ref.deviceID == stat->deviceID && ref.volumeUUID == volumeUUID;
        }
    }
    write(
        [refId, newPath, stat, volumeUUID, bookmark, identityKnown](Database &d) {
            Q_ASSERT_X(d.isInTransaction(), "ApplyEngine::updateRefAfterMove",
                       "must run inside the caller's transaction");
            std::optional<FileRefRecord::MovedIdentity> identity;
            if (stat && !identityKnown)
                identity = FileRefRecord::MovedIdentity{stat->inode, stat->deviceID, volumeUUID};
            FileRefRecord::updateMoved(d, refId, newPath, identity, bookmark);
        },
        refId, true);
}

std::optional<QString> ApplyEngine::Impl::volumeOf(const QString &path, qint64 deviceID) const
{
    // Within a run, files that land on one device share its volume; outside a run every lookup is asked anew.
    if (!group)
        return VolumeIdentity::uuid(path);
    const auto known = volumeByDevice.constFind(deviceID);
    if (known != volumeByDevice.cend())
        return *known;
    const std::optional<QString> uuid = VolumeIdentity::uuid(path);
    volumeByDevice.insert(deviceID, uuid);
    return uuid;
}

std::optional<QString> ApplyEngine::Impl::undoPlanOf(const PlanRecord &plan) const
{
    const std::vector<AuditLogRecord> rows = db->read([&](Database &d) {
        std::vector<AuditLogRecord> found;
        for (const Row &row : d.fetchAll(QStringLiteral("SELECT * FROM audit_log WHERE session_id = ? AND event = "
                                                        "'undo_started' ORDER BY ts, id"),
                                         {plan.sessionId}))
            found.push_back(AuditLogRecord::fromRow(row));
        return found;
    });
    const QHash<QString, QString> targets = ApplyEngine::undoTargets(rows);
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        if (it.value() == plan.id)
            return it.key();
    }
    return std::nullopt;
}

QString runDetail(const ApplyEngine::ExecutionReport &report, int notExecutedBase)
{
    // Written by hand: the members keep this order, which is not the sorted order of the stored JSON writer.
    QString detail = QStringLiteral("{\"done\":%1,\"failed\":%2,\"pending\":%3,\"status\":\"%4\"")
                         .arg(report.done)
                         .arg(report.failed)
                         .arg(report.pending)
                         .arg(planStatusRawValue(report.finalStatus));
    if (notExecutedBase >= 1)
        detail += QStringLiteral(",\"not_executed_base\":%1").arg(notExecutedBase);
    return detail + QLatin1Char('}');
}

// Freeze, execute, retry ---------------------------------------------------------------------------------------------

PlanRecord ApplyEngine::freeze(const PlanBuilder::Draft &draft, const QString &sessionId, PlanRecord::Kind kind,
                               const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    return m_impl->freeze(draft, sessionId, kind, now);
}

namespace {

/// Whether each draft item's reference is in `sessionId`, by the item's position: a reference without a row, or of
/// no or another space, is not. The ids go in as one JSON array, so the statement is the same whatever the number of
/// items; rows are placed by their position in the array, so no order of the rows is relied on.
std::vector<bool> freezeReferencesInSpace(Database &d, const std::vector<PlanBuilder::DraftItem> &items,
                                          const QString &sessionId)
{
    nlohmann::json ids = nlohmann::json::array();
    for (const PlanBuilder::DraftItem &item : items)
        ids.push_back(item.fileRefId.toStdString());
    std::vector<bool> inSpace(items.size(), false);
    // The space is compared in the statement's result, not in a condition: the array must stay the outer loop, each
    // id looked up on the reference's key (a condition on the space may lead SQLite to scan the space's references
    // instead, once per id).
    d.fetchEach(QStringLiteral("SELECT j.key, f.session_id IS ?2 FROM json_each(?1) AS j "
                               "JOIN file_refs AS f ON f.id = j.value"),
                {QString::fromStdString(ids.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)), sessionId},
                [&](const Row &row) {
                    if (row[1].toInt64() == 1)
                        inSpace.at(std::size_t(row[0].toInt64())) = true;
                });
    return inSpace;
}

} // namespace

PlanRecord ApplyEngine::Impl::freeze(const PlanBuilder::Draft &draft, const QString &sessionId,
                                     PlanRecord::Kind kind, const QDateTime &now) const
{
    if (const int blocked = draft.blockedCount(); blocked > 0)
        throw EngineError::draftBlocked(blocked);
    if (draft.items.empty())
        throw EngineError::emptyDraft();

    PlanRecord plan;
    plan.id = newIdentifier();
    plan.sessionId = sessionId;
    plan.kind = kind;
    plan.status = PlanRecord::Status::Applying;
    plan.createdAt = now;

    db->write([&](Database &d) {
        if (!SessionRecord::fetchOne(d, sessionId))
            throw EngineError::sessionNotFound(sessionId);
        // Only the references' spaces are needed here: one column of every item's reference, in one statement.
        const std::vector<bool> inSpace = freezeReferencesInSpace(d, draft.items, sessionId);
        for (std::size_t index = 0; index < draft.items.size(); ++index) {
            if (inSpace[index])
                continue;
            // A reference of no or another space belongs to this one through a card of it; one without a row has
            // none.
            const QString &refId = draft.items[index].fileRefId;
            const std::optional<SqlValue> cards
                = d.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ? AND file_ref_id = ?"),
                                {sessionId, refId});
            if (!cards || cards->toInt64() < 1)
                throw EngineError::refNotInSession(refId, sessionId);
        }
        plan.insert(d);
        // The items go in many rows to a statement, in the draft's order (their rowids are the run order).
        std::vector<PlanItemRecord> items;
        items.reserve(draft.items.size());
        for (const PlanBuilder::DraftItem &draftItem : draft.items) {
            PlanItemRecord &item = items.emplace_back();
            item.id = newIdentifier();
            item.planId = plan.id;
            item.fileRefId = draftItem.fileRefId;
            item.op = draftItem.op;
            item.fromPath = draftItem.fromPath;
            item.toPath = draftItem.toPath;
            item.status = PlanItemRecord::Status::Pending;
            item.overwrite = draftItem.overwrite;
        }
        PlanItemRecord::insertAll(d, items);
        AuditLogRecord frozen;
        frozen.sessionId = sessionId;
        frozen.planId = plan.id;
        frozen.event = QStringLiteral("plan_frozen");
        frozen.detail = QStringLiteral("{\"items\":%1}").arg(qsizetype(draft.items.size()));
        frozen.ts = now;
        frozen.insert(d);
    });
    return plan;
}

ApplyEngine::ExecutionReport ApplyEngine::execute(const QString &planId, const std::optional<QString> &startDetail,
                                                  int notExecutedBase, const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    return m_impl->execute(planId, startDetail, notExecutedBase, now);
}

ApplyEngine::ExecutionReport ApplyEngine::Impl::execute(const QString &planId,
                                                        const std::optional<QString> &startDetail,
                                                        int notExecutedBase, const QDateTime &now) const
{
    const PlanRecord plan = fetchPlan(planId);
    if (plan.status != PlanRecord::Status::Applying)
        throw EngineError::planNotInExpectedStatus(planId, plan.status);
    const QString kind = planKindRawValue(plan.kind);
    audit(plan, kind + QStringLiteral("_started"), startDetail, now);
    ExecutionReport report;
    try {
        report = runItems(plan, {PlanItemRecord::Status::Pending}, now);
    } catch (...) {
        endStoppedRun(plan, kind + QStringLiteral("_finished"), notExecutedBase);
    }
    audit(plan, kind + QStringLiteral("_finished"), runDetail(report, notExecutedBase), clockNow());
    recordPlanExecuted(plan.kind, report.done, report.finalStatus);
    return report;
}

ApplyEngine::ExecutionReport ApplyEngine::retryFailed(const QString &planId, int notExecutedBase,
                                                      const QDateTime &now)
{
    assertOffGuiThread("ApplyEngine");
    const PlanRecord plan = m_impl->fetchPlan(planId);
    if (plan.status != PlanRecord::Status::Partial)
        throw EngineError::planNotInExpectedStatus(planId, plan.status);
    m_impl->setPlanStatus(plan, PlanRecord::Status::Applying);
    m_impl->audit(plan, QStringLiteral("retry_started"), std::nullopt, now);
    ExecutionReport report;
    try {
        report = m_impl->runItems(plan, {PlanItemRecord::Status::Failed, PlanItemRecord::Status::Pending}, now);
    } catch (...) {
        m_impl->endStoppedRun(plan, QStringLiteral("retry_finished"), notExecutedBase);
    }
    m_impl->audit(plan, QStringLiteral("retry_finished"), runDetail(report, notExecutedBase), m_impl->clockNow());
    return report;
}

void ApplyEngine::Impl::endStoppedRun(const PlanRecord &plan, const QString &finishEvent, int notExecutedBase) const
{
    const std::exception_ptr stopped = std::current_exception();
    bool busy = false;
    try {
        std::rethrow_exception(stopped);
    } catch (const DatabaseError &error) {
        // SQLITE_BUSY and SQLITE_LOCKED with their extended codes.
        busy = (error.code() & 0xff) == 5 || (error.code() & 0xff) == 6;
    } catch (...) {
        // Any other failure stops the run as it is and goes on to the caller.
        logCaughtException(lcApply(), "ApplyEngine", QStringLiteral("run of plan %1 stopped").arg(plan.id));
    }
    // Another program held the database past the connection's wait: once it lets go, the run is ended as any run
    // that stopped early (what it did recorded, the plan partial), so nothing is left applying. Other failures of
    // the bookkeeping leave the plan applying: the next run or start-up recovery judges its items by identity.
    PlanRecord::Status left = PlanRecord::Status::Applying;
    if (busy) {
        try {
            restoreRetriedAhead();
            commitGroup();
            group.reset();
            const ExecutionReport closed = finalize(plan);
            audit(plan, finishEvent, runDetail(closed, notExecutedBase), clockNow());
            left = closed.finalStatus;
        } catch (const std::exception &error) {
            qCWarning(lcApply).noquote() << "[ApplyEngine] plan" << plan.id
                                         << "stays applying until the next start:" << error.what();
        }
    }
    recordRemovalsAtStop();
    abandonDeferredMoves();
    group.reset();
    if (busy)
        throw EngineError::databaseBusy(plan.id, left);
    std::rethrow_exception(stopped);
}

ApplyEngine::ExecutionReport ApplyEngine::Impl::finalize(const PlanRecord &plan) const
{
    ExecutionReport report;
    report.planId = plan.id;
    if (group && group->planId == plan.id)
        commitGroup();
    // Counted by the database: a plan's rows are read whole once per run, at its start.
    const std::vector<Row> counts = db->read([&](Database &d) {
        return d.fetchAll(QStringLiteral("SELECT status, COUNT(*) AS count FROM plan_items WHERE plan_id = ? "
                                         "GROUP BY status"),
                          {plan.id});
    });
    for (const Row &row : counts) {
        const int count = int(row.int64(u"count"));
        switch (record_columns::requiredEnum(row, u"status", &planItemStatusFromRawValue)) {
        case PlanItemRecord::Status::Done: report.done += count; break;
        case PlanItemRecord::Status::Failed: report.failed += count; break;
        case PlanItemRecord::Status::Pending: report.pending += count; break;
        case PlanItemRecord::Status::Reverted: break;
        }
    }
    report.finalStatus = report.failed > 0 || report.pending > 0 ? PlanRecord::Status::Partial
                                                                 : PlanRecord::Status::Applied;
    setPlanStatus(plan, report.finalStatus);
    confirmRanItems(plan, report);
    return report;
}

void ApplyEngine::Impl::confirmRanItems(const PlanRecord &plan, const ExecutionReport &report) const
{
    if (!ranItems || ranItems->planId != plan.id || ranItems->complete)
        return;
    if (!ranItems->ranThrough) {
        ranItems.reset();
        return;
    }
    // The rows, counted by the database, must say what the kept items say; otherwise the rows are read again.
    int done = 0;
    int failed = 0;
    int pending = 0;
    for (const PlanItemRecord &item : ranItems->items) {
        done += item.status == PlanItemRecord::Status::Done ? 1 : 0;
        failed += item.status == PlanItemRecord::Status::Failed ? 1 : 0;
        pending += item.status == PlanItemRecord::Status::Pending ? 1 : 0;
    }
    if (done == report.done && failed == report.failed && pending == report.pending)
        ranItems->complete = true;
    else
        ranItems.reset();
}

// Queries ------------------------------------------------------------------------------------------------------------

std::vector<PlanRecord> ApplyEngine::plans(const QString &sessionId) const
{
    return m_impl->db->read([&](Database &d) {
        std::vector<PlanRecord> found;
        for (const Row &row :
             d.fetchAll(QStringLiteral("SELECT * FROM plans WHERE session_id = ? ORDER BY rowid"), {sessionId}))
            found.push_back(PlanRecord::fromRow(row));
        return found;
    });
}

std::vector<PlanItemRecord> ApplyEngine::items(const QString &planId) const
{
    return m_impl->fetchItems(planId);
}

std::vector<PlanRecord> ApplyEngine::undoableApplyStack(const std::vector<PlanRecord> &plans)
{
    return undoableApplyStack(plans, {});
}

std::vector<PlanRecord> ApplyEngine::undoableApplyStack(const std::vector<PlanRecord> &plans,
                                                        const QHash<QString, QString> &undoTargets)
{
    std::vector<PlanRecord> stack;
    for (const PlanRecord &plan : plans) {
        if (plan.kind == PlanRecord::Kind::Apply && plan.status == PlanRecord::Status::Applied) {
            stack.push_back(plan);
        } else if (plan.kind == PlanRecord::Kind::Undo && !stack.empty()) {
            const auto target = undoTargets.constFind(plan.id);
            if (target == undoTargets.cend()) {
                stack.pop_back();
                continue;
            }
            // An undo takes off the plan it reversed; one whose target is not on the stack takes nothing.
            const auto found = std::find_if(stack.begin(), stack.end(),
                                            [&](const PlanRecord &p) { return p.id == target.value(); });
            if (found != stack.end())
                stack.erase(found);
        }
    }
    return stack;
}

QHash<QString, QString> ApplyEngine::undoTargets(const std::vector<AuditLogRecord> &audit)
{
    QHash<QString, QString> targets;
    for (const AuditLogRecord &row : audit) {
        if (row.event != QLatin1String("undo_started") || !row.planId || !row.detail)
            continue;
        try {
            const nlohmann::json detail = parseStoredJson(*row.detail);
            if (!detail.is_object())
                continue;
            const auto member = detail.find("target_plan");
            if (member == detail.end() || !member->is_string())
                continue;
            targets.insert(*row.planId, QString::fromStdString(member->get<std::string>()));
        } catch (const std::exception &) {
            // A detail that is not ours says nothing about the undo relation.
        }
    }
    return targets;
}

std::vector<PlanRecord> ApplyEngine::undoableApplyStack(const QString &sessionId) const
{
    assertOffGuiThread("ApplyEngine");
    const std::vector<AuditLogRecord> rows = m_impl->db->read([&](Database &d) {
        std::vector<AuditLogRecord> found;
        for (const Row &row : d.fetchAll(QStringLiteral("SELECT * FROM audit_log WHERE session_id = ? AND event = "
                                                        "'undo_started' ORDER BY ts, id"),
                                         {sessionId}))
            found.push_back(AuditLogRecord::fromRow(row));
        return found;
    });
    return undoableApplyStack(plans(sessionId), undoTargets(rows));
}

} // namespace zelvo
