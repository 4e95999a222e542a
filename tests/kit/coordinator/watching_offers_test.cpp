// The new files a watched space offers against the files on disk, through bursts of creates, renames and deletes
// made by another program while the space is open.

#include "watching_fixture.h"

#include <QDirIterator>

#include <random>

namespace zelvo::test {
namespace {

// Compares two sets of paths: what the coordinator offers and what a new walk of the source folder
// finds. These tests make no cards and ignore nothing, so the two must become equal once the
// watcher has caught up.
class WatchingOffersTest : public WatchingFixture
{
protected:
    /// Every regular file below the source folder, as `find -type f` lists them.
    QSet<QString> filesPresent() const
    {
        QSet<QString> files;
        // The paths begin with source exactly as spelled here, so they equal the offers only while
        // the coordinator spells that folder the same way.
        QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(it.next());
        return files;
    }

    static QSet<QString> offered(const std::shared_ptr<SessionCoordinator> &coordinator)
    {
        const auto &pending = coordinator->watching().pendingNewFilePaths();
        return QSet<QString>(pending.cbegin(), pending.cend());
    }

    /// Waits until the offered files are exactly the files present; on a timeout says what differs.
    bool offersMatchDisk(const std::shared_ptr<SessionCoordinator> &coordinator, const char *stage)
    {
        // Both sets are read again at each poll. Callers change the disk before they wait, so
        // offers left from before a rename or deletion cannot pass as a match.
        if (waitFor([&] { return offered(coordinator) == filesPresent(); }, 60000))
            return true;
        const QSet<QString> present = filesPresent();
        const QSet<QString> offers = offered(coordinator);
        // subtract changes the set it is called on, hence the copies. With a and b offered and b
        // and c present, a is stale and c is missing.
        const QSet<QString> stale = QSet<QString>(offers).subtract(present);
        const QSet<QString> missing = QSet<QString>(present).subtract(offers);
        ADD_FAILURE() << stage << ": " << offers.size() << " offered for " << present.size() << " present; "
                      << stale.size() << " stale (e.g. " << (stale.isEmpty() ? "" : stale.cbegin()->toStdString())
                      << "), " << missing.size() << " missing (e.g. "
                      << (missing.isEmpty() ? "" : missing.cbegin()->toStdString()) << ")";
        return false;
    }

