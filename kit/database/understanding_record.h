#pragma once

#include "kit/database/row.h"
#include "kit/database/source.h"
#include "kit/database/sql_arguments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// What the analysis and the user recorded about one file reference: a row of "understanding", keyed by
/// "file_ref_id".
struct UnderstandingRecord
{
    QString fileRefId;
    std::optional<QString> extractedText;
    /// The one-sentence summary; who wrote it is `summarySource`.
    std::optional<QString> aiSummary;
    std::optional<QString> renameSuggestion;
    std::optional<bool> renameAccepted;
    std::optional<QByteArray> embedding;
    /// "pending", "done" or "note".
    QString pipelineStage = QStringLiteral("pending");
    std::optional<QString> error;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    /// JSON array of strings, as the understanding service wrote it.
    std::optional<QString> entities;
    std::optional<QString> note;
    /// JSON array of strings, as the understanding service wrote it.
    std::optional<QString> tags;
    std::optional<Source> summarySource;
    /// The file changed after the stored analysis. Reads as false when NULL or not selected.
    bool contentStale = false;

    static QString databaseTableName() { return QStringLiteral("understanding"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column or an unknown "summary_source".
    static UnderstandingRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &fileRefId);
    static std::optional<UnderstandingRecord> fetchOne(Database &db, const QString &fileRefId);

    friend bool operator==(const UnderstandingRecord &, const UnderstandingRecord &) = default;
};

} // namespace zelvo
