/*
 * Switches the language of AI-written file content and tracks the files that still have to be
 * redone. A caller first reads the status and the affected count, then passes both back to the
 * change, which compares them with the database inside its write transaction before it clears
 * content and refills the queue. The anchor, generation and total live as text in app_meta, while
 * the files still waiting are the rows of ai_language_updates. Rows may carry a failure reason,
 * and pruning removes rows of files that are gone while keeping the total in step.
 */
#include "kit/understanding/ai_content_language_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/store_error.h"

#include <QFileInfo>
#include <QStringList>
#include <QUuid>

namespace zelvo {

namespace {

// The files whose AI content a change resets: files (a missing item kind counts as one) with an analysis, extracted
// text or an AI summary, or still queued by an earlier change.
const QString aiLanguageCandidateBase = QStringList{
    QStringLiteral("SELECT u.file_ref_id FROM understanding u JOIN file_refs f ON f.id = u.file_ref_id"),
    QStringLiteral("WHERE COALESCE(f.item_kind, 'file') = 'file' AND"),
    QStringLiteral("  (u.purpose IS NOT NULL OR u.topic IS NOT NULL OR u.extracted_text IS NOT NULL"),
    QStringLiteral("   OR (u.ai_summary IS NOT NULL AND COALESCE(u.summary_source, 'ai') <> 'user')"),
    QStringLiteral("   OR u.file_ref_id IN (SELECT file_ref_id FROM ai_language_updates))"),
}.join(u'\n');

// The parentheses are part of the text, so it can follow IN or NOT IN directly.
const QString aiLanguageGoneStatuses = QStringLiteral("('trashed', 'excluded', 'missing')");

const QString aiLanguageGoneRefs =
    QStringLiteral("SELECT id FROM file_refs WHERE status IN ") + aiLanguageGoneStatuses;

// No row and a NULL value both count as 0.
qint64 aiLanguageCount(Database &db, const QString &sql, const SqlArguments &arguments = {})
{
    const std::optional<SqlValue> value = db.fetchScalar(sql, arguments);
    return value && !value->isNull() ? value->toInt64() : 0;
}

bool aiLanguageExists(Database &db, const QString &sql, const SqlArguments &arguments)
{
    return aiLanguageCount(db, sql, arguments) != 0;
}

// A missing key and a stored NULL look the same to callers: both give nullopt.
std::optional<QString> aiLanguageMeta(Database &db, const QString &key)
{
    const std::optional<SqlValue> value =
        db.fetchScalar(QStringLiteral("SELECT value FROM app_meta WHERE key = ?"), {SqlValue(key)});
    if (!value || value->isNull())
        return std::nullopt;
    return value->toText();
}

} // namespace

AIContentLanguageStore::ChangeError::ChangeError(Case errorCase)
    : Error(QStringLiteral("The AI content language changed after the preview")), m_case(errorCase)
{
}

QString AIContentLanguageStore::PendingFailure::name() const
{
    return QFileInfo(path).fileName();
}

AIContentLanguageStore::AIContentLanguageStore(std::shared_ptr<DatabaseQueue> db) : m_db(std::move(db))
{
    Q_ASSERT(m_db);
}

QString AIContentLanguageStore::eligibleCandidatesQuery()
{
    // The base query ends in a parenthesised OR group, so this AND narrows the whole condition and
    // not just its last alternative.
    return aiLanguageCandidateBase + QStringLiteral(" AND f.status NOT IN ") + aiLanguageGoneStatuses;
}

std::optional<QString> AIContentLanguageStore::storedAnchor(Database &db)
{
    return aiLanguageMeta(db, QStringLiteral("language_anchor"));
}

QString AIContentLanguageStore::generation(Database &db)
{
    return aiLanguageMeta(db, QStringLiteral("ai_language_generation")).value_or(initialGeneration);
}

AIContentLanguageStore::Status AIContentLanguageStore::readStatus(Database &db)
{
    Status status;
    // Without an anchor the language stays empty, which is a normal state; an anchor that doesn't
    // parse throws instead of passing for "not chosen yet".
    if (const std::optional<QString> anchor = storedAnchor(db)) {
        status.language = canonicalLanguageFromRawValue(*anchor);
        if (!status.language)
            throw SessionStore::StoreError::unknownLanguageAnchor(*anchor);
    }
    status.generation = generation(db);
    // Before the first change there is no total; the empty string then converts to 0.
    status.total = aiLanguageMeta(db, QStringLiteral("ai_language_total")).value_or(QString()).toLongLong();
    status.remaining = aiLanguageCount(db, QStringLiteral("SELECT count(*) FROM ai_language_updates"));
    return status;
}

AIContentLanguageStore::Status AIContentLanguageStore::status() const
{
    return m_db->read([](Database &db) { return readStatus(db); });
}

qint64 AIContentLanguageStore::affectedFileCount() const
{
    return m_db->read([](Database &db) {
        return aiLanguageCount(db, QStringLiteral("SELECT count(*) FROM (") + eligibleCandidatesQuery()
                                       + QStringLiteral(")"));
    });
}

AIContentLanguageStore::Status AIContentLanguageStore::change(CanonicalLanguage language, const Status &expected,
                                                              qint64 expectedCount) const
{
    const QString target = canonicalLanguageRawValue(language);
    m_db->write([&](Database &db) {
        const std::optional<QString> anchor = storedAnchor(db);
        // Read inside the write transaction, so the list that is counted against the preview is
        // the same one that gets queued below.
        const QStringList candidates = db.fetchTexts(eligibleCandidatesQuery());
        // A preview that showed no language matches only a missing anchor: if "en" has been stored
        // since, the preview is stale.
        const bool anchorAsExpected = expected.language
            ? anchor && *anchor == canonicalLanguageRawValue(*expected.language)
            : !anchor.has_value();
        if (!anchorAsExpected || generation(db) != expected.generation || candidates.size() != expectedCount)
            throw ChangeError::stalePreview();
        // Tested after the stale check, so an outdated preview throws even if the requested
        // language is already stored. Returning here keeps the generation and the queue as they
        // are.
        if (anchor && *anchor == target)
            return;
        // A fresh id makes isCurrent() answer false for work that still holds the previous
        // generation.
        const QString newGeneration = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Uses the base query without the status filter: trashed, excluded and missing files lose
        // their old-language content too, though they get no queue row. A summary written by the
        // user survives.
        db.execute(QStringList{
                       QStringLiteral("UPDATE understanding SET purpose = NULL, topic = NULL, entities = NULL,"),
                       QStringLiteral("  extracted_text = NULL, embedding = NULL, rename_suggestion = NULL,"),
                       QStringLiteral("  ai_summary = CASE WHEN summary_source = 'user' THEN ai_summary ELSE NULL END,"),
                       QStringLiteral("  pipeline_stage = 'note', error = NULL"),
                       QStringLiteral("WHERE file_ref_id IN ("),
                   }.join(u'\n')
                   + u'\n' + aiLanguageCandidateBase + QStringLiteral(")"));
        // Must follow the UPDATE, whose subquery still reads this table to find files queued by an
        // earlier change. Emptying it also drops old failure reasons, so each file starts again
        // without one.
        db.execute(QStringLiteral("DELETE FROM ai_language_updates"));
        for (const QString &refId : candidates)
            db.execute(QStringLiteral("INSERT INTO ai_language_updates (file_ref_id) VALUES (?)"), {SqlValue(refId)});
        const QString writeMeta = QStringLiteral("INSERT OR REPLACE INTO app_meta (key, value) VALUES (?, ?)");
        db.execute(writeMeta, {SqlValue(QStringLiteral("language_anchor")), SqlValue(target)});
        db.execute(writeMeta, {SqlValue(QStringLiteral("ai_language_generation")), SqlValue(newGeneration)});
        // The check above made expectedCount equal to the number of rows just queued: with 5
        // files, total and remaining are both 5 and completed() is 0.
        db.execute(writeMeta,
                   {SqlValue(QStringLiteral("ai_language_total")), SqlValue(QString::number(expectedCount))});
    });
    // This is a separate read after the transaction, so it can already include a later write by
    // someone else.
    return status();
}

bool AIContentLanguageStore::isPending(const QString &refId) const
{
    return m_db->read([&](Database &db) {
        return aiLanguageExists(
            db, QStringLiteral("SELECT EXISTS(SELECT 1 FROM ai_language_updates WHERE file_ref_id = ?)"),
            {SqlValue(refId)});
    });
}

bool AIContentLanguageStore::isCurrent(const QString &expectedGeneration) const
{
    return m_db->read([&](Database &db) { return generation(db) == expectedGeneration; });
}

void AIContentLanguageStore::recordUnavailable(const QString &refId) const
{
    m_db->write([&](Database &db) {
        // The row stays in the queue, so the file still counts as remaining and now shows up in
        // failures().
        db.execute(QStringLiteral("UPDATE ai_language_updates SET reason = 'unavailable' WHERE file_ref_id = ?"),
                   {SqlValue(refId)});
    });
}

void AIContentLanguageStore::pruneExcludedFiles() const
{
    // Looking first in a read access avoids a write transaction when there is nothing to prune.
    const bool anyGone = m_db->read([](Database &db) {
        return aiLanguageExists(db,
                                QStringLiteral("SELECT EXISTS(SELECT 1 FROM ai_language_updates WHERE file_ref_id IN (")
                                    + aiLanguageGoneRefs + QStringLiteral("))"),
                                {});
    });
    if (!anyGone)
        return;
    // The condition is evaluated again here, so files whose status changed since the read are
    // handled by their present state.
    m_db->write([](Database &db) {
        db.execute(QStringLiteral("DELETE FROM ai_language_updates WHERE file_ref_id IN (") + aiLanguageGoneRefs
                   + QStringLiteral(")"));
        // Must be read before the next statement, which would replace the count of deleted rows.
        const int removed = db.changesCount();
        // Lowering the total by the same number keeps progress steady: total 10 with 4 remaining
        // is 6 completed, and after pruning one row 9 with 3 is still 6. MAX stops the total at 0.
        if (removed > 0)
            db.execute(QStringLiteral("UPDATE app_meta SET value = MAX(0, CAST(value AS INTEGER) - ?) "
                                      "WHERE key = 'ai_language_total'"),
                       {SqlValue(qint64(removed))});
    });
}

std::vector<AIContentLanguageStore::PendingFailure> AIContentLanguageStore::failures() const
{
    return m_db->read([](Database &db) {
        std::vector<PendingFailure> list;
        // The inner join leaves out a queue row whose file reference no longer exists, although
        // readStatus() still counts it as remaining.
        const std::vector<Row> rows = db.fetchAll(QStringList{
            QStringLiteral("SELECT f.id, f.current_path, q.reason FROM file_refs f"),
            QStringLiteral("JOIN ai_language_updates q ON q.file_ref_id = f.id WHERE q.reason IS NOT NULL "
                           "ORDER BY f.current_path"),
        }.join(u'\n'));
        list.reserve(rows.size());
        for (const Row &row : rows)
            list.push_back({row.text(u"id"), row.text(u"current_path"), row.text(u"reason")});
        return list;
    });
}

std::vector<FileRefRecord> AIContentLanguageStore::pendingFiles() const
{
    return m_db->read([](Database &db) {
        std::vector<FileRefRecord> records;
        const std::vector<Row> rows = db.fetchAll(QStringLiteral(
            "SELECT f.* FROM file_refs f JOIN ai_language_updates q ON q.file_ref_id = f.id ORDER BY f.id"));
        records.reserve(rows.size());
        for (const Row &row : rows)
            records.push_back(FileRefRecord::fromRow(row));
        return records;
    });
}

// Takes the open database so that a caller can test this in the same access as its own statements.
// Unlike isPending(), it needs the file reference to exist with a usable status.
bool AIContentLanguageStore::isEligiblePending(const QString &refId, Database &db)
{
    return aiLanguageExists(db,
                            QStringList{
                                QStringLiteral("SELECT EXISTS(SELECT 1 FROM ai_language_updates u"),
                                QStringLiteral("JOIN file_refs f ON f.id = u.file_ref_id"),
                                QStringLiteral("WHERE u.file_ref_id = ? AND f.status NOT IN "),
                            }.join(u'\n') + aiLanguageGoneStatuses
                                + QStringLiteral(")"),
                            {SqlValue(refId)});
}

} // namespace zelvo
