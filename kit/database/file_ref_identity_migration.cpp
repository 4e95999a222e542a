/*
 * Merges file_refs rows that share a current path into one survivor, within the caller's
 * transaction. run groups the rows by path and tests each group of two or more against the skip
 * rules. For a group that passes, it picks the survivor through FileRefIdentity, combines the
 * understanding rows, notes what must hold afterwards and only then rewrites the tables. After the
 * last group, validatePostconditions reads the database again, compares it with those notes and
 * throws on a mismatch, which leaves the rollback to the caller. The log line comes last, so it is
 * printed only when the checks have passed.
 */
#include "kit/database/file_ref_identity_migration.h"

#include "kit/database/database.h"
#include "kit/database/file_ref_identity.h"
#include "kit/database/startup_reason_text.h"
#include "kit/database/stored_json.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <map>

namespace zelvo {

FileRefIdentityMigration::MigrationError::MigrationError(QString checkName)
    : m_checkName(std::move(checkName))
{
    // The message contains the check's name, so it is built in the body, once m_checkName is set.
    setMessage(localizedDescription());
}

QString FileRefIdentityMigration::MigrationError::localizedDescription() const
{
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and yields it unchanged; the
    // check's name travels separately as the argument.
    return DatabaseManager::startupReasonText(QT_TRANSLATE_NOOP("Kit", "QXT-135 历史身份合并后校验失败：%@"), {m_checkName});
}

namespace {

// Why a group of rows sharing a path is left alone, in the order the rules are tried.
enum class SkipReason { IncompleteIdentity, UserConflict, DuplicatePlacement, ActionablePlan };

// These names are the keys of the "skipped" object in the maintenance line, so whatever reads that
// line depends on them.
const char *rawValue(SkipReason reason)
{
    switch (reason) {
    case SkipReason::IncompleteIdentity:
        return "incomplete_identity";
    case SkipReason::UserConflict:
        return "user_conflict";
    case SkipReason::DuplicatePlacement:
        return "same_session_duplicate_card";
    case SkipReason::ActionablePlan:
        return "actionable_plan";
    }
    return "";
}

// The columns of "file_refs" the merge reads. Read by name so that it works on the schema of the migration that
// calls it, which lacks later columns.
struct RefRow
{
    QString id;
    std::optional<QString> sessionId;
    // Inode, device, size and modification time may be absent. One absent value in one row is
    // enough to keep its whole group from merging.
    std::optional<qint64> inode;
    std::optional<qint64> deviceID;
    QString currentPath;
    QString status;
    std::optional<qint64> sizeBytes;
    std::optional<qint64> mtime;
};

// An "understanding" row with the fourteen columns the merge writes. The summary source keeps its stored text.
struct UnderstandingRow
{
    QString fileRefId;
    std::optional<QString> extractedText;
    std::optional<QString> aiSummary;
    std::optional<QString> renameSuggestion;
    // Has three states: an absent answer is different from a refusal and must survive the merge as
    // such.
    std::optional<bool> renameAccepted;
    std::optional<QByteArray> embedding;
    QString pipelineStage;
    std::optional<QString> error;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    std::optional<QString> entities;
    std::optional<QString> note;
    std::optional<QString> tags;
    std::optional<QString> summarySource;

