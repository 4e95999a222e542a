#include "kit/store/session_store.h"

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/log.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/group_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/store/space_apply_lock.h"
#include "kit/store/store_error.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QScopeGuard>

#include <utility>

namespace zelvo {

namespace {

using Status = SessionRecord::Status;

/// Changes the status inside the caller's write transaction. An archived space only ever stays archived; archiving
/// (again) stamps `archivedAt`. Writes the whole row.
SessionRecord setStatusIn(Database &db, const SessionRecord &current, Status status, const QDateTime &now)
{
    if (current.status == Status::Archived && status != Status::Archived)
        throw SessionStore::StoreError::sessionArchived(current.id);
    SessionRecord updated = current;
    updated.status = status;
    if (status == Status::Archived)
        updated.archivedAt = now;
    updated.update(db);
    return updated;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

const QString kListSessionsSql = QStringLiteral(
    "SELECT sessions.* FROM sessions\n"
    "LEFT JOIN session_list_order ON session_list_order.session_id = sessions.id\n"
    "ORDER BY session_list_order.position IS NOT NULL,\n"
    "         session_list_order.position, sessions.created_at DESC, sessions.id");

std::vector<SessionRecord> fetchListedSessions(Database &db)
{
    std::vector<SessionRecord> sessions;
    for (const Row &row : db.fetchAll(kListSessionsSql))
        sessions.push_back(SessionRecord::fromRow(row));
    return sessions;
}

qint64 countOf(const std::optional<SqlValue> &value)
{
    return value && !value->isNull() ? value->toInt64() : 0;
}

/// Whether a plan of the space (bound first) is running: in the status bound second, or rolling back.
const QString kRunningPlanOfSpaceSql = QStringLiteral(
    "SELECT EXISTS (SELECT 1 FROM plans WHERE session_id = ? AND (status = ? OR (\n"
    "    SELECT event FROM audit_log WHERE audit_log.plan_id = plans.id ORDER BY id DESC LIMIT 1)\n"
    "    = 'rollback_started'))");

const QString kLanguageAnchorSql = QStringLiteral("SELECT value FROM app_meta WHERE key = 'language_anchor'");

std::optional<QString> storedLanguageAnchor(Database &db)
{
    const std::optional<SqlValue> value = db.fetchScalar(kLanguageAnchorSql);
    if (!value || value->isNull())
        return std::nullopt;
    return value->toText();
}

} // namespace

SessionStore::SessionStore(std::shared_ptr<DatabaseQueue> db)
    : SessionStore(std::move(db), Clock::system())
{
}

SessionStore::SessionStore(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<Clock> clock)
    : m_db(std::move(db))
    , m_clock(std::move(clock))
{
    Q_ASSERT(m_db);
    Q_ASSERT(m_clock);
}

SessionRecord SessionStore::fetchSession(Database &db, const QString &sessionId)
{
    std::optional<SessionRecord> record = SessionRecord::fetchOne(db, sessionId);
    if (!record)
        throw StoreError::sessionNotFound(sessionId);
    return std::move(*record);
}

void SessionStore::requireSession(Database &db, const QString &sessionId)
{
    if (!db.fetchScalar(QStringLiteral("SELECT 1 FROM sessions WHERE id = ?"), {sessionId}))
        throw StoreError::sessionNotFound(sessionId);
}

SessionRecord SessionStore::session(const QString &sessionId) const
{
    return m_db->read([&](Database &db) { return fetchSession(db, sessionId); });
}

std::vector<SessionRecord> SessionStore::listSessions() const
{
    return m_db->read([](Database &db) { return fetchListedSessions(db); });
}

SessionRecord SessionStore::createSession(const QString &name, const QStringList &sourcePaths, const QDateTime &now)
{
    SessionRecord record = m_db->write([&](Database &db) {
        SessionRecord created;
        created.id = newIdentifier();
        created.name = name;
        created.sourcePaths = sourcePaths;
        created.status = Status::Active;
        created.createdAt = now;
        created.insert(db);
        insertAuditEvent(db, created.id, std::nullopt, QStringLiteral("session_created"), std::nullopt, now);
        return created;
    });
    UsageTelemetry::record(UsageEvent::spaceCreated());
    return record;
}

void SessionStore::archive(const QString &sessionId, const QDateTime &now)
{
    m_db->write([&](Database &db) {
        const SessionRecord current = fetchSession(db, sessionId);
        // The run that holds the space applying returns it to active when it ends, and refuses to once it is
        // archived: a finished run would then be reported as failed, with its report and undo lost to the caller.
        if (current.status == Status::Applying)
            throw StoreError::sessionApplying(sessionId);
        setStatusIn(db, current, Status::Archived, now);
    });
    logEvent(sessionId, std::nullopt, QStringLiteral("archived"), std::nullopt, now);
}

void SessionStore::reactivate(const QString &sessionId, const QDateTime &now)
{
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        if (record.status != Status::Archived)
            return;
        record.status = Status::Active;
        record.archivedAt = std::nullopt;
        record.update(db, {QStringLiteral("status"), QStringLiteral("archived_at")});
        insertAuditEvent(db, sessionId, std::nullopt, QStringLiteral("reactivated"), std::nullopt, now);
    });
}

