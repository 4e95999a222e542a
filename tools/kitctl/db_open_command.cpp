// `kitctl db open --data-dir DIR`: the start-up opening of the database, run on a data folder of one's choosing.

#include "tools/kitctl/db_commands.h"
#include "tools/kitctl/kitctl.h"

#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QFileInfo>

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
    const QString path = QDir(*folder).filePath(QString::fromLatin1(DatabaseManager::kDatabaseFileName));
    // Only `db init` and the space commands that make a space create a database.
    if (!QFileInfo::exists(path))
        throw CommandError(QStringLiteral("missingDatabase"),
                           QStringLiteral("no database file at %1 (kitctl db init FILE creates one)").arg(path));
    auto queue = DatabaseManager::makeQueue(path);
    printLine(nlohmann::json{{"status", "ok"}, {"path", queue->path().toStdString()}}.dump());
    return kExitSuccess;
}

const DbSubcommandRegistrar openCommand({"open", "opens DIR/db.sqlite exactly as start-up does (--data-dir DIR)",
                                         openDatabaseAsStartUp});

} // namespace

} // namespace zelvo::kitctl
