/*
 * Translates between SessionRecord values and rows of the sessions table. Reading runs from
 * fetchOne() to fromRow(), which decodes the text, date, status and JSON columns. Writing runs
 * from insert() or update() to toArguments(), which encodes the same columns again, and
 * record_persistence then does the database work. The decode and encode helpers are mirror pairs,
 * so a change of stored format has to be made on both sides. A new column likewise needs an entry
 * in columnNames(), fromRow() and toArguments().
 */
#include "kit/database/session_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"
#include "kit/database/stored_json.h"

#include <algorithm>

namespace zelvo {

using namespace record_columns;

namespace {

// These texts are what the status column stores, and the one table serves both directions.
// Changing a text leaves rows that hold the old one without a match when they are read.
constexpr auto kStatusNames = makeEnumNames<SessionRecord::Status>(std::pair{SessionRecord::Status::Active, "active"},
                                                                   std::pair{SessionRecord::Status::Applying, "applying"},
                                                                   std::pair{SessionRecord::Status::Archived, "archived"});

// Reads an object whose keys are source folders and whose values are arrays of raw type names.
// Repeated names in an array collapse in the set. Anything but an object throws, so malformed text
// is not mistaken for "no restrictions".
QMap<QString, QSet<FileType>> decodeFileTypes(const nlohmann::json &json)
{
    if (!json.is_object())
        throw JsonDecodingError(QStringLiteral("not a JSON object"));
    QMap<QString, QSet<FileType>> result;
    for (const auto &[path, types] : json.items()) {
        QSet<FileType> set;
        for (const QString &raw : stringArray(types)) {
            const std::optional<FileType> type = fileTypeFromRawValue(raw);
            // One unknown name rejects the whole column. Skipping it would quietly narrow the
            // folder's selection, and the next full update would write that loss back.
            if (!type)
                throw JsonDecodingError(QStringLiteral("unknown file type \"%1\"").arg(raw));
            set.insert(*type);
        }
        // A folder with an empty array still gets an entry, holding an empty set. That differs
        // from a folder without an entry, which stands for all types.
        result.insert(QString::fromStdString(path), set);
    }
    return result;
}

// The inverse of decodeFileTypes(). An empty map becomes {} and a folder with an empty set becomes
// an empty array, so both survive a round trip.
nlohmann::json encodeFileTypes(const QMap<QString, QSet<FileType>> &map)
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Written in declaration order so that equal sets give equal text.
        nlohmann::json array = nlohmann::json::array();
        // Membership is tested against allFileTypes() and the set itself is never walked, because
        // QSet has no stable order. A type absent from that list would not be written.
        for (FileType type : allFileTypes()) {
            if (it.value().contains(type))
                array.push_back(fileTypeRawValue(type).toStdString());
        }
        object[it.key().toStdString()] = std::move(array);
    }
    return object;
}

// Array order becomes list order, which encodePinned() keeps when writing. An empty array gives an
// empty list.
QList<AppDockPinnedApplication> decodePinned(const nlohmann::json &json)
{
    if (!json.is_array())
        throw JsonDecodingError(QStringLiteral("not a JSON array"));
    QList<AppDockPinnedApplication> result;
    for (const nlohmann::json &element : json)
        result.append(AppDockPinnedApplication::fromJson(element));
    return result;
}

nlohmann::json encodePinned(const QList<AppDockPinnedApplication> &list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const AppDockPinnedApplication &application : list)
        array.push_back(application.toJson());
    return array;
}

} // namespace

QString sessionStatusRawValue(SessionRecord::Status status)
{
    return kStatusNames.toText(status);
}

std::optional<SessionRecord::Status> sessionStatusFromRawValue(QStringView text)
{
    return kStatusNames.fromText(text);
}

// Only presence is tested, so a baseDir holding an empty string still wins over the source
// folders. With no baseDir and the paths "~/a" and "~/b" the result is "~/a", with the tilde left
// unexpanded.
std::optional<QString> SessionRecord::effectiveBaseDir() const
{
    if (baseDir)
        return baseDir;
    if (!sourcePaths.isEmpty())
        return sourcePaths.first();
    return std::nullopt;
}

const QStringList &SessionRecord::columnNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList names{
        QStringLiteral("id"),          QStringLiteral("name"),          QStringLiteral("status"),
        QStringLiteral("color"),       QStringLiteral("description"),   QStringLiteral("source_paths"),
        QStringLiteral("source_file_types"), QStringLiteral("canvas_viewport"), QStringLiteral("created_at"),
        QStringLiteral("archived_at"), QStringLiteral("base_dir"),      QStringLiteral("pinned_applications"),
    };
    return names;
}

// Columns are looked up by name, so their order in the row does not matter. The description column
// fills spaceDescription, the one field whose name differs from its column beyond letter case and
// underscores.
SessionRecord SessionRecord::fromRow(const Row &row)
{
    SessionRecord record;
    record.id = row.text(u"id");
    record.name = row.text(u"name");
    record.sourcePaths = requiredJson(row, u"source_paths", stringArray);
    record.sourceFileTypes = optionalJson(row, u"source_file_types", decodeFileTypes).value_or(QMap<QString, QSet<FileType>>{});
    record.status = requiredEnum(row, u"status", &sessionStatusFromRawValue);
    record.canvasViewport = row.optionalText(u"canvas_viewport");
    record.createdAt = row.date(u"created_at");
    record.archivedAt = row.optionalDate(u"archived_at");
    record.spaceDescription = row.optionalText(u"description");
    record.color = row.optionalText(u"color");
    record.baseDir = row.optionalText(u"base_dir");
    record.pinnedApplications = optionalJson(row, u"pinned_applications", decodePinned).value_or(QList<AppDockPinnedApplication>{});
    return record;
}

// Empty optionals become NULL through SqlValue, while empty maps and lists are written as {} and
// [] instead of NULL. The viewport is bound as plain text and skips dumpStoredJson(), which keeps
// the canvas's own formatting.
SqlNamedArguments SessionRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":name"), name},
        {QStringLiteral(":status"), sessionStatusRawValue(status)},
        {QStringLiteral(":color"), color},
        {QStringLiteral(":description"), spaceDescription},
        {QStringLiteral(":source_paths"), dumpStoredJson(toStringArray(sourcePaths))},
        {QStringLiteral(":source_file_types"), dumpStoredJson(encodeFileTypes(sourceFileTypes))},
        {QStringLiteral(":canvas_viewport"), canvasViewport},
        {QStringLiteral(":created_at"), createdAt},
        {QStringLiteral(":archived_at"), archivedAt},
        {QStringLiteral(":base_dir"), baseDir},
        {QStringLiteral(":pinned_applications"), dumpStoredJson(encodePinned(pinnedApplications))},
    };
}

void SessionRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

// The row is found by this record's id and all mapped columns are overwritten, so a record loaded
// earlier also puts back its old values for columns changed since then.
void SessionRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// All arguments are still built before `columns` narrows the write, so a JSON field that cannot be
// encoded throws even when its column is not listed.
void SessionRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool SessionRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

// An id without a row gives nullopt, while a row that cannot be decoded throws from fromRow(), so
// callers can tell the two apart.
std::optional<SessionRecord> SessionRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
