#include "file_ref_store_fixture.h"

#include "kit/database/file_stat.h"
#include "kit/database/record_persistence.h"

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

} // namespace
} // namespace zelvo
