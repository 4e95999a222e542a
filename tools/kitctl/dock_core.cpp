// `kitctl dock project|files < input.json`: what a space's tool dock shows, and a dock application's file menu,
// from a JSON description read from standard input; JSON out.
//   dock project: {"pinned":[{"pin":{"bundleIdentifier","displayName","lastKnownPath"},
//                             "resolvedApplication":APPLICATION|null}],
//                  "fileApplications":[{"fileRefId","application":APPLICATION}], "dynamicLimit"?, "pinnedLimit"?}
//       APPLICATION = {"bundleIdentifier","displayName","applicationURL" (a file URL or a path),"iconName"?}
//       → {"pinnedItems","dynamicItems","overflowItems","isEmpty"}, each item with its fields and "isAvailable"
//   dock files: {"coveredFileRefIds":[ID…],"refsById":{ID:{"currentPath","status"}}}
//       → {"entries":[{"fileRefId","displayName","fileURL"}]}

#include "tools/kitctl/dock_commands.h"

#include "kit/base/json_nesting.h"
#include "kit/database/app_dock_pinned_application.h"
#include "kit/database/json_decoding_error.h"
#include "kit/dock/app_dock_file_list_presentation.h"
#include "kit/dock/app_dock_projection.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

// The error for input that is JSON but has the wrong shape. Text that does not parse, or is nested
// too deep, gets the code "invalidJson" instead, so a caller can tell the two apart.
CommandError dockCoreInputError(const QString &message)
{
    return CommandError(QStringLiteral("invalidInput"), message);
}

/// Standard input as JSON, read as every subcommand reads it.
nlohmann::json dockCoreReadInput()
{
    // Stream-buffer iterators copy each byte, whitespace included, where formatted reading with >>
    // would skip it.
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidJson"), jsonNestingRefusal());
    // The handler below takes only the JSON library's exceptions, so the CommandError thrown
    // inside the block passes through with its own code: "[1]" ends as "invalidInput", while "{"
    // ends as "invalidJson".
    try {
        nlohmann::json input = nlohmann::json::parse(text);
        // The commands look up keys on this value straight away and rely on it being an object.
        if (!input.is_object())
            throw dockCoreInputError(QStringLiteral("the input is a JSON object"));
        return input;
    } catch (const nlohmann::json::exception &error) {
        throw CommandError(QStringLiteral("invalidJson"), QString::fromUtf8(error.what()));
    }
}

// Reads the text at a key, treating null like an absent key. Either is an error for a required key
// and gives an empty string for an optional one. Text that is present but empty passes even when
// required.
QString dockCoreText(const nlohmann::json &object, const char *key, bool required = true)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required)
            throw dockCoreInputError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return {};
    }
    if (!found->is_string())
        throw dockCoreInputError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

// Returns a reference into the caller's object, so that object must outlive the use of the list.
// Only an absent key counts as an empty list; null is refused as not a list.
const nlohmann::json &dockCoreArray(const nlohmann::json &object, const char *key)
{
    // Static, because the function returns a reference and a local array would be gone by the time
    // the caller loops over it.
    static const nlohmann::json empty = nlohmann::json::array();
    const auto found = object.find(key);
    if (found == object.end())
        return empty;
    if (!found->is_array())
        throw dockCoreInputError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return *found;
}

QUrl dockCoreUrl(const QString &text)
{
    return text.startsWith(u"file:") ? QUrl(text) : QUrl::fromLocalFile(text);
}

// The braces fill the fields in order and are evaluated from left to right, so of several missing
// fields the first one here is reported. Only "iconName" may be absent.
AppDockResolvedApplication dockCoreApplication(const nlohmann::json &json)
{
    if (!json.is_object())
        throw dockCoreInputError(QStringLiteral("an application is an object"));
    return {dockCoreText(json, "bundleIdentifier"), dockCoreText(json, "displayName"),
            dockCoreUrl(dockCoreText(json, "applicationURL")), dockCoreText(json, "iconName", false)};
}