void SessionStore::beginApplying(const QString &sessionId)
{
    // The lock comes first: only its holder may read "applying" as left behind by a run that no longer lives.
    const SpaceApplyLock::Outcome lock = SpaceApplyLock::tryTake(m_db->path(), sessionId);
    if (lock == SpaceApplyLock::Outcome::Held)
        throw StoreError::sessionApplying(sessionId);
    const bool locked = lock == SpaceApplyLock::Outcome::Taken;
    // A refusal lets go of the space again.
    auto unlock = qScopeGuard([&] {
        if (locked)
            SpaceApplyLock::release(m_db->path(), sessionId);
    });
    const QDateTime now = m_clock->now();
    // Read and marked in one write transaction, so no other connection marks it in between.
    m_db->write([&](Database &db) {
        const SessionRecord current = fetchSession(db, sessionId);
        if (current.status == Status::Applying) {
            // Without the lock a run elsewhere may hold it; with it, the run that marked it is gone.
            if (!locked)
                throw StoreError::sessionApplying(sessionId);
            qCInfo(lcApply) << "[SessionStore] a space left applying by a run that ended without closing it is "
                               "taken over";
            return;
        }
        if (current.status != Status::Active)
            throw StoreError::sessionArchived(sessionId);
        setStatusIn(db, current, Status::Applying, now);
    });
    unlock.dismiss();
}

void SessionStore::endApplying(const QString &sessionId)
{
    // Let go of whatever the status says, so a refused end never keeps the space from the next run.
    const auto release = qScopeGuard([&] { SpaceApplyLock::release(m_db->path(), sessionId); });
    if (session(sessionId).status != Status::Applying)
        throw StoreError::sessionArchived(sessionId);
    const QDateTime now = m_clock->now();
    m_db->write([&](Database &db) { setStatusIn(db, fetchSession(db, sessionId), Status::Active, now); });
}

SessionStore::DeletionImpact SessionStore::deletionImpact(const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        requireSession(db, sessionId);
        DeletionImpact impact;
        impact.cardCount = countOf(
            db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards c JOIN file_refs f ON f.id = c.file_ref_id\n"
                                          "WHERE c.session_id = ? AND f.status <> 'trashed'"),
                           {sessionId}));
        const std::vector<Row> shared = db.fetchAll(
            QStringLiteral("SELECT COUNT(*) FROM cards c JOIN file_refs f ON f.id = c.file_ref_id\n"
                           "WHERE c.session_id = :sid AND f.status <> 'trashed'\n"
                           "  AND EXISTS (SELECT 1 FROM cards o\n"
                           "              WHERE o.file_ref_id = c.file_ref_id AND o.session_id <> :sid)"),
            SqlNamedArguments{{QStringLiteral(":sid"), sessionId}});
        impact.sharedRefCount = shared.empty() || shared.front().columnCount() == 0
            ? 0
            : countOf(shared.front()[0]);
        return impact;
    });
}

