// `kitctl db open --data-dir DIR`: the start-up opening of the database, run on a data folder of one's choosing.

#include "tools/kitctl/db_commands.h"
#include "tools/kitctl/kitctl.h"

#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

int openDatabaseAsStartUp(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl db open --data-dir DIR"), {QStringLiteral("data-dir")}, {}, 0, 0,
               DatabaseUse::None});
    const std::optional<QString> folder = arguments.option(QStringLiteral("data-dir"));
    if (!folder)
        throw UsageError(QStringLiteral("usage: kitctl db open --data-dir DIR"));
    // Start-up's own path: an empty or missing folder gets a new database.
    auto queue = DatabaseManager::makeQueueInDataFolder(QDir(*folder).absolutePath());
    printLine(nlohmann::json{{"status", "ok"}, {"path", queue->path().toStdString()}}.dump());
    return kExitSuccess;
}

const DbSubcommandRegistrar openCommand({"open", "opens DIR/db.sqlite exactly as start-up does, initialising an empty folder (--data-dir DIR)",
                                         openDatabaseAsStartUp});

} // namespace

} // namespace zelvo::kitctl