// Reads an optional whole number. The fallback applies only when the key is absent: null is
// refused, and so is 3.0, which the JSON library holds as a floating-point number.
int dockCoreLimit(const nlohmann::json &input, const char *key, int fallback)
{
    const auto found = input.find(key);
    if (found == input.end())
        return fallback;
    if (!found->is_number_integer())
        throw dockCoreInputError(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
    // Clamps in the wide type before narrowing to int. A limit of 4294967298 becomes 1000000 here,
    // where a plain cast to a 32-bit int would give 2.
    return int(std::clamp<long long>(found->get<long long>(), -1000000, 1000000));
}

// Writes one of the three item lists of the presentation; an empty list prints as [] because the
// value starts as an array.
nlohmann::json dockCoreItems(const QList<AppDockItem> &items)
{
    nlohmann::json list = nlohmann::json::array();
    for (const AppDockItem &item : items) {
        nlohmann::json covered = nlohmann::json::array();
        for (const QString &id : item.coveredFileRefIds)
            covered.push_back(id.toStdString());
        nlohmann::json entry = nlohmann::json::object();
        entry["bundleIdentifier"] = item.bundleIdentifier.toStdString();
        entry["displayName"] = item.displayName.toStdString();
        entry["lastKnownPath"] = item.lastKnownPath.toStdString();
        // An item without an application URL keeps the key with a null value, so each entry has
        // the same set of keys.
        entry["applicationURL"] = item.applicationURL ? nlohmann::json(item.applicationURL->toString().toStdString())
                                                      : nlohmann::json();
        entry["fileCount"] = item.fileCount;
        entry["coveredFileRefIds"] = std::move(covered);
        entry["source"] = item.source == AppDockItemSource::Pinned ? "pinned" : "dynamic";
        entry["isAvailable"] = item.isAvailable();
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

// Converts both input lists completely, projects them, and prints only at the end, so a bad entry
// anywhere gives an error and no partial JSON.
int dockProject(const QStringList &args)
{
    // The command takes no data from its arguments, so the parsed result is not kept. This runs
    // before standard input is read.
    parseArguments(args, {QStringLiteral("usage: kitctl dock project < input.json"), {}, {}, 0, 0, DatabaseUse::None});
    const nlohmann::json input = dockCoreReadInput();
    QList<AppDockPinResolution> pinned;
    for (const nlohmann::json &entry : dockCoreArray(input, "pinned")) {
        if (!entry.is_object() || !entry.contains("pin"))
            throw dockCoreInputError(QStringLiteral("a pinned entry is {\"pin\", \"resolvedApplication\"}"));
        AppDockPinResolution resolution;
        // The pin has its own decoder with its own exception type; it is rethrown as
        // "invalidInput" so that a bad pin is reported like the other shape errors.
        try {
            resolution.pin = AppDockPinnedApplication::fromJson(entry.at("pin"));
        } catch (const JsonDecodingError &error) {
            throw dockCoreInputError(error.description());
        }
        // Absent and null both mean that the pinned application was not resolved, and the field
        // then keeps its initial value.
        if (const auto found = entry.find("resolvedApplication"); found != entry.end() && !found->is_null())
            resolution.resolvedApplication = dockCoreApplication(*found);
        pinned.append(resolution);
    }
    QList<AppDockFileApplication> files;
    for (const nlohmann::json &entry : dockCoreArray(input, "fileApplications")) {
        if (!entry.is_object() || !entry.contains("application"))
            throw dockCoreInputError(QStringLiteral("a file application is {\"fileRefId\", \"application\"}"));
        files.append({dockCoreText(entry, "fileRefId"), dockCoreApplication(entry.at("application"))});
    }
    // The limits are read after both lists, so a bad entry is reported ahead of a bad limit. A
    // missing limit falls back to the projection's own constant.
    const AppDockPresentation presentation =
        AppDockProjection::make(pinned, files, dockCoreLimit(input, "dynamicLimit", AppDockProjection::dynamicLimit),
                                dockCoreLimit(input, "pinnedLimit", AppDockProjection::pinnedLimit));
    nlohmann::json out = nlohmann::json::object();
    out["pinnedItems"] = dockCoreItems(presentation.pinnedItems);
    out["dynamicItems"] = dockCoreItems(presentation.dynamicItems);
    out["overflowItems"] = dockCoreItems(presentation.overflowItems);
    out["isEmpty"] = presentation.isEmpty();
    printLine(out.dump());
    return kExitSuccess;
}

// Builds an ordered list of ids and a table of records, then lets the presentation combine them
// into menu entries. As in dockProject, nothing is printed until all input has been accepted.
int dockFiles(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl dock files < input.json"), {}, {}, 0, 0, DatabaseUse::None});
    const nlohmann::json input = dockCoreReadInput();
    QStringList covered;
    // Order and duplicates are passed on as given.
    for (const nlohmann::json &id : dockCoreArray(input, "coveredFileRefIds")) {
        if (!id.is_string())
            throw dockCoreInputError(QStringLiteral("a file-reference id is text"));
        covered.append(QString::fromStdString(id.get<std::string>()));
    }
    QHash<QString, FileRefRecord> refs;
    // Without "refsById" the table stays empty, which is not an error here; a null value is.
    if (const auto found = input.find("refsById"); found != input.end()) {
        if (!found->is_object())
            throw dockCoreInputError(QStringLiteral("\"refsById\" is an object of id to record"));
        for (auto it = found->begin(); it != found->end(); ++it) {
            if (!it->is_object())
                throw dockCoreInputError(QStringLiteral("a record is {\"currentPath\", \"status\"}"));
            FileRefRecord record;
            // The id comes from the key of the JSON object, not from a field inside the record.
            record.id = QString::fromStdString(it.key());
            record.currentPath = dockCoreText(*it, "currentPath");
            const QString status = dockCoreText(*it, "status", false);
            // An absent, null or empty status leaves the record's initial status in place; other
            // text must name a known one.
            if (!status.isEmpty()) {
                const std::optional<FileRefRecord::Status> known = fileRefStatusFromRawValue(status);
                if (!known)
                    throw dockCoreInputError(QStringLiteral("unknown status %1").arg(status));
                record.status = *known;
            }
            refs.insert(record.id, record);
        }
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const AppDockMenuFileEntry &entry : AppDockFileListPresentation::entries(covered, refs)) {
        nlohmann::json item = nlohmann::json::object();
        item["fileRefId"] = entry.fileRefId.toStdString();
        item["displayName"] = entry.displayName.toStdString();
        // The default form of toString decodes most escapes for reading, so a space prints as a
        // space and not as %20.
        item["fileURL"] = entry.fileURL.toString().toStdString();
        entries.push_back(std::move(item));
    }
    nlohmann::json out = nlohmann::json::object();
    out["entries"] = std::move(entries);
    printLine(out.dump());
    return kExitSuccess;
}

} // namespace zelvo::kitctl
