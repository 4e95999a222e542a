// `kitctl space …`: the space list of a database file, through the session store.

#include "tools/kitctl/kitctl.h"

#include "kit/database/app_dock_pinned_application.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/database/stored_date.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QDateTime>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kUsage =
    "usage: kitctl space <subcommand> --db FILE ...\n\n"
    "subcommands:\n"
    "  create --db FILE --name NAME [--source PATH]...   creates an active space\n"
    "  list --db FILE                                     every space in list order\n"
    "  rename --db FILE ID NAME                           renames a space\n"
    "  archive --db FILE ID                               archives a space\n"
    "  reactivate --db FILE ID                            makes an archived space active\n"
    "  delete --db FILE ID                                deletes an archived space\n"
    "  move --db FILE ID (--before|--after) TARGET        moves a space in the list\n"
    "  from-folder --db FILE DIR                          a new space with a card per visible file of DIR\n";

/// Raised for a malformed command line; reported as a usage error.
struct UsageError
{
    QString message;
};

/// The parsed command line: `--db`, repeated options, and positional arguments in order.
struct Arguments
{
    QString database;
    std::map<QString, QStringList> options;
    QStringList positional;

    std::optional<QString> option(const QString &name) const
    {
        const auto it = options.find(name);
        if (it == options.end() || it->second.isEmpty())
            return std::nullopt;
        return it->second.last();
    }
};

Arguments parse(const QStringList &args, const QStringList &knownOptions)
{
    Arguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.positional.append(arg);
            continue;
        }
        const QString name = arg.mid(2);
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("missing value for %1").arg(arg)};
        const QString value = args.at(++i);
        if (name == QLatin1String("db"))
            parsed.database = value;
        else if (knownOptions.contains(name))
            parsed.options[name].append(value);
        else
            throw UsageError{QStringLiteral("unknown option: %1").arg(arg)};
    }
    if (parsed.database.isEmpty())
        throw UsageError{QStringLiteral("missing --db FILE")};
    return parsed;
}

void requirePositional(const Arguments &arguments, qsizetype count, const char *usage)
{
    if (arguments.positional.size() != count)
        throw UsageError{QString::fromLatin1(usage)};
}

/// Opens the database; a new file is created with the full schema, an existing one must be migrated already.
std::shared_ptr<DatabaseQueue> openDatabase(const QString &path)
{
    const bool isNew = !QFileInfo::exists(path);
    auto queue = DatabaseQueue::open(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    if (isNew) {
        migrator.migrate(*queue);
    } else if (!queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); })) {
        throw UsageError{QStringLiteral("database is not fully migrated (see kitctl db migrate): %1").arg(path)};
    }
    return queue;
}

json optionalText(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

json sessionJson(const SessionRecord &record)
{
    json sourcePaths = json::array();
    for (const QString &path : record.sourcePaths)
        sourcePaths.push_back(path.toStdString());
    json fileTypes = json::object();
    for (auto it = record.sourceFileTypes.constBegin(); it != record.sourceFileTypes.constEnd(); ++it) {
        json types = json::array();
        for (FileType type : allFileTypes()) {
            if (it.value().contains(type))
                types.push_back(fileTypeRawValue(type).toStdString());
        }
        fileTypes[it.key().toStdString()] = std::move(types);
    }
    json pinned = json::array();
    for (const AppDockPinnedApplication &application : record.pinnedApplications)
        pinned.push_back(application.toJson());
    return json{
        {"id", record.id.toStdString()},
        {"name", record.name.toStdString()},
        {"status", sessionStatusRawValue(record.status).toStdString()},
        {"sourcePaths", sourcePaths},
        {"sourceFileTypes", fileTypes},
        {"canvasViewport", optionalText(record.canvasViewport)},
        {"createdAt", formatStoredDate(record.createdAt).toStdString()},
        {"archivedAt", record.archivedAt ? json(formatStoredDate(*record.archivedAt).toStdString()) : json(nullptr)},
        {"description", optionalText(record.spaceDescription)},
        {"color", optionalText(record.color)},
        {"baseDir", optionalText(record.baseDir)},
        {"pinnedApplications", pinned},
    };
}

int printSession(const SessionRecord &record)
{
    printLine(sessionJson(record).dump());
    return 0;
}

int create(const QStringList &args)
{
    const Arguments arguments = parse(args, {QStringLiteral("name"), QStringLiteral("source")});
    requirePositional(arguments, 0, "usage: kitctl space create --db FILE --name NAME [--source PATH]...");
    const std::optional<QString> name = arguments.option(QStringLiteral("name"));
    if (!name)
        throw UsageError{QStringLiteral("missing --name NAME")};
    const auto sources = arguments.options.find(QStringLiteral("source"));
    const QStringList sourcePaths = sources == arguments.options.end() ? QStringList() : sources->second;
    SessionStore store(openDatabase(arguments.database));
    return printSession(store.createSession(*name, sourcePaths, QDateTime::currentDateTimeUtc()));
}

int fromFolder(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 1, "usage: kitctl space from-folder --db FILE DIR");
    const auto queue = openDatabase(arguments.database);
    const QString folder = QFileInfo(arguments.positional.at(0)).absoluteFilePath();
    QString id;
    try {
        id = SessionLauncher::createSessionWithFiles(queue, folder, QDateTime::currentDateTimeUtc());
    } catch (const SessionStore::StoreError &) {
        throw;
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        return failWith(QString::fromUtf8(error.what()), QStringLiteral("staging"));
    }
    json cards = json::array();
    queue->read([&](Database &db) {
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT c.id, c.x, c.y, c.z_order, f.current_path FROM cards c\n"
                                                         "JOIN file_refs f ON f.id = c.file_ref_id\n"
                                                         "WHERE c.session_id = ? ORDER BY c.z_order"),
                                          {id})) {
            cards.push_back(json{{"id", row.text(u"id").toStdString()},
                                 {"path", row.text(u"current_path").toStdString()},
                                 {"x", row.real(u"x")},
                                 {"y", row.real(u"y")},
                                 {"zOrder", row.int64(u"z_order")}});
        }
    });
    printLine(json{{"id", id.toStdString()}, {"cards", cards}}.dump());
    return 0;
}

