#include "file_ref_store_fixture.h"

#include "kit/database/file_stat.h"
#include "kit/database/record_persistence.h"

#include <algorithm>
#include <functional>
#include <span>
#include <unistd.h>

namespace zelvo {
namespace {

using Scope = FileRefStore::ImportScope;
using Status = FileRefRecord::Status;

class FileRefStoreBatchTest : public test::FileRefStoreFixture
{
protected:
    std::vector<FileRefRecord> save(const QStringList &paths) { return store->reuseOrCreateRefs(paths, Scope::FilesOnly); }

    std::vector<FileRefRecord> rowsInInsertOrder()
    {
        return queue->read([](Database &db) {
            return fetchRecords<FileRefRecord>(db, QStringLiteral("SELECT * FROM file_refs ORDER BY rowid"));
        });
    }
};

// New files between known ones: each known file keeps its reference (found at its path, or taken over after a move),
// each new one is stored as staged, and the results follow the staged order.
TEST_F(FileRefStoreBatchTest, NewFilesAroundKnownOnesAreStoredAsStagedAndTheKnownOnesReused)
{
    const QString known = dir.writeFile("b-known.txt", "known");
    const QString before = dir.writeFile("moved-away.txt", "moving");
    const FileRefRecord knownRef = addFile(known, makeStore(insertSpace({})).get());
    const FileRefRecord movedRef = addFile(before);
    const QString moved = dir.filePath("d-moved.txt");
    rename(before, moved);
    const QString freshA = dir.writeFile("a-new.txt", "a");
    const QString freshC = dir.writeFile("c-new.txt", "c");
    const QString freshE = dir.writeFile("e-new.txt", "e");

    const QStringList paths{freshA, known, freshC, moved, freshE};
    const std::vector<FileRefRecord> staged = store->stageRecords(paths, Scope::FilesOnly);
    const std::vector<FileRefRecord> saved = save(paths);

    ASSERT_EQ(saved.size(), 5u);
    for (const int fresh : {0, 2, 4}) {
        SCOPED_TRACE(fresh);
        EXPECT_EQ(saved[size_t(fresh)].currentPath, paths.at(fresh));
        EXPECT_EQ(saved[size_t(fresh)].sessionId, spaceId);
        EXPECT_EQ(saved[size_t(fresh)].inode, staged[size_t(fresh)].inode);
        EXPECT_EQ(row(saved[size_t(fresh)].id), saved[size_t(fresh)]);
    }
    EXPECT_EQ(saved[1].id, knownRef.id);
    EXPECT_EQ(saved[1].sessionId, knownRef.sessionId);
    EXPECT_EQ(saved[3].id, movedRef.id);
    EXPECT_EQ(saved[3].status, Status::Relocated);
    EXPECT_EQ(row(movedRef.id).currentPath, moved);

    // The rows of the new files follow the staged order, after those that existed.
    const std::vector<FileRefRecord> rows = rowsInInsertOrder();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].id, saved[0].id);
    EXPECT_EQ(rows[3].id, saved[2].id);
    EXPECT_EQ(rows[4].id, saved[4].id);
}

// The known file's path lies among many other live paths (a folder whose subfolders the database knows well): the
// lookup still finds it.
TEST_F(FileRefStoreBatchTest, KnownFilesAreFoundAmongManyOtherRowsInTheirPathRange)
{
    const QString first = dir.writeFile("a.txt", "a");
    const QString known = dir.writeFile("z.txt", "z");
    const FileRefRecord knownRef = addFile(known);
    std::vector<FileRefRecord> others;
    for (int i = 0; i < 1200; ++i) {
        FileRefRecord other;
        other.id = QStringLiteral("OTHER-%1").arg(i);
        other.sessionId = spaceId;
        other.bookmarkData = QByteArray("b");
        other.originalPath = other.currentPath = dir.filePath(QStringLiteral("m/deep/%1.txt").arg(i));
        others.push_back(std::move(other));
    }
    queue->write([&](Database &db) { FileRefRecord::insertAll(db, others); });

    const std::vector<FileRefRecord> saved = save({first, known});
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0].id, knownRef.id);
    EXPECT_EQ(saved[1].id, knownRef.id);
    EXPECT_EQ(refCount(), 1 + 1200 + 1);
}

