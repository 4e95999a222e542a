/*
 * Exercises a scanner that looks at the files behind stored references and records duplicates,
 * version clusters and file sets as groups in a database. A test usually puts files on disk and
 * reference rows in the database, runs a pass, then checks the returned summary, the stored groups
 * and content hashes, and how many files were opened. Many tests run further passes over the same
 * data to show what is reused and what is read again, so the order of steps inside a test matters.
 * Size and time exist twice, in the reference row and on disk, and tests often move one without
 * the other. A few tests call the hashing functions directly, without a pass.
 */
#include "kit/relations/relation_scanner.h"

#include "kit/relations/perceptual_hash_provider.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/relations/relation_scanner_caches.h"
#include "kit/relations/relation_store.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using Kind = RelationGroupRecord::Kind;
using Status = RelationGroupRecord::Status;

// Declared ahead of its definition because tests above that definition already call it.
bool setModificationTime(const QString &path, qint64 seconds, long nanoseconds);

/// A migrated database with two spaces, and files on disk whose references the tests add.
class RelationScannerTest : public ::testing::Test
{
protected:
    // Tests that replace `queue` in a loop call this again by hand to prepare the new database, so
    // it has to work on whatever `queue` currently points to and must overwrite both space ids.
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        spaceA = insertSpace();
        spaceB = insertSpace();
        // The call is static: what it drops is shared between scanner objects and would otherwise
        // carry over from one test to the next in the same process.
        RelationScanner::clearCaches();
    }

    QString insertSpace()
    {
        return queue->write([&](Database &db) { return zelvo::test::insertSpace(db, {}); });
    }

    /// Writes the file and adds its reference with the size on disk; returns the reference id.
    QString addFile(const QString &space, const QString &relative, const QByteArray &contents,
                    FileType type = FileType::Other, qint64 mtime = 1'700'000'000'000'000'000)
    {
        // The `mtime` argument reaches only the reference row, nothing here applies it to the
        // file. A test that depends on the time on disk sets it itself with setModificationTime.
        const QString path = dir.writeFile(relative, contents);
        return addRef(space, path, type, contents.size(), mtime);
    }

    // Adds a row without touching the disk, so a test can describe a file wrongly on purpose: a
    // size that does not match, no size at all, a folder, a link or a trashed reference. Original
    // and current path start out equal.
    QString addRef(const QString &space, const QString &path, FileType type, std::optional<qint64> size,
                   std::optional<qint64> mtime, FileRefRecord::Status status = FileRefRecord::Status::Ok)
    {
        FileRefRecord record;
        record.id = newIdentifier();
        record.sessionId = space;
        record.originalPath = path;
        record.currentPath = path;
        record.fileType = type;
        record.status = status;
        record.sizeBytes = size;
        record.mtime = mtime;
        queue->write([&](Database &db) { record.insert(db); });
        return record.id;
    }

    // Stands for a refreshed reference after a file changed. The id must exist and its row must
    // have a time, since both optionals are dereferenced unchecked.
    void setSize(const QString &refId, qint64 size)
    {
        queue->write([&](Database &db) {
            FileRefRecord record = *FileRefRecord::fetchOne(db, refId);
            record.sizeBytes = size;
            // Moving the time by one makes the row differ from before even when the size stays the
            // same, as in the test that passes the broken picture's old size to have it tried
            // again.
            record.mtime = *record.mtime + 1;
            record.update(db);
        });
    }

    /// A scanner whose content hasher counts the files it opens and whose pictures come from `pictures`.
    RelationScanner scanner(std::function<bool()> shouldContinue = [] { return true; },
                            RelationScanner::Config config = {})
    {
        // Both callbacks capture the fixture and look up `pictures` and `beforeHashing` when they
        // are called, not when the scanner is built. A test may therefore set or replace them
        // between passes, but the scanner must not outlive the fixture.
        return RelationScanner(
            queue, config, std::move(shouldContinue),
            [this](const QString &path, FileType type) -> std::optional<PerceptualHash> {
                ++pictureRequests;
                // With no picture function set, each request is counted and answered with no hash,
                // so tests that are not about pictures need no setup.
                return pictures ? pictures(path, type) : std::nullopt;
            },
            [this](const QString &path, qint64 expectedSize) {
                // Counted before the hook and the hash, so a file whose hashing then fails still
                // counts as opened.
                ++opens;
                // The hook runs after the scanner has chosen the file but before the first byte is
                // hashed, which lets a test change the file in that gap.
                if (beforeHashing)
                    beforeHashing(path);
                return RelationScanner::streamingSHA256(path, expectedSize);
            });
    }

    // Without a kind, groups of all kinds are returned; tests compare two such lists to show that
    // a pass left the stored groups alone.
    QList<RelationStore::GroupWithMembers> groups(std::optional<Kind> kind = std::nullopt)
    {
        return RelationStore(queue).allGroups(kind);
    }

    /// "content_hashes" as text rows, in key order.
    QStringList storedContentHashes()
    {
        return queue->read([](Database &db) {
            // Joins the identity of the file on disk (device and inode), its size, its time and
            // the digest into one text per row, so a change in any one of them makes two snapshots
            // unequal. The digest is a blob, hence hex().
            return db.fetchTexts(QStringLiteral("SELECT device || ':' || inode || ':' || size_bytes || ':' || mtime_ns "
                                                "|| ':' || hex(sha256) FROM content_hashes ORDER BY device, inode"));
        });
    }

    QString refAt(const QString &path)
    {
        return queue->read([&](Database &db) {
            // Gives a null string when no reference has this path, because value(0) on an empty
            // list returns a default-constructed element.
            return db.fetchTexts(QStringLiteral("SELECT id FROM file_refs WHERE current_path = ?"), {path}).value(0);
        });
    }

    static QStringList sorted(QStringList ids)
    {
        ids.sort();
        return ids;
    }

    // Sorted, so that a comparison does not depend on the order in which the members were stored.
    // The expected side goes through sorted() for the same reason.
    static QStringList memberIds(const RelationStore::GroupWithMembers &group)
    {
        QStringList ids;
        for (const RelationMemberRecord &member : group.members)
            ids.append(member.refId);
        ids.sort();
        return ids;
    }

    // A fixed moment instead of the clock, so created and updated times can be compared for
    // equality. Tests add seconds to it to tell a later pass from the first.
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    test::TempDir dir;
    QString spaceA;
    QString spaceB;
    // Atomic because a pass may use helper threads, and one test runs two passes at once from
    // threads of its own.
    std::atomic<int> opens = 0;
    std::atomic<int> pictureRequests = 0;
    std::function<void(const QString &)> beforeHashing;
    std::function<std::optional<PerceptualHash>(const QString &, FileType)> pictures;
};