    // An absent source is not equal to any text, so such a summary does not count as the user's.
    bool isUserSummary() const { return summarySource == QStringLiteral("user"); }
};

// What a merged group must look like afterwards.
struct MergeExpectation
{
    QString survivorId;
    std::vector<QString> redundantIds;
    // Cards and plan items that pointed at a redundant row before the merge; those already on the
    // survivor are not listed.
    std::vector<QString> cardIds;
    std::vector<QString> planItemIds;
    std::optional<UnderstandingRow> understanding;
};

// Compares UTF-8 bytes, the same order FileRefIdentity uses for its last tie. QString's own order
// works on UTF-16 units and can differ: U+FF01 (bytes EF BC 81) comes before U+1F600 (bytes F0 9F
// 98 80) here, while the surrogate D83D would sort before FF01.
bool textLess(const QString &a, const QString &b)
{
    return a.toUtf8() < b.toUtf8();
}

SqlArguments identityMergeTextArguments(const std::vector<QString> &texts)
{
    SqlArguments arguments;
    // The extra place is for the survivor's id, which checkRepointed appends.
    arguments.reserve(texts.size() + 1);
    for (const QString &text : texts)
        arguments.emplace_back(text);
    return arguments;
}

std::vector<QString> fetchIds(Database &db, const QString &sql, const std::vector<QString> &ids)
{
    std::vector<QString> result;
    for (const QString &id : db.fetchTexts(sql, identityMergeTextArguments(ids)))
        result.push_back(id);
    return result;
}

// COUNT(*) without GROUP BY gives one row even when nothing matches; should a query give no value
// at all, the result is 0.
qint64 count(Database &db, const QString &sql, const SqlArguments &arguments)
{
    const std::optional<SqlValue> value = db.fetchScalar(sql, arguments);
    return value ? value->toInt64() : 0;
}

// The text without surrounding white space and line breaks, when something remains.
std::optional<QString> normalizedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isNonBlank(const std::optional<QString> &text)
{
    return normalizedText(text).has_value();
}

// The distinct non-blank texts as stored: texts that differ only in surrounding blanks count twice.
QSet<QString> distinctPersistedNonempty(const std::vector<std::optional<QString>> &texts)
{
    QSet<QString> result;
    for (const std::optional<QString> &text : texts) {
        if (isNonBlank(text))
            result.insert(*text);
    }
    return result;
}

// Confirms a group only when each row is "ok" or "relocated" and has the same inode, device, size
// and modification time as the first. Two rows that agree on everything except modification times
// 7 and 8 are not confirmed. The shared path is the caller's part, and an empty list confirms
// nothing.
bool hasConfirmedSharedIdentity(const std::vector<RefRow> &rows)
{
    if (rows.empty())
        return false;
    const RefRow &first = rows.front();
    for (const RefRow &row : rows) {
        if (row.status != QStringLiteral("ok") && row.status != QStringLiteral("relocated"))
            return false;
        // Must come before the comparison: two empty optionals are equal, so without this test
        // rows that both lack an inode would pass as the same file.
        if (!row.inode || !row.deviceID || !row.sizeBytes || !row.mtime)
            return false;
        if (row.inode != first.inode || row.deviceID != first.deviceID || row.sizeBytes != first.sizeBytes
            || row.mtime != first.mtime)
            return false;
    }
    return true;
}

// A conflict is two different non-blank notes, tag texts or user summaries, since the merged row
// has room for one of each. Notes "a", "a" and an absent one do not conflict; "a" and "a " do,
// because dropping either would lose text as it was stored.
bool hasUserConflict(const std::vector<UnderstandingRow> &rows)
{
    std::vector<std::optional<QString>> notes;
    std::vector<std::optional<QString>> tags;
    std::vector<std::optional<QString>> userSummaries;
    for (const UnderstandingRow &row : rows) {
        notes.push_back(row.note);
        tags.push_back(row.tags);
        // Summaries from other sources may differ freely; they are not collected and never block a
        // merge.
        if (row.isUserSummary())
            userSummaries.push_back(row.aiSummary);
    }
    return distinctPersistedNonempty(notes).size() >= 2 || distinctPersistedNonempty(tags).size() >= 2
        || distinctPersistedNonempty(userSummaries).size() >= 2;
}

// Looks for a space that holds more than one card for the group. If row r1 and row r2 each have a
// card in space s, pointing both at the survivor would leave s with two cards for one reference,
// which validatePostconditions rejects as "duplicate_cards".
bool hasSameSessionDuplicateCard(const std::vector<QString> &refIds, Database &db)
{
    const QString sql = QStringLiteral("SELECT 1\nFROM cards\nWHERE file_ref_id IN (") + sqlPlaceholders(refIds.size())
        + QStringLiteral(")\nGROUP BY session_id\nHAVING COUNT(*) > 1\nLIMIT 1");
    return db.fetchOne(sql, identityMergeTextArguments(refIds)).has_value();
}

// Either side is enough to block the merge: a pending or failed item in a plan of any status, or
// an item of any status in a plan that is applying or partial. The group's references are then not
// changed under a plan that still has work to do.
bool hasActionablePlan(const std::vector<QString> &refIds, Database &db)
{
    const QString sql =
        QStringLiteral("SELECT 1\nFROM plan_items AS i\nJOIN plans AS p ON p.id = i.plan_id\nWHERE i.file_ref_id IN (")
        + sqlPlaceholders(refIds.size())
        + QStringLiteral(")\n  AND (p.status IN ('applying', 'partial') OR i.status IN ('pending', 'failed'))\nLIMIT 1");
    return db.fetchOne(sql, identityMergeTextArguments(refIds)).has_value();
}

// The rows come in no promised order; run groups them by path and sorts each group by id.
std::vector<RefRow> readAllRefs(Database &db)
{
    std::vector<RefRow> rows;
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, session_id, inode, device_id, current_path, status, "
                                                     "size_bytes, mtime FROM file_refs"))) {
        rows.push_back(RefRow{row.text(u"id"), row.optionalText(u"session_id"), row.optionalInt64(u"inode"),
                              row.optionalInt64(u"device_id"), row.text(u"current_path"), row.text(u"status"),
                              row.optionalInt64(u"size_bytes"), row.optionalInt64(u"mtime")});
    }
    return rows;
}