// SQLite orders paths by their UTF-8 bytes: a name past U+FFFF sorts after one in U+E000..U+FFFF there, though
// before it in UTF-16. Both known files must still be found.
TEST_F(FileRefStoreBatchTest, KnownFilesAreFoundWhateverTheirCharacters)
{
    const QString wide = dir.writeFile(QStringLiteral("\uFF21.txt"), "wide");
    const QString emoji = dir.writeFile(QStringLiteral("\U0001F600.txt"), "emoji");
    const QString plain = dir.writeFile(QStringLiteral("plain.txt"), "plain");
    const std::vector<FileRefRecord> first = save({wide, emoji, plain});
    const std::vector<FileRefRecord> again = makeStore(insertSpace({}))->reuseOrCreateRefs({plain, emoji, wide},
                                                                                         Scope::FilesOnly);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].id, first[2].id);
    EXPECT_EQ(again[1].id, first[1].id);
    EXPECT_EQ(again[2].id, first[0].id);
    EXPECT_EQ(refCount(), 3);
}

// Two names of one inode in one batch: the second is not taken for a move of the first, as one by one.
TEST_F(FileRefStoreBatchTest, HardLinksInOneBatchGetAReferenceEach)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString link = dir.filePath("b.txt");
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(link).constData()), 0);
    const std::vector<FileRefRecord> saved = save({a, link});
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0].id, saved[1].id);
    EXPECT_EQ(row(saved[0].id).currentPath, a);
    EXPECT_EQ(row(saved[1].id).currentPath, link);
}

// A batch that names one file twice (callers may pass what they staged as it came): the second finds the row the
// first wrote, as one by one.
TEST_F(FileRefStoreBatchTest, AFileStagedTwiceInOneBatchIsStoredOnce)
{
    std::vector<FileRefRecord> staged = store->stageRecords({dir.writeFile("a.txt", "a"), dir.writeFile("b.txt", "b")},
                                                            Scope::FilesOnly);
    staged.push_back(staged.front());
    staged.push_back(staged.back());
    const std::vector<FileRefRecord> saved = queue->write([&](Database &db) { return store->reuseOrCreateRefs(staged, db); });
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[2].id, saved[0].id);
    EXPECT_EQ(saved[3].id, saved[0].id);
    EXPECT_NE(saved[1].id, saved[0].id);
    EXPECT_EQ(refCount(), 2);
}

