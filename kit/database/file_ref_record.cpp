/*
 * Translates file reference records to and from database rows and writes them. Reading, single
 * inserts and updates go by column name, while insertAll binds by position through bindColumns and
 * depends on the order of columnNames. Status and item kind pass through two name tables that
 * serve both directions. Most statements are left to record_persistence; updateMoved carries its
 * own SQL.
 */
#include "kit/database/file_ref_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

using namespace record_columns;

namespace {

using Status = FileRefRecord::Status;
using ItemKind = FileRefRecord::ItemKind;

// These texts are what the rows hold, so changing one would leave rows written earlier without a
// matching status. The identity migration also compares with "ok" and "relocated" as plain text.
constexpr auto kStatusNames = makeEnumNames<Status>(
    std::pair{Status::Ok, "ok"}, std::pair{Status::Relocated, "relocated"}, std::pair{Status::Missing, "missing"},
    std::pair{Status::Excluded, "excluded"}, std::pair{Status::Trashed, "trashed"});

constexpr auto kItemKindNames
    = makeEnumNames<ItemKind>(std::pair{ItemKind::File, "file"}, std::pair{ItemKind::Directory, "directory"});

} // namespace

QString fileRefStatusRawValue(FileRefRecord::Status status)
{
    return kStatusNames.toText(status);
}

std::optional<FileRefRecord::Status> fileRefStatusFromRawValue(QStringView text)
{
    return kStatusNames.fromText(text);
}

QString itemKindRawValue(FileRefRecord::ItemKind kind)
{
    return kItemKindNames.toText(kind);
}

std::optional<FileRefRecord::ItemKind> itemKindFromRawValue(QStringView text)
{
    return kItemKindNames.fromText(text);
}

// The order is part of the contract with bindColumns: insertAll pairs the two by position. Moving
// "inode" ahead of "bookmark_data" here alone would send the bookmark to the inode column. A new
// column needs its place here and in fromRow, toArguments and bindColumns.
const QStringList &FileRefRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),           QStringLiteral("session_id"),   QStringLiteral("bookmark_data"),
        QStringLiteral("inode"),        QStringLiteral("device_id"),    QStringLiteral("volume_uuid"),
        QStringLiteral("original_path"), QStringLiteral("current_path"), QStringLiteral("file_type"),
        QStringLiteral("status"),       QStringLiteral("size_bytes"),   QStringLiteral("mtime"),
        QStringLiteral("aspect_ratio"), QStringLiteral("native_meta"),  QStringLiteral("item_kind"),
    };
    return names;
}

FileRefRecord FileRefRecord::fromRow(const Row &row)
{
    FileRefRecord record;
    record.id = row.text(u"id");
    record.sessionId = row.optionalText(u"session_id");
    record.bookmarkData = row.blob(u"bookmark_data");
    record.inode = row.optionalInt64(u"inode");
    record.deviceID = row.optionalInt64(u"device_id");
    record.volumeUUID = row.optionalText(u"volume_uuid");
    record.originalPath = row.text(u"original_path");
    record.currentPath = row.text(u"current_path");
    // File type and status must hold a known name, whereas item_kind below may be absent and then
    // leaves itemKind empty.
    record.fileType = requiredEnum(row, u"file_type", &fileTypeFromRawValue);
    record.status = requiredEnum(row, u"status", &fileRefStatusFromRawValue);
    record.sizeBytes = row.optionalInt64(u"size_bytes");
    record.mtime = row.optionalInt64(u"mtime");
    record.aspectRatio = row.optionalReal(u"aspect_ratio");
    record.nativeMeta = row.optionalText(u"native_meta");
    record.itemKind = optionalEnum(row, u"item_kind", &itemKindFromRawValue);
    return record;
}

