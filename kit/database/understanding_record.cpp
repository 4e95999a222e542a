/*
 * Converts between rows of one table and a plain struct, and gives that struct its insert, update,
 * delete and fetch. Writes go from the fields through `toArguments` to the `record_persistence`
 * helpers; a fetch comes back through `fromRow`. The column names are spelled out separately in
 * the name list, the reader and the argument list, so a new or renamed column has to be changed in
 * all three.
 */
#include "kit/database/understanding_record.h"

#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

// Built on the first call and shared afterwards, so the returned reference stays valid between
// calls.
const QStringList &UnderstandingRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("file_ref_id"), QStringLiteral("extracted_text"), QStringLiteral("ai_summary"),
        QStringLiteral("rename_suggestion"), QStringLiteral("rename_accepted"), QStringLiteral("embedding"),
        QStringLiteral("pipeline_stage"), QStringLiteral("error"), QStringLiteral("purpose"),
        QStringLiteral("topic"), QStringLiteral("entities"), QStringLiteral("note"),
        QStringLiteral("tags"), QStringLiteral("summary_source"), QStringLiteral("content_stale"),
    };
    return names;
}

UnderstandingRecord UnderstandingRecord::fromRow(const Row &row)
{
    UnderstandingRecord record;
    record.fileRefId = row.text(u"file_ref_id");
    record.extractedText = row.optionalText(u"extracted_text");
    record.aiSummary = row.optionalText(u"ai_summary");
    record.renameSuggestion = row.optionalText(u"rename_suggestion");
    record.renameAccepted = row.optionalBoolean(u"rename_accepted");
    record.embedding = row.optionalBlob(u"embedding");
    // Replaces the member's "pending" default with whatever text is stored; the value is not
    // checked against the known stages here.
    record.pipelineStage = row.text(u"pipeline_stage");
    record.error = row.optionalText(u"error");
    record.purpose = row.optionalText(u"purpose");
    record.topic = row.optionalText(u"topic");
    record.entities = row.optionalText(u"entities");
    record.note = row.optionalText(u"note");
    record.tags = row.optionalText(u"tags");
    // `sourceFromRawValue` here and `sourceRawValue` in `toArguments` must stay inverse to each
    // other, or a record would not survive being written and read back.
    record.summarySource = optionalEnum(row, u"summary_source", &sourceFromRawValue);
    // Queries that predate the column do not select it.
    record.contentStale = row.optionalBoolean(u"content_stale").value_or(false);
    return record;
}

// Each name is the column name with a leading colon. `contentStale` is a plain bool, so a NULL
// that `fromRow` read as false goes back as false.
SqlNamedArguments UnderstandingRecord::toArguments() const
{
    return {
        {QStringLiteral(":file_ref_id"), fileRefId},
        {QStringLiteral(":extracted_text"), extractedText},
        {QStringLiteral(":ai_summary"), aiSummary},
        {QStringLiteral(":rename_suggestion"), renameSuggestion},
        {QStringLiteral(":rename_accepted"), renameAccepted},
        {QStringLiteral(":embedding"), embedding},
        {QStringLiteral(":pipeline_stage"), pipelineStage},
        {QStringLiteral(":error"), error},
        {QStringLiteral(":purpose"), purpose},
        {QStringLiteral(":topic"), topic},
        {QStringLiteral(":entities"), entities},
        {QStringLiteral(":note"), note},
        {QStringLiteral(":tags"), tags},
        {QStringLiteral(":summary_source"), optionalRawValue(summarySource, &sourceRawValue)},
        {QStringLiteral(":content_stale"), contentStale},
    };
}

void UnderstandingRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void UnderstandingRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("file_ref_id")}, toArguments());
}

// The full argument set is still built, and `columns` narrows what is written: with {"note"}, a
// stale copy of the other fields does not overwrite the row.
void UnderstandingRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("file_ref_id")}, toArguments(), columns);
}

bool UnderstandingRecord::deleteOne(Database &db, const QString &fileRefId)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":file_ref_id"), fileRefId}});
}

std::optional<UnderstandingRecord> UnderstandingRecord::fetchOne(Database &db, const QString &fileRefId)
{
    const std::optional<Row> row
        = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":file_ref_id"), fileRefId}});
    // Only an absent row gives an empty result; a row that cannot be decoded throws from `fromRow`
    // instead.
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
