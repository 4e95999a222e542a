// `kitctl space from-folder`: a new space with a card per visible file of a folder. It belongs to both executables
// (see CMakeLists.txt): a folder of many files is made into a space by the lean one, which starts in a few
// milliseconds where the full one loads the GUI, network and media libraries of every other command. A database
// that does not exist yet is built aside and moved to its path once it holds the space.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/database_built_aside.h"
#include "tools/kitctl/phase_timings.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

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

/// What the command prints of the space it made: its cards, when asked for them, or their number.
nlohmann::json folderSpaceAnswer(DatabaseQueue &queue, const SessionLauncher::FolderSession &made, bool withCards)
{
    nlohmann::json answer{{"id", made.sessionId.toStdString()}};
    // Every card only when asked for: a folder of many thousand files would print more than it took to make.
    if (withCards)
        answer["cards"] = folderSpaceCardsJson(queue, made.sessionId);
    else
        answer["cardCount"] = made.cardCount; // the space is new: its cards are those the creation made
    // Entries whose names are not UTF-8 get no card; they are counted so that nothing is left out without a word.
    answer["undecodableNames"] = made.undecodableNames;
    return answer;
}

/// A new database for the space: built aside and put at its path once it holds the space (`DatabaseBuiltAside`).
int spaceFromFolderIntoNewDatabase(const QString &path, const QString &folder, bool withCards)
{
    // The folder's reading starts first: a listing thread lists it while the schema is written.
    SessionLauncher::FolderReading reading(folder);
    DatabaseBuiltAside built(path);
    const SessionLauncher::FolderSession made
        = SessionLauncher::createSessionFromFolder(built.queue(), std::move(reading), Clock::system()->now());
    endPhase("space made");
    const nlohmann::json answer = folderSpaceAnswer(*built.queue(), made, withCards);
    built.publish();
    printLine(answer.dump());
    return 0;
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
    const QString folder = QFileInfo(arguments.positional.at(0)).absoluteFilePath();
    const bool withCards = arguments.flag(QStringLiteral("cards"));
    const QString path = databasePathFor(arguments.database);
    if (const QFileInfo target(path); !target.exists() && !target.isSymLink())
        return spaceFromFolderIntoNewDatabase(path, folder, withCards);

    // An existing database is written the way every command writes it. One without tables yet (an empty file) is
    // filled by one transaction before its switch to a write-ahead log: its pages are written once, into the file,
    // instead of into the log and then copied from there into the file.
    SessionLauncher::FolderReading reading(folder);
    const OpenedDatabase opened = openDatabaseToFill(path, DatabaseUse::CreateIfMissing, LogSwitch::ByTheCommand);
    const std::shared_ptr<DatabaseQueue> &queue = opened.queue;
    const SessionLauncher::FolderSession made
        = SessionLauncher::createSessionFromFolder(queue, std::move(reading), Clock::system()->now());
    printLine(folderSpaceAnswer(*queue, made, withCards).dump());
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