void SessionStore::deleteSession(const QString &sessionId)
{
    m_db->write([&](Database &db) {
        const SessionRecord record = fetchSession(db, sessionId);
        if (record.status != Status::Archived)
            throw StoreError::sessionNotArchived(sessionId);
        // A plan of the space still running keeps its space: the run records each moved file in its plan's rows
        // and updates the file's reference, and the deletion would cascade to both, leaving files moved with no
        // record to undo or recover them by. A run (execute, retry, an undo's own plan) holds its plan "applying"; a
        // rollback leaves the plan's status as it is until it ends, and is told by its last audit row being
        // "rollback_started" (as start-up recovery tells one cut short). Either may be under way here or in another
        // program, or cut short and not yet closed by recovery.
        if (db.fetchScalar(kRunningPlanOfSpaceSql, {sessionId, planStatusRawValue(PlanRecord::Status::Applying)})
                ->toInt64()
            != 0)
            throw StoreError::sessionApplying(sessionId);

        // File references that another space still shows, plans or links move to that space instead of going away
        // with this one: the smallest space identifier with a card, else with a plan item, else with an association.
        db.execute(QStringLiteral("UPDATE file_refs SET session_id = COALESCE(\n"
                                  "    (SELECT MIN(c.session_id) FROM cards c\n"
                                  "     WHERE c.file_ref_id = file_refs.id AND c.session_id <> :sid),\n"
                                  "    (SELECT MIN(p.session_id) FROM plan_items pi JOIN plans p ON p.id = pi.plan_id\n"
                                  "     WHERE pi.file_ref_id = file_refs.id AND p.session_id <> :sid),\n"
                                  "    (SELECT MIN(a.session_id) FROM associations a\n"
                                  "     WHERE (a.from_ref_id = file_refs.id OR a.to_ref_id = file_refs.id)\n"
                                  "       AND a.session_id <> :sid))\n"
                                  "WHERE ")
                       + QStringLiteral(
                           "session_id = :sid AND (\n"
                           "    EXISTS (SELECT 1 FROM cards c2\n"
                           "            WHERE c2.file_ref_id = file_refs.id AND c2.session_id <> :sid)\n"
                           "    OR EXISTS (SELECT 1 FROM plan_items pi2 JOIN plans p2 ON p2.id = pi2.plan_id\n"
                           "               WHERE pi2.file_ref_id = file_refs.id AND p2.session_id <> :sid)\n"
                           "    OR EXISTS (SELECT 1 FROM associations a2\n"
                           "               WHERE (a2.from_ref_id = file_refs.id OR a2.to_ref_id = file_refs.id)\n"
                           "                 AND a2.session_id <> :sid))"),
                   SqlNamedArguments{{QStringLiteral(":sid"), sessionId}});

        // References the shelf holds stay on the shelf, owned by no space.
        db.execute(QStringLiteral("UPDATE file_refs SET session_id = NULL\n"
                                  "WHERE session_id = ? AND EXISTS (\n"
                                  "    SELECT 1 FROM shelf_items WHERE file_ref_id = file_refs.id)"),
                   {sessionId});

        SessionRecord::deleteOne(db, sessionId);
    });
}

bool SessionStore::moveSession(const QString &sessionId, const QString &targetSessionId, ListPlacement placement)
{
    return m_db->write([&](Database &db) {
        const std::vector<SessionRecord> listed = fetchListedSessions(db);
        if (sessionId == targetSessionId || listed.empty())
            return false;

        QStringList order;
        std::optional<bool> movedArchived;
        std::optional<bool> targetArchived;
        for (const SessionRecord &record : listed) {
            order.append(record.id);
            if (record.id == sessionId)
                movedArchived = record.status == Status::Archived;
            if (record.id == targetSessionId)
                targetArchived = record.status == Status::Archived;
        }
        if (!movedArchived || !targetArchived)
            return false;
        // Archived spaces are ordered among themselves, the others among themselves.
        if (*movedArchived != *targetArchived)
            return false;

        QStringList reordered = order;
        reordered.removeOne(sessionId);
        const qsizetype targetIndex = reordered.indexOf(targetSessionId);
        reordered.insert(placement == ListPlacement::Before ? targetIndex : targetIndex + 1, sessionId);
        if (reordered == order)
            return true;

        for (qsizetype position = 0; position < reordered.size(); ++position) {
            db.execute(QStringLiteral("INSERT INTO session_list_order (session_id, position) VALUES (?, ?)\n"
                                      "ON CONFLICT(session_id) DO UPDATE SET position = excluded.position"),
                       {reordered.at(position), qint64(position)});
        }
        return true;
    });
}