// Serves both the reading before the merge and the reading back for the check, so the two see the
// same columns. A column added here also needs its place in UnderstandingRow, decodeUnderstanding,
// insertEraUnderstanding and understandingMatches.
const QString understandingColumns = QStringLiteral(
    "file_ref_id, extracted_text, ai_summary, rename_suggestion, rename_accepted, embedding, pipeline_stage, error, "
    "purpose, topic, entities, note, tags, summary_source");

UnderstandingRow decodeUnderstanding(const Row &row)
{
    UnderstandingRow u;
    u.fileRefId = row.text(u"file_ref_id");
    u.extractedText = row.optionalText(u"extracted_text");
    u.aiSummary = row.optionalText(u"ai_summary");
    u.renameSuggestion = row.optionalText(u"rename_suggestion");
    u.renameAccepted = row.optionalBoolean(u"rename_accepted");
    u.embedding = row.optionalBlob(u"embedding");
    u.pipelineStage = row.text(u"pipeline_stage");
    u.error = row.optionalText(u"error");
    u.purpose = row.optionalText(u"purpose");
    u.topic = row.optionalText(u"topic");
    u.entities = row.optionalText(u"entities");
    u.note = row.optionalText(u"note");
    u.tags = row.optionalText(u"tags");
    u.summarySource = row.optionalText(u"summary_source");
    return u;
}

// The result can be shorter than the list of ids, as a reference need not have an understanding
// row, and it is unordered until mergedUnderstanding sorts it.
std::vector<UnderstandingRow> readUnderstanding(const std::vector<QString> &refIds, Database &db)
{
    const QString sql = QStringLiteral("SELECT ") + understandingColumns
        + QStringLiteral(" FROM understanding WHERE file_ref_id IN (") + sqlPlaceholders(refIds.size())
        + QStringLiteral(")");
    std::vector<UnderstandingRow> rows;
    for (const Row &row : db.fetchAll(sql, identityMergeTextArguments(refIds)))
        rows.push_back(decodeUnderstanding(row));
    return rows;
}

// One understanding row for the survivor: the most complete row as the base, carrying the group's user-written
// note, tags and summary (skipped groups aside, there is at most one distinct value of each).
std::optional<UnderstandingRow> mergedUnderstanding(std::vector<UnderstandingRow> rows, const QString &survivorId)
{
    // Without any row there is nothing to combine; the survivor then stays without one, and the
    // later check expects exactly that.
    if (rows.empty())
        return std::nullopt;
    // The list is the function's own copy, so sorting it does not disturb the caller. Id order
    // makes every choice below independent of the order in which SQLite returned the rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const UnderstandingRow &a, const UnderstandingRow &b) { return textLess(a.fileRefId, b.fileRefId); });

    // The lowest tuple wins, compared from left to right: a purpose first, then no error, then
    // being the survivor's own row. A row with a purpose and an error gives (0, 1, 1) and beats
    // the survivor's row without either, which gives (1, 0, 0).
    auto rank = [&](const UnderstandingRow &row) {
        return std::tuple(isNonBlank(row.purpose) ? 0 : 1, isNonBlank(row.error) ? 1 : 0,
                          row.fileRefId == survivorId ? 0 : 1);
    };
    const UnderstandingRow *base = &rows.front();
    for (const UnderstandingRow &row : rows) {
        // Rows are in id order already, so the first of equal rank wins the last tie.
        if (rank(row) < rank(*base))
            base = &row;
    }

    // All other fields come from this one row as a set. A gap in it, such as an absent topic, is
    // not filled from another row, so results of different rows are not mixed.
    UnderstandingRow merged = *base;
    merged.fileRefId = survivorId;
    // The first non-blank note is enough because hasUserConflict has ruled out a second, different
    // one. If the base has a note, the same text is written again; if no row has one, the base's
    // value stays.
    for (const UnderstandingRow &row : rows) {
        if (isNonBlank(row.note)) {
            merged.note = row.note;
            break;
        }
    }
    for (const UnderstandingRow &row : rows) {
        if (isNonBlank(row.tags)) {
            merged.tags = row.tags;
            break;
        }
    }
    // A user's summary replaces the base's even when the base was ranked higher for its purpose.
    // Text and source are set together, otherwise the user's words would carry the base row's
    // source.
    for (const UnderstandingRow &row : rows) {
        if (row.isUserSummary() && isNonBlank(row.aiSummary)) {
            merged.aiSummary = row.aiSummary;
            merged.summarySource = QStringLiteral("user");
            break;
        }
    }
    return merged;
}

