/*
 * Turns hand-off drafts and tasks into JSON objects and reads drafts back. Writing goes through
 * small helpers that convert text to UTF-8 and leave out optional values that are unset. Reading
 * goes through matching helpers that check presence and type before taking a value, so malformed
 * input surfaces as a JsonDecodingError naming the key or part at fault. Writer and reader share
 * their key names only by spelling, so a key changed on one side must be changed on the other.
 */
#include "kit/dock/agent_context_draft_json.h"

#include "kit/database/json_decoding_error.h"
#include "kit/dock/agent_context_draft.h"

#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

// The JSON library holds strings as UTF-8 std::string, so each QString passes through here before
// it is stored.
std::string draftJsonText(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Leaves the key out when the value is unset. An empty but set string is still written, as "", so
// the two states stay distinct after a round trip.
void draftJsonOptional(nlohmann::json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = draftJsonText(*value);
}

template<typename T>
void draftJsonOptionalNumber(nlohmann::json &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object[key] = *value;
}

// Returns a reference into the given object, which must outlive the result. A missing key becomes
// a JsonDecodingError here, and the typed readers below build on that.
const nlohmann::json &draftJsonMember(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonDecodingError(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return *it;
}

QString draftJsonString(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = draftJsonMember(object, key);
    // Checked before the conversion because get would otherwise throw the library's own type
    // error, which callers expecting JsonDecodingError would not catch.
    if (!value.is_string())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

// A missing key and an explicit null both read as unset. A value of another type is not treated as
// unset: draftJsonString throws for it.
std::optional<QString> draftJsonOptionalString(const nlohmann::json &object, const char *key)
{
    if (!object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    return draftJsonString(object, key);
}

std::optional<qint64> draftJsonOptionalInteger(const nlohmann::json &object, const char *key)
{
    if (!object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    // Only JSON integers pass: 3 is accepted, while 3.0 is stored as a floating-point number and
    // is rejected, as is the string "3".
    if (!object.at(key).is_number_integer())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return object.at(key).get<qint64>();
}

const nlohmann::json &draftJsonArray(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = draftJsonMember(object, key);
    if (!value.is_array())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return value;
}

nlohmann::json draftReferenceJson(const FileRefRecord &ref)
{
    // These keys are written for every reference and are required by draftReferenceFromJson. The
    // optional ones follow and appear only when set.
    nlohmann::json object{{"id", draftJsonText(ref.id)},
                          {"bookmarkData", ref.bookmarkData.toBase64().toStdString()},
                          {"originalPath", draftJsonText(ref.originalPath)},
                          {"currentPath", draftJsonText(ref.currentPath)},
                          {"fileType", draftJsonText(fileTypeRawValue(ref.fileType))},
                          {"status", draftJsonText(fileRefStatusRawValue(ref.status))}};
    draftJsonOptional(object, "sessionId", ref.sessionId);
    draftJsonOptionalNumber(object, "inode", ref.inode);
    draftJsonOptionalNumber(object, "deviceID", ref.deviceID);
    draftJsonOptional(object, "volumeUUID", ref.volumeUUID);
    draftJsonOptionalNumber(object, "sizeBytes", ref.sizeBytes);
    draftJsonOptionalNumber(object, "mtime", ref.mtime);
    if (ref.itemKind)
        object["itemKind"] = draftJsonText(itemKindRawValue(*ref.itemKind));
    return object;
}

FileRefRecord draftReferenceFromJson(const nlohmann::json &object)
{
    if (!object.is_object())
        throw JsonDecodingError(QStringLiteral("a reference is not an object"));
    FileRefRecord ref;
    ref.id = draftJsonString(object, "id");
    ref.sessionId = draftJsonOptionalString(object, "sessionId");
    // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing.
    ref.bookmarkData = QByteArray::fromBase64(draftJsonString(object, "bookmarkData").toLatin1());
    ref.inode = draftJsonOptionalInteger(object, "inode");
    ref.deviceID = draftJsonOptionalInteger(object, "deviceID");
    ref.volumeUUID = draftJsonOptionalString(object, "volumeUUID");
    ref.originalPath = draftJsonString(object, "originalPath");
    ref.currentPath = draftJsonString(object, "currentPath");
    const std::optional<FileType> type = fileTypeFromRawValue(draftJsonString(object, "fileType"));
    const std::optional<FileRefRecord::Status> status = fileRefStatusFromRawValue(draftJsonString(object, "status"));
    // Both values are looked up before either is tested, so one message covers both. The
    // dereferences below rely on this check.
    if (!type || !status)
        throw JsonDecodingError(QStringLiteral("unknown \"fileType\" or \"status\""));
    ref.fileType = *type;
    ref.status = *status;
    ref.sizeBytes = draftJsonOptionalInteger(object, "sizeBytes");
    ref.mtime = draftJsonOptionalInteger(object, "mtime");
    // A missing or null kind leaves itemKind unset, but a kind that is present and not recognised
    // fails the whole reference instead of being dropped.
    if (const std::optional<QString> kind = draftJsonOptionalString(object, "itemKind")) {
        ref.itemKind = itemKindFromRawValue(*kind);
        if (!ref.itemKind)
            throw JsonDecodingError(QStringLiteral("unknown \"itemKind\""));
    }
    return ref;
}

} // namespace

nlohmann::json agentContextDraftJson(const AgentContextDraft &draft)
{
    // Starts as an explicit array because a default JSON value is null. A draft without files
    // therefore writes [], which draftJsonArray accepts, where null would be rejected on reading.
    nlohmann::json files = nlohmann::json::array();
    for (const AgentContextDraft::File &file : draft.files) {
        nlohmann::json object{{"reference", draftReferenceJson(file.reference)}};
        draftJsonOptional(object, "groupID", file.groupID);
        draftJsonOptional(object, "note", file.note);
        files.push_back(std::move(object));
    }
    nlohmann::json groups = nlohmann::json::array();
    for (const AgentContextDraft::Group &group : draft.groups) {
        nlohmann::json object{{"id", draftJsonText(group.id)}, {"name", draftJsonText(group.name)}};
        draftJsonOptional(object, "parentID", group.parentID);
        draftJsonOptional(object, "note", group.note);
        groups.push_back(std::move(object));
    }
    // QUuid prints lower-case digits, in braces by default; the draft's id is written bare and in
    // upper case.
    return {{"id", draftJsonText(draft.id.toString(QUuid::WithoutBraces).toUpper())},
            {"client", draftJsonText(agentContextClientRawValue(draft.client))},
            {"applicationURL", draftJsonText(draft.applicationURL)},
            {"spaceName", draftJsonText(draft.spaceName)},
            {"files", std::move(files)},
            {"groups", std::move(groups)}};
}

// Builds the draft from the top down and throws at the first problem, so a caller gets a complete
// draft or none. References from files to groups, and from groups to their parents, are not
// checked here; only the shape and the known values are.
AgentContextDraft agentContextDraftFromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        throw JsonDecodingError(QStringLiteral("the draft is not an object"));
    AgentContextDraft draft;
    draft.id = QUuid::fromString(draftJsonString(json, "id"));
    // fromString reports unparsable text by returning the null UUID, so this test catches bad text
    // and also turns away an id that is itself null.
    if (draft.id.isNull())
        throw JsonDecodingError(QStringLiteral("\"id\" is not a UUID"));
    const std::optional<AgentContextClient> client = agentContextClientFromRawValue(draftJsonString(json, "client"));
    if (!client)
        throw JsonDecodingError(QStringLiteral("unknown \"client\""));
    draft.client = *client;
    draft.applicationURL = draftJsonString(json, "applicationURL");
    draft.spaceName = draftJsonString(json, "spaceName");
    for (const nlohmann::json &file : draftJsonArray(json, "files")) {
        if (!file.is_object())
            throw JsonDecodingError(QStringLiteral("a file is not an object"));
        // The braces fill the File by position: reference, groupID, note. The order here has to
        // follow the order of the struct's fields.
        draft.files.append({draftReferenceFromJson(draftJsonMember(file, "reference")),
                            draftJsonOptionalString(file, "groupID"), draftJsonOptionalString(file, "note")});
    }
    for (const nlohmann::json &group : draftJsonArray(json, "groups")) {
        if (!group.is_object())
            throw JsonDecodingError(QStringLiteral("a group is not an object"));
        // Also filled by position, with parentID between id and name. The first three are all
        // text, so a swapped pair could go unnoticed by the compiler.
        draft.groups.append({draftJsonString(group, "id"), draftJsonOptionalString(group, "parentID"),
                             draftJsonString(group, "name"), draftJsonOptionalString(group, "note")});
    }
    return draft;
}

nlohmann::json agentContextTaskJson(const AgentContextTask &task)
{
    // The id is spelled by agentContextTaskIdText, the same function that forms the task link, so
    // both show the same text.
    nlohmann::json object{{"id", draftJsonText(agentContextTaskIdText(task.id))},
                          {"directory", draftJsonText(task.directory)}};
    draftJsonOptional(object, "name", task.name);
    return object;
}

} // namespace zelvo
