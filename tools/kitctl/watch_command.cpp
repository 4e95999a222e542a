// `kitctl watch SPACE_ID [--db FILE]`: watches a space's folders and prints each batch of changes as one JSON line
// until interrupted.

#include "tools/kitctl/kitctl.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/session_watcher.h"
#include "kit/fileref/watch_scope.h"
#include "kit/store/session_store.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kUsage = "usage: kitctl watch SPACE_ID [--db FILE]";

json stringArray(const QStringList &texts)
{
    json array = json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    return array;
}

json changeJson(const SessionWatcher::Change &change)
{
    if (const auto *changed = std::get_if<SessionWatcher::RefChanged>(&change)) {
        json entry = {{"kind", "refChanged"},
                      {"refId", changed->refId.toStdString()},
                      {"outcome", FileRefStore::RefreshOutcome::kindName(changed->outcome.kind()).toStdString()}};
        if (changed->outcome.kind() == FileRefStore::RefreshOutcome::Kind::Relocated)
            entry["path"] = changed->outcome.path().toStdString();
        return entry;
    }
    if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change))
        return {{"kind", "newFilesDetected"}, {"paths", stringArray(detected->paths)}};
    return {{"kind", "fileFactsInvalidated"}};
}

std::shared_ptr<DatabaseQueue> openExisting(const QString &path)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    auto queue = DatabaseQueue::open(path);
    if (!queue->read([](Database &db) { return DatabaseManager::migrator().hasCompletedMigrations(db); }))
        return nullptr;
    return queue;
}

int watch(const QStringList &args)
{
    QString sessionId;
    QString databasePath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--db") && i + 1 < args.size())
            databasePath = args.at(++i);
        else if (!args.at(i).startsWith(QLatin1String("--")) && sessionId.isEmpty())
            sessionId = args.at(i);
        else
            return failWith(QString::fromLatin1(kUsage), QStringLiteral("usage"));
    }
    if (sessionId.isEmpty())
        return failWith(QString::fromLatin1(kUsage), QStringLiteral("usage"));

    std::shared_ptr<DatabaseQueue> queue;
    if (databasePath.isEmpty()) {
        queue = DatabaseManager::makeDefaultQueue();
    } else {
        queue = openExisting(databasePath);
        if (!queue)
            return failWith(QStringLiteral("not a fully migrated database: %1").arg(databasePath));
    }

    const SessionStore store(queue);
    SessionRecord session;
    QStringList refPaths;
    try {
        session = store.session(sessionId);
        for (const FileRefRecord &ref : store.refsForCards(sessionId))
            refPaths.append(ref.currentPath);
    } catch (const std::exception &error) {
        return failWith(QString::fromUtf8(error.what()), QStringLiteral("notFound"));
    }
    const WatchScope::WatchPlan plan = WatchScope::computeWatchPaths(session.sourcePaths, refPaths);
    if (plan.watchPaths.isEmpty())
        return failWith(QStringLiteral("the space has no folder to watch"), QStringLiteral("nothingToWatch"));

    // The watcher's threads inherit the blocked signals, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex outputMutex;
    SessionWatcher watcher(
        queue, sessionId, session.sourcePaths, plan.watchPaths,
        [&store, sessionId] {
            try {
                return store.refsForCards(sessionId);
            } catch (...) {
                return std::vector<FileRefRecord>();
            }
        },
        [&store, sessionId] {
            try {
                return store.ignoredNewFilePaths(sessionId);
            } catch (...) {
                return QSet<QString>();
            }
        },
        [&store, sessionId] {
            try {
                return store.ignoredDirectories(sessionId);
            } catch (...) {
                return QSet<QString>();
            }
        },
        [&outputMutex](const std::vector<SessionWatcher::Change> &changes) {
            json line = {{"changes", json::array()}};
            for (const auto &change : changes)
                line["changes"].push_back(changeJson(change));
            std::lock_guard lock(outputMutex);
            printLine(line.dump());
            std::fflush(stdout);
        });
    watcher.start();
    // Tells a script driving the command that watching has begun.
    std::fprintf(stderr, "%s\n",
                 json{{"watching", stringArray(plan.watchPaths)}, {"skipped", stringArray(plan.skipped)}}.dump().c_str());
    std::fflush(stderr);

    int received = 0;
    sigwait(&signals, &received);
    watcher.stop();
    return 0;
}

const Registrar watchCommand({"watch", "prints each batch of a space's file changes as JSON (SPACE_ID [--db FILE])",
                              watch});

} // namespace

} // namespace zelvo::kitctl