MergeExpectation makeExpectation(const std::vector<QString> &redundantIds, const QString &survivorId,
                                 const std::optional<UnderstandingRow> &understanding, Database &db)
{
    MergeExpectation expectation;
    expectation.survivorId = survivorId;
    expectation.redundantIds = redundantIds;
    expectation.understanding = understanding;
    // The ids are collected from the rows as they stand now, while the cards and plan items still
    // name the redundant references.
    if (!redundantIds.empty()) {
        const QString list = sqlPlaceholders(redundantIds.size());
        expectation.cardIds = fetchIds(
            db, QStringLiteral("SELECT id FROM cards WHERE file_ref_id IN (") + list + QStringLiteral(") ORDER BY id"),
            redundantIds);
        expectation.planItemIds = fetchIds(db,
                                           QStringLiteral("SELECT id FROM plan_items WHERE file_ref_id IN (") + list
                                               + QStringLiteral(") ORDER BY id"),
                                           redundantIds);
    }
    return expectation;
}

// The values must stand in the order of the column list, because they are bound by position. Any
// column of the table that is not listed gets its default.
void insertEraUnderstanding(const UnderstandingRow &row, Database &db)
{
    db.execute(QStringLiteral("INSERT INTO understanding (file_ref_id, extracted_text, ai_summary, rename_suggestion, "
                              "rename_accepted,\n    embedding, pipeline_stage, error, purpose, topic, entities, note, "
                              "tags, summary_source)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {row.fileRefId, row.extractedText, row.aiSummary, row.renameSuggestion, row.renameAccepted,
                row.embedding, row.pipelineStage, row.error, row.purpose, row.topic, row.entities, row.note, row.tags,
                row.summarySource});
}

// Moves cards and plan items to the survivor, replaces the group's understanding rows by the
// merged one and deletes the redundant references. The merged row must have been computed
// beforehand, since its sources are deleted here.
void repointAndDelete(const std::vector<QString> &redundantIds, const QString &survivorId,
                      const std::optional<UnderstandingRow> &merged, const std::vector<QString> &allUnderstandingIds,
                      Database &db)
{
    if (redundantIds.empty())
        return;
    const QString redundantList = sqlPlaceholders(redundantIds.size());
    // The survivor comes first because the first placeholder belongs to SET. With survivor r1 and
    // redundant r2 and r3 the arguments are r1, r2, r3, and both updates share them.
    SqlArguments repointArguments{survivorId};
    for (const QString &id : redundantIds)
        repointArguments.emplace_back(id);

    db.execute(QStringLiteral("UPDATE cards SET file_ref_id = ? WHERE file_ref_id IN (") + redundantList
                   + QStringLiteral(")"),
               repointArguments);
    db.execute(QStringLiteral("UPDATE plan_items SET file_ref_id = ? WHERE file_ref_id IN (") + redundantList
                   + QStringLiteral(")"),
               repointArguments);
    // This list includes the survivor: its old row has to go as well, or the insert at the end
    // would meet it.
    db.execute(QStringLiteral("DELETE FROM understanding WHERE file_ref_id IN (")
                   + sqlPlaceholders(allUnderstandingIds.size()) + QStringLiteral(")"),
               identityMergeTextArguments(allUnderstandingIds));
    // The references go after the rows that named them have been moved or deleted, so that none is
    // left pointing at a missing id.
    db.execute(QStringLiteral("DELETE FROM file_refs WHERE id IN (") + redundantList + QStringLiteral(")"),
               identityMergeTextArguments(redundantIds));
    if (merged)
        insertEraUnderstanding(*merged, db);
}

