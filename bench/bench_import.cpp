// Files from other applications and ingest at scale. Prints, with the machine's load:
//  - a copy of ZELVO_BENCH_IMPORT_MB (default 1024) MB in 64 files from a temporary folder into an import folder,
//    verified, beside `cp -r` followed by `diff -r` of the same tree;
//  - the discard of one import folder among ZELVO_BENCH_REFS (default 100,000) references, which reads one indexed
//    range of "file_refs";
//  - the commit of 1,000 new files into a space of 10,000 cards, loose and as a group.
// Everything is written below one temporary folder, removed at the end.

#include "bench/bench_figures.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_file_import.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/ingest_placement.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// Splits the size evenly over 64 files. With 1024 MB each file is 16 MiB, or 16 full blocks; with
// 100 MB each is 1,638,400 bytes, one full block and a last write of 589,824.
void writeTree(const QString &folder, int megabytes)
{
    QDir().mkpath(folder);
    constexpr int files = 64;
    const qint64 perFile = qint64(megabytes) * 1024 * 1024 / files;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("%1/part-%2.bin").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source tree");
        for (qint64 written = 0; written < perFile; written += block.size()) {
            // The block is filled anew before each write, so the buffer's uninitialized bytes
            // never reach a file and a file system that compresses or shares equal blocks gains
            // nothing. The count is in 32-bit words, hence the division by 4.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(block.size(), perFile - written));
        }
    }
}

// Waits without a time limit and counts the start of the process in the figure. Any exit code but
// 0 aborts the benchmark; since diff returns 1 when it finds a difference, a copy that does not
// match its source stops here too.
double runTool(const QString &program, const QStringList &arguments)
{
    const bench::Clock::time_point start = bench::Clock::now();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return secondsSince(start);
}

void benchCopy(const QTemporaryDir &work, int megabytes)
{
    const QString temporary = work.filePath(QStringLiteral("tmp"));
    // The source lies below the folder handed to the import policy as its only temporary location.
    // Together with the import and the cp copy, the work folder needs room for about three times
    // the measured size.
    const QString source = temporary + QStringLiteral("/Dropped");
    writeTree(source, megabytes);
    const QString imports = work.filePath(QStringLiteral("Imports"));
    QDir().mkpath(imports);
    const ExternalFileImportPolicy policy({temporary}, false, work.path());
    // A cold run of each would measure the disk; both read a tree the page cache already holds.
    const bench::Clock::time_point start = bench::Clock::now();
    const ExternalFileImport::Batch batch = ExternalFileImport::prepare({source}, imports, policy, false);
    const double imported = secondsSince(start);
    // This path must not exist yet. cp -r then makes it the copy of the source itself; into an
    // existing folder it would put "Dropped" one level deeper, and diff would compare trees that
    // do not line up.
    const QString copied = work.filePath(QStringLiteral("cp-copy"));
    const double cp = runTool(QStringLiteral("cp"), {QStringLiteral("-r"), source, copied});
    const double diff = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), source, copied});
    std::printf("import of %d MB in 64 files: %.2f s (copy, fsync, verify); cp -r %.2f s + diff -r %.2f s = %.2f s"
                " [load %s]\n",
                megabytes, imported, cp, diff, cp + diff, qPrintable(loadAverage()));
    std::printf("  import folders: %lld\n", qint64(batch.directories.size()));
}

