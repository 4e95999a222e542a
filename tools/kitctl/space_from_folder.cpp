// `kitctl space from-folder`: a new space with a card per visible file of a folder. It belongs to both executables
// (see CMakeLists.txt): a folder of many files is made into a space by the lean one, which starts in a few
// milliseconds where the full one loads the GUI, network and media libraries of every other command.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zelvo::kitctl {

namespace {

/// The cards of the new space, in their order on the canvas.
nlohmann::json folderSpaceCardsJson(DatabaseQueue &queue, const QString &sessionId)
{
    nlohmann::json cards = nlohmann::json::array();
    queue.read([&](Database &db) {
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT c.id, c.x, c.y, c.z_order, f.current_path FROM cards c\n"
                                                         "JOIN file_refs f ON f.id = c.file_ref_id\n"
                                                         "WHERE c.session_id = ? ORDER BY c.z_order"),
                                          {sessionId})) {
            cards.push_back(nlohmann::json{{"id", row.text(u"id").toStdString()},
                                           {"path", row.text(u"current_path").toStdString()},
                                           {"x", row.real(u"x")},
                                           {"y", row.real(u"y")},
                                           {"zOrder", row.int64(u"z_order")}});
        }
    });
    return cards;
}

qint64 folderSpaceCardCount(DatabaseQueue &queue, const QString &sessionId)
{
    return queue.read([&](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT count(*) FROM cards WHERE session_id = ?"), {sessionId})
            ->toInt64();
    });
}

int spaceFromFolder(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, CommandSpec{QStringLiteral("usage: kitctl space from-folder --db FILE [--cards] DIR"),
                                           {},
                                           {QStringLiteral("cards")},
                                           1,
                                           1,
                                           DatabaseUse::CreateIfMissing});
    // A database made for this space is filled by one transaction: without a write-ahead log yet, its pages are
    // written once, into the file, instead of into the log and then copied from there into the file.
    const OpenedDatabase opened
        = openDatabaseToFill(arguments.database, DatabaseUse::CreateIfMissing, LogSwitch::ByTheCommand);
    const std::shared_ptr<DatabaseQueue> &queue = opened.queue;
    const QString folder = QFileInfo(arguments.positional.at(0)).absoluteFilePath();
    const SessionLauncher::FolderSession made
        = SessionLauncher::createSessionFromFolder(queue, folder, Clock::system()->now());
    const QString &id = made.sessionId;
    // Every card only when asked for: a folder of many thousand files would print more than it took to make.
    nlohmann::json answer{{"id", id.toStdString()}};
    if (arguments.flag(QStringLiteral("cards")))
        answer["cards"] = folderSpaceCardsJson(*queue, id);
    else
        answer["cardCount"] = folderSpaceCardCount(*queue, id);
    // Entries whose names are not UTF-8 get no card; they are counted so that nothing is left out without a word.
    answer["undecodableNames"] = made.undecodableNames;
    printLine(answer.dump());
    // The result is out before the commit is copied from the log into the database file.
    std::fflush(stdout);
    if (made.logLeftToCopy)
        SessionLauncher::copyLogBack(queue);
    // The journal the application uses, as every database kitctl opens gets it.
    if (opened.logSwitchPending)
        DatabaseManager::useWriteAheadLogOnceOpened(*queue, opened.path);
    return 0;
}

const SubcommandRegistrar spaceFromFolderCommand("space", "from-folder", spaceFromFolder);

} // namespace

} // namespace zelvo::kitctl