    static bool renamePath(const QString &from, const QString &to) { return QDir().rename(from, to); }
};

// The rename follows the writes with no event loop run by the test in between, so the folder may
// already have its new name when its creation is handled. The set comparison also rules out offers
// left under source/tmp.
TEST_F(WatchingOffersTest, AFolderMadeAndRenamedAtOnceOffersItsFilesUnderTheNewName)
{
    auto coordinator = openWatching();
    dir.makeDir("source/tmp");
    for (int i = 0; i < 20; ++i)
        dir.writeFile(QStringLiteral("source/tmp/t%1.txt").arg(i), "t");
    ASSERT_TRUE(renamePath(dir.filePath("source/tmp"), dir.filePath("source/renamed")));

    ASSERT_TRUE(offersMatchDisk(coordinator, "folder made and renamed"));
    // Two empty sets would match as well, so one file is looked for by name.
    EXPECT_TRUE(offered(coordinator).contains(dir.filePath("source/renamed/t0.txt")));
}

TEST_F(WatchingOffersTest, AnOfferFollowsItsFileThroughRenamesAndEndsWithItsDeletion)
{
    auto coordinator = openWatching();
    const QString a = dir.writeFile("source/a.txt", "a");
    const QString c = dir.writeFile("source/c.txt", "c");
    const QString inFolder = dir.writeFile("source/folder/inside.txt", "i");
    // Each file must be on offer before the steps begin, since the steps test how an existing
    // offer changes.
    ASSERT_TRUE(waitPending(coordinator, a));
    ASSERT_TRUE(waitPending(coordinator, c));
    ASSERT_TRUE(waitPending(coordinator, inFolder));

    // The steps run in order and build on each other: the fourth moves the b.txt made by the first
    // into the folder renamed by the third, and the fifth deletes that folder with both files.
    const struct
    {
        const char *name;
        std::function<bool()> change;
        // Stays empty for a step that only deletes; the loop then checks just goneAfter.
        QString offeredAfter;
        QString goneAfter;
    } steps[] = {
        {"file renamed", [&] { return renamePath(a, dir.filePath("source/b.txt")); }, dir.filePath("source/b.txt"), a},
        {"file deleted", [&] { return QFile::remove(c); }, {}, c},
        {"folder renamed", [&] { return renamePath(dir.filePath("source/folder"), dir.filePath("source/moved")); },
         dir.filePath("source/moved/inside.txt"), inFolder},
        {"file moved into another folder",
         [&] { return renamePath(dir.filePath("source/b.txt"), dir.filePath("source/moved/b.txt")); },
         dir.filePath("source/moved/b.txt"), dir.filePath("source/b.txt")},
        {"folder deleted", [&] { return QDir(dir.filePath("source/moved")).removeRecursively(); }, {},
         dir.filePath("source/moved/b.txt")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change());
        ASSERT_TRUE(offersMatchDisk(coordinator, step.name));
        if (!step.offeredAfter.isEmpty())
            EXPECT_TRUE(offered(coordinator).contains(step.offeredAfter));
        EXPECT_FALSE(offered(coordinator).contains(step.goneAfter));
    }
    EXPECT_TRUE(offered(coordinator).isEmpty());
}

/// Creates files in new and renamed folders, renames files and folders (some before and some after they were
/// offered) and deletes files, in an order drawn from `seed`.
void runBurst(const QString &top, int creates, int renames, int deletes, unsigned seed)
{
    // The file is closed when the lambda returns, so its contents are written out before any later
    // rename.
    const auto write = [](const QString &path, const QByteArray &contents) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
    };
    // The standard fixes the output of mt19937, and the draws use a plain remainder, so a seed
    // gives the same sequence of numbers on each run.
    std::mt19937 random(seed);
    QStringList folders{top};
    QDir().mkpath(top);
    QStringList files;
    int folderCount = 0;
    // The list must not be empty, or the remainder divides by zero; folders holds top from the
    // start.
    const auto pick = [&](const QStringList &from) { return from.at(int(random() % quint32(from.size()))); };
    for (int i = 0; i < creates; ++i) {
        // The inner loop advances i five times and the outer loop once more, so this block uses
        // six values of i for five files. With 300 creates it runs at 0, 50 and so on to 250,
        // which leaves 294 files.
        if (i % 50 == 0) {
            // A folder made, filled and renamed at once.
            const QString made = pick(folders) + QStringLiteral("/tmp%1").arg(++folderCount);
            QDir().mkpath(made);
            for (int j = 0; j < 5; ++j, ++i)
                write(made + QStringLiteral("/t%1.txt").arg(j), "t");
            const QString renamed = made + QStringLiteral("-renamed");
            QDir().rename(made, renamed);
            folders.append(renamed);
            for (int j = 0; j < 5; ++j)
                files.append(renamed + QStringLiteral("/t%1.txt").arg(j));
            continue;
        }
        if (i % 200 == 0) {
            const QString made = pick(folders) + QStringLiteral("/dir%1").arg(++folderCount);
            QDir().mkpath(made);
            folders.append(made);
        }
        const QString file = pick(folders) + QStringLiteral("/f%1.txt").arg(i);
        write(file, QByteArray::number(i));
        files.append(file);
    }
    for (int i = 0; i < renames; ++i) {
        // With 60 renames i never reaches 99, so only the round of 200 renames whole folders, at
        // 99 and 199.
        if (i % 100 == 99 && folders.size() > 1) {
            // A whole folder renamed, with the files below it.
            const int index = 1 + int(random() % quint32(folders.size() - 1));
            const QString from = folders.at(index);
            const QString to = from + QStringLiteral("-r%1").arg(i);
            // After a failed rename the lists stay as they are, so they still name what is on
            // disk.
            if (!QDir().rename(from, to))
                continue;
            // Below a folder x renamed to x-r99, x/y becomes x-r99/y. The added slash keeps a
            // sibling that merely begins with the same name from matching. from is a copy, so it
            // keeps the old path while the entry is overwritten.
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
        const int index = int(random() % quint32(files.size()));
        const QString to = pick(folders) + QStringLiteral("/r%1.txt").arg(i);
        // QFile::rename does not replace an existing file, and the entry changes only on success.
        if (QFile::rename(files.at(index), to))
            files[index] = to;
    }
    for (int i = 0; i < deletes && !files.isEmpty(); ++i) {
        // takeAt drops the entry, so no path is drawn twice for deletion.
        const int index = int(random() % quint32(files.size()));
        QFile::remove(files.takeAt(index));
    }
}

TEST_F(WatchingOffersTest, BurstsOfCreatesRenamesAndDeletesLeaveEachPresentFileOfferedOnce)
{
    auto coordinator = openWatching();
    // Each round adds to what the earlier ones left; the last is the largest.
    const struct
    {
        int creates, renames, deletes;
    } rounds[] = {{300, 60, 30}, {300, 60, 30}, {1000, 200, 100}};
    unsigned seed = 55;
    int round = 0;
    for (const auto &r : rounds) {
        SCOPED_TRACE(round);
        // Each round gets its own top folder and seed, so its names cannot collide with earlier
        // ones, while the comparison after it still covers all rounds.
        runBurst(source + QStringLiteral("/round%1").arg(round++), r.creates, r.renames, r.deletes, seed++);
        ASSERT_TRUE(offersMatchDisk(coordinator, "burst"));
    }
    // Every offer names a file that is there (the sets are equal) and none is offered twice under two spellings.
    const auto &pending = coordinator->watching().pendingNewFilePaths();
    QSet<QString> normalized;
    for (const QString &path : pending)
        normalized.insert(normalizePath(path));
    // Two offers that normalizePath maps to one path would make this set smaller than pending.
    EXPECT_EQ(normalized.size(), pending.size());
}

} // namespace
} // namespace zelvo::test