// Covers the three detectors in one pass, then repeats the pass to show that it is stable. The
// file sizes are 15, 15, 11, 20, 22 and 6 bytes, so the two reports are the one pair of equal size
// and the other four files need no hashing.
TEST_F(RelationScannerTest, APassFindsDuplicatesAcrossSpacesAVersionClusterAndAFileSetAndTheNextReadsNothing)
{
    const QString report = addFile(spaceA, QStringLiteral("a/report.pdf"), "the same report", FileType::Doc);
    const QString reportCopy = addFile(spaceB, QStringLiteral("b/report copy.pdf"), "the same report", FileType::Doc);
    const QString planOld = addFile(spaceA, QStringLiteral("a/plan v1.txt"), "first draft", FileType::Doc, 100);
    const QString planNew = addFile(spaceA, QStringLiteral("a/plan v2.txt"), "second, longer draft", FileType::Doc, 200);
    const QString raw = addFile(spaceB, QStringLiteral("b/IMG_0001.CR2"), "raw bytes of one photo", FileType::Image);
    const QString xmp = addFile(spaceB, QStringLiteral("b/IMG_0001.XMP"), "<xmp/>", FileType::Other);
    // Not scanned: no size, and a trashed reference.
    addRef(spaceA, dir.writeFile(QStringLiteral("a/unsized.txt"), "x"), FileType::Doc, std::nullopt, 1);
    // Holds the same 15 bytes as the two reports. If trashed references were scanned, the
    // duplicate group would have three members and three files would be opened.
    addRef(spaceA, dir.writeFile(QStringLiteral("a/trashed.pdf"), "the same report"), FileType::Doc, 15, 1,
           FileRefRecord::Status::Trashed);

    // Six references scanned, one duplicate group, one version cluster and one file set; the zeros
    // are the proposals and the removed stale groups.
    const RelationScanner::Summary expected{6, 1, 1, 0, 1, 0};
    EXPECT_EQ(scanner().runDetectionPass(now), expected);
    EXPECT_EQ(opens, 2); // only the two files of equal size

    const auto stored = groups();
    ASSERT_EQ(stored.size(), 3);
    for (const auto &group : stored) {
        EXPECT_EQ(group.group.status, Status::Asserted);
        EXPECT_EQ(group.group.createdBy, QStringLiteral("engine"));
        EXPECT_EQ(group.group.createdAt, now);
    }
    const auto duplicates = groups(Kind::Duplicate);
    ASSERT_EQ(duplicates.size(), 1);
    EXPECT_EQ(memberIds(duplicates.front()), sorted({report, reportCopy}));
    const auto clusters = groups(Kind::VersionCluster);
    ASSERT_EQ(clusters.size(), 1);
    EXPECT_EQ(memberIds(clusters.front()), sorted({planOld, planNew}));
    const auto sets = groups(Kind::FileSet);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(memberIds(sets.front()), sorted({raw, xmp}));

    // Nothing changed: every content hash comes from the stored ones, and the groups are left as they were.
    opens = 0;
    // With the shared caches dropped, the second pass can avoid opening files only by using the
    // hashes the first pass stored in the database.
    RelationScanner::clearCaches();
    EXPECT_EQ(scanner().runDetectionPass(now.addSecs(60)), expected);
    EXPECT_EQ(opens, 0);
    const auto again = groups();
    ASSERT_EQ(again.size(), 3);
    for (qsizetype i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].group.id, stored[i].group.id);
        // The second pass ran with a time 60 seconds later, so an update time still equal to `now`
        // shows that the existing rows were not written again.
        EXPECT_EQ(again[i].group.updatedAt, now);
    }
}

// A pass that is refused at its first question throws instead of returning an empty summary, so a
// caller cannot mistake a cancelled pass for one that found nothing.
TEST_F(RelationScannerTest, CancelledBeforeTheStartReadsAndWritesNothing)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    EXPECT_THROW(scanner([] { return false; }).runDetectionPass(now), RelationScanner::Cancelled);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(groups().isEmpty());
}

// Sets up work of each sort before cancelling: a group gone stale, an unchanged pair, a new pair
// and a new file set. A pass stopped halfway must leave none of these changes behind, whichever it
// had reached.
TEST_F(RelationScannerTest, APassCancelledWhileItWritesWritesNothing)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    addFile(spaceA, QStringLiteral("z1.bin"), "other");
    const QString z2 = addFile(spaceB, QStringLiteral("z2.bin"), "other");
    ASSERT_EQ(scanner().runDetectionPass(now).duplicateGroups, 2);
    // Leaves z1.bin alone in its content, so the next complete pass has one group to remove. The
    // snapshots are taken after this deletion, so they describe the state a cancelled pass must
    // preserve.
    queue->write([&](Database &db) { FileRefRecord::deleteOne(db, z2); });
    const auto before = groups();
    const auto hashesBefore = storedContentHashes();
    addFile(spaceA, QStringLiteral("IMG_1.CR2"), "raw");
    // Four bytes long, like x.bin and y.bin, but with other contents, so it must not join their
    // duplicate group. Both IMG_1 references have the type Other, so the set is recognised without
    // an image type.
    addFile(spaceA, QStringLiteral("IMG_1.XMP"), "xmp!");
    addFile(spaceA, QStringLiteral("w1.bin"), "third pair");
    addFile(spaceB, QStringLiteral("w2.bin"), "third pair");

    // Each case lets the pass start and store some of its relations, then stops it.
    for (const int allowed : {2, 3, 4}) {
        SCOPED_TRACE(allowed);
        int asked = 0;
        // The counter is raised before it is compared: with 2 allowed, the first two questions are
        // answered yes and the third stops the pass.
        EXPECT_THROW(scanner([&] { return ++asked <= allowed; }).runDetectionPass(now.addSecs(60)),
                     RelationScanner::Cancelled);
        EXPECT_EQ(groups(), before);
        EXPECT_EQ(storedContentHashes(), hashesBefore);
    }
    // A complete pass afterwards still finds everything to do: the z group removed, the x/y and
    // w1/w2 pairs, and the raw file with its sidecar. None of the cancelled attempts was
    // remembered as done.
    const RelationScanner::Summary summary = scanner().runDetectionPass(now);
    EXPECT_EQ(summary.removedStale, 1);
    EXPECT_EQ(summary.duplicateGroups, 2);
    EXPECT_EQ(summary.fileSetGroups, 1);
}

// Shows that groups and content hashes are committed together. The groups are written before the
// hashes, so without one shared transaction they would remain after the hashes were refused.
TEST_F(RelationScannerTest, AStoreFailureInsideThePassRollsTheWholePassBack)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    // The content hashes are written last in the pass's transaction: a table that refuses them fails the pass.
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_hashes BEFORE INSERT ON content_hashes "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    });
    EXPECT_ANY_THROW(scanner().runDetectionPass(now));
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(storedContentHashes().isEmpty());

    queue->write([](Database &db) { db.execute(QStringLiteral("DROP TRIGGER refuse_hashes")); });
    // The same files are scanned again once writing works. Both the group and the two hashes have
    // to appear, so the failed pass must not leave the scanner believing they were already stored.
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 1);
    EXPECT_EQ(groups(Kind::Duplicate).size(), 1);
    EXPECT_EQ(storedContentHashes().size(), 2);
}

// Sets the handling of one bad relation apart from the failure of a whole pass: here each relation
// stands or falls alone, and the error does not reach the caller.
TEST_F(RelationScannerTest, ARelationThatCannotBeWrittenIsSkippedAndTheRestOfThePassIsStored)
{
    const QString refused = addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    const QString kept1 = addFile(spaceA, QStringLiteral("z1.bin"), "other");
    const QString kept2 = addFile(spaceB, QStringLiteral("z2.bin"), "other");
    // The second member row of the first group fails: its group row and first member must not stay behind.
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_member BEFORE INSERT ON relation_members WHEN NEW.ref_id = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(refused));
    });
    const RelationScanner::Summary summary = scanner().runDetectionPass(now);
    // The summary counts what was found, not what could be stored: two groups here, although only
    // one of them reaches the database.
    EXPECT_EQ(summary.duplicateGroups, 2);
    const auto stored = groups();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(memberIds(stored.front()), sorted({kept1, kept2}));
    // The hashes of all four files are kept, including those of the pair whose group was refused,
    // since the contents were read correctly.
    EXPECT_EQ(storedContentHashes().size(), 4);
}