void SessionStore::setName(const QString &sessionId, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw StoreError::emptyName(sessionId);
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        record.name = trimmed;
        record.update(db, {QStringLiteral("name")});
    });
}

void SessionStore::setDescription(const QString &sessionId, const std::optional<QString> &description)
{
    const std::optional<QString> value = nonEmpty(description);
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        record.spaceDescription = value;
        record.update(db, {QStringLiteral("description")});
    });
}

void SessionStore::setColor(const QString &sessionId, const std::optional<QString> &color)
{
    const std::optional<QString> value = nonEmpty(color);
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        record.color = value;
        record.update(db, {QStringLiteral("color")});
    });
}

void SessionStore::setBaseDir(const QString &sessionId, const std::optional<QString> &baseDir)
{
    const std::optional<QString> value = nonEmpty(baseDir);
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        record.baseDir = value;
        record.update(db, {QStringLiteral("base_dir")});
    });
}

void SessionStore::setCanvasViewport(const QString &sessionId, const std::optional<QString> &viewportJSON,
                                     bool noteStampStep)
{
    m_db->write([&](Database &db) {
        // The stamp either side of the write, inside its transaction: no other write comes between the two. A
        // commit that then fails leaves the stamp where the step says (the changes count does not go back).
        const std::optional<DatabaseStamp> from = noteStampStep ? DatabaseStamp::of(db) : std::nullopt;
        SessionRecord record = fetchSession(db, sessionId);
        record.canvasViewport = viewportJSON;
        record.update(db, {QStringLiteral("canvas_viewport")});
        DatabaseStampSteps::noteSince(*m_db, db, from);
    });
}

std::optional<CanonicalLanguage> SessionStore::languageAnchor() const
{
    const std::optional<QString> stored = m_db->read([](Database &db) { return storedLanguageAnchor(db); });
    if (!stored)
        return std::nullopt;
    return *stored == QLatin1String("en") ? CanonicalLanguage::English : CanonicalLanguage::ZhHans;
}

std::optional<CanonicalLanguage> SessionStore::languageAnchorStrict() const
{
    const std::optional<QString> stored = m_db->read([](Database &db) { return storedLanguageAnchor(db); });
    if (!stored)
        return std::nullopt;
    const std::optional<CanonicalLanguage> language = canonicalLanguageFromRawValue(*stored);
    if (!language)
        throw StoreError::unknownLanguageAnchor(*stored);
    return language;
}

CanonicalLanguage SessionStore::resolveLanguageAnchor(CanonicalLanguage ui)
{
    return m_db->write([&](Database &db) { return resolveLanguageAnchor(db, ui); });
}

CanonicalLanguage SessionStore::resolveLanguageAnchor(Database &db, CanonicalLanguage ui)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::resolveLanguageAnchor", "must run inside the caller's transaction");
    if (const std::optional<QString> stored = storedLanguageAnchor(db)) {
        const std::optional<CanonicalLanguage> language = canonicalLanguageFromRawValue(*stored);
        if (!language)
            throw StoreError::unknownLanguageAnchor(*stored);
        return *language;
    }
    db.execute(QStringLiteral("INSERT INTO app_meta (key, value) VALUES ('language_anchor', ?)"),
               {canonicalLanguageRawValue(ui)});
    return ui;
}

bool SessionStore::supportsDisplayStyle(const GroupRecord &group, const std::optional<GroupRecord> &parent)
{
    if (isBlock(group.kind) || group.isCalendarRow)
        return false;
    return !parent || parent->kind == GroupRecord::Kind::Plain;
}

} // namespace zelvo