void benchDiscard(const QTemporaryDir &work, int refs)
{
    auto db = DatabaseQueue::open(work.filePath(QStringLiteral("discard.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    // The space comes first because each reference row carries its id.
    const QString space = SessionStore(db).createSession(QStringLiteral("Space"), {}, QDateTime::currentDateTimeUtc()).id;
    const QString root = work.filePath(QStringLiteral("DiscardRoot"));
    ExternalFileImport::Batch batch;
    // All rows go in through one write call. Each reference gets a folder of its own below the
    // root, as real imports would, but only as a path in the table: nothing is created on disk for
    // them.
    db->write([&](Database &d) {
        for (int i = 0; i < refs; ++i) {
            const QString folder = QStringLiteral("%1/%2").arg(root, newIdentifier());
            const QString path = folder + QStringLiteral("/file.txt");
            d.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                      "status) VALUES (?, ?, x'00', ?, ?, 'doc', 'ok')",
                      {newIdentifier(), space, path, path});
        }
    });
    // One unused folder to remove, one used one to keep.
    const QString unused = QStringLiteral("%1/%2").arg(root, newIdentifier());
    QDir().mkpath(unused);
    // The folder's name is a new identifier that no inserted path contains, so the batch holds one
    // folder without references.
    batch.directories = {unused};
    std::vector<double> times;
    for (int round = 0; round < 20; ++round) {
        // Made again before the clock starts, so that each of the 20 rounds has a folder to
        // discard and making it is not measured.
        QDir().mkpath(unused);
        const bench::Clock::time_point start = bench::Clock::now();
        batch.discard(db, root);
        times.push_back(secondsSince(start) * 1000);
    }
    std::printf("discard of one import folder among %d references: median %.2f ms, worst %.2f ms [load %s]\n", refs,
                median(times), *std::max_element(times.begin(), times.end()), qPrintable(loadAverage()));
}

void benchIngest(const QTemporaryDir &work)
{
    auto db = DatabaseQueue::open(work.filePath(QStringLiteral("ingest.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    const QString space = SessionStore(db).createSession(QStringLiteral("Space"), {}, QDateTime::currentDateTimeUtc()).id;
    db->write([&](Database &d) {
        // Lays the cards out in rows of 100. Card 1,234 is in column 34 of row 12, at x 6,188 and
        // y 1,992; the whole-number division gives the row. The last row starts at y 16,434, above
        // the point at y 20,000 where the new files are placed.
        for (int i = 0; i < 10000; ++i) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/library/%1.pdf").arg(i);
            d.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                      "status) VALUES (?, ?, x'00', ?, ?, 'doc', 'ok')",
                      {ref, space, path, path});
            d.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y, z_order) VALUES (?, ?, ?, ?, ?, ?)",
                      {newIdentifier(), space, ref, double(i % 100) * 182, double(i / 100) * 166, qint64(i)});
        }
    });
    // Both rounds commit into the same space, the loose one first, so the grouped one meets the
    // cards already added. Each has its own folder, so the paths of the two rounds differ.
    for (const bool grouped : {false, true}) {
        const QString folder = work.filePath(QStringLiteral("ingest-%1").arg(grouped));
        QStringList paths;
        for (int i = 0; i < 1000; ++i) {
            const QString path = QStringLiteral("%1/new-%2.txt").arg(folder).arg(i);
            QDir().mkpath(folder);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write");
            paths.append(path);
        }
        FileRefStore store(db, space);
        // Answers every volume question with no value, so staging does not depend on the disks of
        // the machine.
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        // Staging happens before the clock starts; the figure is for the commit alone.
        const std::vector<FileRefRecord> staged = store.stageRecords(paths, FileRefStore::ImportScope::FilesOnly, {});
        const bench::Clock::time_point start = bench::Clock::now();
        // Without a group name the cards are placed loose; with one they go in as a group called
        // "New".
        const IngestPlacement::Result result = IngestPlacement::commit(
            db, space, staged, QPointF(0, 20000), grouped ? std::optional(QStringLiteral("New")) : std::nullopt);
        std::printf("ingest of %lld files into 10,000 cards (%s): %.1f ms [load %s]\n", qint64(result.cardIds.size()),
                    grouped ? "as a group" : "loose", secondsSince(start) * 1000, qPrintable(loadAverage()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // Everything below writes into this folder, so nothing can be measured without it. Each part
    // uses its own names inside it, which lets the three share it.
    if (!work.isValid())
        qFatal("no temporary folder");
    std::printf("load before: %s\n", qPrintable(loadAverage()));
    benchCopy(work, intFromEnvironment("ZELVO_BENCH_IMPORT_MB", 1024));
    benchDiscard(work, intFromEnvironment("ZELVO_BENCH_REFS", 100000));
    benchIngest(work);
    return 0;
}
