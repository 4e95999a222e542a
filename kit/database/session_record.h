#pragma once

#include "kit/database/app_dock_pinned_application.h"
#include "kit/database/file_type.h"
#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// One space: a row of "sessions".
struct SessionRecord
{
    enum class Status { Active, Applying, Archived };

    QString id;
    QString name;
    /// Source folders as the user added them (possibly starting with "~").
    QStringList sourcePaths;
    /// Per source folder (keyed by its text in `sourcePaths`), the file types taken from it; no entry means all.
    QMap<QString, QSet<FileType>> sourceFileTypes;
    Status status = Status::Active;
    /// The canvas viewport JSON, kept as the canvas wrote it.
    std::optional<QString> canvasViewport;
    QDateTime createdAt;
    std::optional<QDateTime> archivedAt;
    std::optional<QString> spaceDescription; ///< column "description"
    std::optional<QString> color;
    std::optional<QString> baseDir;
    QList<AppDockPinnedApplication> pinnedApplications;

    /// `baseDir`, else the first source folder, else nothing.
    std::optional<QString> effectiveBaseDir() const;

    static QString databaseTableName() { return QStringLiteral("sessions"); }
    /// The mapped columns in writing order ("intent" is not mapped).
    static const QStringList &columnNames();
    /// Throws `RowDecodingError`. Missing "source_file_types" and "pinned_applications" read as empty.
    static SessionRecord fromRow(const Row &row);
    /// Every mapped column as ":column" arguments. Throws `std::invalid_argument` for JSON it cannot write.
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<SessionRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const SessionRecord &, const SessionRecord &) = default;
};

QString sessionStatusRawValue(SessionRecord::Status status);
std::optional<SessionRecord::Status> sessionStatusFromRawValue(QStringView text);

} // namespace zelvo
