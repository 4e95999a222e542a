// The whole `kitctl plan move` command (start-up, opening the database, reading the cards, planning, freezing,
// running, the report) for 3,000, 10,000 and 30,000 files moved within one volume, beside `mv -t` of as many other
// files of the same sizes in the same run. Each round times both, one after the other; the figures are medians over
// the rounds and the ratio is taken round by round. Target: the command at most 3x `mv -t`. Each side's CPU seconds
// and the memory pages it touched for the first time are printed beside: where a first touch is dear (some virtual
// machines), the pages explain much of the difference. The command takes most of its heap ahead in one step: those
// pages count among the ones it touched, though they cost it far less than pages touched one by one.
//
// ZELVO_BENCH_MOVE_FILES: one size instead of the three; ZELVO_BENCH_MOVE_ROUNDS: rounds per size (default 5);
// ZELVO_KITCTL: the kitctl executable (default: the one built beside this benchmark). ZELVO_BENCH_MOVE_KEEP=FOLDER:
// makes one round's files and database in FOLDER (of ZELVO_BENCH_MOVE_FILES files), prints the command line with the
// arguments in a file beside them (FOLDER/command.args, one a line) and runs nothing, so the command can be measured
// by hand (copy FOLDER aside first: the command moves its files; a copy has other inodes, so move the files back
// and restore the database instead). With more than a few thousand ids add `-s 1900000` to xargs.

#include "bench/bench_figures.h"

#include "kit/base/ids.h"
#include "kit/database/card_record.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

QByteArray moveBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

/// `count` files of 1 to 4 KiB in `folder`; their paths.
QStringList moveBenchFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file-%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1024 + (i * 37) % 3072, 'a' + char(i % 26))) < 0)
            return {};
        paths.append(path);
    }
    return paths;
}

/// A database opened as start-up opens it, with one space whose cards are the files; the space id and card ids. The
/// references are made as the application makes them (identity, volume and bookmark), so the run updates them as it
/// would the application's.
std::pair<QString, QStringList> moveBenchDatabase(const QString &path, const QStringList &files)
{
    auto queue = DatabaseManager::makeQueue(path);
    SessionRecord space;
    space.id = newIdentifier();
    space.name = QStringLiteral("Bench");
    space.createdAt = QDateTime::currentDateTimeUtc();
    queue->write([&](Database &db) { space.insert(db); });
    const std::vector<FileRefRecord> refs
        = FileRefStore(queue, space.id).reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly);
    QStringList cardIds;
    queue->write([&](Database &db) {
        for (const FileRefRecord &ref : refs) {
            CardRecord card;
            card.id = newIdentifier();
            card.sessionId = space.id;
            card.fileRefId = ref.id;
            card.insert(db);
            cardIds.append(card.id);
        }
    });
    return {space.id, cardIds};
}

/// What one run of a command cost: wall and CPU seconds, and the memory pages it touched for the first time (minor
/// faults; on some virtual machines each costs several microseconds).
struct MoveBenchCost
{
    double seconds = -1;
    double cpuSeconds = 0;
    double pages = 0;
};

/// The CPU seconds and minor faults of the children this process has waited for so far.
std::pair<double, long> moveBenchChildren()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

/// Runs a command to its end; what it cost, its seconds -1 when it failed.
MoveBenchCost moveBenchRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto [cpuBefore, faultsBefore] = moveBenchChildren();
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", qPrintable(program), process.exitCode(),
                     process.readAllStandardError().left(2000).constData());
        return {};
    }
    MoveBenchCost cost;
    cost.seconds = secondsSince(start);
    const auto [cpuAfter, faultsAfter] = moveBenchChildren();
    cost.cpuSeconds = cpuAfter - cpuBefore;
    cost.pages = double(faultsAfter - faultsBefore);
    return cost;
}

/// Makes one round's files and database in `folder` and prints how to run the command on them.
bool moveBenchKeep(const QString &kitctl, const QString &folder, int files)
{
    const QStringList sources = moveBenchFiles(folder + QStringLiteral("/src"), files);
    const QStringList peerSources = moveBenchFiles(folder + QStringLiteral("/peer-src"), files);
    if (sources.size() != files || peerSources.size() != files) {
        std::fprintf(stderr, "cannot write the files\n");
        return false;
    }
    const QString database = folder + QStringLiteral("/db.sqlite");
    const auto [spaceId, cardIds] = moveBenchDatabase(database, sources);
    const QString destination = folder + QStringLiteral("/dst");
    QDir().mkpath(destination);
    QDir().mkpath(folder + QStringLiteral("/peer-dst"));
    QStringList command{QStringLiteral("plan"), QStringLiteral("move"), spaceId, destination};
    command += cardIds;
    command += {QStringLiteral("--db"), database};
    QFile arguments(folder + QStringLiteral("/command.args"));
    if (!arguments.open(QIODevice::WriteOnly) || arguments.write(command.join(u'\n').toUtf8() + '\n') < 0)
        return false;
    std::printf("cd %s && xargs -d '\\n' -a command.args %s\n", qPrintable(folder), qPrintable(kitctl));
    std::printf("peer: cd %s && mv -t peer-dst peer-src/*\n", qPrintable(folder));
    return true;
}

