// `kitctl db open --data-dir DIR`: the start-up opening of the database, run on a data folder of one's choosing.

#include "tools/kitctl/db_commands.h"
#include "tools/kitctl/kitctl.h"

#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

int openDatabase(const QStringList &args)
{
    if (args.size() != 2 || args.first() != QLatin1String("--data-dir"))
        return failWith(QStringLiteral("usage: kitctl db open --data-dir DIR"), QStringLiteral("usage"));
    const QString path = QDir(args.at(1)).filePath(QString::fromLatin1(DatabaseManager::kDatabaseFileName));
    try {
        auto queue = DatabaseManager::makeQueue(path);
        printLine(nlohmann::json{{"status", "ok"}, {"path", queue->path().toStdString()}}.dump());
        return 0;
    } catch (const DatabaseManager::StartupError &error) {
        const bool backup = error.errorCase() == DatabaseManager::StartupError::Case::BackupFailed;
        return failWith(error.description(), backup ? QStringLiteral("backupFailed") : QStringLiteral("migrationFailed"));
    } catch (const std::exception &error) {
        // Failures that start-up passes on unwrapped still reach the user as text.
        return failWith(DatabaseManager::localizedDescription(error), QStringLiteral("startup"));
    }
}

const DbSubcommandRegistrar openCommand({"open", "opens DIR/db.sqlite exactly as start-up does (--data-dir DIR)",
                                         openDatabase});

} // namespace

} // namespace zelvo::kitctl
