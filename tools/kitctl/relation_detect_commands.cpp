// `kitctl relations …`: the top-level dispatch of the relations area, and the detection subcommands: the
// version-marker normalizer on names and the perceptual hash of a file (the detection pass itself, `scan`, is
// relation_scan.cpp's).

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/relations_dispatch.h"

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_type.h"
#include "kit/relations/perceptual_hash_provider.h"
#include "kit/relations/version_marker_normalizer.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Gathers the `relations` subcommands in one registry and implements two of them: splitting names
// into stem and version markers, and hashing the picture of one file. Registrar objects at
// namespace scope fill the map during static initialization, so it is a function-local static,
// built on first use whatever order the source files are initialized in. The top-level command
// reads the map only when it runs, for both its usage text and its dispatch table. Both
// subcommands parse their arguments first, open no database and print a single line of JSON.
std::map<std::string, RelationsSubcommand> &relationSubcommands()
{
    static std::map<std::string, RelationsSubcommand> registered;
    return registered;
}

std::string relationsUsage()
{
    // `scan` is added from relation_scan.cpp, which the lean kitctl runs too.
    std::map<std::string, std::string> usages{{"scan", kRelationsScanUsage}};
    // emplace leaves an existing key alone, so the `scan` line set above would win over a
    // registered one. The map also sorts the list by name: normalize, phash, scan.
    for (const auto &[name, subcommand] : relationSubcommands())
        usages.emplace(name, subcommand.usage);
    std::string usage = "usage: kitctl relations <subcommand> ...\n\nsubcommands:\n";
    for (const auto &[name, line] : usages)
        usage += "  " + line + "\n";
    return usage;
}

const Registrar relationsCommand({"relations", "detected relations: scan, list, normalize, phash",
                                  [](const QStringList &args) {
                                      Subcommands runs;
                                      // The table is rebuilt from the registry on each run, so a
                                      // new registrar needs no change here.
                                      for (const auto &[name, subcommand] : relationSubcommands())
                                          runs.emplace(QString::fromStdString(name), subcommand.run);
                                      // The temporary string behind c_str() lives until the end of
                                      // this full expression, so the pointer is valid for the
                                      // whole dispatch but must not be kept after it.
                                      return dispatchSubcommand("relations", relationsUsage().c_str(), runs, args);
                                  }});

CommandSpec relationSpec(const char *usage, qsizetype minimum, qsizetype maximum, DatabaseUse database)
{
    CommandSpec result;
    result.usage = QStringLiteral("usage: kitctl relations %1").arg(QString::fromLatin1(usage));
    result.minPositional = minimum;
    result.maxPositional = maximum;
    result.database = database;
    return result;
}

const char *const kNormalizeUsage = "normalize NAME...";
const char *const kPhashUsage = "phash FILE";

json normalized(const QString &name)
{
    const VersionMarkerNormalizer::StripResult result = VersionMarkerNormalizer::normalize(name);
    json markers = json::array();
    for (VersionMarkerNormalizer::Marker marker : result.markers)
        markers.push_back(VersionMarkerNormalizer::markerRawValue(marker).toStdString());
    // Strength and stamp start as null and stay so when the normalizer reports none; the keys are
    // present either way.
    json strength = nullptr;
    if (result.strength)
        strength = *result.strength == VersionMarkerNormalizer::Strength::Strong ? "strong" : "weak";
    json stamp = nullptr;
    if (result.calendarStamp)
        stamp = calendarStampText(*result.calendarStamp).toStdString();
    return json{{"name", name.toStdString()},
                {"stem", result.stem.toStdString()},
                {"markers", markers},
                {"strength", strength},
                {"calendarStamp", stamp}};
}

int normalize(const QStringList &args)
{
    {
        const ParsedArguments parsed = parseArguments(args, relationSpec(kNormalizeUsage, 1, -1, DatabaseUse::None));
        json results = json::array();
        for (const QString &name : parsed.positional)
            results.push_back(normalized(name));
        // With the replace handler, invalid UTF-8 in a name becomes a replacement character; the
        // default handler would throw and lose the whole array.
        printLine(results.dump(-1, ' ', false, json::error_handler_t::replace));
        return 0;
    }
}

int phash(const QStringList &args)
{
    {
        const ParsedArguments parsed = parseArguments(args, relationSpec(kPhashUsage, 1, 1, DatabaseUse::None));
        const QString path = QFileInfo(parsed.positional.first()).absoluteFilePath();
        // isFile() is false for a directory as well as for a missing path, so both end in
        // `missingFile`.
        if (!QFileInfo(path).isFile())
            throw CommandError(QStringLiteral("missingFile"), QStringLiteral("no such file: %1").arg(path));
        // The type the scanner works with: the one the file's record was given when it was added.
        const FileType type = inferFileType(path);
        if (type != FileType::Image && type != FileType::Doc)
            throw CommandError(QStringLiteral("unsupportedType"),
                               QStringLiteral("only images and documents have a perceptual hash; %1 is of type %2")
                                   .arg(path, fileTypeRawValue(type)));
        const std::optional<PerceptualHash> hash = PerceptualHashProvider::hash(path, type);
        if (!hash)
            throw CommandError(QStringLiteral("noPicture"), QStringLiteral("the file has no picture to hash: %1").arg(path));
        // The hash is printed in hexadecimal, zero-padded to 16 digits: a raw value of 0x1f
        // becomes 000000000000001f.
        printLine(json{{"path", path.toStdString()},
                       {"hash", QStringLiteral("%1").arg(hash->rawValue, 16, 16, QLatin1Char('0')).toStdString()}}
                      .dump());
        return 0;
    }
}

const RelationsSubcommandRegistrar normalizeCommand({"normalize", kNormalizeUsage, normalize});
const RelationsSubcommandRegistrar phashCommand({"phash", kPhashUsage, phash});

} // namespace

RelationsSubcommandRegistrar::RelationsSubcommandRegistrar(RelationsSubcommand subcommand)
{
    // The first registration of a name stays; a later one with the same name is ignored without an
    // error.
    relationSubcommands().emplace(subcommand.name, std::move(subcommand));
}

} // namespace zelvo::kitctl
