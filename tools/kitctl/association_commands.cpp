// `kitctl associations …`: the links users draw between two files of a space, on a database file.

#include "tools/kitctl/kitctl.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/stored_date.h"
#include "kit/relations/association_store.h"

#include <QDateTime>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kUsage =
    "usage: kitctl associations <subcommand> ... --db FILE\n\n"
    "subcommands:\n"
    "  add SPACE_ID FROM_REF TO_REF --db FILE [--label TEXT] [--direction none|forward|backward]\n"
    "  remove ASSOCIATION_ID --db FILE\n"
    "  list SPACE_ID --db FILE [--ref REF_ID]\n";

/// Raised for a malformed command line; reported as a usage error.
struct UsageError
{
    QString message;
};

/// The one place where these subcommands read their arguments: options with a value, the rest positional.
struct Arguments
{
    QString subcommand;
    QString database;
    QStringList positional;
    std::optional<QString> label;
    AssociationRecord::Direction direction = AssociationRecord::Direction::None;
    std::optional<QString> ref;
};

Arguments parse(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError{QString::fromLatin1(kUsage)};
    Arguments parsed;
    parsed.subcommand = args.first();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.positional.append(arg);
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("missing value for %1").arg(arg)};
        const QString value = args.at(++i);
        if (arg == QLatin1String("--db")) {
            parsed.database = value;
        } else if (arg == QLatin1String("--label")) {
            parsed.label = value;
        } else if (arg == QLatin1String("--ref")) {
            parsed.ref = value;
        } else if (arg == QLatin1String("--direction")) {
            const std::optional<AssociationRecord::Direction> direction = associationDirectionFromRawValue(value);
            if (!direction)
                throw UsageError{QStringLiteral("unknown direction: %1").arg(value)};
            parsed.direction = *direction;
        } else {
            throw UsageError{QStringLiteral("unknown option: %1").arg(arg)};
        }
    }
    if (parsed.database.isEmpty())
        throw UsageError{QStringLiteral("missing --db FILE")};
    const qsizetype wanted = parsed.subcommand == QLatin1String("add") ? 3 : 1;
    if (parsed.positional.size() != wanted)
        throw UsageError{QString::fromLatin1(kUsage)};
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

json associationJson(const AssociationRecord &record)
{
    return json{{"id", record.id.toStdString()},
                {"sessionId", record.sessionId.toStdString()},
                {"fromRefId", record.fromRefId.toStdString()},
                {"toRefId", record.toRefId.toStdString()},
                {"label", record.label ? json(record.label->toStdString()) : json(nullptr)},
                {"direction", associationDirectionRawValue(record.direction).toStdString()},
                {"createdBy", record.createdBy.toStdString()},
                {"createdAt", formatStoredDate(record.createdAt).toStdString()}};
}

int run(const QStringList &args)
{
    try {
        const Arguments parsed = parse(args);
        const AssociationStore store(openDatabase(parsed.database));
        if (parsed.subcommand == QLatin1String("add")) {
            const AssociationRecord made
                = store.create(parsed.positional.at(0), parsed.positional.at(1), parsed.positional.at(2),
                               parsed.label, parsed.direction, QStringLiteral("user"), QDateTime::currentDateTimeUtc());
            printLine(associationJson(made).dump());
            return 0;
        }
        if (parsed.subcommand == QLatin1String("remove")) {
            const bool removed = store.remove(parsed.positional.at(0));
            printLine(json{{"removed", removed}}.dump());
            return removed ? 0 : 1;
        }
        if (parsed.subcommand == QLatin1String("list")) {
            const std::vector<AssociationRecord> records
                = parsed.ref ? store.associationsWithRef(*parsed.ref, parsed.positional.at(0))
                             : store.associations(parsed.positional.at(0));
            json rows = json::array();
            for (const AssociationRecord &record : records)
                rows.push_back(associationJson(record));
            printLine(json{{"associations", rows}}.dump());
            return 0;
        }
        throw UsageError{QString::fromLatin1(kUsage)};
    } catch (const UsageError &error) {
        return failWith(error.message, QStringLiteral("usage"));
    } catch (const AssociationStore::StoreError &error) {
        return failWith(error.description(), error.errorCase() == AssociationStore::StoreError::Case::SelfLink
                                                 ? QStringLiteral("selfLink")
                                                 : QStringLiteral("duplicatePair"));
    }
}

const Registrar associationsCommand({"associations", "user links between two files: add, remove, list", &run});

} // namespace

} // namespace zelvo::kitctl
