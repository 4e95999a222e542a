// `kitctl watch SPACE_ID [--db FILE]`: watches a space's folders and prints each batch of changes as one JSON line
// until interrupted.

#include "tools/kitctl/kitctl.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/session_watcher.h"
#include "kit/fileref/watch_scope.h"
#include "kit/store/session_store.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kWatchUsage = "usage: kitctl watch SPACE_ID [--db FILE]";

// Starts from json::array(), so an empty list prints as [] and not as null.
json stringArray(const QStringList &texts)
{
    json array = json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    return array;
}

// The "kind" field tells a reader which other fields to expect. The three alternatives with data
// of their own are tested in turn; whatever is left falls through to the last return, so a new
// kind of change needs its own branch above it.
json changeJson(const SessionWatcher::Change &change)
{
    if (const auto *changed = std::get_if<SessionWatcher::RefChanged>(&change)) {
        json entry = {{"kind", "refChanged"},
                      {"refId", changed->refId.toStdString()},
                      {"outcome", FileRefStore::RefreshOutcome::kindName(changed->outcome.kind()).toStdString()}};
        // A path goes with the Relocated outcome alone; for other outcomes the reader gets just
        // the id and the outcome's name.
        if (changed->outcome.kind() == FileRefStore::RefreshOutcome::Kind::Relocated)
            entry["path"] = changed->outcome.path().toStdString();
        return entry;
    }
    if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change))
        return {{"kind", "newFilesDetected"}, {"paths", stringArray(detected->paths)}};
    if (const auto *gone = std::get_if<SessionWatcher::EntriesGone>(&change))
        return {{"kind", "entriesGone"}, {"files", stringArray(gone->files)}, {"folders", stringArray(gone->folders)}};
    return {{"kind", "fileFactsInvalidated"}};
}

int watch(const QStringList &args)
{
    CommandSpec spec{QString::fromLatin1(kWatchUsage), {}, {}, 1, 1, DatabaseUse::Existing};
    spec.databaseOptional = true;
    const Invocation invocation = parseAndOpen(args, spec);
    // first() needs a non-empty list, so this relies on the parsing above having refused a call
    // without SPACE_ID.
    const QString &sessionId = invocation.arguments.positional.first();
    const std::shared_ptr<DatabaseQueue> &queue = invocation.db;

    const SessionStore store(queue);
    const SessionRecord session = store.session(sessionId);
    // The plan is computed from the space's source folders together with the current paths of its
    // file references.
    QStringList refPaths;
    for (const FileRefRecord &ref : store.refsForCards(sessionId))
        refPaths.append(ref.currentPath);
    const WatchScope::WatchPlan plan = WatchScope::computeWatchPaths(session.sourcePaths, refPaths);
    if (plan.watchPaths.isEmpty())
        throw CommandError(QStringLiteral("nothingToWatch"), QStringLiteral("the space has no folder to watch"));

    // The watcher's threads inherit the blocked signals, so only sigwait below sees them.
    sigset_t signals;
    // The signals are blocked before the watcher exists. One that arrives during start-up stays
    // pending until sigwait takes it, so an early Ctrl-C still goes through watcher.stop().
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the watcher, as the store is, because the callbacks hold both by reference:
    // locals are destroyed in reverse order, so the watcher goes first.
    std::mutex outputMutex;
    SessionWatcher watcher(
        queue, sessionId, session.sourcePaths, plan.watchPaths,
        [&store, sessionId] {
            // The three lookups catch everything, so a failed database read is logged and answered
            // with an empty result instead of throwing into the watcher.
            try {
                return store.refsForCards(sessionId);
            } catch (...) {
                logCaughtException(lcKitctl(), "kitctl watch", QStringLiteral("refsForCards failed; watching goes on without it"));
                return std::vector<FileRefRecord>();
            }
        },
        [&store, sessionId] {
            try {
                return store.ignoredNewFilePaths(sessionId);
            } catch (...) {
                logCaughtException(lcKitctl(), "kitctl watch", QStringLiteral("ignoredNewFilePaths failed; watching goes on without it"));
                return QSet<QString>();
            }
        },
        [&store, sessionId] {
            try {
                return store.ignoredDirectories(sessionId);
            } catch (...) {
                logCaughtException(lcKitctl(), "kitctl watch", QStringLiteral("ignoredDirectories failed; watching goes on without it"));
                return QSet<QString>();
            }
        },
        [&outputMutex](const std::vector<SessionWatcher::Change> &changes) {
            // One batch makes one object: two changes print as {"changes":[{...},{...}]} on a
            // single line.
            json line = {{"changes", json::array()}};
            for (const auto &change : changes)
                line["changes"].push_back(changeJson(change));
            // The JSON is built before the lock is taken; the lock covers printing and flushing,
            // so lines from different threads cannot mix.
            std::lock_guard lock(outputMutex);
            printLine(line.dump());
            // Standard output is usually fully buffered when it is a pipe; without the flush a
            // reader would get batches late.
            std::fflush(stdout);
        });
    watcher.start();
    // Tells a script driving the command that watching has begun.
    std::fprintf(stderr, "%s\n",
                 json{{"watching", stringArray(plan.watchPaths)}, {"skipped", stringArray(plan.skipped)}}.dump().c_str());
    std::fflush(stderr);

    int received = 0;
    // The main thread sleeps here while the callbacks print. Either signal ends the command the
    // same way, with exit code 0.
    sigwait(&signals, &received);
    watcher.stop();
    return 0;
}

const Registrar watchCommand({"watch", "prints each batch of a space's file changes as JSON (SPACE_ID [--db FILE])",
                              watch});

} // namespace

} // namespace zelvo::kitctl