bool moveBenchSize(const QString &kitctl, int files, int rounds)
{
    std::vector<double> commandTimes, mvTimes, ratios, commandCpu, mvCpu, commandPages, mvPages;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir work;
        if (!work.isValid())
            return false;
        const QStringList sources = moveBenchFiles(work.filePath(QStringLiteral("src")), files);
        const QStringList peerSources = moveBenchFiles(work.filePath(QStringLiteral("peer-src")), files);
        if (sources.size() != files || peerSources.size() != files) {
            std::fprintf(stderr, "cannot write the files\n");
            return false;
        }
        const QString database = work.filePath(QStringLiteral("db.sqlite"));
        const auto [spaceId, cardIds] = moveBenchDatabase(database, sources);
        const QString destination = work.filePath(QStringLiteral("dst"));
        const QString peerDestination = work.filePath(QStringLiteral("peer-dst"));
        QDir().mkpath(destination);
        QDir().mkpath(peerDestination);

        QStringList command{QStringLiteral("plan"), QStringLiteral("move"), spaceId, destination};
        command += cardIds;
        command += {QStringLiteral("--db"), database};
        // Both start from a disk with nothing left to write: the files and the database were just made, and the
        // first of the two that syncs (the command's commits) would otherwise pay for writing all of them out.
        ::sync();
        const MoveBenchCost commandCost = moveBenchRun(kitctl, command);
        QStringList mv{QStringLiteral("-t"), peerDestination};
        mv += peerSources;
        ::sync();
        const MoveBenchCost mvCost = moveBenchRun(QStringLiteral("mv"), mv);
        const double commandSeconds = commandCost.seconds;
        const double mvSeconds = mvCost.seconds;
        if (commandSeconds < 0 || mvSeconds < 0)
            return false;
        if (QDir(destination).entryList(QDir::Files).size() != files) {
            std::fprintf(stderr, "the command did not move every file\n");
            return false;
        }
        commandTimes.push_back(commandSeconds);
        mvTimes.push_back(mvSeconds);
        ratios.push_back(commandSeconds / mvSeconds);
        commandCpu.push_back(commandCost.cpuSeconds);
        mvCpu.push_back(mvCost.cpuSeconds);
        commandPages.push_back(commandCost.pages);
        mvPages.push_back(mvCost.pages);
    }
    std::printf("%d files, %d rounds (load %s): kitctl plan move median %.3f s, mv -t median %.3f s, "
                "command / mv median %.2fx (target at most 3x); CPU median: command %.3f s, mv %.3f s; pages "
                "touched median: command %.0f, mv %.0f\n",
                files, rounds, moveBenchLoad().constData(), bench::median(commandTimes), bench::median(mvTimes),
                bench::median(ratios), bench::median(commandCpu), bench::median(mvCpu), bench::median(commandPages),
                bench::median(mvPages));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString kitctl = qEnvironmentVariable("ZELVO_KITCTL");
    if (kitctl.isEmpty())
        kitctl = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/kitctl/kitctl");
    if (!QFileInfo(kitctl).isExecutable()) {
        std::fprintf(stderr, "no kitctl at %s (set ZELVO_KITCTL)\n", qPrintable(kitctl));
        return 1;
    }
    if (const QString keep = qEnvironmentVariable("ZELVO_BENCH_MOVE_KEEP"); !keep.isEmpty())
        return moveBenchKeep(kitctl, QDir(keep).absolutePath(), intFromEnvironment("ZELVO_BENCH_MOVE_FILES", 3000)) ? 0 : 1;
    const int rounds = intFromEnvironment("ZELVO_BENCH_MOVE_ROUNDS", 5);
    std::vector<int> sizes{3000, 10000, 30000};
    if (std::getenv("ZELVO_BENCH_MOVE_FILES"))
        sizes = {intFromEnvironment("ZELVO_BENCH_MOVE_FILES", 10000)};
    bool right = true;
    for (const int files : sizes)
        right = moveBenchSize(kitctl, files, rounds) && right;
    return right ? 0 : 1;
}
