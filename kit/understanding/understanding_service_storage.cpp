// The rows of "understanding" as the service writes them: the pipeline's guarded write and the user's own fields.

#include "kit/understanding/understanding_service.h"
#include "kit/understanding/understanding_service_state.h"

#include "kit/base/caught_exception.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/understanding/ai_content_language_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zelvo {

namespace {

/// The file's time stamp moved between the start of the analysis and the write; never shown to anyone.
class UssContentChangedDuringAnalysis final : public Error
{
public:
    UssContentChangedDuringAnalysis() : Error(std::string("content changed during analysis")) {}
};

/// The pipeline abandons the re-analysis of a file that is no longer queued for it.
class UssNoLongerQueued final : public Error
{
public:
    UssNoLongerQueued() : Error(std::string("file no longer queued for a language update")) {}
};

enum class UssUserColumn { Note, Tags, Summary };

// Reads the row and writes it back inside one queue.write call, as an insert or an update
// depending on whether the row was there. A value of none clears the field. The source is used for
// Summary only, so the other two callers pass none. The result is false when anything in the write
// threw.
bool ussWriteUserColumn(DatabaseQueue &queue, const QString &refId, UssUserColumn column,
                        const std::optional<QString> &value, std::optional<Source> source)
{
    Q_ASSERT(!refId.isEmpty());
    try {
        queue.write([&](Database &db) {
            std::optional<UnderstandingRecord> stored = UnderstandingRecord::fetchOne(db, refId);
            const bool exists = stored.has_value();
            UnderstandingRecord record = exists ? std::move(*stored) : UnderstandingRecord{};
            if (!exists) {
                // A row holding only what the user entered; the analysis still runs for it.
                record.fileRefId = refId;
                // Marks a row that no analysis has filled yet; writeUnderstanding later finds this
                // row, takes its update path and sets the stage to "done".
                record.pipelineStage = QStringLiteral("note");
                record.contentStale = false;
            }
            // Names only the columns this edit touches, so that updating an existing row leaves
            // the analysis results and the user's other fields as they are.
            QStringList columns;
            switch (column) {
            case UssUserColumn::Note:
                record.note = value;
                columns = {QStringLiteral("note")};
                break;
            case UssUserColumn::Tags:
                record.tags = value;
                columns = {QStringLiteral("tags")};
                break;
            case UssUserColumn::Summary:
                record.aiSummary = value;
                record.summarySource = source;
                // Text and source go together: writeUnderstanding looks at the stored source to
                // decide whether it may replace the text.
                columns = {QStringLiteral("ai_summary"), QStringLiteral("summary_source")};
                break;
            }
            if (exists)
                record.update(db, columns);
            else
                record.insert(db);
        });
        return true;
    } catch (...) {
        // No exception leaves this function. The log entry keeps the cause, while the caller
        // learns only that the write failed.
        logCaughtException(lcUnderstandingService(), "UnderstandingService",
                           QStringLiteral("storing the user's %1 of %2")
                               .arg(column == UssUserColumn::Note   ? QStringLiteral("note")
                                    : column == UssUserColumn::Tags ? QStringLiteral("tags")
                                                                    : QStringLiteral("summary"),
                                    refId));
        return false;
    }
}

} // namespace

// Gives a compact JSON array, so the entries "a" and "b" become ["a","b"] and an empty list
// becomes []. setTags stores its list in the same form.
QString UnderstandingService::encodeEntities(const QStringList &entities)
{
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(entities)).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(bytes);
    return text.isEmpty() ? QStringLiteral("[]") : text;
}

// All or nothing: ["a",1] gives an empty list, not "a" alone. Absent text, malformed JSON and a
// stored [] give the same empty list, so callers cannot tell these cases apart.
QStringList UnderstandingService::decodeEntities(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return {};
        texts.append(value.toString());
    }
    return texts;
}

// Takes the open database so that writeUnderstanding can compare the time stamp through the same
// handle it writes with. A missing value and an SQL NULL both come back as none.
std::optional<qint64> UnderstandingService::mtime(Database &db, const QString &refId)
{
    const std::optional<SqlValue> value =
        db.fetchScalar(QStringLiteral("SELECT mtime FROM file_refs WHERE id = ?"), {SqlValue(refId)});
    if (!value || value->isNull())
        return std::nullopt;
    return value->toInt64();
}

// None may also mean that the read failed. If such a none is handed to writeUnderstanding as
// analyzedMtime, a file that does have a stored time stamp is refused there.
std::optional<qint64> UnderstandingService::currentMtime(const QString &refId) const
{
    try {
        return m->configuration.db->read([&](Database &db) { return mtime(db, refId); });
    } catch (...) {
        logCaughtException(lcUnderstandingService(), "UnderstandingService",
                           QStringLiteral("reading the time stamp of %1").arg(refId));
        return std::nullopt;
    }
}