// Each bad file has a reference that says 10 bytes, like the good pair, but fails in its own way:
// deleted, a folder, a symbolic link, grown or shrunk. None of them may stop the pass or end up in
// the duplicate group.
TEST_F(RelationScannerTest, BadFilesAreSkippedAndThePassGoesOn)
{
    // Equal sizes everywhere, so every one of them is a hashing candidate.
    const QString good1 = addFile(spaceA, QStringLiteral("good1.bin"), "0123456789");
    const QString good2 = addFile(spaceA, QStringLiteral("good2.bin"), "0123456789");
    const QString gone = addFile(spaceA, QStringLiteral("gone.bin"), "0123456789");
    QFile::remove(dir.filePath(QStringLiteral("gone.bin")));
    const QString folder = dir.makeDir(QStringLiteral("folder.bin"));
    addRef(spaceA, folder, FileType::Other, 10, 1);
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    // The link leads to good1.bin and would read as the same ten bytes. It must not count as a
    // copy, because it is the same file reached by another name.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("good1.bin")), link));
    addRef(spaceA, link, FileType::Other, 10, 1);
    const QString grows = addFile(spaceA, QStringLiteral("grows.bin"), "0123456789");
    const QString shrunk = addFile(spaceB, QStringLiteral("shrunk.bin"), "0123456789");
    // The row still says 10 bytes while the file now has 5, so the mismatch is found without
    // opening the file.
    dir.writeFile(QStringLiteral("shrunk.bin"), "short");
    // A file that grows while the pass reads it.
    beforeHashing = [](const QString &path) {
        if (path.endsWith(QLatin1String("grows.bin"))) {
            QFile file(path);
            if (file.open(QIODevice::Append))
                file.write("more");
        }
    };

    const RelationScanner::Summary summary = scanner().runDetectionPass(now);
    // Skipped files still count as scanned: two good, one gone, one folder, one link, one grown
    // and one shrunk make seven.
    EXPECT_EQ(summary.scannedRefs, 7);
    EXPECT_EQ(summary.duplicateGroups, 1);
    const auto duplicates = groups(Kind::Duplicate);
    ASSERT_EQ(duplicates.size(), 1);
    EXPECT_EQ(memberIds(duplicates.front()), sorted({good1, good2}));
    // Only the two good files and the one that grew were opened; the others failed the size test first.
    EXPECT_EQ(opens, 3);
    Q_UNUSED(gone);

    // Nothing was cached for the file that grew: once its reference is refreshed, the next pass reads it again.
    beforeHashing = nullptr;
    // Ten bytes plus the four appended ones. The row now agrees with the disk again, but no other
    // reference has 14 bytes yet, so the file is no candidate for hashing.
    setSize(grows, 14);
    setSize(shrunk, 5);
    opens = 0;
    scanner().runDetectionPass(now);
    EXPECT_EQ(opens, 0); // grows.bin (14) and shrunk.bin (5) now have sizes of their own
    // Fourteen bytes, the same as grows.bin now holds, so the two become candidates together and
    // both are opened. The hashes of the good pair are still valid, which keeps the count at 2.
    dir.writeFile(QStringLiteral("shrunk.bin"), "0123456789more");
    setSize(shrunk, 14);
    scanner().runDetectionPass(now);
    EXPECT_EQ(opens, 2);
}

// The limit is inclusive: files of 64 bytes are left out with a limit of 63 and hashed with a
// limit of 64. Files above the limit are not opened at all, so copies among them go unreported.
TEST_F(RelationScannerTest, OnlyFilesUpToTheLimitAreHashed)
{
    addFile(spaceA, QStringLiteral("big1.bin"), QByteArray(64, 'x'));
    addFile(spaceB, QStringLiteral("big2.bin"), QByteArray(64, 'x'));
    RelationScanner::Config config;
    config.largeFileHashThreshold = 63;
    EXPECT_EQ(scanner([] { return true; }, config).runDetectionPass(now).duplicateGroups, 0);
    EXPECT_EQ(opens, 0);
    config.largeFileHashThreshold = 64;
    EXPECT_EQ(scanner([] { return true; }, config).runDetectionPass(now).duplicateGroups, 1);
}

// A stored hash is tied to the file's identity, size and time on disk. The cases build on each
// other: the third one relies on the 65-byte contents that the second one left in both files.
TEST_F(RelationScannerTest, StoredContentHashesFollowTheFilesVersions)
{
    const QByteArray same(64, 's');
    const QString first = addFile(spaceA, QStringLiteral("first.bin"), same);
    addFile(spaceB, QStringLiteral("second.bin"), same);
    const QString firstPath = dir.filePath(QStringLiteral("first.bin"));
    // Pins the time to a known nanosecond, so the first case can move it by exactly one.
    ASSERT_TRUE(setModificationTime(firstPath, 1'600'000'000, 1));
    ASSERT_EQ(scanner().runDetectionPass(now).duplicateGroups, 1);
    ASSERT_EQ(storedContentHashes().size(), 2);

    // Each change of a file's version makes the pass read that file again, and only it.
    const QString secondPath = dir.filePath(QStringLiteral("second.bin"));
    const QString second = refAt(secondPath);
    const QByteArray longer = same + "x";
    const struct
    {
        const char *name;
        std::function<void()> change;
        QStringList read;
    } cases[] = {
        {"time moved by a nanosecond", [&] { ASSERT_TRUE(setModificationTime(firstPath, 1'600'000'000, 2)); },
         {firstPath}},
        {"size changed, both files still equal",
         [&] {
             dir.writeFile(QStringLiteral("first.bin"), longer);
             dir.writeFile(QStringLiteral("second.bin"), longer);
             setSize(first, longer.size());
             // Both files and both rows grow from 64 to 65 bytes. Changing one alone would leave
             // two different sizes and no pair to hash.
             setSize(second, longer.size());
         },
         {firstPath, secondPath}},
        {"replaced by another file of the same size and time",
         [&] {
             const QString replacement = dir.writeFile(QStringLiteral("replacement.bin"), longer);
             struct stat status {};
             ASSERT_EQ(::stat(QFile::encodeName(firstPath).constData(), &status), 0);
             ASSERT_TRUE(setModificationTime(replacement, status.st_mtim.tv_sec, status.st_mtim.tv_nsec));
             // Renaming over the old path keeps the path but brings in another inode. Contents,
             // size and time are equal, so the file's identity is the one sign that it was
             // replaced.
             ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(firstPath).constData()),
                       0);
         },
         {firstPath}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = storedContentHashes();
        // The ASSERT macros inside the change functions return from the function, not from the
        // test. After a failed change the loop still runs its pass, and further failures may
        // follow from the first.
        c.change();
        QStringList read;
        beforeHashing = [&](const QString &path) { read.append(path); };
        EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 1);
        read.sort();
        EXPECT_EQ(read, sorted(c.read));
        // Still two rows although at least one file has a new version: the outdated row goes when
        // the new one is stored, so the table does not grow with each change.
        EXPECT_EQ(storedContentHashes().size(), 2);
        EXPECT_NE(storedContentHashes(), before);
        // The next pass reads nothing.
        read.clear();
        scanner().runDetectionPass(now);
        EXPECT_TRUE(read.isEmpty());
    }

    // A file that is no longer a hashing candidate loses its stored hash.
    dir.writeFile(QStringLiteral("first.bin"), longer + "longer");
    // 65 + 6 = 71 bytes against 65 for second.bin. With the sizes apart neither file is a
    // candidate, so the untouched second file loses its stored hash as well.
    setSize(first, longer.size() + 6);
    scanner().runDetectionPass(now);
    EXPECT_TRUE(storedContentHashes().isEmpty());
}

// Equal size alone does not lead to a full read: the starts of the files are compared first.
// late.bin differs at index 9999 and passes that test, so it is read whole and told apart by its
// hash. early.bin differs at index 0 and is never passed to the hasher.
TEST_F(RelationScannerTest, OnlyFilesWhoseFirstBytesMatchAreReadWhole)
{
    const qint64 length = 10'000;
    QByteArray base(length, 'a');
    QByteArray lateDifference = base;
    lateDifference[length - 1] = 'z';
    QByteArray earlyDifference = base;
    earlyDifference[0] = 'z';
    addFile(spaceA, QStringLiteral("base.bin"), base);
    addFile(spaceA, QStringLiteral("late.bin"), lateDifference);
    addFile(spaceA, QStringLiteral("early.bin"), earlyDifference);
    addFile(spaceA, QStringLiteral("copy.bin"), base);
    std::vector<QString> read;
    beforeHashing = [&](const QString &path) { read.push_back(QFileInfo(path).fileName()); };
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 1);
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<QString>{QStringLiteral("base.bin"), QStringLiteral("copy.bin"),
                                         QStringLiteral("late.bin")}));
    const auto duplicates = groups(Kind::Duplicate);
    ASSERT_EQ(duplicates.size(), 1);
    // The evidence names the content by its SHA-256.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(duplicates.front().group.evidence->contains(expected));
    // The key is built from the size and the digest, here duplicate:10000: followed by the hex
    // digits. It depends on the content alone and not on the member ids.
    EXPECT_EQ(duplicates.front().group.naturalKey, QStringLiteral("duplicate:%1:%2").arg(length).arg(expected));
}

