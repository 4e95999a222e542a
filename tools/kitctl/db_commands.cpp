#include "tools/kitctl/db_commands.h"

#include "tools/kitctl/kitctl.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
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

std::map<std::string, DbSubcommand> &subcommands()
{
    static std::map<std::string, DbSubcommand> registry;
    return registry;
}

void printUsage()
{
    std::fputs("usage: kitctl db <subcommand> [arguments]\n\nsubcommands:\n", stderr);
    for (const auto &[name, subcommand] : subcommands())
        std::fprintf(stderr, "  %-10s %s\n", name.c_str(), subcommand.summary);
}

int dispatch(const QStringList &args)
{
    if (args.isEmpty()) {
        printUsage();
        return failWith(QStringLiteral("missing db subcommand"), QStringLiteral("usage"));
    }
    const auto it = subcommands().find(args.first().toStdString());
    if (it == subcommands().end()) {
        printUsage();
        return failWith(QStringLiteral("unknown db subcommand: %1").arg(args.first()), QStringLiteral("usage"));
    }
    try {
        return it->second.run(args.mid(1));
    } catch (const DatabaseError &error) {
        return failWith(error.description(), QStringLiteral("database"));
    }
}

/// Prints the path and the identifiers now recorded, in the migrator's order.
void printApplied(const QString &path, DatabaseQueue &queue)
{
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    const QSet<QString> applied = queue.read([&](Database &db) { return migrator.appliedIdentifiers(db); });
    nlohmann::json identifiers = nlohmann::json::array();
    for (const QString &identifier : migrator.identifiers()) {
        if (applied.contains(identifier))
            identifiers.push_back(identifier.toStdString());
    }
    printLine(nlohmann::json{{"path", path.toStdString()}, {"applied", identifiers}}.dump());
}

int init(const QStringList &args)
{
    if (args.size() != 1)
        return failWith(QStringLiteral("usage: kitctl db init FILE"), QStringLiteral("usage"));
    const QString path = args.first();
    // A new database only: migrating someone's existing file is what "migrate" is for.
    if (QFileInfo::exists(path))
        return failWith(QStringLiteral("file already exists: %1").arg(path), QStringLiteral("exists"));
    auto queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue);
    printApplied(path, *queue);
    return 0;
}

int migrate(const QStringList &args)
{
    QString target;
    QString path;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--to") && i + 1 < args.size() && target.isEmpty())
            target = args[++i];
        else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else
            return failWith(QStringLiteral("usage: kitctl db migrate --to vN FILE"), QStringLiteral("usage"));
    }
    if (target.isEmpty() || path.isEmpty())
        return failWith(QStringLiteral("usage: kitctl db migrate --to vN FILE"), QStringLiteral("usage"));
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    // Checked before the file is opened, so that a typo does not leave an empty database behind.
    if (!migrator.identifiers().contains(target))
        return failWith(QStringLiteral("unknown migration: %1").arg(target), QStringLiteral("usage"));
    auto queue = DatabaseQueue::open(path);
    migrator.migrate(*queue, target);
    printApplied(path, *queue);
    return 0;
}

int schema(const QStringList &args)
{
    if (args.size() != 1)
        return failWith(QStringLiteral("usage: kitctl db schema FILE"), QStringLiteral("usage"));
    DatabaseQueue::Options options;
    options.readOnly = true;
    options.createIfMissing = false;
    auto queue = DatabaseQueue::open(args.first(), options);
    const QString text = queue->read([](Database &db) { return describeSchema(db); });
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    return 0;
}

const Registrar dbCommand({"db", "creates, migrates and describes database files", dispatch});

const DbSubcommandRegistrar initCommand({"init", "init FILE: creates a database with every migration", init});
const DbSubcommandRegistrar migrateCommand(
    {"migrate", "migrate --to vN FILE: migrates a new or existing file up to and including vN", migrate});
const DbSubcommandRegistrar schemaCommand({"schema", "schema FILE: prints the schema as stable text", schema});

} // namespace

DbSubcommandRegistrar::DbSubcommandRegistrar(DbSubcommand subcommand)
{
    subcommands().emplace(subcommand.name, std::move(subcommand));
}

} // namespace zelvo::kitctl