// A batch saved part by part in one transaction (what a caller does that saves while it still stages) stores what
// one call stores, wherever the parts end: known files reused, a moved one taken over, hard links and a repeated file
// met across a part's end, another file where the moved one was; with the paths read before the batch or before each
// part. Each case runs in a transaction rolled back afterwards, over the same rows.
TEST_F(FileRefStoreBatchTest, ABatchSavedInPartsStoresWhatOneCallStores)
{
    const QString known = dir.writeFile("b-known.txt", "known");
    const QString before = dir.writeFile("moved-away.txt", "moving");
    const FileRefRecord knownRef = addFile(known, makeStore(insertSpace({})).get());
    const FileRefRecord movedRef = addFile(before);
    const QString moved = dir.filePath("d-moved.txt");
    rename(before, moved);
    const QString freshA = dir.writeFile("a-new.txt", "a");
    const QString freshC = dir.writeFile("c-new.txt", "c");
    const QString linkA = dir.writeFile("h-1.txt", "h");
    const QString linkB = dir.filePath("h-2.txt");
    ASSERT_EQ(::link(QFile::encodeName(linkA).constData(), QFile::encodeName(linkB).constData()), 0);
    // Another file now sits where the moved one was.
    const QString refilled = dir.writeFile("moved-away.txt", "refilled");
    std::vector<FileRefRecord> staged
        = store->stageRecords({freshA, known, linkA, freshC, moved, linkB, refilled}, Scope::FilesOnly);
    staged.push_back(staged.front());
    const qint64 rowsBefore = refCount();

    struct Outcome
    {
        std::vector<QString> labels;
        std::vector<FileRefRecord> saved;
        qint64 rows = 0;
    };
    struct RolledBack
    {
    };
    // The saved references by what they are (the known row, the moved row, or the n-th new one), with the rows the
    // transaction stored.
    const auto run = [&](const std::function<std::vector<FileRefRecord>(Database &)> &save) {
        Outcome outcome;
        try {
            queue->write([&](Database &db) {
                outcome.saved = save(db);
                std::vector<QString> fresh;
                for (const FileRefRecord &ref : outcome.saved) {
                    EXPECT_EQ(*FileRefRecord::fetchOne(db, ref.id), ref) << ref.currentPath.toStdString();
                    if (ref.id == knownRef.id) {
                        outcome.labels.push_back(QStringLiteral("known"));
                    } else if (ref.id == movedRef.id) {
                        outcome.labels.push_back(QStringLiteral("moved"));
                    } else {
                        auto at = std::find(fresh.begin(), fresh.end(), ref.id);
                        if (at == fresh.end())
                            at = fresh.insert(fresh.end(), ref.id);
                        outcome.labels.push_back(QStringLiteral("new %1").arg(at - fresh.begin()));
                    }
                }
                outcome.rows = db.fetchScalar("SELECT COUNT(*) FROM file_refs")->toInt64();
                throw RolledBack();
            });
        } catch (const RolledBack &) {
        }
        EXPECT_EQ(refCount(), rowsBefore);
        return outcome;
    };

    const Outcome whole = run([&](Database &db) { return store->reuseOrCreateRefs(staged, db); });
    ASSERT_EQ(whole.labels,
              (std::vector<QString>{"new 0", "known", "new 1", "new 2", "moved", "new 3", "new 4", "new 0"}));
    EXPECT_EQ(whole.saved[4].status, Status::Relocated);
    EXPECT_EQ(whole.saved[4].currentPath, moved);
    EXPECT_EQ(whole.saved[6].currentPath, refilled);
    EXPECT_EQ(whole.rows, rowsBefore + 5);

    const std::vector<std::vector<std::size_t>> splits{
        {8}, {1, 1, 1, 1, 1, 1, 1, 1}, {3, 5}, {2, 3, 3}, {5, 3}, {7, 1}};
    for (const bool pathsPerPart : {false, true}) {
        for (const std::vector<std::size_t> &split : splits) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(split)
                                            << (pathsPerPart ? " paths per part" : " paths before"));
            const Outcome parted = run([&](Database &db) {
                std::vector<QString> paths;
                std::vector<qint64> inodes;
                for (const FileRefRecord &record : staged) {
                    paths.push_back(record.currentPath);
                    inodes.push_back(*record.inode);
                }
                const FileRefStore::LiveIdentities before = store->liveIdentitiesAmong(db, paths, inodes);
                FileRefStore::SavedSoFar savedSoFar;
                std::vector<FileRefRecord> saved;
                std::size_t from = 0;
                for (const std::size_t size : split) {
                    std::vector<FileRefRecord> part(staged.begin() + qsizetype(from),
                                                    staged.begin() + qsizetype(from + size));
                    FileRefStore::LiveIdentities live = before;
                    if (pathsPerPart) {
                        std::vector<QString> partPaths;
                        for (const FileRefRecord &record : part)
                            partPaths.push_back(record.currentPath);
                        live.paths = store->liveIdentitiesAmong(db, partPaths, {}).paths;
                    }
                    std::vector<bool> known;
                    for (const FileRefRecord &record : part)
                        known.push_back(FileRefStore::knownTo(live, record));
                    store->reuseOrCreateRefsPart(part, known, savedSoFar, db);
                    for (FileRefRecord &ref : part)
                        saved.push_back(std::move(ref));
                    from += size;
                }
                return saved;
            });
            EXPECT_EQ(parted.labels, whole.labels);
            EXPECT_EQ(parted.rows, whole.rows);
            ASSERT_EQ(parted.saved.size(), whole.saved.size());
            for (std::size_t i = 0; i < whole.saved.size(); ++i) {
                EXPECT_EQ(parted.saved[i].currentPath, whole.saved[i].currentPath) << i;
                EXPECT_EQ(parted.saved[i].status, whole.saved[i].status) << i;
                EXPECT_EQ(parted.saved[i].sessionId, whole.saved[i].sessionId) << i;
            }
        }
    }
}

