// Folder watching under a burst: 10,000 files created (some in folders made and renamed at once), 2,000 renames of
// files and folders and 1,000 deletes in a watched folder, while a space's watcher offers new files and takes back
// the offers of files that are gone, as an open space keeps them. Prints the time from the burst's start until the
// offered files are exactly the files present, beside the time `find` takes to list the same tree. The counts can be
// changed with ZELVO_BENCH_BURST_CREATES, _RENAMES and _DELETES. Arguments are ignored, so that the common
// benchmark runner can pass its own.

#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/session_watcher.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

/// The offers as an open space keeps them: new files added, gone files and everything below gone folders removed.
struct Offers
{
    // Guards every other member: take() writes them under it, and main() holds it to wait on
    // `changed` and to read the final figures.
    std::mutex mutex;
    std::condition_variable changed;
    QSet<QString> paths;
    int calls = 0;

    // Applies the changes in the order given, so a path reported gone and then new within one
    // batch ends up offered.
    void take(const std::vector<SessionWatcher::Change> &changes)
    {
        std::lock_guard lock(mutex);
        ++calls;
        for (const auto &change : changes) {
            if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change)) {
                for (const QString &path : detected->paths)
                    paths.insert(path);
            } else if (const auto *gone = std::get_if<SessionWatcher::EntriesGone>(&change)) {
                for (const QString &file : gone->files)
                    paths.remove(file);
                for (const QString &folder : gone->folders) {
                    // The slash limits the match to what lies below the folder. Without it, a gone
                    // "tmp1" would also take back the offers in "tmp1-renamed".
                    const QString prefix = folder + QLatin1Char('/');
                    paths.removeIf([&](const QString &path) { return path.startsWith(prefix); });
                }
            }
        }
        // Wakes the waiter after every batch; its predicate compares the sets again under the same
        // mutex.
        changed.notify_all();
    }
};

// Leaves a one-byte file. A failed open is passed over, which does not upset the comparison, since
// the expected files are later read from disk.
void writeFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, "x", 1);
        ::close(fd);
    }
}

/// The burst; returns the seconds it took.
double runBurst(const QString &root, int creates, int renames, int deletes)
{
    QElapsedTimer timer;
    timer.start();
    // The fixed seed makes runs with equal counts pick the same folders and files as long as the
    // file operations succeed.
    std::mt19937 random(55);
    const auto index = [&](qsizetype size) { return qsizetype(random() % quint32(size)); };
    QStringList folders{root};
    QStringList files;
    int made = 0;
    // `i` counts files, not rounds: it grows by ten in the folder branch and by one where a single
    // file is named. With 10,000 creates, 100 folders get 1,000 files and 9,000 are made singly.
    for (int i = 0; i < creates;) {
        if (i % 100 == 0) {
            // A folder made, filled and renamed at once.
            const QString folder = folders.at(index(folders.size())) + QStringLiteral("/tmp%1").arg(++made);
            QDir().mkdir(folder);
            for (int j = 0; j < 10; ++j, ++i)
                writeFile(folder + QStringLiteral("/t%1.txt").arg(j));
            const QString renamed = folder + QStringLiteral("-renamed");
            QDir().rename(folder, renamed);
            // Only the new folder name is kept. Its ten files are not added to `files`, so they
            // are never renamed or deleted singly and move only with a folder.
            folders.append(renamed);
            continue;
        }
        if (i % 500 == 1) {
            const QString folder = folders.at(index(folders.size())) + QStringLiteral("/dir%1").arg(++made);
            QDir().mkdir(folder);
            folders.append(folder);
        }
        const QString file = folders.at(index(folders.size())) + QStringLiteral("/f%1.txt").arg(i++);
        writeFile(file);
        files.append(file);
    }
    for (int i = 0; i < renames; ++i) {
        // Every 200th rename takes a folder: of 2,000 renames, 10 are of folders (i = 199, 399, …
        // 1999).
        if (i % 200 == 199 && folders.size() > 1) {
            // Entry 0 is the root, which must keep its name because the watcher and the final
            // listing both use it. `from` is a copy, as the loop below rewrites the entry it was
            // read from.
            const QString from = folders.at(1 + index(folders.size() - 1));
            const QString to = from + QStringLiteral("-r%1").arg(i);
            if (!QDir().rename(from, to))
                continue;
            // Gives the folder and all folders nested in it their new prefix, so later picks still
            // name existing paths: "tmp3-renamed/tmp8-renamed" becomes
            // "tmp3-renamed-r199/tmp8-renamed".
            for (QString &folder : folders) {
                if (folder == from || folder.startsWith(from + QLatin1Char('/')))
                    folder = to + folder.mid(from.size());
            }
            for (QString &file : files) {
                if (file.startsWith(from + QLatin1Char('/')))
                    file = to + file.mid(from.size());
            }
            continue;
        }
        const qsizetype at = index(files.size());
        // Moves the file to a randomly picked folder as well. The number `i` makes the target name
        // unique, so the rename cannot replace another file.
        const QString to = folders.at(index(folders.size())) + QStringLiteral("/r%1.txt").arg(i);
        if (::rename(QFile::encodeName(files.at(at)).constData(), QFile::encodeName(to).constData()) == 0)
            files[at] = to;
    }
    // takeAt() drops the entry, so no file is picked twice, and the loop ends early once the list
    // is empty.
    for (int i = 0; i < deletes && !files.isEmpty(); ++i)
        ::unlink(QFile::encodeName(files.takeAt(index(files.size()))).constData());
    return double(timer.nsecsElapsed()) / 1e9;
}

