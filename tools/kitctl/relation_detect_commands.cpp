// `kitctl relations …`: the top-level dispatch of the relations area, and the detection subcommands: one detection
// pass over every space of a database file, the version-marker normalizer on names, and the perceptual hash of a
// file.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/relations_dispatch.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_type.h"
#include "kit/relations/perceptual_hash_provider.h"
#include "kit/relations/relation_scanner.h"
#include "kit/relations/version_marker_normalizer.h"

#include <QDateTime>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

std::map<std::string, RelationsSubcommand> &subcommands()
{
    static std::map<std::string, RelationsSubcommand> registered;
    return registered;
}

void printRelationsUsage()
{
    std::fputs("usage: kitctl relations <subcommand> ...\n\nsubcommands:\n", stderr);
    for (const auto &[name, subcommand] : subcommands())
        std::fprintf(stderr, "  %s\n", subcommand.usage);
}

const Registrar relationsCommand({"relations", "detected relations: scan, normalize, phash, ...",
                                  [](const QStringList &args) {
                                      if (args.isEmpty()) {
                                          printRelationsUsage();
                                          return 2;
                                      }
                                      const auto found = subcommands().find(args.first().toStdString());
                                      if (found == subcommands().end()) {
                                          printRelationsUsage();
                                          return failWith(QStringLiteral("unknown relations subcommand: %1")
                                                              .arg(args.first()),
                                                          QStringLiteral("usage"));
                                      }
                                      return found->second.run(args.mid(1));
                                  }});

/// Raised for a malformed command line; reported as a usage error.
struct UsageError
{
    QString message;
};

/// The one place where these subcommands read their arguments: "--db FILE" where wanted, the rest positional.
struct Arguments
{
    QString database;
    QStringList positional;
};

Arguments parse(const QStringList &args, bool wantsDatabase, qsizetype minimum, qsizetype maximum, const char *usage)
{
    Arguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (wantsDatabase && arg == QLatin1String("--db")) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("missing value for --db")};
            parsed.database = args.at(++i);
        } else if (arg == QLatin1String("--")) {
            parsed.positional.append(args.mid(i + 1));
            break;
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("unknown option: %1").arg(arg)};
        } else {
            parsed.positional.append(arg);
        }
    }
    if (wantsDatabase && parsed.database.isEmpty())
        throw UsageError{QStringLiteral("missing --db FILE")};
    if (parsed.positional.size() < minimum || (maximum >= 0 && parsed.positional.size() > maximum))
        throw UsageError{QStringLiteral("usage: kitctl relations %1").arg(QString::fromLatin1(usage))};
    return parsed;
}

/// Opens an existing, fully migrated database; a missing file is an error rather than a new empty database.
std::shared_ptr<DatabaseQueue> openDatabase(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("no database file: %1").arg(path)};
    auto queue = DatabaseQueue::open(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    if (!queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }))
        throw UsageError{QStringLiteral("database is not fully migrated (see kitctl db migrate): %1").arg(path)};
    return queue;
}

/// Runs a subcommand body, turning a usage error into the usage error output.
int guarded(const std::function<int()> &body)
{
    try {
        return body();
    } catch (const UsageError &error) {
        return failWith(error.message, QStringLiteral("usage"));
    }
}

const char *const kScanUsage = "scan --db FILE";
const char *const kNormalizeUsage = "normalize NAME...";
const char *const kPhashUsage = "phash FILE";

int scan(const QStringList &args)
{
    return guarded([&] {
        const Arguments parsed = parse(args, true, 0, 0, kScanUsage);
        const std::shared_ptr<DatabaseQueue> queue = openDatabase(parsed.database);
        const RelationScanner scanner(queue, RelationScanner::Config{}, [] { return true; });
        const RelationScanner::Summary summary = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
        printLine(json{{"scannedRefs", summary.scannedRefs},
                       {"duplicateGroups", summary.duplicateGroups},
                       {"versionClusters", summary.versionClusters},
                       {"proposedVersionClusters", summary.proposedVersionClusters},
                       {"fileSetGroups", summary.fileSetGroups},
                       {"removedStale", summary.removedStale}}
                      .dump());
        return 0;
    });
}

json normalized(const QString &name)
{
    const VersionMarkerNormalizer::StripResult result = VersionMarkerNormalizer::normalize(name);
    json markers = json::array();
    for (VersionMarkerNormalizer::Marker marker : result.markers)
        markers.push_back(VersionMarkerNormalizer::markerRawValue(marker).toStdString());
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
    return guarded([&] {
        const Arguments parsed = parse(args, false, 1, -1, kNormalizeUsage);
        json results = json::array();
        for (const QString &name : parsed.positional)
            results.push_back(normalized(name));
        printLine(results.dump(-1, ' ', false, json::error_handler_t::replace));
        return 0;
    });
}

int phash(const QStringList &args)
{
    return guarded([&] {
        const Arguments parsed = parse(args, false, 1, 1, kPhashUsage);
        const QString path = QFileInfo(parsed.positional.first()).absoluteFilePath();
        if (!QFileInfo(path).isFile())
            throw UsageError{QStringLiteral("no such file: %1").arg(path)};
        // A file that is neither an image nor a document is still given a picture when it has one.
        FileType type = inferFileType(path);
        if (type != FileType::Image)
            type = FileType::Doc;
        const std::optional<PerceptualHash> hash = PerceptualHashProvider::hash(path, type);
        if (!hash)
            return failWith(QStringLiteral("the file has no picture to hash: %1").arg(path), QStringLiteral("no_picture"));
        printLine(json{{"path", path.toStdString()},
                       {"hash", QStringLiteral("%1").arg(hash->rawValue, 16, 16, QLatin1Char('0')).toStdString()}}
                      .dump());
        return 0;
    });
}

const RelationsSubcommandRegistrar scanCommand({"scan", kScanUsage, scan});
const RelationsSubcommandRegistrar normalizeCommand({"normalize", kNormalizeUsage, normalize});
const RelationsSubcommandRegistrar phashCommand({"phash", kPhashUsage, phash});

} // namespace

RelationsSubcommandRegistrar::RelationsSubcommandRegistrar(RelationsSubcommand subcommand)
{
    subcommands().emplace(subcommand.name, std::move(subcommand));
}

} // namespace zelvo::kitctl