// The same file again right after itself, in a batch otherwise in path order, and the records taken over rather than
// copied: each form stores it once and answers as the copying form does.
TEST_F(FileRefStoreBatchTest, RepeatsAreFoundInAnyOrderWhetherTheRecordsAreCopiedOrTakenOver)
{
    const QString a = dir.writeFile("a.txt", "a");
    const QString b = dir.writeFile("b.txt", "b");
    const QString c = dir.writeFile("c.txt", "c");
    const std::vector<std::pair<const char *, QStringList>> orders{
        {"ascending", {a, b, c}},
        {"repeat in place", {a, b, b, c}},
        {"repeat later", {a, b, c, a}},
    };
    for (const auto &[name, paths] : orders) {
        for (const bool takeOver : {false, true}) {
            SCOPED_TRACE(std::string(name) + (takeOver ? ", taken over" : ", copied"));
            queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM file_refs")); });
            std::vector<FileRefRecord> staged;
            for (const QString &path : paths)
                staged.push_back(store->stageRecords({path}, Scope::FilesOnly).front());
            const std::vector<FileRefRecord> copy = staged;
            const std::vector<FileRefRecord> saved = queue->write([&](Database &db) {
                return takeOver ? store->reuseOrCreateRefs(std::move(staged), db) : store->reuseOrCreateRefs(staged, db);
            });
            ASSERT_EQ(saved.size(), size_t(paths.size()));
            EXPECT_EQ(refCount(), 3);
            for (size_t i = 0; i < saved.size(); ++i) {
                EXPECT_EQ(saved[i].currentPath, paths.at(qsizetype(i)));
                EXPECT_EQ(row(saved[i].id), saved[i]);
                const auto first = std::find(paths.begin(), paths.end(), paths.at(qsizetype(i)));
                if (first - paths.begin() == qsizetype(i))
                    EXPECT_EQ(saved[i], copy[i]) << "a new file is stored as staged";
                else
                    EXPECT_EQ(saved[i].id, saved[size_t(first - paths.begin())].id);
            }
        }
    }
}

// A record marked known goes through the lookups one by one: right whatever the rows (a caller that cannot tell,
// e.g. when a file's inode is not the one its directory entry gave).
TEST_F(FileRefStoreBatchTest, RecordsMarkedKnownAreLookedUpAndStillStoredOnce)
{
    const QString known = dir.writeFile("b-known.txt", "known");
    const FileRefRecord knownRef = addFile(known);
    const QString fresh = dir.writeFile("a-new.txt", "a");
    const std::vector<FileRefRecord> staged = store->stageRecords({fresh, known}, Scope::FilesOnly);
    FileRefStore::SavedSoFar savedSoFar;
    std::vector<FileRefRecord> saved = staged;
    queue->write([&](Database &db) { store->reuseOrCreateRefsPart(saved, {true, true}, savedSoFar, db); });
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].id, staged[0].id);
    EXPECT_EQ(row(saved[0].id).currentPath, fresh);
    EXPECT_EQ(saved[1].id, knownRef.id);
    EXPECT_EQ(refCount(), 2);
}

} // namespace
} // namespace zelvo