// Two absent rows match, but an absent and a present one do not. Present rows must agree in every
// column, the embedding byte for byte, so a value changed on its way into the database is noticed.
bool understandingMatches(const std::optional<UnderstandingRow> &a, const std::optional<UnderstandingRow> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->fileRefId == b->fileRefId && a->extractedText == b->extractedText && a->aiSummary == b->aiSummary
        && a->renameSuggestion == b->renameSuggestion && a->renameAccepted == b->renameAccepted
        && a->embedding == b->embedding && a->pipelineStage == b->pipelineStage && a->error == b->error
        && a->purpose == b->purpose && a->topic == b->topic && a->entities == b->entities && a->note == b->note
        && a->tags == b->tags && a->summarySource == b->summarySource;
}

// Counts how many of the listed rows now point at the survivor. With three ids, a row that was
// deleted or still points elsewhere gives 2 instead of 3 and throws under the given check name.
void checkRepointed(Database &db, const QString &table, const std::vector<QString> &ids, const QString &survivorId,
                    const QString &checkName)
{
    if (ids.empty())
        return;
    SqlArguments arguments = identityMergeTextArguments(ids);
    arguments.emplace_back(survivorId);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE id IN (")
        + sqlPlaceholders(ids.size()) + QStringLiteral(") AND file_ref_id = ?");
    if (count(db, sql, arguments) != qint64(ids.size()))
        throw FileRefIdentityMigration::MigrationError(checkName);
}

// The first three checks look at the whole database, not just at merged groups, so they run and
// can throw even when nothing was merged. The loop then compares each merged group with its
// expectation.
void validatePostconditions(Database &db, const std::vector<MergeExpectation> &expectations)
{
    using MigrationError = FileRefIdentityMigration::MigrationError;

    if (db.fetchOne(QStringLiteral("PRAGMA foreign_key_check")))
        throw MigrationError(QStringLiteral("foreign_key_check"));
    if (db.fetchOne(QStringLiteral(
            "SELECT 1 FROM cards GROUP BY session_id, file_ref_id HAVING COUNT(*) > 1 LIMIT 1")))
        throw MigrationError(QStringLiteral("duplicate_cards"));
    // SQLite answers with a single row "ok" when it finds nothing wrong and with a description
    // otherwise. The column count and type are tested first, so that the text is read only from a
    // value that is text.
    const std::optional<Row> quick = db.fetchOne(QStringLiteral("PRAGMA quick_check"));
    if (!quick || quick->columnCount() == 0 || (*quick)[0].type() != SqlValue::Type::Text
        || (*quick)[0].toText() != QStringLiteral("ok"))
        throw MigrationError(QStringLiteral("quick_check"));

    for (const MergeExpectation &expectation : expectations) {
        if (!db.fetchOne(QStringLiteral("SELECT 1 FROM file_refs WHERE id = ?"), {expectation.survivorId}))
            throw MigrationError(QStringLiteral("missing_survivor"));
        if (!expectation.redundantIds.empty()
            && count(db,
                     QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE id IN (")
                         + sqlPlaceholders(expectation.redundantIds.size()) + QStringLiteral(")"),
                     identityMergeTextArguments(expectation.redundantIds))
                != 0)
            throw MigrationError(QStringLiteral("redundant_file_refs"));
        checkRepointed(db, QStringLiteral("cards"), expectation.cardIds, expectation.survivorId,
                       QStringLiteral("card_repoint"));
        checkRepointed(db, QStringLiteral("plan_items"), expectation.planItemIds, expectation.survivorId,
                       QStringLiteral("plan_item_repoint"));
        if (!expectation.redundantIds.empty()
            && count(db,
                     QStringLiteral("SELECT COUNT(*) FROM understanding WHERE file_ref_id IN (")
                         + sqlPlaceholders(expectation.redundantIds.size()) + QStringLiteral(")"),
                     identityMergeTextArguments(expectation.redundantIds))
                != 0)
            throw MigrationError(QStringLiteral("redundant_understanding"));
        // Stays empty when the survivor has no row, which is right only if the group had none to
        // begin with.
        std::optional<UnderstandingRow> stored;
        if (const std::optional<Row> row = db.fetchOne(QStringLiteral("SELECT ") + understandingColumns
                                                           + QStringLiteral(" FROM understanding WHERE file_ref_id = ?"),
                                                       {expectation.survivorId}))
            stored = decodeUnderstanding(*row);
        if (!understandingMatches(stored, expectation.understanding))
            throw MigrationError(QStringLiteral("understanding_merge"));
    }
}

// Prints a single JSON line, or nothing when no group was merged or skipped. A skipped pair a, b
// appears under its reason with a count of 1 and one inner list of two ids.
void emitMaintenanceLog(const QString &event, int mergedGroups,
                        const std::map<SkipReason, std::vector<std::vector<QString>>> &skipped)
{
    if (mergedGroups == 0 && skipped.empty())
        return;
    try {
        nlohmann::json skippedObject = nlohmann::json::object();
        for (const auto &[reason, groups] : skipped) {
            nlohmann::json refIds = nlohmann::json::array();
            // Each group keeps its own list, so that the log shows which ids belonged together.
            for (const std::vector<QString> &group : groups) {
                nlohmann::json ids = nlohmann::json::array();
                for (const QString &id : group)
                    ids.push_back(id.toStdString());
                refIds.push_back(std::move(ids));
            }
            skippedObject[rawValue(reason)] = {{"count", groups.size()}, {"ref_ids", std::move(refIds)}};
        }
        const nlohmann::json line = {
            {"event", event.toStdString()}, {"merged_count", mergedGroups}, {"skipped", std::move(skippedObject)}};
        // The line break is part of the text, so the line goes out in one write; the flush keeps
        // it from waiting in the buffer of a redirected stdout.
        const std::string text = dumpStoredJsonUtf8(line) + '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } catch (const std::exception &) {
        // A log line that cannot be produced must not fail the migration.
    }
}

} // namespace

void FileRefIdentityMigration::run(Database &db, const QString &event)
{
    Q_ASSERT_X(db.isInTransaction(), "FileRefIdentityMigration::run", "must run inside the caller's transaction");
    // Group by exact path text; a sorted map keeps the walk deterministic.
    std::map<QByteArray, std::vector<RefRow>> byPath;
    // The whole table is in memory before the first change, so the updates and deletes below do
    // not interfere with a running query.
    for (RefRow &row : readAllRefs(db))
        byPath[row.currentPath.toUtf8()].push_back(std::move(row));

    std::vector<MergeExpectation> expectations;
    int mergedGroups = 0;
    std::map<SkipReason, std::vector<std::vector<QString>>> skipped;

    for (auto &[path, rows] : byPath) {
        if (rows.size() < 2)
            continue;
        // Id order makes the ids in the log and in the expectations the same for the same data.
        std::stable_sort(rows.begin(), rows.end(), [](const RefRow &a, const RefRow &b) { return textLess(a.id, b.id); });
        std::vector<QString> groupIds;
        for (const RefRow &row : rows)
            groupIds.push_back(row.id);

        // The first rule that applies gives the only reason recorded. Identity is tested first,
        // and the understanding rows are read only for groups that pass it.
        std::optional<SkipReason> reason;
        std::vector<UnderstandingRow> understanding;
        if (!hasConfirmedSharedIdentity(rows)) {
            reason = SkipReason::IncompleteIdentity;
        } else {
            understanding = readUnderstanding(groupIds, db);
            if (hasUserConflict(understanding))
                reason = SkipReason::UserConflict;
            else if (hasSameSessionDuplicateCard(groupIds, db))
                reason = SkipReason::DuplicatePlacement;
            else if (hasActionablePlan(groupIds, db))
                reason = SkipReason::ActionablePlan;
        }
        // A skipped group is left exactly as it was: it gets no expectation and appears only in
        // the log.
        if (reason) {
            skipped[*reason].push_back(groupIds);
            continue;
        }

        std::vector<FileRefIdentity::Candidate> candidates;
        for (const RefRow &row : rows)
            candidates.push_back(FileRefIdentity::Candidate{row.id, row.sessionId});
        // The index can be used without a test because the group has at least two rows. It fits
        // rows as well, since candidates was filled in the same order.
        const QString survivorId = rows[*FileRefIdentity::survivorIndex(candidates, db)].id;
        std::vector<QString> redundantIds;
        for (const QString &id : groupIds) {
            if (id != survivorId)
                redundantIds.push_back(id);
        }

        const std::optional<UnderstandingRow> merged = mergedUnderstanding(understanding, survivorId);
        // Has to come before repointAndDelete: afterwards no card or plan item names a redundant
        // id, the expected lists would be empty and the repoint checks would prove nothing.
        expectations.push_back(makeExpectation(redundantIds, survivorId, merged, db));
        repointAndDelete(redundantIds, survivorId, merged, groupIds, db);
        ++mergedGroups;
    }

    validatePostconditions(db, expectations);
    emitMaintenanceLog(event, mergedGroups, skipped);
}

} // namespace zelvo