// Returns full paths that start with `root` as given, so they can be compared as strings with the
// paths the watcher reports.
QSet<QString> filesPresent(const QString &root)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(it.next());
    return files;
}

// An unset variable, text that is no integer and a negative number all give the fallback; zero is
// kept as a value.
int countFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int creates = countFromEnvironment("ZELVO_BENCH_BURST_CREATES", 10000);
    const int renames = countFromEnvironment("ZELVO_BENCH_BURST_RENAMES", 2000);
    const int deletes = countFromEnvironment("ZELVO_BENCH_BURST_DELETES", 1000);

    QTemporaryDir dir;
    // The temporary folder may be reached through a symbolic link, as on macOS. Resolving it first
    // gives both sides of the comparison the same spelling of each path.
    const QString root = QDir(dir.path()).canonicalPath();
    auto queue = DatabaseManager::makeInMemoryQueue();
    const QString sessionId = SessionStore(queue).createSession("Bench", {root}, QDateTime::currentDateTimeUtc()).id;
    // Declared before the watcher, whose callback refers to it, so it is destroyed after the
    // watcher.
    Offers offers;
    SessionWatcher watcher(
        queue, sessionId, {root}, {root}, [] { return std::vector<FileRefRecord>(); }, [] { return QSet<QString>(); },
        [] { return QSet<QString>(); },
        [&](const std::vector<SessionWatcher::Change> &changes) { offers.take(changes); });
    watcher.start();

    QElapsedTimer timer;
    timer.start();
    const double burstSeconds = runBurst(root, creates, renames, deletes);
    // Taken once the burst is over; nothing here changes the tree afterwards, so this is the final
    // state to wait for. The listing's time counts towards `settledSeconds`.
    const QSet<QString> present = filesPresent(root);
    bool settled = false;
    {
        std::unique_lock lock(offers.mutex);
        // Compares the sets themselves, since stale and missing paths could cancel out in a count.
        // Offers that already match end the wait at once.
        settled = offers.changed.wait_for(lock, 300s, [&] { return offers.paths == present; });
    }
    const double settledSeconds = double(timer.nsecsElapsed()) / 1e9;
    watcher.stop();

    QElapsedTimer findTimer;
    findTimer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    // `find` writes one path per line and no name made here holds a line break, so line breaks
    // count files.
    const qsizetype listed = find.readAllStandardOutput().count('\n');
    const double findSeconds = double(findTimer.nsecsElapsed()) / 1e9;

    std::lock_guard lock(offers.mutex);
    if (!settled) {
        // subtract() changes the set it is called on, hence the copies. With a and b offered but b
        // and c present, both sets hold two paths, yet a is stale and c is missing.
        const QSet<QString> stale = QSet<QString>(offers.paths).subtract(present);
        const QSet<QString> missing = QSet<QString>(present).subtract(offers.paths);
        std::printf("watcher burst: NOT SETTLED after %.1f s: %lld offered for %lld present, %lld stale, %lld missing\n",
                    settledSeconds, static_cast<long long>(offers.paths.size()),
                    static_cast<long long>(present.size()), static_cast<long long>(stale.size()),
                    static_cast<long long>(missing.size()));
        return 1;
    }
    std::printf("watcher burst: %d creates, %d renames, %d deletes in %.3f s; offers equal the %lld files present "
                "after %.3f s (%.3f s after the burst), %d calls; find lists %lld files in %.3f s\n",
                creates, renames, deletes, burstSeconds, static_cast<long long>(present.size()), settledSeconds,
                settledSeconds - burstSeconds, offers.calls, static_cast<long long>(listed), findSeconds);
    return 0;
}