int list(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 0, "usage: kitctl space list --db FILE");
    SessionStore store(openDatabase(arguments.database));
    json sessions = json::array();
    for (const SessionRecord &record : store.listSessions())
        sessions.push_back(sessionJson(record));
    printLine(sessions.dump());
    return 0;
}

int rename(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 2, "usage: kitctl space rename --db FILE ID NAME");
    SessionStore store(openDatabase(arguments.database));
    const QString &id = arguments.positional.at(0);
    store.setName(id, arguments.positional.at(1));
    return printSession(store.session(id));
}

int archive(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 1, "usage: kitctl space archive --db FILE ID");
    SessionStore store(openDatabase(arguments.database));
    const QString &id = arguments.positional.at(0);
    store.archive(id, QDateTime::currentDateTimeUtc());
    return printSession(store.session(id));
}

int reactivate(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 1, "usage: kitctl space reactivate --db FILE ID");
    SessionStore store(openDatabase(arguments.database));
    const QString &id = arguments.positional.at(0);
    store.reactivate(id, QDateTime::currentDateTimeUtc());
    return printSession(store.session(id));
}

int remove(const QStringList &args)
{
    const Arguments arguments = parse(args, {});
    requirePositional(arguments, 1, "usage: kitctl space delete --db FILE ID");
    SessionStore store(openDatabase(arguments.database));
    const QString &id = arguments.positional.at(0);
    store.deleteSession(id);
    printLine(json{{"deleted", id.toStdString()}}.dump());
    return 0;
}

int move(const QStringList &args)
{
    const Arguments arguments = parse(args, {QStringLiteral("before"), QStringLiteral("after")});
    const char *usage = "usage: kitctl space move --db FILE ID (--before|--after) TARGET";
    requirePositional(arguments, 1, usage);
    const std::optional<QString> before = arguments.option(QStringLiteral("before"));
    const std::optional<QString> after = arguments.option(QStringLiteral("after"));
    if (bool(before) == bool(after))
        throw UsageError{QString::fromLatin1(usage)};
    SessionStore store(openDatabase(arguments.database));
    const bool moved = store.moveSession(arguments.positional.at(0), before ? *before : *after,
                                         before ? SessionStore::ListPlacement::Before
                                                : SessionStore::ListPlacement::After);
    printLine(json{{"moved", moved}}.dump());
    return 0;
}

int failWithStoreError(const SessionStore::StoreError &error)
{
    json detail = {{"kind", "store"},
                   {"case", SessionStore::StoreError::caseName(error.errorCase()).toStdString()},
                   {"message", error.description().toStdString()}};
    switch (error.errorCase()) {
    case SessionStore::StoreError::Case::SessionMismatch:
        detail["expected"] = error.expected().toStdString();
        detail["actual"] = error.actual().toStdString();
        break;
    case SessionStore::StoreError::Case::LanguageAnchorMismatch:
        detail["generated"] = error.generated().toStdString();
        detail["anchor"] = error.anchor().toStdString();
        break;
    case SessionStore::StoreError::Case::InvalidSourceFileTypes:
    case SessionStore::StoreError::Case::BlockConfigNeedsStage:
        break;
    default:
        detail["value"] = error.text().toStdString();
        break;
    }
    std::fprintf(stderr, "%s\n", json{{"error", detail}}.dump().c_str());
    return 1;
}

int dispatch(const QStringList &args)
{
    static const std::map<QString, std::function<int(const QStringList &)>> subcommands = {
        {QStringLiteral("create"), create},         {QStringLiteral("list"), list},
        {QStringLiteral("rename"), rename},         {QStringLiteral("archive"), archive},
        {QStringLiteral("reactivate"), reactivate}, {QStringLiteral("delete"), remove},
        {QStringLiteral("move"), move},             {QStringLiteral("from-folder"), fromFolder},
    };
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return failWith(QStringLiteral("missing space subcommand"), QStringLiteral("usage"));
    }
    const auto it = subcommands.find(args.first());
    if (it == subcommands.end()) {
        std::fputs(kUsage, stderr);
        return failWith(QStringLiteral("unknown space subcommand: %1").arg(args.first()), QStringLiteral("usage"));
    }
    try {
        return it->second(args.mid(1));
    } catch (const UsageError &error) {
        return failWith(error.message, QStringLiteral("usage"));
    } catch (const SessionStore::StoreError &error) {
        return failWithStoreError(error);
    } catch (const DatabaseError &error) {
        return failWith(error.description(), QStringLiteral("database"));
    } catch (const RowDecodingError &error) {
        return failWith(error.description(), QStringLiteral("database"));
    }
}

const Registrar spaceCommand({"space", "creates, lists, renames, archives, reactivates, deletes and moves spaces",
                              dispatch});

} // namespace

} // namespace zelvo::kitctl
