/*
 * Keeps a map from subcommand name to handler, which registrar objects fill during static
 * initialisation, and has the `db` command look its first argument up there and hand over the
 * rest. The handlers here parse with `DatabaseUse::None`, as their file is a positional argument,
 * and then call `openDatabase` themselves with the use that fits their work. Refusals are thrown,
 * inside the callable that the dispatcher gives to `runReportingErrors`.
 */
#include "tools/kitctl/db_commands.h"

#include "tools/kitctl/kitctl.h"

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/schema_description.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace zelvo::kitctl {

namespace {

std::map<std::string, DbSubcommand> &dbSubcommands()
{
    // Built on first use: registrars in other source files may run before this file's own statics,
    // as the order between files is unspecified.
    static std::map<std::string, DbSubcommand> registry;
    return registry;
}

void printUsage()
{
    std::fputs("usage: kitctl db <subcommand> [arguments]\n\nsubcommands:\n", stderr);
    // The map is sorted, so the names come out alphabetically, whatever order they were registered
    // in.
    for (const auto &[name, subcommand] : dbSubcommands())
        std::fprintf(stderr, "  %-10s %s\n", name.c_str(), subcommand.summary);
}

int dispatchDb(const QStringList &args)
{
    return runReportingErrors([&] {
        if (args.isEmpty()) {
            printUsage();
            throw UsageError(QStringLiteral("missing db subcommand"));
        }
        const auto it = dbSubcommands().find(args.first().toStdString());
        if (it == dbSubcommands().end()) {
            printUsage();
            throw UsageError(QStringLiteral("unknown db subcommand: %1").arg(args.first()));
        }
        // For `kitctl db init FILE` the handler gets just FILE, and its result becomes the exit
        // status.
        return it->second.run(args.mid(1));
    });
}

/// Prints the path and the identifiers now recorded, in the migrator's order.
void printApplied(const QString &path, DatabaseQueue &queue)
{
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    // A set has no order, hence the walk over the migrator's list below. An identifier recorded in
    // the file but unknown to this migrator is not printed.
    const QSet<QString> applied = queue.read([&](Database &db) { return migrator.appliedIdentifiers(db); });
    nlohmann::json identifiers = nlohmann::json::array();
    for (const QString &identifier : migrator.identifiers()) {
        if (applied.contains(identifier))
            identifiers.push_back(identifier.toStdString());
    }
    printLine(nlohmann::json{{"path", path.toStdString()}, {"applied", identifiers}}.dump());
}

/// The database file is the one positional argument of these subcommands, not a `--db` option.
QString databaseFile(const ParsedArguments &arguments)
{
    return arguments.positional.first();
}

int init(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, {QStringLiteral("usage: kitctl db init FILE"), {}, {}, 1, 1, DatabaseUse::None});
    const QString path = databaseFile(arguments);
    // A new database only: migrating someone's existing file is what "migrate" is for.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw CommandError(QStringLiteral("exists"), QStringLiteral("file already exists: %1").arg(path));
    // `CreateIfMissing` would also accept an existing database, so the test above is what limits
    // init to new files. It asks for links separately because `exists` follows them and is false
    // for a dangling one.
    auto queue = openDatabase(path, DatabaseUse::CreateIfMissing);
    printApplied(path, *queue);
    return kExitSuccess;
}

int migrate(const QStringList &args)
{
    const char *usage = "usage: kitctl db migrate --to vN FILE";
    const ParsedArguments arguments
        = parseArguments(args, {QString::fromLatin1(usage), {QStringLiteral("to")}, {}, 1, 1, DatabaseUse::None});
    // Exactly one `--to` is accepted: none, or a repeated one, ends in the usage text.
    const std::optional<QString> target = arguments.option(QStringLiteral("to"));
    if (!target || arguments.values(QStringLiteral("to")).size() != 1)
        throw UsageError(QString::fromLatin1(usage));
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    // Checked before the file is opened, so that a typo does not touch the database.
    if (!migrator.identifiers().contains(*target))
        throw UsageError(QStringLiteral("unknown migration: %1").arg(*target));
    const QString path = databaseFile(arguments);
    // `Existing` would refuse an older database as "notMigrated", the very kind this subcommand is
    // there to bring forward.
    auto queue = openDatabase(path, DatabaseUse::ExistingAnySchema);
    migrator.migrate(*queue, *target);
    printApplied(path, *queue);
    return kExitSuccess;
}

int schema(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, {QStringLiteral("usage: kitctl db schema FILE"), {}, {}, 1, 1, DatabaseUse::None});
    // Any schema will do, so older databases can be described too, and this use leaves the journal
    // mode alone.
    auto queue = openDatabase(databaseFile(arguments), DatabaseUse::ExistingAnySchema);
    const QString text = queue->read([](Database &db) { return describeSchema(db); });
    const QByteArray utf8 = text.toUtf8();
    // Written by length as raw bytes, with no newline added.
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    return kExitSuccess;
}

const Registrar dbCommand({"db", "creates, migrates, describes and opens database files", dispatchDb});

const DbSubcommandRegistrar initCommand({"init", "init FILE: creates a database with every migration", init});
const DbSubcommandRegistrar migrateCommand(
    {"migrate", "migrate --to vN FILE: migrates an existing file up to and including vN", migrate});
const DbSubcommandRegistrar schemaCommand({"schema", "schema FILE: prints the schema as stable text", schema});

} // namespace

DbSubcommandRegistrar::DbSubcommandRegistrar(DbSubcommand subcommand)
{
    // `emplace` keeps the first registration when a name is taken twice. The move cannot spoil the
    // key, since moving the struct merely copies the `name` pointer.
    dbSubcommands().emplace(subcommand.name, std::move(subcommand));
}

} // namespace zelvo::kitctl