// The file y.bin is still on disk; only its reference is deleted. That leaves x.bin without a
// partner, and a group that no pass finds any more is removed and counted.
TEST_F(RelationScannerTest, StaleGroupsAreRemovedWhenTheirFilesGo)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    const QString y = addFile(spaceB, QStringLiteral("y.bin"), "same");
    scanner().runDetectionPass(now);
    ASSERT_EQ(groups().size(), 1);
    queue->write([&](Database &db) { FileRefRecord::deleteOne(db, y); });
    const RelationScanner::Summary summary = scanner().runDetectionPass(now);
    EXPECT_EQ(summary.duplicateGroups, 0);
    EXPECT_EQ(summary.removedStale, 1);
    EXPECT_TRUE(groups().isEmpty());
}

// Pictures whose names differ only by a date are offered as a proposal when they look alike, not
// asserted as a fact. The test then follows the proposal through a repeated pass and through a
// dismissal.
TEST_F(RelationScannerTest, DatedPicturesAreProposedAndADismissalIsFinal)
{
    const QString first = addFile(spaceA, QStringLiteral("方案 2024-03-05.png"), QByteArray(1000, 'a'), FileType::Image, 1);
    // 1200 bytes against 1000, so the two pictures cannot be duplicates, and the only relation
    // left to find is the version cluster.
    const QString second = addFile(spaceA, QStringLiteral("方案 2024-03-12.png"), QByteArray(1200, 'b'), FileType::Image, 2);
    // The same hash for any path makes the two pictures count as alike without decoding anything.
    pictures = [](const QString &, FileType) { return std::optional<PerceptualHash>(PerceptualHash{42}); };

    RelationScanner::Summary summary = scanner().runDetectionPass(now);
    EXPECT_EQ(summary.proposedVersionClusters, 1);
    EXPECT_EQ(pictureRequests, 2);
    auto proposals = groups(Kind::VersionCluster);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals.front().group.status, Status::Proposed);
    EXPECT_EQ(memberIds(proposals.front()), sorted({first, second}));

    // The perceptual hashes are cached too.
    pictureRequests = 0;
    EXPECT_EQ(scanner().runDetectionPass(now).proposedVersionClusters, 1);
    EXPECT_EQ(pictureRequests, 0);

    ASSERT_TRUE(RelationStore(queue).resolveProposal(proposals.front().group.id, RelationStore::ProposalDecision::Dismiss,
                                                     now, [] { return true; }));
    summary = scanner().runDetectionPass(now);
    // The dismissed group is neither proposed anew nor treated as stale. Its row has to stay,
    // because it is what records the decision for later passes.
    EXPECT_EQ(summary.proposedVersionClusters, 0);
    EXPECT_EQ(summary.removedStale, 0);
    proposals = groups(Kind::VersionCluster);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals.front().group.status, Status::Dismissed);
}

// Bounds the effort spent on a broken picture: three attempts for one version of the file, then no
// more until the file changes.
TEST_F(RelationScannerTest, APictureThatCannotBeMadeIsTriedThreeTimesPerFileVersion)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString goodPath = dir.filePath(QStringLiteral("方案 2024-03-05.png"));
    ASSERT_TRUE(image.save(goodPath, "PNG"));
    // The size of the good picture also becomes the size of the broken one. The bytes differ after
    // the signature, so equal sizes do not make the two duplicates.
    const qint64 size = QFileInfo(goodPath).size();
    addRef(spaceA, goodPath, FileType::Image, size, 1);
    // Begins with the eight signature bytes of a PNG and continues with filler, so it looks like a
    // PNG at the start but cannot be decoded.
    const QString broken = addFile(spaceA, QStringLiteral("方案 2024-03-12.png"),
                                   QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size - 8, 'x'), FileType::Image, 2);
    // The real provider, through the helper process: the broken picture has no hash, the pass goes on. The time
    // limit leaves a sanitizer build's helper on a loaded machine ample room for the good picture.
    pictures = [](const QString &path, FileType type) {
        return PerceptualHashProvider::hash(path, type, std::chrono::milliseconds(60000));
    };
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(scanner().runDetectionPass(now).proposedVersionClusters, 0);
    // The good picture came from the cache after the first pass; the broken one was tried three times.
    EXPECT_EQ(pictureRequests, 1 + 3);
    // A new version of the file is tried again.
    setSize(broken, size);
    pictureRequests = 0;
    scanner().runDetectionPass(now);
    EXPECT_EQ(pictureRequests, 1);
}

// Runs one pass, applies one change and runs a second pass, for changes that create, end or
// convert a relation. The summary and the stored groups are both checked, because a pass that
// wrongly reused old findings could be right in one and wrong in the other.
TEST_F(RelationScannerTest, APassAfterAChangeFindsWhatTheChangeMade)
{
    // A pass over exactly the items and hashes of the last one takes the last findings; any change in between must
    // be seen, whichever detector it concerns.
    struct Case
    {
        const char *name;
        std::function<void(DatabaseQueue &, const QString &x, const QString &y)> change;
        int duplicates;
        int clusters;
        int fileSets;
    };
    // Keeps disk and row in step: the new contents are written first, then the new size and a
    // moved time are recorded.
    const auto rewrite = [](DatabaseQueue &q, const QString &refId, const QByteArray &contents) {
        q.write([&](Database &db) {
            FileRefRecord record = *FileRefRecord::fetchOne(db, refId);
            QFile file(record.currentPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(contents), contents.size());
            // QFile buffers what it writes; closing flushes it, so the bytes are on disk before
            // the next pass looks at them.
            file.close();
            record.sizeBytes = contents.size();
            record.mtime = *record.mtime + 1;
            record.update(db);
        });
    };
    // Moves the file within its folder and updates the row's path only; size and time are kept.
    // QFile::rename refuses to overwrite, so the target name must be free.
    const auto rename = [](DatabaseQueue &q, const QString &refId, const QString &name) {
        q.write([&](Database &db) {
            FileRefRecord record = *FileRefRecord::fetchOne(db, refId);
            const QString path = QFileInfo(record.currentPath).dir().filePath(name);
            ASSERT_TRUE(QFile::rename(record.currentPath, path));
            record.currentPath = path;
            record.update(db);
        });
    };
    const Case cases[] = {
        {"nothing changed", [](DatabaseQueue &, const QString &, const QString &) {}, 1, 0, 0},
        {"same size, other bytes",
         [&](DatabaseQueue &q, const QString &, const QString &y) { rewrite(q, y, "SAME"); }, 0, 0, 0},
        {"the time alone (the stored hash no longer holds, the file is read again)",
         [](DatabaseQueue &q, const QString &, const QString &y) {
             q.write([&](Database &db) {
                 FileRefRecord record = *FileRefRecord::fetchOne(db, y);
                 record.mtime = *record.mtime + 1;
                 record.update(db);
             });
         },
         1, 0, 0},
        {"changed and renamed into two versions",
         [&](DatabaseQueue &q, const QString &x, const QString &y) {
             // Makes y 20 bytes long against 4 for x, which ends the duplicate relation. The new
             // names then carry the version numbers that form a cluster.
             rewrite(q, y, "second, longer draft");
             rename(q, x, QStringLiteral("plan v1.txt"));
             rename(q, y, QStringLiteral("plan v2.txt"));
         },
         0, 1, 0},
        {"renamed into a photo and its sidecar",
         [&](DatabaseQueue &q, const QString &x, const QString &y) {
             // The contents stay equal while the names now form a set, so the same two files
             // belong to two groups of different kinds.
             rename(q, x, QStringLiteral("IMG_0007.CR2"));
             rename(q, y, QStringLiteral("IMG_0007.XMP"));
         },
         1, 0, 1},
        {"the reference gone",
         [](DatabaseQueue &q, const QString &, const QString &y) {
             q.write([&](Database &db) { FileRefRecord::deleteOne(db, y); });
         },
         0, 0, 0},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty database, and SetUp then migrates it, renews the space
        // ids and clears the caches. The temporary folder stays the same, so each case gets a
        // subfolder of its own.
        queue = DatabaseQueue::openInMemory();
        SetUp();
        const QString folder = QStringLiteral("case%1").arg(index++);
        const QString x = addFile(spaceA, folder + QStringLiteral("/x.bin"), "same");
        const QString y = addFile(spaceA, folder + QStringLiteral("/y.bin"), "same");
        const RelationScanner::Summary first = scanner().runDetectionPass(now);
        ASSERT_EQ(first.duplicateGroups, 1);
        c.change(*queue, x, y);
        const RelationScanner::Summary second = scanner().runDetectionPass(now.addSecs(60));
        EXPECT_EQ(second.duplicateGroups, c.duplicates);
        EXPECT_EQ(second.versionClusters, c.clusters);
        EXPECT_EQ(second.fileSetGroups, c.fileSets);
        EXPECT_EQ(groups(Kind::Duplicate).size(), c.duplicates);
        EXPECT_EQ(groups(Kind::VersionCluster).size(), c.clusters);
        EXPECT_EQ(groups(Kind::FileSet).size(), c.fileSets);
    }
}