// Every check comes before the first write, and a failed one throws to the caller with no row
// changed here. The checks and the writes share the caller's db, so they must run in one write
// access; otherwise the state could move between check and write.
void UnderstandingService::writeUnderstanding(Database &db, const QString &refId,
                                              const std::optional<QString> &extracted, const FileAnalysis &analysis,
                                              const std::optional<QString> &errorNote,
                                              std::optional<qint64> analyzedMtime, bool requiresPendingUpdate) const
{
    const bool succeeded = analysis.succeeded();
    // A failed analysis without extracted text stores no content, so it skips the language check
    // below and can still record its error.
    const bool carriesContent = extracted.has_value() || succeeded;

    const std::optional<QString> &generation = m->languageGeneration;
    // A generation that could not be read when the service was made counts as stale too, so that
    // service instance stores no results at all.
    if (!generation || *generation != AIContentLanguageStore::generation(db))
        throw AIContentLanguageStore::ChangeError::stalePreview();
    if (requiresPendingUpdate && !AIContentLanguageStore::isEligiblePending(refId, db))
        throw UssNoLongerQueued();
    if (carriesContent) {
        const CanonicalLanguage wanted = m->configuration.languageAnchor;
        // Results made for one language must not land in a database anchored to another, so the
        // resolved anchor has to equal the configured one.
        const CanonicalLanguage anchor = SessionStore::resolveLanguageAnchor(db, wanted);
        if (anchor != wanted)
            throw SessionStore::StoreError::languageAnchorMismatch(canonicalLanguageRawValue(wanted),
                                                                   canonicalLanguageRawValue(anchor));
    }
    // This compares optionals: none equals none, so a file without a time stamp both times passes,
    // while none against 1000 is refused.
    if (mtime(db, refId) != analyzedMtime)
        throw UssContentChangedDuringAnalysis();

    // A successful analysis that found no entities stores "[]", whereas a failed one stores no
    // value.
    const std::optional<QString> entities = succeeded ? std::optional(encodeEntities(analysis.entities)) : std::nullopt;
    std::optional<UnderstandingRecord> stored = UnderstandingRecord::fetchOne(db, refId);
    if (!stored) {
        UnderstandingRecord record;
        record.fileRefId = refId;
        record.extractedText = extracted;
        record.aiSummary = analysis.summary;
        record.pipelineStage = QStringLiteral("done");
        record.error = errorNote;
        record.purpose = analysis.purpose;
        record.topic = analysis.topic;
        record.entities = entities;
        // The source is set only when there is a summary for it to describe.
        if (succeeded && analysis.summary)
            record.summarySource = Source::Ai;
        record.contentStale = false;
        record.insert(db);
    } else {
        UnderstandingRecord &record = *stored;
        record.extractedText = extracted;
        // A summary the user wrote survives every analysis, and a failed analysis leaves an
        // earlier AI summary standing. A row made by setNote or setTags has no source yet, so the
        // first success fills it.
        if (succeeded && record.summarySource != Source::User) {
            record.aiSummary = analysis.summary;
            record.summarySource = Source::Ai;
        }
        record.purpose = analysis.purpose;
        record.topic = analysis.topic;
        record.entities = entities;
        // The stage becomes "done" after a failed analysis as well; the error column carries the
        // caller's note about it.
        record.pipelineStage = QStringLiteral("done");
        record.error = errorNote;
        record.contentStale = false;
        // The user's note and tags are left out of this list on purpose of the update: a later
        // analysis must not write over them.
        record.update(db, {QStringLiteral("extracted_text"), QStringLiteral("ai_summary"), QStringLiteral("summary_source"),
                           QStringLiteral("purpose"), QStringLiteral("topic"), QStringLiteral("entities"),
                           QStringLiteral("pipeline_stage"), QStringLiteral("error"), QStringLiteral("content_stale")});
    }

    // Success takes the file off the list of pending language updates. A failure keeps the entry
    // and changes its reason to 'analysis'. For a file without an entry, both statements match
    // nothing.
    if (succeeded)
        db.execute(QStringLiteral("DELETE FROM ai_language_updates WHERE file_ref_id = ?"), {SqlValue(refId)});
    else
        db.execute(QStringLiteral("UPDATE ai_language_updates SET reason = 'analysis' WHERE file_ref_id = ?"),
                   {SqlValue(refId)});
}

bool UnderstandingService::setNote(const QString &refId, const std::optional<QString> &note) const
{
    return ussWriteUserColumn(*m->configuration.db, refId, UssUserColumn::Note, note, std::nullopt);
}

bool UnderstandingService::setTags(const QString &refId, const QStringList &tags) const
{
    // No tags are stored as an absent value instead of "[]"; decodeEntities reads both as an empty
    // list.
    const std::optional<QString> text = tags.isEmpty() ? std::nullopt : std::optional(encodeEntities(tags));
    return ussWriteUserColumn(*m->configuration.db, refId, UssUserColumn::Tags, text, std::nullopt);
}

// With Source::User the text is kept by later analyses, even when the summary is none: the field
// then stays empty. With Source::Ai the next successful analysis replaces it.
bool UnderstandingService::setSummary(const QString &refId, const std::optional<QString> &summary,
                                      Source source) const
{
    return ussWriteUserColumn(*m->configuration.db, refId, UssUserColumn::Summary, summary, source);
}

} // namespace zelvo