// Each key is the column's name with a colon in front. The list is complete, so a plain update
// carries every field of this record, including ones the caller did not change.
SqlNamedArguments FileRefRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":bookmark_data"), bookmarkData},
        {QStringLiteral(":inode"), inode},
        {QStringLiteral(":device_id"), deviceID},
        {QStringLiteral(":volume_uuid"), volumeUUID},
        {QStringLiteral(":original_path"), originalPath},
        {QStringLiteral(":current_path"), currentPath},
        {QStringLiteral(":file_type"), fileTypeRawValue(fileType)},
        {QStringLiteral(":status"), fileRefStatusRawValue(status)},
        {QStringLiteral(":size_bytes"), sizeBytes},
        {QStringLiteral(":mtime"), mtime},
        {QStringLiteral(":aspect_ratio"), aspectRatio},
        {QStringLiteral(":native_meta"), nativeMeta},
        {QStringLiteral(":item_kind"), optionalRawValue(itemKind, &itemKindRawValue)},
    };
}

// Gives the same fifteen values as toArguments, but by position and without building names, in
// exactly the order of columnNames.
void FileRefRecord::bindColumns(record_persistence::RowBinder &row) const
{
    // The enumerations' names are bound as the literals they are: a space from a folder binds them for every file.
    row << id << sessionId << bookmarkData << inode << deviceID << volumeUUID << originalPath << currentPath
        << fileTypeRawName(fileType) << kStatusNames.toLatin1(status) << sizeBytes << mtime << aspectRatio
        << nativeMeta
        << (itemKind ? std::optional<QLatin1StringView>(kItemKindNames.toLatin1(*itemKind)) : std::nullopt);
}

void FileRefRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void FileRefRecord::insertAll(Database &db, std::span<const FileRefRecord> records)
{
    // The lambda fills one row at a time straight from the caller's span, so the records are not
    // gathered into a second list.
    record_persistence::insertRows(db, databaseTableName(), columnNames(), records.size(),
                                   [&](std::size_t index, record_persistence::RowBinder &row) {
                                       records[index].bindColumns(row);
                                   });
}

void FileRefRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

void FileRefRecord::update(Database &db, const QStringList &columns) const
{
    // All arguments are passed although only some columns are to be written; the id among them is
    // needed to find the row.
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

// An absent identity or bookmark leaves the stored columns as they are instead of clearing them.
// An identity that is given replaces inode, device and volume together, so the three stay from one
// reading. An unknown id changes no row and is not reported.
void FileRefRecord::updateMoved(Database &db, const QString &id, const QString &currentPath,
                                const std::optional<MovedIdentity> &identity,
                                const std::optional<QByteArray> &bookmarkData)
{
    // Plan runs write this for every moved file: one statement, the same values `update` would write. Its four
    // forms are fixed texts with positional arguments, so each is prepared once and bound without name look-ups.
    static const QString head = QStringLiteral("UPDATE file_refs SET current_path = ?");
    // Only a trashed reference changes its status, to "ok", because it has a place again; a
    // "missing" or "relocated" one keeps its status. The CASE decides inside the statement, so the
    // row need not be read first.
    static const QString tail
        = QStringLiteral(", status = CASE WHEN status = ? THEN ? ELSE status END WHERE id = ?");
    static const QString statements[4] = {
        head + tail,
        head + QStringLiteral(", inode = ?, device_id = ?, volume_uuid = ?") + tail,
        head + QStringLiteral(", bookmark_data = ?") + tail,
        head + QStringLiteral(", inode = ?, device_id = ?, volume_uuid = ?, bookmark_data = ?") + tail,
    };
    // The order must follow the placeholders of the chosen text: path, identity, bookmark, the two
    // statuses, then the id. With an identity and no bookmark that makes seven arguments.
    SqlArguments arguments;
    arguments.reserve(9);
    arguments.emplace_back(currentPath);
    if (identity) {
        arguments.emplace_back(identity->inode);
        arguments.emplace_back(identity->deviceID);
        arguments.emplace_back(identity->volumeUUID);
    }
    // Presence decides, not content: an empty byte array that is given is still written.
    if (bookmarkData)
        arguments.emplace_back(*bookmarkData);
    arguments.emplace_back(fileRefStatusRawValue(Status::Trashed));
    arguments.emplace_back(fileRefStatusRawValue(Status::Ok));
    arguments.emplace_back(id);
    // The identity adds 1 and the bookmark adds 2, which gives the position in the array above: a
    // bookmark alone picks 2, both pick 3. Reordering the texts means changing this sum.
    db.execute(statements[(identity ? 1 : 0) + (bookmarkData ? 2 : 0)], arguments);
}

bool FileRefRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<FileRefRecord> FileRefRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