// A failed picture is a result that may change without the files changing, so a pass that had one
// cannot serve as the answer for the next.
TEST_F(RelationScannerTest, APictureMadeOnALaterPassOverUnchangedFilesIsProposed)
{
    // Nothing changed on disk, but the picture that could not be made on the first pass is made on the second: the
    // second pass must not take the first one's findings.
    addFile(spaceA, QStringLiteral("方案 2024-03-05.png"), QByteArray(1000, 'a'), FileType::Image, 1);
    addFile(spaceA, QStringLiteral("方案 2024-03-12.png"), QByteArray(1200, 'b'), FileType::Image, 2);
    bool pictureWorks = false;
    pictures = [&](const QString &, FileType) {
        return pictureWorks ? std::optional<PerceptualHash>(PerceptualHash{42}) : std::nullopt;
    };
    EXPECT_EQ(scanner().runDetectionPass(now).proposedVersionClusters, 0);
    EXPECT_EQ(pictureRequests, 1); // the first picture failed: the pair cannot be alike
    EXPECT_TRUE(groups(Kind::VersionCluster).isEmpty());
    pictureWorks = true;
    EXPECT_EQ(scanner().runDetectionPass(now).proposedVersionClusters, 1);
    // One request from the first pass and two from the second: the failed picture is tried again,
    // and the other one is asked for the first time now that the pair can still be alike.
    EXPECT_EQ(pictureRequests, 3);
    // Now every answer comes from the cache, and the findings stand.
    EXPECT_EQ(scanner().runDetectionPass(now).proposedVersionClusters, 1);
    EXPECT_EQ(pictureRequests, 3);
    EXPECT_EQ(groups(Kind::VersionCluster).size(), 1);
}

// Covers what is remembered about the start of a file, as opposed to the hash of the whole file.
// Two unchanged passes come first, so that anything kept about those bytes is in place before the
// change.
TEST_F(RelationScannerTest, FilesOfOneSizeThatDifferedAtTheStartAreComparedAgainOnceOneChanges)
{
    // Their first bytes differ, so neither is hashed; what the pass learnt of those bytes must not outlive a change.
    const QString x = addFile(spaceA, QStringLiteral("x.bin"), "aaaa-1");
    const QString y = addFile(spaceA, QStringLiteral("y.bin"), "bbbb-1");
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 0);
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 0);
    EXPECT_EQ(opens, 0);
    // The same bytes as x now, with the same size and a new time.
    const QString yPath = dir.writeFile(QStringLiteral("y.bin"), "aaaa-1");
    ASSERT_TRUE(setModificationTime(yPath, 1'600'000'000, 7));
    // The size is still 6, so the row changes only in its time.
    setSize(y, 6);
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 1);
    // Both files are opened: x.bin has not changed, but it was never hashed either, because its
    // first bytes had ruled it out.
    EXPECT_EQ(opens, 2);
    const auto duplicates = groups(Kind::Duplicate);
    ASSERT_EQ(duplicates.size(), 1);
    EXPECT_EQ(memberIds(duplicates.front()), sorted({x, y}));
}

// Two separate scanner objects run at once over one database, so whatever keeps their passes apart
// cannot belong to a single object.
TEST_F(RelationScannerTest, PassesNeverOverlap)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    addFile(spaceA, QStringLiteral("IMG_1.CR2"), "raw");
    addFile(spaceA, QStringLiteral("IMG_1.XMP"), "xmp!");
    std::mutex lock;
    QList<int> calls;
    const auto shouldContinue = [&](int pass) {
        // Each callback notes the number of its pass. The sleep lies outside the lock and
        // stretches the passes, so that they would interleave visibly if nothing kept them apart.
        return [&, pass] {
            {
                const std::lock_guard guard(lock);
                calls.append(pass);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        };
    };
    std::thread first([&] { scanner(shouldContinue(1)).runDetectionPass(now); });
    std::thread second([&] { scanner(shouldContinue(2)).runDetectionPass(now); });
    first.join();
    second.join();
    ASSERT_FALSE(calls.isEmpty());
    // All checks of one pass come before all checks of the other.
    int switches = 0;
    for (qsizetype i = 1; i < calls.size(); ++i)
        switches += calls.at(i) != calls.at(i - 1) ? 1 : 0;
    // Passes in sequence give a list such as 1 1 1 2 2 2, which has one change of number. An
    // overlap such as 1 1 2 1 2 2 would have three.
    EXPECT_EQ(switches, 1);
}

