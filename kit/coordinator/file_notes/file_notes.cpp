// The user's note, tags and summary of a file: read and written on a worker, one transaction each.

#include "kit/coordinator/file_notes/file_notes.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

// Maps one stored row to what the inspector shows. The analysis fields pass only while the content
// is not stale, whereas the note, the tags and the stored error always pass.
FileUnderstandingRead readFileUnderstanding(const std::shared_ptr<DatabaseQueue> &db, const QString &refId)
{
    std::optional<UnderstandingRecord> record;
    try {
        record = db->read([&](Database &database) { return UnderstandingRecord::fetchOne(database, refId); });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    if (!record)
        return {};
    FileUnderstandingMetadata metadata;
    // While the file is newer than its analysis only the user's own columns count.
    if (!record->contentStale) {
        metadata.summary = record->aiSummary;
        metadata.purpose = record->purpose;
        metadata.topic = record->topic;
        metadata.entities = FileNotes::decodeList(record->entities);
    } else if (record->summarySource == Source::User) {
        metadata.summary = record->aiSummary;
    }
    // A source is given only along with a summary, and a missing one counts as Ai. After the user
    // clears the summary the row still says User, but no source is shown.
    if (metadata.summary)
        metadata.summarySource = record->summarySource.value_or(Source::Ai);
    metadata.note = record->note;
    metadata.tags = FileNotes::decodeList(record->tags);
    return FileUnderstandingRead{record->error, std::move(metadata)};
}

} // namespace

FileNotes::FileNotes(const SpaceContext &space, const EditGate &gate) : m_space(space), m_gate(gate) {}

QStringList FileNotes::decodeList(const std::optional<QString> &json)
{
    if (!json)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8());
    QStringList texts;
    // Malformed JSON yields an empty array, so the loop does not run. Items that are not strings
    // are skipped: ["a", 1, "b"] gives a and b.
    for (const QJsonValue &value : document.array()) {
        if (value.isString())
            texts.append(value.toString());
    }
    return texts;
}

QCoro::Task<FileUnderstandingRead> FileNotes::read(QString refId) const
{
    assertOnGuiThread("FileNotes");
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    // The worker gets its own copies of the database pointer and the id, so it never reaches back
    // into this object.
    const QFuture<FileUnderstandingRead> reading =
        runPooled(NamedPools::userInitiated(), [db, refId] { return readFileUnderstanding(db, refId); });
    co_return co_await reading;
}

QCoro::Task<bool> FileNotes::setNote(QString refId, std::optional<QString> note) const
{
    // Not a coroutine itself: the arguments are moved into write, whose frame keeps them alive
    // until the task ends.
    return write(std::move(refId), Column::Note, std::move(note));
}

QCoro::Task<bool> FileNotes::setTags(QString refId, QStringList tags) const
{
    std::optional<QString> json;
    // Two tags a and b are stored as ["a","b"]; an empty list leaves json unset, so the column is
    // cleared instead of holding [].
    if (!tags.isEmpty())
        json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact));
    return write(std::move(refId), Column::Tags, std::move(json));
}

QCoro::Task<bool> FileNotes::setSummary(QString refId, std::optional<QString> summary) const
{
    return write(std::move(refId), Column::Summary, std::move(summary));
}

// Shared path of the three setters. The gate is asked once, on the GUI thread before the work is
// queued; the worker then inserts or updates the row and turns any std::exception into false.
QCoro::Task<bool> FileNotes::write(QString refId, Column column, std::optional<QString> value) const
{
    assertOnGuiThread("FileNotes");
    Q_ASSERT(!refId.isEmpty());
    if (!m_gate.orderChangeAvailability().isAvailable())
        co_return false;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QFuture<bool> writing = runPooled(NamedPools::userInitiated(), [db, refId, column, value] {
        try {
            db->write([&](Database &database) {
                // The lookup belongs to the same transaction as the store, so the choice between
                // update and insert still holds when it is carried out.
                std::optional<UnderstandingRecord> stored = UnderstandingRecord::fetchOne(database, refId);
                const bool exists = stored.has_value();
                UnderstandingRecord record = exists ? std::move(*stored) : UnderstandingRecord{};
                if (!exists) {
                    // A row holding only what the user entered; the analysis still runs for it.
                    record.fileRefId = refId;
                    record.pipelineStage = QStringLiteral("note");
                }
                // Names the columns an update may write. The record carries the whole fetched row,
                // but only the edited field is passed on, which leaves the analysis columns alone.
                QStringList columns;
                switch (column) {
                case Column::Note:
                    record.note = value;
                    columns = {QStringLiteral("note")};
                    break;
                case Column::Tags:
                    record.tags = value;
                    columns = {QStringLiteral("tags")};
                    break;
                case Column::Summary:
                    record.aiSummary = value;
                    // Set on clearing too. The User mark is what lets readFileUnderstanding keep
                    // showing this summary once the content is stale.
                    record.summarySource = Source::User;
                    columns = {QStringLiteral("ai_summary"), QStringLiteral("summary_source")};
                    break;
                }
                if (exists)
                    record.update(database, columns);
                else
                    record.insert(database);
            });
            return true;
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return false;
        }
    });
    co_return co_await writing;
}

} // namespace zelvo
