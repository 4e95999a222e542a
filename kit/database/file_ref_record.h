#pragma once

#include "kit/database/file_type.h"
#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

class Database;

namespace record_persistence {
class RowBinder;
}

/// One file or folder that a space or the shelf refers to: a row of "file_refs".
struct FileRefRecord
{
    using FileType = zelvo::FileType;
    enum class Status { Ok, Relocated, Missing, Excluded, Trashed };
    enum class ItemKind { File, Directory };

    QString id;
    /// The owning space; nothing for a reference that only the shelf holds.
    std::optional<QString> sessionId;
    QByteArray bookmarkData;
    std::optional<qint64> inode;
    std::optional<qint64> deviceID;
    std::optional<QString> volumeUUID;
    QString originalPath;
    QString currentPath;
    FileType fileType = FileType::Other;
    Status status = Status::Ok;
    std::optional<qint64> sizeBytes;
    /// Modification time in nanoseconds since 1970.
    std::optional<qint64> mtime;
    std::optional<double> aspectRatio;
    /// The native metadata JSON, carried as its writer produced it.
    std::optional<QString> nativeMeta;
    /// Nothing in rows written before the column existed.
    std::optional<ItemKind> itemKind;

    /// `itemKind`, or `File` when absent.
    ItemKind resolvedItemKind() const { return itemKind.value_or(ItemKind::File); }
    /// Whether a reference of this status has its file where it says: at its path, or at the one it was found at.
    static bool isOnDisk(Status status) { return status == Status::Ok || status == Status::Relocated; }

    static QString databaseTableName() { return QStringLiteral("file_refs"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column or an unknown enumeration text.
    static FileRefRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Inserts the records in order, many rows to one statement; the same rows as `insert` of each. A failing row
    /// fails the call, which the caller's transaction then rolls back whole.
    static void insertAll(Database &db, std::span<const FileRefRecord> records);
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<FileRefRecord> fetchOne(Database &db, const QString &id);

    /// The file's identity where a move left it.
    struct MovedIdentity
    {
        qint64 inode = 0;
        qint64 deviceID = 0;
        std::optional<QString> volumeUUID;
    };
    /// Records a move of the reference's file without reading its row first: "current_path", the identity columns
    /// when `identity` is given, "bookmark_data" when `bookmarkData` is given, and a trashed status back to ok.
    /// A reference that no longer exists is left alone.
    static void updateMoved(Database &db, const QString &id, const QString &currentPath,
                            const std::optional<MovedIdentity> &identity,
                            const std::optional<QByteArray> &bookmarkData);

    friend bool operator==(const FileRefRecord &, const FileRefRecord &) = default;

private:
    /// Binds the columns in the order of `columnNames`, as `toArguments` gives them.
    void bindColumns(record_persistence::RowBinder &row) const;
};

QString fileRefStatusRawValue(FileRefRecord::Status status);
std::optional<FileRefRecord::Status> fileRefStatusFromRawValue(QStringView text);
QString itemKindRawValue(FileRefRecord::ItemKind kind);
std::optional<FileRefRecord::ItemKind> itemKindFromRawValue(QStringView text);

} // namespace zelvo