/// Sets a file's modification time to `seconds` past 1970 (and `nanoseconds`), so that any later write moves it.
bool setModificationTime(const QString &path, qint64 seconds, long nanoseconds)
{
    // utimensat takes the access time first and the modification time second; both are set alike.
    // The call follows a symbolic link and changes its target.
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Changes bytes without replacing the file: the inode stays, and so does the length as long as
// offset plus byte count lies within it. The file must already exist, and a short write counts as
// failure. The write moves the modification time, so a test that needs a certain time sets it
// afterwards.
bool overwriteInPlace(const QString &path, qint64 offset, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
    ::close(fd);
    return written;
}

// The contents span three blocks of 1,048,576 bytes, and the hook fires after the first. One case
// changes bytes still to be read, one bytes already read, and one nothing but the time.
TEST(RelationScannerHashing, AFileThatChangesWhileItIsHashedGivesNoHash)
{
    test::TempDir dir;
    const qint64 block = 1'048'576;
    QByteArray contents(3 * block, 'a');
    contents[0] = 'x';
    const QString path = dir.writeFile(QStringLiteral("changing.bin"), contents);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex());

    // Each change happens after the first block was hashed and keeps the file's length.
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> change;
        bool keepsHash;
    } cases[] = {
        {"untouched", [](const QString &) { return true; }, true},
        {"bytes not read yet rewritten", [&](const QString &p) { return overwriteInPlace(p, 2 * block, "zz"); }, false},
        {"bytes already read rewritten", [](const QString &p) { return overwriteInPlace(p, 0, "y"); }, false},
        {"only the time moved by a nanosecond",
         [](const QString &p) { return setModificationTime(p, 1'600'000'000, 2); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.writeFile(QStringLiteral("changing.bin"), contents);
        // Pins the time before each case, so that any write during the hashing moves it away from
        // a known value.
        ASSERT_TRUE(setModificationTime(path, 1'600'000'000, 1));
        bool changed = false;
        const std::optional<QString> hash =
            RelationScanner::streamingSHA256(path, contents.size(), [&](qint64 bytesRead) {
                if (bytesRead == block && !changed)
                    changed = c.change(path);
            });
        // Guards the test itself: if the hook were never called with exactly one block read, no
        // change would happen and the cases would prove nothing.
        ASSERT_TRUE(changed);
        if (c.keepsHash) {
            ASSERT_TRUE(hash.has_value());
            EXPECT_EQ(*hash, expected);
        } else {
            EXPECT_FALSE(hash.has_value()) << hash->toStdString();
        }
    }
}

// Takes the check for files changing under the hasher through a complete pass, where an outdated
// hash would turn into a false duplicate group.
TEST_F(RelationScannerTest, TwoFilesAreNoDuplicatesWhenOneWasWrittenWhileItWasHashed)
{
    // Both files hold the same bytes when the pass begins; one is changed while it is read, past the block the
    // pass has already hashed, so a hash of what was read would call them identical.
    const qint64 block = 1'048'576;
    const QByteArray contents(2 * block, 'd');
    const QString first = addFile(spaceA, QStringLiteral("first.bin"), contents);
    const QString second = addFile(spaceA, QStringLiteral("second.bin"), contents);
    const QString secondPath = dir.filePath(QStringLiteral("second.bin"));
    ASSERT_TRUE(setModificationTime(secondPath, 1'600'000'000, 1));
    bool written = false;
    RelationScanner::Config config;
    // The files are two blocks long, so a limit of four blocks makes them eligible for hashing
    // whatever the default limit is.
    config.largeFileHashThreshold = 4 * block;
    RelationScanner scanner(
        queue, config, [] { return true; }, [](const QString &, FileType) { return std::nullopt; },
        [&](const QString &path, qint64 expectedSize) {
            return RelationScanner::streamingSHA256(path, expectedSize, [&](qint64 bytesRead) {
                if (path == secondPath && bytesRead == block && !written)
                    written = overwriteInPlace(secondPath, block + 10, "changed");
            });
        });
    scanner.runDetectionPass(now);
    // Without this, an empty result could also mean that second.bin was never hashed and so never
    // changed.
    ASSERT_TRUE(written);
    EXPECT_TRUE(groups(Kind::Duplicate).isEmpty());
    Q_UNUSED(first);
    Q_UNUSED(second);
}

// Runs a pass twice to reach the unchanged state, then changes one thing on disk or in the
// database. Some cases alter what the pass reads, others what it wrote earlier; a third pass has
// to restore or correct the stored groups.
TEST_F(RelationScannerTest, AnUnchangedPassReadsNothingAndEveryChangeSinceIsSeen)
{
    struct Case
    {
        const char *name;
        // Gets the id of y's reference and the path of its file, so that a case can act on the row
        // or on the disk alone.
        std::function<void(const QString &y, const QString &yPath)> change;
        /// Members of the duplicate group the pass after the change stores; 0 for none.
        int duplicateMembers;
    };
    const Case cases[] = {
        {"the file rewritten on disk alone, same size",
         [](const QString &, const QString &yPath) {
             // The row is left as it was, so nothing in the database hints at the change. The file
             // now holds "Xame", and only looking at the file itself can show that it no longer
             // matches x.bin.
             ASSERT_TRUE(overwriteInPlace(yPath, 0, "X"));
             ASSERT_TRUE(setModificationTime(yPath, 1'650'000'000, 7));
         },
         0},
        {"the file removed from disk alone", [](const QString &, const QString &yPath) { QFile::remove(yPath); }, 0},
        {"the stored group deleted",
         [&](const QString &, const QString &) {
             // The files and references still match. A pass that trusted its last findings without
             // looking at the stored groups would leave the group out.
             queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM relation_groups")); });
         },
         2},
        {"the stored content hashes deleted",
         [&](const QString &, const QString &) {
             queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM content_hashes")); });
         },
         2},
        {"a reference deleted",
         [&](const QString &y, const QString &) { queue->write([&](Database &db) { FileRefRecord::deleteOne(db, y); }); },
         0},
        {"a third copy added", [&](const QString &, const QString &) { addFile(spaceB, QStringLiteral("w.bin"), "same"); },
         3},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Only the tables are emptied between cases. The shared caches are kept, so each case also
        // shows that findings from the one before do not leak into it.
        queue->write([](Database &db) {
            db.execute(QStringLiteral("DELETE FROM file_refs"));
            db.execute(QStringLiteral("DELETE FROM relation_groups"));
            db.execute(QStringLiteral("DELETE FROM content_hashes"));
        });
        addFile(spaceA, QStringLiteral("x.bin"), "same");
        const QString y = addFile(spaceB, QStringLiteral("y.bin"), "same");
        // The same size as the pair but other bytes, so the passes also have a candidate that
        // belongs to no group.
        addFile(spaceB, QStringLiteral("z.bin"), "diff");
        const QString yPath = dir.filePath(QStringLiteral("y.bin"));

        const RelationScanner::Summary first = scanner().runDetectionPass(now);
        ASSERT_EQ(first.duplicateGroups, 1);
        const auto stored = groups();
        // SQLite counts the rows changed through a connection since it was opened. An equal count
        // after the second pass shows that it wrote nothing, not even rows with the same values.
        const qint64 changes = queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT total_changes()"))->toInt64(); });
        opens = 0;
        EXPECT_EQ(scanner().runDetectionPass(now.addSecs(60)), first);
        EXPECT_EQ(opens, 0);
        EXPECT_EQ(groups(), stored);
        EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT total_changes()"))->toInt64(); }),
                  changes);

        testCase.change(y, yPath);
        scanner().runDetectionPass(now.addSecs(120));
        const auto duplicates = groups(Kind::Duplicate);
        ASSERT_EQ(duplicates.size(), testCase.duplicateMembers > 0 ? 1 : 0);
        if (testCase.duplicateMembers > 0) {
            EXPECT_EQ(duplicates.front().members.size(), testCase.duplicateMembers);
        }
    }
}

// An unchanged pass checks the files the last one looked at on several threads, a few hundred at a time: a change to
// any one of them, early or late among many, is seen all the same.
TEST_F(RelationScannerTest, AnUnchangedPassOverManyFilesSeesAChangeToAnyOfThem)
{
    // Pairs of identical files all of one size, so that every file is looked at: more than two batches of checks.
    constexpr int kPairs = 270;
    QStringList firstOfPair;
    for (int i = 0; i < kPairs; ++i) {
        // Each file has 32 bytes: the number padded to eight digits and 24 filler bytes, for
        // example 00000007 followed by the filler. Numbers below 270 leave the first digit at 0,
        // which the restoring write further down relies on.
        const QByteArray bytes = QByteArray::number(i).rightJustified(8, '0') + QByteArray(24, 'p');
        addFile(spaceA, QStringLiteral("a/%1.bin").arg(i), bytes);
        addFile(spaceB, QStringLiteral("b/%1.bin").arg(i), bytes);
        firstOfPair << dir.filePath(QStringLiteral("a/%1.bin").arg(i));
    }
    RelationScanner::Config config;
    config.workerThreads = 4;
    const RelationScanner::Summary first = scanner([] { return true; }, config).runDetectionPass(now);
    ASSERT_EQ(first.duplicateGroups, kPairs);
    int minute = 1;
    for (const int changed : {0, kPairs / 2, kPairs - 1}) {
        SCOPED_TRACE(changed);
        opens = 0;
        EXPECT_EQ(scanner([] { return true; }, config).runDetectionPass(now.addSecs(60 * minute++)).duplicateGroups,
                  kPairs);
        // The opening pass of a round follows a pass over the same files, so all contents are
        // already known and nothing is opened.
        EXPECT_EQ(opens, 0);
        // The same size, other bytes: only the check of its version on disk can tell.
        ASSERT_TRUE(overwriteInPlace(firstOfPair.at(changed), 0, "X"));
        ASSERT_TRUE(setModificationTime(firstOfPair.at(changed), 1'650'000'000, changed));
        EXPECT_EQ(scanner([] { return true; }, config).runDetectionPass(now.addSecs(60 * minute++)).duplicateGroups,
                  kPairs - 1);
        // Put back as it was, with the time of its pair: the pair is whole again.
        ASSERT_TRUE(overwriteInPlace(firstOfPair.at(changed), 0, "0"));
        ASSERT_TRUE(setModificationTime(firstOfPair.at(changed), 1'700'000'000, 0));
        EXPECT_EQ(scanner([] { return true; }, config).runDetectionPass(now.addSecs(60 * minute++)).duplicateGroups,
                  kPairs);
    }
}

// A failed read must not be remembered as a finding. Nothing on disk or in the database changes
// between the two passes, so the second has only the earlier failure to tell it that work is left.
TEST_F(RelationScannerTest, AFileThatCouldNotBeReadIsReadAgainByTheNextPassOverTheSameFiles)
{
    addFile(spaceA, QStringLiteral("x.bin"), "same");
    addFile(spaceB, QStringLiteral("y.bin"), "same");
    std::atomic<bool> failing = true;
    std::atomic<int> reads = 0;
    const RelationScanner scanner(
        queue, RelationScanner::Config{}, [] { return true; }, [](const QString &, FileType) { return std::nullopt; },
        [&](const QString &path, qint64 expectedSize) -> std::optional<QString> {
            ++reads;
            if (failing)
                return std::nullopt;
            return RelationScanner::streamingSHA256(path, expectedSize);
        });
    EXPECT_EQ(scanner.runDetectionPass(now).duplicateGroups, 0);
    EXPECT_EQ(reads, 2);
    failing = false;
    EXPECT_EQ(scanner.runDetectionPass(now).duplicateGroups, 1);
    // Both files are read again: two failed attempts and two successful ones.
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(storedContentHashes().size(), 2);
}

// First cancels a pass while helper threads are hashing, then lets one finish over the same files.
// The later counts also show what the cancelled pass left behind.
TEST_F(RelationScannerTest, HashingOnSeveralThreadsFindsEveryPairAndACancelledOneWritesNothing)
{
    // Pairs of identical files, and beside each pair a file of the same size whose first bytes differ.
    constexpr int kPairs = 24;
    for (int i = 0; i < kPairs; ++i) {
        // The filler grows with the number, so no two pairs share a size: pair 9 has 115 bytes and
        // pair 10 has 117. Each size therefore holds one pair and its odd file.
        const QByteArray bytes = QByteArray("pair ") + QByteArray::number(i) + QByteArray(100 + i, 'p');
        addFile(spaceA, QStringLiteral("a/%1.bin").arg(i), bytes);
        addFile(spaceB, QStringLiteral("b/%1.bin").arg(i), bytes);
        // Five letters plus the pair's size minus five give the same length. The first letter
        // differs from the pair's, so the file is ruled out without being hashed.
        addFile(spaceB, QStringLiteral("c/%1.bin").arg(i), QByteArray("other") + QByteArray(bytes.size() - 5, 'o'));
    }
    RelationScanner::Config config;
    config.workerThreads = 4;
    // Declares that the hasher may be called from several threads at once. That holds for the one
    // below: it shares only atomics with the test.
    config.contentHasherIsThreadSafe = true;
    std::atomic<int> hashed = 0;
    std::atomic<bool> slow = true;
    const auto hasher = [&](const QString &path, qint64 expectedSize) {
        ++hashed;
        // Slow enough that the pass asks whether to go on before the helpers have read everything.
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return RelationScanner::streamingSHA256(path, expectedSize);
    };
    const auto noPictures = [](const QString &, FileType) { return std::nullopt; };

    // Stopped once a few files were read: the pass throws and leaves the database as it was.
    const RelationScanner stopping(queue, config, [&] { return hashed < 5; }, noPictures, hasher);
    EXPECT_THROW(stopping.runDetectionPass(now), RelationScanner::Cancelled);
    EXPECT_GE(hashed, 5);
    // Helpers already at work may begin a few more files before the stop takes effect, so the
    // count is bounded and not compared to an exact number. Staying under 48 shows that the pass
    // did not read everything first.
    EXPECT_LT(hashed, 2 * kPairs);
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(storedContentHashes().isEmpty());

    hashed = 0;
    slow = false;
    const RelationScanner scanner(queue, config, [] { return true; }, noPictures, hasher);
    EXPECT_EQ(scanner.runDetectionPass(now).duplicateGroups, kPairs);
    // All 48 files are hashed again: what the cancelled pass had read is not carried over.
    EXPECT_EQ(hashed, 2 * kPairs);
    EXPECT_EQ(storedContentHashes().size(), 2 * kPairs);
    for (const auto &group : groups(Kind::Duplicate))
        EXPECT_EQ(group.members.size(), 2);
}

// The evidence of a cluster depends on hashes that may still be in the making when the cluster is
// found. Running with one thread and with four checks that the result does not depend on which
// finishes first.
TEST_F(RelationScannerTest, VersionClustersFoundBesideTheReadingTellWhichMembersAreByteIdentical)
{
    // The clusters are found on a helper while the files are read on others: each must still see its members' hashes.
    constexpr int kFolders = 40;
    QStringList identical;
    for (int i = 0; i < kFolders; ++i) {
        const QByteArray draft = QByteArray("draft ") + QByteArray::number(i) + QByteArray(200 + i, 'd');
        const QString folder = QStringLiteral("f%1/").arg(i);
        addFile(spaceA, folder + QStringLiteral("plan v1.txt"), draft, FileType::Doc, 100);
        addFile(spaceA, folder + QStringLiteral("plan v2.txt"), draft, FileType::Doc, 200);
        // Swaps the first five letters and keeps the length, so v3 has the size of the other two
        // but different first bytes. It belongs to the cluster but not to the byte-identical pair.
        addFile(spaceA, folder + QStringLiteral("plan v3.txt"), QByteArray("other") + draft.mid(5), FileType::Doc, 300);
    }
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // Together with the deletions that follow, this makes the second thread count start cold.
        // Otherwise it could take over the hashes and findings of the first.
        RelationScanner::clearCaches();
        queue->write([](Database &db) {
            db.execute(QStringLiteral("DELETE FROM relation_groups"));
            db.execute(QStringLiteral("DELETE FROM content_hashes"));
        });
        RelationScanner::Config config;
        config.workerThreads = threads;
        config.contentHasherIsThreadSafe = true;
        const RelationScanner::Summary summary = scanner([] { return true; }, config).runDetectionPass(now);
        EXPECT_EQ(summary.versionClusters, kFolders);
        EXPECT_EQ(summary.duplicateGroups, kFolders);
        const auto clusters = groups(Kind::VersionCluster);
        ASSERT_EQ(clusters.size(), kFolders);
        for (const auto &cluster : clusters) {
            ASSERT_TRUE(cluster.group.evidence);
            // The evidence is matched as text, so this also holds the layout in place: compact
            // JSON, and the file names of each identical set in this order.
            EXPECT_TRUE(cluster.group.evidence->contains(QStringLiteral(R"("byteIdentical":[["plan v1.txt","plan v2.txt"]])")))
                << cluster.group.evidence->toStdString();
            EXPECT_EQ(cluster.members.size(), 3);
        }
    }
}

// Uses a database file, because a second connection has to open the same data. The change counter
// of a connection does not include the work of others, so it would not reveal this deletion.
TEST(RelationScannerUnchangedPass, ACommitOfAnotherConnectionIsSeen)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("relations.sqlite"));
    const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue);
    SessionRecord space;
    space.id = newIdentifier();
    space.name = QStringLiteral("Space");
    space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QStringList refs;
    queue->write([&](Database &db) {
        space.insert(db);
        for (const QString &name : {QStringLiteral("x.bin"), QStringLiteral("y.bin")}) {
            FileRefRecord record;
            record.id = newIdentifier();
            record.sessionId = space.id;
            record.originalPath = record.currentPath = dir.writeFile(name, "same");
            record.fileType = FileType::Other;
            record.sizeBytes = 4;
            record.mtime = 1;
            record.insert(db);
            refs.append(record.id);
        }
    });
    RelationScanner::clearCaches();
    const RelationScanner scanner(queue, RelationScanner::Config{}, [] { return true; });
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    ASSERT_EQ(scanner.runDetectionPass(now).duplicateGroups, 1);
    // The repeated pass brings about the state in which the last findings can be reused, which is
    // when a change from elsewhere could go unnoticed.
    ASSERT_EQ(scanner.runDetectionPass(now).duplicateGroups, 1);

    {
        // A connection of its own, closed at the end of the block, so the deletion is committed
        // before the next pass begins.
        const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(path);
        other->write([&](Database &db) { FileRefRecord::deleteOne(db, refs.at(1)); });
    }
    EXPECT_EQ(scanner.runDetectionPass(now).duplicateGroups, 0);
    EXPECT_TRUE(RelationStore(queue).allGroups().isEmpty());
}

// Groups that can be stored are stored even when one among them fails, and the failed one is not
// forgotten. A pass that had a refusal must not count as complete for the passes after it.
TEST_F(RelationScannerTest, ARefusedRelationAmongManyIsStoredByAPassAfterTheRefusalEnds)
{
    // Five pairs; one member row is refused. The others are stored whole, wherever the refused one falls among
    // them, and a later pass over the same files stores the refused one once it is accepted.
    QString refused;
    for (int i = 0; i < 5; ++i) {
        // The contents are 6 to 10 bytes long, one size for each pair, so the pairs cannot be
        // confused with each other.
        const QByteArray bytes = QByteArray("pair ") + QByteArray::number(i) + QByteArray(i, '+');
        const QString first = addFile(spaceA, QStringLiteral("p%1.bin").arg(i), bytes);
        addFile(spaceB, QStringLiteral("q%1.bin").arg(i), bytes);
        if (i == 2)
            refused = first;
    }
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_member BEFORE INSERT ON relation_members WHEN NEW.ref_id = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(refused));
    });
    // Five are found, while only four are in the database: the refused pair still counts as a
    // finding.
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 5);
    auto stored = groups(Kind::Duplicate);
    ASSERT_EQ(stored.size(), 4);
    for (const auto &group : stored) {
        EXPECT_EQ(group.members.size(), 2);
        EXPECT_FALSE(memberIds(group).contains(refused));
    }

    queue->write([](Database &db) { db.execute(QStringLiteral("DROP TRIGGER refuse_member")); });
    opens = 0;
    EXPECT_EQ(scanner().runDetectionPass(now).duplicateGroups, 5);
    // The missing group is added without opening a file, because the hashes from the earlier pass
    // were kept despite the refusal.
    EXPECT_EQ(opens, 0);
    stored = groups(Kind::Duplicate);
    ASSERT_EQ(stored.size(), 5);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                            [&](const auto &group) { return memberIds(group).contains(refused); }));
}

// Starts a second hash from the progress hook of the first, on the same thread. Any read buffer or
// digest state shared by the two calls would spoil at least one of the results.
TEST(RelationScannerHashing, AFileHashedFromInsideAnotherFilesReadGivesBothRightHashes)
{
    test::TempDir dir;
    const qint64 block = 1'048'576;
    // Two full blocks and three bytes, so at the time of the nested call the outer file still has
    // a full block and a short rest to read. The inner file ends with a different rest of five
    // bytes.
    const QByteArray outer(2 * block + 3, 'o');
    const QByteArray inner(2 * block + 5, 'i');
    const QString outerPath = dir.writeFile(QStringLiteral("outer.bin"), outer);
    const QString innerPath = dir.writeFile(QStringLiteral("inner.bin"), inner);
    std::optional<QString> innerHash;
    const std::optional<QString> outerHash =
        RelationScanner::streamingSHA256(outerPath, outer.size(), [&](qint64 bytesRead) {
            if (bytesRead == block)
                innerHash = RelationScanner::streamingSHA256(innerPath, inner.size());
        });
    ASSERT_TRUE(outerHash && innerHash);
    EXPECT_EQ(*outerHash, QString::fromLatin1(QCryptographicHash::hash(outer, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(*innerHash, QString::fromLatin1(QCryptographicHash::hash(inner, QCryptographicHash::Sha256).toHex()));
}

// Runs without a hasher from the test, so the scanner's own way of comparing files is used. The
// result must look as if each file had been hashed on its own, with one thread and with several.
TEST_F(RelationScannerTest, WithItsOwnHasherCopiesFoundByComparingGetTheHashesOfTheirBytes)
{
    // One size, one first 4 KiB for all: two copies of one content, two of another that differs only at the end,
    // and a file alone in its content. Copies after the first of each content are compared, not hashed; a tie of
    // the first bytes still falls through to the whole contents.
    const qint64 length = 20'000;
    const QByteArray base(length, 'a');
    QByteArray late = base;
    late[length - 1] = 'z';
    QByteArray middle = base;
    // Index 10,000 lies beyond the shared first 4 KiB, so this file has to be read to be told
    // apart although it ends up in no group.
    middle[length / 2] = 'm';
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // A new database and cleared caches for each thread count, so the second round cannot
        // borrow results from the first. The subfolder keeps the files of the two rounds apart as
        // well.
        queue = DatabaseQueue::openInMemory();
        SetUp();
        const QString subfolder = QStringLiteral("t%1/").arg(threads);
        const QString baseA = addFile(spaceA, subfolder + QStringLiteral("base-a.bin"), base);
        const QString lateA = addFile(spaceA, subfolder + QStringLiteral("late-a.bin"), late);
        const QString baseB = addFile(spaceB, subfolder + QStringLiteral("base-b.bin"), base);
        addFile(spaceA, subfolder + QStringLiteral("middle.bin"), middle);
        const QString lateB = addFile(spaceB, subfolder + QStringLiteral("late-b.bin"), late);
        RelationScanner::Config config;
        config.workerThreads = threads;
        const RelationScanner own(queue, config, [] { return true; },
                                  [](const QString &, FileType) { return std::nullopt; });
        EXPECT_EQ(own.runDetectionPass(now).duplicateGroups, 2);

        QStringList found;
        // Joins the key and the member ids into one text per group, so a single comparison checks
        // both the digest and who belongs to it.
        for (const RelationStore::GroupWithMembers &group : groups(Kind::Duplicate))
            found.append(group.group.naturalKey + QLatin1Char('=') + memberIds(group).join(u','));
        found.sort();
        const auto sha = [](const QByteArray &bytes) {
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        };
        QStringList expected{
            QStringLiteral("duplicate:%1:%2=").arg(length).arg(sha(base)) + sorted({baseA, baseB}).join(u','),
            QStringLiteral("duplicate:%1:%2=").arg(length).arg(sha(late)) + sorted({lateA, lateB}).join(u','),
        };
        expected.sort();
        EXPECT_EQ(found, expected);
        // Every file read whole is stored under the hash of its own bytes, the compared copies too.
        QStringList stored = queue->read([](Database &db) {
            // SQLite's hex() writes capital letters and Qt's toHex() small ones, hence lower().
            return db.fetchTexts(QStringLiteral("SELECT lower(hex(sha256)) FROM content_hashes"));
        });
        stored.sort();
        // Five hashes, one for each file: two of each copied content and one for the file that
        // matches no other.
        QStringList hashes{sha(base), sha(base), sha(late), sha(late), sha(middle)};
        hashes.sort();
        EXPECT_EQ(stored, hashes);
    }
}

// The caller states the length it expects and gets either exactly that many bytes or nothing. A
// longer file is refused, not cut off, and a link is refused even though its target has the right
// length.
TEST(RelationScannerHashing, WholeContentsAreGivenOnlyForTheExpectedLengthOfARegularFile)
{
    test::TempDir dir;
    const QByteArray contents(5000, 'w');
    const QString path = dir.writeFile(QStringLiteral("whole.bin"), contents);
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(path, link));
    struct Case
    {
        const char *what;
        QString path;
        qint64 expected;
        bool given;
    };
    for (const Case &c : {Case{"exact", path, contents.size(), true}, Case{"shorter than said", path, 6000, false},
                          Case{"longer than said", path, 4999, false}, Case{"a link", link, contents.size(), false},
                          Case{"missing", dir.filePath(QStringLiteral("gone.bin")), 10, false},
                          Case{"a folder", dir.path(), 0, false}}) {
        SCOPED_TRACE(c.what);
        const std::optional<QByteArray> read = relation_scanner::wholeFileContents(c.path, c.expected);
        EXPECT_EQ(read.has_value(), c.given);
        if (read && c.given)
            EXPECT_EQ(*read, contents);
    }
    // Has to agree with the hex text Qt produces, small letters included.
    EXPECT_EQ(relation_scanner::contentSHA256(contents),
              QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex()));
}

} // namespace
} // namespace zelvo
